// The command line of a data file generator: <file> <episodes> [seed] [fault share].
#pragma once

#include "metadata/unitRawDataSpecs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

//! Writes the file named on the command line with a TGenerator over the file format of the collection Code
//! (folder Brelm/<Code>); DefaultSeed when the command line gives no seed. The exit code of the program.
template <class TGenerator>
int RunGenerator(int argc, char** argv, const std::string& Code, std::uint64_t DefaultSeed) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <episodes> [seed] [fault share]\n", argv[0]);
        return 2;
    }
    try {
        TRawRecordSpecs Specs;
        Specs.LoadFromFile(std::string(VALDRIX_SOURCE_DIR) + "/MetaData/Brelm/" + Code + "/" + Code +
                           "FileFormat.XML");
        TGenerator Generator(Specs, argc > 3 ? std::strtoull(argv[3], nullptr, 10) : DefaultSeed,
                             argc > 4 ? std::atof(argv[4]) : 0.02);
        std::int64_t Lines = Generator.Write(argv[1], std::atoll(argv[2]));
        std::printf("%lld lines written to %s, %lld with a seeded fault\n", static_cast<long long>(Lines),
                    argv[1], static_cast<long long>(Generator.FaultyRecords()));
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    return 0;
}

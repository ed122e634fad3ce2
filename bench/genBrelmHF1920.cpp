// Writes a generated BrelmHF1920 data file: genBrelmHF1920 <file> <episodes> [seed] [fault share].
#include "BrelmHF1920Generator.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <episodes> [seed] [fault share]\n", argv[0]);
        return 2;
    }
    try {
        TRawRecordSpecs Specs;
        Specs.LoadFromFile(std::string(VALDRIX_SOURCE_DIR) +
                           "/MetaData/Brelm/BrelmHF1920/BrelmHF1920FileFormat.XML");
        TBrelmHF1920Generator Generator(Specs, argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20190701,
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

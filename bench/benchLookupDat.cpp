// Lookup tables compiled to ".DAT": a generated table of code and description rows as XML in a temporary
// folder, compiled by the developer facilities' compile routine; the times of the compile, of loading the XML
// and of loading the ".DAT", and how many times faster the ".DAT" loads. Usage: bench_lookupdat [rows,
// default 500000].
#include "BenchTiming.h"
#include "devtools/unitXMLtoDat.h"
#include "foundation/unitXMLDataset.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const long Rows = argc > 1 ? std::atol(argv[1]) : 500000;
    const fs::path Folder =
        fs::temp_directory_path() / ("valdrix-bench-lookup-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    const fs::path Xml = Folder / "lookupBench.XML";
    {
        std::ofstream Out(Xml, std::ios::binary);
        Out << "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table>\n  <fields>\n"
               "    <Code type=\"String\" size=\"10\"></Code>\n"
               "    <Description type=\"String\" size=\"60\"></Description>\n"
               "  </fields>\n  <indexes>\n  </indexes>\n  <rows>\n";
        std::mt19937 Random(1920);
        for (long i = 0; i < Rows; ++i)
            Out << "    <row><Code>C" << i << "</Code><Description>Description of code " << i << " number "
                << Random() % 100000 << "</Description></row>\n";
        Out << "  </rows>\n</table>\n";
    }
    const auto CompileStart = std::chrono::steady_clock::now();
    CompileLookupFolder(Folder);
    const double Compile = SecondsSince(CompileStart);

    const auto XmlStart = std::chrono::steady_clock::now();
    {
        TXMLDataset Table;
        Table.SetFileName(Xml.string());
        Table.LoadXML();
    }
    const double LoadXml = SecondsSince(XmlStart);

    const auto DatStart = std::chrono::steady_clock::now();
    int Count = 0;
    {
        TXMLDataset Table;
        Table.Load((Folder / "lookupBench").string());
        Count = Table.RecordCount();
    }
    const double LoadDat = SecondsSince(DatStart);

    std::printf("rows                 %ld (loaded from .DAT: %d)\n", Rows, Count);
    std::printf("XML file             %.1f MB, .DAT file %.1f MB\n", fs::file_size(Xml) / 1e6,
                fs::file_size(Folder / "lookupBench.DAT") / 1e6);
    std::printf("compile              %.3f s\n", Compile);
    std::printf("load XML             %.3f s\n", LoadXml);
    std::printf("load .DAT            %.3f s\n", LoadDat);
    std::printf("XML / .DAT           %.1f\n", LoadDat > 0 ? LoadXml / LoadDat : 0.0);
    std::error_code Error;
    fs::remove_all(Folder, Error);
    return 0;
}

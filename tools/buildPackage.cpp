// valdrix2-buildpackage: generates, compiles and installs the rule packages of a data collection from the
// command line; the build uses it to make the sample repository's packages.
#include "devtools/unitEditRulesPackageBuilder.h"
#include "devtools/unitIDRulesPackageBuilder.h"
#include "metadata/unitRawDataCollectionsValdrix.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {
// Printed by main with exit status 2 whenever ParseOptions returns false, which includes an
// unknown option as well as a missing required one.
const char* const cstrUSAGE =
    "usage: valdrix2-buildpackage --metadata FOLDER --collection CODE [--kind edit|id]\n"
    "                             [--unit FILE | --compile [--install] | --install | --delete]\n"
    "                             [--compiler COMPILER] [--timeout SECONDS]\n"
    "  --unit FILE   write the generated unit to FILE (left alone when unchanged)\n"
    "  --compile     generate and compile into the compile folder beside the repository\n"
    "  --install     copy the compiled package into the collection's folder\n"
    "  --delete      remove the installed package\n";

// Holds the parsed command line. Kind defaults to "edit" and Timeout to 600 seconds, so only the
// metadata folder, the collection code and at least one action have to be given.
struct TOptions {
    fs::path Metadata;
    std::string Code;
    std::string Kind = "edit";
    fs::path Unit;
    bool Compile = false;
    bool Install = false;
    bool Delete = false;
    std::string Compiler;
    int Timeout = 600;
};

// Returns false for an unknown option or an incomplete set. A missing value or a non-numeric
// timeout throws instead, so main reports it with status 1 rather than the usage text.
bool ParseOptions(int argc, char** argv, TOptions& Options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Consumes the following argument by advancing i, so the loop resumes after the value; for
        // example "--kind id" sets Kind and continues past "id".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw Exception("The option " + option + " needs a value.");
            return argv[++i];
        };
        if (option == "--metadata")
            Options.Metadata = value();
        else if (option == "--collection")
            Options.Code = value();
        else if (option == "--kind")
            Options.Kind = value();
        else if (option == "--unit")
            Options.Unit = value();
        else if (option == "--compile")
            Options.Compile = true;
        else if (option == "--install")
            Options.Install = true;
        else if (option == "--delete")
            Options.Delete = true;
        else if (option == "--compiler")
            Options.Compiler = value();
        else if (option == "--timeout")
            Options.Timeout = std::stoi(value());
        else
            return false;
    }
    // Several actions may be combined, and Run always performs them in the order unit, compile,
    // install, delete, whatever order they had on the command line.
    return !Options.Metadata.empty() && !Options.Code.empty() &&
           (Options.Kind == "edit" || Options.Kind == "id") &&
           (!Options.Unit.empty() || Options.Compile || Options.Install || Options.Delete);
}

// Writes Text to File unless it already holds it, so that an unchanged unit is not compiled again.
void WriteIfChanged(const fs::path& File, const std::string& Text) {
    {
        std::ifstream in(File, std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        // The check is on in, which is false when the file could not be opened, so a missing file
        // is always written.
        if (in && old.str() == Text)
            return;
    }
    // Creates the folder first, so a unit path inside a directory that does not exist yet can
    // still be written.
    if (File.has_parent_path())
        fs::create_directories(File.parent_path());
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out << Text;
    out.close();
    // Checked after close, so a failure while flushing at close is reported as well.
    if (!out)
        throw EInOutError("The file \"" + File.string() + "\" could not be written.");
}

int Run(const TOptions& Options) {
    TRawDataCollectionsValdrix collections;
    collections.Load(Options.Metadata);
    // Load errors are printed but do not stop the run; only the requested collection has to be
    // present.
    for (const std::string& message : collections.LoadErrors)
        std::cerr << message << "\n";
    // A collection of another type casts to null and is reported the same way as an unknown code.
    auto* collection = dynamic_cast<TRawDataCollectionValdrix*>(collections.FindByCode(Options.Code));
    if (!collection) {
        std::cerr << "The data collection " << Options.Code << " is not in " << Options.Metadata << ".\n";
        return 1;
    }
    std::unique_ptr<TRulePackageBuilder> builder;
    if (Options.Kind == "id")
        builder = std::make_unique<TIDRulesPackageBuilder>(*collection, Options.Metadata);
    else
        builder = std::make_unique<TEditRulesPackageBuilder>(*collection, Options.Metadata);
    // The log callback ignores its bool argument and sends every message to standard output.
    builder->OnLog = [](const std::string& Text, bool) { std::cout << Text << "\n"; };
    builder->Compiler = Options.Compiler;
    builder->TimeoutSeconds = Options.Timeout;

    if (!Options.Unit.empty()) {
        std::string unit;
        // A failed MakeUnit returns 1 before the unit is written, so compiling, installing and
        // deleting are skipped too.
        if (!builder->MakeUnit(unit))
            return 1;
        WriteIfChanged(Options.Unit, unit);
    }
    if (Options.Compile && !builder->Compile())
        return 1;
    if (Options.Install)
        builder->CopyCompiled();
    if (Options.Delete)
        builder->DeleteCompiled();
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    TOptions options;
    try {
        // The exit status is 2 for bad usage, 1 for any failure or exception, and otherwise
        // whatever Run returns.
        if (!ParseOptions(argc, argv, options)) {
            std::cerr << cstrUSAGE;
            return 2;
        }
        return Run(options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

// Fuzz target: the script front end and run time: any text is compiled against the test host objects and,
// when it compiles, its main block runs under a small statement budget; failures are exceptions.
#include "ScriptHostFixture.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TScriptHost Host;
    Host.Fields["Postcode"] = "2000";
    Host.Fields["RecordText"] = "EP0001 2000";
    Host.Engine.SetRunLimits({100000, nullptr});
    Host.Engine.OnCompileError = [](const std::string&, int, int, bool& Raise) { Raise = false; };
    Host.Engine.SetSource(std::string(reinterpret_cast<const char*>(Data), Size));
    try {
        if (Host.Engine.Compile())
            Host.Engine.RunMain();
    } catch (const std::exception&) {
    }
    return 0;
}

// Fuzz target: the XML reader on any bytes; errors are exceptions, never a crash or a hang.
#include "foundation/unitECXMLParser.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TECXMLParser Parser;
    try {
        Parser.LoadFromString(std::string(reinterpret_cast<const char*>(Data), Size));
        (void)Parser.SaveToString(false);
    } catch (const std::exception&) {
    }
    return 0;
}

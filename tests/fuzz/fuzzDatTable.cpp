// Fuzz target: the .DAT table reader on any bytes; a damaged table is an exception, never a crash.
#include "foundation/unitDatTable.h"
#include "foundation/unitMemTable.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TMemTable Table;
    try {
        TDatTableFormat::LoadFromString(Table, std::string(reinterpret_cast<const char*>(Data), Size), "t.DAT");
        for (Table.First(); !Table.Eof(); Table.Next())
            for (int I = 0; I < Table.FieldCount(); ++I)
                (void)Table.Fields(I).AsString();
    } catch (const std::exception&) {
    }
    return 0;
}

// Fuzz target: the filter-expression parser and evaluator on any text, over a record of four typed fields.
#include "rawdata/unitRawDatasetFilter.h"

#include "common/unitTextUtils.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {
// One fixed record serves both as the field list for compiling and as the record to match. Field
// names match ignoring case, and an unknown name gives -1.
class TRecord : public TFilterFields, public TFilterRecord {
public:
    int FindFilterField(std::string_view Name) const override {
        for (std::size_t I = 0; I < FFields.size(); ++I)
            if (SameText(FFields[I].first, Name))
                return static_cast<int>(I);
        return -1;
    }
    // at() throws std::out_of_range for a bad index, which the fuzz target catches like any other
    // exception.
    Variant FilterFieldValue(int Field) const override { return FFields.at(static_cast<std::size_t>(Field)).second; }

private:
    // Text, integer, float and null fields, so expressions meet each kind of value.
    std::vector<std::pair<std::string, Variant>> FFields{
        {"Code", Variant("AB12")}, {"Amount", Variant(42)}, {"Rate", Variant(2.5)}, {"Empty", Variant::Null()}};
};
} // namespace

// Compiles the input against the record and evaluates it once. Any std::exception is accepted, so
// only crashes and hangs count as failures.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const TRecord Record;
    try {
        const TFilterExpression Filter =
            TFilterExpression::Compile(std::string_view(reinterpret_cast<const char*>(Data), Size), Record);
        (void)Filter.Matches(Record);
    } catch (const std::exception&) {
    }
    return 0;
}

// Subset views.
#include "rawdata/unitRawDatasetView.h"

#include <algorithm>
#include <cmath>

// FLine is sized once to RecordLength (a negative length counts as 0) and reused for every record.
// It may be built from FSpecFields because that member is declared, and so initialised, before it.
TRawDatasetView::TRawDatasetView(const TRawRecordSpec* RecordSpec, TTextFileHandle File,
                                 std::shared_ptr<const TRawDataset::TSpecFields> SpecFields,
                                 std::vector<TLine> Lines)
    : FRecordSpec(RecordSpec), FFile(std::move(File)), FSpecFields(std::move(SpecFields)),
      FLines(std::move(Lines)), FLine(static_cast<std::size_t>(std::max(FSpecFields->RecordLength, 0)), ' ') {
}

int TRawDatasetView::FindField(std::string_view Name) const noexcept {
    return FSpecFields->Defs.IndexOf(Name);
}

// Field numbers below Start.size() are layout fields cut from the loaded line. The next number is
// LineNo and any higher one is LineSize.
std::string_view TRawDatasetView::FieldText(std::size_t Position, int Field) {
    const TRawDataset::TSpecFields& Spec = *FSpecFields;
    const auto LayoutFields = static_cast<int>(Spec.Start.size());
    if (Field < 0 || Position >= FLines.size())
        return {};
    if (Field < LayoutFields) {
        LoadLine(Position);
        const int Start = Spec.Start[static_cast<std::size_t>(Field)];
        const int Size = Spec.Size[static_cast<std::size_t>(Field)];
        // Start counts from 1. A field starting outside the record gives empty text; substr below
        // clips a Size that runs past the record's end.
        if (Start < 1 || Start - 1 >= Spec.RecordLength)
            return {};
        return std::string_view(FLine).substr(static_cast<std::size_t>(Start - 1),
                                              static_cast<std::size_t>(Size));
    }
    // The number is kept in FNumber so that the returned view stays valid after this call, until
    // the next read.
    const TLine& Line = FLines[Position];
    FNumber = Variant(Field == LayoutFields ? Line.LineNo : Line.LineSize).AsString();
    return FNumber;
}

// Only the record read last is cached, so reading several fields of one record in turn reads the
// file once.
void TRawDatasetView::LoadLine(std::size_t Position) {
    if (FLineLoaded && FLinePos == Position)
        return;
    const TLine& Line = FLines[Position];
    std::size_t Got = 0;
    if (FFile && !FLine.empty()) {
        // At most RecordLength bytes are read, and a negative size reads none. FilePos is held as
        // a double, so it is rounded to a whole offset.
        const auto Want =
            static_cast<std::size_t>(std::clamp<std::int64_t>(Line.LineSize, 0, FSpecFields->RecordLength));
        Got = FFile->ReadAt(static_cast<std::int64_t>(std::llround(Line.FilePos)), FLine.data(), Want);
    }
    // Bytes not read are blanked, e.g. LineSize 7 with RecordLength 10 blanks bytes 7 to 9; this
    // also clears what the previous record left there.
    std::fill(FLine.begin() + static_cast<std::ptrdiff_t>(Got), FLine.end(), ' ');
    FLinePos = Position;
    FLineLoaded = true;
}

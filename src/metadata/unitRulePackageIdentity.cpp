/*
 * Turns what a compiled rule package was built from into hex digests made by TSha256: a file
 * format's record tree and an edit-rules table. Each digest starts with a fixed tag naming its
 * kind and version, then adds one field at a time. Marker fields ("R", "F", "row") separate
 * records, fields and rows, so the same input gives the same digest.
 */
#include "metadata/unitRulePackageIdentity.h"

#include "foundation/unitDataset.h"
#include "foundation/unitDigest.h"
#include "metadata/unitRawDataSpecs.h"

#include <array>

namespace {

void AddRecords(TSha256& Digest, const TRawRecordSpecs& Specs, int Depth) {
    for (const auto& Record : Specs.Items) {
        Digest.AddField("R");
        // The depth is included, so moving a record type to another level of the tree changes the
        // digest even when its name and fields stay the same.
        Digest.AddField(std::to_string(Depth));
        Digest.AddField(Record->Name);
        for (const auto& Field : Record->Fields) {
            Digest.AddField("F");
            Digest.AddField(Field->Name);
            Digest.AddField(std::to_string(Field->Start));
            Digest.AddField(std::to_string(Field->Size));
            // at() throws for a data type missing from the text table instead of hashing an
            // undefined value.
            Digest.AddField(cstrDATATYPE_TEXT.at(Field->DataType));
        }
        if (Record->ChildSpecs)
            AddRecords(Digest, *Record->ChildSpecs, Depth + 1);
    }
}

//! Puts the dataset back on the record it stood on, however the scope ends.
struct TKeepPosition {
    explicit TKeepPosition(TDataset& Dataset) : Dataset(Dataset), Bookmark(Dataset.GetBookmark()) {}
    ~TKeepPosition() {
        try {
            // The bookmark is restored only if one was taken and it is still valid. Any error is
            // swallowed, because the destructor must not throw.
            if (Bookmark != NoBookmark && Dataset.BookmarkValid(Bookmark))
                Dataset.GotoBookmark(Bookmark);
        } catch (...) {
        }
    }
    TKeepPosition(const TKeepPosition&) = delete;
    TKeepPosition& operator=(const TKeepPosition&) = delete;
    TDataset& Dataset;
    TBookmark Bookmark;
};

} // namespace

std::string FileFormatDigest(const TRawRecordSpecs& Specs) {
    TSha256 Digest;
    Digest.AddField("file format 1");
    AddRecords(Digest, Specs, 0);
    return Digest.HexDigest();
}

std::string EditRulesDigest(TDataset* EditRules) {
    TSha256 Digest;
    Digest.AddField("edit rules 1");
    if (!EditRules || !EditRules->Active())
        return Digest.HexDigest();
    static const std::array<const char*, 6> cColumns = {
        "TargetRecord", "Fields", "Script", "PrerequisiteFields", "RunOrderMajor", "RunOrderMinor"};
    std::array<TField*, 6> Fields{};
    for (std::size_t i = 0; i < cColumns.size(); ++i)
        Fields[i] = EditRules->FindField(cColumns[i]);
    TControlsDisabled Quiet(*EditRules);
    // Declared after Quiet, so it is destroyed first: the row is restored before Quiet is
    // released.
    TKeepPosition Keep(*EditRules);
    for (EditRules->First(); !EditRules->Eof(); EditRules->Next()) {
        Digest.AddField("row");
        for (TField* Field : Fields)
            Digest.AddField(Field ? Field->AsString() : std::string("\x01"));
    }
    return Digest.HexDigest();
}

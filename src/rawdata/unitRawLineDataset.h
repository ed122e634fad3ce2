// The line being scanned by the identification pass as a dataset of exactly one record.
#pragma once

#include "foundation/unitDataset.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TRawRecordSpec;

//! One record, the current line of the identification pass: one string field per field spec, then LineNo and
//! LineSize. A line ending inside a field gives the characters that are there, and a field beyond the line's
//! end is empty (a raw dataset, by contrast, pads short lines with blanks).
class TRawLineDataset : public TDataset {
public:
    TRawLineDataset();
    ~TRawLineDataset() override;

    //! The record type (not owned); set before Open.
    const TRawRecordSpec* RecordSpec() const noexcept { return FRecordSpec; }
    //! Sets the record type (before Open).
    void SetRecordSpec(const TRawRecordSpec* Value) { FRecordSpec = Value; }
    //! Makes Text the current line by exchanging their contents (no copy): Text gets the line held before.
    void TakeLine(std::string& Text);
    //! The current line.
    const std::string& Line() const noexcept { return FLine; }
    //! The line's number in its file, set by the pass.
    std::int32_t LineNo = 0;
    //! The specified line length: the largest Start + Size - 1 over the field specs.
    int GetSpecifiedLineSize() const noexcept { return FRecordLength; }
    //! The value of spec field FieldIndex: the characters of the line from its Start, Size of them or fewer
    //! when the line ends inside it; a view valid until the line changes. No allocation.
    std::string_view FieldView(int FieldIndex) const noexcept;
    //! The number of spec fields (they come first among the fields).
    int SpecFieldCount() const noexcept { return static_cast<int>(FSpecStart.size()); }

    void First() override {}
    void Last() override {}
    void Next() override { FEof = true; }
    void Prior() override { FBof = true; }
    bool Eof() const override { return FEof; }
    bool Bof() const override { return FBof; }
    int RecNo() override { return 1; }
    void SetRecNo(int Value) override { (void)Value; }
    int RecordCount() override { return 1; }
    void Append() override;
    void Edit() override;
    void Post() override {}
    void Cancel() override {}
    void Delete() override;
    TBookmark GetBookmark() override { return 0; }
    void GotoBookmark(TBookmark Bookmark) override { (void)Bookmark; }
    bool BookmarkValid(TBookmark Bookmark) override { return Bookmark == 0; }
    using TDataset::Locate;
    bool Locate(std::string_view KeyFields, const std::vector<Variant>& KeyValues,
                TLocateOptions Options) override;
    std::string IndexName() const override { return {}; }
    void SetIndexName(const std::string& Name) override;
    void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options = {},
                  const std::string& DescFields = "") override;
    void DeleteIndex(const std::string& Name) override { (void)Name; }
    bool FindKey(const std::vector<Variant>& KeyValues) override;
    void FindNearest(const std::vector<Variant>& KeyValues) override;
    void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) override;
    void CancelRange() override {}

protected:
    void DefineFields() override;
    void InternalOpen() override;
    void InternalClose() override {}
    bool HasRecord() const override { return true; }
    const Variant& GetDataValue(int Column) override;
    void SetDataValue(int Column, Variant Value) override;
    void BeginKeyEdit(int Which) override;
    std::vector<Variant> KeyBufferValues(int Which) override {
        (void)Which;
        return {};
    }
    void FilterChanged() override {}

private:
    const TRawRecordSpec* FRecordSpec = nullptr;
    std::string FLine;
    int FRecordLength = 0;
    std::vector<int> FSpecStart;
    std::vector<int> FSpecSize;
    std::vector<Variant> FValues;
    std::vector<std::uint32_t> FStamps; // per field: the line generation its value belongs to
    std::uint32_t FGeneration = 1;      // changes with every line
    bool FEof = false;
    bool FBof = true;
};

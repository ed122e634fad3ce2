// Subset views: the records of one key of a raw dataset, read through the dataset's reader without a dataset.
#pragma once

#include "rawdata/unitRawDataset.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TRawRecordSpec;

//! The records a subset of a raw dataset would hold (their lines' positions, numbers and sizes in the key
//! order), read line by line through the dataset's reader. Its fields are the subset's: the layout fields,
//! then LineNo and LineSize. For callers that only read the records: no dataset, fields or tables are made.
class TRawDatasetView {
public:
    //! Where one record's line lies, as a subset's line index holds it.
    struct TLine {
        double FilePos = 0;
        std::int32_t LineNo = 0;
        std::int32_t LineSize = 0;
    };

    //! The number of records.
    int RecordCount() const noexcept { return static_cast<int>(FLines.size()); }
    //! The record type (not owned).
    const TRawRecordSpec* RecordSpec() const noexcept { return FRecordSpec; }
    //! The position of the field called Name (ignoring case) among the view's fields; -1 when none.
    int FindField(std::string_view Name) const noexcept;
    //! The text of field Field of the record at Position (from 0), as a subset's field gives it: a layout
    //! field exactly as wide as its layout (blank-padded when the line is shorter), LineNo and LineSize as
    //! numbers. The text is valid until another record is read.
    std::string_view FieldText(std::size_t Position, int Field);

private:
    friend class TRawDataset;
    TRawDatasetView(const TRawRecordSpec* RecordSpec, TTextFileHandle File,
                    std::shared_ptr<const TRawDataset::TSpecFields> SpecFields, std::vector<TLine> Lines);
    void LoadLine(std::size_t Position);

    const TRawRecordSpec* FRecordSpec;
    TTextFileHandle FFile;
    std::shared_ptr<const TRawDataset::TSpecFields> FSpecFields;
    std::vector<TLine> FLines;
    std::string FLine;        // the line of the record read last: RecordLength bytes, blank-padded
    std::size_t FLinePos = 0; // the position of that record
    bool FLineLoaded = false;
    std::string FNumber; // LineNo or LineSize of the record read last, as text
};

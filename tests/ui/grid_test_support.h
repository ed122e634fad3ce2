// Test support of the grid layer: row sources made in code, and saving pictures of widgets for review.
#pragma once

#include "reportlayer/unitRowSource.h"
#include "ui/unitGridView.h"

#include <QDir>
#include <QWidget>

#include <string>
#include <vector>

namespace uitest {

//! Rows given in code; counts the rows read.
class TTableSource : public TRowSource {
public:
    //! Columns as {name, caption, type}; a caption "" uses the name.
    TTableSource(std::vector<TRowSourceColumn> Columns, std::vector<std::vector<Variant>> Rows)
        : FRows(std::move(Rows)) {
        for (TRowSourceColumn& Column : Columns)
            if (Column.Caption.empty())
                Column.Caption = Column.FieldName;
        FColumns = std::move(Columns);
    }
    std::size_t RowCount() override { return FRows.size(); }
    Variant Value(std::size_t Row, int Column) override {
        ++Reads;
        return FRows.at(Row).at(static_cast<std::size_t>(Column));
    }
    std::vector<std::vector<Variant>> FRows;
    std::size_t Reads = 0;
};

//! A source of Count rows computed on demand, that records which rows were read.
class TCountingSource : public TRowSource {
public:
    explicit TCountingSource(std::size_t Count) : FCount(Count) {
        FColumns.push_back({"LineNo", "LineNo", ftInteger, 0, true, 8});
        FColumns.push_back({"Text", "Text", ftString, 10, true, 10});
    }
    std::size_t RowCount() override { return FCount; }
    Variant Value(std::size_t Row, int Column) override {
        if (Row > MaxRow || Reads == 0)
            MaxRow = Row;
        ++Reads;
        return Column == 0 ? Variant(static_cast<std::int64_t>(Row + 1))
                           : Variant("row " + std::to_string(Row));
    }
    std::size_t FCount;
    std::size_t Reads = 0;
    std::size_t MaxRow = 0;
};

//! A column of a table source.
inline TRowSourceColumn Col(const char* Name, TFieldType Type = ftString, int Size = 10,
                            const char* Caption = "", bool Visible = true) {
    return {Name, Caption, Type, Size, Visible, -1};
}

//! Saves a picture of Widget as Name.png in the test output folder.
inline void SavePicture(QWidget& Widget, const QString& Name) {
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    Widget.grab().save(QString(VALDRIX_TEST_OUTPUT_DIR) + "/" + Name + ".png");
}

//! The text of Field in the grid's shown row Leaf.
inline std::string Cell(TGridControl& Grid, std::size_t Leaf, const char* Field) {
    return Grid.Model().RawText(Grid.Proxy().LeafSourceRow(Leaf), Grid.Model().ColumnOfField(Field));
}

} // namespace uitest

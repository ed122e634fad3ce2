/*
 * Prints lines of text as a simple report. A private row source turns the lines into rows with a
 * number from 1 and the text. The constructor sets 10 mm margins, an optional title in the page
 * header, and one detail band per line in an 8 point monospace font. The report owns the row
 * source that its section reads from.
 */
#include "app/reportText.h"

#include "ui/unitReportFonts.h"
#include "ui/unitRowSource.h"

namespace {

// The lines as rows of a number and a text.
class TLinesRowSource : public TRowSource {
public:
    explicit TLinesRowSource(std::vector<std::string> Lines) : FLines(std::move(Lines)) {
        FColumns = {{"No", "No", ftInteger, 0, true, -1}, {"Text", "Text", ftString, 0, true, -1}};
    }
    std::size_t RowCount() override { return FLines.size(); }
    Variant Value(std::size_t Row, int Column) override {
        if (Column == 0)
            return Variant(static_cast<int>(Row) + 1);
        // Any column other than 0 returns the line's text.
        return Variant(FLines[Row]);
    }

private:
    std::vector<std::string> FLines;
};

} // namespace

TTextReport::TTextReport(const QString& Title, std::vector<std::string> Lines, bool Numbered)
    : FRows(std::make_unique<TLinesRowSource>(std::move(Lines))) {
    const double Margin = 10 * TReportModel::cdblMM;
    FModel.MarginLeft = FModel.MarginRight = FModel.MarginTop = FModel.MarginBottom = Margin;
    FModel.DocumentName = Title;
    const TReportFont Text{TReportFace::Mono, 8.0};
    if (!Title.isEmpty()) {
        FModel.PageHeader.Add(
            TReportElement::Label(0, 0, FModel.BodyWidth(), Title, {TReportFace::SansBold, 10.0}));
        FModel.PageHeader.Height = 20;
    }
    TReportSection& Section = FModel.AddSection();
    Section.Rows = FRows.get();
    // With numbers the text starts at 36; the number field is 30 wide, right aligned, leaving 6
    // before the text.
    const double NumberWidth = Numbered ? 36 : 0;
    if (Numbered)
        Section.Detail.Add(TReportElement::Field(0, 0, NumberWidth - 6, "No", Text, TReportAlign::Right));
    TReportElement Line =
        TReportElement::Field(NumberWidth, 0, FModel.BodyWidth() - NumberWidth, "Text", Text);
    Section.Detail.Add(std::move(Line));
    Section.Detail.Height = 10; // an empty line keeps its place
}

// Defined here because TRowSource is only declared in the header, and the unique_ptr needs the
// complete type to delete it.
TTextReport::~TTextReport() = default;

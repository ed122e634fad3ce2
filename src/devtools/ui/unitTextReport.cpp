/*
 * Builds a report model that prints a list of text lines, one detail band per line. TLineRows only
 * supplies the row count, and the band's computed elements fetch each line by row index from
 * FLines through a pointer to that member. The optional title becomes a page header with a rule
 * under it. Draw lays the model out and then paints the pages.
 */
#include "devtools/ui/unitTextReport.h"

#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportOutput.h"

namespace {
// As many rows as the report has lines; the bands read the lines themselves.
class TLineRows : public TRowSource {
public:
    // Count is the number of lines, so the layout runs the detail band once per line.
    explicit TLineRows(std::size_t Count) : FCount(Count) {}
    std::size_t RowCount() override { return FCount; }
    // The bands never ask for values here, because their computed elements read FLines directly.
    Variant Value(std::size_t, int) override { return Variant(); }

private:
    std::size_t FCount;
};

const TReportFont cTEXT_FONT{TReportFace::Mono, 9.0};
const TReportFont cTITLE_FONT{TReportFace::SansBold, 11.0};
} // namespace

TTextReport::TTextReport(const QString& Title, const QStringList& Lines, bool Numbered)
    : FLines(Lines), FRows(std::make_unique<TLineRows>(static_cast<std::size_t>(Lines.size()))) {
    FModel.MarginLeft = FModel.MarginRight = FModel.MarginTop = FModel.MarginBottom =
        10 * TReportModel::cdblMM;
    FModel.DocumentName = Title;
    const double Width = FModel.BodyWidth();
    if (!Title.isEmpty()) {
        FModel.PageHeader.Add(TReportElement::Label(0, 0, Width, Title, cTITLE_FONT));
        // The rule sits 2 units below the title line, and the header is 8 units taller than the
        // title, which leaves room for the rule under it.
        FModel.PageHeader.Add(TReportElement::HRule(0, ReportFonts::LineHeight(cTITLE_FONT) + 2, Width));
        FModel.PageHeader.Height = ReportFonts::LineHeight(cTITLE_FONT) + 8;
    }
    TReportSection& Section = FModel.AddSection();
    Section.Rows = FRows.get();
    const QStringList* Text = &FLines;
    // The number column is as wide as "000000 " in the text font, so up to six digits plus a gap
    // fit. Without numbers the width is 0 and the text spans the whole body.
    const double NumberWidth = Numbered ? ReportFonts::TextWidth(QStringLiteral("000000 "), cTEXT_FONT) : 0;
    if (Numbered)
        Section.Detail.Add(TReportElement::Computed(
            0, 0, NumberWidth, [](const TReportContext& Context) { return QString::number(Context.Row + 1); },
            cTEXT_FONT));
    Section.Detail.Add(TReportElement::Computed(
        NumberWidth, 0, Width - NumberWidth,
        [Text](const TReportContext& Context) {
            // A row outside the list gives an empty string rather than reading past the end.
            return Context.Row >= 0 && Context.Row < Text->size() ? Text->at(Context.Row) : QString();
        },
        cTEXT_FONT));
    Section.Detail.Height = ReportFonts::LineHeight(cTEXT_FONT);
}

TTextReport::~TTextReport() = default;

void TTextReport::Draw(QPagedPaintDevice& Device) const {
    TReportLayout Layout(FModel);
    Layout.Run();
    DrawReport(Layout, Device);
}

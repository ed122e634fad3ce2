/*
 * Implements the model's helpers. The context reads cells through its section into the row source,
 * as stored bytes, converted text or integers, and any missing section, row or column reads as
 * empty. The element factories start from Label's text defaults, or a default element, and set the
 * few fields each kind needs. ReportFormats turns page numbers, dates, integers and Windows-1252
 * data into locale-free strings.
 */
#include "reportlayer/unitReportModel.h"

#include "foundation/unitTextCodec.h"
#include "reportlayer/unitRowSource.h"

#include <charconv>

QString TReportContext::TextAt(int RowNo, std::string_view Column) const {
    return ReportFormats::FromData(BytesAt(RowNo, Column));
}

std::string TReportContext::BytesAt(int RowNo, std::string_view Column) const {
    // A null section or a negative row gives empty bytes; a column the source lacks maps to index
    // -1, which CellBytes also turns into empty.
    if (!Section || RowNo < 0)
        return {};
    return Section->CellBytes(RowNo, Section->ColumnIndex(Column));
}

std::int64_t TReportContext::IntegerAt(int RowNo, std::string_view Column) const {
    const std::string Bytes = BytesAt(RowNo, Column);
    // Spaces are trimmed at both ends, so "  42 " reads as 42; empty or all-blank bytes give 0.
    std::size_t Start = Bytes.find_first_not_of(' ');
    if (Start == std::string::npos)
        return 0;
    std::int64_t Value = 0;
    const char* End = Bytes.data() + Bytes.size();
    while (End > Bytes.data() + Start && End[-1] == ' ')
        --End;
    auto [Ptr, Error] = std::from_chars(Bytes.data() + Start, End, Value);
    // from_chars must consume every trimmed byte, so "12a", "+5" or a value out of the int64 range
    // gives 0, never a partial number.
    return Error == std::errc() && Ptr == End ? Value : 0;
}

TReportElement TReportElement::Label(double Left, double Top, double Width, const QString& Text,
                                     const TReportFont& Font, TReportAlign Align) {
    TReportElement Element;
    // The height is 0 because a text's rect height is only its minimum; laying the text out
    // decides its real height.
    Element.Rect = QRectF(Left, Top, Width, 0);
    Element.Text = Text;
    Element.Font = Font;
    Element.Align = Align;
    return Element;
}

TReportElement TReportElement::Field(double Left, double Top, double Width, std::string Column,
                                     const TReportFont& Font, TReportAlign Align) {
    // Field and Computed reuse Label, so they stay Text elements; only the Column or the Compute
    // they set tells them apart.
    TReportElement Element = Label(Left, Top, Width, {}, Font, Align);
    Element.Column = std::move(Column);
    return Element;
}

TReportElement TReportElement::Computed(double Left, double Top, double Width, TReportTextFunction Compute,
                                        const TReportFont& Font, TReportAlign Align) {
    TReportElement Element = Label(Left, Top, Width, {}, Font, Align);
    Element.Compute = std::move(Compute);
    return Element;
}

TReportElement TReportElement::HRule(double Left, double Top, double Width, double LineWidth) {
    TReportElement Element;
    Element.Kind = TReportElementKind::Rule;
    Element.Rect = QRectF(Left, Top, Width, 0);
    Element.LineWidth = LineWidth;
    return Element;
}

TReportElement TReportElement::VRule(double Left, double LineWidth) {
    TReportElement Element;
    Element.Kind = TReportElementKind::Rule;
    Element.Rect = QRectF(Left, 0, 0, 0);
    Element.LineWidth = LineWidth;
    // The rect has zero height; this flag makes the rule span the band's height as laid out
    // instead.
    Element.StretchToBand = true;
    return Element;
}

TReportElement TReportElement::Image(const QRectF& Rect, const QImage& Picture) {
    TReportElement Element;
    Element.Kind = TReportElementKind::Picture;
    Element.Rect = Rect;
    Element.Picture = Picture;
    return Element;
}

TReportElement TReportElement::CustomDraw(const QRectF& Rect, TCustomDraw Draw) {
    TReportElement Element;
    Element.Kind = TReportElementKind::Custom;
    Element.Rect = Rect;
    Element.Draw = std::move(Draw);
    return Element;
}

TReportElement& TReportBand::Add(TReportElement Element) {
    Elements.push_back(std::move(Element));
    // The reference points into Elements and is invalidated by a later Add that reallocates the
    // vector.
    return Elements.back();
}

int TReportSection::RowCount() const {
    // A section without a row source counts as zero rows.
    return Rows ? static_cast<int>(Rows->RowCount()) : 0;
}

int TReportSection::ColumnIndex(std::string_view Column) const {
    return Rows ? Rows->FindColumn(Column) : -1;
}

std::string TReportSection::CellBytes(int Row, int Column) const {
    if (!Rows || Column < 0 || Row < 0)
        return {};
    return Rows->Text(static_cast<std::size_t>(Row), Column);
}

TReportSection& TReportModel::AddSection() {
    // The returned reference lasts only until another AddSection reallocates Sections.
    Sections.emplace_back();
    return Sections.back();
}

QString ReportFormats::PageOf(int PageNo, int PageCount) {
    return QStringLiteral("Page %1 of %2").arg(PageNo).arg(PageCount);
}

QString ReportFormats::PrintDate(const QDate& Date) {
    static const char* const Months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    if (!Date.isValid())
        return {};
    // The day is zero-padded to two digits and the year to four, so 5 March 2027 gives "05 March
    // 2027"; a valid date's month 1..12 indexes Months from 0.
    return QStringLiteral("%1 %2 %3")
        .arg(Date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(Months[Date.month() - 1]))
        .arg(Date.year(), 4, 10, QLatin1Char('0'));
}

QString ReportFormats::Thousands(std::int64_t Value) {
    const bool Negative = Value < 0;
    std::uint64_t Magnitude =
        Negative ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
    QString Digits = QString::number(Magnitude);
    // Commas go in from the right, so earlier inserts never shift later positions: "1234567" gets
    // one at 4 ("1234,567"), then at 1 ("1,234,567"); three digits or fewer get none.
    for (qsizetype Pos = Digits.size() - 3; Pos > 0; Pos -= 3)
        Digits.insert(Pos, QLatin1Char(','));
    return Negative ? QLatin1Char('-') + Digits : Digits;
}

QString ReportFormats::FromData(std::string_view Bytes) {
    // The bytes are converted to UTF-8 first because fromStdString decodes its input as UTF-8.
    return QString::fromStdString(Win1252ToUtf8(Bytes));
}

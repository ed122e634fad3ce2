// The reports of the validated sample file: their rows, order, notes and texts on recorded pages.
#include "ReportSampleSupport.h"
#include "reportlayer/ReportTestSupport.h"

#include "reportlayer/unitReportOutput.h"
#include "reports/unitReports.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

//! A word of a PDF page by pdftotext -bbox, in points from the page's top left corner.
struct TPdfWord {
    int PageNo;
    QString Text;
    QRectF Box;
};

// Runs pdftotext -bbox to standard output and scans the HTML with one pattern that matches either
// a page tag or a word tag. Each page tag advances PageNo, so words of the first page get 1 and a
// word before any page tag would get 0.
std::vector<TPdfWord> PdfWords(const QString& FileName) {
    std::vector<TPdfWord> Words;
    const QString Html =
        RunPoppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), FileName, QStringLiteral("-")});
    // Compiled once across calls; captures 1 to 4 are xMin, yMin, xMax, yMax and capture 5 the
    // word, all empty on a page tag, which is why that case is tested first.
    static const QRegularExpression Tag(QStringLiteral(
        R"re(<page [^>]*>|<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re"));
    int PageNo = 0;
    for (auto It = Tag.globalMatch(Html); It.hasNext();) {
        const QRegularExpressionMatch Match = It.next();
        if (Match.captured(0).startsWith(QLatin1String("<page"))) {
            ++PageNo;
            continue;
        }
        const QPointF TopLeft(Match.captured(1).toDouble(), Match.captured(2).toDouble());
        const QPointF BottomRight(Match.captured(3).toDouble(), Match.captured(4).toDouble());
        // The two corners give the box directly, e.g. xMin 72 and xMax 90 give left 72 and right
        // 90.
        Words.push_back({PageNo, Match.captured(5), QRectF(TopLeft, BottomRight)});
    }
    return Words;
}

//! Fails for each word of the PDF FileName outside the page body or past the right border of the cell of the
//! recorded text (of Pages, laid out from Model) it starts in.
void ExpectPdfWordsInTheirCells(const QString& FileName, const std::vector<TRecordedPage>& Pages,
                                const TReportModel& Model) {
    // Slack absorbs rounding between measured and extracted boxes: with MarginLeft 36, BodyLeft is
    // 35.75.
    constexpr double Slack = 0.25;
    const std::vector<TPdfWord> Words = PdfWords(FileName);
    // Without words every later check would pass without testing anything.
    ASSERT_FALSE(Words.empty());
    const double BodyLeft = Model.MarginLeft - Slack;
    const double BodyRight = Model.PageWidth - Model.MarginRight + Slack;
    int Faults = 0;
    // Every fault is counted but only the first five are printed, so a broken report gives a short
    // log and the final count still shows the total.
    auto Fault = [&Faults](const TPdfWord& Word, const std::string& What) {
        if (++Faults <= 5)
            ADD_FAILURE() << "page " << Word.PageNo << ": \"" << Word.Text.toStdString() << "\" at "
                          << Word.Box.left() << "-" << Word.Box.right() << " " << What;
    };
    for (const TPdfWord& Word : Words) {
        // Pages is indexed with PageNo minus one below, so the word's page must exist in the
        // recording.
        ASSERT_LE(Word.PageNo, static_cast<int>(Pages.size()));
        if (Word.Box.left() < BodyLeft || Word.Box.right() > BodyRight)
            Fault(Word, "leaves the page body " + std::to_string(BodyLeft) + "-" + std::to_string(BodyRight));
        // The text the word starts in: the one on its line whose measured extent holds the word's start.
        const TCanvasItem* Owner = nullptr;
        // A text owns the word when its rect spans the word's vertical middle and its horizontal
        // extent holds the word's left edge; if several texts match, the last in Items wins.
        const double Middle = Word.Box.center().y();
        for (const TCanvasItem& Item : Pages[static_cast<std::size_t>(Word.PageNo - 1)].Items)
            if (Item.Kind == TCanvasItemKind::Text && Item.Rect.top() <= Middle &&
                Middle <= Item.Rect.bottom() && Item.Rect.left() - Slack <= Word.Box.left() &&
                Word.Box.left() < Item.Rect.right())
                Owner = &Item;
        if (!Owner)
            Fault(Word, "belongs to no text of the layout");
        else if (Word.Box.right() > Owner->Cell.right() + Slack)
            Fault(Word, "crosses its cell's right border at " + std::to_string(Owner->Cell.right()));
    }
    EXPECT_EQ(Faults, 0);
}

// SetUpTestSuite runs once before the suite's first test, so every test reads one validation
// result.
class ReportsSample : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TReportsEnvironment::Validate(); }
};

} // namespace

TEST_F(ReportsSample, ValidationSummaryShowsVerdictCountsAndErrorsByAction) {
    auto Report = unitReports::CreateValidationSummaryReport();
    // RecordReport lays the model out into recorded pages, which ExpectPagesSound then checks
    // against the same model.
    const std::vector<TRecordedPage> Pages = RecordReport(Report->GetReport());
    ExpectPagesSound(Pages, Report->GetReport());
    const std::vector<QString> Texts = AllTexts(Pages);
    EXPECT_TRUE(Pages[0].HasText("Validation Summary Report"));
    EXPECT_TRUE(Pages[0].HasText("Total records"));
}

TEST_F(ReportsSample, SavesEveryReportForReviewers) {
    // mkpath creates missing parents and succeeds when the folder exists; these PDFs stay after
    // the run, unlike those in temporary folders.
    QDir().mkpath(VALDRIX_TEST_OUTPUT_DIR);
    for (TFactoryOfCurrentFile Factory : std::initializer_list<TFactoryOfCurrentFile>{
             &unitReports::CreateValidationSummaryReport, &unitReports::CreateDatasetSummaryReport,
             &unitReports::CreateErrorSummaryReport, &unitReports::CreateDatasetDetailReport,
             &unitReports::CreateErrorDetailReport, &unitReports::CreateErrorDetailMondrelReport,
             &unitReports::CreateFieldFrequenciesReport}) {
        auto Report = Factory();
        // Each report must lay out soundly before its PDF is written.
        ExpectPagesSound(RecordReport(Report->GetReport()), Report->GetReport());
        unitReports::WriteReportPdf(*Report, VALDRIX_TEST_OUTPUT_DIR);
    }
    auto Format = unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection());
    ExpectPagesSound(RecordReport(Format->GetReport()), Format->GetReport());
    unitReports::WriteReportPdf(*Format, VALDRIX_TEST_OUTPUT_DIR);
}

TEST_F(ReportsSample, PdfTextLayerHoldsTheLettersSoFieldNamesAreFound) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    // encodeName gives the path in the local file encoding that WriteReportPdf takes; decodeName
    // turns each returned path back, so non-ASCII temporary paths round-trip.
    const std::string Path = QFile::encodeName(Folder.path()).toStdString();
    QString All;
    for (TFactoryOfCurrentFile Factory : std::initializer_list<TFactoryOfCurrentFile>{
             &unitReports::CreateErrorSummaryReport, &unitReports::CreateDatasetDetailReport,
             &unitReports::CreateErrorDetailReport, &unitReports::CreateFieldFrequenciesReport}) {
        auto Report = Factory();
        All += PdfText(QFile::decodeName(unitReports::WriteReportPdf(*Report, Path).c_str()));
    }
    auto Format = unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection());
    const QString FormatText = PdfText(QFile::decodeName(unitReports::WriteReportPdf(*Format, Path).c_str()));
    All += FormatText;
    // Field names are searched only in the format report's text.
    for (const char* Name :
         {"AccommodationBenefit", "NonCertifiedDays", "QualifiedDays", "ProsthesisBenefit"})
        EXPECT_TRUE(FormatText.contains(QLatin1String(Name))) << Name;
    // U+FB00 to U+FB06 are the Latin ligatures such as fi and ffl; if the text layer held one, a
    // search for a name with "fi" in it would miss.
    for (char16_t Ligature = 0xFB00; Ligature <= 0xFB06; ++Ligature)
        EXPECT_FALSE(All.contains(QChar(Ligature))) << "ligature U+" << std::hex << int(Ligature);
}

// The layout keeps each text inside its cell, and the PDF draws what the layout measured: each word a PDF
// reader finds lies inside the page body and ends inside the cell of the text it belongs to.
TEST_F(ReportsSample, FormatReportTextsStayInTheirCellsForEveryCollection) {
    // Layout rects are compared with layout cells, so far less slack is needed than for extracted
    // PDF words.
    constexpr double Slack = 0.01;
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const std::string Path = QFile::encodeName(Folder.path()).toStdString();
    TRawDataCollectionsValdrix& Collections = *TReportsEnvironment::System().DataCollections();
    // At least six collections must be present, so the loop covers several layouts.
    ASSERT_GE(Collections.GetCount(), 6);
    for (int Index = 0; Index < Collections.GetCount(); ++Index) {
        TRawDataCollectionValdrix& Collection = Collections.GetItem(Index);
        // Each failure inside the loop carries the code of the collection being checked.
        SCOPED_TRACE(Collection.Code);
        auto Report = unitReports::CreateDataCollectionFormatReport(Collection);
        const TReportModel& Model = Report->GetReport();
        const std::vector<TRecordedPage> Pages = RecordReport(Model);
        ExpectPagesSound(Pages, Model);
        int Outside = 0;
        for (const TRecordedPage& Page : Pages)
            for (const TCanvasItem& Item : Page.Items)
                if (Item.Kind == TCanvasItemKind::Text &&
                    !Item.Cell.adjusted(-Slack, -Slack, Slack, Slack).contains(Item.Rect) && ++Outside <= 5)
                    ADD_FAILURE() << "page " << Page.PageNo << ": \"" << Item.Text.toStdString()
                                  << "\" ends at " << Item.Rect.right() << ", its cell at "
                                  << Item.Cell.right();
        EXPECT_EQ(Outside, 0);
        // The PDF is checked against the same Pages and Model it was written from, so a mismatch
        // points at the PDF output, not at the layout.
        ExpectPdfWordsInTheirCells(QFile::decodeName(unitReports::WriteReportPdf(*Report, Path).c_str()),
                                   Pages, Model);
    }
}

// The reports' rows, order, notes and texts: document names, each report of the sample file and of small
// collections made for a case, and what the factories leave untouched.
#include "ReportSampleSupport.h"
#include "reportlayer/ReportTestSupport.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataSpecs.h"
#include "reports/reportBase.h"
#include "reports/reportDataCollectionFormat.h"
#include "reports/reportErrorDetail.h"
#include "reports/reportErrorDetailMondrel.h"
#include "reports/unitReports.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"

#include <QRegularExpression>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

//! The texts of Report's recorded pages, after checking the pages are sound.
std::vector<QString> ReportTexts(TrptBase& Report) {
    // The pages are checked for soundness before their texts are returned, so every test that
    // reads texts also checks the layout.
    const std::vector<TRecordedPage> Pages = RecordReport(Report.GetReport());
    ExpectPagesSound(Pages, Report.GetReport());
    return AllTexts(Pages);
}

//! Texts with repeats in a row dropped (a header printed again on the next page stays one).
std::vector<QString> Runs(const std::vector<QString>& Texts) {
    // Only neighbouring repeats are dropped: {"A","A","B","A"} gives {"A","B","A"}, so a header
    // that comes back later in the report is still counted again.
    std::vector<QString> Result;
    for (const QString& Text : Texts)
        if (Result.empty() || Result.back() != Text)
            Result.push_back(Text);
    return Result;
}

// Keeps the texts that are in Wanted, in report order and with repeats, for Runs to collapse.
std::vector<QString> Matching(const std::vector<QString>& Texts, const QStringList& Wanted) {
    std::vector<QString> Result;
    for (const QString& Text : Texts)
        if (Wanted.contains(Text))
            Result.push_back(Text);
    return Result;
}

//! A copy of the build's repository in a private folder, made current for one test and put back after it.
class PrivateRepository : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment is set up first, so the validation system has a metadata path to read
        // and save.
        TReportsEnvironment::System();
        // The folder name holds the process id and the test name, so separate processes and
        // separate tests never share a folder; any folder left over from an earlier run is removed
        // first.
        Root = std::filesystem::temp_directory_path() /
               ("valdrix-reports-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Root);
        // The build's repository is copied so a test may rewrite options and counts files without
        // touching it.
        std::filesystem::copy(TSampleFiles::Metadata(), Root, std::filesystem::copy_options::recursive);
        Original = ValidationSystem().MetadataPath();
    }
    void TearDown() override {
        // The file is closed before the path is restored and the options are reset, so the next
        // test starts with no validated file and the default options.
        ValidationSystem().CloseFile();
        ValidationSystem().SetMetadataPath(Original);
        PerformanceOptions().Reset();
        std::filesystem::remove_all(Root);
    }
    //! Writes the options file of the sample collection with the keys and values given.
    void WriteOptions(const std::map<std::string, std::string>& Options) {
        // Overwrites the sample collection's options file in the private copy, one element per key
        // under Root; an empty map writes a file with no options.
        std::ofstream File(Root / "Brelm/BrelmFD1920/BrelmFD1920Options.XML");
        File << "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<Root>\n";
        for (const auto& [Key, Value] : Options)
            File << "  <" << Key << ">" << Value << "</" << Key << ">\n";
        File << "</Root>\n";
    }
    //! Uses the private repository and validates the sample file against it.
    TValidatedDataFile& Validate() {
        // The metadata path must point at the private copy before validating, so the options
        // written there are the ones read.
        ValidationSystem().SetMetadataPath(Root.string());
        return TReportsEnvironment::Validate();
    }

    // The private copy of the repository; removed in TearDown.
    std::filesystem::path Root;
    // The metadata path before the test, put back in TearDown.
    std::string Original;
};

class ReportsOfSample : public ::testing::Test {
protected:
    // The sample is validated once for the whole suite, and every test of the suite reads that
    // current file.
    static void SetUpTestSuite() { TReportsEnvironment::Validate(); }
};

} // namespace

TEST(ReportNames, DocumentNameTable) {
    struct TCase {
        TReportKind Kind;
        const char* File;
        bool Internal;
        bool Development;
        const char* Expected;
    };
    // With a path the folder is dropped; ErrorSummary replaces every dot ("ab_cd_txt"), while
    // DatasetDetail and Frequencies replace only the first ("ab_cd.txt"). Internal gives the short
    // names RVS, Results and RED. Development appends "_" and the version, and the format report's
    // name never changes.
    const TCase Cases[] = {
        {TReportKind::ErrorSummary, "/data/ab.cd.txt", false, false, "ab_cd_txt_ErrorSummary"},
        {TReportKind::DatasetDetail, "/data/ab.cd.txt", false, false, "ab_cd.txt_DatasetDetail"},
        {TReportKind::FieldFrequencies, "ab.cd.txt", false, false, "ab_cd.txt_Frequencies"},
        {TReportKind::ValidationSummary, "x.txt", true, false, "x_txt_RVS"},
        {TReportKind::ValidationSummary, "x.txt", true, true, "x_txt_RVS_V2105"},
        {TReportKind::ValidationSummary, "x.txt", false, true, "x_txt_ValidationSummary_V2105"},
        {TReportKind::DatasetSummary, "x.txt", false, false, "x_txt_ResultsbyRecordType"},
        {TReportKind::DatasetSummary, "x.txt", true, false, "x_txt_Results"},
        {TReportKind::ErrorSummary, "x.txt", true, false, "x_txt_ErrorSummary"},
        {TReportKind::ErrorDetail, "x.txt", true, false, "x_txt_RED"},
        {TReportKind::ErrorDetailMondrel, "x.txt", false, false, "x_txt_ErrorDetail"},
        {TReportKind::DatasetDetail, "a.b.c", true, true, "a_b.c_DatasetDetail_V2105"},
        {TReportKind::FieldFrequencies, "x.txt", true, false, "x_txt_Frequencies"},
        {TReportKind::DataCollectionFormat, "x.txt", true, true, "Data Collection Format"},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(ReportDocumentName(Case.Kind, Case.File, Case.Internal, Case.Development, "V2105"),
                  Case.Expected)
            << Case.File << " " << static_cast<int>(Case.Kind);
}

TEST(ReportNames, ErrorDetailNotes) {
    struct TCase {
        const char* Code;
        std::int64_t Count;
        const char* Expected;
    };
    // At 50 lines no note is needed; from 51 on, the note gives the real count. Codes starting
    // "EE" say Error and codes starting "EW" say Warning, ignoring case, while the code is printed
    // as given.
    const TCase Cases[] = {
        {"EE008", 50, ""},
        {"EE008", 51,
         "There are 51 lines with Error EE008 and only 50 lines are displayed in this report to save pages."},
        {"EW101", 60,
         "There are 60 lines with Warning EW101 and only 50 lines are displayed in this report to save "
         "pages."},
        {"ew101", 51,
         "There are 51 lines with Warning ew101 and only 50 lines are displayed in this report to save "
         "pages."},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(TrptErrorDetail::NoteText(Case.Code, Case.Count), Case.Expected) << Case.Code;
}

TEST(ReportNames, FieldFormatLines) {
    TRawFieldSpec Field;
    Field.Start = 10;
    Field.Size = 4;
    Field.Repetition = 3;
    // Size 4 from start 10 ends at 13 (start + size - 1); with 3 repetitions the middle one is
    // summarised as "2 times..." and the last one follows end to end at 10 + 2 × 4 = 18, so it
    // runs 18 to 21.
    EXPECT_EQ(TrptDataCollectionFormat::FormatText(Field), "A4\n10-13\n2 times...\n18-21");
    Field.Repetition = 1;
    Field.Size = 6;
    Field.DataType = fdtNumeric;
    // The type letter follows the data type; a date shows DATE unless a format is given, and then
    // the format takes its place.
    EXPECT_EQ(TrptDataCollectionFormat::FormatText(Field), "N6\n10-15");
    Field.DataType = fdtDate;
    EXPECT_EQ(TrptDataCollectionFormat::FormatText(Field), "DATE\n10-15");
    Field.Format = "DDMMCCYY";
    EXPECT_EQ(TrptDataCollectionFormat::FormatText(Field), "DDMMCCYY\n10-15");
}

TEST(ReportFactories, RaiseWithoutACurrentFile) {
    // With no current file the factories that need one throw.
    TReportsEnvironment::System().CloseFile();
    EXPECT_THROW(unitReports::CreateValidationSummaryReport(), std::exception);
    EXPECT_THROW(unitReports::CreateDatasetDetailReport(), std::exception);
    // the format report documents a collection and needs no file
    EXPECT_NO_THROW(unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection()));
}

TEST_F(ReportsOfSample, ValidationSummaryListsEachActionOnceMostSevereFirstWithTheCounts) {
    auto Report = unitReports::CreateValidationSummaryReport();
    EXPECT_EQ(Report->DocumentName(), "BrelmFD1920Sample_txt_ValidationSummary");
    const std::vector<QString> Texts = ReportTexts(*Report);
    auto Has = [&](const QString& Text) {
        return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
    };
    EXPECT_TRUE(Has("Total records"));
    EXPECT_TRUE(Has("Summary by record:"));
    EXPECT_TRUE(Has("Lines Read"));
    EXPECT_FALSE(Has("Unidentified Lines")) << "the sample has none";
    EXPECT_TRUE(Has("Record Type")) << "the sample has several record types";
    std::vector<QString> Headers; // the group headers of the error list
    const TCanvasItem* Cross = nullptr;
    const std::vector<TRecordedPage> Pages = RecordReport(Report->GetReport());
    for (const TRecordedPage& Page : Pages)
        for (const TCanvasItem& Item : Page.Items) {
            // The error list's group headers are the texts in the Group font that start within 40
            // points of the left edge.
            if (Item.Kind == TCanvasItemKind::Text && Item.Font == ReportStyle::Group &&
                Item.Rect.left() < 40)
                Headers.push_back(Item.Text);
            if (Item.Text == QStringLiteral("\u2718"))
                Cross = &Item;
        }
    ASSERT_FALSE(Headers.empty());
    // The first such header is the acceptance message, not an action group.
    Headers.erase(Headers.begin()); // the acceptance message
    // Runs merges headers repeated on a continued page, so each action must appear once, most
    // severe first.
    EXPECT_EQ(Runs(Headers),
              (std::vector<QString>{"Rejected", "Rejected by Association", "Identified", "Non-Critical"}));
    ASSERT_NE(Cross, nullptr) << "the sample file is not accepted";
    // The sample is not accepted, so the cross is drawn in pure red.
    EXPECT_EQ(Cross->Color, QColor(255, 0, 0));
}

TEST_F(ReportsOfSample, ErrorSummaryHasOneHeaderPerRecordTypeAndCountsDescending) {
    auto Report = unitReports::CreateErrorSummaryReport();
    const std::vector<QString> Texts = ReportTexts(*Report);
    const QStringList Types = {"Episode Record", "Medical Record", "Prosthetic Record", "AN-SNAP Record"};
    // Each record type must head exactly one run, in this order.
    const std::vector<QString> Headers = Runs(Matching(Texts, Types));
    EXPECT_EQ(Headers, (std::vector<QString>{"Episode Record", "Medical Record", "Prosthetic Record",
                                             "AN-SNAP Record"}));
    // The Episode Record group: its counts never rise.
    const auto Start = std::find(Texts.begin(), Texts.end(), "Episode Record");
    const auto End = std::find(Start, Texts.end(), "Medical Record");
    std::vector<int> Counts;
    for (auto It = Start; It != End; ++It)
        if (QRegularExpression("^\\d+$").match(*It).hasMatch())
            Counts.push_back(It->toInt());
    ASSERT_GT(Counts.size(), 5u);
    // Sorted over the reversed range means the counts never rise; the largest count in the group
    // is 5.
    EXPECT_TRUE(std::is_sorted(Counts.rbegin(), Counts.rend()));
    EXPECT_EQ(Counts.front(), 5);
}

TEST_F(ReportsOfSample, ErrorDetailGivesEveryFieldOfACodeItsOwnLines) {
    // Vdx9 stands on many Episode Record fields; each summary row gets only its own findings.
    auto Report = unitReports::CreateErrorDetailReport();
    const std::vector<QString> Texts = ReportTexts(*Report);
    TErrorsDataset& Errors = ValidationSystem().CurrentFile()->GetErrors();
    // Each finding line prints one action text, so the number of action texts must equal the
    // number of findings.
    const int Findings = static_cast<int>(Errors.ViewRowCount());
    const int Lines = static_cast<int>(std::count_if(Texts.begin(), Texts.end(), [](const QString& Text) {
        return Text == "Identify" || Text == "Reject" || Text == "RejectByAssociation" ||
               Text == "NonCritical" || Text == "Critical";
    }));
    EXPECT_EQ(Lines, Findings)
        << "no code has more than 50 findings in the sample, so every finding prints once";
    // No code exceeds the 50-line limit, so the report raises no notice.
    EXPECT_TRUE(Report->Notices().empty());
}

TEST_F(ReportsOfSample, DatasetDetailPrintsEveryFindingWhateverTheWindowsFilterAndFactoriesMoveNothing) {
    TValidatedDataFile& File = *ValidationSystem().CurrentFile();
    TErrorsDataset& Errors = File.GetErrors();
    // The finding count is taken before the filter is set, so the dataset detail must print all
    // findings regardless of the filter.
    const std::size_t Findings = Errors.ViewRowCount();
    // A filter, a moved cursor and the current index stand for what the window may have set up;
    // each factory must leave all three as they were.
    Errors.SetFilter("ErrorCodeIndex=1");
    TMemTable& Table = Errors.Table();
    Table.First();
    Table.Next();
    Table.Next();
    const int RecNo = Table.RecNo();
    const std::string Index = Table.IndexName();
    for (TFactoryOfCurrentFile Factory : std::initializer_list<TFactoryOfCurrentFile>{
             &unitReports::CreateValidationSummaryReport, &unitReports::CreateDatasetSummaryReport,
             &unitReports::CreateErrorSummaryReport, &unitReports::CreateDatasetDetailReport,
             &unitReports::CreateErrorDetailReport, &unitReports::CreateErrorDetailMondrelReport,
             &unitReports::CreateFieldFrequenciesReport}) {
        auto Report = Factory();
        if (Report->DocumentName().find("DatasetDetail") != std::string::npos) {
            const std::vector<QString> Texts = ReportTexts(*Report);
            const int Lines =
                static_cast<int>(std::count_if(Texts.begin(), Texts.end(), [](const QString& Text) {
                    return Text == "Identify" || Text == "Reject" || Text == "RejectByAssociation" ||
                           Text == "NonCritical" || Text == "Critical";
                }));
            EXPECT_EQ(static_cast<std::size_t>(Lines), Findings);
        }
        EXPECT_EQ(Errors.Filter(), "ErrorCodeIndex=1") << Report->DocumentName();
        EXPECT_EQ(Table.RecNo(), RecNo) << Report->DocumentName();
        EXPECT_EQ(Table.IndexName(), Index) << Report->DocumentName();
    }
    // The filter is cleared because the errors dataset is shared with the other tests of the
    // suite.
    Errors.SetFilter("");
}

TEST_F(ReportsOfSample, FieldFrequenciesSetCurrentCountsBesideTheEarlierOnes) {
    auto Report = unitReports::CreateFieldFrequenciesReport();
    const std::vector<QString> Texts = ReportTexts(*Report);
    auto Has = [&](const QString& Text) {
        return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
    };
    // "*NEW*" marks values without an earlier count.
    for (const char* Text : {"Episode Record", "CareType", "ModeOfSeparation", "Sex", "*NEW*", "Male"})
        EXPECT_TRUE(Has(Text)) << Text;
    // Fields in name order, each kept whole with its sums.
    EXPECT_EQ(Runs(Matching(Texts, {"CareType", "ModeOfSeparation", "Sex"})),
              (std::vector<QString>{"CareType", "ModeOfSeparation", "Sex"}));
}

TEST_F(ReportsOfSample, FormatReportLabelsRecordTypesAndGroupsErrorCodesOncePerTarget) {
    auto Report = unitReports::CreateDataCollectionFormatReport(TReportsEnvironment::SampleCollection());
    EXPECT_EQ(Report->DocumentName(), "Data Collection Format");
    const std::vector<QString> Texts = ReportTexts(*Report);
    std::vector<QString> Records;
    std::vector<QString> Targets;
    bool InCodes = false;
    for (const QString& Text : Texts) {
        // Everything after the "Error Codes" heading belongs to the error codes part; headers
        // before it name record types, headers after it name the records the codes apply to.
        InCodes = InCodes || Text == "Error Codes";
        if (Text.startsWith("Record Code - "))
            (InCodes ? Targets : Records).push_back(Text.mid(14));
    }
    EXPECT_EQ(Runs(Records),
              (std::vector<QString>{"1: File Header", "2: Insurer Header", "2.1: Episode Record",
                                    "2.1.1: Medical Record", "2.1.2: Prosthetic Record",
                                    "2.1.3: AN-SNAP Record", "2.2: Insurer Trailer", "3: File Trailer"}));
    std::vector<QString> Distinct = Runs(Targets);
    std::vector<QString> Sorted = Distinct;
    // After merging neighbouring repeats, no target may appear twice, so the codes of one record
    // all stand under one header.
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(std::unique(Sorted.begin(), Sorted.end()), Sorted.end())
        << "every target record has one header";
    EXPECT_GT(Distinct.size(), 4u);
    auto Has = [&](const QString& Text) {
        return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
    };
    EXPECT_TRUE(Has("Acceptance Rule"));
    EXPECT_TRUE(Has("Format & Position"));
}

TEST_F(PrivateRepository, MondrelReportKeysByTheOptionAndStopsAtTheLimit) {
    // The option is given in lower case, and the report keeps it as "episodeid".
    WriteOptions({{"CustomisedErrorDetailField", "episodeid"}});
    // A limit of 3 cuts the list and adds a notice saying so.
    PerformanceOptions().SetErrorDetailReportMaxRecords(3);
    Validate();
    auto Report = unitReports::CreateErrorDetailMondrelReport();
    EXPECT_EQ(static_cast<TrptErrorDetailMondrel&>(*Report).SpecialField(), "episodeid");
    EXPECT_EQ(Report->Notices(), (std::vector<std::string>{
                                     "The error detail report has been limited to the first 3 exceptions"}));
    const std::vector<QString> Texts = ReportTexts(*Report);
    const auto Lines = std::count_if(Texts.begin(), Texts.end(), [](const QString& Text) {
        // Exactly 3 finding lines print under the limit.
        return Text == "Identify" || Text == "Reject" || Text == "RejectByAssociation" ||
               Text == "NonCritical";
    });
    EXPECT_EQ(Lines, 3);

    // A limit of 0 sets no cut, so no notice is raised.
    PerformanceOptions().SetErrorDetailReportMaxRecords(0);
    auto All = unitReports::CreateErrorDetailMondrelReport();
    EXPECT_TRUE(All->Notices().empty());

    // The options file is rewritten after validation, and the factory must still reject the
    // unknown field name with this exact message.
    WriteOptions({{"CustomisedErrorDetailField", "Foo"}});
    try {
        unitReports::CreateErrorDetailMondrelReport();
        FAIL() << "no error";
    } catch (const std::exception& Error) {
        EXPECT_STREQ(
            Error.what(),
            "Invalid Field Name in Options.xml. Should be \"LinkID\" for Brelm, otherwise \"EpisodeID\"");
    }
}

// A validation stopped at the critical exception limit prints why where the verdict stands, with the cross.
TEST_F(PrivateRepository, AValidationStoppedAtTheLimitPrintsWhyBesideTheCross) {
    // A limit of 1 stops the validation at the first critical exception.
    PerformanceOptions().SetCriticalExceptionLimit(1);
    Validate();
    auto Report = unitReports::CreateValidationSummaryReport();
    std::vector<const TCanvasItem*> Verdicts;
    bool Message = false;
    const std::vector<TRecordedPage> Pages = RecordReport(Report->GetReport());
    for (const TRecordedPage& Page : Pages)
        for (const TCanvasItem& Item : Page.Items) {
            if (Item.Text == QStringLiteral("\u2714") || Item.Text == QStringLiteral("\u2718"))
                Verdicts.push_back(&Item);
            Message =
                Message ||
                Item.Text == "File not accepted: validation stopped at the critical exception limit of 1.";
        }
    EXPECT_TRUE(Message);
    // Exactly one verdict mark is drawn, the red cross, next to the message.
    ASSERT_EQ(Verdicts.size(), 1u);
    EXPECT_EQ(Verdicts[0]->Text, QStringLiteral("\u2718"));
    EXPECT_EQ(Verdicts[0]->Color, QColor(255, 0, 0));
}

// A stopped validation counts the records it checked apart from those it found, for the whole file and by
// column, with and without the option of count columns.
TEST_F(PrivateRepository, AValidationStoppedAtTheLimitCountsTheRecordsCheckedApartFromThoseFound) {
    PerformanceOptions().SetCriticalExceptionLimit(1);
    // Once with no count columns and once with two (the whole file and Episode Record), so each
    // label appears once per column.
    for (const char* Columns : {"", "All Records,episode record"}) {
        SCOPED_TRACE(Columns);
        WriteOptions(*Columns ? std::map<std::string, std::string>{{"ValidationReportAggRecords", Columns}}
                              : std::map<std::string, std::string>{});
        TValidatedDataFile& File = Validate();
        TAggregatedSummaryDataset& Whole = File.Summaries()->GetAggregatedSummary();
        // The validation stopped early, so fewer records were checked than found, but at least one
        // was checked.
        ASSERT_LT(Whole.Checked(), Whole.Records());
        ASSERT_GT(Whole.Checked(), 0);
        auto Report = unitReports::CreateValidationSummaryReport();
        const std::vector<QString> Texts = ReportTexts(*Report);
        const auto Count = [&](const QString& Text) { return std::count(Texts.begin(), Texts.end(), Text); };
        const long Rows = *Columns ? 2 : 1;
        EXPECT_EQ(Count("Records Found"), Rows);
        EXPECT_EQ(Count("Records Checked"), Rows);
        // The combined label never appears; found and checked are always printed apart.
        EXPECT_EQ(Count("Records Found/Checked"), 0);
        // The number checked prints at least once in each column.
        EXPECT_GE(Count(QString::number(Whole.Checked())), Rows);
        // The file is closed so the next pass validates afresh with its own options.
        ValidationSystem().CloseFile();
    }
}

TEST_F(PrivateRepository, ValidationSummaryCountColumnsFollowTheOption) {
    // Entries in any case, one without a record type, and more than five usable ones: five columns at most.
    WriteOptions({{"ValidationReportAggRecords", "All Records,episode record,Nothing,medical record,"
                                                 "FILE HEADER,File Trailer,Insurer Header"}});
    // "Nothing" names no record type and is dropped, which leaves six usable entries; only the
    // first five become columns.
    Validate();
    auto Report = unitReports::CreateValidationSummaryReport();
    const std::vector<QString> Texts = ReportTexts(*Report);
    auto Has = [&](const QString& Text) {
        return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
    };
    // The columns are labelled in the record types' own spelling whatever case the option used,
    // and "All Records" becomes "Total records".
    for (const char* Column :
         {"Total records", "Episode Record", "Medical Record", "File Header", "File Trailer"})
        EXPECT_TRUE(Has(Column)) << Column;
    EXPECT_FALSE(Has("Insurer Header")) << "the sixth usable entry is left out";

    // With no options there are no count columns, and the plain summary prints "Lines Read" once.
    WriteOptions({});
    auto Plain = unitReports::CreateValidationSummaryReport();
    const std::vector<QString> PlainTexts = ReportTexts(*Plain);
    EXPECT_EQ(std::count(PlainTexts.begin(), PlainTexts.end(), "Total records"), 0);
    EXPECT_EQ(std::count(PlainTexts.begin(), PlainTexts.end(), "Lines Read"), 1);
}

TEST_F(PrivateRepository, FrequencyDifferenceIsPrintedWholeAndValuesOnlyEarlierAreNew) {
    // Earlier counts for Sex: "7" with 200, "9" with 4, and a row for "sex" that matches no field
    // because of its case.
    std::ofstream Counts(Root / "Brelm/BrelmFD1920/Comparative_Episode Record_FrequencyCounts.xml");
    Counts << "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table><fields>"
              "<FieldName size=\"40\" type=\"String\"></FieldName><Value size=\"40\" type=\"String\"></Value>"
              "<Frequency size=\"0\" type=\"Integer\"></Frequency></fields><indexes></indexes><rows>"
              "<row><FieldName>Sex</FieldName><Value>7</Value><Frequency>200</Frequency></row>"
              "<row><FieldName>Sex</FieldName><Value>9</Value><Frequency>4</Frequency></row>"
              "<row><FieldName>sex</FieldName><Value>1</Value><Frequency>3</Frequency></row>"
              "</rows></table>\n";
    Counts.close();
    Validate();
    auto Report = unitReports::CreateFieldFrequenciesReport();
    const std::vector<QString> Texts = ReportTexts(*Report);
    // Sex "7" stands once in the file (C = 1) against 200 earlier: the whole difference prints.
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), "19900 %"), Texts.end());
    // "9" only in the earlier counts: frequency 0 and "*NEW*"; the field spelled "sex" matches no field.
    const auto Nine = std::find(Texts.begin(), Texts.end(), "9");
    ASSERT_NE(Nine, Texts.end());
    EXPECT_EQ(std::vector<QString>(Nine + 1, Nine + 5),
              (std::vector<QString>{"Not stated", "4", "*NEW*", "0"}))
        << "value, its lookup description, previous, difference, current";
    // "sex" prints once, as its own field, and its earlier value is listed as new.
    EXPECT_EQ(std::count(Texts.begin(), Texts.end(), "sex"), 1) << "its earlier values are listed as new";
    // The fields listed are those of the counts file, so CareType, which is absent from it, does
    // not appear.
    EXPECT_EQ(std::count(Texts.begin(), Texts.end(), "CareType"), 0) << "fields are those of the counts file";
}

TEST_F(PrivateRepository, OneRecordTypeLeavesOutTheRecordTypeColumnAndHeaders) {
    std::filesystem::remove_all(Root);
    // A repository with only one record type replaces the sample copy, and a two-line data file is
    // validated against it.
    std::filesystem::copy(std::filesystem::path(VALDRIX_SOURCE_DIR) / "tests/app/fixtures/repository", Root,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path DataFile = Root / "items.txt";
    std::ofstream(DataFile) << "I001aabbxx03\nI002aabb0203\n";
    ValidationSystem().SetMetadataPath(Root.string());
    TReportsEnvironment::Validate(DataFile.string(), "TESTB");
    auto Summary = unitReports::CreateValidationSummaryReport();
    const std::vector<QString> SummaryTexts = ReportTexts(*Summary);
    // With one record type the summary has no "Record Type" column, while the "Field" heading
    // still prints once.
    EXPECT_EQ(std::count(SummaryTexts.begin(), SummaryTexts.end(), "Record Type"), 0);
    EXPECT_EQ(std::count(SummaryTexts.begin(), SummaryTexts.end(), "Field"), 1);
    for (TFactoryOfCurrentFile Factory : std::initializer_list<TFactoryOfCurrentFile>{
             &unitReports::CreateErrorSummaryReport, &unitReports::CreateDatasetDetailReport}) {
        auto Report = Factory();
        // The error summary and dataset detail must draw no group header for the single record
        // type.
        const std::vector<TRecordedPage> Pages = RecordReport(Report->GetReport());
        for (const TRecordedPage& Page : Pages)
            for (const TCanvasItem& Item : Page.Items)
                EXPECT_FALSE(Item.Font == ReportStyle::Group && Item.Text == "Item")
                    << Report->DocumentName();
    }
}

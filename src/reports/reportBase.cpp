/*
 * Builds the pieces every report shares: the document name from a per-kind suffix, a page header
 * with both logos, the title and version text, a footer with print date and page numbering, and
 * the common label and table-column sections. The report owns the support tables and row sources
 * that sections point to, through the two Keep overloads, so those pointers stay valid for the
 * report's life. CopyRows builds such a table by copying a row source's columns and rows,
 * optionally computing readable error columns per row. PrepareCommon reads the modes of FSystem,
 * or of the program's validation system when FSystem is null, so SetSystem counts only if called
 * before it.
 */
#include "reports/reportBase.h"

#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/unitDatasets.h"
#include "reportlayer/unitReportPictures.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"
#include "validation/unitVersionInfo.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

// Per-kind name suffixes: Internal replaces Normal in internal mode when it is non-null, and
// FirstDotOnly limits dot replacement to the first dot.
struct TSuffix {
    const char* Normal;
    const char* Internal; // null: none of its own
    bool FirstDotOnly;
};

TSuffix SuffixOf(TReportKind Kind) {
    switch (Kind) {
    case TReportKind::DatasetSummary:
        return {"_ResultsbyRecordType", "_Results", false};
    case TReportKind::ErrorSummary:
        return {"_ErrorSummary", nullptr, false};
    case TReportKind::DatasetDetail:
        return {"_DatasetDetail", "_DatasetDetail", true};
    case TReportKind::ErrorDetail:
    case TReportKind::ErrorDetailMondrel:
        return {"_ErrorDetail", "_RED", false};
    case TReportKind::ValidationSummary:
        return {"_ValidationSummary", "_RVS", false};
    case TReportKind::FieldFrequencies:
        return {"_Frequencies", nullptr, true};
    // Falls through to the empty suffixes below; ReportDocumentName returns this kind's fixed name
    // before asking.
    case TReportKind::DataCollectionFormat:
        break;
    }
    return {"", nullptr, false};
}

} // namespace

std::string ReportDocumentName(TReportKind Kind, const std::string& FileName, bool InternalMode,
                               bool DevelopmentMode, const std::string& VersionTag) {
    if (Kind == TReportKind::DataCollectionFormat)
        return "Data Collection Format";
    const TSuffix Suffix = SuffixOf(Kind);
    // Only the file-name part is kept, so a directory in FileName never reaches the document name.
    std::string Name = std::filesystem::path(FileName).filename().string();
    // Internal mode changes the suffix only when the kind has an internal one, so ErrorSummary
    // keeps "_ErrorSummary" in either mode.
    Name += InternalMode && Suffix.Internal ? Suffix.Internal : Suffix.Normal;
    if (DevelopmentMode)
        Name += "_" + VersionTag;
    // Runs after the suffix and tag are appended. For example, "data.v2.csv" as a dataset detail
    // gives "data_v2.csv_DatasetDetail", and as an error detail in internal mode gives
    // "data_v2_csv_RED".
    for (std::size_t Pos = Name.find('.'); Pos != std::string::npos; Pos = Name.find('.', Pos + 1)) {
        Name[Pos] = '_';
        if (Suffix.FirstDotOnly)
            break;
    }
    return Name;
}

TrptBase::TrptBase(TReportKind Kind, QString Title, QString FooterName, TValidatedDataFile* File)
    : FKind(Kind), FTitle(std::move(Title)), FFooterName(std::move(FooterName)), FFile(File) {}

TrptBase::~TrptBase() = default;

TValidatedDataFile& TrptBase::File() const {
    // A report built without a file raises here on any use of the file.
    if (!FFile)
        throw std::logic_error("this report has no validated file");
    return *FFile;
}

TRowSource& TrptBase::Keep(std::unique_ptr<TRowSource> Source) {
    // The returned reference stays valid after later Keep calls, because the vector holds owning
    // pointers and never moves the objects themselves.
    FSources.push_back(std::move(Source));
    return *FSources.back();
}

TMemTable& TrptBase::Keep(std::unique_ptr<TMemTable> Table) {
    FTables.push_back(std::move(Table));
    return *FTables.back();
}

TMemTable& TrptBase::CopyRows(TRowSource& Source, bool OnDisk, const std::vector<TFieldDef>& Extra,
                              const std::vector<std::size_t>* Rows, bool ComputeReadable,
                              const std::function<void(TMemTable&)>& OnRow) {
    // The reference Table stays valid after Owned is moved into Keep, since only the owning
    // pointer moves.
    std::unique_ptr<TMemTable> Owned = DatasetUtils::CreateWorkTable(OnDisk);
    TMemTable& Table = *Owned;
    for (const TRowSourceColumn& Column : Source.Columns())
        Table.FieldDefs().Add(Column.FieldName, Column.DataType, Column.Size);
    for (const TFieldDef& Def : Extra)
        Table.FieldDefs().Add(Def);
    DatasetUtils::CreateTable(&Table);
    Table.Open();
    // The table is kept before any row is copied, so the report owns it even if copying stops
    // partway.
    Keep(std::move(Owned));
    const int Columns = Source.ColumnCount();
    std::vector<Variant> Values;
    auto CopyRow = [&](std::size_t Row) {
        Source.ReadRow(Row, Values);
        Table.Append();
        for (int Column = 0; Column < Columns; ++Column)
            if (!Values[static_cast<std::size_t>(Column)].IsNull())
                Table.Fields(Column).SetValue(Values[static_cast<std::size_t>(Column)]);
        // Runs after the source values are set and before OnRow and Post, so the readable columns
        // come from this row's stored indexes and OnRow already sees them.
        if (ComputeReadable)
            File().CalcErrorFields(Table);
        if (OnRow)
            OnRow(Table);
        Table.Post();
    };
    // When Rows is given, rows are copied in its order and may be skipped or repeated; for
    // example, {4, 0} copies row 4 and then row 0.
    if (Rows) {
        for (std::size_t Row : *Rows)
            CopyRow(Row);
    } else {
        const std::size_t Count = Source.RowCount();
        for (std::size_t Row = 0; Row < Count; ++Row)
            CopyRow(Row);
    }
    return Table;
}

void TrptBase::PrepareCommon() {
    TPlyxValidationSystem& System = FSystem ? *FSystem : ValidationSystem();
    // With no file or no file names the base name is empty, so the document name starts with the
    // suffix.
    const std::string FirstFile = FFile && FFile->FileNames.Count() > 0 ? FFile->FileNames[0] : std::string();
    FDocumentName = ReportDocumentName(FKind, FirstFile, System.InternalMode(), System.DevelopmentMode(),
                                       VersionInfoFunctions::VersionTag());
    FModel.DocumentName = QString::fromStdString(FDocumentName);

    // Positions are in points from the body's left edge, and right-side items are placed at W
    // minus their width.
    const double W = FModel.BodyWidth();
    TReportBand& Header = FModel.PageHeader;
    // The bands are cleared first, so running PrepareCommon again rebuilds them instead of
    // doubling them.
    Header.Elements.clear();
    Header.Add(TReportElement::Image(QRectF(0, 0, 96, 32), ReportPictures::ImageKorvane()));
    Header.Add(TReportElement::Image(QRectF(W - 64, 0, 64, 32), ReportPictures::ImagePlyx()));
    // The title spans 110 to W - 110, clear of the left logo, which ends at 96, and the right
    // logo, which starts at W - 64.
    Header.Add(TReportElement::Label(110, 0, W - 220, FTitle, ReportStyle::Title, TReportAlign::Center));
    Header.Add(TReportElement::Label(110, 20, W - 220, QStringLiteral("Data validation"), ReportStyle::Body,
                                     TReportAlign::Center));
    Header.Add(TReportElement::HRule(0, 36, W, 1.0));
    Header.Add(TReportElement::Label(0, 39, 120, QStringLiteral("Plyx Information"), ReportStyle::Small));
    Header.Add(TReportElement::Label(0, 48, 120, QStringLiteral("Systems"), ReportStyle::Small));
    Header.Add(TReportElement::Label(W - 250, 39, 250,
                                     QString::fromStdString(VersionInfoFunctions::VersionText()),
                                     ReportStyle::Small, TReportAlign::Right));
    // 64 points leaves room under the rule at 36 for the note lines at 39 and 48.
    Header.Height = 64;

    TReportBand& Footer = FModel.PageFooter;
    Footer.Elements.clear();
    Footer.Add(TReportElement::HRule(0, 4, W, 0.5));
    // Computed elements get their text at layout time from the report context, where the print
    // date and page count become known.
    Footer.Add(TReportElement::Computed(
        0, 7, 150, [](const TReportContext& C) { return ReportFormats::PrintDate(C.PrintDate); },
        ReportStyle::Small));
    Footer.Add(TReportElement::Computed(
        W / 2 - 60, 7, 120,
        [](const TReportContext& C) { return ReportFormats::PageOf(C.PageNo, C.PageCount); },
        ReportStyle::Small, TReportAlign::Center));
    if (!FFooterName.isEmpty())
        Footer.Add(TReportElement::Label(W - 220, 7, 220, QStringLiteral("Data validation - ") + FFooterName,
                                         ReportStyle::Small, TReportAlign::Right));
    Footer.Height = 18;
}

TReportSection& TrptBase::AddLabelSection(const QString& Caption, const QString& Text) {
    TReportSection& Section = FModel.AddSection();
    Section.Title.Add(TReportElement::Label(0, 0, 60, Caption, ReportStyle::Caption));
    // The caption takes the first 60 points, and the text starts at 62 and takes the rest of the
    // body width.
    Section.Title.Add(TReportElement::Label(62, 0, FModel.BodyWidth() - 62, Text, ReportStyle::Body));
    Section.Title.Height = 13;
    return Section;
}

double TrptBase::AddTableColumns(TReportBand& Header, double Top, TReportBand& Detail,
                                 const std::vector<TReportColumn>& Columns, double Width) {
    constexpr double Gap = 5;
    // A width of zero or less means the full body width.
    if (Width <= 0)
        Width = FModel.BodyWidth();
    double Fixed = 0;
    for (const TReportColumn& Column : Columns)
        Fixed += Column.Width;
    // Each zero-width column gets the whole remainder after the fixed widths and gaps, at least 20
    // points. For example, a body of 500 with fixed columns of 100 and 150 plus one flexible
    // column gives 500 - 250 - 2*5 = 240.
    const double Rest = std::max(Width - Fixed - Gap * static_cast<double>(Columns.size() - 1), 20.0);
    double X = 0;
    qsizetype CaptionLines = 1;
    for (const TReportColumn& Column : Columns) {
        const double ColumnWidth = Column.Width > 0 ? Column.Width : Rest;
        // The captions' rule is placed below the tallest wrapped caption, so no caption line runs
        // into it.
        CaptionLines = std::max(
            CaptionLines, ReportFonts::WrapText(Column.Caption, ReportStyle::Caption, ColumnWidth).size());
        Header.Add(
            TReportElement::Label(X, Top, ColumnWidth, Column.Caption, ReportStyle::Caption, Column.Align));
        // A Compute function takes precedence over Field, and cells sit 1 point below the top of
        // the detail band.
        TReportElement Cell =
            Column.Compute
                ? TReportElement::Computed(X, 1, ColumnWidth, Column.Compute, Column.Font, Column.Align)
                : TReportElement::Field(X, 1, ColumnWidth, Column.Field, Column.Font, Column.Align);
        Detail.Add(std::move(Cell));
        X += ColumnWidth + Gap;
    }
    // For example, two caption lines with a line height of 10 at Top 0 put the rule at 21.
    const double RuleTop =
        Top + static_cast<double>(CaptionLines) * ReportFonts::LineHeight(ReportStyle::Caption) + 1;
    Header.Add(TReportElement::HRule(0, RuleTop, Width, 0.5));
    // Band heights only grow, so a band filled by several calls keeps room for its tallest
    // content.
    Header.Height = std::max(Header.Height, RuleTop + 2);
    Detail.Height = std::max(Detail.Height, 1 + ReportFonts::LineHeight(ReportStyle::Body) + 1);
    return RuleTop;
}

bool TrptBase::HasSeveralRecordTypes() const {
    const TRawDataCollectionValdrix& Collection = File().DataCollection();
    // A missing record-spec list counts as a single record type.
    return Collection.RecordSpecs && Collection.RecordSpecs->GetAllRecordSpecsList().Count() > 1;
}

TResultsSummaries& TrptBase::Summaries() const {
    TResultsSummaries* Found = File().Summaries();
    if (!Found)
        throw std::runtime_error("The validated file has no summaries.");
    return *Found;
}

void TrptBase::AddAggregatedSummarySection() {
    TReportSection& Whole = FModel.AddSection();
    Whole.Rows = &Keep(std::make_unique<TMemTableRowSource>(Summaries().GetAggregatedSummary().Table()));
    Whole.Title.Height = 6;
    Whole.Detail.Add(TReportElement::Field(0, 0, 170, "Item", ReportStyle::Body));
    Whole.Detail.Add(TReportElement::Field(175, 0, 150, "Value", ReportStyle::Body));
    Whole.Summary.Add(TReportElement::HRule(0, 4, FModel.BodyWidth(), 0.75));
    Whole.Summary.Height = 12;
}

TReportGroup TrptBase::RecordNameGroup(double& Top) const {
    TReportGroup Group;
    Group.Column = "RecordName";
    // With one record type the rows are still grouped by RecordName, but the group has no visible
    // header and Top is unchanged.
    if (HasSeveralRecordTypes()) {
        Group.Header.Add(TReportElement::Field(0, 6, 300, "RecordName", ReportStyle::Group));
        // 22 points leaves room for the group header field drawn at 6.
        Top = 22;
    }
    return Group;
}

void TrptBase::AddDatasetLabels() {
    const TRawDataCollectionValdrix& Collection = File().DataCollection();
    std::string Dataset = Collection.Description;
    // The version is appended only when present, so there is no trailing space.
    if (!Collection.VersionString.empty())
        Dataset += " " + Collection.VersionString;
    AddLabelSection(QStringLiteral("Dataset:"), ReportFormats::FromData(Dataset));
    // The comma text is decoded as a file name. This title band is set to 18, taller than the 13
    // that AddLabelSection gives, which leaves extra room below the labels.
    AddLabelSection(QStringLiteral("Filename:"), QFile::decodeName(File().FileNames.CommaText().c_str()))
        .Title.Height = 18;
}

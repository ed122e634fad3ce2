/*
 * Runs batch validation of many data files from one dialog. Files enter a table model as rows,
 * each tagged with a collection code and a unique row ID; they come from a file picker, from
 * folder scans, from a collection's stored-file list, or from synchronising. Start processing
 * hands one TBatchValidatedFile per row to a TBatchManager. The manager's start and end callbacks
 * find the row again through the parallel FRowIDs and FRowFiles lists and fill in its status and
 * counts. Progress events update the panel and pump the event loop, and afterwards the rows can be
 * saved as a CSV file in a chosen folder.
 */
#include "app/dialogBatchManager.h"

#include "app/diaglogSpecifyAFolder.h"
#include "app/dialogBatchOptions.h"
#include "app/dialogLocateRawDataFile.h"
#include "app/unitDataLoadingMenu.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitStartup.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "rules/unitValidateAction.h"
#include "submission/unitDataLoadingPlugin.h"
#include "ui/unitGuarded.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitValidatedDataFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// An absent count shows as an empty cell rather than 0, so rows not yet run, or not validated,
// stay blank.
QString OptionalInt(const std::optional<int>& Value) {
    return Value ? QString::number(*Value) : QString();
}

//! One CSV field: quoted when it holds a comma, a double quote or a line break.
QString CsvField(const QString& Field) {
    if (!Field.contains(QLatin1Char(',')) && !Field.contains(QLatin1Char('"')) &&
        !Field.contains(QLatin1Char('\n')) && !Field.contains(QLatin1Char('\r')))
        return Field;
    // Example: the field a"b,c becomes "a""b,c" with quotes around it; inner quotes are doubled
    // first, then the whole field is wrapped.
    QString Quoted = Field;
    Quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + Quoted + QLatin1Char('"');
}

// The order here fixes the column numbers that data() switches on, from 0 for Status to 10 for
// File Name And Path.
const char* const cColumns[] = {"Status",           "File Name",         "Data Collection",
                                "Passed",           "Total Records",     "Good Records",
                                "Rejected Records", "Warning Records",   "Unidentified Lines",
                                "Processing Notes", "File Name And Path"};

//! Draws a cell on one line, cut with an ellipsis when it is wider than its column.
class TSingleLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Clearing the wrap feature keeps this cell on one line even though the grid itself wraps
    // words, which the notes column needs.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->features &= ~QStyleOptionViewItem::WrapText;
        Option->textElideMode = Qt::ElideRight;
    }
};

// Returns seconds since the first call. The static timer starts lazily, so the first call returns
// about 0 and later calls count up steadily.
double SteadySeconds() {
    static QElapsedTimer Timer;
    if (!Timer.isValid())
        Timer.start();
    return static_cast<double>(Timer.nsecsElapsed()) / 1e9;
}

} // namespace

// The ID, status, names and collection are kept. Only the outcomes of a run are emptied, so a
// rerun starts from blank counts.
void ClearResults(TBatchRow& Row) {
    Row.Passed.reset();
    Row.TotalRecords.reset();
    Row.GoodRecords.reset();
    Row.RejectedRecords.reset();
    Row.WarningRecords.clear();
    Row.UnidentifiedLines.reset();
    Row.ProcessingNotes.clear();
}

// Called from the manager's end callback. The notes are filled first, so even a Failed row shows
// them.
void FillRowOnEnd(TBatchRow& Row, TBatchValidatedFile& File) {
    QStringList Notes;
    for (const std::string& Line : File.Notes)
        Notes << Q(Line);
    Row.ProcessingNotes = Notes.join(QLatin1Char('\n'));
    // Without a validated file the row is marked Failed and shows only its notes.
    if (!File.ValidatedFile) {
        Row.Status = QStringLiteral("Failed");
        return;
    }
    Row.Status = QStringLiteral("Complete");
    TValidatedDataFile& Validated = *File.ValidatedFile;
    // A file with a validated file that was not validated, or that has no summaries, is marked
    // Complete with blank counts and a blank PASS/FAIL.
    if (!Validated.Validated || !Validated.Summaries())
        return;
    TAggregatedSummaryDataset& All = Validated.Summaries()->GetAggregatedSummary();
    Row.TotalRecords = All.Records();
    // Rejected records count the reject, reject-by-association and critical actions. Unidentified
    // lines are the lines read that did not become records: for example, 1000 lines read and 990
    // records give 10.
    Row.RejectedRecords = All.GetActionCount(vaReject) + All.GetActionCount(vaRejectByAssociation) +
                          All.GetActionCount(vaCritical);
    // Warnings sum the identify, internal and non-critical actions and are kept as text, so the
    // grid and the CSV print them as they are.
    Row.WarningRecords = QString::number(All.GetActionCount(vaIdentify) + All.GetActionCount(vaInternal) +
                                         All.GetActionCount(vaNonCritical));
    Row.GoodRecords = All.GetActionCount(vaGood);
    Row.UnidentifiedLines = All.LinesRead() - All.Records();
    Row.Passed = Validated.Accepted;
}

// The grid joins notes with newlines. In the CSV they become one line: carriage returns are
// dropped and each line feed turns into a space.
QString RemoveLineBreaks(const QString& Text) {
    QString Result = Text;
    Result.remove(QLatin1Char('\r'));
    Result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Result;
}

// The CSV header puts ID first and has no column for the full path that the grid shows.
QString BatchResultHeaderLine() {
    return QStringLiteral("ID,Status,FileName,Data Collection,Passed,TotalRecord,GoodRecords,RejectdRecord,"
                          "WarningRecord,UnidentifiedLines,Processing Notes");
}

// Each field is quoted on its own as needed. Row.FileName is the name cut to 32 characters in
// AddFileToGrid, not the name taken from the full path that the grid shows.
QString BatchResultLine(const TBatchRow& Row) {
    const QString Passed =
        Row.Passed ? (*Row.Passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) : QString();
    const QStringList First{QString::number(Row.ID), Row.Status, Row.FileName, Row.DataCollection};
    const QStringList Rest{Passed,
                           OptionalInt(Row.TotalRecords),
                           OptionalInt(Row.GoodRecords),
                           OptionalInt(Row.RejectedRecords),
                           Row.WarningRecords,
                           OptionalInt(Row.UnidentifiedLines),
                           RemoveLineBreaks(Row.ProcessingNotes)};
    QStringList A, B;
    for (const QString& Field : First)
        A << CsvField(Field);
    for (const QString& Field : Rest)
        B << CsvField(Field);
    return A.join(QLatin1Char(',')) + QStringLiteral(", ") + B.join(QLatin1Char(','));
}

// In Qt's format, mm is minutes, HH hours, dd the day, MM the month and yyyy the year. Two saves
// in the same minute of the same day therefore produce the same name.
QString BatchResultFileName(const QDateTime& Now) {
    return QStringLiteral("BatchProcessingResult_") + Now.toString(QStringLiteral("mmHHddMMyyyy")) +
           QStringLiteral(".csv");
}

// Financial years start in July: from July the current year opens the list, and before July the
// previous year does. Example: in month 8 of 2024 the entries run All years, 2024-25, 2023-24 down
// to 2006-07, and in month 3 the first year entry is 2023-24. The short end year is (Year + 1) %
// 100 padded to two digits, so 2099 gives 2099-00.
QStringList FinancialYearFilterEntries(const QDate& Today) {
    QStringList Entries{QStringLiteral("All years")};
    const int Start = Today.month() >= 7 ? Today.year() : Today.year() - 1;
    for (int Year = Start; Year >= 2006; --Year)
        Entries << QStringLiteral("%1-%2").arg(Year).arg((Year + 1) % 100, 2, 10, QLatin1Char('0'));
    return Entries;
}

bool MatchesFileMask(const QString& Name, const QString& Mask) {
    const QString Trimmed = Mask.trimmed();
    // These masks match every name up front, because the wildcard pattern must match the whole
    // name and *.* would otherwise skip files without a dot.
    if (Trimmed.isEmpty() || Trimmed == QStringLiteral("*.*") || Trimmed == QStringLiteral("*"))
        return true;
    const QRegularExpression Pattern(QRegularExpression::wildcardToRegularExpression(Trimmed),
                                     QRegularExpression::CaseInsensitiveOption);
    return Pattern.match(Name).hasMatch();
}

int TBatchTableModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TBatchTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(std::size(cColumns));
}

// Tool tips return the same text as the cell, so a name or path cut off by its column width can be
// read in full by hovering.
QVariant TBatchTableModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::ToolTipRole))
        return {};
    const TBatchRow& Row = FRows.at(static_cast<std::size_t>(Index.row()));
    switch (Index.column()) {
    case 0:
        return Row.Status;
    case 1:
        // The grid shows the name taken from the full path, not the stored name cut to 32
        // characters.
        return Row.FileNameAndPath.isEmpty() ? Row.FileName : QFileInfo(Row.FileNameAndPath).fileName();
    case 2:
        return Row.DataCollection;
    case 3:
        return Row.Passed ? (*Row.Passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) : QString();
    case 4:
        return OptionalInt(Row.TotalRecords);
    case 5:
        return OptionalInt(Row.GoodRecords);
    case 6:
        return OptionalInt(Row.RejectedRecords);
    case 7:
        return Row.WarningRecords;
    case 8:
        return OptionalInt(Row.UnidentifiedLines);
    case 9:
        return Row.ProcessingNotes;
    case 10:
        return Row.FileNameAndPath;
    default:
        return {};
    }
}

QVariant TBatchTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    // Only the horizontal display captions come from cColumns; row numbers and other roles fall
    // back to the base class.
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 &&
        Section < static_cast<int>(std::size(cColumns)))
        return QString::fromLatin1(cColumns[Section]);
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// Appending at the end leaves the indices of existing rows unchanged.
void TBatchTableModel::Append(TBatchRow Row) {
    const int At = static_cast<int>(FRows.size());
    beginInsertRows({}, At, At);
    FRows.push_back(std::move(Row));
    endInsertRows();
}

// Tells attached views to repaint the whole row after its fields have been changed through Row().
void TBatchTableModel::RowChanged(int Index) {
    emit dataChanged(index(Index, 0), index(Index, columnCount() - 1));
}

// Clock reads SteadySeconds by default. The progress estimate and the event throttle both call
// through Clock, so a clock put in its place takes effect for them.
TdlgBatchValidation::TdlgBatchValidation(TPlyxValidationSystem& System, QWidget* Parent)
    : QDialog(Parent), Clock(&SteadySeconds), FSystem(System) {
    setObjectName(QStringLiteral("dlgBatchValidation"));
    setWindowTitle(QStringLiteral("Batch validation..."));
    auto* Layout = new QVBoxLayout(this);

    auto* Top = new QWidget(this);
    Top->setObjectName(QStringLiteral("pnlTop"));
    Top->setAutoFillBackground(true);
    QPalette TopPalette = Top->palette();
    TopPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    Top->setPalette(TopPalette);
    auto* TopLayout = new QHBoxLayout(Top);
    const auto MakeButton = [&](QWidget* Owner, const char* Name, const QString& Text, const QString& Hint) {
        auto* Button = new QPushButton(Text, Owner);
        Button->setObjectName(QString::fromLatin1(Name));
        Button->setToolTip(Hint);
        // With auto-default off, pressing Enter in the dialog does not click whichever of these
        // buttons last had focus.
        Button->setAutoDefault(false);
        return Button;
    };
    auto* AddFiles = MakeButton(Top, "btnAddFiles", QStringLiteral("Add file(s)"),
                                QStringLiteral("Add one or more selected files."));
    auto* Start = MakeButton(Top, "btnStartProcessing", QStringLiteral("Start processing"), {});
    auto* Close = MakeButton(Top, "btnClose", QStringLiteral("Close"), {});
    TopLayout->addWidget(AddFiles);
    TopLayout->addWidget(Start);

    auto* OptionsGroup = new QGroupBox(Top);
    auto* OptionsLayout = new QHBoxLayout(OptionsGroup);
    auto* Options = MakeButton(OptionsGroup, "btnChangeOptions", QStringLiteral("Options"), {});
    lblOptions = new QLabel(OptionsGroup);
    lblOptions->setObjectName(QStringLiteral("lblOptions"));
    lblOptions->setWordWrap(true);
    OptionsLayout->addWidget(Options);
    OptionsLayout->addWidget(lblOptions, 1);
    TopLayout->addWidget(OptionsGroup, 1);
    TopLayout->addWidget(Close);
    Layout->addWidget(Top);

    auto* FolderGroup = new QGroupBox(this);
    auto* FolderLayout = new QHBoxLayout(FolderGroup);
    FolderLayout->addWidget(new QLabel(QStringLiteral("Filter for year"), FolderGroup));
    cmbReprocessFYFilter = new QComboBox(FolderGroup);
    cmbReprocessFYFilter->setObjectName(QStringLiteral("cmbReprocessFYFilter"));
    // The year list is built once, from the day the dialog is opened.
    cmbReprocessFYFilter->addItems(FinancialYearFilterEntries(QDate::currentDate()));
    FolderLayout->addWidget(cmbReprocessFYFilter);
    FolderLayout->addWidget(
        new QLabel(QStringLiteral("Exclude Files Processed With Latest Valdrix"), FolderGroup));
    chkReprocessExcludeFilesProcessedWithLatestValdrix = new QCheckBox(FolderGroup);
    chkReprocessExcludeFilesProcessedWithLatestValdrix->setObjectName(
        QStringLiteral("chkReprocessExcludeFilesProcessedWithLatestValdrix"));
    FolderLayout->addWidget(chkReprocessExcludeFilesProcessedWithLatestValdrix);
    auto* AddFolder = MakeButton(FolderGroup, "btnAddFolder", QStringLiteral("Add folder"),
                                 QStringLiteral("Add all the files in a single folder"));
    auto* AddFolders = MakeButton(FolderGroup, "btnAddFolders", QStringLiteral("Add folder(s)"),
                                  QStringLiteral("Add all the files underneath a selected folder and all the "
                                                 "subfolders underneath that folder"));
    FolderLayout->addWidget(AddFolder);
    FolderLayout->addWidget(AddFolders);
    FolderLayout->addWidget(new QLabel(QStringLiteral("Filter:"), FolderGroup));
    txtFilter = new QLineEdit(QStringLiteral("*.*"), FolderGroup);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setMaximumWidth(90);
    FolderLayout->addWidget(txtFilter);
    auto* Unprocessed =
        MakeButton(FolderGroup, "btnAddUnprocessedFiles", QStringLiteral("Un-processed file(s)"),
                   QStringLiteral("Add only unprocessed files underneath a selected folder and "
                                  "all the subfolders underneath that folder"));
    auto* Reprocess = MakeButton(FolderGroup, "btnReprocessFiles", QStringLiteral("Reprocess"),
                                 QStringLiteral("Reprocess previously uploaded files"));
    auto* Synchronise = MakeButton(FolderGroup, "btnSynchronise", QStringLiteral("Synchronise"),
                                   QStringLiteral("Find files different to database (not loaded properly)"));
    FolderLayout->addWidget(Unprocessed);
    FolderLayout->addWidget(Reprocess);
    FolderLayout->addWidget(Synchronise);
    FolderLayout->addStretch();
    Layout->addWidget(FolderGroup);

    FModel = new TBatchTableModel(this);
    FGrid = new QTableView(this);
    FGrid->setObjectName(QStringLiteral("cxGrid1"));
    FGrid->setModel(FModel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setWordWrap(true);
    // Rows grow in height to fit notes that wrap over several lines.
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Every caption fits its column also in the bold face the header gives it while a row is selected (the
    // size hint measures it so).
    const int Widths[] = {80, 140, 110, 50, 95, 95, 115, 115, 115, 320, 320};
    for (int Column = 0; Column < static_cast<int>(std::size(Widths)); ++Column)
        FGrid->setColumnWidth(Column,
                              std::max(Widths[Column], FGrid->horizontalHeader()->sectionSizeHint(Column)));
    // A file name keeps to one line (the notes may take several); the tool tip holds it whole.
    FGrid->setItemDelegateForColumn(1, new TSingleLineDelegate(FGrid));
    // The last column, the whole path, grows to its caption and longest path (the grid scrolls sideways to
    // it) rather than being stretched into whatever room the others leave; only the rows added are measured.
    constexpr int PathColumn = static_cast<int>(std::size(Widths)) - 1;
    connect(FModel, &QAbstractItemModel::rowsInserted, FGrid,
            [this](const QModelIndex&, int First, int Last) {
                // The width only ever grows: it starts from the current width or the caption's
                // size hint and rises to the widest new path. One pixel is added for the grid line
                // when grid lines are shown.
                int Wanted = std::max(FGrid->columnWidth(PathColumn),
                                      FGrid->horizontalHeader()->sectionSizeHint(PathColumn));
                const int GridLine = FGrid->showGrid() ? 1 : 0;
                for (int Row = First; Row <= Last; ++Row)
                    Wanted = std::max(
                        Wanted, FGrid->sizeHintForIndex(FModel->index(Row, PathColumn)).width() + GridLine);
                FGrid->setColumnWidth(PathColumn, Wanted);
            });
    Layout->addWidget(FGrid, 1);

    FProgressPanel = new QWidget(this);
    FProgressPanel->setObjectName(QStringLiteral("pnlProgress"));
    auto* Panel = new QVBoxLayout(FProgressPanel);
    lblValidationFile = new QLabel(QStringLiteral("(Validation File)"), FProgressPanel);
    lblValidationFile->setObjectName(QStringLiteral("lblValidationFile"));
    lblCaption = new QLabel(QStringLiteral("@Title"), FProgressPanel);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    auto* BarRow = new QHBoxLayout;
    FProgressBar = new QProgressBar(FProgressPanel);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar1"));
    FProgressBar->setRange(0, 100);
    auto* Cancel = MakeButton(FProgressPanel, "btnCancel", QStringLiteral("Cancel"), {});
    BarRow->addWidget(FProgressBar, 1);
    BarRow->addWidget(Cancel);
    lblScanningProgressMsg = new QLabel(QStringLiteral("Scanning File"), FProgressPanel);
    lblScanningProgressMsg->setObjectName(QStringLiteral("lblScanningProgressMsg"));
    lblEstimatedTimeRemaining = new QLabel(QStringLiteral("Scanning File"), FProgressPanel);
    lblEstimatedTimeRemaining->setObjectName(QStringLiteral("lblEstimatedTimeRemaining"));
    lblStatus1 = new QLabel(FProgressPanel);
    lblStatus1->setObjectName(QStringLiteral("lblStatus1"));
    // Long paths and messages wrap inside the window instead of widening it.
    for (QLabel* Label :
         {lblValidationFile, lblCaption, lblScanningProgressMsg, lblEstimatedTimeRemaining, lblStatus1}) {
        Label->setWordWrap(true);
        // The Ignored horizontal policy lets the labels shrink below their text width, so wrapping
        // takes over instead.
        Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    Panel->addWidget(lblValidationFile);
    Panel->addWidget(lblCaption);
    Panel->addLayout(BarRow);
    Panel->addWidget(lblScanningProgressMsg);
    Panel->addWidget(lblEstimatedTimeRemaining);
    Panel->addWidget(lblStatus1);
    // The progress panel is visible only while StartProcessing runs.
    FProgressPanel->hide();
    Layout->addWidget(FProgressPanel);

    btnSaveBatchResult = MakeButton(this, "btnSaveBatchResult", QStringLiteral("Save Batch Result"), {});
    // The save button stays hidden until a run has been started, and hides again after a
    // successful save.
    btnSaveBatchResult->hide();
    Layout->addWidget(btnSaveBatchResult, 0, Qt::AlignRight);

    // These controls are disabled during a run, so the events the run pumps cannot start a second
    // run, change the list or close the window. Cancel is not among them.
    FIdleOnlyControls = {AddFiles,   Start,       Close,     Options,     AddFolder,
                         AddFolders, Unprocessed, Reprocess, Synchronise, btnSaveBatchResult};
    connect(AddFiles, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddFilesClick(); }); });
    connect(Start, &QPushButton::clicked, this, [this] { Guarded([this] { btnStartProcessingClick(); }); });
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(Options, &QPushButton::clicked, this, [this] { Guarded([this] { btnChangeOptionsClick(); }); });
    connect(AddFolder, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddFolderClick(); }); });
    connect(AddFolders, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddFoldersClick(); }); });
    connect(Unprocessed, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnAddUnprocessedFilesClick(); }); });
    connect(Reprocess, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnReprocessFilesClick(); }); });
    connect(Synchronise, &QPushButton::clicked, this, [this] { Guarded([this] { btnSynchroniseClick(); }); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
    connect(btnSaveBatchResult, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnSaveBatchResultClick(); }); });
    resize(1280, 560);

    FManager = std::make_unique<TBatchManager>(FSystem);
    lblOptions->setText(GetEnabledOptionsText());
    // A leftover resume list means an earlier run did not finish. If the user agrees, its files
    // are copied into the grid with their codes and the manager is cleared again, since
    // StartProcessing rebuilds the manager's list from the grid rows.
    if (TBatchManager::ResumeListExists() &&
        Prompter().Confirm(QStringLiteral("Previous batch run was not finished. Would you like load to the "
                                          "unprocessed files?"))) {
        FManager->LoadResumeList();
        for (const auto& File : FManager->Files)
            AddFileToGrid(Q(File->FileName), Q(File->CollectionCode));
        FManager->Clear();
    }
}

TdlgBatchValidation::~TdlgBatchValidation() = default;

// Trailing slashes are chopped, so /data/in/ gives /data/in, while a lone / is kept.
QString TdlgBatchValidation::LastOpenPath() const {
    QString Path = Q(FSystem.ReadUserOption("LastOpenPath", ""));
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

void TdlgBatchValidation::SetLastOpenPath(const QString& Folder) {
    FSystem.WriteUserOption("LastOpenPath", Folder.toStdString());
}

// FListedFiles records the full path so that the add actions can skip duplicates. The displayed
// name is cut to 32 characters, and each row added takes the next value of FNextID as its ID.
void TdlgBatchValidation::AddFileToGrid(const QString& FileName, const QString& CollectionCode) {
    FListedFiles.insert(FileName);
    TBatchRow Row;
    Row.ID = FNextID++;
    Row.FileName = QFileInfo(FileName).fileName().left(32);
    Row.FileNameAndPath = FileName;
    Row.DataCollection = CollectionCode;
    FModel->Append(std::move(Row));
}

// Duplicates are judged by the exact path string, case included.
bool TdlgBatchValidation::IsFileListed(const QString& FileName) const {
    return FListedFiles.count(FileName) > 0;
}

QString TdlgBatchValidation::GetEnabledOptionsText() const {
    QStringList Names;
    for (int I = 0; I < FManager->Options.Count(); ++I)
        if (FManager->Options.Items(I).Enabled)
            Names << Q(FManager->Options.Items(I).Name);
    return QStringLiteral("Enabled options: ") + Names.join(QStringLiteral(", "));
}

// With exactly one collection configured, it is taken without asking. Otherwise the chooser
// preselects the last code and is shown the files when there are any; an empty result means the
// user cancelled.
QString TdlgBatchValidation::ChooseCollection(const QStringList& Files) {
    TRawDataCollectionsValdrix* Collections = FSystem.DataCollections();
    if (Collections && Collections->GetCount() == 1) {
        FLastCollectionCode = Q(Collections->GetItem(0).Code);
        return FLastCollectionCode;
    }
    TdlgChooseDataCollection Dialog(FSystem, this);
    Dialog.SetSelectedCollectionCode(FLastCollectionCode);
    if (!Files.isEmpty())
        Dialog.AskFor(Files);
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return {};
    FLastCollectionCode = Dialog.GetSelectedCollectionCode();
    return FLastCollectionCode;
}

void TdlgBatchValidation::btnAddFilesClick() {
    const std::optional<QStringList> Files =
        Prompter().ChooseOpenFiles(QStringLiteral("Add file(s)"), LastOpenPath(),
                                   QStringLiteral("Text files (*.txt *.TXT);;All files (*)"));
    // No selection, or a cancelled picker, adds nothing and leaves the last open path as it was.
    if (!Files || Files->isEmpty())
        return;
    // The folder of the first picked file becomes the next starting folder, even if the collection
    // choice is then cancelled.
    SetLastOpenPath(QFileInfo(Files->first()).absolutePath());
    const QString Code = ChooseCollection(*Files);
    if (Code.isEmpty())
        return;
    for (const QString& File : *Files)
        if (!IsFileListed(File))
            AddFileToGrid(File, Code);
}

// Scans depth first: a folder's files are taken in name order, and its subfolders are scanned only
// after all of its files. Only file names are tested against the mask, so a recursive scan enters
// every subfolder. StoredUpper, when given, holds upper-cased paths to leave out.
void TdlgBatchValidation::ScanFolder(const QString& Folder, bool Recursive,
                                     const std::set<QString>* StoredUpper, QStringList& Found) const {
    const QDir Dir(Folder);
    const QFileInfoList Entries =
        Dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QStringList Subfolders;
    for (const QFileInfo& Entry : Entries) {
        if (Entry.isDir()) {
            Subfolders << Entry.absoluteFilePath();
            continue;
        }
        if (!MatchesFileMask(Entry.fileName(), txtFilter->text()))
            continue;
        const QString Name = Entry.absoluteFilePath();
        // Comparing in upper case makes the exclusion ignore case: a stored C:/In/a.txt leaves out
        // c:/in/A.TXT found on disk.
        if (StoredUpper && StoredUpper->count(Name.toUpper()) > 0)
            continue;
        Found << Name;
    }
    if (Recursive)
        for (const QString& Subfolder : Subfolders)
            ScanFolder(Subfolder, true, StoredUpper, Found);
}

void TdlgBatchValidation::AddFolder(bool Recursive, bool UnprocessedOnly) {
    const QString Start = LastOpenPath().isEmpty() ? QDir::homePath() : LastOpenPath();
    const std::optional<QString> Folder =
        Prompter().ChooseFolder(QStringLiteral("Select folder to add:"), Start);
    if (!Folder)
        return;
    SetLastOpenPath(*Folder);
    QStringList Found;
    // For unprocessed files only, the scan waits until a collection is chosen, because the files
    // to leave out depend on it. The chooser then gets an empty list and does not show any files.
    if (!UnprocessedOnly)
        ScanFolder(*Folder, Recursive, nullptr, Found);
    // Clearing the last code makes the chooser start with nothing preselected for folder adds.
    FLastCollectionCode.clear();
    const QString Code = ChooseCollection(Found);
    if (Code.isEmpty())
        return;
    if (UnprocessedOnly) {
        std::set<QString> Upper;
        for (const std::string& Name : StoredFiles(Code))
            Upper.insert(Q(Name).toUpper());
        ScanFolder(*Folder, Recursive, &Upper, Found);
    }
    for (const QString& File : Found)
        if (!IsFileListed(File))
            AddFileToGrid(File, Code);
}

// The exclude checkbox and the year filter are passed to the plugin. Index 0 is All years and
// passes an empty year; any other entry passes its text, such as 2023-24.
std::vector<std::string> TdlgBatchValidation::StoredFiles(const QString& Code) {
    std::vector<std::string> Stored;
    TDataLoadingPlugin Plugin;
    Plugin.ValidationSystem = &FSystem;
    Plugin.GetStoredFiles(
        Code.toStdString(), Stored, chkReprocessExcludeFilesProcessedWithLatestValdrix->isChecked(),
        cmbReprocessFYFilter->currentIndex() > 0 ? cmbReprocessFYFilter->currentText().toStdString()
                                                 : std::string());
    return Stored;
}

void TdlgBatchValidation::btnReprocessFilesClick() {
    FLastCollectionCode.clear();
    const QString Code = ChooseCollection();
    if (Code.isEmpty())
        return;
    for (const std::string& Name : StoredFiles(Code))
        if (!IsFileListed(Q(Name)))
            AddFileToGrid(Q(Name), Code);
}

void TdlgBatchValidation::btnSynchroniseClick() {
    FLastCollectionCode.clear();
    const QString Code = ChooseCollection();
    if (Code.isEmpty())
        return;
    std::vector<std::string> Files;
    TDataLoadingPlugin Plugin;
    TQtUploadPrompter Asker;
    Plugin.ValidationSystem = &FSystem;
    // MakeInteractive connects the plugin to the Qt upload prompter before synchronising, whereas
    // StoredFiles uses a plain plugin.
    MakeInteractive(Plugin, Asker);
    Plugin.Synchronise(Code.toStdString(), Files);
    for (const std::string& Name : Files)
        if (!IsFileListed(Q(Name)))
            AddFileToGrid(Q(Name), Code);
}

void TdlgBatchValidation::btnStartProcessingClick() {
    if (FRunning)
        return;
    StartProcessing();
    // StartProcessing returns only after ProcessAll and the restore guard have run, so the save
    // button appears once the run is over.
    btnSaveBatchResult->show();
}

// Maps a manager file back to its grid row. The file pointer gives the row ID recorded at start,
// and that ID is then looked up in the model; -1 means the file is not one this run added.
int TdlgBatchValidation::RowOf(const TBatchValidatedFile& File) const {
    for (std::size_t I = 0; I < FRowFiles.size(); ++I)
        if (FRowFiles[I] == &File) {
            const int ID = FRowIDs[I];
            const std::vector<TBatchRow>& Rows = FModel->Rows();
            for (std::size_t R = 0; R < Rows.size(); ++R)
                if (Rows[R].ID == ID)
                    return static_cast<int>(R);
        }
    return -1;
}

void TdlgBatchValidation::StartProcessing() {
    // A start from an event that the running batch processes is refused: the run in hand owns the files.
    if (FRunning || FManager->Running())
        return;
    // Each run rebuilds the manager's files from the grid, so every listed row, finished ones
    // included, is validated again.
    FManager->Clear();
    FRowIDs.clear();
    FRowFiles.clear();
    TRawDataCollectionsValdrix* Collections = FSystem.DataCollections();
    for (int R = 0; R < FModel->rowCount(); ++R) {
        TBatchRow& Row = FModel->Row(R);
        ClearResults(Row);
        const std::string Code = Row.DataCollection.toStdString();
        // A code that matches no configured collection, or a system with no collection list,
        // passes a null collection together with the code text.
        TBatchValidatedFile& File = FManager->AddFile(std::make_unique<TBatchValidatedFile>(
            Row.FileNameAndPath.toStdString(), Collections ? Collections->FindByCode(Code) : nullptr, Code));
        FRowIDs.push_back(Row.ID);
        FRowFiles.push_back(&File);
        Row.Status = QStringLiteral("Pending");
        FModel->RowChanged(R);
    }
    // The callbacks take the file as the manager gives it; the first, untyped argument is ignored.
    FManager->OnFileStart = [this](void*, TBatchValidatedFile& File) {
        const int R = RowOf(File);
        if (R < 0)
            return;
        FModel->Row(R).Status = QStringLiteral("Processing");
        FModel->RowChanged(R);
    };
    FManager->OnFileEnd = [this](void*, TBatchValidatedFile& File) {
        // The guard calls ReleaseValidatedFile at scope end for every finished file, also on the
        // early return for an unknown row. It does so only after FillRowOnEnd has read the counts.
        struct TRelease {
            TBatchValidatedFile& File;
            ~TRelease() { File.ReleaseValidatedFile(); }
        } Release{File};
        const int R = RowOf(File);
        if (R < 0)
            return;
        FillRowOnEnd(FModel->Row(R), File);
        FModel->RowChanged(R);
        FGrid->resizeRowToContents(R);
    };

    ProgressStatus.SetBusy(true);
    // The global progress handler is swapped for this dialog's and put back by TRestore. Its
    // destructor also runs if ProcessAll throws: it re-enables the controls, hides the panel and
    // clears the busy flag.
    TProgressStatusEvent Saved = ProgressStatus.OnProgress;
    ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Message, float Percent, bool) {
        ProgressHandler(Kind, Message, Percent);
    };
    struct TRestore {
        TdlgBatchValidation& Dialog;
        TProgressStatusEvent Saved;
        ~TRestore() {
            Dialog.setWindowTitle(QStringLiteral("Batch validation..."));
            Dialog.FProgressPanel->hide();
            ProgressStatus.OnProgress = Saved;
            ProgressStatus.SetBusy(false);
            Dialog.FRunning = false;
            Dialog.SetIdleOnlyControlsEnabled(true);
        }
    } Restore{*this, std::move(Saved)};
    // FRunning is set only after the restore guard exists, so any exit from here on clears it
    // again.
    FRunning = true;
    SetIdleOnlyControlsEnabled(false);
    // A fresh estimate is made for each run, and it reads the time through Clock at every call.
    FEstimate = std::make_unique<TProgressEstimate>([this] { return Clock(); });
    lblCaption->setText(QStringLiteral("Not Started"));
    FProgressPanel->show();
    // Pumping events once lets the panel paint before the run takes over the thread.
    QCoreApplication::processEvents();
    FManager->ProcessAll();
}

// Every event kind except progress pumps the event loop. Progress events pump it at most once per
// 25 ms, and a negative FLastEvents counts as no earlier pump. Example: updates at 0, 10 and 30 ms
// pump at 0 and at 30.
void TdlgBatchValidation::ProgressHandler(TProgressKind Kind, const std::string& Text, float Percent) {
    const QString Message = Q(Text);
    bool Events = true;
    switch (Kind) {
    case pkStart:
        FEstimate->Start();
        lblCaption->setText(Message);
        FProgressBar->setValue(0);
        break;
    case pkProgress:
        // Progress texts that parse as commands only set labels and leave the bar where it is. Any
        // other text is the scanning message with a percentage.
        if (const std::optional<TProgressCommand> Command = ParseProgressCommand(Kind, Text)) {
            if (Command->Is("NewTitle")) {
                lblCaption->setText(Q(Command->Argument));
            } else if (Command->Is("ValidationFile")) {
                FCurrentValidationFile = Q(Command->Argument);
                // The file and the collection arrive as separate commands, in either order. The
                // label shows "file (collection)" once both are known, and otherwise whichever one
                // is set.
                lblValidationFile->setText(
                    FCurrentDataCollection.isEmpty()
                        ? FCurrentValidationFile
                        : QStringLiteral("%1 (%2)").arg(FCurrentValidationFile, FCurrentDataCollection));
            } else if (Command->Is("DataCollection")) {
                FCurrentDataCollection = Q(Command->Argument);
                lblValidationFile->setText(
                    FCurrentValidationFile.isEmpty()
                        ? FCurrentDataCollection
                        : QStringLiteral("%1 (%2)").arg(FCurrentValidationFile, FCurrentDataCollection));
            }
        } else {
            lblScanningProgressMsg->setText(Message);
            const std::optional<QString> Estimate = FEstimate->Update(Percent);
            if (Estimate)
                lblEstimatedTimeRemaining->setText(*Estimate);
            if (QWidget* Top = window(); Top->isMinimized()) {
                // Minimised, the title tells how far the run is.
                QString Title = QStringLiteral("Validating %1, %2% complete")
                                    .arg(lblValidationFile->text())
                                    .arg(static_cast<double>(Percent), 8, 'f', 1);
                // The title's percentage is padded to width 8 with one decimal, so 42.5 gives "
                // 42.5". The time estimate is appended only when Update returned one.
                if (Estimate)
                    Title += QStringLiteral(", ") + lblEstimatedTimeRemaining->text();
                Top->setWindowTitle(Title);
            }
            // The percentage is truncated, so 99.9 shows 99 until the end event sets 100.
            FProgressBar->setValue(static_cast<int>(Percent));
        }
        {
            const double Now = Clock();
            Events = FLastEvents < 0 || Now - FLastEvents >= 0.025;
        }
        break;
    case pkEnd:
        lblScanningProgressMsg->setText(QStringLiteral("Complete"));
        FProgressBar->setValue(100);
        break;
    case pkStatus:
        lblStatus1->setText(Message);
        break;
    }
    if (Events) {
        FLastEvents = Clock();
        QCoreApplication::processEvents();
    }
}

void TdlgBatchValidation::btnCancelClick() {
    // Confirming only calls ProgressStatus.Cancel(); ending the run is left to the processing code
    // that reads that status.
    if (Prompter().Confirm(QStringLiteral("Stop processing file?")))
        ProgressStatus.Cancel();
}

// Pressing Escape during a run asks whether to cancel instead of closing the window.
void TdlgBatchValidation::reject() {
    if (FRunning) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

// accept and QDialog::reject both end in done, so blocking here also holds the Close button and
// the window's close request while a run is on.
void TdlgBatchValidation::done(int Result) {
    // The window stays while a batch runs; "Cancel" ends the run.
    if (FRunning)
        return;
    QDialog::done(Result);
}

void TdlgBatchValidation::SetIdleOnlyControlsEnabled(bool Enabled) {
    for (QWidget* Control : FIdleOnlyControls)
        Control->setEnabled(Enabled);
}

// The options are saved after the dialog closes, whatever its result, and the summary label is
// refreshed from the manager's list.
void TdlgBatchValidation::btnChangeOptionsClick() {
    TdlgBatchValidationOptions Dialog(this);
    Dialog.SetOptionList(FManager->Options);
    Prompter().RunModal(Dialog);
    lblOptions->setText(GetEnabledOptionsText());
    FManager->Options.Save();
}

void TdlgBatchValidation::btnSaveBatchResultClick() {
    // The lines are taken from the grid before the folder is asked for. CRLF ends every line, the
    // last one included.
    QStringList Lines{BatchResultHeaderLine()};
    for (const TBatchRow& Row : FModel->Rows())
        Lines << BatchResultLine(Row);
    TDlgSpecifyAFolder Dialog(this);
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return;
    const QString Folder = Dialog.Folder();
    const QString Name = BatchResultFileName(Now());
    // encodeName converts the folder and the name to the local 8-bit file-name encoding before
    // std::filesystem joins them.
    const std::filesystem::path Target = std::filesystem::path(QFile::encodeName(Folder).toStdString()) /
                                         QFile::encodeName(Name).toStdString();
    try {
        FilesAndFolderUtils::SaveFileAtomic(
            Target.string(), (Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toStdString());
    } catch (const std::exception& Error) {
        // A failed save reports the error and keeps the save button visible, so the user can try
        // another folder.
        Prompter().Error(Q(Error.what()));
        return;
    }
    Prompter().Information(Name + QStringLiteral(" has been saved in ") + Folder);
    btnSaveBatchResult->hide();
}

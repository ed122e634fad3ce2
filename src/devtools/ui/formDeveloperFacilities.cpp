/*
 * Builds and runs the developer facilities dialog. The constructor lays out a message log above
 * three tab pages and connects every button through Wire, so each handler runs inside Guarded.
 * FormCreate then fills the collection list and both combos from the system's data collections.
 * Choosing a list row sets FSelected, and most handlers reach it through Collection(), which
 * throws when nothing is selected. Rule compiles, lookup compiles and lookup deletes hold a TBusy,
 * which disables the buttons and makes done() refuse to close while callbacks pump the event loop
 * and write into the log. Closing writes the Debug and Comprehensive choices back to MainLog.
 */
#include "devtools/ui/formDeveloperFacilities.h"

#include "devtools/ui/dialogAcceptanceMessageRule.h"
#include "devtools/ui/dialogEditRules.h"
#include "devtools/ui/formFileFormatEditor.h"
#include "ui/unitApplicationTitle.h"

#include "app/dialogPerformanceOptions.h"
#include "app/formMain.h"
#include "app/formStartPage.h"
#include "app/formViewDataset.h"
#include "app/unitExportSupport.h"
#include "app/unitPrintReport.h"
#include "devtools/ui/unitTextReport.h"
#include "devtools/unitConversionUnits.h"
#include "devtools/unitEditRulesPackageBuilder.h"
#include "devtools/unitFrequencyCountsCheck.h"
#include "devtools/unitIDRulesPackageBuilder.h"
#include "devtools/unitLookupConversion.h"
#include "devtools/unitXMLtoDat.h"
#include "foundation/unitFilesAndFolders.h"
#include "foundation/unitLog.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitTempFileManager.h"
#include "foundation/unitTextCodec.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRepositoryFiles.h"
#include "reportlayer/unitRowSource.h"
#include "reports/reportBase.h"
#include "reports/unitReports.h"
#include "ui/unitGuarded.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitCollectionConsistency.h"
#include "validation/unitPlyxValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <map>

namespace fs = std::filesystem;

namespace {
// Turns a filesystem path into display text through QFile::decodeName, so the narrow path bytes
// are read in Qt's local file-name encoding rather than as Latin-1.
QString FileNameText(const fs::path& Path) {
    return QFile::decodeName(QByteArray::fromStdString(Path.string()));
}
} // namespace

// The default value of BuilderFactory. Any kind other than EditRules gets the record
// identification builder, so a new enum value would silently build ID rules.
std::unique_ptr<TRulePackageBuilder> MakeRulePackageBuilder(TRulePackageKind Kind,
                                                            TRawDataCollectionValdrix& Collection,
                                                            const fs::path& MetadataFolder) {
    if (Kind == TRulePackageKind::EditRules)
        return std::make_unique<TEditRulesPackageBuilder>(Collection, MetadataFolder);
    return std::make_unique<TIDRulesPackageBuilder>(Collection, MetadataFolder);
}

// While a long step runs: every button disabled (their states put back after) and closing refused.
class TfrmDeveloperFacilities::TBusy {
public:
    // Only the outermost guard records and disables the buttons, because FBusy counts nesting.
    // Trace: the first guard raises FBusy from 0 to 1 and saves each button's enabled state. A
    // nested guard raises it from 1 to 2 and saves nothing. Its destructor drops the count back to
    // 1 without touching the buttons. The outer destructor drops it to 0 and restores the saved
    // states. Buttons that were already disabled stay disabled afterwards.
    explicit TBusy(TfrmDeveloperFacilities& Window) : FWindow(Window) {
        if (FWindow.FBusy++ == 0)
            for (QPushButton* Button : FWindow.findChildren<QPushButton*>()) {
                FStates[Button] = Button->isEnabled();
                Button->setEnabled(false);
            }
    }
    ~TBusy() {
        if (--FWindow.FBusy == 0)
            for (const auto& [Button, Enabled] : FStates)
                Button->setEnabled(Enabled);
    }
    // Copying is deleted because a copy would decrement FBusy a second time and restore states it
    // never saved.
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TfrmDeveloperFacilities& FWindow;
    // Saved enabled states keyed by button, filled only by the guard that took FBusy from 0.
    // Buttons created while the guard is held are not in the map and are left as they are.
    std::map<QPushButton*, bool> FStates;
};

// Lays out the whole window, then wires the handlers and calls FormCreate last. FormCreate uses
// the list, the combos and the checkboxes, so every widget must exist before it runs.
TfrmDeveloperFacilities::TfrmDeveloperFacilities(TPlyxValidationSystem& System, QWidget* Parent)
    : QDialog(Parent), FSystem(System) {
    setObjectName(QStringLiteral("frmDeveloperFacilities"));
    setWindowTitle(QStringLiteral("Developer Facilities"));
    // The initial size only. The log group and the page tabs each get stretch 1 below, so they
    // share any extra height equally.
    resize(760, 620);
    auto* Layout = new QVBoxLayout(this);

    // The message log above the pages.
    auto* LogGroup = new QGroupBox(QStringLiteral("Message Log"), this);
    auto* LogLayout = new QVBoxLayout(LogGroup);
    FLog = new QPlainTextEdit(LogGroup);
    FLog->setObjectName(QStringLiteral("mmoQA"));
    // No wrapping and permanent scroll bars keep long compiler and QA lines on one visual line.
    // This matches CompilerLog, which replaces whole blocks.
    FLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    FLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLog->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    LogLayout->addWidget(FLog);
    // Built through Button, like every push button here, so autoDefault is off. TBusy later finds
    // all of them with findChildren.
    auto* PrintMessages = Button(LogGroup, "btnPrintMessages", QStringLiteral("Print Messages"));
    LogLayout->addWidget(PrintMessages, 0, Qt::AlignLeft);
    Layout->addWidget(LogGroup, 1);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pgcMain"));
    Layout->addWidget(FPages, 1);

    // Page "Data Specifications": the collections and three inner pages.
    auto* Specifications = new QWidget(FPages);
    auto* SpecLayout = new QHBoxLayout(Specifications);
    auto* ListColumn = new QVBoxLayout();
    ListColumn->addWidget(new QLabel(QStringLiteral("Available specifications"), Specifications));
    FCollections = new QListWidget(Specifications);
    FCollections->setObjectName(QStringLiteral("lstDatacollections"));
    // A fixed cap, so the inner pages take the remaining width through their stretch factor.
    FCollections->setMaximumWidth(200);
    ListColumn->addWidget(FCollections);
    SpecLayout->addLayout(ListColumn);
    auto* Inner = new QTabWidget(Specifications);
    Inner->setObjectName(QStringLiteral("pgcDataSpecifications"));
    SpecLayout->addWidget(Inner, 1);
    FPages->addTab(Specifications, QStringLiteral("Data Specifications"));

    // Inner page "General Options".
    auto* General = new QWidget(Inner);
    auto* GeneralLayout = new QHBoxLayout(General);
    auto* GeneralButtons = new QVBoxLayout();
    auto* PrintFormat = Button(General, "btnPrintDataCollectionFormatReport",
                               QStringLiteral("Print Data Collection Format Report"));
    auto* RunQA = Button(General, "btnRunQA", QStringLiteral("Run QA Checks"));
    auto* ShowFileFormatEditor =
        Button(General, "btnShowFileFormatEditor", QStringLiteral("Show File Format Editor"));
    GeneralButtons->addWidget(PrintFormat);
    GeneralButtons->addWidget(RunQA);
    GeneralButtons->addWidget(ShowFileFormatEditor);
    GeneralButtons->addStretch(1);
    GeneralLayout->addLayout(GeneralButtons);
    auto* Properties = new QGroupBox(QStringLiteral("Properties"), General);
    auto* PropertiesLayout = new QFormLayout(Properties);
    PropertiesLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Makes a named QLineEdit parented to the Properties box. The form layout positions it and
    // supplies the row labels.
    const auto Edit = [Properties](const char* Name) {
        auto* Box = new QLineEdit(Properties);
        Box->setObjectName(QString::fromLatin1(Name));
        return Box;
    };
    FCode = Edit("edtCode");
    FDescription = Edit("edtDescription");
    FVersion = Edit("edtVersion");
    FSpecificationsFile = Edit("edtSpecificationsFile");
    PropertiesLayout->addRow(QStringLiteral("CODE"), FCode);
    PropertiesLayout->addRow(QStringLiteral("DESCRIPTION"), FDescription);
    PropertiesLayout->addRow(QStringLiteral("VERSION"), FVersion);
    PropertiesLayout->addRow(QStringLiteral("SPECIFICATIONS FILE"), FSpecificationsFile);
    FPrescan = new QCheckBox(QStringLiteral("PRESCAN FILE"), Properties);
    FPrescan->setObjectName(QStringLiteral("chkPrescanFile"));
    // An empty label puts the checkbox and the Save button in the field column, under the line
    // edits.
    PropertiesLayout->addRow(QString(), FPrescan);
    auto* SaveProperties = Button(Properties, "btnSaveDataCollProperties", QStringLiteral("Save"));
    PropertiesLayout->addRow(QString(), SaveProperties);
    GeneralLayout->addWidget(Properties, 1);
    Inner->addTab(General, QStringLiteral("General Options"));

    // Inner page "Scripting/Edit Rules".
    auto* Scripting = new QWidget(Inner);
    auto* ScriptingLayout = new QHBoxLayout(Scripting);
    auto* EditRules = new QGroupBox(QStringLiteral("Edit Rules"), Scripting);
    auto* EditRulesLayout = new QVBoxLayout(EditRules);
    auto* CompileEditRules = Button(EditRules, "btnCompileEditRules", QStringLiteral("Compile"));
    auto* CopyEditRules = Button(EditRules, "btnCopyCompiledEditRules", QStringLiteral("Copy Compiled"));
    auto* DeleteEditRules =
        Button(EditRules, "btnDeleteCompiledEditRules", QStringLiteral("Delete Compiled"));
    auto* ShowRulesEditor = Button(EditRules, "btnShowRulesEditor", QStringLiteral("Editor"));
    for (QPushButton* Each : {CompileEditRules, CopyEditRules, DeleteEditRules, ShowRulesEditor})
        EditRulesLayout->addWidget(Each);
    EditRulesLayout->addStretch(1);
    ScriptingLayout->addWidget(EditRules);
    auto* IDRules = new QGroupBox(QStringLiteral("Record Identification Rules"), Scripting);
    auto* IDRulesLayout = new QVBoxLayout(IDRules);
    auto* CompileIDRules = Button(IDRules, "btnCompileIDRules", QStringLiteral("Compile"));
    auto* CopyIDRules = Button(IDRules, "btnCopyCompiledIDRules", QStringLiteral("Copy Compiled"));
    auto* DeleteIDRules = Button(IDRules, "btnDeleteCompiledIDRules", QStringLiteral("Delete Compiled"));
    for (QPushButton* Each : {CompileIDRules, CopyIDRules, DeleteIDRules})
        IDRulesLayout->addWidget(Each);
    IDRulesLayout->addStretch(1);
    ScriptingLayout->addWidget(IDRules);
    auto* Acceptance = new QGroupBox(QStringLiteral("Acceptance Rules"), Scripting);
    auto* AcceptanceLayout = new QVBoxLayout(Acceptance);
    auto* MessageRule =
        Button(Acceptance, "btnShowAcceptanceMessageRules", QStringLiteral("Message Rule Editor"));
    auto* IndicatorRule = Button(Acceptance, "btnShowAcceptanceIndicatorRules",
                                 QStringLiteral("Pass/Fail Indicator Rule Editor"));
    AcceptanceLayout->addWidget(MessageRule);
    AcceptanceLayout->addWidget(IndicatorRule);
    AcceptanceLayout->addStretch(1);
    ScriptingLayout->addWidget(Acceptance);
    Inner->addTab(Scripting, QStringLiteral("Scripting/Edit Rules"));

    // Inner page "Lookup Tables".
    auto* Lookups = new QWidget(Inner);
    auto* LookupsLayout = new QHBoxLayout(Lookups);
    FLookups = new QListWidget(Lookups);
    FLookups->setObjectName(QStringLiteral("lstLookups"));
    LookupsLayout->addWidget(FLookups, 1);
    auto* LookupButtons = new QVBoxLayout();
    auto* ViewLookup = Button(Lookups, "btnViewLookup", QStringLiteral("View"));
    auto* ExportLookup = Button(Lookups, "btnExportLookup", QStringLiteral("Export"));
    auto* OpenLookup = Button(Lookups, "btnOpenALookup", QStringLiteral("Open"));
    // Convert1 and Convert2 share one handler and differ only in the column count passed to it, 1
    // or 2.
    auto* Convert1 = Button(Lookups, "btnConvert1", QStringLiteral("Convert (1 cols)"));
    auto* Convert2 = Button(Lookups, "btnConvert2", QStringLiteral("Convert (2 cols)"));
    auto* CompileLookups = Button(Lookups, "btnCompileLookups", QStringLiteral("Compile"));
    auto* DeleteLookups = Button(Lookups, "btnDeleteLookups", QStringLiteral("Delete Compiled"));
    for (QPushButton* Each :
         {ViewLookup, ExportLookup, OpenLookup, Convert1, Convert2, CompileLookups, DeleteLookups})
        LookupButtons->addWidget(Each);
    LookupButtons->addStretch(1);
    LookupsLayout->addLayout(LookupButtons);
    Inner->addTab(Lookups, QStringLiteral("Lookup Tables"));

    // Page "Valdrix Options".
    auto* Options = new QWidget(FPages);
    auto* OptionsLayout = new QVBoxLayout(Options);
    auto* Performance = Button(Options, "btnPerformanceOptions", QStringLiteral("Performance Options"));
    OptionsLayout->addWidget(Performance, 0, Qt::AlignLeft);
    auto* LogDetail = new QGroupBox(QStringLiteral("Log Detail"), Options);
    auto* LogDetailLayout = new QVBoxLayout(LogDetail);
    FDebug = new QCheckBox(QStringLiteral("Debug"), LogDetail);
    FDebug->setObjectName(QStringLiteral("chkDebug"));
    FComprehensive = new QCheckBox(QStringLiteral("Comprehensive"), LogDetail);
    FComprehensive->setObjectName(QStringLiteral("chkComprehensive"));
    LogDetailLayout->addWidget(FDebug);
    LogDetailLayout->addWidget(FComprehensive);
    OptionsLayout->addWidget(LogDetail, 0, Qt::AlignLeft);
    OptionsLayout->addStretch(1);
    FPages->addTab(Options, QStringLiteral("Valdrix Options"));

    // Page "Utilities".
    auto* Utilities = new QWidget(FPages);
    auto* UtilitiesLayout = new QVBoxLayout(Utilities);
    auto* Conversion = new QGroupBox(QStringLiteral("Generation of conversion units"), Utilities);
    // A grid with both generator buttons spanning two columns over one row that holds the From and
    // To combos side by side.
    auto* ConversionLayout = new QGridLayout(Conversion);
    auto* RecordTypesUnit = Button(Conversion, "btnOutputRecordTypesToPasUnit",
                                   QStringLiteral("Output record types of selected collection to C++ unit "));
    auto* MappingUnit = Button(Conversion, "btnOuputMappingUnit", QStringLiteral("Output mapping C++ unit "));
    FFromCollection = new QComboBox(Conversion);
    FFromCollection->setObjectName(QStringLiteral("cmbFromCollection"));
    FToCollection = new QComboBox(Conversion);
    FToCollection->setObjectName(QStringLiteral("cmbToCollection"));
    ConversionLayout->addWidget(RecordTypesUnit, 0, 0, 1, 2);
    ConversionLayout->addWidget(MappingUnit, 1, 0, 1, 2);
    ConversionLayout->addWidget(FFromCollection, 2, 0);
    ConversionLayout->addWidget(FToCollection, 2, 1);
    UtilitiesLayout->addWidget(Conversion);
    auto* Frequency = new QGroupBox(QStringLiteral("Comparative Frequency Counts "), Utilities);
    auto* FrequencyLayout = new QVBoxLayout(Frequency);
    auto* FrequencyQA = Button(Frequency, "btnFrequencyQA", QStringLiteral("QA checks "));
    FrequencyLayout->addWidget(FrequencyQA, 0, Qt::AlignLeft);
    UtilitiesLayout->addWidget(Frequency);
    UtilitiesLayout->addStretch(1);
    FPages->addTab(Utilities, QStringLiteral("Utilities"));

    auto* Bottom = new QHBoxLayout();
    Bottom->addStretch(1);
    auto* Close = Button(this, "btnClose", QStringLiteral("Close"));
    Bottom->addWidget(Close);
    Layout->addLayout(Bottom);

    // A selection change goes through Guarded like the buttons, so an exception from
    // lstDatacollectionsClick is handled the same way.
    connect(FCollections, &QListWidget::currentRowChanged, this,
            [this] { Guarded([this] { lstDatacollectionsClick(); }); });
    Wire(PrintMessages, [this] { btnPrintMessagesClick(); });
    Wire(PrintFormat, [this] { btnPrintDataCollectionFormatReportClick(); });
    Wire(RunQA, [this] { btnRunQAClick(); });
    Wire(SaveProperties, [this] { btnSaveDataCollPropertiesClick(); });
    Wire(CompileEditRules, [this] { btnCompileEditRulesClick(); });
    Wire(CopyEditRules, [this] { btnCopyCompiledEditRulesClick(); });
    Wire(DeleteEditRules, [this] { btnDeleteCompiledEditRulesClick(); });
    Wire(CompileIDRules, [this] { btnCompileIDRulesClick(); });
    Wire(CopyIDRules, [this] { btnCopyCompiledIDRulesClick(); });
    Wire(DeleteIDRules, [this] { btnDeleteCompiledIDRulesClick(); });
    Wire(ViewLookup, [this] { btnViewLookupClick(); });
    Wire(ExportLookup, [this] { btnExportLookupClick(); });
    Wire(OpenLookup, [this] { btnOpenALookupClick(); });
    Wire(Convert1, [this] { btnConvert1Click(1); });
    Wire(Convert2, [this] { btnConvert1Click(2); });
    Wire(CompileLookups, [this] { btnCompileLookupsClick(); });
    Wire(DeleteLookups, [this] { btnDeleteLookupsClick(); });
    Wire(Performance, [this] { btnPerformanceOptionsClick(); });
    Wire(RecordTypesUnit, [this] { btnOutputRecordTypesToPasUnitClick(); });
    Wire(MappingUnit, [this] { btnOuputMappingUnitClick(); });
    Wire(FrequencyQA, [this] { btnFrequencyQAClick(); });
    Wire(ShowFileFormatEditor, [this] { btnShowFileFormatEditorClick(); });
    Wire(ShowRulesEditor, [this] { btnShowRulesEditorClick(); });
    Wire(MessageRule, [this] { btnShowAcceptanceMessageRulesClick(); });
    Wire(IndicatorRule, [this] { btnShowAcceptanceIndicatorRulesClick(); });
    // Close goes through accept() and therefore through done(), so it too is refused while a long
    // step runs.
    Wire(Close, [this] { accept(); });

    FormCreate();
}

TfrmDeveloperFacilities::~TfrmDeveloperFacilities() = default;

// Turns autoDefault off because a QDialog makes its push buttons auto-default. Otherwise Enter in
// a line edit such as CODE could press a focused button like Compile.
QPushButton* TfrmDeveloperFacilities::Button(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* Made = new QPushButton(Caption, Parent);
    Made->setObjectName(QString::fromLatin1(Name));
    Made->setAutoDefault(false);
    return Made;
}

// The handler is moved into the lambda, so each connection owns its own copy, and every click runs
// inside Guarded.
void TfrmDeveloperFacilities::Wire(QPushButton* Target, std::function<void()> Handler) {
    connect(Target, &QPushButton::clicked, this, [Handler = std::move(Handler)] { Guarded(Handler); });
}

// Reads the current log flags into the checkboxes, lists each collection's code in the list and in
// both combos in the same order, and leaves both combos without a selection (index -1). The first
// row is selected with signals blocked so lstDatacollectionsClick is not triggered here. It is
// then called once explicitly, which also clears the property fields when there are no
// collections.
void TfrmDeveloperFacilities::FormCreate() {
    const TLogInformationSet Information = MainLog->Information();
    FDebug->setChecked(Information.Contains(liDebug));
    FComprehensive->setChecked(Information.Contains(liComprehensive));
    FSelected = nullptr;
    if (TRawDataCollectionsValdrix* Collections = FSystem.DataCollections())
        for (int i = 0; i < Collections->GetCount(); ++i) {
            const QString Code = DataText(Collections->GetItem(i).Code);
            FCollections->addItem(Code);
            FFromCollection->addItem(Code);
            FToCollection->addItem(Code);
        }
    FFromCollection->setCurrentIndex(-1);
    FToCollection->setCurrentIndex(-1);
    if (FCollections->count() > 0) {
        const QSignalBlocker Blocker(FCollections);
        FCollections->setCurrentRow(0);
    }
    lstDatacollectionsClick();
}

// Includes or excludes each flag by its checkbox and leaves every other flag of MainLog's set as
// it was.
void TfrmDeveloperFacilities::FormClose() {
    TLogInformationSet Information = MainLog->Information();
    if (FDebug->isChecked())
        Information.Include(liDebug);
    else
        Information.Exclude(liDebug);
    if (FComprehensive->isChecked())
        Information.Include(liComprehensive);
    else
        Information.Exclude(liComprehensive);
    MainLog->SetInformation(Information);
}

// Accept, reject, Escape and the window's close box all end up here through QDialog. Returning
// while busy keeps the dialog open, because a compile still pumping events must not see its window
// closed.
void TfrmDeveloperFacilities::done(int Result) {
    if (IsBusy())
        return;
    FormClose();
    QDialog::done(Result);
}

// The single entry point to the selection for the handlers. Throwing here stops a handler before
// it changes any state, and Guarded receives the exception.
TRawDataCollectionValdrix& TfrmDeveloperFacilities::Collection() const {
    if (!FSelected)
        throw Exception("No data collection is selected.");
    return *FSelected;
}

// Reads the log block by block. An empty document still holds one empty block, so that case
// becomes an empty list. For example, a fresh log gives 0 lines, not 1. btnCompileLookupsClick
// relies on this when it compares counts.
QStringList TfrmDeveloperFacilities::MessageLines() const {
    QStringList Lines;
    for (QTextBlock Block = FLog->document()->begin(); Block.isValid(); Block = Block.next())
        Lines << Block.text();
    if (Lines.size() == 1 && Lines.front().isEmpty())
        Lines.clear();
    return Lines;
}

void TfrmDeveloperFacilities::AddLine(const QString& Line) {
    FLog->appendPlainText(Line);
}

// With NewLine false, the cursor is moved to the start of the last block and extended to its end,
// and insertText replaces that text. This lets a compiler rewrite a progress line in place. An
// empty document always gets a new line instead.
void TfrmDeveloperFacilities::CompilerLog(const std::string& Text, bool NewLine) {
    const QString Line = DataText(Text);
    if (NewLine || FLog->document()->isEmpty()) {
        AddLine(Line);
        return;
    }
    QTextCursor Cursor(FLog->document()->lastBlock());
    Cursor.select(QTextCursor::BlockUnderCursor);
    Cursor.movePosition(QTextCursor::StartOfBlock);
    Cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    Cursor.insertText(Line);
}

// Repaints at once so each message shows even when no event loop runs between calls. Kind, percent
// and the percent flag are ignored.
void TfrmDeveloperFacilities::ProgressHandler(TProgressKind, const std::string& Message, float, bool) {
    AddLine(DataText(Message));
    FLog->repaint();
}

// The list row index is used directly as the collection index, which holds because FormCreate adds
// the items in collection order. Row -1, or no collections, clears the fields and the checkbox and
// leaves FSelected null.
void TfrmDeveloperFacilities::lstDatacollectionsClick() {
    TRawDataCollectionsValdrix* Collections = FSystem.DataCollections();
    const int Index = FCollections->currentRow();
    FSelected = Collections && Index >= 0 ? &Collections->GetItem(Index) : nullptr;
    FLookups->clear();
    if (!FSelected) {
        for (QLineEdit* Box : {FCode, FDescription, FVersion, FSpecificationsFile})
            Box->clear();
        FPrescan->setChecked(false);
        return;
    }
    // The lookup list is rebuilt from the collection's own file list on every selection. It was
    // cleared above, so no entries from the previous collection remain.
    const TStringList& Files = FSelected->GetLookupFiles();
    for (int i = 0; i < Files.Count(); ++i)
        FLookups->addItem(DataText(Files[i]));
    FCode->setText(DataText(FSelected->Code));
    FDescription->setText(DataText(FSelected->Description));
    FVersion->setText(DataText(FSelected->VersionString));
    FSpecificationsFile->setText(DataText(FSelected->SpecificationsDocumentFileName));
    FPrescan->setChecked(FSelected->PrescanFile);
}

void TfrmDeveloperFacilities::btnPrintDataCollectionFormatReportClick() {
    std::unique_ptr<TrptBase> Report = unitReports::CreateDataCollectionFormatReport(Collection());
    PrintReport(*Report, Prompter());
}

// The consistency check runs before the log is cleared, so an exception from it leaves the
// previous log text in place.
void TfrmDeveloperFacilities::btnRunQAClick() {
    TBusyCursor Busy;
    TCollectionConsistencyValdrix Check(Collection());
    const TStringList Report = Check.CheckConsistency();
    FLog->clear();
    for (int i = 0; i < Report.Count(); ++i)
        AddLine(DataText(Report[i]));
}

void TfrmDeveloperFacilities::btnShowFileFormatEditorClick() {
    ShowFileFormatEditor(this, Collection());
}

// The code is checked before any field of Target is written, so a rejected code leaves the
// collection unchanged. After Save, the same row is renamed in the list and in both combos,
// because all three were filled in the same order.
void TfrmDeveloperFacilities::btnSaveDataCollPropertiesClick() {
    TRawDataCollectionValdrix& Target = Collection();
    const std::string Code = DataBytes(FCode->text());
    TRawDataCollection::CheckCode(Code);
    Target.Code = Code;
    Target.Description = DataBytes(FDescription->text());
    Target.VersionString = DataBytes(FVersion->text());
    Target.SpecificationsDocumentFileName = DataBytes(FSpecificationsFile->text());
    Target.PrescanFile = FPrescan->isChecked();
    Target.Save();
    const int Row = FCollections->currentRow();
    if (QListWidgetItem* Item = FCollections->item(Row))
        Item->setText(DataText(Code));
    FFromCollection->setItemText(Row, DataText(Code));
    FToCollection->setItemText(Row, DataText(Code));
}

// Collection() runs as an argument, so a missing selection throws before any builder is made.
// OnIdle pumps the event loop during long builder work, and OnLog routes output into the message
// log.
std::unique_ptr<TRulePackageBuilder> TfrmDeveloperFacilities::MakeBuilder(TRulePackageKind Kind) {
    std::unique_ptr<TRulePackageBuilder> Builder = BuilderFactory(Kind, Collection(), FSystem.MetadataPath());
    Builder->OnLog = [this](const std::string& Text, bool NewLine) { CompilerLog(Text, NewLine); };
    Builder->OnIdle = [] { QCoreApplication::processEvents(); };
    return Builder;
}

// The builder is made before the guard, so a missing selection fails with the buttons still
// enabled. Locals are destroyed in reverse order, so the buttons are restored before the builder
// is destroyed.
void TfrmDeveloperFacilities::CompilePackage(TRulePackageKind Kind) {
    std::unique_ptr<TRulePackageBuilder> Builder = MakeBuilder(Kind);
    TBusy Busy(*this);
    Builder->Compile();
}

void TfrmDeveloperFacilities::btnCompileEditRulesClick() {
    CompilePackage(TRulePackageKind::EditRules);
}

// Copy and delete run without TBusy, unlike Compile.
void TfrmDeveloperFacilities::btnCopyCompiledEditRulesClick() {
    MakeBuilder(TRulePackageKind::EditRules)->CopyCompiled();
}

void TfrmDeveloperFacilities::btnDeleteCompiledEditRulesClick() {
    MakeBuilder(TRulePackageKind::EditRules)->DeleteCompiled();
}

void TfrmDeveloperFacilities::btnShowRulesEditorClick() {
    ShowEditRulesEditor(this, Collection());
}

void TfrmDeveloperFacilities::btnCompileIDRulesClick() {
    CompilePackage(TRulePackageKind::IDRules);
}

void TfrmDeveloperFacilities::btnCopyCompiledIDRulesClick() {
    MakeBuilder(TRulePackageKind::IDRules)->CopyCompiled();
}

void TfrmDeveloperFacilities::btnDeleteCompiledIDRulesClick() {
    MakeBuilder(TRulePackageKind::IDRules)->DeleteCompiled();
}

void TfrmDeveloperFacilities::btnShowAcceptanceMessageRulesClick() {
    ShowAcceptanceRuleEditor(this, true, Collection());
}

void TfrmDeveloperFacilities::btnShowAcceptanceIndicatorRulesClick() {
    ShowAcceptanceRuleEditor(this, false, Collection());
}

// The dataset stays in the unique_ptr until the viewer takes it, so it is freed if Load or Open
// throws. After release, the viewer owns it through OwnsDataset, and WA_DeleteOnClose frees the
// viewer when it closes. The viewer is modeless, so this method returns at once.
void TfrmDeveloperFacilities::ShowLookup(const std::string& FileName) {
    auto Table = std::make_unique<TXMLDataset>();
    Table->Load(FileName);
    if (!Table->Active())
        Table->Open();
    auto* Viewer = new TfrmViewDataset(this);
    Viewer->setAttribute(Qt::WA_DeleteOnClose);
    Viewer->setWindowTitle(FileNameText(fs::path(FileName).filename()));
    Viewer->OwnsDataset = true;
    Viewer->SetDataset(Table.release());
    Viewer->setModal(false);
    Viewer->show();
}

// The error_code overload of is_regular_file does not throw. A missing file, an unreadable path or
// an empty name all return silently here, with no message.
void TfrmDeveloperFacilities::btnViewLookupClick() {
    QListWidgetItem* Item = FLookups->currentItem();
    if (!Item)
        return;
    const fs::path File = Collection().GetLookupFileName(DataBytes(Item->text()));
    std::error_code Error;
    if (File.empty() || !fs::is_regular_file(File, Error))
        return;
    ShowLookup(File.string());
}

void TfrmDeveloperFacilities::btnExportLookupClick() {
    QListWidgetItem* Item = FLookups->currentItem();
    if (!Item)
        return;
    const fs::path File = Collection().GetLookupFileName(DataBytes(Item->text()));
    std::error_code Error;
    if (File.empty() || !fs::is_regular_file(File, Error))
        return;
    // Unlike ShowLookup, the dataset lives on the stack because the export finishes before this
    // method returns.
    TXMLDataset Table;
    Table.Load(File.string());
    if (!Table.Active())
        Table.Open();
    TMemTableRowSource Rows(Table);
    TuPlyxExport Export;
    Export.FileName = FileNameText(File);
    Export.TempFolder = QFile::decodeName(TempFileManager().Folder().c_str());
    Export.Export(Rows);
}

// Starts in the selected collection's folder, so a selection is still required even though the
// chosen file may lie anywhere.
void TfrmDeveloperFacilities::btnOpenALookupClick() {
    const std::optional<QString> File =
        Prompter().ChooseOpenFile(QStringLiteral("Open"), FileNameText(Collection().Folder),
                                  QStringLiteral("Lookup Table (XML) (*.[Xx][Mm][Ll])"));
    if (!File || !QFileInfo::exists(*File))
        return;
    ShowLookup(QFile::encodeName(*File).toStdString());
}

// Filter index 2 makes "Any file (*)" the initial filter. The type is then decided by the file
// extension: a .DB file ignores Columns, a .XLS file reads Columns columns and quits silently when
// it yields no fields, and any other extension quits silently. The suggested target keeps the
// source folder and name with the extension swapped, so "codes.xls" suggests "codes.XML".
void TfrmDeveloperFacilities::btnConvert1Click(int Columns) {
    const QStringList Filters{QStringLiteral("Paradox table (DB) (*.[Dd][Bb])"),
                              QStringLiteral("Excel table (XLS) (*.[Xx][Ll][Ss])"),
                              QStringLiteral("Any file (*)")};
    const std::optional<QString> Chosen = Prompter().ChooseOpenFileFiltered(
        QStringLiteral("Open"), FileNameText(Collection().Folder), Filters, 2);
    if (!Chosen)
        return;
    const fs::path Source(QFile::encodeName(*Chosen).toStdString());
    const std::string Extension = Source.extension().string();
    TConversionTable Table;
    if (RepositoryFiles::MatchesMask(Extension, ".DB"))
        Table = ReadParadoxTable(Source);
    else if (RepositoryFiles::MatchesMask(Extension, ".XLS")) {
        Table = ReadSpreadsheet(Source, Columns);
        if (Table.Fields.empty())
            return;
    } else
        return;
    ConvertToLookup(Table, fs::path(Source).replace_extension(".XML"));
}

// ".XML" is appended only when the chosen name has no suffix, so "codes" becomes "codes.XML" while
// "codes.txt" is kept. The existence check and overwrite prompt use that final name. The file text
// is built before the prompt. A failure of the atomic save is shown as information, not rethrown.
void TfrmDeveloperFacilities::ConvertToLookup(const TConversionTable& Table, const fs::path& Suggested) {
    const std::optional<std::pair<QString, int>> Target =
        Prompter().ChooseSaveFile(QStringLiteral("Save As"), FileNameText(Suggested),
                                  {QStringLiteral("Lookup Table (XML) (*.[Xx][Mm][Ll])")}, 0);
    if (!Target)
        return;
    QString Name = Target->first;
    if (QFileInfo(Name).suffix().isEmpty())
        Name += QStringLiteral(".XML");
    const std::string File = QFile::encodeName(Name).toStdString();
    const std::string Text = LookupTableText(Table);
    if (QFileInfo::exists(Name) &&
        !Prompter().ConfirmYesCancel(QStringLiteral("\"%1\" exists! Replace?").arg(Name)))
        return;
    try {
        FilesAndFolderUtils::SaveFileAtomic(File, Text);
    } catch (const std::exception&) {
        Prompter().Information(QStringLiteral("\"%1\" cannot be replaced!").arg(Name));
    }
}

// The line count is taken before any compile output so an unchanged count can be reported.
// OnProgress is global, so the previous handler is copied and a local guard object puts it back
// when the inner block ends, even on an exception. The replacement also pumps events after each
// message so the log repaints between files. The inner block closes before the count check, while
// TBusy stays held until the method returns.
void TfrmDeveloperFacilities::btnCompileLookupsClick() {
    TRawDataCollectionValdrix& Selected = Collection();
    const qsizetype Before = MessageLines().size();
    TBusy Busy(*this);
    {
        const TProgressStatusEvent Saved = ProgressStatus.OnProgress;
        ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Message, float Percent,
                                           bool ShowPercent) {
            ProgressHandler(Kind, Message, Percent, ShowPercent);
            QCoreApplication::processEvents();
        };
        // Holds a reference to Saved. Saved is declared first, so it is destroyed after this guard
        // and the reference is valid in the destructor.
        struct TRestore {
            const TProgressStatusEvent& Handler;
            ~TRestore() { ProgressStatus.OnProgress = Handler; }
        } Restore{Saved};
        for (const fs::path& Folder : LookupCompileFolders(Selected, *FSystem.DataCollections()))
            CompileLookupFolder(Folder);
    }
    if (MessageLines().size() == Before)
        AddLine(QStringLiteral("No Files To Compile"));
}

// Each deleted file, or each failure, is logged through the callback, where an empty error string
// means success. RemoveFile is passed as it stands, and the header says an empty one falls back to
// the file system's deletion.
void TfrmDeveloperFacilities::btnDeleteLookupsClick() {
    TRawDataCollectionValdrix& Selected = Collection();
    TBusy Busy(*this);
    for (const fs::path& Folder : LookupCompileFolders(Selected, *FSystem.DataCollections()))
        DeleteCompiledLookups(
            Folder,
            [this](const fs::path& File, const std::string& Error) {
                if (Error.empty())
                    AddLine(QStringLiteral("Deleted \"%1\"").arg(FileNameText(File)));
                else
                    AddLine(QStringLiteral("Could not delete \"%1\": %2")
                                .arg(FileNameText(File), DataText(Error)));
                QCoreApplication::processEvents();
            },
            RemoveFile);
}

void TfrmDeveloperFacilities::btnPerformanceOptionsClick() {
    // Created without a parent and run modally through the prompter. It edits the shared
    // PerformanceOptions() object.
    TdlgPerformanceOptions Dialog(PerformanceOptions(), nullptr);
    Prompter().RunModal(Dialog);
}

// The report is built from the log lines before a printer is asked for. A missing default printer
// and a runtime_error while drawing show the same error message. Other exception types propagate
// to Guarded.
void TfrmDeveloperFacilities::btnPrintMessagesClick() {
    const TTextReport Report(QString(), MessageLines(), false);
    std::unique_ptr<QPrinter> Printer = Prompter().DefaultPrinter();
    if (!Printer) {
        Prompter().Error(QStringLiteral("Error Printing text."));
        return;
    }
    try {
        Report.Draw(*Printer);
    } catch (const std::runtime_error&) {
        Prompter().Error(QStringLiteral("Error Printing text."));
    }
}

// A valid GenerationDate wins, otherwise today's date. The text is zero-padded day, month and
// four-digit year, separated by slashes.
QString TfrmDeveloperFacilities::GenerationDateText() const {
    const QDate Date = GenerationDate.isValid() ? GenerationDate : QDate::currentDate();
    return Date.toString(QStringLiteral("dd/MM/yyyy"));
}

// The output folder is derived from the executable and user folders. The path reported to the user
// is the one WriteGeneratedUnit returns.
void TfrmDeveloperFacilities::WriteUnit(const TGeneratedUnit& Unit) {
    const fs::path Folder = GeneratedUnitsFolder(FSystem.ExeFolder(), FSystem.UserFolder());
    const fs::path Header = WriteGeneratedUnit(Unit, Folder);
    Prompter().Information(FileNameText(Header) + QStringLiteral(" output!"));
}

void TfrmDeveloperFacilities::btnOutputRecordTypesToPasUnitClick() {
    WriteUnit(GenerateRecordTypesUnit(Collection(), GenerationDateText().toStdString()));
}

void TfrmDeveloperFacilities::btnOuputMappingUnitClick() {
    TRawDataCollectionsValdrix* Collections = FSystem.DataCollections();
    if (!Collections)
        throw Exception("No data collections are loaded.");
    // Without a selection the list's own error: "List index out of bounds (-1)".
    const TRawDataCollectionValdrix& From = Collections->GetItem(FFromCollection->currentIndex());
    const TRawDataCollectionValdrix& To = Collections->GetItem(FToCollection->currentIndex());
    WriteUnit(GenerateMappingUnit(From, To, GenerationDateText().toStdString()));
}

// As in btnRunQAClick, the log is cleared only after the check has returned its lines.
void TfrmDeveloperFacilities::btnFrequencyQAClick() {
    TBusyCursor Busy;
    const std::vector<std::string> Lines = CheckFrequencyCounts(Collection(), FSystem.MetadataPath());
    FLog->clear();
    for (const std::string& Line : Lines)
        AddLine(DataText(Line));
}

// The dialog lives on the stack with Page as its parent and is destroyed when RunModal returns, so
// no window outlives the call.
void OpenDeveloperFacilities(TPlyxValidationSystem& System, QWidget& Page) {
    TfrmDeveloperFacilities Window(System, &Page);
    Prompter().RunModal(Window);
}

void InstallDeveloperFacilities(TfrmMain& Main) {
    // Registers the factory for detail kind 0. Each start page it makes gets a callback that opens
    // the window over the main window's system, captured as a pointer.
    Main.RegisterDetailKind(0, [](TfrmMain& Window) {
        auto* Page = new TfrmStartPage(Window.System());
        TPlyxValidationSystem* System = &Window.System();
        Page->SetDeveloperFacilities([System](QWidget& Owner) { OpenDeveloperFacilities(*System, Owner); });
        return Page;
    });
}

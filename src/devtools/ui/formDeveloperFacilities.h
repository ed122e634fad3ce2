// The developer facilities window: the repository's data collections with their properties, rule packages,
// editors and lookup tables, the program's log detail, the conversion-unit generators and the comparative
// frequency counts check, over one message log.
#pragma once

#include "devtools/unitRulePackageBuilder.h"
#include "devtools/unitXMLtoDat.h"
#include "foundation/unitProgressStatus.h"

#include <QDate>
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TPlyxValidationSystem;
class TfrmMain;
class TRawDataCollectionValdrix;
struct TConversionTable;
struct TGeneratedUnit;

//! The two kinds of rule package the window builds.
enum class TRulePackageKind { EditRules, IDRules };

//! Makes the package builder of Kind for Collection of the repository MetadataFolder.
using TRulePackageBuilderFactory = std::function<std::unique_ptr<TRulePackageBuilder>(
    TRulePackageKind Kind, TRawDataCollectionValdrix& Collection,
    const std::filesystem::path& MetadataFolder)>;

//! The builders the program uses: the compiler driver's defaults ("c++" on PATH, 600 s).
std::unique_ptr<TRulePackageBuilder> MakeRulePackageBuilder(TRulePackageKind Kind,
                                                            TRawDataCollectionValdrix& Collection,
                                                            const std::filesystem::path& MetadataFolder);

//! The modal window "Developer Facilities".
class TfrmDeveloperFacilities : public QDialog {
    Q_OBJECT
public:
    //! The window over the collections and the metadata folder of System.
    explicit TfrmDeveloperFacilities(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    ~TfrmDeveloperFacilities() override;

    //! The collection selected in "Available specifications"; null when there is none.
    TRawDataCollectionValdrix* SelectedCollection() const { return FSelected; }
    //! The message log.
    QPlainTextEdit* MessageLog() const { return FLog; }
    //! The lines of the message log.
    QStringList MessageLines() const;
    //! True while a compile, a lookup compile or a lookup delete runs: every button is disabled and the
    //! window cannot be closed.
    bool IsBusy() const { return FBusy > 0; }

    //! The compiler log handler: Text as a new line of the message log, or in place of its last line when
    //! NewLine is false.
    void CompilerLog(const std::string& Text, bool NewLine);
    //! The progress handler: every message becomes a line of the message log, shown at once.
    void ProgressHandler(TProgressKind Kind, const std::string& Message, float Percent, bool ShowPercent);

    //! How the window makes its package builders (tests set a fake compiler through it).
    TRulePackageBuilderFactory BuilderFactory = MakeRulePackageBuilder;
    //! How "Delete Compiled" of the lookup tables deletes a file (the file system's when empty).
    TRemoveFile RemoveFile;
    //! The date written into generated conversion units; today while it is not valid.
    QDate GenerationDate;

    // The handlers of the window's controls.
    void lstDatacollectionsClick();
    void btnPrintDataCollectionFormatReportClick();
    void btnRunQAClick();
    void btnShowFileFormatEditorClick();
    void btnSaveDataCollPropertiesClick();
    void btnCompileEditRulesClick();
    void btnCopyCompiledEditRulesClick();
    void btnDeleteCompiledEditRulesClick();
    void btnShowRulesEditorClick();
    void btnCompileIDRulesClick();
    void btnCopyCompiledIDRulesClick();
    void btnDeleteCompiledIDRulesClick();
    void btnShowAcceptanceMessageRulesClick();
    void btnShowAcceptanceIndicatorRulesClick();
    void btnViewLookupClick();
    void btnExportLookupClick();
    void btnOpenALookupClick();
    void btnConvert1Click(int Columns);
    void btnCompileLookupsClick();
    void btnDeleteLookupsClick();
    void btnPerformanceOptionsClick();
    void btnPrintMessagesClick();
    void btnOutputRecordTypesToPasUnitClick();
    void btnOuputMappingUnitClick();
    void btnFrequencyQAClick();

    //! Closes with Result unless the window is busy; writes the log detail back first.
    void done(int Result) override;

private:
    class TBusy;
    void FormCreate();
    void FormClose();
    TRawDataCollectionValdrix& Collection() const;
    QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption);
    void Wire(QPushButton* Button, std::function<void()> Handler);
    void CompilePackage(TRulePackageKind Kind);
    std::unique_ptr<TRulePackageBuilder> MakeBuilder(TRulePackageKind Kind);
    void ShowLookup(const std::string& FileName);
    QString GenerationDateText() const;
    void WriteUnit(const TGeneratedUnit& Unit);
    void ConvertToLookup(const TConversionTable& Table, const std::filesystem::path& Suggested);
    void AddLine(const QString& Line);

    TPlyxValidationSystem& FSystem;
    TRawDataCollectionValdrix* FSelected = nullptr;
    int FBusy = 0;

    QPlainTextEdit* FLog;           // mmoQA
    QTabWidget* FPages;             // the outer pages
    QListWidget* FCollections;      // lstDatacollections
    QListWidget* FLookups;          // lstLookups
    QLineEdit* FCode;               // edtCode
    QLineEdit* FDescription;        // edtDescription
    QLineEdit* FVersion;            // edtVersion
    QLineEdit* FSpecificationsFile; // edtSpecificationsFile
    QCheckBox* FPrescan;            // chkPrescanFile
    QCheckBox* FDebug;              // chkDebug
    QCheckBox* FComprehensive;      // chkComprehensive
    QComboBox* FFromCollection;     // cmbFromCollection
    QComboBox* FToCollection;       // cmbToCollection
};

//! Opens the developer facilities window over System modally, owned by Page, through the prompter.
void OpenDeveloperFacilities(TPlyxValidationSystem& System, QWidget& Page);
//! Makes the start pages of Main with "Developer Facilities" opening the window (shown only with
//! "/DEVELOPMENT").
void InstallDeveloperFacilities(TfrmMain& Main);

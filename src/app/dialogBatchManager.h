// "Batch validation...": gathers data files into a grid, runs the batch over them with its save options,
// shows the progress and the results, and saves the grid as a result file.
#pragma once

#include "app/formDetailProcessingProgress.h"
#include "foundation/unitProgressStatus.h"
#include "submission/unitBatchManager.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QDialog>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;

//! One row of the batch grid.
struct TBatchRow {
    int ID = 0;
    QString Status;                       //!< "Pending", "Processing", "Complete", "Failed"
    QString FileName;                     //!< without folder, at most 32 characters
    QString DataCollection;               //!< the collection code
    std::optional<bool> Passed;           //!< the acceptance verdict
    std::optional<int> TotalRecords;      //!< records found
    std::optional<int> GoodRecords;       //!< records of action Good
    std::optional<int> RejectedRecords;   //!< Reject, RejectByAssociation and Critical records
    QString WarningRecords;               //!< Identify, Internal and NonCritical records, as text
    std::optional<int> UnidentifiedLines; //!< lines read less records found
    QString ProcessingNotes;              //!< the file's notes, one line each
    QString FileNameAndPath;              //!< the full name
};

//! Empties what a run fills in Row: the verdict, the counts and the notes.
void ClearResults(TBatchRow& Row);
//! Fills Row from a batch file that has ended: its status, counts, verdict and notes.
void FillRowOnEnd(TBatchRow& Row, TBatchValidatedFile& File);
//! Text with every line feed turned into a blank and every carriage return dropped.
QString RemoveLineBreaks(const QString& Text);
//! The first line of a result file.
QString BatchResultHeaderLine();
//! The result line of Row (a blank before the fifth value; a field with a comma or quote is quoted).
QString BatchResultLine(const TBatchRow& Row);
//! "BatchProcessingResult_" + minute, hour, day, month (two digits each) and the year + ".csv".
QString BatchResultFileName(const QDateTime& Now);
//! "All years", then the financial years from the one of Today back to 2006-07 ("2019-20").
QStringList FinancialYearFilterEntries(const QDate& Today);
//! Whether Name matches the file mask ignoring case; "*.*" and "*" match every name.
bool MatchesFileMask(const QString& Name, const QString& Mask);

//! The grid's rows as a table model.
class TBatchTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    //! Appends a row.
    void Append(TBatchRow Row);
    //! The row at Index.
    TBatchRow& Row(int Index) { return FRows.at(static_cast<std::size_t>(Index)); }
    //! Tells the views that row Index changed.
    void RowChanged(int Index);
    //! Every row.
    const std::vector<TBatchRow>& Rows() const { return FRows; }

private:
    std::vector<TBatchRow> FRows;
};

//! The batch validation dialog.
class TdlgBatchValidation : public QDialog {
    Q_OBJECT
public:
    //! The dialog over System; offers the files of an unfinished batch.
    explicit TdlgBatchValidation(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    ~TdlgBatchValidation() override;

    //! Appends a row for FileName with CollectionCode.
    void AddFileToGrid(const QString& FileName, const QString& CollectionCode);
    //! Whether FileName is in the grid (exact comparison).
    bool IsFileListed(const QString& FileName) const;
    //! "Enabled options: " and the enabled options' names.
    QString GetEnabledOptionsText() const;
    //! Runs the batch over every row.
    void StartProcessing();
    //! The rows.
    TBatchTableModel& Model() { return *FModel; }
    //! The batch manager.
    TBatchManager& Manager() { return *FManager; }
    //! The clock of the progress panel, in seconds (replaceable for tests).
    std::function<double()> Clock;
    //! The clock of the result file's name (replaceable for tests).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

public slots:
    void btnAddFilesClick();
    void btnAddFolderClick() { AddFolder(false, false); }
    void btnAddFoldersClick() { AddFolder(true, false); }
    void btnAddUnprocessedFilesClick() { AddFolder(true, true); }
    void btnReprocessFilesClick();
    void btnSynchroniseClick();
    void btnStartProcessingClick();
    void btnCancelClick();
    void btnChangeOptionsClick();
    void btnSaveBatchResultClick();
    void reject() override;
    //! Refused while a batch runs ("Close" and accept() too).
    void done(int Result) override;

private:
    //! The collection chosen for Files (named in the question when given); empty when cancelled.
    QString ChooseCollection(const QStringList& Files = {});
    void AddFolder(bool Recursive, bool UnprocessedOnly);
    //! The stored files of the collection Code that the year filter and the "latest version" box leave.
    std::vector<std::string> StoredFiles(const QString& Code);
    void ScanFolder(const QString& Folder, bool Recursive, const std::set<QString>* StoredUpper,
                    QStringList& Found) const;
    void ProgressHandler(TProgressKind Kind, const std::string& Message, float Percent);
    int RowOf(const TBatchValidatedFile& File) const;
    void SetLastOpenPath(const QString& Folder);
    //! Switches the controls that change the batch or close the window, which are off while it runs.
    void SetIdleOnlyControlsEnabled(bool Enabled);
    QString LastOpenPath() const;

    TPlyxValidationSystem& FSystem;
    QString FLastCollectionCode;
    int FNextID = 0;
    std::vector<int> FRowIDs;                     // the ID of each row of the run
    std::vector<TBatchValidatedFile*> FRowFiles;  // and its batch file
    std::unique_ptr<TProgressEstimate> FEstimate; // the remaining time of the run
    double FLastEvents = -1;                      // when pending events were last processed
    QString FCurrentDataCollection, FCurrentValidationFile;
    std::unique_ptr<TBatchManager> FManager;
    std::set<QString> FListedFiles;
    bool FRunning = false;
    std::vector<QWidget*> FIdleOnlyControls; // off while the batch runs (children of the dialog)

    TBatchTableModel* FModel;
    QTableView* FGrid;
    QLabel* lblOptions;
    QComboBox* cmbReprocessFYFilter;
    QCheckBox* chkReprocessExcludeFilesProcessedWithLatestValdrix;
    QLineEdit* txtFilter;
    QWidget* FProgressPanel;
    QLabel* lblValidationFile;
    QLabel* lblCaption;
    QProgressBar* FProgressBar;
    QLabel* lblScanningProgressMsg;
    QLabel* lblEstimatedTimeRemaining;
    QLabel* lblStatus1;
    QPushButton* btnSaveBatchResult;
};

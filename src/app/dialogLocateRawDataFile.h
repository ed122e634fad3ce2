// Choosing a data file and its data collection: a file browser page and a data-format page.
#pragma once

#include <QDialog>
#include <QStringList>

class QAbstractItemView;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class TPlyxValidationSystem;

//! The codes and "%s (%s)" entries of the enabled collections of System, in collection order; the list
//! becomes wide enough to show the entries whole.
void FillEnabledCollections(TPlyxValidationSystem& System, QListWidget& List, QStringList& Codes);

//! The dialog "Choose a file to validate...".
class TdlgLocateRawDataFile : public QDialog {
    Q_OBJECT
public:
    //! The dialog over System's enabled collections, file history and user option "LastOpenPath".
    explicit TdlgLocateRawDataFile(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    ~TdlgLocateRawDataFile() override;

    //! The full name of the chosen file.
    QString GetFileName() const;
    //! The code of the chosen collection; empty when none is selected.
    QString GetCollectionCode() const;
    //! The folder shown.
    const QString& Folder() const { return FFolder; }
    //! Shows Folder (when it exists) and updates the confirmation.
    void GoToFolder(const QString& Folder);
    //! Checks the file named; with Messages the failure is told to the user.
    bool CheckFile(bool Messages);
    //! The confirmation text and whether it is shown as a fault (red).
    void UpdateConfirmation();
    //! The file model of the browser.
    QFileSystemModel* Model() const { return FModel; }
    //! The codes of the listed collections.
    const QStringList& CollectionCodes() const { return FCollectionCodes; }
    //! The view shown ("Tiles", "Icons", "List" or "Details").
    void SetViewStyle(const QString& Style);
    //! The view of the browser in use.
    QAbstractItemView* CurrentView() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void Next();
    void Validate();
    void ApplyFilter();
    void ItemSelected(const QModelIndex& Index);
    void ItemActivated(const QModelIndex& Index);
    void EnterInFileName();
    void FillLookIn();
    QString Resolve(const QString& Name) const;

    TPlyxValidationSystem& FSystem;
    QTabWidget* FPages;     // pgcMain
    QComboBox* FLookIn;     // cmbLookIn
    QToolButton* FUp;       // btnUp
    QToolButton* FRecent;   // btnRecentPaths
    QToolButton* FViewMenu; // btnViewMenu
    QLineEdit* FFileName;   // txtFileName
    QStackedWidget* FViews; // the list and the details view
    QListView* FList;       // lvFiles
    QTreeView* FDetails;    // tvFiles
    QFileSystemModel* FModel;
    QPushButton* FNext;        // btnNext
    QLabel* FConfirmation;     // lblConfFileName
    QListWidget* FDataFormats; // lstDataFormats
    QPushButton* FValidate;    // btnValidate
    QTimer* FAfterShow;        // tmrAfterShow
    QStringList FCollectionCodes;
    QString FSelectedFolder;  // folder of the item last selected; empty when none
    QString FFolder;          // the folder shown
    bool FSinglePage = false; // one collection: the second page is hidden
};

//! The dialog "Choose a data format...": the enabled collections alone.
class TdlgChooseDataCollection : public QDialog {
    Q_OBJECT
public:
    //! The dialog over System's enabled collections.
    explicit TdlgChooseDataCollection(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    //! The code of the selected entry, or empty.
    QString GetSelectedCollectionCode() const;
    //! Selects the entry of Code (ignoring case); none when it is not listed.
    void SetSelectedCollectionCode(const QString& Code);
    //! Names the files (full names) whose data format is asked: their names without folder, the first ten
    //! of them and how many more, the full names in the tool tip.
    void AskFor(const QStringList& Files);
    //! Refuses to close without a selection.
    void accept() override;

private:
    QLabel* FFiles;            // lblFiles, hidden until AskFor
    QListWidget* FDataFormats; // lstDataFormats
    QStringList FCollectionCodes;
};

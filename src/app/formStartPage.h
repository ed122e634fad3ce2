// The start page: the data specifications of the repository with a tick box each, the most recently validated
// files, and the link that starts a new validation.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TLinkLabel;
class TPlyxValidationSystem;

//! True when at least one data collection of System is ticked as available.
bool IsAnyCollectionEnabled(TPlyxValidationSystem& System);
//! The file dialog, then the queued validation of the chosen file; with a file loaded the user is asked
//! Question first and a yes queues closing it. Nothing without a ticked collection (the user is told).
void ChooseFileAndValidate(TPlyxValidationSystem& System, QWidget* Parent, const QString& Question);
//! Queues the validation of history entry Index; with a file loaded the user is asked "Clear validation
//! results?" first. Nothing while a validation runs.
void RevalidateHistoryEntry(TPlyxValidationSystem& System, int Index);
//! The version text of the start page: product name (none when a data group is set), ", Version a.b.c.d".
QString StartPageVersionText();

//! The window of detail kind 0.
class TfrmStartPage : public QWidget {
    Q_OBJECT
public:
    //! The page over System.
    explicit TfrmStartPage(TPlyxValidationSystem& System, QWidget* Parent = nullptr);
    ~TfrmStartPage() override;
    //! Lays the rows out again from the collections and the history.
    void Rebuild();
    //! What "Developer Facilities" opens; the button is usable only with one.
    void SetDeveloperFacilities(std::function<void(QWidget& Page)> Open);

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Changed(void* Sender);
    void FitRows();
    void Subscribe(bool On);

    TPlyxValidationSystem& FSystem;
    QLabel* FSpecificationsCaption; // lblSpecificationsLoadedFor
    QScrollArea* FSpecifications;   // ScrollBoxLoadedSpecifications
    QVBoxLayout* FRows;             // the rows of the specifications
    QLabel* FRecentCaption;         // lblLastValidatedFileCaption
    QVBoxLayout* FRecent;           // the recent files
    TLinkLabel* FChoose;            // lblChoose
    QPushButton* FDeveloper;        // btnDeveloperFacilities
    QLabel* FVersion;               // lblVersion
    std::vector<QWidget*> FCreatedControls;
    std::vector<QString> FRecentNames; // full names of the recent files shown
    std::function<void(QWidget&)> FOpenDeveloperFacilities;
    int FShortenedWidth = -1; // the width the recent names were shortened for
};

// The upload feedback window: every line the upload posts, shown while the other windows are disabled.
#pragma once

#include "foundation/unitProgressStatus.h"
#include "submission/unitUploadPrompter.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QPlainTextEdit;

//! The memo's lines after one progress call: start appends, progress replaces the last line, end removes it,
//! status goes above a running operation's line.
void ApplyFeedbackLine(QStringList& Lines, bool& ProgressLineOpen, TProgressKind Kind,
                       const QString& Message);

//! "Data Loading Feedback": takes the progress channel over while it lives.
class TfrmDataLoadFeedback : public QDialog, public TUploadFeedback {
    Q_OBJECT
public:
    explicit TfrmDataLoadFeedback(QWidget* Parent = nullptr);
    //! Hands the progress channel back and enables the other windows.
    ~TfrmDataLoadFeedback() override;

    //! Takes the progress channel over (true) or hands it back (false).
    void Attach(bool On);
    void ShowModalLike() override;
    void HideForDialog() override;
    void ProcessEvents() override;
    //! Enables the windows this window disabled.
    void EnableOthers();
    //! The lines shown.
    QStringList Lines() const { return FLines; }

private:
    void HandleProgress(TProgressKind Kind, const std::string& Message);

    QPlainTextEdit* mmoMessages;
    QStringList FLines;
    bool FProgressLineOpen = false;
    bool FAttached = false;
    TProgressStatusEvent FSavedProgressHandler;
    QList<QPointer<QWidget>> FDisabledWindows;
};

/*
 * Shows upload progress messages in a read-only memo while behaving like a modal window. While it
 * lives, the dialog replaces the global ProgressStatus.OnProgress handler with its own, turns each
 * call into memo lines through ApplyFeedbackLine and repaints at once. The destructor re-enables
 * the windows it disabled and puts the previous handler back.
 */
#include "app/formDataLoadFeedback.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

// For example, start "Loading" gives ["Loading"], and progress "50%" replaces it, giving ["50%"].
// Status "Read 10 rows" then gives ["Read 10 rows", ""], keeping the message and opening a fresh
// line for later progress, and end removes the last line. Progress on an empty list appends
// instead of replacing.
void ApplyFeedbackLine(QStringList& Lines, bool& ProgressLineOpen, TProgressKind Kind,
                       const QString& Message) {
    switch (Kind) {
    case pkStart:
        Lines.append(Message);
        ProgressLineOpen = true;
        break;
    case pkProgress:
        if (Lines.isEmpty())
            Lines.append(Message);
        else
            Lines.last() = Message;
        break;
    case pkEnd:
        if (!Lines.isEmpty())
            Lines.removeLast();
        ProgressLineOpen = false;
        break;
    case pkStatus:
        if (ProgressLineOpen && !Lines.isEmpty()) {
            Lines.last() = Message;
            Lines.append(QString());
        } else {
            Lines.append(Message);
        }
        break;
    }
}

TfrmDataLoadFeedback::TfrmDataLoadFeedback(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmDataLoadFeedback"));
    setWindowTitle(QStringLiteral("Data Loading Feedback"));
    setWindowModality(Qt::ApplicationModal);
    resize(640, 420);
    mmoMessages = new QPlainTextEdit(this);
    mmoMessages->setObjectName(QStringLiteral("mmoMessages"));
    mmoMessages->setReadOnly(true);
    mmoMessages->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(mmoMessages);
    Attach(true);
}

TfrmDataLoadFeedback::~TfrmDataLoadFeedback() {
    EnableOthers();
    Attach(false);
}

void TfrmDataLoadFeedback::Attach(bool On) {
    // The flag stops a second attach from saving its own lambda as the previous handler, which
    // would lose the real one.
    if (On && !FAttached) {
        FSavedProgressHandler = ProgressStatus.OnProgress;
        // The lambda captures this, so the destructor must hand the channel back before the object
        // is destroyed; the fraction and flag arguments are ignored.
        ProgressStatus.OnProgress = [this](TProgressKind Kind, const std::string& Message, float, bool) {
            HandleProgress(Kind, Message);
        };
        FAttached = true;
    } else if (!On && FAttached) {
        ProgressStatus.OnProgress = FSavedProgressHandler;
        FAttached = false;
    }
}

void TfrmDataLoadFeedback::HandleProgress(TProgressKind Kind, const std::string& Message) {
    ApplyFeedbackLine(FLines, FProgressLineOpen, Kind, QString::fromStdString(Message));
    mmoMessages->setPlainText(FLines.join('\n'));
    mmoMessages->moveCursor(QTextCursor::End);
    // Repainting and processing events here lets the text appear while the caller's work runs on
    // the same thread.
    mmoMessages->repaint();
    QApplication::processEvents();
}

void TfrmDataLoadFeedback::ShowModalLike() {
    show();
    // Only windows that were enabled and visible are disabled and remembered, so EnableOthers does
    // not enable windows that something else had disabled.
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window != this && Window->isEnabled() && Window->isVisible()) {
            Window->setEnabled(false);
            FDisabledWindows.append(Window);
        }
    setEnabled(true);
    activateWindow();
    repaint();
}

void TfrmDataLoadFeedback::EnableOthers() {
    // A QPointer entry becomes null when its window is deleted, and null entries are skipped.
    for (const QPointer<QWidget>& Window : FDisabledWindows)
        if (Window)
            Window->setEnabled(true);
    FDisabledWindows.clear();
}

void TfrmDataLoadFeedback::HideForDialog() {
    EnableOthers();
    hide();
}

void TfrmDataLoadFeedback::ProcessEvents() {
    QApplication::processEvents();
    QThread::msleep(20);
}

// The messages of a validation run worth the user's attention, each in a box with an optional help button.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

//! One message after a run and its help file (empty for none).
struct TAfterProcessingMessage {
    QString Text;     //!< the message
    QString HelpFile; //!< the help file's full name, or empty
    bool operator==(const TAfterProcessingMessage&) const = default;
};

//! What a finished run tells the after-processing messages.
struct TAfterProcessingFacts {
    std::vector<std::pair<QString, QString>> Banked; //!< banked messages with their topics (empty for none)
    bool CriticalLimitReached = false;               //!< the run stopped at the critical exception limit
    int CriticalExceptionLimit = 0;                  //!< the limit
    bool Cancelled = false;                          //!< the run was cancelled
};

//! The messages to show after a run, in order; HelpFileName makes the help file of a topic.
std::vector<TAfterProcessingMessage>
AfterProcessingMessages(const TAfterProcessingFacts& Facts,
                        const std::function<QString(const QString&)>& HelpFileName);

//! The dialog "After processing errors and warnings...".
class TdlgAfterProcessingMessages : public QDialog {
    Q_OBJECT
public:
    //! An empty dialog.
    explicit TdlgAfterProcessingMessages(QWidget* Parent = nullptr);
    //! One row per message; "Further Information..." where its help file exists; the log note when asked.
    void SetMessages(const std::vector<TAfterProcessingMessage>& Messages, bool ShowLogNote);

private:
    QScrollArea* FScroll; // holds the rows
    QVBoxLayout* FRows;   // the rows of the messages
    QLabel* FLogNote;     // lblLookAtLogNote
    std::vector<QWidget*> FCreatedControls;
};

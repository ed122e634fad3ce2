/*
 * Turns the facts of a finished validation run into a list of messages and shows them in a
 * scrolling dialog, one rounded box per message. AfterProcessingMessages builds text and help-file
 * pairs from the banked texts and the stop reason, using the caller's function that maps a topic
 * to a file. SetMessages then replaces any earlier boxes and offers a help button only where the
 * help file exists on disk. It also sizes the window to the rows, within the screen's height.
 */
#include "app/dialogAfterProcessingMessages.h"

#include "ui/unitDesktop.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

std::vector<TAfterProcessingMessage>
AfterProcessingMessages(const TAfterProcessingFacts& Facts,
                        const std::function<QString(const QString&)>& HelpFileName) {
    std::vector<TAfterProcessingMessage> Messages;
    // Banked messages come first, in their stored order. An empty topic gives an empty help file,
    // so that message gets no help button.
    for (const auto& [Text, Topic] : Facts.Banked)
        Messages.push_back({Text, Topic.isEmpty() ? QString() : HelpFileName(Topic)});
    // At most one closing note is added, and the critical limit wins over cancellation: a run that
    // was both stopped at the limit and cancelled reports only the limit.
    if (Facts.CriticalLimitReached)
        Messages.push_back(
            {QStringLiteral("The critical exception limit of %1 was exceeded, so processing was stopped.\n\n"
                            "The results show the critical errors that were logged.")
                 .arg(Facts.CriticalExceptionLimit),
             HelpFileName(QStringLiteral("After Processing - Critical Exception Limit Passed"))});
    else if (Facts.Cancelled)
        Messages.push_back(
            {QStringLiteral("Note about incomplete results: \nThe validation process was cancelled before "
                            "completion, so the results shown do not indicate the validatity of the "
                            "whole file."),
             HelpFileName(QStringLiteral("After Processing - Incomplete Results"))});
    return Messages;
}

TdlgAfterProcessingMessages::TdlgAfterProcessingMessages(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgAfterProcessingMessages"));
    setWindowTitle(QStringLiteral("After processing errors and warnings..."));
    auto* Layout = new QVBoxLayout(this);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("sbMessages"));
    FScroll->setWidgetResizable(true);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* Inner = new QWidget(FScroll);
    FRows = new QVBoxLayout(Inner);
    FRows->setContentsMargins(8, 8, 8, 8);
    FRows->setSpacing(5);
    // This stretch always stays the last item of the rows layout, so the boxes pack at the top.
    FRows->addStretch(1);
    FScroll->setWidget(Inner);
    Layout->addWidget(FScroll, 1);
    auto* Bottom = new QHBoxLayout();
    FLogNote = new QLabel(QStringLiteral("Note that the log file (Options | View Log) has additional details "
                                         "on one or more of these errors."),
                          this);
    FLogNote->setObjectName(QStringLiteral("lblLookAtLogNote"));
    FLogNote->setWordWrap(true);
    Bottom->addWidget(FLogNote, 1);
    auto* Close = new QPushButton(QStringLiteral("Close"), this);
    Close->setObjectName(QStringLiteral("cxButton1"));
    Close->setDefault(true);
    Close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Bottom->addStretch(0);
    Bottom->addWidget(Close, 0, Qt::AlignBottom | Qt::AlignRight);
    Layout->addLayout(Bottom);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(540);
}

void TdlgAfterProcessingMessages::SetMessages(const std::vector<TAfterProcessingMessage>& Messages,
                                              bool ShowLogNote) {
    FLogNote->setVisible(ShowLogNote);
    // Deleting each earlier box also deletes its label and button, which are its children, so a
    // second call to SetMessages shows only the second list.
    for (QWidget* Old : FCreatedControls)
        delete Old;
    FCreatedControls.clear();
    int Row = 0;
    for (const TAfterProcessingMessage& Message : Messages) {
        auto* Box = new QFrame();
        Box->setObjectName(QStringLiteral("Shape%1").arg(Row + 1));
        Box->setFrameShape(QFrame::StyledPanel);
        Box->setAutoFillBackground(true);
        Box->setBackgroundRole(QPalette::ToolTipBase);
        // The selector names this frame by its object name because QLabel is itself a QFrame. A
        // bare QFrame rule would also draw the border and rounded corners around the label inside.
        Box->setStyleSheet(QStringLiteral("QFrame#%1 { background: palette(tool-tip-base); border: 1px solid "
                                          "palette(mid); border-radius: 8px; }")
                               .arg(Box->objectName()));
        auto* BoxLayout = new QHBoxLayout(Box);
        BoxLayout->setContentsMargins(16, 9, 8, 9);
        auto* Text = new QLabel(Message.Text, Box);
        Text->setObjectName(QStringLiteral("lblMessage%1").arg(Row + 1));
        Text->setTextFormat(Qt::PlainText);
        Text->setWordWrap(true);
        Text->setMinimumSize(350, 25);
        Text->setForegroundRole(QPalette::ToolTipText);
        QFont Font(QStringLiteral("DejaVu Sans"));
        Font.setPixelSize(13);
        Text->setFont(Font);
        BoxLayout->addWidget(Text, 1);
        auto* More = new QPushButton(QStringLiteral("Further Information..."), Box);
        More->setObjectName(QStringLiteral("btnFurtherInformation%1").arg(Row + 1));
        More->setFixedWidth(150);
        // A help file that is named but missing on disk also hides the button.
        More->setVisible(!Message.HelpFile.isEmpty() && QFileInfo(Message.HelpFile).isFile());
        // The help file name is copied into the lambda, so the slot does not depend on the
        // Messages vector, which may be gone by the time the button is clicked.
        const QString Help = Message.HelpFile;
        connect(More, &QPushButton::clicked, this, [Help] { Desktop().ShowHelp(Help); });
        BoxLayout->addWidget(More, 0, Qt::AlignTop);
        // Inserting at count() - 1 places the box just ahead of the stretch. For example, with two
        // boxes already placed the layout holds three items, so the new box goes in at index 2.
        FRows->insertWidget(FRows->count() - 1, Box);
        FCreatedControls.push_back(Box);
        ++Row;
    }
    // The rows are as wide as their content, with room for the vertical scroll bar of a long list: nothing
    // is cut on the right and nothing scrolls sideways.
    FScroll->setMinimumWidth(FScroll->widget()->minimumSizeHint().width() +
                             FScroll->verticalScrollBar()->sizeHint().width());
    adjustSize();
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // The height is capped at the screen's usable height less 80 pixels, or at 700 without a
    // primary screen, and rows beyond that scroll. Example: rows wanting 400 pixels give 488 on a
    // screen whose available height is 1040; rows wanting 1000 give 1088, which is cut to 960.
    const int Available = Screen ? Screen->availableGeometry().height() - 80 : 700;
    const int Wanted = FRows->sizeHint().height() + 88;
    resize(std::max(width(), minimumSizeHint().width()), std::min(Wanted, Available));
}

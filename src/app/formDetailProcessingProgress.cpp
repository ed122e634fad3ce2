/*
 * Shows the progress of a validation run by turning reports from the progress channel into labels,
 * a progress bar, a remaining-time estimate and a pie of records per action. ProgressHandler is
 * the single entry point. pkStart resets everything, pkProgress carries either a command (action
 * counts, caption, file names) or a percent, and pkEnd completes the run and restores the main
 * window's title. Per-record action counts are buffered in FPendingCounts and reach the pie only
 * through AddPending, which calls UpdateMarks to lay out the hand-drawn slice marks.
 * TProgressEstimate keeps its own start time and last percent, apart from the window.
 */
#include "app/formDetailProcessingProgress.h"

#include "foundation/unitStartup.h"
#include "rules/unitValidateAction.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitColors.h"
#include "ui/unitUserPrompter.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPen>
#include <QPieSeries>
#include <QPieSlice>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace {

// Default clock of TProgressEstimate: SteadyMilliseconds as fractional seconds, e.g. 1500 ms gives
// 1.5.
double SteadySeconds() {
    return static_cast<double>(SteadyMilliseconds()) / 1000.0;
}

// Sized in pixels rather than points, so the labels keep the same pixel height at any screen DPI.
QFont ArialPixels(int Pixels, bool Bold) {
    QFont Font(QStringLiteral("DejaVu Sans"));
    Font.setPixelSize(Pixels);
    Font.setBold(Bold);
    return Font;
}

// Space between a mark's text and its frame.
constexpr double MarkPadding = 3;

} // namespace

// Truncates to whole seconds, clamps negatives to zero and shows at most the two largest units.
// For example, 3725 s gives 1 hour and 2 minutes with the 5 seconds dropped, 125.9 s gives "2
// minute(s)", and anything under one second gives the empty string, which clears the label.
QString RemainingTimeText(double Seconds) {
    const auto Total = static_cast<long long>(std::floor(std::max(0.0, Seconds)));
    const long long Hours = Total / 3600;
    const long long Minutes = (Total % 3600) / 60;
    const long long Secs = Total % 60;
    if (Hours > 0)
        return QStringLiteral("%1 hour(s), %2 minute(s) remaining").arg(Hours).arg(Minutes);
    if (Minutes > 0)
        return QStringLiteral("%1 minute(s) remaining").arg(Minutes);
    if (Secs > 0)
        return QStringLiteral("%1 second(s) remaining").arg(Secs);
    return QString();
}

// An empty Clock falls back to SteadySeconds. The start time taken here is replaced by the first
// Update, because FLastPercent starts at 101 and every percent up to 100 is lower.
TProgressEstimate::TProgressEstimate(TClock Clock)
    : FClock(Clock ? std::move(Clock) : TClock(&SteadySeconds)) {
    FStartTime = FClock();
}

// Setting FLastPercent to 0 means the next Update restarts the clock only for a negative percent.
// FLastEstimate is kept, so the new operation's first estimate is compared with the old one.
void TProgressEstimate::Start() {
    FStartTime = FClock();
    FLastPercent = 0;
}

std::optional<QString> TProgressEstimate::Update(float Percent) {
    // A percent below the previous one means a new phase has begun, so timing restarts from now.
    if (Percent < FLastPercent)
        FStartTime = FClock();
    FLastPercent = Percent;
    // Nothing can be estimated at 0% or below, but the percent is still recorded for the next
    // comparison.
    if (Percent <= 0)
        return std::nullopt;
    const double Elapsed = FClock() - FStartTime;
    // Linear extrapolation of the rate so far: 20 s elapsed at 25% gives 20 / 25 × 75 = 60 s left.
    const double Estimate = Elapsed / Percent * (100.0 - Percent);
    // The label is refreshed for the first estimate, whenever the estimate falls, or when it rises
    // more than 300 s above the previous call's estimate; smaller rises keep the old text. At 100%
    // the estimate is 0, which refreshes to the empty text if the previous estimate was positive.
    const bool Refresh = FLastEstimate == 0 || FLastEstimate > Estimate || Estimate > FLastEstimate + 300.0;
    // Stored even when not refreshed, so each rise is measured against the previous call and not
    // against the text on screen.
    FLastEstimate = Estimate;
    if (!Refresh)
        return std::nullopt;
    return RemainingTimeText(Estimate);
}

TfrmDetailProcessingProgress::TfrmDetailProcessingProgress(QWidget* MainWindow,
                                                           TProgressEstimate::TClock Clock)
    : FMainWindow(MainWindow), FEstimate(std::move(Clock)) {
    setObjectName(QStringLiteral("frmDetailProcessingProgress"));
    SetTitle(QStringLiteral("Validation in progress - please wait..."));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // -1 marks an action with no slice yet. Slices are appended in the order actions first occur,
    // so a slice index is not the action number.
    FSliceIndexes.fill(-1);

    auto* Panel = new QWidget(Client());
    Panel->setObjectName(QStringLiteral("Panel1"));
    auto* Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(16, 8, 16, 8);
    FValidationFileLabel = new QLabel(QStringLiteral("(Validation File)"), Panel);
    FValidationFileLabel->setObjectName(QStringLiteral("lblValidationFile"));
    FValidationFileLabel->setFont(ArialPixels(13, false));
    FValidationFileLabel->setTextFormat(Qt::PlainText);
    FCaption = new QLabel(QStringLiteral("Not Started"), Panel);
    FCaption->setObjectName(QStringLiteral("lblCaption"));
    FCaption->setFont(ArialPixels(16, true));
    FCaption->setTextFormat(Qt::PlainText);
    FCancel = new QPushButton(QStringLiteral("Cancel"), Panel);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    FProgress = new QProgressBar(Panel);
    FProgress->setObjectName(QStringLiteral("cxProgressBarScanningFile"));
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    auto* Heading = new QLabel(QStringLiteral("Summary Results"), Panel);
    Heading->setObjectName(QStringLiteral("cxLabel1"));
    Heading->setFont(ArialPixels(16, true));
    FProgressMessage = new QLabel(Panel);
    FProgressMessage->setObjectName(QStringLiteral("lblScanningProgressMsg"));
    FStatus = new QLabel(Panel);
    FStatus->setObjectName(QStringLiteral("lblStatus1"));
    FRemaining = new QLabel(Panel);
    FRemaining->setObjectName(QStringLiteral("lblEstimatedTimeRemaining"));
    // Plain text, here and for the file and caption labels, so file names and messages are shown
    // literally and never parsed as rich text.
    for (QLabel* Right : {FProgressMessage, FStatus, FRemaining}) {
        Right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Right->setTextFormat(Qt::PlainText);
    }
    Grid->addWidget(FValidationFileLabel, 0, 0, 1, 2);
    Grid->addWidget(FCaption, 1, 0);
    Grid->addWidget(FCancel, 1, 1, Qt::AlignRight);
    Grid->addWidget(FProgressMessage, 2, 0, 1, 2);
    Grid->addWidget(FProgress, 3, 0, 1, 2);
    Grid->addWidget(FRemaining, 4, 0, 1, 2);
    Grid->addWidget(FStatus, 5, 0, 1, 2);
    Grid->addWidget(Heading, 6, 0, 1, 2);
    Grid->setColumnStretch(0, 1);

    auto* Chart = new QChart();
    Chart->legend()->hide();
    Chart->setBackgroundVisible(false);
    Chart->setPlotAreaBackgroundVisible(false);
    Chart->setTitle(QString());
    FSeries = new QPieSeries(Chart);
    FSeries->setObjectName(QStringLiteral("Series1"));
    Chart->addSeries(FSeries);
    // The series' own labels cannot be moved apart: the window draws the marks and their leader lines.
    connect(Chart, &QChart::plotAreaChanged, this, &TfrmDetailProcessingProgress::UpdateMarks);
    FChartView = new QChartView(Chart, Client());
    FChartView->setObjectName(QStringLiteral("Chart1"));
    FChartView->setRenderHint(QPainter::Antialiasing);
    FChartView->setFrameShape(QFrame::NoFrame);
    FChartView->setBackgroundBrush(palette().brush(QPalette::Base));

    auto* Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Panel);
    Layout->addWidget(FChartView, 1);

    connect(FCancel, &QPushButton::clicked, this, [] {
        if (ConfirmStop())
            ProgressStatus.Cancel();
    });
    // Taken at construction and put back at pkEnd, after the minimised-progress titles have
    // overwritten it.
    FSavedTitle = FMainWindow ? FMainWindow->windowTitle() : ApplicationTitle();
}

TfrmDetailProcessingProgress::~TfrmDetailProcessingProgress() = default;

TProgressStatusEvent TfrmDetailProcessingProgress::Handler() {
    // The returned handler may outlive the window; the QPointer makes reports that arrive after
    // destruction do nothing. The fourth argument is ignored.
    QPointer<TfrmDetailProcessingProgress> Self(this);
    return [Self](TProgressKind Kind, const std::string& Message, float Percent, bool) {
        if (Self)
            Self->ProgressHandler(Kind, Message, Percent);
    };
}

bool TfrmDetailProcessingProgress::ConfirmStop() {
    return Prompter().Confirm(QStringLiteral("Stop processing file?"));
}

void TfrmDetailProcessingProgress::showEvent(QShowEvent* Event) {
    TfrmDetailBase::showEvent(Event);
    // Clears the cancel flag each time the window is shown, so a cancel from an earlier run does
    // not carry over.
    ProgressStatus.Cancelled = false;
}

void TfrmDetailProcessingProgress::ShowValidationFile() {
    // When both are known the label reads "file (collection)"; otherwise it shows whichever one is
    // set, or stays empty.
    if (!FValidationFile.isEmpty() && !FDataCollection.isEmpty())
        FValidationFileLabel->setText(QStringLiteral("%1 (%2)").arg(FValidationFile, FDataCollection));
    else
        FValidationFileLabel->setText(FValidationFile.isEmpty() ? FDataCollection : FValidationFile);
}

void TfrmDetailProcessingProgress::AddPending() {
    bool Changed = false;
    // Flushes the counts buffered by IncAction/DecAction into the pie. A buffer can be negative
    // after DecAction. Each buffer is cleared even when its action has no slice, so such counts
    // are dropped. Marks are laid out again only if a slice changed.
    for (std::size_t Action = 0; Action < FPendingCounts.size(); ++Action) {
        if (FPendingCounts[Action] == 0)
            continue;
        if (FSliceIndexes[Action] >= 0) {
            // The slice value plus its buffer: a slice at 40 with 3 pending becomes 43 and its
            // label ends in ": 43".
            QPieSlice* Slice = FSeries->slices().at(FSliceIndexes[Action]);
            const double Value = Slice->value() + FPendingCounts[Action];
            Slice->setValue(Value);
            Slice->setLabel(QStringLiteral("%1: %2")
                                .arg(QString::fromLatin1(cstrACTIONS_SHORT_REPORTING_TEXT[Action]))
                                .arg(static_cast<qint64>(Value)));
            Changed = true;
        }
        FPendingCounts[Action] = 0;
    }
    if (Changed)
        UpdateMarks();
}

QRectF TfrmDetailProcessingProgress::ChartArea() const {
    return FChartView->chart()->plotArea();
}

void TfrmDetailProcessingProgress::UpdateMarks() {
    QChart* Chart = FChartView->chart();
    const QList<QPieSlice*> Slices = FSeries->slices();
    const auto Count = static_cast<std::size_t>(Slices.size());
    // Keeps exactly one mark per slice. Surplus marks are deleted (the text item goes with its
    // parent box) and missing ones are created; after pkStart clears the series, this removes them
    // all.
    while (FMarks.size() > Count) {
        delete FMarks.back().Box;
        delete FMarks.back().Line;
        FMarks.pop_back();
    }
    while (FMarks.size() < Count) {
        TMark Mark;
        Mark.Line = new QGraphicsPathItem(Chart);
        // The box sits above its leader line, so the end of the line is hidden under it.
        Mark.Line->setZValue(100);
        Mark.Box = new QGraphicsRectItem(Chart);
        Mark.Box->setZValue(101);
        Mark.Box->setBrush(QColor(255, 255, 255));
        Mark.Text = new QGraphicsSimpleTextItem(Mark.Box);
        Mark.Text->setFont(ArialPixels(12, false));
        Mark.Text->setPos(MarkPadding, MarkPadding);
        FMarks.push_back(Mark);
    }
    std::vector<double> Values;
    for (const QPieSlice* Slice : Slices)
        Values.push_back(Slice->value());
    const std::vector<double> Angles = PieMidAngles(Values);
    std::vector<TPieMark> Marks;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        FMarks[Index].Text->setText(Slices[static_cast<qsizetype>(Index)]->label());
        const QSizeF TextSize = FMarks[Index].Text->boundingRect().size();
        Marks.push_back({Angles[Index], TextSize + QSizeF(2 * MarkPadding, 2 * MarkPadding)});
    }
    const QRectF Area = Chart->plotArea();
    // Until the chart has a real plot area there is nothing to place. The texts are already
    // updated, and the positions wait for the next plotAreaChanged.
    if (Area.width() <= 0 || Area.height() <= 0)
        return;
    // The pie is mapped back to QPieSeries' relative units: its size as a fraction of the area's
    // smaller side and its centre as fractions of the width and height. For a 400×300 area at the
    // origin and a 150-wide pie centred at (200,150), this gives a size of 0.5 and positions of
    // 0.5 and 0.5.
    FMarkLayout = LayOutPieMarks(Area, Marks);
    const double Side = std::min(Area.width(), Area.height());
    FSeries->setPieSize(std::clamp(FMarkLayout.Pie.width() / Side, 0.0, 1.0));
    FSeries->setHorizontalPosition((FMarkLayout.Pie.center().x() - Area.left()) / Area.width());
    FSeries->setVerticalPosition((FMarkLayout.Pie.center().y() - Area.top()) / Area.height());
    for (std::size_t Index = 0; Index < Count; ++Index) {
        const TPieMarkPlace& Place = FMarkLayout.Places[Index];
        const QColor Color = Slices[static_cast<qsizetype>(Index)]->color();
        // The rectangle is local and starts at (0,0), and setPos moves it, so the child text keeps
        // its padding offset.
        FMarks[Index].Box->setRect(QRectF(QPointF(0, 0), Place.Rect.size()));
        FMarks[Index].Box->setPos(Place.Rect.topLeft());
        FMarks[Index].Box->setPen(QPen(Color.darker(130), 1));
        // The leader is drawn as a polyline from its first point through the rest, in the slice
        // colour darkened.
        QPainterPath Path(Place.Leader.front());
        for (std::size_t Point = 1; Point < Place.Leader.size(); ++Point)
            Path.lineTo(Place.Leader[Point]);
        FMarks[Index].Line->setPath(Path);
        FMarks[Index].Line->setPen(QPen(Color.darker(130), 1));
    }
}

void TfrmDetailProcessingProgress::ProgressHandler(TProgressKind Kind, const std::string& Message,
                                                   float Percent) {
    // Every report except a throttled progress report ends by processing pending events, so the
    // window keeps painting and the Cancel button keeps responding.
    bool Pump = true;
    switch (Kind) {
    case pkStart:
        FEstimate.Start();
        FCaption->setText(MessageText(Message));
        FProgress->setValue(0);
        FSliceIndexes.fill(-1);
        FPendingCounts.fill(0);
        FSeries->clear();
        UpdateMarks();
        break;
    case pkProgress: {
        const std::uint64_t Now = SteadyMilliseconds();
        // Unsigned millisecond difference. Progress reports pump at most once per PumpIntervalMs;
        // with 25 ms, a report 10 ms after the last pump skips it.
        Pump = Now - FLastPump >= static_cast<std::uint64_t>(PumpIntervalMs);
        if (const auto Command = ParseProgressCommand(Kind, Message)) {
            // Command messages update their target and leave the switch; they move neither the bar
            // nor the estimate.
            if (Command->Is("IncAction") || Command->Is("DecAction")) {
                // One of these comes per record: no text conversion on this path.
                const std::string& Argument = Command->Argument;
                // Only a single digit from 0 to 7 is accepted, matching the 8 entries of
                // FPendingCounts and FSliceIndexes; anything else is ignored.
                if (Argument.size() != 1 || Argument[0] < '0' || Argument[0] > '7')
                    break;
                const int Action = Argument[0] - '0';
                const auto Index = static_cast<std::size_t>(Action);
                if (Command->Is("DecAction")) {
                    // A decrement only adjusts the buffer and never creates a slice.
                    --FPendingCounts[Index];
                    break;
                }
                ++FPendingCounts[Index];
                // On the first increment of an action, a slice with value 0 is appended, its index
                // is remembered and the marks are laid out again; its count arrives with the next
                // AddPending.
                if (FSliceIndexes[Index] < 0) {
                    auto* Slice = new QPieSlice(QStringLiteral("%1: 0").arg(QString::fromLatin1(
                                                    cstrACTIONS_SHORT_REPORTING_TEXT[Index])),
                                                0);
                    Slice->setObjectName(QString::fromLatin1(cstrACTIONS_SHORT_REPORTING_TEXT[Index]));
                    Slice->setColor(ColorFromBGR(cstrACTIONS_COLOR[Index]));
                    FSeries->append(Slice);
                    FSliceIndexes[Index] = static_cast<int>(FSeries->count()) - 1;
                    UpdateMarks();
                }
            } else if (Command->Is("NewTitle")) {
                FCaption->setText(MessageText(Command->Argument));
            } else if (Command->Is("ValidationFile")) {
                FValidationFile = MessageText(Command->Argument);
                ShowValidationFile();
            } else if (Command->Is("DataCollection")) {
                FDataCollection = MessageText(Command->Argument);
                ShowValidationFile();
            }
            break;
        }
        // The label is set only when the text changes, which saves repaints when reports come
        // fast.
        if (const QString Text = MessageText(Message); Text != FProgressMessage->text())
            FProgressMessage->setText(Text);
        const bool Minimised = FMainWindow && FMainWindow->isMinimized();
        QString TitleText;
        // While the main window is minimised, its title carries the file label, the percent (width
        // 8, one decimal) and the remaining-time label. That label may still hold earlier text if
        // Update did not refresh it.
        if (Minimised)
            TitleText = QString::asprintf("Validating %s, %8.1f%% complete",
                                          FValidationFileLabel->text().toUtf8().constData(),
                                          static_cast<double>(Percent));
        if (const auto Remaining = FEstimate.Update(Percent))
            FRemaining->setText(*Remaining);
        if (Minimised) {
            TitleText += QStringLiteral(", ") + FRemaining->text();
            FMainWindow->setWindowTitle(TitleText);
        }
        // Rounded to a whole percent and set only on change; 49.6 and 50.4 both give 50.
        if (const int Value = static_cast<int>(std::lround(Percent)); Value != FProgress->value())
            FProgress->setValue(Value);
        // Buffered action counts reach the pie only here and at pkEnd, once per progress report
        // rather than once per record.
        AddPending();
        break;
    }
    case pkEnd:
        FProgressMessage->setText(QStringLiteral("Complete"));
        FProgress->setValue(100);
        AddPending();
        if (FMainWindow)
            FMainWindow->setWindowTitle(FSavedTitle);
        break;
    case pkStatus:
        FStatus->setText(MessageText(Message));
        break;
    }
    if (Pump) {
        FLastPump = SteadyMilliseconds();
        QCoreApplication::processEvents();
    }
}

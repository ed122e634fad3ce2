// The processing progress window: which file is validated, the phase, the time remaining and a pie of the
// records counted per action.
#pragma once

#include "app/formDetailBase.h"
#include "app/unitPieMarkLayout.h"
#include "foundation/unitProgressStatus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QPieSeries;
class QChartView;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;

//! "%d hour(s), %d minute(s) remaining", "%d minute(s) remaining", "%d second(s) remaining" or empty for an
//! estimate of Seconds (hours are not wrapped at a day).
QString RemainingTimeText(double Seconds);

//! The estimate of the time remaining of one phase, from the time elapsed since the phase began.
class TProgressEstimate {
public:
    //! Seconds since some fixed moment.
    using TClock = std::function<double()>;
    //! An estimate timed by Clock.
    explicit TProgressEstimate(TClock Clock);
    //! A new operation starts now.
    void Start();
    //! Takes the percent of a progress message; the new label text when the label is to be refreshed.
    std::optional<QString> Update(float Percent);
    //! The estimate in seconds made by the last Update (0 for none).
    double LastEstimate() const { return FLastEstimate; }

private:
    TClock FClock;
    double FStartTime = 0;    // start of the phase
    float FLastPercent = 101; // percent of the previous message
    double FLastEstimate = 0; // the previous estimate, 0 for none
};

//! The window of detail kind 2, shown while a file is validated.
class TfrmDetailProcessingProgress : public TfrmDetailBase {
    Q_OBJECT
public:
    //! The window; MainWindow is the window whose title shows the progress while it is minimised.
    explicit TfrmDetailProcessingProgress(QWidget* MainWindow, TProgressEstimate::TClock Clock = {});
    ~TfrmDetailProcessingProgress() override;

    //! The progress handler to install on the progress channel while the window is shown.
    TProgressStatusEvent Handler();
    //! One progress report.
    void ProgressHandler(TProgressKind Kind, const std::string& Message, float Percent);
    //! Asks "Stop processing file?"; true for Yes.
    static bool ConfirmStop();
    //! The pie of the records per action.
    QPieSeries* Series() const { return FSeries; }
    //! Where the pie and the marks of its slices were last placed, in the chart's coordinates.
    const TPieMarkLayout& MarkLayout() const { return FMarkLayout; }
    //! The chart's plot area, inside which the pie and its marks are placed.
    QRectF ChartArea() const;
    //! Pending events are processed for progress messages at most this often (milliseconds).
    static inline int PumpIntervalMs = 25;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowValidationFile();
    void AddPending();
    void UpdateMarks();

    // One slice's mark and leader line; the chart owns the items.
    struct TMark {
        QGraphicsRectItem* Box = nullptr;
        QGraphicsSimpleTextItem* Text = nullptr;
        QGraphicsPathItem* Line = nullptr;
    };

    QWidget* FMainWindow;
    TProgressEstimate FEstimate;
    QLabel* FValidationFileLabel; // lblValidationFile
    QLabel* FCaption;             // lblCaption
    QPushButton* FCancel;         // btnCancel
    QProgressBar* FProgress;      // cxProgressBarScanningFile
    QLabel* FProgressMessage;     // lblScanningProgressMsg
    QLabel* FStatus;              // lblStatus1
    QLabel* FRemaining;           // lblEstimatedTimeRemaining
    QChartView* FChartView;       // Chart1
    QPieSeries* FSeries;          // Series1
    QString FDataCollection;
    QString FValidationFile;
    QString FSavedTitle;
    std::array<int, 8> FPendingCounts{};
    std::array<int, 8> FSliceIndexes{};
    std::vector<TMark> FMarks;
    TPieMarkLayout FMarkLayout;
    std::uint64_t FLastPump = 0; // when pending events were last processed for a progress message
};

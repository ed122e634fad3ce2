/*
 * Builds the start page from the validation system's data collections and file history, and turns
 * its clicks into queued commands. The free functions hold the shared steps: checking that a
 * collection is ticked, the optional confirmation, the file dialog, and queuing a close command
 * before the process command. TfrmStartPage subscribes to the metadata-path and history-changed
 * events in its constructor and unsubscribes in its destructor. Each event, each show and some
 * resizes call Rebuild, which discards the controls made last time, creates new ones and lets
 * FitRows size the scroll area. Tick boxes keep a collection code and history links an index, both
 * resolved again when clicked.
 */
#include "app/formStartPage.h"

#include "app/dialogLocateRawDataFile.h"
#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitGuarded.h"
#include "ui/unitLinkLabel.h"
#include "ui/unitPathShortening.h"
#include "ui/unitUiResources.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitCommandProcessor.h"
#include "validation/unitFileHistory.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitVersionInfo.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Null collections count as none ticked; the loop stops at the first enabled collection.
bool IsAnyCollectionEnabled(TPlyxValidationSystem& System) {
    TRawDataCollectionsValdrix* Collections = System.DataCollections();
    if (!Collections)
        return false;
    for (int Index = 0; Index < Collections->GetCount(); ++Index)
        if (Collections->GetItem(Index).IsCollectionEnabled())
            return true;
    return false;
}

void ChooseFileAndValidate(TPlyxValidationSystem& System, QWidget* Parent, const QString& Question) {
    // Checked first, so with no collection ticked the user is neither asked Question nor shown the
    // dialog.
    if (!IsAnyCollectionEnabled(System)) {
        Prompter().Information(QStringLiteral("Please tick at least one data specification!"));
        return;
    }
    // Decided before the dialog runs; refusing Question leaves the current results untouched.
    const bool Loaded = System.CurrentFile() != nullptr;
    if (Loaded && !Prompter().Confirm(Question))
        return;
    // The busy indication covers only the construction of the dialog and is cleared before it runs
    // modally.
    ProgressStatus.SetBusy(true);
    TdlgLocateRawDataFile Dialog(System, Parent);
    ProgressStatus.SetBusy(false);
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return;
    // The close command is queued before the process command, so the loaded file is closed before
    // the new one is validated; cancelling the dialog queues neither.
    if (Loaded)
        System.CommandProcessor().AddCommand(std::make_unique<TCloseFileCommand>(&System));
    System.CommandProcessor().AddCommand(std::make_unique<TProcessFileCommand>(
        FileNameBytes(Dialog.GetFileName()), DataBytes(Dialog.GetCollectionCode()), &System));
}

// Does nothing during a validation or for an index without a history item; unlike
// ChooseFileAndValidate it does not check that any collection is ticked.
void RevalidateHistoryEntry(TPlyxValidationSystem& System, int Index) {
    if (System.Processing())
        return;
    TFileHistoryItem* Item = System.GetFileHistory().GetItem(Index);
    if (!Item)
        return;
    // The name and code are copied out of the history item before anything is queued, so no later
    // step reads through Item.
    const std::string FileName = Item->GetFileName();
    const std::string Code = Item->GetDataCollection();
    if (System.CurrentFile()) {
        if (!Prompter().Confirm(QStringLiteral("Clear validation results?")))
            return;
        System.CommandProcessor().AddCommand(std::make_unique<TCloseFileCommand>(&System));
    }
    System.CommandProcessor().AddCommand(std::make_unique<TProcessFileCommand>(FileName, Code, &System));
}

QString StartPageVersionText() {
    const TVersionInfo Info = VersionInfoFunctions::GetBuiltVersionInfo();
    const QString Product = Info.DataGroup.empty() ? QString::fromStdString(Info.ProductName) : QString();
    return Product + QStringLiteral(", Version ") +
           QStringList{QString::fromStdString(Info.Major), QString::fromStdString(Info.Minor),
                       QString::fromStdString(Info.Release), QString::fromStdString(Info.Build)}
               .join(QLatin1Char('.'));
}

// Builds the fixed parts top to bottom: the caption and developer button, the scroll area for the
// specification rows, the recent-files caption and layout, the choose link, and the footer with
// the images and version; the per-collection rows and recent links come from Rebuild.
TfrmStartPage::TfrmStartPage(TPlyxValidationSystem& System, QWidget* Parent)
    : QWidget(Parent), FSystem(System) {
    setObjectName(QStringLiteral("frmStartPage"));
    setWindowTitle(QStringLiteral("Start Page"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumHeight(360);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(10, 10, 10, 5);
    auto* Top = new QHBoxLayout();
    FSpecificationsCaption = new QLabel(QStringLiteral("Specifications found for:"), this);
    FSpecificationsCaption->setObjectName(QStringLiteral("lblSpecificationsLoadedFor"));
    QFont Bold = FSpecificationsCaption->font();
    Bold.setBold(true);
    FSpecificationsCaption->setFont(Bold);
    Top->addWidget(FSpecificationsCaption, 1);
    FDeveloper = new QPushButton(QStringLiteral("Developer Facilities"), this);
    FDeveloper->setObjectName(QStringLiteral("btnDeveloperFacilities"));
    // Shown only in development mode and disabled until SetDeveloperFacilities hands over a
    // non-empty function.
    FDeveloper->setVisible(System.DevelopmentMode());
    FDeveloper->setEnabled(false);
    Top->addWidget(FDeveloper, 0, Qt::AlignTop);
    Layout->addLayout(Top);

    FSpecifications = new QScrollArea(this);
    FSpecifications->setObjectName(QStringLiteral("ScrollBoxLoadedSpecifications"));
    // The rows widget follows the scroll area's width with no horizontal scroll bar; the area's
    // height is set by FitRows.
    FSpecifications->setWidgetResizable(true);
    FSpecifications->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSpecifications->setFrameShape(QFrame::NoFrame);
    FSpecifications->setBackgroundRole(QPalette::Base);
    auto* RowsWidget = new QWidget(FSpecifications);
    RowsWidget->setBackgroundRole(QPalette::Base);
    FRows = new QVBoxLayout(RowsWidget);
    FRows->setContentsMargins(0, 0, 0, 0);
    FRows->setSpacing(0);
    FSpecifications->setWidget(RowsWidget);
    Layout->addWidget(FSpecifications, 0);

    Layout->addSpacing(10);
    FRecentCaption = new QLabel(QStringLiteral("Last validated file/s (click on file to re-validate)"), this);
    FRecentCaption->setObjectName(QStringLiteral("lblLastValidatedFileCaption"));
    FRecentCaption->setFont(Bold);
    QPalette Green = FRecentCaption->palette();
    Green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    FRecentCaption->setPalette(Green);
    Layout->addWidget(FRecentCaption);
    // Recent-file links are parented to the page, not to the rows widget, so FitRows leaves them
    // out of the row height.
    FRecent = new QVBoxLayout();
    FRecent->setSpacing(3);
    FRecent->setContentsMargins(0, 3, 0, 0);
    Layout->addLayout(FRecent);
    Layout->addSpacing(10);
    FChoose = new TLinkLabel(QString(), this);
    FChoose->setObjectName(QStringLiteral("lblChoose"));
    QFont Large = FChoose->font();
    Large.setBold(true);
    Large.setPixelSize(18);
    FChoose->setFont(Large);
    Layout->addWidget(FChoose, 0, Qt::AlignLeft);
    Layout->addStretch(1);

    auto* Bottom = new QHBoxLayout();
    auto* Korvane = new QLabel(this);
    Korvane->setObjectName(QStringLiteral("ImageKorvane"));
    Korvane->setPixmap(ImageKorvane());
    Bottom->addWidget(Korvane, 0, Qt::AlignBottom);
    FVersion = new QLabel(StartPageVersionText(), this);
    FVersion->setObjectName(QStringLiteral("lblVersion"));
    Bottom->addWidget(FVersion, 0, Qt::AlignBottom);
    Bottom->addStretch(1);
    auto* Plyx = new QLabel(this);
    Plyx->setObjectName(QStringLiteral("ImagePlyx"));
    Plyx->setPixmap(ImagePlyx());
    Bottom->addWidget(Plyx, 0, Qt::AlignBottom);
    Layout->addLayout(Bottom);

    connect(FChoose, &TLinkLabel::clicked, this, [this] {
        Guarded([this] {
            ChooseFileAndValidate(FSystem, this, QStringLiteral("Clear current validation results?"));
        });
    });
    connect(FDeveloper, &QPushButton::clicked, this, [this] {
        if (FOpenDeveloperFacilities)
            Guarded([this] { FOpenDeveloperFacilities(*this); });
    });
    // Subscribing before the first Rebuild makes later metadata-path and history changes rebuild
    // the page.
    Subscribe(true);
    Rebuild();
}

TfrmStartPage::~TfrmStartPage() {
    // Subscribe builds the handler the same way, from Changed and this, both when adding and when
    // removing.
    Subscribe(false);
}

void TfrmStartPage::Subscribe(bool On) {
    const TNotifyEvent Handler(&TfrmStartPage::Changed, this);
    if (On) {
        FSystem.MetadataPathChanged.Add(Handler);
        FSystem.GetFileHistory().HistoryChanged.Add(Handler);
    } else {
        FSystem.MetadataPathChanged.Remove(Handler);
        FSystem.GetFileHistory().HistoryChanged.Remove(Handler);
    }
}

void TfrmStartPage::SetDeveloperFacilities(std::function<void(QWidget& Page)> Open) {
    FOpenDeveloperFacilities = std::move(Open);
    // An empty function disables the button again.
    FDeveloper->setEnabled(FOpenDeveloperFacilities != nullptr);
}

// Any subscribed event rebuilds the whole page; the sender is not used.
void TfrmStartPage::Changed(void*) {
    Rebuild();
}

void TfrmStartPage::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    Rebuild();
}

void TfrmStartPage::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A width change re-shortens the recent paths by rebuilding, but only when some are shown;
    // otherwise only the scroll area height is refitted.
    if (FShortenedWidth != width() && !FRecentNames.empty())
        Rebuild();
    else
        FitRows();
}

void TfrmStartPage::FitRows() {
    // The rows scroll only when they leave too little room for the rest of the page.
    int RowsHeight = 0;
    // Only controls parented to the rows widget, the specification rows, are summed.
    for (QWidget* Control : FCreatedControls)
        if (Control->parentWidget() == FSpecifications->widget())
            RowsHeight += Control->sizeHint().height();
    // Room reserves 260 pixels for the rest of the page plus 24 per recent file, never below 60.
    // With height 500 and 4 recent files Room is 500 - 260 - 96 = 144. Rows needing 200 pixels
    // then get 144 and a framed, scrolling box, while rows needing 100 get 102 and no frame.
    const int Room = std::max(60, height() - 260 - static_cast<int>(FRecentNames.size()) * 24);
    FSpecifications->setFixedHeight(std::min(RowsHeight + 2, Room));
    FSpecifications->setFrameShape(RowsHeight + 2 > Room ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TfrmStartPage::Rebuild() {
    // Each control is hidden and detached at once so it leaves the page now, while deletion waits
    // for the event loop.
    for (QWidget* Control : FCreatedControls) {
        // Later, not now: the control may be the one whose click led here.
        Control->hide();
        Control->setParent(nullptr);
        Control->deleteLater();
    }
    FCreatedControls.clear();
    FRecentNames.clear();
    QWidget* RowsWidget = FSpecifications->widget();

    // Without collections no rows are made, but the history part still runs.
    if (TRawDataCollectionsValdrix* Collections = FSystem.DataCollections())
        for (int Index = 0; Index < Collections->GetCount(); ++Index) {
            TRawDataCollectionValdrix& Collection = Collections->GetItem(Index);
            auto* Row = new QWidget(RowsWidget);
            auto* RowLayout = new QHBoxLayout(Row);
            RowLayout->setContentsMargins(2, 1, 10, 1);
            auto* Tick = new QCheckBox(Row);
            Tick->setObjectName(QStringLiteral("chkLoadedSpecificationAvailable"));
            Tick->setToolTip(QStringLiteral("Tick the specification to make it available"));
            Tick->setChecked(Collection.IsCollectionEnabled());
            Tick->setProperty("row", Index);
            QString Text =
                QStringLiteral("%1 (%2)").arg(DataText(Collection.Description), DataText(Collection.Code));
            // The version is appended only when present, giving "Description (Code)" or
            // "Description (Code) Version".
            if (!Collection.VersionString.empty())
                Text += QLatin1Char(' ') + DataText(Collection.VersionString);
            auto* Description = new TLinkLabel(Text, Row);
            Description->setObjectName(QStringLiteral("lblLoadedSpecificationDescription"));
            Description->setForegroundRole(QPalette::WindowText);
            Description->setToolTip(Text);
            RowLayout->addWidget(Tick);
            RowLayout->addWidget(Description, 1);
            FRows->addWidget(Row);
            Row->show();
            FCreatedControls.push_back(Row);
            // The lambda keeps the code, not Collection, and looks it up in the current
            // collections when toggled; a code no longer found changes nothing.
            const std::string Code = Collection.Code;
            connect(Tick, &QCheckBox::toggled, this, [this, Code](bool Checked) {
                Guarded([&] {
                    if (TRawDataCollectionsValdrix* Now = FSystem.DataCollections())
                        if (TRawDataCollectionValdrix* Found = Now->FindByCode(Code))
                            Found->SetCollectionEnabled(Checked);
                });
            });
            // Clicking the description flips the tick, which emits toggled and so updates the
            // collection as well.
            connect(Description, &TLinkLabel::clicked, Tick, &QCheckBox::toggle);
        }

    TFileHistoryList& History = FSystem.GetFileHistory();
    // At most four history entries are shown.
    const int Count = std::min(History.GetCount(), 4);
    FRecentCaption->setVisible(Count > 0);
    // Paths are shortened to the page width minus 50, never below 200; the width is remembered so
    // resizeEvent can tell when to rebuild.
    const int Width = std::max(200, width() - 20 - 30);
    FShortenedWidth = width();
    for (int Index = 0; Index < Count; ++Index) {
        TFileHistoryItem* Item = History.GetItem(Index);
        // A missing item is skipped, but later labels still use their own loop index, so each
        // label keeps its history index.
        if (!Item)
            continue;
        const QString Name = FileNameText(Item->GetFileName());
        const QString Code = DataText(Item->GetDataCollection());
        auto* Label = new TLinkLabel(QString(), this);
        Label->setObjectName(QStringLiteral("lblLastValidatedFile"));
        Label->setText(
            QStringLiteral("%1 (%2 data)").arg(ShortenPath(Name, Label->fontMetrics(), Width), Code));
        Label->setToolTip(Name);
        Label->setProperty("historyIndex", Index);
        FRecent->addWidget(Label, 0, Qt::AlignLeft);
        Label->show();
        FCreatedControls.push_back(Label);
        FRecentNames.push_back(Name);
        connect(Label, &TLinkLabel::clicked, this,
                [this, Index] { Guarded([&] { RevalidateHistoryEntry(FSystem, Index); }); });
    }
    // The wording follows Count, the number of entries considered, not the number of labels
    // actually created.
    FChoose->setText(Count == 0 ? QStringLiteral("Choose a file to validate...")
                                : QStringLiteral("Choose another file to validate..."));
    // Runs after the rows exist, since FitRows sums their size hints.
    FitRows();
}

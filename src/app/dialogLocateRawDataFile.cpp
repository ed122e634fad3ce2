/*
 * Lets the user pick a data file and the data collection to validate it with, on two tabs. The
 * first tab is a file browser: one file-system model feeds a list view and a details view stacked
 * together, with a Look-in chain, Up, recent folders and a File Name edit; FFolder, set only by
 * GoToFolder, is the folder every relative name is resolved against. Next checks the file and
 * moves to the second tab, which lists the enabled collections, or validates at once when there is
 * only one. Validate needs a selected collection, stores the shown folder as "LastOpenPath" and
 * accepts. TdlgChooseDataCollection reuses the same collection list alone, with an optional list
 * of the files being asked about.
 */
#include "app/dialogLocateRawDataFile.h"

#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitPathShortening.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitFileHistory.h"
#include "validation/unitPlyxValidator.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Strips trailing slashes but keeps a lone "/": "/home/u//" becomes "/home/u".
QString WithoutTrailingDelimiter(QString Folder) {
    while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/')))
        Folder.chop(1);
    return Folder;
}

// Adds a slash only when Folder lacks one: ("/home/u", "a.csv") gives "/home/u/a.csv", and ("/",
// "a.csv") gives "/a.csv".
QString Joined(const QString& Folder, const QString& Name) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

} // namespace

// Appends to List and Codes in step, so row i of the list has code Codes[i] when both start empty;
// GetCollectionCode and GetSelectedCollectionCode rely on this. With no collections object nothing
// is added and no width is set.
void FillEnabledCollections(TPlyxValidationSystem& System, QListWidget& List, QStringList& Codes) {
    TRawDataCollectionsValdrix* Collections = System.DataCollections();
    if (!Collections)
        return;
    for (int Index = 0; Index < Collections->GetCount(); ++Index) {
        TRawDataCollectionValdrix& Collection = Collections->GetItem(Index);
        if (!Collection.IsCollectionEnabled())
            continue;
        Codes << DataText(Collection.Code);
        List.addItem(
            QStringLiteral("%1 (%2)").arg(DataText(Collection.Description), DataText(Collection.Code)));
    }
    // Wide enough for whole names, whose ends tell collections apart; past the screen's width a name
    // loses its middle rather than its code.
    const QFontMetrics Metrics(List.font());
    int Widest = 0;
    for (int Row = 0; Row < List.count(); ++Row)
        Widest = std::max(Widest, Metrics.horizontalAdvance(List.item(Row)->text()));
    // The room besides the text: the frame on both sides, a vertical scroll bar and 16 pixels of
    // margin; with a widest entry of 300, a 1-pixel frame and a 16-pixel bar, the minimum width is
    // 300 + 2 + 16 + 16 = 334.
    const int Chrome = 2 * List.frameWidth() + List.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    const QScreen* Screen = List.screen();
    // On a 1920-pixel-wide screen the limit is 1880; without a screen it is 1000.
    const int Limit = Screen ? Screen->availableGeometry().width() - 40 : 1000;
    List.setMinimumWidth(std::min(Widest + Chrome, Limit));
    List.setTextElideMode(Qt::ElideMiddle);
}

TdlgLocateRawDataFile::TdlgLocateRawDataFile(TPlyxValidationSystem& System, QWidget* Parent)
    : QDialog(Parent), FSystem(System) {
    setObjectName(QStringLiteral("dlgLocateRawDataFile"));
    setWindowTitle(QStringLiteral("Choose a file to validate..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(640, 460);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pgcMain"));
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FPages);

    // Page 1: the file.
    auto* FilePage = new QWidget(FPages);
    FilePage->setObjectName(QStringLiteral("tsChooseFile"));
    auto* FileLayout = new QVBoxLayout(FilePage);
    auto* Top = new QHBoxLayout();
    Top->addWidget(new QLabel(QStringLiteral("Look in:"), FilePage));
    FLookIn = new QComboBox(FilePage);
    FLookIn->setObjectName(QStringLiteral("cmbLookIn"));
    Top->addWidget(FLookIn, 1);
    FUp = new QToolButton(FilePage);
    FUp->setObjectName(QStringLiteral("btnUp"));
    FUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    FUp->setToolTip(QStringLiteral("Up One Level"));
    Top->addWidget(FUp);
    FRecent = new QToolButton(FilePage);
    FRecent->setObjectName(QStringLiteral("btnRecentPaths"));
    FRecent->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    FRecent->setToolTip(QStringLiteral("Choose a recently used path..."));
    FRecent->setPopupMode(QToolButton::InstantPopup);
    auto* RecentMenu = new QMenu(FRecent);
    RecentMenu->setObjectName(QStringLiteral("pmRecentPaths"));
    FRecent->setMenu(RecentMenu);
    Top->addWidget(FRecent);
    FViewMenu = new QToolButton(FilePage);
    FViewMenu->setObjectName(QStringLiteral("btnViewMenu"));
    FViewMenu->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    FViewMenu->setToolTip(QStringLiteral("View menu..."));
    FViewMenu->setPopupMode(QToolButton::InstantPopup);
    auto* ViewMenu = new QMenu(FViewMenu);
    ViewMenu->setObjectName(QStringLiteral("pmViewMenu"));
    // Each menu action captures its own copy of the style name.
    for (const char* Style : {"Tiles", "Icons", "List", "Details"}) {
        const QString Name = QString::fromLatin1(Style);
        ViewMenu->addAction(Name, this, [this, Name] { SetViewStyle(Name); });
    }
    FViewMenu->setMenu(ViewMenu);
    Top->addWidget(FViewMenu);
    FileLayout->addLayout(Top);

    FModel = new QFileSystemModel(this);
    // Hidden files are listed, "." and ".." are not; with name-filter disabling off, files that
    // fail a name filter are hidden rather than greyed.
    FModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    FModel->setNameFilterDisables(false);
    // The root path is set to the real folder by GoToFolder at the end of the constructor.
    FModel->setRootPath(QString());
    // Both views share one model and stack; only one is visible, chosen by SetViewStyle, and each
    // is given the same root index.
    FViews = new QStackedWidget(FilePage);
    FList = new QListView(FViews);
    FList->setObjectName(QStringLiteral("lvFiles"));
    FList->setModel(FModel);
    FList->setViewMode(QListView::ListMode);
    FList->setFlow(QListView::TopToBottom);
    FList->setWrapping(true);
    FList->setResizeMode(QListView::Adjust);
    FDetails = new QTreeView(FViews);
    FDetails->setObjectName(QStringLiteral("tvFiles"));
    FDetails->setModel(FModel);
    FDetails->setRootIsDecorated(false);
    FDetails->setItemsExpandable(false);
    FViews->addWidget(FList);
    FViews->addWidget(FDetails);
    FileLayout->addWidget(FViews, 1);
    for (QAbstractItemView* View :
         {static_cast<QAbstractItemView*>(FList), static_cast<QAbstractItemView*>(FDetails)}) {
        // Activating a folder opens it and activating a file selects it and moves on; a single
        // click only selects.
        connect(View, &QAbstractItemView::activated, this, &TdlgLocateRawDataFile::ItemActivated);
        connect(View, &QAbstractItemView::doubleClicked, this, &TdlgLocateRawDataFile::ItemActivated);
        connect(View, &QAbstractItemView::clicked, this, &TdlgLocateRawDataFile::ItemSelected);
    }

    auto* NameRow = new QHBoxLayout();
    NameRow->addWidget(new QLabel(QStringLiteral("File Name:"), FilePage));
    FFileName = new QLineEdit(FilePage);
    FFileName->setObjectName(QStringLiteral("txtFileName"));
    // Return and Enter in the file name are handled by eventFilter, so they reach EnterInFileName
    // rather than a default button.
    FFileName->installEventFilter(this);
    NameRow->addWidget(FFileName, 1);
    FileLayout->addLayout(NameRow);
    auto* FileButtons = new QHBoxLayout();
    FileButtons->addStretch(1);
    FNext = new QPushButton(QStringLiteral("&Next"), FilePage);
    FNext->setObjectName(QStringLiteral("btnNext"));
    // With auto-default off, focusing Next or the first Cancel does not make it the button Enter
    // presses.
    FNext->setAutoDefault(false);
    auto* Cancel1 = new QPushButton(QStringLiteral("&Cancel"), FilePage);
    Cancel1->setObjectName(QStringLiteral("btnCancel1"));
    Cancel1->setAutoDefault(false);
    FileButtons->addWidget(FNext);
    FileButtons->addWidget(Cancel1);
    FileLayout->addLayout(FileButtons);
    FPages->addTab(FilePage, QStringLiteral("1) Choose File..."));

    // Page 2: the data format.
    auto* FormatPage = new QWidget(FPages);
    FormatPage->setObjectName(QStringLiteral("tsChooseDataFormat"));
    auto* FormatLayout = new QVBoxLayout(FormatPage);
    auto* Confirmation = new QGroupBox(QStringLiteral("Confirmation"), FormatPage);
    auto* ConfirmationLayout = new QHBoxLayout(Confirmation);
    ConfirmationLayout->addWidget(new QLabel(QStringLiteral("File Name:"), Confirmation));
    FConfirmation = new QLabel(Confirmation);
    FConfirmation->setObjectName(QStringLiteral("lblConfFileName"));
    FConfirmation->setTextFormat(Qt::PlainText);
    // An ignored horizontal size policy keeps a long path from widening the dialog;
    // UpdateConfirmation shortens the path to fit instead.
    FConfirmation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ConfirmationLayout->addWidget(FConfirmation, 1);
    FormatLayout->addWidget(Confirmation);
    auto* DataFile = new QGroupBox(QStringLiteral("Data File"), FormatPage);
    auto* DataFileLayout = new QVBoxLayout(DataFile);
    FDataFormats = new QListWidget(DataFile);
    FDataFormats->setObjectName(QStringLiteral("lstDataFormats"));
    DataFileLayout->addWidget(FDataFormats);
    FormatLayout->addWidget(DataFile, 1);
    auto* FormatButtons = new QHBoxLayout();
    FormatButtons->addStretch(1);
    FValidate = new QPushButton(QStringLiteral("&Validate"), FormatPage);
    FValidate->setObjectName(QStringLiteral("btnValidate"));
    FValidate->setDefault(true);
    auto* Cancel2 = new QPushButton(QStringLiteral("&Cancel"), FormatPage);
    Cancel2->setObjectName(QStringLiteral("btnCancel2"));
    FormatButtons->addWidget(FValidate);
    FormatButtons->addWidget(Cancel2);
    FormatLayout->addLayout(FormatButtons);
    FPages->addTab(FormatPage, QStringLiteral("2) Choose Data Format..."));

    // A single-shot 10 ms timer runs ApplyFilter; each keystroke restarts it, so the name filter
    // is applied once typing pauses, and showEvent starts it once after showing.
    FAfterShow = new QTimer(this);
    FAfterShow->setObjectName(QStringLiteral("tmrAfterShow"));
    FAfterShow->setSingleShot(true);
    FAfterShow->setInterval(10);
    connect(FAfterShow, &QTimer::timeout, this, &TdlgLocateRawDataFile::ApplyFilter);

    connect(Cancel1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Cancel2, &QPushButton::clicked, this, &QDialog::reject);
    connect(FNext, &QPushButton::clicked, this, &TdlgLocateRawDataFile::Next);
    connect(FValidate, &QPushButton::clicked, this, &TdlgLocateRawDataFile::Validate);
    connect(FDataFormats, &QListWidget::itemDoubleClicked, this, [this] { Validate(); });
    // cdUp fails at the root, and then Up does nothing.
    connect(FUp, &QToolButton::clicked, this, [this] {
        QDir Parent(FFolder);
        if (Parent.cdUp())
            GoToFolder(Parent.absolutePath());
    });
    // Each Look-in entry carries its absolute path as item data.
    connect(FLookIn, &QComboBox::activated, this,
            [this](int Index) { GoToFolder(FLookIn->itemData(Index).toString()); });
    // textEdited fires on user edits only, so the setText calls in ItemSelected and
    // EnterInFileName neither restart the filter timer nor run this.
    connect(FFileName, &QLineEdit::textEdited, this, [this] {
        FAfterShow->start();
        UpdateConfirmation();
    });
    // Entering the second tab (index 1) by clicking it goes through the same file check as Next,
    // silently; on failure the first tab comes back. Each entry clears the format selection, so a
    // format must be chosen again.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int Index) {
        if (Index != 1)
            return;
        if (!CheckFile(false)) {
            FPages->setCurrentIndex(0);
            return;
        }
        FDataFormats->clearSelection();
        FDataFormats->setCurrentRow(-1);
        UpdateConfirmation();
    });

    // With exactly one collection it is preselected and the second tab hidden; Next takes
    // Validate's caption, and Next() calls Validate directly.
    FillEnabledCollections(System, *FDataFormats, FCollectionCodes);
    if (FCollectionCodes.size() == 1) {
        FSinglePage = true;
        FDataFormats->setCurrentRow(0);
        FDataFormats->item(0)->setSelected(true);
        FPages->setTabVisible(1, false);
        FNext->setText(FValidate->text());
    }

    // Recent folders are the folders of the history's files, each listed once, in history order.
    QStringList Recent;
    TFileHistoryList& History = System.GetFileHistory();
    for (int Index = 0; Index < History.GetCount(); ++Index)
        if (TFileHistoryItem* Item = History.GetItem(Index)) {
            const QString Folder = QFileInfo(FileNameText(Item->GetFileName())).absolutePath();
            if (!Recent.contains(Folder))
                Recent << Folder;
        }
    for (const QString& Folder : Recent)
        RecentMenu->addAction(Folder, this, [this, Folder] { GoToFolder(WithoutTrailingDelimiter(Folder)); });
    FRecent->setEnabled(!Recent.isEmpty());

    // The start folder is the user option "LastOpenPath" when it names an existing folder,
    // otherwise the home folder.
    QString Start = WithoutTrailingDelimiter(FileNameText(System.ReadUserOption("LastOpenPath", "")));
    if (Start.isEmpty() || !QFileInfo(Start).isDir())
        Start = QDir::homePath();
    GoToFolder(Start);
    SetViewStyle(QStringLiteral("List"));
}

TdlgLocateRawDataFile::~TdlgLocateRawDataFile() = default;

// Fills Look-in with FFolder and each of its ancestors up to the root, then the home folder unless
// the chain already holds it; for "/home/u/data" the entries are "/home/u/data", "/home/u",
// "/home", "/" and no separate home entry when home is "/home/u".
void TdlgLocateRawDataFile::FillLookIn() {
    FLookIn->clear();
    QDir Folder(FFolder);
    for (;;) {
        FLookIn->addItem(style()->standardIcon(QStyle::SP_DirIcon), Folder.absolutePath(),
                         Folder.absolutePath());
        // The loop ends at the root, or earlier when cdUp fails, so it cannot run forever.
        if (Folder.isRoot() || !Folder.cdUp())
            break;
    }
    const QString Home = QDir::homePath();
    if (FLookIn->findData(Home) < 0)
        FLookIn->addItem(style()->standardIcon(QStyle::SP_DirHomeIcon), Home, Home);
    FLookIn->setCurrentIndex(0);
}

// A missing or empty folder is ignored and the shown folder kept. The file name text is kept, but
// the folder of the last selected item is dropped, since it belonged to the previous folder.
void TdlgLocateRawDataFile::GoToFolder(const QString& Folder) {
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return;
    FFolder = QDir(Folder).absolutePath();
    const QModelIndex Root = FModel->setRootPath(FFolder);
    FList->setRootIndex(Root);
    FDetails->setRootIndex(Root);
    FSelectedFolder.clear();
    FillLookIn();
    UpdateConfirmation();
}

// Any name other than "Details", "Tiles" or "Icons" gives the plain list.
void TdlgLocateRawDataFile::SetViewStyle(const QString& Style) {
    if (Style == QLatin1String("Details")) {
        FViews->setCurrentWidget(FDetails);
        return;
    }
    FViews->setCurrentWidget(FList);
    if (Style == QLatin1String("Tiles")) {
        FList->setViewMode(QListView::IconMode);
        FList->setIconSize(QSize(48, 48));
        // The fixed grid cell keeps tiles aligned; List resets it to an empty size so rows size
        // themselves.
        FList->setGridSize(QSize(180, 64));
    } else if (Style == QLatin1String("Icons")) {
        FList->setViewMode(QListView::IconMode);
        FList->setIconSize(QSize(32, 32));
        FList->setGridSize(QSize(96, 64));
    } else {
        FList->setViewMode(QListView::ListMode);
        FList->setIconSize(QSize(16, 16));
        FList->setGridSize(QSize());
        FList->setFlow(QListView::TopToBottom);
        FList->setWrapping(true);
    }
}

QAbstractItemView* TdlgLocateRawDataFile::CurrentView() const {
    return FViews->currentWidget() == FDetails ? static_cast<QAbstractItemView*>(FDetails)
                                               : static_cast<QAbstractItemView*>(FList);
}

// Only text starting with '*' becomes a name filter: "*.csv" hides every other file, while
// "data*.csv" or a plain name clears the filter and shows all files.
void TdlgLocateRawDataFile::ApplyFilter() {
    const QString Text = FFileName->text();
    if (Text.startsWith(QLatin1Char('*')))
        FModel->setNameFilters({Text});
    else
        FModel->setNameFilters({});
}

// Names starting with "/" are kept, "~/x" becomes the home folder plus "/x", and anything else is
// taken relative to FFolder; a bare "~" is a name inside FFolder.
QString TdlgLocateRawDataFile::Resolve(const QString& Name) const {
    if (Name.startsWith(QLatin1Char('/')))
        return Name;
    if (Name.startsWith(QLatin1String("~/")))
        return QDir::homePath() + Name.mid(1);
    return Joined(FFolder, Name);
}

// Text with a slash is resolved and cleaned: with FFolder "/home/u", "../d/f.csv" gives
// "/home/d/f.csv". A bare name goes in the folder of the last selected item, or else in FFolder.
QString TdlgLocateRawDataFile::GetFileName() const {
    const QString Text = FFileName->text();
    if (Text.contains(QLatin1Char('/')))
        return QDir::cleanPath(Resolve(Text));
    if (!FSelectedFolder.isEmpty())
        return Joined(FSelectedFolder, Text);
    return Joined(FFolder, Text);
}

// A collection counts only when the current row is also selected; clearSelection alone would leave
// a current row behind.
QString TdlgLocateRawDataFile::GetCollectionCode() const {
    const int Row = FDataFormats->currentRow();
    if (Row < 0 || !FDataFormats->item(Row)->isSelected() || Row >= FCollectionCodes.size())
        return QString();
    return FCollectionCodes[Row];
}

// Three states: no name (red), an existing file (its shortened full name in the normal text
// colour) and a name that is not a file (red).
void TdlgLocateRawDataFile::UpdateConfirmation() {
    QPalette Palette = FConfirmation->palette();
    if (FFileName->text().isEmpty()) {
        FConfirmation->setText(QStringLiteral("No file has been selected."));
        Palette.setColor(QPalette::WindowText, Qt::red);
    } else if (QFileInfo(GetFileName()).isFile()) {
        // Before the label is laid out its width can be tiny, so at least 200 pixels are allowed
        // for the path.
        const int Width = std::max(FConfirmation->width(), 200);
        FConfirmation->setText(ShortenPath(GetFileName(), FConfirmation->fontMetrics(), Width));
        // The dialog's own text colour replaces a red left by an earlier fault.
        Palette.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    } else {
        FConfirmation->setText(QStringLiteral("Specified file doesn't exist."));
        Palette.setColor(QPalette::WindowText, Qt::red);
    }
    FConfirmation->setPalette(Palette);
}

// Uses the same tests as UpdateConfirmation; returns true without a message when the file exists.
bool TdlgLocateRawDataFile::CheckFile(bool Messages) {
    QString Fault;
    if (FFileName->text().isEmpty())
        Fault = QStringLiteral("No file has been selected.");
    else if (!QFileInfo(GetFileName()).isFile())
        Fault = QStringLiteral("Specified file doesn't exist. Please select another.");
    if (Fault.isEmpty())
        return true;
    if (Messages)
        Prompter().Information(Fault);
    return false;
}

// Next only proceeds with an existing file; with one collection it validates at once.
void TdlgLocateRawDataFile::Next() {
    if (!CheckFile(true))
        return;
    if (!FSinglePage)
        FPages->setCurrentIndex(1);
    else
        Validate();
}

// The folder stored is the folder shown, not the chosen file's folder, and it is stored only when
// the dialog accepts.
void TdlgLocateRawDataFile::Validate() {
    if (GetCollectionCode().isEmpty()) {
        Prompter().Information(QStringLiteral("No data format has been selected."));
        return;
    }
    FSystem.WriteUserOption("LastOpenPath", FileNameBytes(FFolder));
    accept();
}

// A click on empty space (an invalid index) clears both the name and the selected folder; a folder
// click records its parent folder but leaves the name empty.
void TdlgLocateRawDataFile::ItemSelected(const QModelIndex& Index) {
    if (!Index.isValid()) {
        FSelectedFolder.clear();
        FFileName->clear();
    } else {
        const QFileInfo Info = FModel->fileInfo(Index);
        FSelectedFolder = Info.absolutePath();
        FFileName->setText(Info.isDir() ? QString() : Info.fileName());
    }
    UpdateConfirmation();
}

// Activating a folder opens it; activating a file selects it and runs Next, which checks it and
// moves on or validates.
void TdlgLocateRawDataFile::ItemActivated(const QModelIndex& Index) {
    if (!Index.isValid())
        return;
    const QFileInfo Info = FModel->fileInfo(Index);
    if (Info.isDir()) {
        GoToFolder(Info.absoluteFilePath());
        return;
    }
    ItemSelected(Index);
    Next();
}

// On Return: a file is opened from its own folder when that differs from the shown one (the edit
// keeping only the bare name) and Next runs; an existing folder other than the shown one is opened
// and the name cleared. Anything else, such as "*.csv" or a missing name, does nothing here.
void TdlgLocateRawDataFile::EnterInFileName() {
    const QString Name = FFileName->text();
    if (Name.isEmpty())
        return;
    const QFileInfo Info(Resolve(Name));
    if (Info.isFile()) {
        const QString Folder = Info.absolutePath();
        if (QFileInfo(Folder).isDir() && Folder != FFolder) {
            GoToFolder(Folder);
            FFileName->setText(Info.fileName());
        }
        Next();
    } else if (Info.isDir() && QDir(Info.absoluteFilePath()).absolutePath() != FFolder) {
        GoToFolder(Info.absoluteFilePath());
        FFileName->clear();
    }
}

// Returning true consumes the key, so no other Return or Enter handling runs for the edit.
bool TdlgLocateRawDataFile::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FFileName && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            EnterInFileName();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Starts the filter timer once the dialog is shown, so a '*' pattern already in the edit takes
// effect.
void TdlgLocateRawDataFile::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FAfterShow->start();
}

// Lists the enabled collections alone; the file label stays hidden until AskFor names at least one
// file.
TdlgChooseDataCollection::TdlgChooseDataCollection(TPlyxValidationSystem& System, QWidget* Parent)
    : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgChooseDataCollection"));
    setWindowTitle(QStringLiteral("Choose a data format..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* Layout = new QVBoxLayout(this);
    FFiles = new QLabel(this);
    FFiles->setObjectName(QStringLiteral("lblFiles"));
    FFiles->setTextFormat(Qt::PlainText);
    FFiles->setWordWrap(true);
    FFiles->hide();
    Layout->addWidget(FFiles);
    auto* DataFile = new QGroupBox(QStringLiteral("Data File"), this);
    auto* DataFileLayout = new QVBoxLayout(DataFile);
    FDataFormats = new QListWidget(DataFile);
    FDataFormats->setObjectName(QStringLiteral("lstDataFormats"));
    DataFileLayout->addWidget(FDataFormats);
    Layout->addWidget(DataFile, 1);
    auto* Buttons = new QHBoxLayout();
    Buttons->addStretch(1);
    auto* Select = new QPushButton(QStringLiteral("&Select"), this);
    Select->setObjectName(QStringLiteral("btnSelect"));
    Select->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons->addWidget(Select);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    connect(Select, &QPushButton::clicked, this, &TdlgChooseDataCollection::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FDataFormats, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    FillEnabledCollections(System, *FDataFormats, FCollectionCodes);
}

// The bounds check comes before item(Row), so an out-of-range row is never dereferenced.
QString TdlgChooseDataCollection::GetSelectedCollectionCode() const {
    const int Row = FDataFormats->currentRow();
    if (Row < 0 || Row >= FCollectionCodes.size() || !FDataFormats->item(Row)->isSelected())
        return QString();
    return FCollectionCodes[Row];
}

// Selects the first code equal to Code ignoring case; the selection is cleared first, so an
// unlisted code leaves nothing selected.
void TdlgChooseDataCollection::SetSelectedCollectionCode(const QString& Code) {
    FDataFormats->clearSelection();
    FDataFormats->setCurrentRow(-1);
    for (int Row = 0; Row < FCollectionCodes.size(); ++Row)
        if (FCollectionCodes[Row].compare(Code, Qt::CaseInsensitive) == 0) {
            FDataFormats->setCurrentRow(Row);
            FDataFormats->item(Row)->setSelected(true);
            return;
        }
}

// The label lists up to ten bare file names under a heading and the tool tip up to thirty full
// names; with twelve files the label ends with "    and 2 more" and the tip lists all twelve. An
// empty list hides the label.
void TdlgChooseDataCollection::AskFor(const QStringList& Files) {
    // The first Count of Names, one a line after Indent, and how many more there are.
    const auto Listed = [&Files](int Count, const QString& Indent, bool WithFolder) {
        QStringList Lines;
        for (int I = 0; I < std::min<int>(static_cast<int>(Files.size()), Count); ++I)
            Lines << Indent + (WithFolder ? Files[I] : QFileInfo(Files[I]).fileName());
        if (Files.size() > Count)
            Lines << Indent + QStringLiteral("and %1 more").arg(Files.size() - Count);
        return Lines.join(QLatin1Char('\n'));
    };
    const QString Heading =
        Files.size() == 1 ? QStringLiteral("Choose the data format of this file:")
                          : QStringLiteral("Choose the data format of these %1 files:").arg(Files.size());
    FFiles->setText(Heading + QLatin1Char('\n') + Listed(10, QStringLiteral("    "), false));
    FFiles->setToolTip(Listed(30, QString(), true));
    FFiles->setVisible(!Files.isEmpty());
}

// Select and a double click both come here, so the dialog closes only with a collection selected.
void TdlgChooseDataCollection::accept() {
    if (GetSelectedCollectionCode().isEmpty()) {
        Prompter().Information(QStringLiteral("No data format has been selected."));
        return;
    }
    QDialog::accept();
}

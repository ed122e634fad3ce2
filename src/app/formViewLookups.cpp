/*
 * Browses the lookup tables of the data collections. The constructor moves the inherited grid into
 * a splitter behind a tree with one bold node per collection and one child per lookup file. Each
 * child carries its collection index and its file name in item roles. Picking a child calls
 * ChooseNode, which loads that file into a dataset, points the grid at it and only then frees the
 * previous table. ApplyStyleSheets styles the tree and its header from the current theme on top of
 * the grid's own styling.
 */
#include "app/formViewLookups.h"

#include "app/unitStyles.h"

#include "foundation/unitFieldDefs.h"
#include "foundation/unitTextCodec.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "reportlayer/unitRowSource.h"
#include "ui/unitGridView.h"

#include <QDate>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QSplitter>
#include <QTreeWidget>

#include <filesystem>

namespace {

//! The role that carries a lookup node's collection index and file name.
constexpr int cCollectionRole = Qt::UserRole + 1;
// Holds the file name exactly as listed by the collection; only file nodes get it, so ChooseNode
// uses its presence to skip collection nodes.
constexpr int cLookupRole = Qt::UserRole + 2;

// Names and descriptions are stored as Windows-1252 bytes, so they are converted to UTF-8 before
// they become a QString.
QString FromBytes(const std::string& Bytes) {
    return QString::fromUtf8(Win1252ToUtf8(Bytes));
}

} // namespace

TfrmViewLookups::TfrmViewLookups(TRawDataCollectionsValdrix& Collections, QWidget* Parent)
    : TfrmDetailGrid(Parent), FCollections(Collections) {
    setWindowTitle("View Lookups");
    SetTitle("View Lookup Files");
    SetPrintTitle(Title());

    // The tree goes to the left of the inherited grid, behind a splitter.
    QLayout* Layout = Client()->layout();
    // The grid has to leave the client layout before the splitter takes it as a child.
    Layout->removeWidget(&Grid());
    auto* Splitter = new QSplitter(Client());
    FTree = new QTreeWidget(Splitter);
    FTree->setObjectName("tvLookupData");
    FTree->setColumnCount(2);
    FTree->setHeaderLabels({"Name", "Date"});
    FTree->setColumnWidth(0, 210);
    FTree->setColumnWidth(1, 66);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setMinimumWidth(100);
    Splitter->addWidget(FTree);
    Splitter->addWidget(&Grid());
    Splitter->setSizes({280, 600});
    Layout->addWidget(Splitter);

    QFont Bold = FTree->font();
    Bold.setBold(true);
    for (int c = 0; c < Collections.GetCount(); ++c) {
        TRawDataCollectionValdrix& Collection = Collections.GetItem(c);
        auto* Node = new QTreeWidgetItem(FTree, {FromBytes(Collection.Description), QString()});
        Node->setFont(0, Bold);
        Node->setFont(1, Bold);
        const TStringList& Files = Collection.GetLookupFiles();
        for (int i = 0; i < Files.Count(); ++i) {
            TLookupFileData* Data = Files.Objects<TLookupFileData>(i);
            if (Data)
                Data->Tag = c;
            int Year = 0, Month = 0, Day = 0;
            if (Data)
                DecodeDateDays(Data->FileDate, Year, Month, Day);
            // A file without data still gets a row, but with an empty date.
            const QString Date =
                Data ? QLocale().toString(QDate(Year, Month, Day), QLocale::ShortFormat) : QString();
            auto* Child = new QTreeWidgetItem(Node, {FromBytes(Files[i]), Date});
            Child->setData(0, cCollectionRole, c);
            // The raw bytes are stored, not the converted text, because ChooseNode hands them back
            // to the collection to find the file.
            Child->setData(0, cLookupRole, QString::fromStdString(Files[i]));
        }
    }
    FTree->expandAll();
    connect(FTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* Current) { ChooseNode(Current); });
    resize(900, 600);
}

TfrmViewLookups::~TfrmViewLookups() {
    // The grid lets go of the table before the table goes.
    SetDataSet(nullptr);
}

void TfrmViewLookups::ChooseNode(QTreeWidgetItem* Item) {
    // A null item or a collection node (no file name role) leaves the shown table as it is.
    if (!Item || !Item->data(0, cLookupRole).isValid())
        return;
    const int Index = Item->data(0, cCollectionRole).toInt();
    if (Index < 0 || Index >= FCollections.GetCount())
        return;
    const std::filesystem::path File =
        FCollections.GetItem(Index).GetLookupFileName(Item->data(0, cLookupRole).toString().toStdString());
    std::error_code Error;
    // A name that is empty or does not point to an existing regular file is ignored; the error
    // code keeps filesystem errors from throwing.
    if (File.empty() || !std::filesystem::is_regular_file(File, Error))
        return;
    auto Table = std::make_unique<TXMLDataset>();
    std::filesystem::path Base = File;
    // Load is given the path without its extension, for example "dir/x.xml" becomes "dir/x".
    Table->Load(Base.replace_extension("").string());
    if (!Table->Active())
        Table->Open();
    // The grid switches to the new table first, while the old one in FTable is still alive.
    SetDataSet(std::make_unique<TMemTableRowSource>(*Table));
    // The grid shows the new table now, so the one before can go.
    FTable = std::move(Table);
}

void TfrmViewLookups::ApplyStyleSheets() {
    TfrmDetailGrid::ApplyStyleSheets();
    const TGridStyles Looks =
        GridStylesOf(Styles().GetCurrentStyleSheet(StyleSheetKinds()[2].ClassName), palette());
    QPalette Palette = palette();
    auto Set = [&Palette](QPalette::ColorGroup Group, QPalette::ColorRole Role, const QBrush& Brush) {
        // A style with no brush leaves the colour the window palette already has.
        if (Brush.style() != Qt::NoBrush)
            Palette.setBrush(Group, Role, Brush);
    };
    Set(QPalette::All, QPalette::Base, Looks.Background.Background);
    Set(QPalette::All, QPalette::Base, Looks.Content.Background);
    Set(QPalette::All, QPalette::AlternateBase, Looks.ContentOdd.Background);
    Set(QPalette::All, QPalette::Text, Looks.Content.Text);
    Set(QPalette::Active, QPalette::Highlight, Looks.Selection.Background);
    Set(QPalette::Active, QPalette::HighlightedText, Looks.Selection.Text);
    Set(QPalette::Inactive, QPalette::Highlight, Looks.Inactive.Background);
    Set(QPalette::Inactive, QPalette::HighlightedText, Looks.Inactive.Text);
    FTree->setPalette(Palette);
    // Alternating row colours are only turned on when the theme gives odd rows a background.
    FTree->setAlternatingRowColors(Looks.ContentOdd.Background.style() != Qt::NoBrush);
    FTree->setFont(Looks.Content.HasFont ? Looks.Content.Font : font());
    // The header starts again from the window palette, so the content colours set above do not
    // reach it.
    Palette = palette();
    Set(QPalette::All, QPalette::Button, Looks.Header.Background);
    Set(QPalette::All, QPalette::Window, Looks.Header.Background);
    Set(QPalette::All, QPalette::ButtonText, Looks.Header.Text);
    FTree->header()->setPalette(Palette);
    FTree->header()->setFont(Looks.Header.HasFont ? Looks.Header.Font : font());
}

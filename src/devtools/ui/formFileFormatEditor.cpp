/*
 * Edits the record types and fields of one collection's file format in a dialog: a tree of record
 * types on the left, a grid of the selected type's fields on the right, and a one-row footer of
 * totals under the grid. Both views edit a working copy of the tables built from the collection's
 * record specs. TFileFormatFieldsModel maps grid rows to positions in that copy, and
 * TreeItemChanged writes tree edits back into it. A second copy, taken at load and after each
 * save, lets closing detect changes and offer to save. Saving checks the fields, writes the tables
 * into the collection, rebuilds the tree and reselects the record type that was shown.
 */
#include "devtools/ui/formFileFormatEditor.h"

#include "app/unitExportSupport.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitTempFileManager.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "reportlayer/unitRowSource.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitGuarded.h"
#include "ui/unitUserPrompter.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The columns of the tree.
enum TTreeColumn { tcName, tcID, tcParentID, tcOccursOnce, tcShowOnLoad, tcIdentificationRule, tcCount };

// Tree rows one line high, whatever lines the identification rule holds.
class TSingleLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the width the base delegate computes but fixes the height to one font line plus six
    // pixels of padding, so a multi-line identification rule does not make its row taller.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
        Size.setHeight(Option.fontMetrics.height() + 6);
        return Size;
    }
};

// Display texts indexed by a field's Justification and DataType. data() clamps the stored value to
// 0..2 before indexing, so -1 shows as "Not Specified" or "Alpha Numeric" and 5 shows as the last
// entry.
const char* const cstrJUSTIFICATIONS[] = {"Not Specified", "Left", "Right"};
const char* const cstrDATATYPES[] = {"Alpha Numeric", "Numeric", "Date"};

} // namespace

// Holds a reference to the tables, so they must outlive the model. No record is shown until
// SetRecord is called with a positive ID.
TFileFormatFieldsModel::TFileFormatFieldsModel(TFileFormatTables& Tables, QObject* Parent)
    : QAbstractTableModel(Parent), FTables(Tables) {}

// Resets the whole model. FRows is refetched as the positions in Fields of the record's fields, or
// cleared when RecordID is zero or negative; rowCount then reports no rows at all, not even the
// new-item row.
void TFileFormatFieldsModel::SetRecord(int RecordID) {
    beginResetModel();
    FRecordID = RecordID;
    FRows = RecordID > 0 ? FTables.FieldRowsOf(RecordID) : std::vector<int>();
    endResetModel();
}

// Needed after any change to Fields that shifts positions, because FRows holds indices into Fields
// and would otherwise point at the wrong fields.
void TFileFormatFieldsModel::Reload() {
    SetRecord(FRecordID);
}

// Out-of-range rows are ignored, including the new-item row (Row == FRows.size()) and the -1 an
// invalid current index gives.
void TFileFormatFieldsModel::DeleteRow(int Row) {
    if (Row < 0 || Row >= static_cast<int>(FRows.size()))
        return;
    // Erasing shifts every later field down by one, so the cached positions go stale; Reload
    // refetches them and resets the views.
    FTables.Fields.erase(FTables.Fields.begin() + FRows[static_cast<std::size_t>(Row)]);
    Reload();
}

// Returns the sum of Size and the count of fields with a non-empty Name over the shown rows; for
// example, sizes 4, 6 and 10 with one unnamed field give {20, 2}. The new-item row is not in
// FRows, so it never counts.
std::pair<int, int> TFileFormatFieldsModel::Totals() const {
    int Size = 0, Names = 0;
    for (int Row : FRows) {
        const TFileFormatFieldRow& Field = FTables.Fields[static_cast<std::size_t>(Row)];
        Size += Field.Size;
        Names += Field.Name.empty() ? 0 : 1;
    }
    return {Size, Names};
}

// One row per field plus the trailing new-item row, so three fields give four rows. Child indexes
// have no rows because the model is flat.
int TFileFormatFieldsModel::rowCount(const QModelIndex& Parent) const {
    if (Parent.isValid() || FRecordID <= 0)
        return 0;
    return static_cast<int>(FRows.size()) + 1; // the new-item row
}

int TFileFormatFieldsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : colCount;
}

// Horizontal captions follow TColumn order. Vertical headers number the field rows from 1 and mark
// the last, new-item row with an asterisk, giving 1, 2, 3, * for three fields.
QVariant TFileFormatFieldsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    static const char* const Captions[] = {"Name",
                                           "Description",
                                           "Justification",
                                           "Start",
                                           "Size",
                                           "Data Type",
                                           "Negatives Allowed",
                                           "Mandatory",
                                           "Format",
                                           "Repetition",
                                           "LookupTable",
                                           "LookupField",
                                           "ExceptionCodeForFailedFormat"};
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < colCount)
        return QString::fromLatin1(Captions[Section]);
    if (Orientation == Qt::Vertical && Role == Qt::DisplayRole)
        return Section < static_cast<int>(FRows.size()) ? QVariant(Section + 1)
                                                        : QVariant(QStringLiteral("*"));
    return {};
}

// Justification and data type are shown but not editable in the grid. The two flag columns are
// toggled by check box rather than typed into, and every other column takes typed edits.
Qt::ItemFlags TFileFormatFieldsModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    switch (Index.column()) {
    case colJustification:
    case colDataType:
        return Flags;
    case colNegativesAllowed:
    case colMandatory:
        return Flags | Qt::ItemIsUserCheckable;
    default:
        return Flags | Qt::ItemIsEditable;
    }
}

// The new-item row has no backing field, so every role returns an empty value for it.
QVariant TFileFormatFieldsModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size()))
        return {};
    const TFileFormatFieldRow& F =
        FTables.Fields[static_cast<std::size_t>(FRows[static_cast<std::size_t>(Index.row())])];
    // Check states are reported only for the two flag columns; other columns return no check
    // state, so no box is drawn for them.
    if (Role == Qt::CheckStateRole) {
        if (Index.column() == colNegativesAllowed)
            return F.NegativesAllowed ? Qt::Checked : Qt::Unchecked;
        if (Index.column() == colMandatory)
            return F.Mandatory ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (Role != Qt::DisplayRole && Role != Qt::EditRole)
        return {};
    switch (Index.column()) {
    case colName:
        return DataText(F.Name);
    case colDescription:
        return DataText(F.Description);
    case colJustification:
        return QString::fromLatin1(cstrJUSTIFICATIONS[std::clamp(F.Justification, 0, 2)]);
    case colStart:
        return F.Start;
    case colSize:
        return F.Size;
    case colDataType:
        return QString::fromLatin1(cstrDATATYPES[std::clamp(F.DataType, 0, 2)]);
    case colFormat:
        return DataText(F.Format);
    case colRepetition:
        return F.Repetition;
    case colLookupTable:
        return DataText(F.LookupTable);
    case colLookupField:
        return DataText(F.LookupField);
    case colExceptionCode:
        return DataText(F.ExceptionCodeForFailedFormat);
    default:
        return {};
    }
}

// Rejects edits while no record type is shown. An edit in the new-item row first appends a field
// to the record and then applies the value to it, so Index.row() is valid once the insertion is
// done.
bool TFileFormatFieldsModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (!Index.isValid() || FRecordID <= 0)
        return false;
    if (Role != Qt::EditRole && Role != Qt::CheckStateRole)
        return false;
    if (Index.row() >= static_cast<int>(FRows.size())) {
        // Typing in the new-item row appends a field to the record type shown.
        const int Row = static_cast<int>(FRows.size());
        beginInsertRows({}, Row, Row);
        FTables.AppendField(FRecordID);
        // FRows is refetched from the tables after the append so the new field has a position. The
        // begin/end insert pair tells views a row appeared at the former new-item position, with a
        // fresh new-item row after it.
        FRows = FTables.FieldRowsOf(FRecordID);
        endInsertRows();
    }
    TFileFormatFieldRow& F =
        FTables.Fields[static_cast<std::size_t>(FRows[static_cast<std::size_t>(Index.row())])];
    // Computed for every column but used only by the check-box columns, where Value carries a
    // Qt::CheckState as an int.
    const bool Checked = Value.toInt() == Qt::Checked;
    switch (Index.column()) {
    case colName:
        F.Name = DataBytes(Value.toString());
        break;
    case colDescription:
        F.Description = DataBytes(Value.toString());
        break;
    case colStart:
        F.Start = Value.toInt();
        break;
    case colSize:
        F.Size = Value.toInt();
        break;
    case colNegativesAllowed:
        F.NegativesAllowed = Checked;
        break;
    case colMandatory:
        F.Mandatory = Checked;
        break;
    case colFormat:
        F.Format = DataBytes(Value.toString());
        break;
    case colRepetition:
        F.Repetition = Value.toInt();
        break;
    case colLookupTable:
        F.LookupTable = DataBytes(Value.toString());
        break;
    case colLookupField:
        F.LookupField = DataBytes(Value.toString());
        break;
    case colExceptionCode:
        F.ExceptionCodeForFailedFormat = DataBytes(Value.toString());
        break;
    // Justification, data type and any other column are refused here, matching what flags()
    // allows.
    default:
        return false;
    }
    // Signals the whole row as changed, which also recomputes the footer totals through the
    // editor's dataChanged connection.
    emit dataChanged(index(Index.row(), 0), index(Index.row(), colCount - 1));
    return true;
}

// Members are created in the initialiser list. FFields binds to FTables, which is declared before
// it and so is already constructed.
TfrmFileFormatEditor::TfrmFileFormatEditor(QWidget* Parent, TRawDataCollectionValdrix& Collection)
    : QDialog(Parent), FCollection(Collection), FTree(new QTreeView(this)),
      FTreeModel(new QStandardItemModel(this)), FGrid(new QTableView(this)),
      FFields(new TFileFormatFieldsModel(FTables, this)),
      FFooter(new QTableWidget(1, TFileFormatFieldsModel::colCount, this)) {
    setObjectName(QStringLiteral("frmFileFormatEditor"));
    setWindowTitle(QStringLiteral("File Format Editor"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 600);
    // Without record specs the working tables stay empty, so the tree is empty and the grid shows
    // nothing.
    if (Collection.RecordSpecs)
        FTables.Build(*Collection.RecordSpecs);

    FTree->setModel(FTreeModel);
    FTree->setObjectName(QStringLiteral("tvRecords"));
    FGrid->setModel(FFields);
    FGrid->setObjectName(QStringLiteral("grdFields"));
    FGrid->horizontalHeader()->setStretchLastSection(false);
    FFooter->setObjectName(QStringLiteral("grdFooter"));
    FTree->setItemDelegate(new TSingleLineDelegate(FTree));
    FFooter->horizontalHeader()->hide();
    // The footer's single vertical header label is empty, so it shows no row number. The
    // connection below keeps its header as wide as the grid's row header, so the columns line up.
    FFooter->setVerticalHeaderLabels({QString()});
    // The footer is the context, not the form: the grid hides its headers while the dialog base is taken
    // apart, after the form's own part is gone.
    connect(FGrid->verticalHeader(), &QHeaderView::geometriesChanged, FFooter,
            [Footer = FFooter, Grid = FGrid] {
                Footer->verticalHeader()->setFixedWidth(Grid->verticalHeader()->width());
            });
    FFooter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed to one row plus a small margin so the footer never scrolls vertically; horizontal
    // scrolling follows the grid's scroll bar instead.
    FFooter->setFixedHeight(FFooter->verticalHeader()->defaultSectionSize() + 4);
    FFooter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFooter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mirrors each grid column width into the footer so the totals stay under their columns.
    connect(FGrid->horizontalHeader(), &QHeaderView::sectionResized, FFooter,
            [Footer = FFooter](int Section, int, int Size) { Footer->setColumnWidth(Section, Size); });
    connect(FGrid->horizontalScrollBar(), &QScrollBar::valueChanged, FFooter->horizontalScrollBar(),
            &QScrollBar::setValue);
    // Tree edits reach the tables through TreeItemChanged. Any data change, reset or row insertion
    // in the field model recomputes the footer totals.
    connect(FTreeModel, &QStandardItemModel::itemChanged, this, &TfrmFileFormatEditor::TreeItemChanged);
    connect(FFields, &QAbstractItemModel::dataChanged, this, &TfrmFileFormatEditor::UpdateFooter);
    connect(FFields, &QAbstractItemModel::modelReset, this, &TfrmFileFormatEditor::UpdateFooter);
    connect(FFields, &QAbstractItemModel::rowsInserted, this, &TfrmFileFormatEditor::UpdateFooter);
    // The filters catch Insert in the tree and Ctrl+Delete in the grid; see eventFilter.
    FTree->installEventFilter(this);
    FGrid->installEventFilter(this);

    auto* Save = new QPushButton(QStringLiteral("Save"), this);
    Save->setObjectName(QStringLiteral("btnSave"));
    auto* Export = new QPushButton(QStringLiteral("Export"), this);
    Export->setObjectName(QStringLiteral("btnExport"));
    connect(Save, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
    connect(Export, &QPushButton::clicked, this, [this] { Guarded([this] { btnExportClick(); }); });

    auto* GridPane = new QWidget(this);
    auto* GridLayout = new QVBoxLayout(GridPane);
    GridLayout->setContentsMargins(0, 0, 0, 0);
    GridLayout->setSpacing(0);
    GridLayout->addWidget(FGrid, 1);
    GridLayout->addWidget(FFooter);
    auto* Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->addWidget(FTree);
    Splitter->addWidget(GridPane);
    Splitter->setStretchFactor(1, 2);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(Save);
    Buttons->addWidget(Export);
    Buttons->addStretch(1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Splitter, 1);
    Layout->addLayout(Buttons);

    // The tree must be built before selecting so that match() can find the first record. MarkSaved
    // comes last so the freshly built tables count as unmodified.
    BuildTree();
    if (!FTables.Records.empty())
        SelectRecord(FTables.Records.front().ID);
    MarkSaved();
}

TfrmFileFormatEditor::~TfrmFileFormatEditor() {
    // The children outlive this part of the form: nothing they signal while being taken apart may reach it.
    FTreeModel->disconnect(this);
    FFields->disconnect(this);
    // The selection model is checked before disconnecting because BuildTree connects its
    // current-change handler on it.
    if (FTree->selectionModel())
        FTree->selectionModel()->disconnect(this);
    FTree->removeEventFilter(this);
    FGrid->removeEventFilter(this);
}

// Rebuilds the whole tree from Records, one row of six items per record. Each item carries the
// record ID in Qt::UserRole, so any cell leads back to its record. FBuilding makes TreeItemChanged
// ignore the item changes made while the items are filled in.
void TfrmFileFormatEditor::BuildTree() {
    FBuilding = true;
    FTreeModel->clear();
    FTreeModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("ID"),
                                           QStringLiteral("ParentID"), QStringLiteral("Occurs Once"),
                                           QStringLiteral("Show On Load"),
                                           QStringLiteral("Identification Rule")});
    // Maps each record ID to its name item so later records can attach under their parent. A
    // parent is found only if it comes earlier in Records; a record whose parent comes later or
    // does not exist becomes a top-level row. For example, records 1 (parent 0) and 2 (parent 1)
    // put 2 under 1 and 1 at the top, unless some record has ID 0.
    std::map<int, QStandardItem*> ByID;
    for (const TFileFormatRecordRow& Row : FTables.Records) {
        QList<QStandardItem*> Items;
        for (int Column = 0; Column < tcCount; ++Column) {
            auto* Item = new QStandardItem;
            Item->setData(Row.ID, Qt::UserRole);
            Items << Item;
        }
        Items[tcName]->setText(DataText(Row.Name));
        Items[tcID]->setText(QString::number(Row.ID));
        Items[tcID]->setEditable(false);
        Items[tcParentID]->setText(QString::number(Row.ParentID));
        Items[tcParentID]->setEditable(false);
        for (int Column : {tcOccursOnce, tcShowOnLoad}) {
            Items[Column]->setCheckable(true);
            Items[Column]->setEditable(false);
        }
        Items[tcOccursOnce]->setCheckState(Row.OccursOnce ? Qt::Checked : Qt::Unchecked);
        Items[tcShowOnLoad]->setCheckState(Row.ShowOnLoad ? Qt::Checked : Qt::Unchecked);
        // Stored rules use CRLF line breaks. The tree shows LF, and TreeItemChanged turns LF back
        // into CRLF.
        Items[tcIdentificationRule]->setText(DataText(Row.IdentificationRule).replace("\r\n", "\n"));
        auto Parent = ByID.find(Row.ParentID);
        if (Parent != ByID.end())
            Parent->second->appendRow(Items);
        else
            FTreeModel->appendRow(Items);
        // A duplicate ID overwrites the earlier entry, so later children attach to the most recent
        // record with that ID.
        ByID[Row.ID] = Items[tcName];
    }
    FTree->expandAll();
    FTree->resizeColumnToContents(tcName);
    // Each rebuild would otherwise add another handler on the same selection model, so earlier
    // connections from it to this dialog are removed first.
    disconnect(FTree->selectionModel(), nullptr, this, nullptr);
    // Moving the current cell shows the fields of its record, read from Qt::UserRole. An invalid
    // index yields 0, which clears the grid.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) { FFields->SetRecord(Current.data(Qt::UserRole).toInt()); });
    FBuilding = false;
}

// Copies one edited tree cell back into every record with the item's ID. ID and ParentID cells are
// not editable, so they fall to the default case.
void TfrmFileFormatEditor::TreeItemChanged(QStandardItem* Item) {
    if (FBuilding)
        return;
    const int ID = Item->data(Qt::UserRole).toInt();
    for (TFileFormatRecordRow& Row : FTables.Records) {
        if (Row.ID != ID)
            continue;
        switch (Item->column()) {
        case tcName:
            Row.Name = DataBytes(Item->text());
            break;
        case tcOccursOnce:
            Row.OccursOnce = Item->checkState() == Qt::Checked;
            break;
        case tcShowOnLoad:
            Row.ShowOnLoad = Item->checkState() == Qt::Checked;
            break;
        case tcIdentificationRule: {
            std::string Joined;
            // Converts each LF in the item text to CRLF, so "a\nb" becomes "a\r\nb", restoring the
            // stored form that BuildTree stripped.
            for (char C : DataBytes(Item->text()))
                Joined += C == '\n' ? std::string("\r\n") : std::string(1, C);
            Row.IdentificationRule = Joined;
            break;
        }
        default:
            break;
        }
    }
}

// Consumes only a plain Insert on the tree and Ctrl+Delete with no other modifier on the grid;
// every other event goes to the default handling.
bool TfrmFileFormatEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Watched == FTree && Key->key() == Qt::Key_Insert && Key->modifiers() == Qt::NoModifier) {
            Guarded([this] { InsertRecord(); });
            return true;
        }
        if (Watched == FGrid && Key->key() == Qt::Key_Delete && Key->modifiers() == Qt::ControlModifier) {
            Guarded([this] { DeleteField(); });
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// Searches recursively from the first top-level name cell for the first item whose UserRole equals
// ID; an unknown ID leaves the selection and the grid unchanged. SetRecord is also called directly
// because setCurrentIndex emits nothing when the index is already current.
void TfrmFileFormatEditor::SelectRecord(int ID) {
    const QModelIndexList Found = FTreeModel->match(FTreeModel->index(0, tcName), Qt::UserRole, ID, 1,
                                                    Qt::MatchExactly | Qt::MatchRecursive);
    if (Found.isEmpty())
        return;
    FTree->setCurrentIndex(Found.front());
    FFields->SetRecord(ID);
}

// Takes the position in Records of the current tree record, the last match if several share the
// ID, or -1 when nothing is selected. The new record's ID is read back from the position
// InsertRecordAfter returns, then the tree is rebuilt and the new record selected.
void TfrmFileFormatEditor::InsertRecord() {
    const int Selected = FTree->currentIndex().data(Qt::UserRole).toInt();
    int Index = -1;
    for (std::size_t I = 0; I < FTables.Records.size(); ++I)
        if (FTables.Records[I].ID == Selected)
            Index = static_cast<int>(I);
    const int At = FTables.InsertRecordAfter(Index);
    const int ID = FTables.Records[static_cast<std::size_t>(At)].ID;
    BuildTree();
    SelectRecord(ID);
}

void TfrmFileFormatEditor::DeleteField() {
    FFields->DeleteRow(FGrid->currentIndex().row());
}

// Writes the count of named fields under Name and the total size under Size. The items are
// replaced on each call, and the table widget takes ownership of them.
void TfrmFileFormatEditor::UpdateFooter() {
    const auto [Size, Names] = FFields->Totals();
    FFooter->setItem(0, TFileFormatFieldsModel::colName, new QTableWidgetItem(QString::number(Names)));
    FFooter->setItem(0, TFileFormatFieldsModel::colSize, new QTableWidgetItem(QString::number(Size)));
}

// Copies only Records and Fields into FSaved; Modified compares the same two tables.
void TfrmFileFormatEditor::MarkSaved() {
    FSaved.Records = FTables.Records;
    FSaved.Fields = FTables.Fields;
}

bool TfrmFileFormatEditor::Modified() const {
    return FTables.Records != FSaved.Records || FTables.Fields != FSaved.Fields;
}

// The warnings are joined one per line and shown before saving, and declining returns false with
// nothing written. The shown record ID is kept before Save and BuildTree so that the same record
// type is selected again afterwards.
bool TfrmFileFormatEditor::SaveTables() {
    FTables.CheckFields();
    const std::vector<std::string> Warnings = FTables.FieldWarnings();
    if (!Warnings.empty()) {
        QString Text;
        for (const std::string& Warning : Warnings)
            Text += DataText(Warning) + QLatin1Char('\n');
        if (!Prompter().WarningProceed(Text + QStringLiteral("\nSave anyway?"),
                                       QStringLiteral("Save anyway")))
            return false;
    }
    const int Selected = FFields->RecordID();
    TRawDataCollectionValdrix::ClearRulesCache();
    FTables.Save(FCollection);
    BuildTree();
    SelectRecord(Selected);
    // Reload refetches the field positions even when SelectRecord finds nothing for the kept ID.
    FFields->Reload();
    MarkSaved();
    return true;
}

void TfrmFileFormatEditor::btnSaveClick() {
    SaveTables();
}

// Runs for every way the dialog closes. Cancel keeps it open. Save keeps it open unless SaveTables
// returns true inside Guarded, because Saved otherwise stays false. Discard closes without
// writing.
void TfrmFileFormatEditor::done(int Result) {
    if (Modified()) {
        switch (Prompter().AskSaveChanges(
            QStringLiteral("The file format of %1 has changes that are not saved. Save them?")
                .arg(DataText(FCollection.Code)))) {
        case TUserPrompter::TSaveChanges::Cancel:
            return;
        case TUserPrompter::TSaveChanges::Save: {
            bool Saved = false;
            Guarded([&] { Saved = SaveTables(); });
            if (!Saved)
                return;
            break;
        }
        case TUserPrompter::TSaveChanges::Discard:
            break;
        }
    }
    QDialog::done(Result);
}

// Exports the collection's record specs, not the working tables, as one flat table, and does
// nothing when the collection has no specs. The file name is the collection code followed by
// "FileFormat".
void TfrmFileFormatEditor::btnExportClick() {
    if (!FCollection.RecordSpecs)
        return;
    std::unique_ptr<TMemTable> Table = CreateFileFormatExportTable(*FCollection.RecordSpecs);
    TMemTableRowSource Rows(*Table);
    TuPlyxExport Export;
    Export.FileName = DataText(FCollection.Code) + QStringLiteral("FileFormat");
    Export.TempFolder = QFile::decodeName(TempFileManager().Folder().c_str());
    Export.Export(Rows);
}

// The editor lives on the stack and runs modally, so Collection must stay alive until it closes.
void ShowFileFormatEditor(QWidget* Parent, TRawDataCollectionValdrix& Collection) {
    TfrmFileFormatEditor Editor(Parent, Collection);
    Prompter().RunModal(Editor);
}

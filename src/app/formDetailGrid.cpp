/*
 * Shows a row source in a grid control and provides the detail window operations for it.
 * SetDataSet chooses the visible columns using the names given to SetHiddenColumns, binds the
 * source and marks the link columns named by SetLinkColumns, so those two setters take effect at
 * the next binding. Find keeps a search object whose current hit is drawn red and underlined,
 * through the model's CellData hook, until focus moves. Styles come from the current table or card
 * style sheet; printing goes through a preview dialog, and export writes a file, remembers the
 * choice in user options and opens the result.
 */
#include "app/formDetailGrid.h"

#include "app/dialogGridPrintPreview.h"
#include "app/unitStyles.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "ui/unitDesktop.h"
#include "ui/unitGridPrinter.h"
#include "ui/unitGridUtility.h"
#include "ui/unitGridView.h"
#include "ui/unitGuarded.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitPlyxValidator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

// Names are split at commas and spaces outside double quotes. Quotes are dropped and make a name
// count even when it is empty. For example, a, "b c","" gives a, b c and an empty name, while
// repeated separators add nothing.
QStringList SplitCommaText(const QString& Text) {
    QStringList Names;
    QString Current;
    bool Quoted = false;
    bool Any = false;
    for (const QChar C : Text) {
        if (C == '"') {
            Quoted = !Quoted;
            Any = true;
        } else if (!Quoted && (C == ',' || C == ' ')) {
            if (Any || !Current.isEmpty())
                Names << Current;
            Current.clear();
            Any = false;
        } else {
            Current += C;
        }
    }
    if (Any || !Current.isEmpty())
        Names << Current;
    return Names;
}

TfrmDetailGrid::TfrmDetailGrid(QWidget* Parent) : TfrmDetailBase(Parent) {
    FGrid = new TGridControl(Client());
    FGrid->setObjectName("grdDetail");
    auto* Layout = new QVBoxLayout(Client());
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FGrid);
    SetCapabilities(TDetailCapability::dcCopy | TDetailCapability::dcPrint | TDetailCapability::dcExport |
                    TDetailCapability::dcSelectAll | TDetailCapability::dcFind);
    FGrid->Model().CellData = [this](std::size_t Row, int Column, int Role) -> QVariant {
        // The focused cell is highlighted only while a finder exists and its last search
        // succeeded; every other cell and role falls through to CellStyle.
        if (FFinder && FFound && (Role == Qt::ForegroundRole || Role == Qt::FontRole)) {
            const auto Focused = FGrid->FocusedCell();
            // The focused row is a view row, so it is mapped to its source row with LeafSourceRow
            // before it is compared with Row, which is a source row.
            if (Focused && Focused->second == Column && FGrid->Proxy().LeafSourceRow(Focused->first) == Row) {
                if (Role == Qt::ForegroundRole)
                    return QBrush(Qt::red);
                QFont Font =
                    FGrid->Model().Styles().Content.HasFont ? FGrid->Model().Styles().Content.Font : font();
                Font.setUnderline(true);
                return Font;
            }
        }
        return CellStyle(Row, Column, Role);
    };
    // Any focus move ends the highlight, so a cell the user moves to is not shown as a hit.
    connect(FGrid, &TGridControl::FocusedCellChanged, this, [this] { FFound = false; });
    connect(FGrid, &TGridControl::LinkClicked, this, &TfrmDetailBase::OnLinkClick);
}

TfrmDetailGrid::~TfrmDetailGrid() = default;

QVariant TfrmDetailGrid::CellStyle(std::size_t, int, int) const {
    return {};
}

void TfrmDetailGrid::SetHiddenColumns(const QString& Names) {
    FHidden = SplitCommaText(Names);
}

void TfrmDetailGrid::SetLinkColumns(const QString& Names) {
    FLinks = Names.isEmpty() ? QStringList() : SplitCommaText(Names);
}

void TfrmDetailGrid::SetDataSet(std::unique_ptr<TRowSource> Source) {
    // The finder refers to the old data, so it is dropped before the grid is rebound.
    FFinder.reset();
    FFound = false;
    if (!Source) {
        FGrid->Bind(nullptr, {});
        return;
    }
    // Both the column choice and the link columns depend on the source's fields, which is why
    // hidden and link names are applied only here and in MoveColumn.
    std::vector<int> Columns = ChooseGridColumns(*Source, FHidden);
    FGrid->BindOwned(std::move(Source), std::move(Columns));
    ApplyLinks();
}

void TfrmDetailGrid::ApplyLinks() {
    std::vector<int> Links;
    // Link names that match no shown field are skipped without error.
    for (const QString& Name : FLinks) {
        const int Column = FGrid->Model().ColumnOfField(Name);
        if (Column >= 0)
            Links.push_back(Column);
    }
    FGrid->Model().SetLinkColumns(Links);
}

void TfrmDetailGrid::MoveColumn(const QString& Name, int Position) {
    TGridModel& Model = FGrid->Model();
    const int Column = Model.ColumnOfField(Name);
    if (Column < 0 || !Model.Source())
        return;
    // For example, with the map 0,1,2,3, moving visible column 1 to position 3 first removes
    // source column 1, giving 0,2,3, then inserts it at 3, giving 0,2,3,1. Position is clamped to
    // the shortened map, so a position that is too large appends the column at the end.
    std::vector<int> Map = Model.ColumnMap();
    const int SourceColumn = Map[static_cast<std::size_t>(Column)];
    Map.erase(Map.begin() + Column);
    Position = std::clamp(Position, 0, static_cast<int>(Map.size()));
    Map.insert(Map.begin() + Position, SourceColumn);
    // Group columns are remembered by field name because rebinding changes column indexes;
    // grouping and links are restored after Bind.
    std::vector<QString> Groups;
    for (const int Group : FGrid->Proxy().GroupColumns())
        Groups.push_back(Model.FieldName(Group));
    FGrid->Bind(Model.Source(), std::move(Map));
    QStringList GroupNames(Groups.begin(), Groups.end());
    if (!GroupNames.isEmpty())
        FGrid->SetGroupFields(GroupNames);
    ApplyLinks();
}

TRowSource* TfrmDetailGrid::GetDataSet() const {
    return FGrid->Model().Source();
}

void TfrmDetailGrid::UseCardView(bool On) {
    FGrid->SetCardMode(On);
}

TGridStyles GridStylesOf(const TStyleSheet* Sheet, const QPalette& Palette) {
    TGridStyles Result;
    // A missing sheet gives default styles. For each element, only the colour, text colour and
    // font that the sheet actually sets are overwritten.
    if (!Sheet)
        return Result;
    auto Element = [Sheet, &Palette](const char* Name, TGridElementStyle& Target) {
        const TStyle* Style = Sheet->Find(QString::fromLatin1(Name));
        if (!Style)
            return;
        if (Style->HasColor())
            Target.Background = QBrush(StyleColor(Style->Color, Palette));
        if (Style->HasTextColor())
            Target.Text = QBrush(StyleColor(Style->TextColor, Palette));
        if (Style->Font) {
            Target.Font = *Style->Font;
            Target.HasFont = true;
        }
    };
    Element("Background", Result.Background);
    Element("Content", Result.Content);
    Element("ContentEven", Result.ContentEven);
    Element("ContentOdd", Result.ContentOdd);
    Element("Header", Result.Header);
    Element("Group", Result.Group);
    Element("Selection", Result.Selection);
    Element("Inactive", Result.Inactive);
    Element("Caption", Result.Caption);
    Element("Link", Result.Link);
    return Result;
}

void TfrmDetailGrid::ApplyStyleSheets() {
    TfrmDetailBase::ApplyStyleSheets();
    // The card view takes the card sheet; the table and tree views the table sheet.
    const QString Kind = StyleSheetKinds()[FGrid->CardMode() ? 1 : 0].ClassName;
    TGridStyles Looks = GridStylesOf(Styles().GetCurrentStyleSheet(Kind), palette());
    // Derived windows can change the looks through AdjustGridStyles before they reach the grid.
    AdjustGridStyles(Looks);
    FGrid->SetStyles(Looks);
    FGrid->RepaintView();
}

void TfrmDetailGrid::AdjustGridStyles(TGridStyles&) const {}

void TfrmDetailGrid::CopyToClipboard() {
    TfrmDetailBase::CopyToClipboard();
    FGrid->CopyToClipboard();
}

QString TfrmDetailGrid::JobTitle() const {
    return TGridPrinter::JobTitle(FPrintTitle);
}

std::unique_ptr<TGridPrinter> TfrmDetailGrid::MakePrinter() {
    return TGridPrinter::ForGrid(*FGrid, FPrintTitle);
}

void TfrmDetailGrid::Print() {
    TfrmDetailBase::Print();
    std::unique_ptr<TGridPrinter> Printer;
    {
        // The busy cursor covers only building the printer; it is restored at the end of this
        // block, before the preview dialog opens.
        TBusyCursor Busy;
        Printer = MakePrinter();
    }
    // A null printer means there is nothing to print, so no preview is shown.
    if (!Printer)
        return;
    TdlgGridPrintPreview Preview(*Printer, JobTitle(), window());
    Prompter().RunModal(Preview);
}

void TfrmDetailGrid::Export() {
    TfrmDetailBase::Export();
    auto Option = [this](const char* Name) {
        // Options are stored in Windows-1252 and converted to UTF-8. Without FSystem every option
        // reads as empty, and nothing is saved afterwards.
        return FSystem ? QString::fromUtf8(Win1252ToUtf8(FSystem->ReadUserOption(Name, ""))) : QString();
    };
    const QString Location = Option("ExportGridLocation");
    const QString Extension = Option("ExportGridExt");
    // The prompter's filter index counts from 0 while GridUtility's counts from 1, hence the minus
    // 1 here and the plus 1 below.
    const auto Choice = Prompter().ChooseSaveFile(tr("Export"), Location, GridUtility::ExportFilters(),
                                                  GridUtility::FilterIndexOfOption(Extension) - 1);
    if (!Choice)
        return;
    const int Index = Choice->second + 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString Written;
    try {
        TExportOptions Options;
        Written = GridUtility::WriteGrid(*FGrid, Index, Choice->first, Options);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (FSystem) {
        // The chosen format and the written file's folder, with a trailing slash, are saved as the
        // defaults for the next export.
        FSystem->WriteUserOption("ExportGridExt",
                                 Utf8ToWin1252(GridUtility::OptionOfFilterIndex(Index).toStdString()));
        FSystem->WriteUserOption("ExportGridLocation",
                                 Utf8ToWin1252((QFileInfo(Written).absolutePath() + "/").toStdString()));
    }
    Desktop().OpenFile(Written);
}

void TfrmDetailGrid::Find(const QString& Text) {
    TfrmDetailBase::Find(Text);
    FFinder = std::make_unique<TGridFind>(*FGrid, Text);
    FFound = false;
    // FFound is assigned after FindFirst returns, so a FocusedCellChanged emitted during the
    // search cannot clear the new result.
    FFound = FFinder->FindFirst();
    if (!FFound)
        Prompter().Information(QStringLiteral("\"%1\" not found!").arg(Text));
    FGrid->RepaintView();
}

void TfrmDetailGrid::FindNext(bool Down) {
    // Without a finder, FindNext does nothing but repaint.
    FFound = false;
    if (FFinder) {
        FFound = FFinder->FindNext(Down);
        if (!FFound)
            Prompter().Information(QStringLiteral("\"%1\" not found!").arg(FFinder->Text()));
    }
    FGrid->RepaintView();
}

void TfrmDetailGrid::EndFind() {
    TfrmDetailBase::EndFind();
    // Dropping the finder turns off the hit highlight in CellData, and the repaint shows the
    // change.
    FFinder.reset();
    FGrid->RepaintView();
}

void TfrmDetailGrid::SelectAll() {
    TfrmDetailBase::SelectAll();
    FGrid->SelectAll();
}

QMenu* TfrmDetailGrid::MakeCellMenu(std::function<void()> OnShow) {
    auto* Menu = new QMenu(this);
    Menu->setObjectName("pmnuCell");
    QAction* Show = Menu->addAction("Show additional information...");
    Show->setObjectName("mnuShowadditionalinformation");
    // OnShow is moved into the slot and run through Guarded each time the entry is triggered.
    connect(Show, &QAction::triggered, this, [OnShow = std::move(OnShow)] { Guarded(OnShow); });
    return Menu;
}

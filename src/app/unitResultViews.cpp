/*
 * Wires the result views and the error export to the main window. Each detail kind gets a factory
 * that builds its grid window over the current validated file, or over the data collections for
 * the lookups; factories return null when that data is absent. Some kinds also get a show hook
 * that applies the drill-down the main window holds and then clears it. The export reads its
 * default folder from a user option and writes it back there.
 */
#include "app/unitResultViews.h"

#include "app/formDetailGridDataExplorer.h"
#include "app/formDetailGridDatasetSummary.h"
#include "app/formDetailGridErrorDetail.h"
#include "app/formDetailGridErrorSummary.h"
#include "app/formDetailGridFieldFrequencies.h"
#include "app/formMain.h"
#include "app/formViewLookups.h"
#include "app/unitExportSupport.h"
#include "common/unitUtility.h"
#include "foundation/unitTempFileManager.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "reportlayer/unitRowSource.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitValidatedDataFile.h"

#include "validation/unitPlyxValidator.h"
#include <QDir>
#include <QFileInfo>

void ExportErrors(TPlyxValidationSystem& System) {
    TValidatedDataFile* File = System.CurrentFile();
    if (!File)
        return;
    // User options hold bytes that Win1252ToUtf8 turns into UTF-8 before they become a QString.
    auto Text = [](const std::string& Bytes) { return QString::fromUtf8(Win1252ToUtf8(Bytes)); };
    QString Folder = Text(System.ReadUserOption("DefaultExportPath", ""));
    // With no saved folder, the folder of the first data file is used; when neither exists, the
    // folder stays empty.
    if (Folder.isEmpty() && File->FileNames.Count() > 0)
        Folder = QFileInfo(QFile::decodeName(File->FileNames[0].c_str())).absolutePath();
    TuPlyxExport Export;
    // The description may hold "/", which must not make a sub-folder.
    Export.FileName = QDir(Folder).filePath(
        Text(RemoveIllegalFolderChars(File->DataCollection().Description)) + " - Errors");
    Export.TempFolder = QFile::decodeName(TempFileManager().Folder().c_str());
    TErrorsRowSource Errors(File->GetErrors());
    // A failed export, or one whose BlankName is true, keeps the old default folder.
    if (!Export.Export(Errors) || Export.BlankName())
        return;
    // The folder chosen is stored with a trailing slash, turned back into option bytes by
    // Utf8ToWin1252.
    System.WriteUserOption("DefaultExportPath",
                           Utf8ToWin1252((QFileInfo(Export.FileName).absolutePath() + "/").toStdString()));
}

void RegisterResultViews(TfrmMain& Main) {
    Main.WireAction("actExportErrors", [&Main] { ExportErrors(Main.System()); });
    Main.RegisterDetailKind(
        1,
        [](TfrmMain& M) -> QWidget* {
            // The lookups view needs the data collections rather than a validated file; without
            // them the factory returns null.
            TRawDataCollectionsValdrix* Collections = M.System().DataCollections();
            if (!Collections)
                return nullptr;
            auto* Window = new TfrmViewLookups(*Collections);
            Window->SetSystem(&M.System());
            // The main window's edit commands act on this window too, shortcuts included.
            for (const char* Name : {"actEditCopy", "actEditExport", "actEditFind", "actEditFindNext",
                                     "actEditSelectAll", "actPrint"})
                if (QAction* Action = M.Action(Name))
                    Window->addAction(Action);
            return Window;
        },
        {}, true);
    Main.RegisterDetailKind(3, [](TfrmMain& M) -> QWidget* {
        TValidatedDataFile* File = M.System().CurrentFile();
        if (!File)
            return nullptr;
        auto* Window = new TfrmDetailGridDatasetSummary(*File);
        Window->SetSystem(&M.System());
        return Window;
    });
    Main.RegisterDetailKind(
        4,
        [](TfrmMain& M) -> QWidget* {
            TValidatedDataFile* File = M.System().CurrentFile();
            if (!File)
                return nullptr;
            auto* Window = new TfrmDetailGridErrorSummary(*File);
            Window->SetSystem(&M.System());
            return Window;
        },
        [](TfrmMain&, QWidget& Window) {
            auto& Summary = static_cast<TfrmDetailGridErrorSummary&>(Window);
            Summary.SetTitle("Error Summary");
            // Takes effect at the next binding only, so the window keeps its link on "ErrorCode".
            Summary.SetLinkColumns("Code");
        });
    Main.RegisterDetailKind(
        5,
        [](TfrmMain& M) -> QWidget* {
            TValidatedDataFile* File = M.System().CurrentFile();
            if (!File)
                return nullptr;
            auto* Window = new TfrmDetailGridErrorDetail(*File);
            Window->SetSystem(&M.System());
            return Window;
        },
        [](TfrmMain& M, QWidget& Window) {
            // The drill-down is read once and then cleared, so a later showing does not apply the
            // same drill-down again.
            static_cast<TfrmDetailGridErrorDetail&>(Window).SetDrillFilter(M.DrillField(), M.DrillValue());
            M.ClearDrillDown();
        });
    Main.RegisterDetailKind(
        7,
        [](TfrmMain& M) -> QWidget* {
            TValidatedDataFile* File = M.System().CurrentFile();
            if (!File)
                return nullptr;
            auto* Window = new TfrmDetailGridDataExplorer(*File);
            Window->SetSystem(&M.System());
            return Window;
        },
        [](TfrmMain& M, QWidget& Window) {
            // Only a drill-down that names a field moves the explorer; the drill-down is cleared
            // either way.
            if (!M.DrillField().isEmpty())
                static_cast<TfrmDetailGridDataExplorer&>(Window).LocateDrill(M.DrillRecordType(),
                                                                             M.DrillField(), M.DrillValue());
            M.ClearDrillDown();
        });
    Main.RegisterDetailKind(6, [](TfrmMain& M) -> QWidget* {
        TValidatedDataFile* File = M.System().CurrentFile();
        if (!File)
            return nullptr;
        auto* Window = new TfrmDetailGridFieldFrequencies(*File);
        Window->SetSystem(&M.System());
        // A cancel after the window stands (another record type chosen) closes it from the main window.
        QObject::connect(Window, &TfrmDetailGridFieldFrequencies::CancelledLater, &M,
                         [&M] { M.CloseDetailLater(6); });
        return Window;
    });
}

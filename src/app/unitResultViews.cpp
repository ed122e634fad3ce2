#include "app/unitResultViews.h"

#include "app/formDetailGridDatasetSummary.h"
#include "app/formDetailGridErrorDetail.h"
#include "app/formDetailGridErrorSummary.h"
#include "app/formMain.h"
#include "app/formViewLookups.h"
#include "validation/unitPlyxValidator.h"

void RegisterResultViews(TfrmMain& Main) {
    Main.RegisterDetailKind(
        1,
        [](TfrmMain& M) -> QWidget* {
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
            static_cast<TfrmDetailGridErrorDetail&>(Window).SetDrillFilter(M.DrillField(), M.DrillValue());
            M.ClearDrillDown();
        });
}

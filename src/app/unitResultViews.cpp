#include "app/unitResultViews.h"

#include "app/formDetailGridDatasetSummary.h"
#include "app/formDetailGridErrorDetail.h"
#include "app/formDetailGridErrorSummary.h"
#include "app/formMain.h"
#include "validation/unitPlyxValidator.h"

void RegisterResultViews(TfrmMain& Main) {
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

/*
 * Registers the result views, then the report views, with the main window.
 */
#include "app/unitDetailKinds.h"

#include "app/formMain.h"
#include "app/unitReportViews.h"
#include "app/unitResultViews.h"

void RegisterDetailKinds(TfrmMain& Main) {
    RegisterResultViews(Main);
    RegisterReportViews(Main);
}

#include "app/unitDetailKinds.h"

#include "app/formMain.h"
#include "app/unitReportViews.h"

void RegisterDetailKinds(TfrmMain& Main) {
    RegisterReportViews(Main);
}

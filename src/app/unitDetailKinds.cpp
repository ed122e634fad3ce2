#include "app/unitDetailKinds.h"

#include "app/formMain.h"

void RegisterDetailKinds(TfrmMain& Main) {
    (void)Main;
}

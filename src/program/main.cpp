// The program: the application object, the main window over the program's validation system, its start-up.
#include "app/formMain.h"
#include "app/unitDataLoadingMenu.h"
#include "app/unitDetailKinds.h"
#include "devtools/ui/formDeveloperFacilities.h"
#include "ui/unitGuarded.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"

int main(int argc, char** argv) {
    TGuardedApplication Application(argc, argv);
    TPlyxValidationSystem& System = ValidationSystem();
    InstallProcessFile(&System);
    TfrmMain Main(System);
    RegisterDetailKinds(Main);
    InstallDeveloperFacilities(Main);
    bool Started = false;
    Guarded([&] { Started = Main.StartUp(); });
    if (!Started)
        return 0;
    Guarded([&] { WireDataLoading(Main); });
    Main.show();
    return Application.exec();
}

#include "ui/unitDesktop.h"

#include "ui/unitHelpWindow.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
TDesktop* InstalledDesktop = nullptr;
}

void TQtDesktop::OpenFile(const QString& FileName) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
}

void TQtDesktop::ShowHelp(const QString& FileName) {
    ShowHelpWindow(FileName);
}

TDesktop& Desktop() {
    static TQtDesktop QtDesktop;
    return InstalledDesktop ? *InstalledDesktop : QtDesktop;
}

void SetDesktop(TDesktop* Desktop) {
    InstalledDesktop = Desktop;
}

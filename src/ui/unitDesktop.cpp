#include "ui/unitDesktop.h"

#include "ui/unitHelpWindow.h"

#include <QDesktopServices>
#include <QProcess>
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

int TDesktop::SendMail(const QString& FileName, const QString& Subject) {
    // Started with an argument list: no shell sees the file name or the subject.
    QProcess Process;
    Process.start("xdg-email", {"--subject", Subject, "--attach", FileName});
    if (!Process.waitForStarted(10000))
        return -1;
    Process.waitForFinished(-1);
    return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
}

int TQtDesktop::SendMail(const QString& FileName, const QString& Subject) {
    return TDesktop::SendMail(FileName, Subject);
}

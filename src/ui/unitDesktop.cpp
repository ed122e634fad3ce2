#include "ui/unitDesktop.h"

#include "ui/unitHelpWindow.h"
#include "ui/unitUserPrompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {
TDesktop* InstalledDesktop = nullptr;
}

QString NoProgramToOpenText(const QString& FileName) {
    return QStringLiteral("No program could open the file \"%1\". Choose a program for files of this type "
                          "in the desktop's settings, or open the file from its folder.")
        .arg(FileName);
}

void TQtDesktop::OpenFile(const QString& FileName) {
    // The desktop's opener reports a missing association only through its exit status and standard error,
    // so it is watched: the user learns which file could not be opened. An argument list, never a shell.
    auto* Process = new QProcess(QCoreApplication::instance());
    Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(Process, &QProcess::finished, Process,
                     [Process, FileName](int ExitCode, QProcess::ExitStatus Status) {
                         Process->deleteLater();
                         if (Status != QProcess::NormalExit || ExitCode != 0)
                             Prompter().Error(NoProgramToOpenText(FileName));
                     });
    QObject::connect(Process, &QProcess::errorOccurred, Process,
                     [Process, FileName](QProcess::ProcessError Error) {
                         if (Error != QProcess::FailedToStart)
                             return;
                         Process->deleteLater();
                         Prompter().Error(NoProgramToOpenText(FileName));
                     });
    // Absolute, so that no file name is ever read as an option of the opener.
    Process->start(QStringLiteral("xdg-open"), {QFileInfo(FileName).absoluteFilePath()});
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

#include "ui/unitHelpWindow.h"

#include "ui/unitApplicationTitle.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

THelpWindow::THelpWindow(QWidget* Parent) : QTextBrowser(Parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(ApplicationTitle());
    setOpenExternalLinks(false);
    setOpenLinks(true);
    resize(720, 560);
}

void THelpWindow::ShowPage(const QString& FileName) {
    const QFileInfo Info(FileName);
    FFolder = Info.canonicalPath();
    setSearchPaths({FFolder});
    setSource(QUrl::fromLocalFile(Info.canonicalFilePath()));
}

QVariant THelpWindow::loadResource(int Type, const QUrl& Name) {
    if (!Name.isLocalFile() && !Name.isRelative())
        return {};
    const QString Path =
        QFileInfo(Name.isRelative() ? FFolder + QLatin1Char('/') + Name.path() : Name.toLocalFile())
            .canonicalFilePath();
    if (Path.isEmpty() || !Path.startsWith(FFolder + QLatin1Char('/')))
        return {};
    return QTextBrowser::loadResource(Type, QUrl::fromLocalFile(Path));
}

void ShowHelpWindow(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return;
    static QPointer<THelpWindow> Window;
    if (!Window) {
        Window = new THelpWindow();
        Window->setAttribute(Qt::WA_DeleteOnClose);
    }
    Window->ShowPage(FileName);
    Window->show();
    Window->raise();
}

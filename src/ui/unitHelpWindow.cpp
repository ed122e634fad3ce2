#include "ui/unitHelpWindow.h"

#include "ui/unitApplicationTitle.h"

#include <QApplication>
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

THelpWindow* ShowHelpWindow(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return nullptr;
    static QPointer<THelpWindow> Window;
    // A modal window blocks every window but its own: the help asked for from one belongs to it, so that it
    // stands in front of it and can be read, scrolled and closed while it is up.
    QWidget* Owner = QApplication::activeModalWidget();
    if (!Window) {
        Window = new THelpWindow(Owner);
        Window->setWindowFlag(Qt::Window);
        Window->setAttribute(Qt::WA_DeleteOnClose);
    } else if (Window->parentWidget() != Owner) {
        Window->setParent(Owner, Qt::Window);
    }
    Window->ShowPage(FileName);
    Window->show();
    Window->raise();
    Window->activateWindow();
    return Window;
}

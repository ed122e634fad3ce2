// The help window: a non-modal text browser showing one HTML page of the program's help folder.
#pragma once

#include <QTextBrowser>

//! A text browser that loads only from the folder of the page it was opened on.
class THelpWindow : public QTextBrowser {
public:
    //! An empty help window.
    explicit THelpWindow(QWidget* Parent = nullptr);
    //! Shows the page FileName; its folder becomes the only search path.
    void ShowPage(const QString& FileName);
    //! Resources are read only from files inside the search path.
    QVariant loadResource(int Type, const QUrl& Name) override;

private:
    QString FFolder; // the canonical folder of the page shown
};

//! Shows FileName in the program's one help window, made at the first call and owned by the modal window
//! that is up, if any; the window, or null when the file is missing.
THelpWindow* ShowHelpWindow(const QString& FileName);

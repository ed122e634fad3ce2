// The desktop seam: opening a file with the user's program for it, and showing a help page.
#pragma once

#include <QString>

//! What the program asks of the desktop; tests install one that records the calls.
class TDesktop {
public:
    virtual ~TDesktop() = default;
    //! Opens FileName with the program the desktop associates with it; tells the user, naming the file, when
    //! there is none.
    virtual void OpenFile(const QString& FileName) = 0;
    //! Shows the help page FileName (an HTML file) in the help window.
    virtual void ShowHelp(const QString& FileName) = 0;
    //! Hands FileName to the user's mail program as an attachment with Subject: the program's exit status,
    //! -1 when it cannot be started.
    virtual int SendMail(const QString& FileName, const QString& Subject);
};

//! The error shown when no program could open FileName.
QString NoProgramToOpenText(const QString& FileName);

//! The desktop of this machine: the desktop's opener (xdg-open) for files, telling the user when no program
//! opened the file; a text browser for help pages.
class TQtDesktop : public TDesktop {
public:
    void OpenFile(const QString& FileName) override;
    void ShowHelp(const QString& FileName) override;
    int SendMail(const QString& FileName, const QString& Subject) override;
};

//! The program's desktop: the one installed, else the Qt desktop.
TDesktop& Desktop();
//! Installs Desktop as the program's (not owned); null puts the Qt desktop back.
void SetDesktop(TDesktop* Desktop);

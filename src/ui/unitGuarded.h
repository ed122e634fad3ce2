// The guarded call: no exception of the program crosses Qt's event loop; each is shown as an error box.
#pragma once

#include <QApplication>

#include <functional>

//! Runs Work; an exception it raises is shown as an error box through the prompter. False when it raised.
bool Guarded(const std::function<void()>& Work);

//! The application object whose event delivery is the last net: an exception a handler lets escape is shown
//! as an error box instead of ending the program.
class TGuardedApplication : public QApplication {
public:
    //! The application with the command line.
    TGuardedApplication(int& Argc, char** Argv);
    //! Delivers Event to Receiver through the guarded call.
    bool notify(QObject* Receiver, QEvent* Event) override;
};

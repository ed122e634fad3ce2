/*
 * Runs Work so that no exception leaves it: any exception is shown as an error box through the
 * prompter. The application routes event delivery through this guard.
 */
#include "ui/unitGuarded.h"

#include "ui/unitApplicationTitle.h"
#include "ui/unitUserPrompter.h"

#include <exception>

bool Guarded(const std::function<void()>& Work) {
    try {
        Work();
        return true;
    } catch (const std::exception& Error) {
        Prompter().Error(MessageText(Error.what()));
    } catch (...) {
        Prompter().Error(QStringLiteral("An unexpected error occurred."));
    }
    return false;
}

TGuardedApplication::TGuardedApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TGuardedApplication::notify(QObject* Receiver, QEvent* Event) {
    bool Result = false;
    // If the handler threw, Result stays false, so the event is reported as not handled.
    Guarded([&] { Result = QApplication::notify(Receiver, Event); });
    return Result;
}

// The abstract log with the program's full line flags: the type that rule packages receive.
#pragma once

#include "common/unitLogAbstract.h"
#include "common/unitTypes.h"

class TLogAbstractValdrix : public TLogAbstract {
public:
    //! Writes one line, followed by ExtraLines lines of the prefix alone.
    virtual void AddLine(TValdrixLogLineFlags Flags, const std::string& Text, int ExtraLines = 0) = 0;
    //! The flag Logging answers where the log keeps one, so that readers test it without a call; null when
    //! Logging must be asked.
    virtual const bool* OpenFlag() const noexcept { return nullptr; }
};

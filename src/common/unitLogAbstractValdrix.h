// The abstract log with the program's full line flags: the type that rule packages receive.
#pragma once

#include "common/unitLogAbstract.h"
#include "common/unitTypes.h"

class TLogAbstractValdrix : public TLogAbstract {
public:
    //! Writes one line, followed by ExtraLines lines of the prefix alone.
    virtual void AddLine(TValdrixLogLineFlags Flags, const std::string& Text, int ExtraLines = 0) = 0;
};

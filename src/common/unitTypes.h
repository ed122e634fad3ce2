// Types of the program shared with the rule packages: the full set of log line flags.
#pragma once

#include "common/unitCommonTypes.h"

//! The flags of one line of the program's log; orders 0..10 are those of TLogLineFlag.
enum TValdrixLogLineFlag {
    clfInfo,
    clfError,
    clfPCall,
    clfPCompleted,
    clfFCall,
    clfFResult,
    clfComp,
    clfCommitBuffer,
    clfIgnoreBuffering,
    clfDebug,
    clfDontWrite,
    clfValueEntry,
    clfValueBookmark
};
using TValdrixLogLineFlags = EnumSet<TValdrixLogLineFlag>;

//! The common flags turned into the program's flags of the same order.
inline TValdrixLogLineFlags ToValdrixLogLineFlags(TLogLineFlags flags) {
    return TValdrixLogLineFlags::FromBits(flags.Bits());
}

//! Which of a lookup row's StartDate and EndDate columns a date-checked lookup honours (rule scripts see the
//! same numbers).
enum TDateActiveCheckType { dctInRange, dctFromStartDate, dctBeforeEndDate };

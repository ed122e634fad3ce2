// Types shared by the program and the rule packages: the common log line flags and log information levels.
#pragma once

#include "common/EnumSet.h"

//! The flags of one log line that every log user understands (same orders as TValdrixLogLineFlag 0..10).
enum TLogLineFlag {
    lfInfo,
    lfError,
    lfPCall,
    lfPCompleted,
    lfFCall,
    lfFResult,
    lfComp,
    lfCommitBuffer,
    lfIgnoreBuffering,
    lfDebug,
    lfDontWrite
};
using TLogLineFlags = EnumSet<TLogLineFlag>;

//! How much the users of a log should write.
enum TLogInformation { liComprehensive, liDebug };
using TLogInformationSet = EnumSet<TLogInformation>;

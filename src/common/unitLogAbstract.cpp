/*
 * Defines the shared abstract log pointer, which starts out null.
 */
#include "common/unitLogAbstract.h"

TLogAbstract* AbstractLog = nullptr;

/*
 * Defines the out-of-line destructor of the rule utility library's abstract interface.
 */
#include "rules/unitRuleUtilityFunctionsAbstract.h"

TRuleUtilityFunctionsAbstract::~TRuleUtilityFunctionsAbstract() = default;

// The program's validation state: the class of state object that its validate log owns.
#pragma once

#include "rules/unitValidateStateAbstract.h"

//! The validation state the program's validate log creates; it adds nothing to the shared class.
class TValidationState : public TValidationStateAbstract {};

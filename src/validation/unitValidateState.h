// The program's validation state: the shared state of the record under validation, as the validate log owns
// it.
#pragma once

#include "rules/unitValidateStateAbstract.h"

//! The validation state the program's validate log creates; it adds nothing to the shared class.
class TValidationState : public TValidationStateAbstract {};

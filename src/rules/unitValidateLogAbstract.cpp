/*
 * Builds the log around the validation state it owns and throws an Exception when that state is
 * null.
 */
#include "rules/unitValidateLogAbstract.h"

#include "common/Exceptions.h"

TValidateLogAbstract::TValidateLogAbstract(std::unique_ptr<TValidationStateAbstract> State)
    : FState(std::move(State)) {
    if (!FState)
        throw Exception("A validate log needs a validation state.");
}

TValidateLogAbstract::~TValidateLogAbstract() = default;

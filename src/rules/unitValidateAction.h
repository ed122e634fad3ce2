// The action of a record or finding (TValidateAction) with its tables of names, captions, colours and
// severities.
#pragma once

#include "common/EnumSet.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

//! What a finding means for its record; the ordinals are shared with every rule package.
enum TValidateAction : std::uint8_t {
    vaGood,
    vaNoAction,
    vaReject,
    vaIdentify,
    vaInternal,
    vaRejectByAssociation,
    vaCritical,
    vaNonCritical
};

//! Number of actions.
inline constexpr int cintACTION_COUNT = 8;

//! A set of actions.
using TValidateActions = EnumSet<TValidateAction>;
//! One action per line of a record type.
using TValidateActionArray = std::vector<TValidateAction>;

//! Action names as written in error-code files and shown in grids.
extern const std::array<const char*, cintACTION_COUNT> cstrACTIONS;
//! Captions of record counts by action.
extern const std::array<const char*, cintACTION_COUNT> cstrACTIONS_REPORTING_RECORDS_TEXT;
//! Captions of findings by action.
extern const std::array<const char*, cintACTION_COUNT> cstrACTIONS_REPORTING_ERRORS_TEXT;
//! Short captions by action.
extern const std::array<const char*, cintACTION_COUNT> cstrACTIONS_SHORT_REPORTING_TEXT;
//! Display colours by action as Windows colour values (red in the low byte, then green, then blue).
extern const std::array<std::int32_t, cintACTION_COUNT> cstrACTIONS_COLOR;
//! Severity by action; a lower value is more severe.
extern const std::array<std::int32_t, cintACTION_COUNT> cintACTIONS_PRIORITY;
//! The order in which actions are listed in summaries, grids and reports.
extern const std::array<TValidateAction, cintACTION_COUNT> cintACTIONS_IN_REPORTING_ORDER;

//! The action whose name equals Name exactly (with case); vaNoAction when none does.
TValidateAction ConvertActionStr(const std::string& Name);

//! Whether Candidate may replace Current: its severity value is strictly lower.
inline bool IsMoreSevereAction(TValidateAction Candidate, TValidateAction Current) {
    return cintACTIONS_PRIORITY[Candidate] < cintACTIONS_PRIORITY[Current];
}

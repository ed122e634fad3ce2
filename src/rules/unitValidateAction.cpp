/*
 * Defines the per-action tables declared in the header, each indexed by the TValidateAction
 * ordinal, and the look-up of an action by its name.
 */
#include "rules/unitValidateAction.h"

const std::array<const char*, cintACTION_COUNT> cstrACTIONS = {
    "Good", "NoAction", "Reject", "Identify", "Internal", "RejectByAssociation", "Critical", "NonCritical"};

const std::array<const char*, cintACTION_COUNT> cstrACTIONS_REPORTING_RECORDS_TEXT = {
    "Good Records", "Unspecified Action Records", "Rejected Records", "Identified Records",
    "Internal",     "Rejected by Association",    "Critical Records", "Non-Critical Records"};

const std::array<const char*, cintACTION_COUNT> cstrACTIONS_REPORTING_ERRORS_TEXT = {
    "Good",     "Unspecified Action",      "Rejected", "Identified",
    "Internal", "Rejected by Association", "Critical", "Non-Critical"};

const std::array<const char*, cintACTION_COUNT> cstrACTIONS_SHORT_REPORTING_TEXT = {
    "Good",     "Unspec. Action",    "Rejected", "Identified",
    "Internal", "Associated Reject", "Critical", "Non-Critical"};

namespace {
// Packs red into the low byte, green into bits 8 to 15 and blue into bits 16 to 23; for example,
// Rgb(255, 128, 0) gives 255 | 32768 = 0x0080FF.
constexpr std::int32_t Rgb(int Red, int Green, int Blue) {
    return Red | (Green << 8) | (Blue << 16);
}
} // namespace

const std::array<std::int32_t, cintACTION_COUNT> cstrACTIONS_COLOR = {
    Rgb(0, 187, 0),   Rgb(192, 192, 192), Rgb(255, 0, 0), Rgb(255, 128, 0),
    Rgb(0, 128, 255), Rgb(255, 0, 0),     Rgb(255, 0, 0), Rgb(255, 128, 0)};

// Indexed by ordinal, so vaReject and vaCritical share 1, and vaIdentify and vaNonCritical share
// 3. IsMoreSevereAction(vaCritical, vaReject) is false because 1 < 1 fails, while vaReject
// replaces vaIdentify because 1 < 3.
const std::array<std::int32_t, cintACTION_COUNT> cintACTIONS_PRIORITY = {6, 5, 1, 3, 4, 2, 1, 3};

const std::array<TValidateAction, cintACTION_COUNT> cintACTIONS_IN_REPORTING_ORDER = {
    vaGood, vaReject, vaCritical, vaRejectByAssociation, vaIdentify, vaNonCritical, vaNoAction, vaInternal};

// Scans in ordinal order and casts the index to the action, so this table must keep the enum's
// order. An unknown name and "NoAction" both give vaNoAction.
TValidateAction ConvertActionStr(const std::string& Name) {
    for (int i = 0; i < cintACTION_COUNT; ++i)
        if (Name == cstrACTIONS[i])
            return static_cast<TValidateAction>(i);
    return vaNoAction;
}

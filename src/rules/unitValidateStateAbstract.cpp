/*
 * Keeps the state of the record under validation. Field states are made on demand, one per
 * position, alongside the current and saved field names and a record action that only rises.
 * Prerequisite fields are found through three look-ups: by the asking string's address, by exact
 * spelling, then by name ignoring case, with a linear scan as the last resort. reset resets only
 * the positions that Touch listed, while clear frees the states themselves. A change of record
 * type or a stale name entry empties the spelling and address indexes and advances the epoch.
 */
#include "rules/unitValidateStateAbstract.h"

#include "common/unitTextUtils.h"

// --- TFieldState
// ---------------------------------------------------------------------------------------------

TFieldState::TFieldState(const std::string& NameArgument) {
    Reset();
    SetName(NameArgument);
}

void TFieldState::SetName(const std::string& Value) {
    // Comparing first avoids rewriting the kept text. Name is pointed at it every time, because
    // after SetCurrentFieldByReference it may view a caller's string.
    if (FKeptName != Value)
        FKeptName = Value;
    Name = FKeptName;
}

// --- TValidationStateAbstract
// --------------------------------------------------------------------------------

bool TValidationStateAbstract::TNameLess::operator()(std::string_view A, std::string_view B) const noexcept {
    return CompareText(A, B) < 0;
}

TValidationStateAbstract::~TValidationStateAbstract() {
    clear();
}

void TValidationStateAbstract::clear() {
    FCurrentField = -1;
    FOtherName.clear();
    // FCurrentName may point into a field state freed below, so it is pointed back at FOtherName.
    FCurrentName = &FOtherName;
    // The saved position would name a state that no longer exists.
    FSavedField = -1;
    FSavedFieldName.clear();
    FRecordAction = vaNoAction;
    FFieldStates.clear();
    FTouchedPositions.clear();
    FNameIndex.clear();
    FSpellingIndex.clear();
    ForgetAddresses();
}

void TValidationStateAbstract::reset() {
    FCurrentField = -1;
    FOtherName.clear();
    FCurrentName = &FOtherName;
    FSavedField = -1;
    FSavedFieldName.clear();
    FRecordAction = vaNoAction;
    // A state not handed out since the last reset is reset already.
    for (const std::size_t Position : FTouchedPositions) {
        TFieldState& State = *FFieldStates[Position];
        State.Reset();
        // Clearing the flag lets the next Touch list this position again.
        State.FTouched = false;
    }
    FTouchedPositions.clear();
}

void TValidationStateAbstract::SetRecordType(const std::string& RecordName) {
    // The comparison ignores case, so a record type differing only in case keeps the indexes.
    if (SameText(RecordName, FRecordType))
        return;
    // Another record type keeps other fields at the positions the index remembers.
    FNameIndex.clear();
    FSpellingIndex.clear();
    ForgetAddresses();
    FRecordType = RecordName;
}

void TValidationStateAbstract::ForceAction(TValidateAction Action) {
    FRecordAction = Action;
}

void TValidationStateAbstract::SetRecordAction(TValidateAction Action) {
    // From vaNoAction (5), vaIdentify (3) replaces it; a later vaNonCritical (3) does not, because
    // 3 < 3 fails.
    if (Action != FRecordAction && IsMoreSevereAction(Action, FRecordAction))
        FRecordAction = Action;
}

void TValidationStateAbstract::SetCurrentField(int Index, const std::string& Name) {
    if (Name.empty() || Index < 0) {
        // Without a position, the name is copied into FOtherName so it outlives the caller's
        // string.
        FOtherName = Name;
        FCurrentName = &FOtherName;
        FCurrentField = -1;
        return;
    }
    // Grows the states up to Index; for example, Index 4 with 2 states adds three new states.
    while (FFieldStates.size() <= static_cast<std::size_t>(Index))
        FFieldStates.push_back(std::make_unique<TFieldState>());
    FCurrentField = Index;
    TFieldState& State = Touch(static_cast<std::size_t>(Index));
    State.SetName(Name);
    FCurrentName = &State.FKeptName;
}

void TValidationStateAbstract::SetOtherFieldByReference(int Index, const std::string& Name) {
    // Points at the caller's string in both branches, so that string must outlive its use as the
    // current name.
    FCurrentName = &Name;
    if (Name.empty() || Index < 0) {
        FCurrentField = -1;
        return;
    }
    while (FFieldStates.size() <= static_cast<std::size_t>(Index))
        FFieldStates.push_back(std::make_unique<TFieldState>());
    FCurrentField = Index;
    Touch(static_cast<std::size_t>(Index)).Name = Name;
}

const std::string& TValidationStateAbstract::GetCurrentFieldName() const {
    return *FCurrentName;
}

void TValidationStateAbstract::SaveCurrentField() {
    FSavedField = FCurrentField;
    // Copies the text, so a later change to the source does not alter what RestoreCurrentField
    // brings back.
    FSavedFieldName = GetCurrentFieldName();
}

void TValidationStateAbstract::RestoreCurrentField() {
    FCurrentField = FSavedField;
    // The name comes back as a copy in FOtherName rather than the position's kept name, and the
    // position is not touched.
    FOtherName = FSavedFieldName;
    FCurrentName = &FOtherName;
}

void TValidationStateAbstract::ForgetAddresses() noexcept {
    // Every change of the name index forgets the addresses too.
    ++FPrerequisiteEpoch;
    // Only Asker is cleared, which frees the slot; its old Spelling is overwritten when the slot
    // is next taken.
    for (TAddressEntry& Entry : FAddressIndex)
        Entry.Asker = nullptr;
}

TFieldState* TValidationStateAbstract::GetPrerequisiteField(const std::string& Name) {
    int Position;
    return GetPrerequisiteField(Name, Position);
}

TFieldState* TValidationStateAbstract::GetPrerequisiteField(const std::string& Name, int& Position) {
    Position = -1;
    // The string object that asked before, still holding the same text, has the position FSpellingIndex has.
    if (const TAddressEntry& asked = FAddressIndex[AddressSlot(&Name)];
        asked.Asker == &Name && asked.Spelling == Name) {
        TFieldState* state = FFieldStates[asked.Position].get();
        // The exact comparison comes first, so the comparison that ignores case runs only when the
        // spellings differ.
        if (state->Name.empty() || state->Name == Name || SameText(state->Name, Name))
            return FoundAt(asked.Position, Position);
    }
    // A spelling seen before names the entry of FNameIndex it was found through: the same position.
    if (const auto spelt = FSpellingIndex.find(Name); spelt != FSpellingIndex.end()) {
        TFieldState* state = FFieldStates[spelt->second].get();
        if (state->Name.empty() || state->Name == Name || SameText(state->Name, Name)) {
            TAddressEntry& slot = FAddressIndex[AddressSlot(&Name)];
            // A later asker hashing to this slot replaces the earlier one, which then falls back
            // to FSpellingIndex.
            slot.Asker = nullptr;
            slot.Spelling = Name;
            slot.Position = spelt->second;
            slot.Asker = &Name;
            return FoundAt(spelt->second, Position);
        }
    }
    // Searches by name ignoring case; a hit adds this spelling to FSpellingIndex for the next
    // call.
    const auto found = FNameIndex.find(Name);
    if (found != FNameIndex.end()) {
        TFieldState* state = FFieldStates[found->second].get();
        // A position not yet visited in this record has no name; one that holds another field is stale.
        if (state->Name.empty() || SameText(state->Name, Name)) {
            FSpellingIndex.emplace(Name, found->second);
            return FoundAt(found->second, Position);
        }
        // Other spellings in FSpellingIndex may still point at this stale position, so that index
        // is emptied and the addresses are forgotten too.
        FNameIndex.erase(found);
        FSpellingIndex.clear();
        ForgetAddresses();
    }
    // The first position carrying the name wins and enters both indexes. A name found nowhere is
    // recorded nowhere, so asking for it again scans again.
    for (std::size_t i = 0; i < FFieldStates.size(); ++i)
        if (SameText(FFieldStates[i]->Name, Name)) {
            FNameIndex.emplace(Name, i);
            FSpellingIndex.emplace(Name, i);
            return FoundAt(i, Position);
        }
    return nullptr;
}

// The state of the record under validation: one state per field position and the record's action so far.
#pragma once

#include "rules/unitValidateAction.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

//! The state of one field position of the current record.
class TFieldState {
public:
    //! A reset state that holds Name.
    explicit TFieldState(const std::string& Name = std::string());
    TFieldState(const TFieldState&) = delete;
    TFieldState& operator=(const TFieldState&) = delete;

    //! Forgets the name and marks the position not checked and valid.
    void Reset() noexcept {
        Name = {};
        Checked = false;
        Valid = true;
    }

    //! Whether Name views the text this state keeps (which a later SetCurrentField may change in place),
    //! rather than a caller's name.
    bool ViewsKeptName() const noexcept { return !Name.empty() && Name.data() == FKeptName.data(); }

    //! The field has passed (or has not been checked yet).
    bool Valid = true;
    //! The field has been checked in the current record.
    bool Checked = false;
    //! The name of the field this position holds in the current record; empty after a reset. It views the
    //! name kept by this state, or the caller's name given to SetCurrentFieldByReference.
    std::string_view Name;

private:
    friend class TValidationStateAbstract;
    //! Makes Name the name of this position, copying it only when it differs from the one kept.
    void SetName(const std::string& Value);

    std::string FKeptName; // the text Name views once set, owned
    bool FTouched = false; // handed out since the last reset, so listed to be reset
};

//! The validation state of one record, shared with the rule packages: the current field, one state per field
//! position and the record's action.
class TValidationStateAbstract {
public:
    //! No field states, no current or saved field; the record action is vaGood.
    TValidationStateAbstract() = default;
    virtual ~TValidationStateAbstract();
    TValidationStateAbstract(const TValidationStateAbstract&) = delete;
    TValidationStateAbstract& operator=(const TValidationStateAbstract&) = delete;

    //! Frees every field state and forgets the name index, the current and the saved field; action
    //! vaNoAction.
    void clear();
    //! Starts a new record: no current or saved field, every field state reset in place, action vaNoAction.
    void reset();
    //! Starts validating the records of RecordName; a change of record type forgets the name index.
    void SetRecordType(const std::string& RecordName);
    //! The record type given to SetRecordType last.
    const std::string& GetRecordType() const { return FRecordType; }

    //! Sets the record's action whatever it was (the start of a record).
    void ForceAction(TValidateAction Action);
    //! Raises the record's action to Action when Action is more severe; it is never lowered.
    void SetRecordAction(TValidateAction Action);
    //! The record's action so far.
    TValidateAction GetRecordAction() const { return FRecordAction; }

    //! Makes the field at Index current under Name; an empty Name or a negative Index leaves no current
    //! field.
    void SetCurrentField(int Index, const std::string& Name);
    //! As SetCurrentField, without copying Name: it must stay alive and unchanged while this state shows it
    //! (until the position is reset or named again and another field is made current).
    void SetCurrentFieldByReference(int Index, const std::string& Name) {
        if (Index >= 0 && static_cast<std::size_t>(Index) < FFieldStates.size() && !Name.empty()) {
            FCurrentName = &Name;
            FCurrentField = Index;
            Touch(static_cast<std::size_t>(Index)).Name = Name;
        } else
            SetOtherFieldByReference(Index, Name);
    }
    //! Names the state of position Index Name (kept by reference, as SetCurrentFieldByReference does) without
    //! making it current; null, and nothing named, when the position has no state yet or Name is empty.
    TFieldState* NameFieldByReference(int Index, const std::string& Name) {
        if (Index < 0 || static_cast<std::size_t>(Index) >= FFieldStates.size() || Name.empty())
            return nullptr;
        TFieldState& State = Touch(static_cast<std::size_t>(Index));
        State.Name = Name;
        return &State;
    }
    //! The state of the current field, null when none.
    TFieldState* GetCurrentField() const { return GetFieldState(FCurrentField); }
    //! The name given to SetCurrentField last.
    const std::string& GetCurrentFieldName() const;
    //! Remembers the current field.
    void SaveCurrentField();
    //! Makes the remembered field current again.
    void RestoreCurrentField();

    //! The state of the field of this record type named Name (ignoring case), null when none carries it.
    TFieldState* GetPrerequisiteField(const std::string& Name);
    //! GetPrerequisiteField that also gives the position of the state found (-1 for none).
    TFieldState* GetPrerequisiteField(const std::string& Name, int& Position);
    //! Changes whenever the answers of GetPrerequisiteField may change position (a new record type, a stale
    //! entry of the name index dropped, clear): a position it gave stays its answer until then, as long as
    //! the state there holds no name or the name it was found with.
    std::uint64_t PrerequisiteEpoch() const noexcept { return FPrerequisiteEpoch; }

    //! Number of field positions that have a state.
    int GetFieldStateCount() const { return static_cast<int>(FFieldStates.size()); }
    //! The state of position Index, null when there is none.
    TFieldState* GetFieldState(int Index) const {
        if (Index < 0 || static_cast<std::size_t>(Index) >= FFieldStates.size())
            return nullptr;
        return &Touch(static_cast<std::size_t>(Index));
    }

private:
    //! Orders names ignoring ASCII case.
    struct TNameLess {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const noexcept;
    };
    //! The state at Position (which exists), listed to be reset by the next reset: a state is reset only once
    //! it may have been changed.
    TFieldState& Touch(std::size_t Position) const {
        TFieldState& State = *FFieldStates[Position];
        if (!State.FTouched) {
            State.FTouched = true;
            FTouchedPositions.push_back(Position);
        }
        return State;
    }
    //! The state at Found, touched, with Found given in Position.
    TFieldState* FoundAt(std::size_t Found, int& Position) {
        Position = static_cast<int>(Found);
        return &Touch(Found);
    }
    //! SetCurrentFieldByReference for no current field or a position without a state yet.
    void SetOtherFieldByReference(int Index, const std::string& Name);

    int FCurrentField = -1;                        // position of the current field, -1 for none
    std::string FOtherName;                        // the current name when no position keeps it
    const std::string* FCurrentName = &FOtherName; // the current field's name: FOtherName, a position's or
                                                   // the caller's; not owned
    int FSavedField = -1;                          // position remembered by SaveCurrentField
    std::string FSavedFieldName;                   // its name
    std::map<std::string, std::size_t, TNameLess> FNameIndex; // name -> position, for the current record type
    // The entries of FNameIndex by the spelling asked for: a hash look-up before the comparisons ignoring
    // case.
    std::unordered_map<std::string, std::size_t> FSpellingIndex;
    //! An entry of FSpellingIndex found through the string object that asked for it.
    struct TAddressEntry {
        const std::string* Asker = nullptr; // the object that asked, not owned; null when the slot is free
        std::string Spelling;               // the text the object held then
        std::size_t Position = 0;           // FSpellingIndex's position for that text
    };
    //! Slots of FAddressIndex.
    static constexpr std::size_t AddressSlotCount = 256;
    //! The slot of FAddressIndex for the string object at Asker.
    static std::size_t AddressSlot(const std::string* Asker) noexcept {
        const auto Bits = reinterpret_cast<std::uintptr_t>(Asker);
        return ((Bits >> 5) ^ (Bits >> 13)) % AddressSlotCount;
    }
    //! Frees every slot of FAddressIndex.
    void ForgetAddresses() noexcept;
    // Entries of FSpellingIndex by the address of the string asking (a rule's list of prerequisites asks
    // with the same objects for every record), one slot per address bits, a later asker taking the slot:
    // no hashing of the text; emptied with FSpellingIndex.
    std::vector<TAddressEntry> FAddressIndex = std::vector<TAddressEntry>(AddressSlotCount);
    std::vector<std::unique_ptr<TFieldState>> FFieldStates; // one per field position, owned
    std::uint64_t FPrerequisiteEpoch = 0;                   // see PrerequisiteEpoch
    mutable std::vector<std::size_t> FTouchedPositions;     // positions handed out since the last reset
    TValidateAction FRecordAction = vaGood;                 // the action of the current record
    std::string FRecordType;                                // record type the name index belongs to
};

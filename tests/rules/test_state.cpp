// Tests of the validation state: field positions, the record action, prerequisite names per record type.
#include "rules/unitValidateStateAbstract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
//! Makes the fields of one record current in order, as the validator visits them.
void VisitFields(TValidationStateAbstract& State, const std::vector<std::string>& Names) {
    for (std::size_t i = 0; i < Names.size(); ++i)
        State.SetCurrentField(static_cast<int>(i), Names[i]);
}
} // namespace

// A newly constructed state reports vaGood, while reset and clear leave vaNoAction, as the later
// tests check; the two starting values differ.
TEST(ValidationState, CurrentFieldGrowsThePositionsAndKeepsStatesInPlace) {
    TValidationStateAbstract state;
    EXPECT_EQ(state.GetRecordAction(), vaGood);
    state.SetCurrentField(0, "Sex");
    TFieldState* first = state.GetCurrentField();
    ASSERT_NE(first, nullptr);

    // Asking for position 5 when only position 0 exists brings the count to 6, and positions 1 to
    // 4 are created with empty names.
    state.SetCurrentField(5, "X");
    ASSERT_EQ(state.GetFieldStateCount(), 6);
    EXPECT_EQ(state.GetCurrentField(), state.GetFieldState(5));
    EXPECT_EQ(state.GetCurrentField()->Name, "X");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(state.GetFieldState(i)->Name, "") << i;
    // A state handed out earlier is still the state of its position after the list grew.
    state.SetCurrentField(200, "Far");
    // Growing to 201 positions must not move the state at position 0: the pointer taken before any
    // growth is compared with what position 0 gives now.
    EXPECT_EQ(state.GetFieldState(0), first);
    // Lookup ignores case, so "sex" finds the field named "Sex".
    EXPECT_EQ(state.GetPrerequisiteField("sex"), first);

    // An empty name leaves no current field even though position 2 exists, and no position is
    // added.
    state.SetCurrentField(2, "");
    EXPECT_EQ(state.GetCurrentField(), nullptr);
    EXPECT_EQ(state.GetFieldStateCount(), 201);
    // A negative position keeps only a name: GetCurrentFieldName gives it, GetCurrentField is null
    // and the count stays at 201.
    state.SetCurrentField(-1, "Multiple");
    EXPECT_EQ(state.GetCurrentField(), nullptr);
    EXPECT_EQ(state.GetCurrentFieldName(), "Multiple");
    EXPECT_EQ(state.GetFieldStateCount(), 201);
}

// Every ordered pair of the eight actions is tried, 64 in all; a lower cintACTIONS_PRIORITY value
// is more severe.
TEST(ValidationState, RecordActionOnlyMovesToAMoreSevereOne) {
    const TValidateAction all[] = {vaGood,     vaNoAction,   vaReject,
                                   vaIdentify, vaInternal,   vaRejectByAssociation,
                                   vaCritical, vaNonCritical};
    for (TValidateAction current : all)
        for (TValidateAction candidate : all) {
            TValidationStateAbstract state;
            // ForceAction sets the starting action directly, so each of the eight can be the
            // start, including ones SetRecordAction could not reach from vaNoAction.
            state.ForceAction(current);
            state.SetRecordAction(candidate);
            // Only a strictly lower priority counts as worse; equal priorities keep the action
            // already held.
            const bool worse = cintACTIONS_PRIORITY[candidate] < cintACTIONS_PRIORITY[current];
            EXPECT_EQ(state.GetRecordAction(), worse ? candidate : current)
                << cstrACTIONS[current] << " then " << cstrACTIONS[candidate];
        }

    struct TCase {
        std::vector<TValidateAction> Steps;
        TValidateAction Expected;
    };
    // In the last case vaRejectByAssociation must be strictly more severe than vaIdentify and
    // vaInternal, and vaNonCritical must not be more severe than it, for it to be the result.
    const TCase cases[] = {
        {{vaReject, vaCritical}, vaReject},    // equal severity keeps the first
        {{vaNonCritical, vaReject}, vaReject}, // worse replaces
        {{vaGood}, vaNoAction},                // vaGood never replaces vaNoAction
        {{vaCritical, vaNonCritical, vaGood}, vaCritical},
        {{vaIdentify, vaInternal, vaRejectByAssociation, vaNonCritical}, vaRejectByAssociation},
    };
    for (const TCase& c : cases) {
        TValidationStateAbstract state;
        // reset moves a new state from vaGood to vaNoAction; without it the {vaGood} case would
        // end at vaGood, not vaNoAction.
        state.reset();
        for (TValidateAction step : c.Steps)
            state.SetRecordAction(step);
        EXPECT_EQ(state.GetRecordAction(), c.Expected) << cstrACTIONS[c.Expected];
    }
}

TEST(ValidationState, ResetClearsFlagsNamesAndActionButKeepsTheNameIndex) {
    TValidationStateAbstract state;
    state.SetRecordType("Episode Record");
    VisitFields(state, {"RecordId", "Sex", "Postcode"});
    // The upper-case "SEX" finds position 1, and this lookup also puts Sex into the name index
    // that reset keeps.
    TFieldState* sex = state.GetPrerequisiteField("SEX");
    ASSERT_EQ(sex, state.GetFieldState(1));
    sex->Checked = true;
    sex->Valid = false;
    state.SetRecordAction(vaReject);
    // The saved field is Postcode, the last field visited, so the later restore can show that
    // reset dropped it.
    state.SaveCurrentField();

    // reset keeps the three positions but returns every state to unchecked, valid and unnamed, and
    // leaves no current field.
    state.reset();
    EXPECT_EQ(state.GetRecordAction(), vaNoAction);
    EXPECT_EQ(state.GetCurrentField(), nullptr);
    for (int i = 0; i < state.GetFieldStateCount(); ++i) {
        EXPECT_FALSE(state.GetFieldState(i)->Checked);
        EXPECT_TRUE(state.GetFieldState(i)->Valid);
        EXPECT_EQ(state.GetFieldState(i)->Name, "");
    }
    state.RestoreCurrentField();
    EXPECT_EQ(state.GetCurrentField(), nullptr) << "reset forgets the saved field";

    // Found through the index although the field has not been visited in this record yet; a name never
    // seen is not found until its field has been made current.
    EXPECT_EQ(state.GetPrerequisiteField("Sex"), sex);
    // Postcode was visited before reset but never asked for, and position 2 has no name now, so it
    // is not found; Sex differs only by having been asked for.
    EXPECT_EQ(state.GetPrerequisiteField("Postcode"), nullptr);
    VisitFields(state, {"RecordId", "Sex", "Postcode"});
    // Once Postcode is visited again in this record, a lower-case lookup finds it at position 2.
    EXPECT_EQ(state.GetPrerequisiteField("postcode"), state.GetFieldState(2));
}

TEST(ValidationState, PrerequisiteNamesAreLookedUpPerRecordType) {
    // AdmissionDate is at position 3 of the episode record and at position 1 of the shorter AN-SNAP record.
    const std::vector<std::string> episode = {"RecordId", "Sex", "Postcode", "AdmissionDate"};
    const std::vector<std::string> anSnap = {"RecordId", "AdmissionDate", "Class"};

    TValidationStateAbstract state;
    state.SetRecordType("Episode Record");
    state.reset();
    VisitFields(state, episode);
    // This lookup records AdmissionDate at position 3 for the episode record type.
    ASSERT_EQ(state.GetPrerequisiteField("AdmissionDate"), state.GetFieldState(3));

    state.SetRecordType("AN-SNAP Record");
    state.reset();
    // The positions from the episode record stay after reset, so position 3 still exists, unnamed;
    // the lookup must still give position 1.
    VisitFields(state, anSnap);
    state.GetFieldState(1)->Checked = true;
    state.GetFieldState(1)->Valid = false;
    // The flags are set before the lookup, so the pointer returned must be the very state at
    // position 1, and a failed prerequisite shows through it.
    TFieldState* found = state.GetPrerequisiteField("admissiondate");
    EXPECT_EQ(found, state.GetFieldState(1));
    EXPECT_FALSE(found->Valid);

    // The same record type named in another case keeps the index.
    state.SetRecordType("an-snap record");
    state.reset();
    // After reset position 1 has no name, yet the lookup still gives it: the index entry for this
    // record type survives a type name that differs only in case.
    EXPECT_EQ(state.GetPrerequisiteField("AdmissionDate"), state.GetFieldState(1));

    // Back to the episode record: its position again, whatever the AN-SNAP record left in the index.
    state.SetRecordType("Episode Record");
    state.reset();
    VisitFields(state, episode);
    // Each record type keeps its own position for the same field name, so this is 3 again and not
    // the AN-SNAP record's 1.
    EXPECT_EQ(state.GetPrerequisiteField("AdmissionDate"), state.GetFieldState(3));
}

TEST(ValidationState, AnIndexEntryWhosePositionHoldsAnotherFieldIsNotTrusted) {
    TValidationStateAbstract state;
    // No record type is set here, so both layouts share one record type.
    VisitFields(state, {"A", "B", "Target"});
    ASSERT_EQ(state.GetPrerequisiteField("Target"), state.GetFieldState(2));
    // A caller that does not announce the new record type still gets the field of the current record.
    state.reset();
    VisitFields(state, {"Target", "B", "C"});
    // The index still points to position 2, which now holds "C", so the lookup has to find Target
    // by name at position 0.
    EXPECT_EQ(state.GetPrerequisiteField("Target"), state.GetFieldState(0));
}

TEST(ValidationState, ClearFreesTheStatesAndForgetsEveryReference) {
    TValidationStateAbstract state;
    VisitFields(state, {"A", "B"});
    state.SaveCurrentField();
    ASSERT_NE(state.GetPrerequisiteField("A"), nullptr);
    // Unlike reset, clear removes every state (count 0), the name index and the saved field.
    state.clear();
    EXPECT_EQ(state.GetFieldStateCount(), 0);
    EXPECT_EQ(state.GetRecordAction(), vaNoAction);
    EXPECT_EQ(state.GetPrerequisiteField("A"), nullptr);
    state.RestoreCurrentField();
    EXPECT_EQ(state.GetCurrentField(), nullptr);

    // After clear the positions grow again from nothing: position 1 creates positions 0 and 1.
    state.SetCurrentField(1, "B");
    state.SaveCurrentField();
    state.SetCurrentField(0, "A");
    // Restore brings back both the saved state and its name, B, replacing A as current.
    state.RestoreCurrentField();
    EXPECT_EQ(state.GetCurrentField(), state.GetFieldState(1));
    EXPECT_EQ(state.GetCurrentFieldName(), "B");
}

TEST(ValidationState, NamesGivenByReferenceAreShownAsNamesGivenByCopy) {
    TValidationStateAbstract state;
    const std::string sex = "Sex", postcode = "Postcode";
    // sex and postcode live for the whole test, so every name given by reference here can still be
    // read when it is checked.
    state.SetCurrentFieldByReference(0, sex);
    state.SetCurrentFieldByReference(1, postcode);
    EXPECT_EQ(state.GetCurrentField(), state.GetFieldState(1));
    EXPECT_EQ(state.GetCurrentFieldName(), "Postcode");
    EXPECT_EQ(state.GetFieldState(0)->Name, "Sex");
    // A name given by reference is found by a case-insensitive lookup just like a copied one.
    EXPECT_EQ(state.GetPrerequisiteField("SEX"), state.GetFieldState(0));
    state.SaveCurrentField();

    // A copied name replaces a referenced one at the same position, and the other way round.
    state.SetCurrentField(1, "Other");
    // Position 1 switches from a referenced name to a copied one and then back, and Name follows
    // each change.
    EXPECT_EQ(state.GetFieldState(1)->Name, "Other");
    state.SetCurrentFieldByReference(1, postcode);
    EXPECT_EQ(state.GetFieldState(1)->Name, "Postcode");
    // The saved field is position 1, which is named by reference again by now, so restoring it
    // gives Postcode.
    state.RestoreCurrentField();
    EXPECT_EQ(state.GetCurrentFieldName(), "Postcode");

    // reset clears referenced names as well as copied ones, and the current field name becomes
    // empty.
    state.reset();
    EXPECT_EQ(state.GetFieldState(0)->Name, "");
    EXPECT_EQ(state.GetCurrentFieldName(), "");
    // A negative position with a referenced name acts as it does with a copy: no state, only the
    // name.
    state.SetCurrentFieldByReference(-1, sex);
    EXPECT_EQ(state.GetCurrentField(), nullptr);
    EXPECT_EQ(state.GetCurrentFieldName(), "Sex");
}

TEST(ValidationState, AStringAskingAgainWithAnotherTextFindsTheFieldOfThatText) {
    TValidationStateAbstract state;
    VisitFields(state, {"A", "B", "C"});
    std::string asking = "B";
    // Asking twice through the same string object must give the same field both times.
    ASSERT_EQ(state.GetPrerequisiteField(asking), state.GetFieldState(1));
    ASSERT_EQ(state.GetPrerequisiteField(asking), state.GetFieldState(1));
    asking = "C";
    // After the same object's text changes to "C", the lookup must follow the new text and not a
    // result tied to the object.
    EXPECT_EQ(state.GetPrerequisiteField(asking), state.GetFieldState(2));
    EXPECT_EQ(state.GetPrerequisiteField(asking), state.GetFieldState(2));
    asking = "b";
    // The same object, now holding lower-case "b", finds B again.
    EXPECT_EQ(state.GetPrerequisiteField(asking), state.GetFieldState(1));
    state.SetRecordType("Other");
    state.reset();
    VisitFields(state, {"C", "A"});
    asking = "C";
    // A new record type and a new layout put C at position 0, and the lookup must give that
    // position.
    EXPECT_EQ(state.GetPrerequisiteField(asking), state.GetFieldState(0));
}

TEST(ValidationState, ManyAskingStringsFindTheirFieldsWhenAskedAgainAndAfterTheirTextChanges) {
    TValidationStateAbstract state;
    state.SetRecordType("Episode Record");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("Field" + std::to_string(i));
    // Forty names, Field0 to Field39, are placed at positions 0 to 39.
    VisitFields(state, names);
    // More asking objects than the address slots: asking again through any of them finds the same field.
    std::vector<std::string> askers;
    // Asker i asks for position i % 40 in upper case; asker 41, for example, holds "FIELD1" and
    // must find position 1.
    for (int i = 0; i < 600; ++i)
        askers.push_back("FIELD" + std::to_string(i % 40));
    // Three rounds, so the second and third ask again through objects already used in the first
    // round.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < askers.size(); ++i)
            ASSERT_EQ(state.GetPrerequisiteField(askers[i]), state.GetFieldState(static_cast<int>(i % 40)))
                << round << " " << i;
    // An asking object that now holds another name finds that name's field.
    askers[7] = "field3";
    // askers[7] held "FIELD7"; now holding "field3", it must find position 3.
    EXPECT_EQ(state.GetPrerequisiteField(askers[7]), state.GetFieldState(3));
    askers[7] = "Unknown";
    // A name that no field has gives null, even through an object that found a field before.
    EXPECT_EQ(state.GetPrerequisiteField(askers[7]), nullptr);
}

TEST(ValidationState, ResetClearsAStateChangedThroughAnyWayOfReachingIt) {
    static const std::string Sex = "Sex";
    using TReach = TFieldState* (*)(TValidationStateAbstract&);
    const struct {
        const char* Way;
        TReach Reach;
    } Ways[] = {
        {"SetCurrentField",
         [](TValidationStateAbstract& S) {
             // Each way reaches position 1 in its own way; the state it gives is then changed
             // directly and must still be cleared by reset.
             S.SetCurrentField(1, Sex);
             return S.GetCurrentField();
         }},
        {"SetCurrentFieldByReference",
         [](TValidationStateAbstract& S) {
             S.SetCurrentFieldByReference(1, Sex);
             return S.GetCurrentField();
         }},
        {"NameFieldByReference", [](TValidationStateAbstract& S) { return S.NameFieldByReference(1, Sex); }},
        {"GetFieldState", [](TValidationStateAbstract& S) { return S.GetFieldState(1); }},
        {"GetPrerequisiteField", [](TValidationStateAbstract& S) { return S.GetPrerequisiteField("SEX"); }},
    };
    for (const auto& Way : Ways) {
        TValidationStateAbstract state;
        state.SetRecordType("Episode Record");
        VisitFields(state, {"RecordId", "Sex", "Postcode"});
        // Sex is asked for once here, so the GetPrerequisiteField way finds position 1 even in
        // records where Sex is never visited.
        state.GetPrerequisiteField("SEX"); // indexed: found in later records before it is visited
        // Three records: the second and third show that a reset also makes the state resettable again.
        for (int Record = 0; Record < 3; ++Record) {
            state.reset();
            // From the second record on, only RecordId is visited, so position 1 is unnamed until
            // the way names it or finds it.
            if (Record > 0)
                VisitFields(state, {"RecordId"});
            TFieldState* Field = Way.Reach(state);
            ASSERT_NE(Field, nullptr) << Way.Way;
            // Name is set directly on the state, whatever the way set before, so reset has to
            // clear a name it was not given.
            Field->Name = Sex;
            Field->Checked = true;
            Field->Valid = false;
            state.reset();
            // Position 1 is read back by index after reset, whichever way reached it.
            const TFieldState* After = state.GetFieldState(1);
            EXPECT_FALSE(After->Checked) << Way.Way << " record " << Record;
            EXPECT_TRUE(After->Valid) << Way.Way << " record " << Record;
            EXPECT_EQ(After->Name, "") << Way.Way << " record " << Record;
        }
    }
    TValidationStateAbstract empty;
    // With no positions yet, NameFieldByReference gives null for position 0, whereas
    // SetCurrentField would have created that position.
    EXPECT_EQ(empty.NameFieldByReference(0, Sex), nullptr) << "no state yet: nothing is named";
}

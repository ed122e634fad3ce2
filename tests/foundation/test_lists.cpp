// Tests of the notification lists, the ordered list and the processing-message bank.
#include "common/Exceptions.h"
#include "foundation/unitNotifyEventList.h"
#include "foundation/unitOrderedList.h"
#include "foundation/unitProcessingMessageBank.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each handler appends the listener's Name, with a suffix naming the handler, to the shared Log,
// so a test can compare the order in which handlers ran; Log is held by reference, so the vector
// must outlive the listener.
struct Listener {
    Listener(std::string Name, std::vector<std::string>& Log) : Name(std::move(Name)), Log(Log) {}
    virtual ~Listener() = default;
    void OnEvent(void*) { Log.push_back(Name); }
    void OnOther(void*) { Log.push_back(Name + "-other"); }
    virtual void OnVirtual(void*) { Log.push_back(Name + "-virtual"); }
    std::string Name;
    std::vector<std::string>& Log;
};

// Only OnVirtual is overridden, so registering it through the base member pointer shows whether
// the list dispatches virtually.
struct DerivedListener : Listener {
    using Listener::Listener;
    void OnVirtual(void*) override { Log.push_back(Name + "-derived"); }
};

// Log is declared before A, B and C because they bind references to it, and members are
// constructed in declaration order.
class NotifyEventListTest : public ::testing::Test {
protected:
    std::vector<std::string> Log;
    TNotifyEventList List;
    Listener A{"A", Log}, B{"B", Log}, C{"C", Log};
};

TEST_F(NotifyEventListTest, HandlersRunInOrderAndDuplicatesRunTwice) {
    int Sender = 0;
    void* Seen = nullptr;
    List.Add(&Listener::OnEvent, &A);
    List.Add(TNotifyEvent("probe", this, [&](void* S) { Seen = S; }));
    List.Add(&Listener::OnEvent, &B);
    // A is added twice and both copies run. A single Remove takes out only one of them: of A,
    // probe, B, A, the log after removal reads B, A, so the first copy is the one removed.
    List.Add(&Listener::OnEvent, &A);
    List.Notify(&Sender);
    EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(Seen, &Sender);

    Log.clear();
    List.Remove(&Listener::OnEvent, &A);
    // The callback here is null, so the expected removal of the lambda handler depends only on the
    // name "probe" and the owner this.
    List.Remove(TNotifyEvent("probe", this, nullptr));
    List.Notify(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"B", "A"}));
}

// Removal matches only when routine and object both match; each mismatched call leaves Count at 3,
// and removing OnOther for A leaves A then B.
TEST_F(NotifyEventListTest, RemoveNeedsTheSameRoutineAndTheSameObject) {
    List.Add(&Listener::OnEvent, &A);
    List.Add(&Listener::OnOther, &A);
    List.Add(&Listener::OnEvent, &B);
    List.Remove(&Listener::OnEvent, &C); // object never added
    List.Remove(&Listener::OnOther, &B); // routine never added for B
    EXPECT_EQ(List.Count(), 3);
    List.Remove(&Listener::OnOther, &A);
    List.Notify(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"A", "B"}));
}

// D is added with the base member pointer and removed through a Listener pointer to it; Count
// drops from 2 to 1, so the entry is still found after the derived-to-base conversion.
TEST_F(NotifyEventListTest, VirtualRoutinesAndBasePointersKeepTheirIdentity) {
    DerivedListener D{"D", Log};
    Listener* AsBase = &D;
    List.Add(&Listener::OnVirtual, &D);
    List.Add(&Listener::OnVirtual, &A);
    List.Notify(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"D-derived", "A-virtual"}));
    List.Remove(&Listener::OnVirtual, AsBase);
    EXPECT_EQ(List.Count(), 1);
}

// Trace of the first pass: A runs, then the remover takes itself and B out and appends C. B no
// longer runs, A-other still does, and C, added during the pass, first runs on the next Notify,
// giving A, A-other, C.
TEST_F(NotifyEventListTest, HandlersMayChangeTheListWhileItNotifies) {
    List.Add(&Listener::OnEvent, &A);
    List.Add(TNotifyEvent("remover", this, [&](void*) {
        Log.push_back("remover");
        List.Remove(TNotifyEvent("remover", this, nullptr));
        List.Remove(&Listener::OnEvent, &B);
        List.Add(&Listener::OnEvent, &C);
    }));
    List.Add(&Listener::OnEvent, &B);
    List.Add(&Listener::OnOther, &A);

    List.Notify(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"A", "remover", "A-other"}));
    Log.clear();
    List.Notify(nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"A", "A-other", "C"}));
}

// The first handler destroys the list while it notifies; Notify must not touch the freed list
// afterwards, so the second handler never runs and Log stays empty.
TEST(NotifyEventListLifetimeTest, AHandlerMayFreeTheList) {
    std::vector<std::string> Log;
    Listener After{"after", Log};
    auto Owned = std::make_unique<TNotifyEventList>();
    Owned->Add(TNotifyEvent("closer", nullptr, [&](void*) { Owned.reset(); }));
    Owned->Add(&Listener::OnEvent, &After);
    Owned->Notify(nullptr);
    EXPECT_EQ(Owned, nullptr);
    EXPECT_TRUE(Log.empty());
}

// Every item is cast back to TOrderedStringItem, so this helper suits only lists that hold nothing
// else.
std::vector<std::string> Keys(const TOrderedList& List) {
    std::vector<std::string> Result;
    for (int I = 0; I < List.Count(); ++I)
        Result.push_back(static_cast<TOrderedStringItem*>(List.GetItem(I))->Key);
    return Result;
}

TEST(OrderedListTest, KeepsStringKeysInOrdinalOrder) {
    std::vector<std::unique_ptr<TOrderedStringItem>> Items;
    TOrderedList List(false);
    // Keys sort by byte value: upper case before lower case, and the byte above 0x7F after "z".
    // Each Add of a new key is expected to return -1, and "m" then sits at index 4 after A, B, a
    // and b.
    for (const char* Key : {"m", "a", "B", "z", "\xE9", "b", "A"}) {
        Items.push_back(std::make_unique<TOrderedStringItem>(Key, 0));
        EXPECT_EQ(List.Add(Items.back().get()), -1);
    }
    EXPECT_EQ(Keys(List), (std::vector<std::string>{"A", "B", "a", "b", "m", "z", "\xE9"}));
    TOrderedStringItem Probe("m", 0), Absent("c", 0);
    EXPECT_EQ(List.Find(Probe), 4);
    EXPECT_EQ(List.Find(Absent), -1);
    EXPECT_EQ(List.Count(), 7);
    EXPECT_THROW(List.GetItem(7), EListError);
}

// Both modes return index 1 with Found set. When duplicates are ignored the list keeps two items;
// otherwise Second goes in before the equal First, which moves to index 2.
TEST(OrderedListTest, EqualItemsAreSkippedOrInsertedBeforeTheListedOne) {
    TOrderedStringItem First("k", 1), Second("k", 2), Other("a", 3);
    for (bool IgnoreDuplicates : {true, false}) {
        TOrderedList List(IgnoreDuplicates);
        List.Add(&Other);
        List.Add(&First);
        bool Found = false;
        EXPECT_EQ(List.FindOrAdd(&Second, Found), 1);
        EXPECT_TRUE(Found);
        if (IgnoreDuplicates) {
            EXPECT_EQ(List.Count(), 2);
        } else {
            ASSERT_EQ(List.Count(), 3);
            EXPECT_EQ(List.GetItem(1)->Data, 2);
            EXPECT_EQ(List.GetItem(2)->Data, 1);
        }
    }
}

// On the empty list both outputs are -1. The keys 44000.25, 44000.3 and 44000.5 order as Early,
// Middle, Late, so Middle's insert index is 1, between Early and Late.
TEST(OrderedListTest, FindPositionOnEmptyAndDateTimeKeys) {
    TOrderedList List(true);
    TOrderedDateTimeItem Late(1, 44000.5), Early(2, 44000.25), Middle(3, 44000.3);
    int FoundIndex = 0, InsertIndex = 0;
    List.FindPosition(Late, FoundIndex, InsertIndex);
    EXPECT_EQ(FoundIndex, -1);
    EXPECT_EQ(InsertIndex, -1);
    List.Add(&Late);
    List.Add(&Early);
    List.FindPosition(Middle, FoundIndex, InsertIndex);
    EXPECT_EQ(FoundIndex, -1);
    EXPECT_EQ(InsertIndex, 1);
    List.Add(&Middle);
    EXPECT_EQ(List.GetItem(0)->Data, 2);
    EXPECT_EQ(List.GetItem(1)->Data, 3);
    EXPECT_EQ(List.GetItem(2)->Data, 1);
    EXPECT_EQ(Late.Compare(Early), 1);
    EXPECT_EQ(Early.Compare(Late), -1);
}

// Messages are matched without regard to case: the upper-case copy and its topic are dropped and
// the first spelling is kept. A message added without a topic gets an empty topic line, so Topics
// stays parallel to Messages.
TEST(ProcessingMessageBankTest, BanksEachMessageOnceWhateverItsCase) {
    TProcessingMessageBank Bank;
    Bank.AddMessage("One or more scripts failed to run.", "After Processing - Script Crash");
    Bank.AddMessage("One or more lookup tables were not found.");
    Bank.AddMessage("ONE OR MORE SCRIPTS FAILED TO RUN.", "Another topic");
    ASSERT_EQ(Bank.Count(), 2);
    EXPECT_EQ(Bank.Messages()[0], "One or more scripts failed to run.");
    EXPECT_EQ(Bank.Topics().Lines(), (std::vector<std::string>{"After Processing - Script Crash", ""}));
    Bank.Clear();
    EXPECT_EQ(Bank.Messages().Count(), 0);
    EXPECT_EQ(Bank.Topics().Count(), 0);
}

} // namespace

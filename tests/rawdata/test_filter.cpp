/*
 * Tests the raw dataset filter language. Compile parses a filter text against a record's field
 * names into a tree of TFilterNode, and Matches evaluates that tree on each record. Syntax errors
 * and unknown fields raise EDatabaseError from Compile; errors in functions, masks and conversions
 * raise ERawDatasetFilterError only from Matches. BuildFieldEqualsFilter builds equality
 * predicates from values without parsing them as text. A depth limit, FilterMaxDepth, refuses
 * trees that are too deep, and a check in a child process runs deep filters on a thread with a
 * small stack.
 */
#include "rawdata/unitRawDatasetFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// One record of named values, as a raw dataset row gives them (spec fields full width, blanks kept).
class TTestRecord : public TFilterFields, public TFilterRecord {
public:
    // Keeps fields in the order given; lookups and values go by that position.
    TTestRecord(std::vector<std::pair<std::string, Variant>> Fields) : FFields(std::move(Fields)) {}
    // Names match without regard to case under Latin-1 and the first match wins; -1 marks a name
    // not in the record.
    int FindFilterField(std::string_view Name) const override {
        for (std::size_t I = 0; I < FFields.size(); ++I)
            if (SameTextLatin1(FFields[I].first, Name))
                return static_cast<int>(I);
        return -1;
    }
    Variant FilterFieldValue(int Field) const override { return FFields.at(Field).second; }
    void Set(const std::string& Name, Variant Value) {
        // A name not in the record gives -1, which converts to a huge index, so at() throws
        // std::out_of_range.
        FFields.at(FindFilterField(Name)).second = std::move(Value);
    }

private:
    std::vector<std::pair<std::string, Variant>> FFields;
};

// NAME and CODE keep trailing blanks as fixed-width fields do, EMPTY is Null, LineNo and Action
// are integers and PRICE is a float; the cases below depend on these exact values.
TTestRecord SampleRecord() {
    return TTestRecord({{"NAME", Variant("AB   ")},
                        {"CODE", Variant("12 ")},
                        {"STATE", Variant("vic")},
                        {"LineNo", Variant(7)},
                        {"Action", Variant(1)},
                        {"EMPTY", Variant::Null()},
                        {"Last Name", Variant("O'Brien")},
                        {"DOB", Variant("15/03/2019")},
                        {"PRICE", Variant(2.5)}});
}

// The same record supplies the field names for Compile and the values for Matches.
bool Passes(const std::string& Text, const TTestRecord& Record) {
    return TFilterExpression::Compile(Text, Record).Matches(Record);
}

} // namespace

TEST(RawDatasetFilter, TheLanguageOnOneRecord) {
    // Each text is paired with its expected result on SampleRecord, e.g. "NAME = 'AB'" fails
    // because NAME holds "AB   ", and "LineNo / 2 = 3.5" shows that division gives a fraction.
    const std::pair<std::string, bool> Cases[] = {
        // spec fields are full width, names ignore case, both quote forms
        {"NAME = 'AB'", false},
        {"NAME = 'AB   '", true},
        {"(name = \"AB   \")", true},
        {"[Last Name] = 'O''Brien'", true},
        {"[Last Name] = \"O'Brien\"", true},
        // a text ending in "*" compared with a field matches by prefix, case-sensitively
        {"NAME = 'A*'", true},
        {"'A*' = NAME", true},
        {"NAME <> 'A*'", false},
        {"NAME = 'B*'", false},
        {"NAME = 'a*'", false},
        {"STATE > 'A*'", true},
        // numbers, texts compared with numbers, logic without short cut
        {"LineNo = 7", true},
        {"LineNo = '7'", true},
        {"CODE = 12", true},
        {"LineNo > 5 and LineNo < 10", true},
        {"LineNo >= 8 OR Action = 1", true},
        {"NOT LineNo = 7", false},
        {"STATE = 'vic' AND (LineNo = 1 OR LineNo = 7)", true},
        {"PRICE = 25E-1", true},
        {"PRICE > 2", true},
        {"STATE >= 'vic' and STATE < 'vid'", true},
        // arithmetic; "-" after an operand subtracts, elsewhere it is a sign
        {"LineNo + 3 = 10", true},
        {"LineNo * 2 - 4 = 10", true},
        {"LineNo-1 = 6", true},
        {"LineNo - -1 = 8", true},
        {"-LineNo = -7", true},
        {"LineNo / 2 = 3.5", true},
        {"STATE + CODE = 'vic12 '", true},
        // Null: comparisons false, NOT of them true, arithmetic Null
        {"EMPTY = 'x'", false},
        {"EMPTY <> 'x'", false},
        {"NOT EMPTY = 'x'", true},
        {"EMPTY OR LineNo = 7", false},
        {"EMPTY IS NULL", true},
        {"EMPTY IS NOT NULL", false},
        {"NAME IS NULL", false},
        {"EMPTY = NULL", true},
        {"NAME <> NULL", true},
        {"EMPTY + 1 IS NULL", true},
        {"UPPER(EMPTY) IS NULL", true},
        // IN lists; one element is compared as its text
        {"LineNo IN (5, 6, 7)", true},
        {"LineNo IN (5, 6)", false},
        {"LineNo IN (7)", true},
        {"STATE IN ('nsw', 'vic')", true},
        {"EMPTY IN ('x', 'y')", false},
        // LIKE is a file-name mask ignoring case
        {"STATE LIKE 'V*'", true},
        {"STATE LIKE 'v?c'", true},
        {"STATE LIKE 'v%'", false},
        {"STATE LIKE '[st-w]IC'", true},
        {"STATE LIKE '[!v]*'", false},
        // functions
        {"UPPER(STATE) = 'VIC'", true},
        {"upper (STATE) = 'VIC'", true},
        {"UPPER('\xE9v') = '\xE9V'", true},
        {"LOWER(NAME) = 'ab   '", true},
        {"TRIM(NAME) = 'AB'", true},
        {"TRIMRIGHT(CODE) = '12'", true},
        {"TRIMLEFT('  x ') = 'x '", true},
        {"SUBSTRING(STATE, 2) = 'ic'", true},
        {"SUBSTRING(STATE, 2, 1) = 'i'", true},
        {"SUBSTRING(STATE, 9) = ''", true},
        {"YEAR(DOB) = 2019 and MONTH(DOB) = 3 and DAY(DOB) = 15", true},
        {"DATE('20190315', 'yyyymmdd') = DATE(DOB)", true},
        {"DATE('3/15/19', 'm/d/yy') = DATE(DOB)", true},
        {"HOUR(TIME('14:05:09', 'hh:nn:ss')) = 14 and SECOND(TIME('14:05:09', 'hh:nn:ss')) = 9", true},
        {"YEAR(GETDATE()) > 2000", true},
        // the root value as a truth value: numbers not 0, "TRUE" texts; Null and other texts false
        {"LineNo", true},
        {"LineNo - 7", false},
        {"EMPTY", false},
        {"STATE", false},
        {"'True'", true},
    };
    TTestRecord Record = SampleRecord();
    // The filter text is streamed on failure, so a failing case names itself.
    for (const auto& [Text, Expected] : Cases)
        EXPECT_EQ(Passes(Text, Record), Expected) << Text;
}

TEST(RawDatasetFilter, LongInListsAreNotCut) {
    TTestRecord Record = SampleRecord();
    std::string Text = "LineNo IN (";
    // Adds 60 elements, 100 to 159, before the last one, so 7 matches only if the element after
    // all of them is kept.
    for (int I = 100; I < 160; ++I)
        Text += std::to_string(I) + ", ";
    EXPECT_FALSE(Passes(Text + "99)", Record));
    EXPECT_TRUE(Passes(Text + "7)", Record));
}

TEST(RawDatasetFilter, ABlankTextFiltersNothing) {
    TTestRecord Record = SampleRecord();
    // Space, tab, CR and LF only: the filter is empty and passes every record.
    TFilterExpression Filter = TFilterExpression::Compile(" \t\r\n", Record);
    EXPECT_TRUE(Filter.IsEmpty());
    EXPECT_TRUE(Filter.Matches(Record));
}

TEST(RawDatasetFilter, SyntaxErrorsAreDatabaseErrorsWithClearTexts) {
    // Each text must fail in Compile with exactly this message.
    const std::pair<const char*, const char*> Cases[] = {
        {"NAME = 'abc", "Unterminated string constant"},
        {"NAME = \"abc", "Unterminated string constant"},
        {"[NAME = 'x'", "Unterminated field name"},
        {"NAME = 'x' extra", "Filter expression incorrectly terminated: 'extra' found"},
        {"NAME = 'x')", "Filter expression incorrectly terminated: ')' found"},
        {"NOPE = 1", "Field 'NOPE' not found"},
        {"[No Such] = 1", "Field 'No Such' not found"},
        {"NAME = ", "Expression expected but end of expression found"},
        {"NAME = AND", "Expression expected but 'AND' found"},
        {"(LineNo = 7", "')' expected but end of expression found"},
        {"LineNo IN (1, 2", "')' or ',' expected but end of expression found"},
        {"LineNo IN 1", "'(' expected but '1' found"},
        {"UPPER(NAME", "')' or ',' expected but end of expression found"},
        {"LineNo # 1", "Invalid filter expression character: '#'"},
        {"LineNo = 1 ; 2", "Invalid filter expression character: ';'"},
        {"LineNo IS 1", "NULL expected but '1' found"},
        {"LineNo > NULL", "NULL only allowed with '=', '<>' and IS"},
        {"LineNo = 99999999999999999999", "Constant out of range"},
    };
    TTestRecord Record = SampleRecord();
    for (const auto& [Text, Message] : Cases) {
        // A Compile that returns counts as a failure, and only EDatabaseError is caught, so any
        // other exception fails the test.
        try {
            TFilterExpression::Compile(Text, Record);
            ADD_FAILURE() << "no error for " << Text;
        } catch (const EDatabaseError& Error) {
            EXPECT_STREQ(Error.what(), Message) << Text;
        }
    }
}

TEST(RawDatasetFilter, EvaluationErrorsComeWhenARecordIsTested) {
    // These texts compile without error; the error comes only when a record is tested.
    const std::pair<const char*, const char*> Cases[] = {
        {"FOO(NAME) = 1", "Invalid function name FOO"},
        {"substring(NAME) = 'A'", "Invalid or missing parameter for function SUBSTRING"},
        {"DATE('2019', EMPTY) = 1", "Invalid or missing parameter for function DATE"},
        {"DATE('31/02/2019', 'dd/mm/yyyy') = 1", "'31/02/2019' is not a valid date"},
        {"STATE LIKE '[ab'", "'[ab' is an invalid mask at (1)"},
    };
    TTestRecord Record = SampleRecord();
    for (const auto& [Text, Message] : Cases) {
        TFilterExpression Filter = TFilterExpression::Compile(Text, Record);
        try {
            Filter.Matches(Record);
            ADD_FAILURE() << "no error for " << Text;
        } catch (const ERawDatasetFilterError& Error) {
            EXPECT_STREQ(Error.what(), Message) << Text;
        }
    }
    // LineNo = '7' passes, but 'abc' cannot convert to a number, so evaluation raises the filter
    // error.
    TFilterExpression Mismatch = TFilterExpression::Compile("LineNo = 'abc'", Record);
    EXPECT_THROW(Mismatch.Matches(Record), ERawDatasetFilterError);
}

TEST(RawDatasetFilter, NodesTheEvaluatorRefusesNameTheirNumbers) {
    TTestRecord Record = SampleRecord();
    // Evaluates a hand-built node and returns the filter error's message, or "no error" when there
    // is none.
    auto Message = [&](std::unique_ptr<TFilterNode> Node) {
        try {
            EvaluateFilter(*Node, Record);
        } catch (const ERawDatasetFilterError& Error) {
            return std::string(Error.what());
        }
        return std::string("no error");
    };
    // coNOT given two operands is refused, and the message carries the operator's numeric value.
    EXPECT_EQ(Message(NewFilterBinary(coNOT, NewFilterConstant(1), NewFilterConstant(1))),
              "Operator not supported (9).");
    auto Field = NewFilterField(0, "NAME");
    // A field node relabelled with coCONST2, a constant with type ftBlob and a node class of 7
    // each reach a branch the evaluator refuses, named with its number.
    Field->Operator = coCONST2;
    EXPECT_EQ(Message(std::move(Field)), "Unknown operator (14)");
    auto Constant = NewFilterConstant(1);
    Constant->DataType = ftBlob;
    EXPECT_EQ(Message(std::move(Constant)), "Unknown fieldtype (15)");
    auto Odd = NewFilterConstant(1);
    Odd->NodeClass = static_cast<TNodeClass>(7);
    EXPECT_EQ(Message(std::move(Odd)), "iClass Out of range (7)");
}

TEST(RawDatasetFilter, TheTreeKeepsTheNodeKindsAndNumbers) {
    TTestRecord Record = SampleRecord();
    // A text constant ending in "*" is stored without the star, with PartialLength 2, so the
    // comparison checks only the first two characters and keeps case.
    TFilterExpression Partial = TFilterExpression::Compile("NAME <> 'AB*'", Record);
    const TFilterNode* Root = Partial.Root();
    ASSERT_EQ(Root->NodeClass, nodeCOMPARE);
    EXPECT_EQ(Root->Operator, coNE);
    EXPECT_FALSE(Root->CaseInsensitive);
    EXPECT_EQ(Root->PartialLength, 2);
    EXPECT_EQ(Root->Operands[1]->Value.StringView(), "AB");

    // Numeric constants get the smallest type that holds them: 1 fits 16 bits, 70000 is above
    // 32767, and 5000000000 is above 2147483647, so it is a Largeint; 1.5 is a Float and 'x' a
    // String.
    TFilterExpression In = TFilterExpression::Compile("LineNo IN (1, 70000, 5000000000, 1.5, 'x')", Record);
    ASSERT_EQ(In.Root()->Operator, coIN);
    const TFilterNode& List = *In.Root()->Operands[1];
    ASSERT_EQ(List.NodeClass, nodeLISTELEM);
    ASSERT_EQ(List.Operands.size(), 5u);
    const TFieldType Types[] = {ftSmallint, ftInteger, ftLargeint, ftFloat, ftString};
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(List.Operands[I]->DataType, Types[I]) << I;

    TFilterExpression Call = TFilterExpression::Compile("upper(STATE) = 'VIC'", Record);
    // A lower-case name still compiles to a function node, and its arguments hang under one
    // list-element node.
    const TFilterNode& Function = *Call.Root()->Operands[0];
    EXPECT_EQ(Function.NodeClass, nodeFUNC);
    EXPECT_EQ(Function.Operator, coFUNC2);
    EXPECT_EQ(Function.Operands[0]->NodeClass, nodeLISTELEM);
}

TEST(RawDatasetFilter, MasksOfLike) {
    // Calls MatchesMask directly: "*" matches any run of characters, including none, and "?"
    // exactly one; "%" and "_" are literal; brackets give a set or a range, and "!" negates it;
    // case is ignored.
    const std::tuple<const char*, const char*, bool> Cases[] = {
        {"abc", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "a*c", true},
        {"abc", "A?C", true},
        {"abc", "*b", false},
        {"abcb", "*b", true},
        {"a%c", "a%c", true},
        {"abc", "a%", false},
        {"abc", "a_c", false},
        {"B", "[a-c]", true},
        {"d", "[!a-c]", true},
        {"b", "[!a-c]", false},
        {"\xC9t\xE9", "\xE9T\xC9", true},
        {"mississippi", "m*iss*ppi", true},
        {"aXbXc", "*x*x*", true},
        {"ab", "ab?", false},
    };
    for (const auto& [Text, Mask, Expected] : Cases)
        EXPECT_EQ(MatchesMask(Text, Mask), Expected) << Text << " LIKE " << Mask;
}

// Each value is built into the tree as a constant, so quotes, brackets and parentheses in it never
// become filter syntax.
TEST(RawDatasetFilter, PredicatesBuiltFromValuesNeverReadThemAsFilterText) {
    TTestRecord Record = SampleRecord();
    const std::string Hostile[] = {"x\" OR \"a\" = \"a", "x' OR 'a' = 'a", "1) OR (1 = 1", "[NAME]"};
    for (const std::string& Value : Hostile) {
        std::vector<Variant> Values = {Variant(Value)};
        TFilterExpression Filter = BuildFieldEqualsFilter(Record, {"NAME"}, Values);
        // The predicate fails on the sample NAME and passes once NAME holds the very value; NAME
        // is restored after each value.
        EXPECT_FALSE(Filter.Matches(Record)) << Value;
        Record.Set("NAME", Variant(Value));
        EXPECT_TRUE(Filter.Matches(Record)) << Value;
        Record.Set("NAME", Variant("AB   "));
    }
}

TEST(RawDatasetFilter, BuiltEqualityMeansWhatTheQuotedTextMeant) {
    TTestRecord Record = SampleRecord();
    const std::pair<const char*, Variant> Cases[] = {
        {"NAME", Variant("AB   ")}, {"NAME", Variant("AB")},   {"NAME", Variant("A*")},
        {"NAME", Variant("*")},     {"STATE", Variant("vic")}, {"LineNo", Variant(7)},
        {"LineNo", Variant("7")},   {"CODE", Variant(12)},     {"EMPTY", Variant("x")},
    };
    for (const auto& [Field, Value] : Cases) {
        std::string Quoted;
        // Quotes text the way the filter language does, doubling each single quote, so that the
        // built filter can be compared with the parsed one, "A*" prefix matching included.
        if (Value.IsString()) {
            Quoted = "'";
            for (char C : Value.StringView())
                Quoted += C == '\'' ? std::string("''") : std::string(1, C);
            Quoted += "'";
        } else {
            Quoted = Value.AsString();
        }
        std::vector<Variant> Values = {Value};
        EXPECT_EQ(BuildFieldEqualsFilter(Record, {Field}, Values).Matches(Record),
                  Passes(std::string(Field) + " = " + Quoted, Record))
            << Field << " = " << Quoted;
    }
    std::vector<Variant> Two = {Variant("vic"), Variant(7)};
    EXPECT_TRUE(BuildFieldEqualsFilter(Record, {"STATE", "LineNo"}, Two).Matches(Record));
    // Fewer values than names raise ERawDatasetError; an unknown field name raises EDatabaseError,
    // as in Compile.
    EXPECT_THROW(BuildFieldEqualsFilter(Record, {"STATE", "LineNo"}, std::span(Two).first(1)),
                 ERawDatasetError);
    EXPECT_THROW(BuildFieldEqualsFilter(Record, {"NOPE"}, std::span(Two).first(1)), EDatabaseError);
}

namespace {

std::string Repeated(const std::string& Part, int Count) {
    std::string Text;
    for (int I = 0; I < Count; ++I)
        Text += Part;
    return Text;
}

// Term joined Count times by Join (a left-deep chain of Count - 1 operators).
std::string Chain(const std::string& Term, const std::string& Join, int Count) {
    // E.g. Chain("1", " + ", 3) gives "1 + 1 + 1", with two operators.
    return Term + Repeated(Join + Term, Count - 1);
}

} // namespace

TEST(RawDatasetFilter, DeepFiltersAreRefusedAsTooComplexWhileDeepButFairOnesWork) {
    TTestRecord Record = SampleRecord();
    const int Deep = 100000;
    // Each text nests far beyond FilterMaxDepth through brackets, NOT, signs, long AND/OR chains,
    // arithmetic chains or a chain inside a function call.
    const std::string TooDeep[] = {
        Repeated("(", Deep) + "LineNo = 7" + Repeated(")", Deep),
        Repeated("NOT ", Deep) + "LineNo = 7",
        "LineNo = " + Repeated("-", Deep) + "7",
        Chain("LineNo = 7", " AND ", 30000),
        Chain("LineNo = 7", " OR ", 30000),
        Chain("1", " + ", 30000) + " = 1",
        Chain("1", " * ", 30000) + " = 1",
        "UPPER(" + Chain("NAME", " + ", FilterMaxDepth) + ") = ''",
    };
    for (const std::string& Text : TooDeep) {
        try {
            TFilterExpression::Compile(Text, Record);
            ADD_FAILURE() << "no error for " << Text.substr(0, 40);
        } catch (const EDatabaseError& Error) {
            // Only the start of the message is checked, because the character position differs
            // from text to text.
            EXPECT_TRUE(std::string(Error.what()).starts_with("Filter expression too complex at character "))
                << Error.what();
        }
    }
    // Ten levels below the limit, so the comparison and the operators above it still fit.
    const int Fair = FilterMaxDepth - 10;
    const std::string Passing[] = {
        Repeated("(", Fair) + "LineNo = 7" + Repeated(")", Fair),
        Repeated("NOT NOT ", Fair / 2) + "LineNo = 7",
        Chain("LineNo = 7", " AND ", Fair),
        Chain("1", " * ", Fair) + " = 1",
    };
    for (const std::string& Text : Passing)
        EXPECT_TRUE(Passes(Text, Record)) << Text.substr(0, 40);

    std::vector<std::string> Names(30000, "LineNo");
    std::vector<Variant> Values(Names.size(), Variant(7));
    // One equality per name joined by AND builds the same deep chain, so 30000 names hit the limit
    // while Fair names pass.
    EXPECT_THROW(BuildFieldEqualsFilter(Record, Names, Values), EDatabaseError);
    Names.resize(Fair);
    Values.resize(Fair);
    EXPECT_TRUE(BuildFieldEqualsFilter(Record, Names, Values).Matches(Record));
}

namespace {

// The stack of the threads the filters are tried on, and the little room left where a deep tree is evaluated
// and where one is freed: too little for the walks that recurse (sanitizers make frames larger).
#ifdef VALDRIX_SANITIZED
constexpr std::size_t cThreadStack = std::size_t{4} << 20;
// 48 KiB to evaluate and 32 KiB to free under sanitizers, on a 4 MiB stack.
constexpr std::size_t cEvaluateRoom = std::size_t{48} << 10;
constexpr std::size_t cFreeRoom = std::size_t{32} << 10;
#else
// A 1 MiB thread stack, with 32 KiB of room left for evaluating and 8 KiB for freeing.
constexpr std::size_t cThreadStack = std::size_t{1} << 20;
constexpr std::size_t cEvaluateRoom = std::size_t{32} << 10;
constexpr std::size_t cFreeRoom = std::size_t{8} << 10;
#endif

// The lowest address of the stack of the thread running the checks.
std::uintptr_t GStackLow = 0;

// Runs Then with at most Room bytes of the thread's stack left below it, by recursing in frames of half a
// kilobyte.
[[gnu::noinline]] void WithRoomLeft(std::size_t Room, const std::function<void()>& Then) {
    // The volatile 512-byte array makes each frame take at least half a kilobyte; recursion stops
    // once the frame address is within Room of GStackLow, the stack growing down toward it.
    volatile char Frame[512] = {};
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - GStackLow <= Room)
        Then();
    else
        WithRoomLeft(Room, Then);
    Frame[0] = Frame[1]; // the frame stays (no tail call)
}

// The message of the EDatabaseError that Run raises, "" when it raises none.
std::string RefusalOf(const std::function<void()>& Run) {
    // Only EDatabaseError is caught; any other exception goes on to the caller.
    try {
        Run();
    } catch (const EDatabaseError& Error) {
        return Error.what();
    }
    return "";
}

// Compiles, evaluates and frees filters as deep as they may be at points of a thread's stack with little
// room left, then exits with 0; a mismatch is told on standard error and the program exits with 1.
void FiltersOnAShortStackAndExit() {
    pthread_attr_t Attributes;
    pthread_attr_init(&Attributes);
    // The stack size is fixed so that the room left at each point is known.
    pthread_attr_setstacksize(&Attributes, cThreadStack);
    pthread_t Thread;
    int Failures = 0;
    auto Checks = [](void* Count) -> void* {
        int& Failed = *static_cast<int*>(Count);
        auto Check = [&Failed](bool Good, const std::string& What) {
            if (!Good) {
                std::fprintf(stderr, "%s\n", What.c_str());
                ++Failed;
            }
        };
        pthread_attr_t Own;
        void* Low = nullptr;
        std::size_t Size = 0;
        // pthread_getattr_np is a GNU extension; it gives this thread's own stack bounds, whose
        // low end WithRoomLeft measures against.
        pthread_getattr_np(pthread_self(), &Own);
        pthread_attr_getstack(&Own, &Low, &Size);
        pthread_attr_destroy(&Own);
        GStackLow = reinterpret_cast<std::uintptr_t>(Low);

        const TTestRecord Record = SampleRecord();
        // One level below the limit: the deepest bracket nesting that Compile accepts.
        const int Fair = FilterMaxDepth - 1;
        const std::string Brackets = Repeated("(", Fair) + "LineNo = 7" + Repeated(")", Fair);
        const std::string Nots = Repeated("NOT NOT ", (FilterMaxDepth - 10) / 2) + "LineNo = 7";
        const std::string TooComplex = "Filter expression too complex";
        // On a fresh stack the deepest filters work.
        Check(Passes(Brackets, Record), "the deepest brackets fail on a fresh stack");
        // Compiled on the fresh stack and kept on the heap, so that it can be evaluated and freed
        // later where little room is left.
        auto Deep = std::make_unique<TFilterExpression>(TFilterExpression::Compile(Nots, Record));
        Check(Deep->Matches(Record), "the deepest tree fails on a fresh stack");
        // With less room than the deepest brackets need, they are refused; a shallow filter still works.
        WithRoomLeft(200 << 10, [&] {
            const std::string Refusal = RefusalOf([&] { TFilterExpression::Compile(Brackets, Record); });
            Check(Refusal.starts_with(TooComplex + " at character "),
                  "deep brackets with 200 KB left: \"" + Refusal + "\"");
            Check(Passes("((LineNo = 7))", Record), "a shallow filter fails with 200 KB left");
        });
        // A deep tree compiled on a fresh stack is refused when too little room is left to evaluate it.
        WithRoomLeft(cEvaluateRoom, [&] {
            const std::string Refusal = RefusalOf([&] { Deep->Matches(Record); });
            Check(Refusal.starts_with(TooComplex),
                  "a deep tree evaluated with little room left: \"" + Refusal + "\"");
        });
        // Freeing a deep tree does not recurse.
        WithRoomLeft(cFreeRoom, [&] { Deep.reset(); });
        return nullptr;
    };
    // Exit code 2 marks a thread that could not be created, apart from a failed check, which gives
    // 1.
    if (pthread_create(&Thread, &Attributes, Checks, &Failures) != 0)
        std::exit(2);
    pthread_join(Thread, nullptr);
    std::exit(Failures == 0 ? 0 : 1);
}

} // namespace

// Filters as deep as the depth limit lets them be end with the refusal, not a crash, wherever the stack
// has too little room left for them; on a fresh stack they work.
TEST(RawDatasetFilter, DeepFiltersAreRefusedWhenTheStackHasTooLittleRoomLeft) {
    // EXPECT_EXIT runs the checks in a child process, so a stack overflow ends only the child and
    // shows as an exit code other than 0.
    EXPECT_EXIT(FiltersOnAShortStackAndExit(), ::testing::ExitedWithCode(0), "");
}

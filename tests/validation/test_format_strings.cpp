// Tests of format strings: parsing into parts, matching and converting values, and the cache of parsed
// formats.
#include "validation/unitFormatStringValidator.h"

#include "common/unitDateUtils.h"
#include "common/unitLogAbstract.h"
#include "script/runtime/Variant.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <typeinfo>
#include <vector>

namespace {

//! The parts of a validator as text: "Day(1,2) Month(3,2) '/'(3,1) ...".
std::string DescribeParts(const TFormatStringValidator& Validator) {
    // Each part becomes "Name(Start,Length)" and the entries are joined by single blanks, so a
    // validator with no parts gives an empty string, as the "" case expects.
    std::string Text;
    for (const auto& Part : Validator.Parts()) {
        // The first class in the chain that the part is an instance of gives its name. A part of
        // none of these classes keeps an empty name but is still listed with its start and length.
        const TCustomPartValidator* P = Part.get();
        std::string Name;
        if (dynamic_cast<const TDayPartValidator*>(P))
            Name = "Day";
        else if (dynamic_cast<const TMonthPartValidator*>(P))
            Name = "Month";
        else if (dynamic_cast<const TYearPartValidator*>(P))
            Name = "Year";
        else if (dynamic_cast<const THourPartValidator*>(P))
            Name = "Hour";
        else if (dynamic_cast<const TMinutePartValidator*>(P))
            Name = "Minute";
        else if (dynamic_cast<const TNumericPartValidator*>(P))
            Name = "Numeric";
        else if (dynamic_cast<const TDigitPartValidator*>(P))
            Name = "Digit";
        else if (dynamic_cast<const TAlphaPartValidator*>(P))
            Name = "Alpha";
        else if (auto Literal = dynamic_cast<const TCustomCharPartValidator*>(P))
            Name = "'" + Literal->Text() + "'";
        // The blank goes only between entries, so the text never starts or ends with one.
        if (!Text.empty())
            Text += ' ';
        // In the expected texts the start is 1-based. For example "DD/MM" gives Day at 1 with
        // length 2, the literal at 3 with length 1 and Month at 4 with length 2.
        Text += Name + "(" + std::to_string(P->Start()) + "," + std::to_string(P->Length()) + ")";
    }
    return Text;
}

// Returns the day number from TryEncodeDate. A date that cannot be encoded fails the expectation
// and returns 0, so a wrong date in a table of cases shows as a failure instead of a silent 0.
double Date(int Year, int Month, int Day) {
    double Days = 0;
    EXPECT_TRUE(TryEncodeDate(Year, Month, Day, Days));
    return Days;
}

//! A log that keeps the lines written while it is logging.
class TRecordingLog : public TLogAbstract {
public:
    // Reporting true on every call makes the validator write its call and result lines into this
    // log.
    bool Logging() const override { return true; }
    void OpenLog(bool) override {}
    void CloseLog() override {}
    void BeginBuffer() override {}
    void EndBuffer() override {}
    // Keeps the flags and text in the order they are written. The third argument is not kept.
    void AddCommonLine(TLogLineFlags Flags, const std::string& Text, int) override {
        Lines.push_back({Flags, Text});
    }
    bool LogFileExists() const override { return false; }
    void ViewLog() override {}
    // Read by the logging test after the global log has been put back.
    std::vector<std::pair<TLogLineFlags, std::string>> Lines;
};

} // namespace

// Each format is parsed once, and both its parts text and its kind are checked. A lone N gives a
// Numeric part of length 0, while NNN gives length 3. Two adjacent dashes make one literal part of
// length 2. Formats that mix other parts or carry literals between numbers have kind fskNone.
TEST(FormatString, ParsesIntoParts) {
    struct {
        const char* Format;
        const char* Parts;
        TFormatStringKind Kind;
    } const Cases[] = {
        {"DDMMCCYY", "Day(1,2) Month(3,2) Year(5,4)", fskDate},
        {"CCYYMM", "Year(1,4) Month(5,2)", fskYearMonth},
        {"DD/MM", "Day(1,2) '/'(3,1) Month(4,2)", fskDayMonth},
        {"DDMMYY", "Day(1,2) Month(3,2) Year(5,2)", fskDate},
        {"NNN", "Numeric(1,3)", fskNumber},
        {"N", "Numeric(1,0)", fskNumber},
        {"HHNN", "Hour(1,2) Minute(3,2)", fskTime},
        {"AAD", "Alpha(1,1) Alpha(2,1) Digit(3,1)", fskNone},
        {"NNNNN-NN", "Numeric(1,5) '-'(6,1) Numeric(7,2)", fskNone},
        {"NN--N", "Numeric(1,2) '-'(3,2) Numeric(5,1)", fskNone},
        {"DDMM.CCYY", "Day(1,2) Month(3,2) '.'(5,1) Year(6,4)", fskDate},
        {"", "", fskNone},
    };
    // The format is streamed with each expectation so that a failure names its case.
    for (const auto& Case : Cases) {
        const TFormatStringValidator Validator(Case.Format);
        EXPECT_EQ(DescribeParts(Validator), Case.Parts) << Case.Format;
        EXPECT_EQ(Validator.Kind(), Case.Kind) << Case.Format;
    }
}

// Each format must throw EFormatStringError with exactly the given message. Lower-case letters,
// runs longer than a part allows, blanks, quotes and seconds are all refused.
TEST(FormatString, UnknownPartsAreRefused) {
    struct {
        const char* Format;
        const char* Message;
    } const Cases[] = {
        {"dd/mm/yyyy", "Unknown format string part dd in dd/mm/yyyy"},
        {"DDDMM", "Unknown format string part DDD in DDDMM"},
        {"YYYMM", "Unknown format string part YYY in YYYMM"},
        {"MDD", "Unknown format string part M in MDD"},
        {"DD MM", "Unknown format string part   in DD MM"},
        {"HHMM", "Unknown format string part HH in HHMM"},
        {"CCYYCCYY", "Unknown format string part CC in YYYYCCYY"}, // only the first CCYY is a year
        {"\"AB\"NN", "Unknown format string part \" in \"AB\"NN"},
        {"HHNNSS", "Unknown format string part HH in HHNNSS"},
    };
    for (const auto& Case : Cases) {
        // The validator is built only so that its constructor throws. A format that parses adds a
        // failure, and an exception of any other type escapes and fails the test.
        try {
            TFormatStringValidator Validator(Case.Format);
            ADD_FAILURE() << Case.Format << " parsed";
        } catch (const EFormatStringError& Error) {
            // The message is compared in full, including the quoted part and the format text.
            EXPECT_EQ(Error.Message(), Case.Message);
        }
    }
}

// As the cases show, CCYY years are accepted from 1800 to 2099. A part may start with a blank or a
// plus sign but not end with a blank. N accepts a leading minus and values up to 2147483647, and
// refuses 2147483648. Characters after the last part are ignored.
TEST(FormatString, MatchesAndConvertsValues) {
    struct {
        const char* Format;
        const char* Value;
        bool Valid;
        double Converted; // date-time of date and time formats
        int Number;       // number of number formats
    } const Cases[] = {
        {"DDMMCCYY", "31122019", true, Date(2019, 12, 31), 0},
        {"DDMMCCYY", "31042019", false, 0, 0}, // every part in range, but no 31 April
        {"DDMMCCYY", "29022019", false, 0, 0},
        {"DDMMCCYY", "29022020", true, Date(2020, 2, 29), 0},
        {"DDMMCCYY", "3112201", false, 0, 0},
        {"DDMMCCYY", "31122019XYZ", true, Date(2019, 12, 31), 0}, // characters past the format are ignored
        {"DDMMCCYY", "01011799", false, 0, 0},
        {"DDMMCCYY", "01011800", true, Date(1800, 1, 1), 0},
        {"DDMMCCYY", "31122099", true, Date(2099, 12, 31), 0},
        {"DDMMCCYY", "01012100", false, 0, 0},
        {"DDMMCCYY", "00012019", false, 0, 0},
        {"DDMMCCYY", "0113 019", false, 0, 0},
        {"DDMMCCYY", " 1012019", true, Date(2019, 1, 1), 0}, // a part may start with a blank
        {"DDMMCCYY", "1 012019", false, 0, 0},               // but not end with one
        {"DDMMCCYY", "+1012019", true, Date(2019, 1, 1), 0},
        {"DDMMYY", "010120", true, Date(20, 1, 1), 0}, // a two-digit year is the year itself
        {"DDMMYY", "010100", false, 0, 0},
        {"CCYYMM", "201902", true, Date(2019, 2, 1), 0},
        {"CCYYMM", "201913", false, 0, 0},
        {"HHNN", "2359", true, EncodeTime(23, 59, 0, 0), 0},
        {"HHNN", "0000", true, 0, 0},
        {"HHNN", "2400", false, 0, 0},
        {"HHNN", "1260", false, 0, 0},
        {"HHNN", "12 5", true, EncodeTime(12, 5, 0, 0), 0},
        {"HHNN", "125 ", false, 0, 0},
        {"N", "-12", true, 0, -12},
        {"N", "  12", true, 0, 12},
        {"N", "12.5", false, 0, 0},
        {"N", "12 ", false, 0, 0},
        {"N", "", false, 0, 0},
        {"N", "-", false, 0, 0},
        {"N", "2147483647", true, 0, 2147483647},
        {"N", "2147483648", false, 0, 0},
        {"N", "$1F", false, 0, 0},
        {"NNN", "123", true, 0, 123},
        {"NNN", "12", true, 0, 12}, // a part past the end sees a shorter text
        {"NNN", "12A", false, 0, 0},
        {"NNNNN-NN", "12345-67", true, 0, 0},
        {"NNNNN-NN", "12345/67", false, 0, 0},
        {"NN--N", "12--3", false, 0, 0}, // a run of literals never matches
        {"AAD", "AB ", true, 0, 0},
        {"AAD", "a91", true, 0, 0},
        {"AAD", "A-1", false, 0, 0},
        {"AAD", "AB", false, 0, 0},
        {"", "anything", true, 0, 0},
        {"DDMMDD", "320201", false, 0, 0}, // a day part that is not the date's day is still a day
        {"DDMMDD", "010231", false, 0, 0}, // the last day part is the date's day
    };
    // Each case gets its own validator, so no state carries over from one value to the next.
    for (const auto& Case : Cases) {
        const TFormatStringValidator Validator(Case.Format);
        const TFormatValidation Result = Validator.Validate(Case.Value);
        EXPECT_EQ(Result.Valid, Case.Valid) << Case.Format << " '" << Case.Value << "'";
        // Values are compared only when the case expects a valid result and got one. A wrong
        // verdict is then reported once, by the line above, and not again as wrong values.
        if (Case.Valid && Case.Valid == Result.Valid) {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so encoded times compare
            // equal even after floating-point arithmetic.
            EXPECT_DOUBLE_EQ(Result.ConvertedValue, Case.Converted)
                << Case.Format << " '" << Case.Value << "'";
            EXPECT_EQ(Result.NumberValue, Case.Number) << Case.Format << " '" << Case.Value << "'";
        }
    }
}

// The year comes from today's date, so what "2902" gives depends on the year the test runs in.
TEST(FormatString, DayAndMonthAreInTheCurrentYear) {
    int Year, Month, Day;
    DecodeDate(NowDateTime(), Year, Month, Day);
    const TFormatStringValidator Validator("DDMM");
    // "0503" reads as day 05 then month 03, that is 5 March of the current year.
    EXPECT_DOUBLE_EQ(Validator.Validate("0503").ConvertedValue, Date(Year, 3, 5));
    // 29 February is valid exactly when the current year is a leap year.
    EXPECT_EQ(Validator.Validate("2902").Valid, IsLeapYear(Year));
    // 31 February is refused in every year, whatever the current year is.
    EXPECT_FALSE(Validator.Validate("3102").Valid);
}

TEST(FormatString, ValidateWritesCallAndResultLinesWhileLogging) {
    TRecordingLog Log;
    // The validator writes to the global AbstractLog. The test points it at the recording log and
    // puts the saved one back before any assertion, so a failing ASSERT_EQ below cannot leave the
    // global pointing at this stack object.
    TLogAbstract* const Saved = AbstractLog;
    AbstractLog = &Log;
    const TFormatStringValidator Validator("HHNN");
    // "2400" is refused because its hour is out of range, so the result line reads False.
    Validator.Validate("2400");
    AbstractLog = Saved;
    // Exactly one call line and one result line are written for a single Validate call.
    ASSERT_EQ(Log.Lines.size(), 2u);
    EXPECT_EQ(Log.Lines[0].first, TLogLineFlags{lfFCall});
    // The call line quotes the value and adds the format string after it.
    EXPECT_EQ(Log.Lines[0].second, "TFormatStringValidator.Validate(\"2400\") [N.B. FormatStr=\"HHNN\"]");
    EXPECT_EQ(Log.Lines[1].first, TLogLineFlags{lfFResult});
    EXPECT_EQ(Log.Lines[1].second, "=False");
}

TEST(FormatString, CacheKeepsOneValidatorPerExactText) {
    TFormatStringValidators Cache;
    const TFormatStringValidator& First = Cache.GetValidator("DDMMCCYY");
    // The second key is built at run time from two pieces, so it is a different string object with
    // the same text. Getting back the same address shows that entries are found by their text.
    EXPECT_EQ(&Cache.GetValidator(std::string("DDMM") + "CCYY"), &First);
    // Format letters keep their case: the lower-case spelling is a different, faulty, format.
    EXPECT_THROW(Cache.GetValidator("ddmmccyy"), EFormatStringError);
    // Asking twice for the faulty format throws both times and stores nothing, so the count stays
    // at 1.
    EXPECT_THROW(Cache.GetValidator("ddmmccyy"), EFormatStringError);
    EXPECT_EQ(Cache.Count(), 1u);
    // A format not yet asked for adds one entry, which has the time kind.
    EXPECT_EQ(Cache.GetValidator("HHNN").Kind(), fskTime);
    EXPECT_EQ(Cache.Count(), 2u);
}

namespace {

//! What a date or time format gives for Value, worked out from its part validators alone.
TFormatValidation ValidateByParts(const TFormatStringValidator& Validator, std::string_view Value) {
    // The result is returned as default-constructed as soon as any part refuses the value, so for
    // these formats a part-wise refusal must match the validator's own refusal field for field.
    TFormatValidation Result;
    for (const auto& Part : Validator.Parts())
        if (!Part->Validate(Value).Valid)
            return Result;
    // A part's PartValue is the number its own validation reads from Value. Each call validates
    // the part again.
    auto Number = [&Value](const TCustomPartValidator* Part) { return Part->Validate(Value).PartValue; };
    // HHNN is the only time format passed here. Every other format is a date, encoded from its
    // year, month and day parts. A value whose parts are each in range can therefore still be
    // refused, as 31042019 is.
    if (Validator.Kind() == fskTime)
        Result.Valid = TryEncodeTime(Number(Validator.HourPart()), Number(Validator.MinutePart()), 0, 0,
                                     Result.ConvertedValue);
    else
        Result.Valid = TryEncodeDate(Number(Validator.YearPart()), Number(Validator.MonthPart()),
                                     Number(Validator.DayPart()), Result.ConvertedValue);
    return Result;
}

void ExpectSameAsParts(const TFormatStringValidator& Validator, std::string_view Value) {
    const TFormatValidation Expected = ValidateByParts(Validator, Value);
    const TFormatValidation Actual = Validator.Validate(Value);
    // Validity, converted value and number are checked separately, so a failure shows which of
    // them disagrees.
    EXPECT_EQ(Actual.Valid, Expected.Valid) << Validator.FormatString() << " \"" << Value << '"';
    EXPECT_EQ(Actual.ConvertedValue, Expected.ConvertedValue)
        << Validator.FormatString() << " \"" << Value << '"';
    // Date and time formats carry no number, so NumberValue must stay 0 whatever the value.
    EXPECT_EQ(Actual.NumberValue, 0) << Validator.FormatString() << " \"" << Value << '"';
}

} // namespace

// The common date and time formats are read straight from their digits; every value must come out as the
// parts of the format say, valid or not.
TEST(FormatString, CommonFormatsAgreeWithTheirParts) {
    // DDMMYYYY and YYYYMMDD must also parse, since GetValidator below throws on a format it cannot
    // parse.
    const std::vector<std::string> Formats = {"DDMMCCYY", "CCYYMMDD", "DDMMYYYY", "YYYYMMDD", "HHNN"};
    // The fixed values cover empty and short texts, leap days around century years, range edges
    // and out-of-range parts. They also cover blanks, signs and other characters in every
    // position, separators, a tab, and time values.
    const std::vector<std::string> Values = {
        "",         " ",         "        ",  "0",        "01",       "0101",     "010120",   "0101201",
        "01012019", "010120190", "01012019 ", "29022000", "29021900", "29022004", "29022019", "29022100",
        "28021900", "31042019",  "30042019",  "31122099", "01011800", "31121799", "01012100", "00012019",
        "01002019", "32012019",  "01132019",  "99999999", "00000000", "1012019 ", " 1012019", "01 12019",
        "0101 019", "0101201 ",  "+1012019",  "-1012019", "01+12019", "0101+019", "0101-019", "01/01/2019",
        "0a012019", "0101201x",  "\t1012019", "20190101", "20000229", "19000229", "21000101", "17991231",
        "20191301", "20190132",  "20190100",  "2019010",  "2019 101", " 2019101", "+2019101", "0000",
        "2359",     "2400",      "2360",      "1260",     " 930",     "09 30",    "+930",     "-930",
        "930",      "0930x",     "12:30",     "1230 "};
    // One cache serves the whole test, so each format is parsed only once.
    TFormatStringValidators Cache;
    for (const std::string& Format : Formats) {
        const TFormatStringValidator& Validator = Cache.GetValidator(Format);
        for (const std::string& Value : Values)
            ExpectSameAsParts(Validator, Value);
    }

    // Every day 0..32 of every month 0..13 of the years around and in the four-digit year range.
    char Text[9];
    // Each loop goes one step past its valid range: months 0 and 13, days 0 and 32, and years 1790
    // to 2110, which lie around the accepted 1800 to 2099.
    for (int Year = 1790; Year <= 2110; ++Year)
        for (int Month = 0; Month <= 13; ++Month)
            for (int Day = 0; Day <= 32; ++Day) {
                // For example, day 5, month 13 and year 1799 give "05131799".
                std::snprintf(Text, sizeof(Text), "%02d%02d%04d", Day, Month, Year);
                ExpectSameAsParts(Cache.GetValidator("DDMMCCYY"), Text);
                std::snprintf(Text, sizeof(Text), "%04d%02d%02d", Year, Month, Day);
                ExpectSameAsParts(Cache.GetValidator("CCYYMMDD"), Text);
            }
    // Every four-digit text from 0000 to 9999 is tried, including hours 24 to 99 and minutes 60 to
    // 99.
    for (int Time = 0; Time <= 9999; ++Time) {
        std::snprintf(Text, sizeof(Text), "%04d", Time);
        ExpectSameAsParts(Cache.GetValidator("HHNN"), Text);
    }

    // Random short values of digits, blanks, signs and other characters.
    std::mt19937 Random(20191231);
    // The ten digits appear four times, so 40 of the 47 characters are digits. Part-wise valid
    // values then come up often enough to test conversions and not only refusals.
    const std::string Alphabet = "0123456789012345678901234567890123456789 +-/.xZ";
    // Lengths run from 0 to 10 inclusive, below, at and above the eight characters of the longest
    // format.
    std::uniform_int_distribution<std::size_t> Length(0, 10);
    // The bounds of uniform_int_distribution are inclusive, hence size minus one.
    std::uniform_int_distribution<std::size_t> Char(0, Alphabet.size() - 1);
    for (int I = 0; I < 100000; ++I) {
        // The string is sized with blanks and then every character is overwritten.
        std::string Value(Length(Random), ' ');
        for (char& C : Value)
            C = Alphabet[Char(Random)];
        for (const std::string& Format : Formats)
            ExpectSameAsParts(Cache.GetValidator(Format), Value);
    }
}

// Asking for another format, or failing to parse one, between two requests must not change what
// the cache returns for DDMMCCYY.
TEST(FormatString, CacheGivesTheAskedFormatAfterAnotherAndAfterClearing) {
    TFormatStringValidators Cache;
    EXPECT_EQ(Cache.GetValidator("DDMMCCYY").Kind(), fskDate);
    EXPECT_EQ(Cache.GetValidator("DDMMCCYY").FormatString(), "DDMMCCYY");
    EXPECT_EQ(Cache.GetValidator("HHNN").FormatString(), "HHNN");
    EXPECT_EQ(Cache.GetValidator("DDMMCCYY").FormatString(), "DDMMCCYY");
    EXPECT_THROW(Cache.GetValidator("DDMMCCYQ"), EFormatStringError);
    EXPECT_EQ(Cache.GetValidator("DDMMCCYY").FormatString(), "DDMMCCYY");
    // After Clear the cache is empty, and the next request parses the format again and stores one
    // entry.
    Cache.Clear();
    EXPECT_EQ(Cache.Count(), 0u);
    EXPECT_EQ(Cache.GetValidator("DDMMCCYY").FormatString(), "DDMMCCYY");
    EXPECT_EQ(Cache.Count(), 1u);
}

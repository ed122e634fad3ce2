/*
 * Compiles filter texts into trees of TFilterNode and evaluates them against one record at a time
 * through TFilterRecord. TFilterParser reads the text one token ahead and builds the tree by
 * recursive descent, with OR binding loosest, then AND, NOT, one relation, + and -, * and /, unary
 * minus, and primaries. Field names become field numbers at compile time through
 * TFilterFields::FindFilterField, and Evaluate later reads them back through FilterFieldValue, so
 * both sides must number fields alike. Parsing and evaluation both refuse trees or nestings deeper
 * than FilterMaxDepth or than the stack left allows. Null and Unassigned are carried through
 * arithmetic and make comparisons false.
 */
#include "rawdata/unitRawDatasetFilter.h"

#include "common/unitStackRoom.h"
#include "script/runtime/ScriptRtl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Functions

enum TFilterFunction : int {
    // fnUnknown is what FindFunction gives for a name not in the table. Such a call still compiles
    // and only raises "Invalid function name" when it is evaluated.
    fnUnknown,
    fnUPPER,
    fnLOWER,
    fnSUBSTRING,
    fnTRIM,
    fnTRIMLEFT,
    fnTRIMRIGHT,
    fnGETDATE,
    fnYEAR,
    fnMONTH,
    fnDAY,
    fnHOUR,
    fnMINUTE,
    fnSECOND,
    fnDATE,
    fnTIME
};

struct TFunctionName {
    const char* Name;
    TFilterFunction Function;
};

// Searched in order by FindFunction after the name is upper-cased, so "upper", "Upper" and "UPPER"
// all find fnUPPER.
constexpr TFunctionName FunctionNames[] = {
    {"UPPER", fnUPPER},     {"LOWER", fnLOWER},       {"SUBSTRING", fnSUBSTRING},
    {"TRIM", fnTRIM},       {"TRIMLEFT", fnTRIMLEFT}, {"TRIMRIGHT", fnTRIMRIGHT},
    {"GETDATE", fnGETDATE}, {"YEAR", fnYEAR},         {"MONTH", fnMONTH},
    {"DAY", fnDAY},         {"HOUR", fnHOUR},         {"MINUTE", fnMINUTE},
    {"SECOND", fnSECOND},   {"DATE", fnDATE},         {"TIME", fnTIME}};

// Folds a-z and the byte range 0xE0 to 0xFE, except 0xF7, down by 32. Only the case-insensitive
// branch of EvaluateCompare uses it.
unsigned char UpperLatin1(unsigned char C) noexcept {
    if ((C >= 'a' && C <= 'z') || (C >= 0xE0 && C <= 0xFE && C != 0xF7))
        return static_cast<unsigned char>(C - 32);
    return C;
}

// Changes only a-z, so bytes from 0x80 pass unchanged. Keywords, function names and the UPPER
// function all use this, not UpperLatin1.
std::string UpperASCII(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 32);
    return Result;
}

std::string LowerASCII(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C + 32);
    return Result;
}

// A linear scan of FunctionNames. A name can match only as a whole, so "UPPERX" gives fnUnknown.
TFilterFunction FindFunction(std::string_view Name) {
    std::string Upper = UpperASCII(Name);
    for (const TFunctionName& Entry : FunctionNames)
        if (Upper == Entry.Name)
            return Entry.Function;
    return fnUnknown;
}

// Evaluation errors raise ERawDatasetFilterError, while parse errors go through SyntaxError as
// EDatabaseError. Callers can therefore tell a bad text from a failure on a record.
[[noreturn]] void FilterError(const std::string& Message) {
    throw ERawDatasetFilterError(Message);
}

// The message carries the operator's number, since no names are kept for operators.
[[noreturn]] void OperatorNotSupported(int Operator) {
    FilterError("Operator not supported (" + std::to_string(Operator) + ").");
}

[[noreturn]] void MissingParameter(const TFilterNode& Node) {
    FilterError("Invalid or missing parameter for function " + UpperASCII(Node.Name));
}

// Null and Unassigned both count as "no value" in filters.
bool IsNullish(const Variant& Value) noexcept {
    return Value.IsNull() || Value.IsEmpty();
}

// Every byte up to and including the blank counts, control characters among them. Bytes from 0x80
// are unsigned here and never count.
bool IsBlankOrControl(char C) noexcept {
    return static_cast<unsigned char>(C) <= ' ';
}

// ---------------------------------------------------------------------------------------------------------
// Dates and times read with a format

// The groups of digits of Text, or, when Text is all digits, Text cut by the widths of the format's letter
// runs.
std::vector<int> DateTimeParts(std::string_view Text, std::string_view Format, std::string_view Letters) {
    std::vector<int> Parts;
    // Empty text starts as not all digits, so it takes the group path and yields no parts. The
    // caller then reports it as invalid.
    bool AllDigits = !Text.empty();
    for (char C : Text)
        AllDigits = AllDigits && C >= '0' && C <= '9';
    if (AllDigits) {
        // Example: Text "01022024" with Format "dd/mm/yyyy" gives runs dd, /, mm, /, yyyy. The "/"
        // runs are not among Letters, so they consume no text, and the parts are 1, 2 and 2024.
        std::size_t At = 0;
        for (std::size_t I = 0; I < Format.size();) {
            char L = static_cast<char>(LowerLatin1(static_cast<unsigned char>(Format[I])));
            std::size_t Run = 1;
            while (I + Run < Format.size() && LowerLatin1(static_cast<unsigned char>(Format[I + Run])) == L)
                ++Run;
            if (Letters.find(L) != std::string_view::npos) {
                // When the text is too short for the run widths there are no parts, which the
                // callers turn into their "not a valid" error.
                if (At + Run > Text.size())
                    return {};
                Parts.push_back(std::stoi(std::string(Text.substr(At, Run))));
                At += Run;
            }
            I += Run;
        }
        // Digits left over after the last run also mean the widths do not fit, so nothing is
        // returned.
        return At == Text.size() ? Parts : std::vector<int>();
    }
    // Value -1 means no digit has been seen in the current group. Each non-digit closes a group,
    // so "1/2/2024" gives 1, 2, 2024, and a run of separators makes no empty groups.
    int Value = -1;
    for (char C : Text) {
        if (C >= '0' && C <= '9') {
            Value = (Value < 0 ? 0 : Value * 10) + (C - '0');
            // A group above 99999 rejects the whole text. This also keeps Value * 10 far below int
            // overflow.
            if (Value > 99999)
                return {};
        } else if (Value >= 0) {
            Parts.push_back(Value);
            Value = -1;
        }
    }
    if (Value >= 0)
        Parts.push_back(Value);
    return Parts;
}

// The order in which the letters of Letters first occur in Format ("dmy" for "dd/mm/yyyy").
std::string LetterOrder(std::string_view Format, std::string_view Letters) {
    // Only the first occurrence of each letter counts, compared lower-cased. "DD.MM.YY" and
    // "dd/mm/yyyy" both give "dmy".
    std::string Order;
    for (char C : Format) {
        char L = static_cast<char>(LowerLatin1(static_cast<unsigned char>(C)));
        if (Letters.find(L) != std::string_view::npos && Order.find(L) == std::string::npos)
            Order += L;
    }
    return Order;
}

double DateFromText(std::string_view Text, std::string_view Format) {
    std::string Order = LetterOrder(Format, "dmy");
    std::vector<int> Parts = DateTimeParts(Text, Format, "dmy");
    double Days = 0;
    // The format must name all three of d, m and y, and the text must yield exactly three parts.
    // Anything else falls through to the error below.
    if (Order.size() == 3 && Parts.size() == 3) {
        int Year = Parts[Order.find('y')], Month = Parts[Order.find('m')], Day = Parts[Order.find('d')];
        // Any year below 100 gets a century: 0 to 49 become 2000 to 2049, and 50 to 99 become 1950
        // to 1999. So "25" gives 2025 and "75" gives 1975.
        if (Year < 100)
            Year += Year < 50 ? 2000 : 1900;
        // Whether the day, month and year make a date is left to TryEncodeDate. A failed encoding
        // falls through to the error.
        if (TryEncodeDate(Year, Month, Day, Days))
            return Days;
    }
    FilterError("'" + std::string(Text) + "' is not a valid date");
}

double TimeFromText(std::string_view Text, std::string_view Format) {
    std::string Order = LetterOrder(Format, "hns");
    std::vector<int> Parts = DateTimeParts(Text, Format, "hns");
    // By default the parts are taken by position as hour, minute and second, with second 0 when
    // there are only two parts.
    if (Parts.size() >= 2 && Parts.size() <= 3) {
        int Hour = Parts[0], Minute = Parts[1], Second = Parts.size() == 3 ? Parts[2] : 0;
        // The format's order replaces position only when it names as many of h, n and s as there
        // are parts, h and n among them. Example: format "nn:hh" with "30:10" gives order "nh", so
        // Hour 10 and Minute 30.
        if (Order.size() == Parts.size() && Order.find('h') != std::string::npos &&
            Order.find('n') != std::string::npos) {
            Hour = Parts[Order.find('h')];
            Minute = Parts[Order.find('n')];
            if (Parts.size() == 3)
                Second = Parts[Order.find('s')];
        }
        // Parts come from digits only, so no lower bound is needed. 10:30:00 gives 37800 / 86400 =
        // 0.4375 of a day.
        if (Hour < 24 && Minute < 60 && Second < 60)
            return (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
    }
    FilterError("'" + std::string(Text) + "' is not a valid time");
}

// ---------------------------------------------------------------------------------------------------------
// Evaluation

std::string TextOf(const Variant& Value) {
    return Value.AsString();
}

// Returns 1 or 0 from the Var comparison functions. EvaluateBinary passes only the six relational
// operators, and any other operator raises.
int CompareOrThrow(TCANOperator Operator, const Variant& Left, const Variant& Right) {
    switch (Operator) {
    case coEQ:
        return VarEqual(Left, Right);
    case coNE:
        return !VarEqual(Left, Right);
    case coGT:
        return VarGreater(Left, Right);
    case coLT:
        return VarLess(Left, Right);
    case coGE:
        return VarGreaterEqual(Left, Right);
    case coLE:
        return VarLessEqual(Left, Right);
    default:
        OperatorNotSupported(Operator);
    }
}

// Declared ahead because every node kind recurses back through Evaluate for its operands.
Variant Evaluate(const TFilterNode& Node, const TFilterRecord& Record);

// A missing or null operand is reported as an unsupported operator, not as a malformed tree.
const TFilterNode& Operand(const TFilterNode& Node, std::size_t Index) {
    if (Index >= Node.Operands.size() || !Node.Operands[Index])
        OperatorNotSupported(Node.Operator);
    return *Node.Operands[Index];
}

Variant EvaluateUnary(const TFilterNode& Node, const TFilterRecord& Record) {
    Variant Value = Evaluate(Operand(Node, 0), Record);
    switch (Node.Operator) {
    // ISBLANK and NOTBLANK always answer with a Boolean, never Null. They are the only unary
    // operators that see through a Null operand.
    case coISBLANK:
        return Variant(IsNullish(Value));
    case coNOTBLANK:
        return Variant(!IsNullish(Value));
    // NOT of Null stays Null, which Matches counts as false. NOT (x = 1) is still true for a null
    // x, because the inner comparison already gave false.
    case coNOT:
        return IsNullish(Value) ? Variant::Null() : Variant(!FilterValueIsTrue(Value));
    case coMINUS:
        return IsNullish(Value) ? Variant::Null() : VarNegate(Value);
    case coUPPER:
        return IsNullish(Value) ? Variant::Null() : Variant(UpperASCII(TextOf(Value)));
    case coLOWER:
        return IsNullish(Value) ? Variant::Null() : Variant(LowerASCII(TextOf(Value)));
    // Any other unary operator yields Unassigned, which every caller above treats as Null instead
    // of raising.
    default:
        return Variant();
    }
}

Variant EvaluateBinary(const TFilterNode& Node, const TFilterRecord& Record) {
    Variant Left = Evaluate(Operand(Node, 0), Record);
    Variant Right = Evaluate(Operand(Node, 1), Record);
    // Both operands are always evaluated, so AND and OR never short-circuit. An error on the right
    // side raises even when the left side would decide the answer.
    bool AnyNull = IsNullish(Left) || IsNullish(Right);
    switch (Node.Operator) {
    case coEQ:
    case coNE:
    case coGT:
    case coLT:
    case coGE:
    case coLE:
        // A comparison with a null side is false, not Null. So x = 1 and x <> 1 are both false for
        // a null x.
        return Variant(!AnyNull && CompareOrThrow(Node.Operator, Left, Right) != 0);
    case coAND:
        // AND and OR are false whenever either side is null: a null field OR true still gives
        // false.
        return Variant(!AnyNull && FilterValueIsTrue(Left) && FilterValueIsTrue(Right));
    case coOR:
        return Variant(!AnyNull && (FilterValueIsTrue(Left) || FilterValueIsTrue(Right)));
    case coADD:
        return AnyNull ? Variant::Null() : VarAdd(Left, Right);
    case coSUB:
        return AnyNull ? Variant::Null() : VarSubtract(Left, Right);
    case coMUL:
        return AnyNull ? Variant::Null() : VarMultiply(Left, Right);
    case coDIV: {
        if (AnyNull)
            return Variant::Null();
        Variant Quotient = VarDivide(Left, Right);
        // A date-time quotient comes back as a plain double, so the result is not shown or
        // compared as a date.
        return Quotient.IsDateTime() ? Variant(Quotient.DoubleValue()) : Quotient;
    }
    case coMOD:
    case coREM:
        return AnyNull ? Variant::Null() : VarModulus(Left, Right);
    case coLIKE:
        return Variant(!AnyNull && MatchesMask(TextOf(Left), TextOf(Right)));
    // Right is the list node's value: an array for two or more elements, and otherwise the single
    // element's text or Null. So x IN (5) compares x with the text "5", and any null side gives
    // false.
    case coIN: {
        if (AnyNull)
            return Variant(false);
        if (!Right.IsArray())
            return Variant(VarEqual(Left, Right));
        for (int I = Right.ArrayLowBound(); I <= Right.ArrayHighBound(); ++I) {
            const Variant& Element = Right.ArrayItem(I);
            // An Unassigned element ends the scan. Null elements are skipped, so they never match.
            if (Element.IsEmpty())
                break;
            if (!Element.IsNull() && VarEqual(Left, Element))
                return Variant(true);
        }
        return Variant(false);
    }
    default:
        OperatorNotSupported(Node.Operator);
    }
}

// Nodes of this class come from the parser's trailing-star comparisons and from
// NewFilterFieldEquals. Both sides are compared as texts, never as numbers.
Variant EvaluateCompare(const TFilterNode& Node, const TFilterRecord& Record) {
    Variant Left = Evaluate(Operand(Node, 0), Record);
    Variant Right = Evaluate(Operand(Node, 1), Record);
    bool AnyNull = IsNullish(Left) || IsNullish(Right);
    switch (Node.Operator) {
    case coEQ:
    case coNE: {
        if (AnyNull)
            return Variant(false);
        std::string A = TextOf(Left), B = TextOf(Right);
        // The parser always builds these nodes with CaseInsensitive false, so folding only happens
        // for nodes made that way elsewhere.
        if (Node.CaseInsensitive) {
            for (char& C : A)
                C = static_cast<char>(UpperLatin1(static_cast<unsigned char>(C)));
            for (char& C : B)
                C = static_cast<char>(UpperLatin1(static_cast<unsigned char>(C)));
        }
        // Example: field "ABCDEF" against 'ABC*' is stored as "ABC" with PartialLength 3, so both
        // sides become "ABC" and are equal. A field "AB" stays "AB" and differs.
        if (Node.PartialLength > 0) {
            A.resize(std::min<std::size_t>(A.size(), Node.PartialLength));
            B.resize(std::min<std::size_t>(B.size(), Node.PartialLength));
        }
        // NE is the negated equality, but a null side gives false for both EQ and NE.
        return Variant((A == B) == (Node.Operator == coEQ));
    }
    case coLIKE:
        return Variant(!AnyNull && MatchesMask(TextOf(Left), TextOf(Right)));
    default:
        OperatorNotSupported(Node.Operator);
    }
}

Variant EvaluateConstant(const TFilterNode& Node) {
    // Nodes that are not CONST2 give Unassigned, which behaves as Null above.
    if (Node.Operator != coCONST2)
        return Variant();
    switch (Node.DataType) {
    case ftUnknown:
        // An ftUnknown node may hold only Null or Unassigned. Any other value falls through to the
        // "Unknown fieldtype" error.
        if (IsNullish(Node.Value))
            return Variant::Null();
        break;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
        // The listed types give the stored value unchanged. Its kind was set by NewFilterConstant
        // or by the number token's type.
        return Node.Value;
    default:
        break;
    }
    FilterError("Unknown fieldtype (" + std::to_string(static_cast<int>(Node.DataType)) + ")");
}

Variant EvaluateList(const TFilterNode& Node, const TFilterRecord& Record) {
    if (Node.Operator != coLISTELEM2)
        OperatorNotSupported(Node.Operator);
    std::vector<Variant> Values;
    Values.reserve(Node.Operands.size());
    for (const auto& Element : Node.Operands) {
        Variant Value = Evaluate(*Element, Record);
        // An element that is itself an array is spliced in, so the result is one flat list.
        if (Value.IsArray()) {
            for (int I = Value.ArrayLowBound(); I <= Value.ArrayHighBound(); ++I)
                Values.push_back(Value.ArrayItem(I));
        } else {
            Values.push_back(std::move(Value));
        }
    }
    // Two or more values give an array. One value gives its text, and none, or a null one, gives
    // Null. So a one-argument function such as YEAR(d) always receives a text, and
    // SUBSTRING('abc') with one argument fails its array check.
    if (Values.size() >= 2)
        return Variant::ArrayOf(std::move(Values));
    if (Values.empty() || IsNullish(Values[0]))
        return Variant::Null();
    return Variant(TextOf(Values[0]));
}

// The date-time of a function argument: texts are read in the fixed date text form.
double DateTimeOf(const Variant& Value) {
    return Value.AsDateTime();
}

Variant EvaluateFunction(const TFilterNode& Node, const TFilterRecord& Record) {
    if (Node.Operator != coFUNC2)
        OperatorNotSupported(Node.Operator);
    // NewFilterFunction always gives a function one operand, the list node of its arguments. The
    // empty case is only a guard.
    Variant Arguments = Node.Operands.empty() ? Variant::Null() : Evaluate(*Node.Operands[0], Record);
    // A call with no arguments, or one null argument, counts as having none. GETDATE ignores this.
    bool NoArgument = IsNullish(Arguments);
    switch (static_cast<TFilterFunction>(Node.Function)) {
    case fnUPPER:
        return NoArgument ? Variant::Null() : Variant(UpperASCII(TextOf(Arguments)));
    case fnLOWER:
        return NoArgument ? Variant::Null() : Variant(LowerASCII(TextOf(Arguments)));
    case fnSUBSTRING: {
        if (NoArgument)
            return Variant::Null();
        // SUBSTRING needs a list of at least two values, with the text and the start both
        // non-null.
        if (!Arguments.IsArray() || Arguments.ArrayCount() < 2 || IsNullish(Arguments.ArrayItem(0)) ||
            IsNullish(Arguments.ArrayItem(1)))
            MissingParameter(Node);
        std::string Text = TextOf(Arguments.ArrayItem(0));
        // A start below 1 is treated as 1. A missing, null or zero count means up to the end, and
        // a negative count gives empty text. SUBSTRING('HELLO', 2, 3) gives "ELL",
        // SUBSTRING('HELLO', 0) gives "HELLO", and a start of 6 gives "".
        std::int64_t Start = std::max<std::int64_t>(Arguments.ArrayItem(1).AsInt64(), 1);
        std::int64_t Count = Arguments.ArrayCount() > 2 && !IsNullish(Arguments.ArrayItem(2))
                                 ? Arguments.ArrayItem(2).AsInt64()
                                 : 0;
        if (Start > static_cast<std::int64_t>(Text.size()) || Count < 0)
            return Variant(std::string());
        std::size_t Length = Count == 0 ? std::string::npos : static_cast<std::size_t>(Count);
        return Variant(Text.substr(static_cast<std::size_t>(Start - 1), Length));
    }
    case fnTRIM:
    case fnTRIMLEFT:
    case fnTRIMRIGHT: {
        if (NoArgument)
            return Variant::Null();
        std::string Text = TextOf(Arguments);
        // Bytes up to the blank are trimmed from the left unless TRIMRIGHT, and from the right
        // unless TRIMLEFT. TRIM does both.
        std::size_t First = 0, Last = Text.size();
        if (Node.Function != fnTRIMRIGHT)
            while (First < Last && IsBlankOrControl(Text[First]))
                ++First;
        if (Node.Function != fnTRIMLEFT)
            while (Last > First && IsBlankOrControl(Text[Last - 1]))
                --Last;
        return Variant(Text.substr(First, Last - First));
    }
    case fnGETDATE:
        // RtlNow is read afresh on every evaluation, so the value can differ from one record to
        // the next.
        return RtlNow();
    case fnYEAR:
    case fnMONTH:
    case fnDAY: {
        if (NoArgument)
            return Variant::Null();
        int Year, Month, Day;
        // The part is cut to 16 bits and then widened back to int.
        DecodeDateValue(DateTimeOf(Arguments), Year, Month, Day);
        int Part = Node.Function == fnYEAR ? Year : (Node.Function == fnMONTH ? Month : Day);
        return Variant(static_cast<int>(static_cast<std::int16_t>(Part)));
    }
    case fnHOUR:
    case fnMINUTE:
    case fnSECOND: {
        if (NoArgument)
            return Variant::Null();
        double Days = DateTimeOf(Arguments);
        // Takes the fraction of the day, ignoring its sign, as whole seconds. The modulo turns a
        // fraction that rounds up to a full day into 0. Example: 0.4375 gives 37800 seconds, so
        // hour 10, minute 30, second 0.
        auto Seconds =
            static_cast<std::int64_t>(std::llround(std::fabs(Days - std::trunc(Days)) * 86400.0)) % 86400;
        std::int64_t Part = Node.Function == fnHOUR     ? Seconds / 3600
                            : Node.Function == fnMINUTE ? Seconds / 60 % 60
                                                        : Seconds % 60;
        return Variant(static_cast<int>(Part));
    }
    case fnDATE:
    case fnTIME: {
        if (NoArgument)
            return Variant::Null();
        bool IsDate = Node.Function == fnDATE;
        // With a text and a format, DATE and TIME parse the text by that format. A single argument
        // arrives as text and is read by DateTimeOf.
        if (Arguments.IsArray()) {
            if (Arguments.ArrayCount() < 2 || IsNullish(Arguments.ArrayItem(0)) ||
                IsNullish(Arguments.ArrayItem(1)))
                MissingParameter(Node);
            std::string Text = TextOf(Arguments.ArrayItem(0)), Format = TextOf(Arguments.ArrayItem(1));
            return Variant::DateTime(IsDate ? DateFromText(Text, Format) : TimeFromText(Text, Format));
        }
        double Days = DateTimeOf(Arguments);
        // DATE keeps the whole days as an int32 rather than a date-time: 45000.75 gives 45000.
        // TIME keeps the fraction as a date-time, 0.75 here.
        if (IsDate)
            return Variant(static_cast<std::int32_t>(std::trunc(Days)));
        return Variant::DateTime(std::fabs(Days - std::trunc(Days)));
    }
    case fnUnknown:
        break;
    }
    // fnUnknown, and any value missing from the switch, end here and name the function as the
    // filter wrote it, upper-cased.
    FilterError("Invalid function name " + UpperASCII(Node.Name));
}

Variant Evaluate(const TFilterNode& Node, const TFilterRecord& Record) {
    // a tree may be evaluated where the stack is already deep (a rule's deep expression)
    if (!Node.Operands.empty() && StackRoomLeft() < FilterStackReserve) [[unlikely]]
        FilterError("Filter expression too complex to evaluate with the stack left");
    // Leaves (fields and constants) have no operands and skip the stack check above, since they do
    // not recurse.
    switch (Node.NodeClass) {
    case nodeUNARY:
        return EvaluateUnary(Node, Record);
    case nodeBINARY:
        return EvaluateBinary(Node, Record);
    case nodeCOMPARE:
        return EvaluateCompare(Node, Record);
    case nodeFIELD:
        if (Node.Operator != coFIELD2)
            FilterError("Unknown operator (" + std::to_string(static_cast<int>(Node.Operator)) + ")");
        // Node.Field is the number FindFilterField gave at compile time, and Record must answer
        // for that same numbering.
        return Record.FilterFieldValue(Node.Field);
    case nodeCONST:
        return EvaluateConstant(Node);
    case nodeFUNC:
        return EvaluateFunction(Node, Record);
    case nodeLISTELEM:
        return EvaluateList(Node, Record);
    default:
        FilterError("iClass Out of range (" + std::to_string(static_cast<int>(Node.NodeClass)) + ")");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Parsing

enum class TTokenKind { End, Name, Text, Number, Symbol };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text;       // the name, the text constant's value, or the symbol
    bool Bracketed = false; // a name in square brackets (never a keyword)
    Variant Value;          // a number's value
    // ReadNumber sets this to ftSmallint, ftInteger, ftLargeint or ftFloat, and ParsePrimary
    // copies it onto the constant node.
    TFieldType NumberType = ftUnknown;
    bool FollowedByParen = false; // a name directly followed by blanks and "("
};

// Bytes from 0x80 start and continue names, so non-ASCII field names need no brackets.
bool IsNameStart(unsigned char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80;
}

// Digits and '.' may follow the first character, so "a.b" is one name and "1a" is not a name.
bool IsNameChar(unsigned char C) {
    return IsNameStart(C) || (C >= '0' && C <= '9') || C == '.';
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Bracketed names are never keywords, so [AND] or [NULL] can name a field.
bool SameKeyword(const TToken& Token, const char* Keyword) {
    if (Token.Kind != TTokenKind::Name || Token.Bracketed)
        return false;
    return UpperASCII(Token.Text) == Keyword;
}

// These words cannot be bare field or function names. ParsePrimary refuses them, and the relation
// parser reads them as operators.
bool IsKeyword(const TToken& Token) {
    for (const char* Keyword : {"AND", "OR", "NOT", "LIKE", "IN", "IS", "NULL"})
        if (SameKeyword(Token, Keyword))
            return true;
    return false;
}

// Every parse error is an EDatabaseError, which EvaluateFilter and callers keep apart from the
// filter errors of evaluation.
[[noreturn]] void SyntaxError(const std::string& Message) {
    throw EDatabaseError(Message);
}

// Keeps one token of look-ahead in FToken. The constructor reads the first token, and each Parse
// method consumes the tokens of what it builds. FDepth always holds the depth of the subtree
// parsed last, which Joined relies on.
class TFilterParser {
public:
    TFilterParser(std::string_view Text, const TFilterFields& Fields) : FText(Text), FFields(Fields) {
        Next();
    }

    std::unique_ptr<TFilterNode> Parse() {
        auto Root = ParseOr();
        // Tokens left after a whole expression are refused: "a = 1 b" stops with "'b' found".
        if (FToken.Kind != TTokenKind::End)
            SyntaxError("Filter expression incorrectly terminated: " + Describe(FToken) + " found");
        return Root;
    }

private:
    // Shows the offending token in messages, bracketed names in brackets and other tokens quoted.
    static std::string Describe(const TToken& Token) {
        switch (Token.Kind) {
        case TTokenKind::End:
            return "end of expression";
        case TTokenKind::Text:
            return "'" + Token.Text + "'";
        case TTokenKind::Name:
            return Token.Bracketed ? "[" + Token.Text + "]" : "'" + Token.Text + "'";
        case TTokenKind::Number:
            return "'" + Token.Value.AsString() + "'";
        case TTokenKind::Symbol:
            break;
        }
        return "'" + Token.Text + "'";
    }

    bool IsSymbol(const char* Symbol) const {
        return FToken.Kind == TTokenKind::Symbol && FToken.Text == Symbol;
    }

    // Consumes the symbol when it is there, and otherwise names what was expected and what was
    // found.
    void Expect(const char* Symbol, const char* Expected) {
        if (!IsSymbol(Symbol))
            SyntaxError(std::string(Expected) + " expected but " + Describe(FToken) + " found");
        Next();
    }

    [[noreturn]] void TooComplex() const {
        // FTokenAt counts from 0, so one is added to give the character's position from 1.
        SyntaxError("Filter expression too complex at character " + std::to_string(FTokenAt + 1));
    }

    // The evaluation and the parser itself recurse once per level: a tree deeper than FilterMaxDepth, or
    // nesting (brackets, NOT, unary minus) deeper than that, is refused.
    void CheckDepth(int Depth) const {
        if (Depth > FilterMaxDepth)
            TooComplex();
    }

    // Each nesting takes the parser about a kilobyte of stack: a nesting that would leave less than
    // FilterStackReserve of the running thread's stack is refused like one beyond FilterMaxDepth.
    void CheckNesting(int Nesting) const {
        // Nesting is held to the same limit as tree depth, and the stack check comes on top of it.
        CheckDepth(Nesting);
        if (StackRoomLeft() < FilterStackReserve)
            TooComplex();
    }

    struct TNestingGuard {
        TFilterParser& Parser;
        // FNesting goes up on entry and back down when the guard goes, also when the parse raises.
        explicit TNestingGuard(TFilterParser& P) : Parser(P) { Parser.CheckNesting(++Parser.FNesting); }
        ~TNestingGuard() { --Parser.FNesting; }
        TNestingGuard(const TNestingGuard&) = delete;
        TNestingGuard& operator=(const TNestingGuard&) = delete;
    };

    // Builds the node of a binary operator whose right operand is parsed by ParseRight, recording its depth.
    template <typename TBuild, typename TParseRight>
    std::unique_ptr<TFilterNode> Joined(std::unique_ptr<TFilterNode> Left, TParseRight ParseRight,
                                        TBuild Build) {
        // FDepth before ParseRight is the left subtree's depth, and after it the right's. The new
        // node lies one above the deeper of the two: a = 1 has depth 2, and a = 1 AND b = 2 has
        // depth 3.
        int LeftDepth = FDepth;
        auto Right = (this->*ParseRight)();
        int Depth = std::max(LeftDepth, FDepth) + 1;
        CheckDepth(Depth);
        FDepth = Depth;
        return Build(std::move(Left), std::move(Right));
    }

    std::unique_ptr<TFilterNode> Binary(TCANOperator Operator, std::unique_ptr<TFilterNode> Left,
                                        std::unique_ptr<TFilterNode> (TFilterParser::*ParseRight)()) {
        return Joined(std::move(Left), ParseRight, [Operator](auto L, auto R) {
            return NewFilterBinary(Operator, std::move(L), std::move(R));
        });
    }

    std::unique_ptr<TFilterNode> Unary(TCANOperator Operator, std::unique_ptr<TFilterNode> Operand) {
        // A unary node lies one above its operand, whose depth FDepth still holds.
        CheckDepth(++FDepth);
        return NewFilterUnary(Operator, std::move(Operand));
    }

    // Whether the previous token was an operand is read before FToken is replaced. So in "a-1" the
    // "-" is the minus operator, while "a = -1" and "(-1" read -1 as one number.
    void Next() {
        // a "-" right after an operand is the minus operator, elsewhere it may start a number
        bool Operand = (FToken.Kind == TTokenKind::Name && !IsKeyword(FToken)) ||
                       FToken.Kind == TTokenKind::Text || FToken.Kind == TTokenKind::Number ||
                       (FToken.Kind == TTokenKind::Symbol && FToken.Text == ")");
        FToken = TToken();
        // Every byte up to the blank is skipped between tokens, control characters included.
        while (FAt < FText.size() && static_cast<unsigned char>(FText[FAt]) <= ' ')
            ++FAt;
        FTokenAt = FAt;
        if (FAt >= FText.size())
            return;
        char C = FText[FAt];
        if (C == '\'' || C == '"') {
            ReadText(C);
        } else if (C == '[') {
            // A bracketed name ends at the first ']', with no escape for it. "[]" gives an empty
            // name.
            std::size_t Close = FText.find(']', FAt + 1);
            if (Close == std::string_view::npos)
                SyntaxError("Unterminated field name");
            FToken.Kind = TTokenKind::Name;
            FToken.Bracketed = true;
            FToken.Text = std::string(FText.substr(FAt + 1, Close - FAt - 1));
            FAt = Close + 1;
        } else if (IsNameStart(static_cast<unsigned char>(C))) {
            std::size_t Start = FAt;
            while (FAt < FText.size() && IsNameChar(static_cast<unsigned char>(FText[FAt])))
                ++FAt;
            FToken.Kind = TTokenKind::Name;
            FToken.Text = std::string(FText.substr(Start, FAt - Start));
            std::size_t After = FAt;
            while (After < FText.size() && static_cast<unsigned char>(FText[After]) <= ' ')
                ++After;
            // Blanks between a name and "(" are allowed, so "UPPER (x)" is still a call.
            // ParsePrimary treats any unbracketed name followed by "(" as a function.
            FToken.FollowedByParen = After < FText.size() && FText[After] == '(';
        } else if (IsDigit(C) ||
                   (C == '-' && !Operand && FAt + 1 < FText.size() && IsDigit(FText[FAt + 1]))) {
            ReadNumber();
        } else {
            // Two-character symbols come first, so "<=" is never read as "<" followed by "=".
            static constexpr const char* Symbols[] = {"<>", "<=", ">=", "=", "<", ">", "+",
                                                      "-",  "*",  "/",  "(", ")", ","};
            for (const char* Symbol : Symbols) {
                std::string_view S(Symbol);
                if (FText.substr(FAt, S.size()) == S) {
                    FToken.Kind = TTokenKind::Symbol;
                    FToken.Text = Symbol;
                    FAt += S.size();
                    return;
                }
            }
            // Printable ASCII is shown as itself, and any other byte as '#' and its decimal value.
            char Shown[8];
            auto Byte = static_cast<unsigned char>(C);
            if (Byte >= 0x20 && Byte < 0x7F)
                std::snprintf(Shown, sizeof Shown, "%c", C);
            else
                std::snprintf(Shown, sizeof Shown, "#%d", Byte);
            SyntaxError(std::string("Invalid filter expression character: '") + Shown + "'");
        }
    }

    // Either quote can open a text, which runs to the same quote. A doubled quote inside gives
    // one, so 'it''s' reads as it's, while the other kind of quote is kept as it is.
    void ReadText(char Quote) {
        std::string Value;
        for (std::size_t I = FAt + 1;; ++I) {
            if (I >= FText.size())
                SyntaxError("Unterminated string constant");
            if (FText[I] == Quote) {
                if (I + 1 < FText.size() && FText[I + 1] == Quote) {
                    Value += Quote;
                    ++I;
                    continue;
                }
                FAt = I + 1;
                break;
            }
            Value += FText[I];
        }
        FToken.Kind = TTokenKind::Text;
        FToken.Text = std::move(Value);
    }

    void ReadNumber() {
        std::size_t Start = FAt;
        if (FText[FAt] == '-')
            ++FAt;
        bool Real = false;
        while (FAt < FText.size() && IsDigit(FText[FAt]))
            ++FAt;
        // A '.' counts only when a digit follows it. Otherwise the number ends before the dot.
        if (FAt + 1 < FText.size() && FText[FAt] == '.' && IsDigit(FText[FAt + 1])) {
            Real = true;
            ++FAt;
            while (FAt < FText.size() && IsDigit(FText[FAt]))
                ++FAt;
        }
        // An exponent counts only when digits follow the e and any sign. In "1e" the number is 1
        // and "e" becomes the next token.
        if (FAt < FText.size() && (FText[FAt] == 'e' || FText[FAt] == 'E')) {
            std::size_t E = FAt + 1;
            if (E < FText.size() && (FText[E] == '+' || FText[E] == '-'))
                ++E;
            if (E < FText.size() && IsDigit(FText[E])) {
                Real = true;
                FAt = E;
                while (FAt < FText.size() && IsDigit(FText[FAt]))
                    ++FAt;
            }
        }
        std::string Text(FText.substr(Start, FAt - Start));
        FToken.Kind = TTokenKind::Number;
        FToken.Text = Text;
        // Whole numbers get the narrowest type: -32768 to 32767 is ftSmallint, the 32-bit range
        // ftInteger, and the rest ftLargeint. 40000 is therefore ftInteger.
        if (!Real) {
            std::int64_t Value;
            if (TryTextToInt64(Text, Value)) {
                if (Value >= std::numeric_limits<std::int16_t>::min() &&
                    Value <= std::numeric_limits<std::int16_t>::max()) {
                    FToken.NumberType = ftSmallint;
                    FToken.Value = Variant(static_cast<int>(Value));
                } else if (Value >= std::numeric_limits<std::int32_t>::min() &&
                           Value <= std::numeric_limits<std::int32_t>::max()) {
                    FToken.NumberType = ftInteger;
                    FToken.Value = Variant(static_cast<int>(Value));
                } else {
                    FToken.NumberType = ftLargeint;
                    FToken.Value = Variant(static_cast<long long>(Value));
                }
                return;
            }
            // A whole number that TryTextToInt64 rejects is refused, not read as a float.
            SyntaxError("Constant out of range");
        }
        double Value;
        // A real that reads as infinite, such as 1e999, is refused like one that does not read at
        // all.
        if (!TryTextToDouble(Text, Value) || !std::isfinite(Value))
            SyntaxError("Constant out of range");
        FToken.NumberType = ftFloat;
        FToken.Value = Variant(Value);
    }

    std::unique_ptr<TFilterNode> ParseOr() {
        // Each bracket level re-enters here, so a bracket counts one nesting, like NOT and unary
        // minus.
        TNestingGuard Guard(*this);
        auto Left = ParseAnd();
        // Left-associative: a OR b OR c builds (a OR b) OR c, with depth growing one per OR.
        while (SameKeyword(FToken, "OR")) {
            Next();
            Left = Binary(coOR, std::move(Left), &TFilterParser::ParseAnd);
        }
        return Left;
    }

    std::unique_ptr<TFilterNode> ParseAnd() {
        auto Left = ParseNot();
        // AND binds tighter than OR, so a OR b AND c groups as a OR (b AND c).
        while (SameKeyword(FToken, "AND")) {
            Next();
            Left = Binary(coAND, std::move(Left), &TFilterParser::ParseNot);
        }
        return Left;
    }

    std::unique_ptr<TFilterNode> ParseNot() {
        // NOT is right-recursive, so NOT NOT a nests twice, and each level counts against the
        // nesting limit.
        if (SameKeyword(FToken, "NOT")) {
            TNestingGuard Guard(*this);
            Next();
            return Unary(coNOT, ParseNot());
        }
        return ParseRelation();
    }

    static std::unique_ptr<TFilterNode> Comparison(TCANOperator Operator, std::unique_ptr<TFilterNode> Left,
                                                   std::unique_ptr<TFilterNode> Right) {
        // a field compared with a text ending in "*" compares by the text before the "*"
        auto IsPartialText = [](const TFilterNode& Node) {
            return Node.NodeClass == nodeCONST && Node.DataType == ftString &&
                   !Node.Value.StringView().empty() && Node.Value.StringView().back() == '*';
        };
        if ((Operator == coEQ || Operator == coNE) &&
            ((Left->NodeClass == nodeFIELD && IsPartialText(*Right)) ||
             (Right->NodeClass == nodeFIELD && IsPartialText(*Left)))) {
            // The constant is shortened in place before both nodes move into the compare node.
            // 'SM*' becomes "SM" with PartialLength 2, which matches texts starting with SM.
            TFilterNode& Text = Left->NodeClass == nodeFIELD ? *Right : *Left;
            std::string_view Value = Text.Value.StringView();
            int Partial = static_cast<int>(Value.size()) - 1;
            Text.Value = Variant(Value.substr(0, Value.size() - 1));
            return NewFilterCompare(Operator, false, Partial, std::move(Left), std::move(Right));
        }
        return NewFilterBinary(Operator, std::move(Left), std::move(Right));
    }

    std::unique_ptr<TFilterNode> ParseRelation() {
        auto Left = ParseAdditive();
        // Each relation appears once, so "a = b = c" leaves the second "=" for Parse to refuse as
        // trailing.
        static constexpr std::pair<const char*, TCANOperator> Relations[] = {
            {"=", coEQ}, {"<>", coNE}, {"<", coLT}, {">", coGT}, {"<=", coLE}, {">=", coGE}};
        for (const auto& [Symbol, Operator] : Relations) {
            if (!IsSymbol(Symbol))
                continue;
            Next();
            // "= NULL" becomes ISBLANK and "<> NULL" becomes NOTBLANK. Any other relation followed
            // by NULL is refused.
            if (SameKeyword(FToken, "NULL")) {
                if (Operator != coEQ && Operator != coNE)
                    SyntaxError("NULL only allowed with '=', '<>' and IS");
                Next();
                return Unary(Operator == coEQ ? coISBLANK : coNOTBLANK, std::move(Left));
            }
            return Joined(std::move(Left), &TFilterParser::ParseAdditive,
                          [Relation = Operator](auto L, auto R) {
                              return Comparison(Relation, std::move(L), std::move(R));
                          });
        }
        if (SameKeyword(FToken, "LIKE")) {
            Next();
            // The pattern is a whole additive expression, so it can be built from fields and
            // texts.
            return Binary(coLIKE, std::move(Left), &TFilterParser::ParseAdditive);
        }
        if (SameKeyword(FToken, "IN")) {
            Next();
            // IN must be followed by "(", and ParseList then reads up to and including the closing
            // ")".
            Expect("(", "'('");
            return Binary(coIN, std::move(Left), &TFilterParser::ParseList);
        }
        if (SameKeyword(FToken, "IS")) {
            Next();
            // IS NULL and IS NOT NULL become ISBLANK and NOTBLANK, as "= NULL" and "<> NULL" do.
            bool Negated = SameKeyword(FToken, "NOT");
            if (Negated)
                Next();
            if (!SameKeyword(FToken, "NULL"))
                SyntaxError("NULL expected but " + Describe(FToken) + " found");
            Next();
            return Unary(Negated ? coNOTBLANK : coISBLANK, std::move(Left));
        }
        return Left;
    }

    std::unique_ptr<TFilterNode> ParseAdditive() {
        auto Left = ParseMultiplicative();
        // Left-associative: a - b - c builds (a - b) - c.
        while (IsSymbol("+") || IsSymbol("-")) {
            TCANOperator Operator = IsSymbol("+") ? coADD : coSUB;
            Next();
            Left = Binary(Operator, std::move(Left), &TFilterParser::ParseMultiplicative);
        }
        return Left;
    }

    std::unique_ptr<TFilterNode> ParseMultiplicative() {
        auto Left = ParseUnary();
        while (IsSymbol("*") || IsSymbol("/")) {
            TCANOperator Operator = IsSymbol("*") ? coMUL : coDIV;
            Next();
            Left = Binary(Operator, std::move(Left), &TFilterParser::ParseUnary);
        }
        return Left;
    }

    std::unique_ptr<TFilterNode> ParseUnary() {
        // Only a "-" that the tokenizer did not take into a number reaches here, as in "-a" or
        // "-(a)". It builds a MINUS node.
        if (IsSymbol("-")) {
            TNestingGuard Guard(*this);
            Next();
            return Unary(coMINUS, ParseUnary());
        }
        return ParsePrimary();
    }

    std::unique_ptr<TFilterNode> ParsePrimary() {
        // Brackets build no node, so the inner tree's depth passes through unchanged.
        if (IsSymbol("(")) {
            Next();
            auto Inner = ParseOr();
            Expect(")", "')'");
            return Inner;
        }
        // Every leaf is one level deep.
        FDepth = 1;
        if (FToken.Kind == TTokenKind::Text) {
            auto Node = NewFilterConstant(Variant(FToken.Text));
            Next();
            return Node;
        }
        if (FToken.Kind == TTokenKind::Number) {
            auto Node = NewFilterConstant(FToken.Value);
            Node->DataType = FToken.NumberType;
            Next();
            return Node;
        }
        if (FToken.Kind == TTokenKind::Name && !IsKeyword(FToken)) {
            std::string Name = FToken.Text;
            if (!FToken.Bracketed && FToken.FollowedByParen) {
                // Consumes the name and the "(". Empty brackets give no arguments, so the list
                // node is empty, and its value is Null.
                Next();
                Next();
                std::vector<std::unique_ptr<TFilterNode>> Arguments;
                if (IsSymbol(")"))
                    Next();
                else
                    Arguments = ParseElements();
                // the function node holds its arguments in a list node
                FDepth += 2;
                CheckDepth(FDepth);
                return NewFilterFunction(std::move(Name), std::move(Arguments));
            }
            // An unknown field name is refused at compile time, unlike an unknown function name.
            int Field = FFields.FindFilterField(Name);
            if (Field < 0)
                SyntaxError("Field '" + Name + "' not found");
            Next();
            return NewFilterField(Field, std::move(Name));
        }
        if (SameKeyword(FToken, "NULL"))
            SyntaxError("NULL only allowed with '=', '<>' and IS");
        SyntaxError("Expression expected but " + Describe(FToken) + " found");
    }

    // The comma-separated expressions up to the closing bracket, which is read; FDepth becomes their deepest
    // depth.
    std::vector<std::unique_ptr<TFilterNode>> ParseElements() {
        // Each element is a whole expression, as in IN (1, 2 + 3) or SUBSTRING(a, 2, 3).
        std::vector<std::unique_ptr<TFilterNode>> Elements;
        int Deepest = 0;
        while (true) {
            Elements.push_back(ParseOr());
            Deepest = std::max(Deepest, FDepth);
            if (!IsSymbol(","))
                break;
            Next();
        }
        Expect(")", "')' or ','");
        FDepth = Deepest;
        return Elements;
    }

    // An IN list after its opening bracket; FDepth becomes the list node's depth.
    std::unique_ptr<TFilterNode> ParseList() {
        // The list node lies one above its deepest element.
        auto List = NewFilterList(ParseElements());
        CheckDepth(++FDepth);
        return List;
    }

    std::string_view FText;
    const TFilterFields& FFields;
    std::size_t FAt = 0;      // next byte of FText to read
    std::size_t FTokenAt = 0; // where the current token starts in FText
    TToken FToken;            // the current token
    int FNesting = 0;         // brackets, NOT and unary minus open around the current token
    int FDepth = 0;           // the depth of the tree parsed last
};

} // namespace

// -------------------------------------------------------------------------------------------------------------

bool FilterValueIsTrue(const Variant& Value) noexcept {
    // True means a true Boolean, a non-zero number or date-time, or a four-byte text that
    // SameTextLatin1 matches with "TRUE". Null, the text "1" and every other kind count as false.
    switch (Value.Kind()) {
    case VariantKind::Boolean:
        return Value.BooleanValue();
    case VariantKind::Integer:
        return Value.IntegerValue() != 0;
    case VariantKind::Int64:
        return Value.Int64Value() != 0;
    case VariantKind::Double:
    case VariantKind::DateTime:
        return Value.DoubleValue() != 0;
    case VariantKind::String: {
        std::string_view Text = Value.StringView();
        return Text.size() == 4 && SameTextLatin1(Text, "TRUE");
    }
    default:
        return false;
    }
}

namespace {

// Matches one mask position (not "*") at Mask[At] against C; Next receives the position after it.
bool MatchOne(std::string_view Mask, std::size_t At, unsigned char C, std::size_t& Next) {
    // Both the mask and the text byte are folded with LowerLatin1, so matching ignores case. '?'
    // takes any one byte.
    unsigned char Lower = LowerLatin1(C);
    if (Mask[At] == '?') {
        Next = At + 1;
        return true;
    }
    if (Mask[At] != '[') {
        Next = At + 1;
        return LowerLatin1(static_cast<unsigned char>(Mask[At])) == Lower;
    }
    std::size_t I = At + 1;
    // "[!...]" negates the set. The set's ']' is sure to come, because MatchesMask checked every
    // '[' before matching.
    bool Negated = I < Mask.size() && Mask[I] == '!';
    if (Negated)
        ++I;
    bool Found = false;
    while (Mask[I] != ']') {
        unsigned char From = LowerLatin1(static_cast<unsigned char>(Mask[I]));
        unsigned char To = From;
        // "a-c" is a range from a to c. A '-' just before ']' is literal, so "[a-]" matches 'a' or
        // '-'.
        if (I + 2 < Mask.size() && Mask[I + 1] == '-' && Mask[I + 2] != ']') {
            To = LowerLatin1(static_cast<unsigned char>(Mask[I + 2]));
            I += 2;
        }
        Found = Found || (Lower >= From && Lower <= To);
        ++I;
    }
    Next = I + 1;
    return Found != Negated;
}

} // namespace

bool MatchesMask(std::string_view Text, std::string_view Mask) {
    // Every '[' must have a later ']' before matching starts, and the error gives the '[' position
    // from 1. A '[' inside a set is skipped over with it.
    for (std::size_t I = 0; I < Mask.size(); ++I) {
        if (Mask[I] != '[')
            continue;
        std::size_t Close = Mask.find(']', I + 1);
        if (Close == std::string_view::npos)
            FilterError("'" + std::string(Mask) + "' is an invalid mask at (" + std::to_string(I + 1) + ")");
        I = Close;
    }
    // On a mismatch, the last '*' takes one more text byte and the mask resumes after it. Example:
    // "abXcd" against "ab*cd": after "ab" the star is at 2, 'X' fails against 'c', the star takes
    // 'X', and "cd" then matches.
    std::size_t T = 0, M = 0;
    std::size_t StarMask = std::string_view::npos, StarText = 0;
    while (T < Text.size()) {
        if (M < Mask.size()) {
            if (Mask[M] == '*') {
                StarMask = M++;
                StarText = T;
                continue;
            }
            std::size_t Next;
            if (MatchOne(Mask, M, static_cast<unsigned char>(Text[T]), Next)) {
                M = Next;
                ++T;
                continue;
            }
        }
        if (StarMask == std::string_view::npos)
            return false;
        M = StarMask + 1;
        T = ++StarText;
    }
    // Trailing stars match nothing, so "abc*" matches "abc". An empty mask matches only empty
    // text.
    while (M < Mask.size() && Mask[M] == '*')
        ++M;
    return M == Mask.size();
}

Variant EvaluateFilter(const TFilterNode& Node, const TFilterRecord& Record) {
    // EDatabaseError passes through as it is. Any other Exception becomes ERawDatasetFilterError
    // with the same message.
    try {
        return Evaluate(Node, Record);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const Exception& Error) {
        throw ERawDatasetFilterError(Error.Message());
    }
}

TFilterExpression TFilterExpression::Compile(std::string_view Text, const TFilterFields& Fields) {
    // Text that is empty or only blanks and control bytes gives an expression with no tree, which
    // Matches passes for every record.
    bool Blank = true;
    for (char C : Text)
        Blank = Blank && IsBlankOrControl(C);
    if (Blank)
        return TFilterExpression();
    return TFilterExpression(TFilterParser(Text, Fields).Parse());
}

Variant TFilterExpression::Evaluate(const TFilterRecord& Record) const {
    // Without a tree the value is Null. Matches still passes it, since it checks the tree itself.
    return FRoot ? EvaluateFilter(*FRoot, Record) : Variant::Null();
}

bool TFilterExpression::Matches(const TFilterRecord& Record) const {
    return !FRoot || FilterValueIsTrue(EvaluateFilter(*FRoot, Record));
}

TFilterNode::~TFilterNode() {
    // The operands' nodes are taken apart one at a time, each handing its own operands on before it goes,
    // so that a tree as deep as FilterMaxDepth is freed with the stack of one node.
    std::vector<std::unique_ptr<TFilterNode>> Pending = std::move(Operands);
    while (!Pending.empty()) {
        std::unique_ptr<TFilterNode> Node = std::move(Pending.back());
        Pending.pop_back();
        // A null entry is dropped without any operands to hand on.
        if (Node)
            for (std::unique_ptr<TFilterNode>& Operand : Node->Operands)
                Pending.push_back(std::move(Operand));
    }
}

std::unique_ptr<TFilterNode> NewFilterField(int Field, std::string Name) {
    // Field is the number from FindFilterField, and Name is kept for messages.
    auto Node = std::make_unique<TFilterNode>();
    Node->NodeClass = nodeFIELD;
    Node->Operator = coFIELD2;
    Node->Field = Field;
    Node->Name = std::move(Name);
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterConstant(const Variant& Value) {
    auto Node = std::make_unique<TFilterNode>();
    Node->NodeClass = nodeCONST;
    Node->Operator = coCONST2;
    // DataType follows the value's kind. For number tokens, ParsePrimary then sets it to the
    // token's narrower type.
    switch (Value.Kind()) {
    case VariantKind::Unassigned:
    case VariantKind::Null:
        Node->DataType = ftUnknown;
        break;
    case VariantKind::Boolean:
        Node->DataType = ftBoolean;
        break;
    case VariantKind::Integer:
        Node->DataType = ftInteger;
        break;
    case VariantKind::Int64:
        Node->DataType = ftLargeint;
        break;
    case VariantKind::Double:
        Node->DataType = ftFloat;
        break;
    case VariantKind::DateTime:
        Node->DataType = ftDateTime;
        break;
    case VariantKind::String:
        Node->DataType = ftString;
        break;
    // Arrays and objects cannot be constants. Lists are built as list nodes instead.
    case VariantKind::Array:
    case VariantKind::Object:
        throw ERawDatasetFilterError(std::string("A filter constant cannot be of type ") + Value.KindName());
    }
    Node->Value = Value;
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterUnary(TCANOperator Operator, std::unique_ptr<TFilterNode> Operand) {
    auto Node = std::make_unique<TFilterNode>();
    Node->NodeClass = nodeUNARY;
    Node->Operator = Operator;
    Node->Operands.push_back(std::move(Operand));
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterBinary(TCANOperator Operator, std::unique_ptr<TFilterNode> Left,
                                             std::unique_ptr<TFilterNode> Right) {
    auto Node = std::make_unique<TFilterNode>();
    Node->NodeClass = nodeBINARY;
    Node->Operator = Operator;
    Node->Operands.push_back(std::move(Left));
    Node->Operands.push_back(std::move(Right));
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterCompare(TCANOperator Operator, bool CaseInsensitive, int PartialLength,
                                              std::unique_ptr<TFilterNode> Left,
                                              std::unique_ptr<TFilterNode> Right) {
    // Built as a binary node and then reclassified, so Evaluate sends it to EvaluateCompare with
    // its text rules.
    auto Node = NewFilterBinary(Operator, std::move(Left), std::move(Right));
    Node->NodeClass = nodeCOMPARE;
    Node->CaseInsensitive = CaseInsensitive;
    Node->PartialLength = PartialLength;
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterList(std::vector<std::unique_ptr<TFilterNode>> Elements) {
    auto Node = std::make_unique<TFilterNode>();
    Node->NodeClass = nodeLISTELEM;
    Node->Operator = coLISTELEM2;
    Node->Operands = std::move(Elements);
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterFunction(std::string Name,
                                               std::vector<std::unique_ptr<TFilterNode>> Arguments) {
    // The name is looked up here. An unknown name stays fnUnknown, and the arguments are always
    // wrapped in one list node.
    auto Node = std::make_unique<TFilterNode>();
    Node->NodeClass = nodeFUNC;
    Node->Operator = coFUNC2;
    Node->Function = FindFunction(Name);
    Node->Name = std::move(Name);
    Node->Operands.push_back(NewFilterList(std::move(Arguments)));
    return Node;
}

std::unique_ptr<TFilterNode> NewFilterFieldEquals(int Field, std::string Name, const Variant& Value) {
    auto FieldNode = NewFilterField(Field, std::move(Name));
    std::string_view Text = Value.StringView();
    // The same trailing-star rule as in the parser: a text "AB*" becomes "AB" compared on its
    // first 2 characters.
    if (Value.IsString() && !Text.empty() && Text.back() == '*')
        return NewFilterCompare(coEQ, false, static_cast<int>(Text.size()) - 1, std::move(FieldNode),
                                NewFilterConstant(Variant(Text.substr(0, Text.size() - 1))));
    return NewFilterBinary(coEQ, std::move(FieldNode), NewFilterConstant(Value));
}

TFilterExpression BuildFieldEqualsFilter(const TFilterFields& Fields,
                                         const std::vector<std::string>& FieldNames,
                                         std::span<const Variant> Values) {
    if (FieldNames.size() != Values.size())
        throw ERawDatasetError(std::to_string(Values.size()) + " key value(s) given for " +
                               std::to_string(FieldNames.size()) + " key field(s)");
    // each test is two levels deep and each further one adds an AND above them
    if (FieldNames.size() + 1 > static_cast<std::size_t>(FilterMaxDepth))
        throw EDatabaseError("Filter expression too complex: " + std::to_string(FieldNames.size()) +
                             " key fields");
    std::unique_ptr<TFilterNode> Root;
    // Builds a left-deep chain: with three names, ((t1 AND t2) AND t3). No names leave Root empty,
    // which matches every record.
    for (std::size_t I = 0; I < FieldNames.size(); ++I) {
        int Field = Fields.FindFilterField(FieldNames[I]);
        if (Field < 0)
            throw EDatabaseError("Field '" + FieldNames[I] + "' not found");
        // Unlike the parser, unknown names raise here as each field is looked up, before any node
        // for it is built.
        auto Test = NewFilterFieldEquals(Field, FieldNames[I], Values[I]);
        Root = Root ? NewFilterBinary(coAND, std::move(Root), std::move(Test)) : std::move(Test);
    }
    return TFilterExpression(std::move(Root));
}

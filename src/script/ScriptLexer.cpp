/*
 * Turns script source into a list of tokens that ends with an EndOfText token. Each pass skips
 * blanks and comments, then reads one identifier or keyword, number, string literal or operator,
 * recording the line and column where it starts. TLexer holds the read position and tracks line
 * starts so that columns are 1-based. Keywords match case-insensitively by binary search in a
 * sorted table. The first malformed construct stops scanning and fills Error with its start
 * position.
 */
#include "script/ScriptLexer.h"

#include "script/runtime/ScriptRtl.h"

#include <algorithm>
#include <limits>

namespace {

struct TKeyword {
    const char* Name;
    TTokenKind Kind;
};

// Sorted by name for binary search.
const TKeyword Keywords[] = {
    {"and", TTokenKind::kwAnd},
    {"begin", TTokenKind::kwBegin},
    {"case", TTokenKind::kwCase},
    {"const", TTokenKind::kwConst},
    {"div", TTokenKind::kwDiv},
    {"do", TTokenKind::kwDo},
    {"downto", TTokenKind::kwDownto},
    {"else", TTokenKind::kwElse},
    {"end", TTokenKind::kwEnd},
    {"except", TTokenKind::kwExcept},
    {"finally", TTokenKind::kwFinally},
    {"for", TTokenKind::kwFor},
    {"function", TTokenKind::kwFunction},
    {"if", TTokenKind::kwIf},
    {"in", TTokenKind::kwIn},
    {"mod", TTokenKind::kwMod},
    {"not", TTokenKind::kwNot},
    {"of", TTokenKind::kwOf},
    {"or", TTokenKind::kwOr},
    {"procedure", TTokenKind::kwProcedure},
    {"program", TTokenKind::kwProgram},
    {"repeat", TTokenKind::kwRepeat},
    {"shl", TTokenKind::kwShl},
    {"shr", TTokenKind::kwShr},
    {"then", TTokenKind::kwThen},
    {"to", TTokenKind::kwTo},
    {"try", TTokenKind::kwTry},
    {"until", TTokenKind::kwUntil},
    {"uses", TTokenKind::kwUses},
    {"var", TTokenKind::kwVar},
    {"while", TTokenKind::kwWhile},
    {"xor", TTokenKind::kwXor},
};

bool IsIdentStart(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
bool IsHexDigit(char C) {
    return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

// The lexer's state: the text, the read position and the position's line and column.
struct TLexer {
    std::string_view Src; // the whole source
    std::size_t Pos = 0;  // next byte to read
    int Line = 1;         // line of Pos
    int LineStart = 0;    // offset of the first byte of Line

    // Returns '\0' past the end, so looking one or two bytes ahead needs no bounds test; the
    // scanning loops still test AtEnd themselves.
    char Peek(std::size_t Ahead = 0) const { return Pos + Ahead < Src.size() ? Src[Pos + Ahead] : '\0'; }
    bool AtEnd() const { return Pos >= Src.size(); }
    // The first byte of a line is column 1.
    int Col() const { return static_cast<int>(Pos) - LineStart + 1; }
    // Callers check AtEnd first, because this reads Src[Pos]. Passing a newline starts the next
    // line, with LineStart just after the newline.
    void Advance() {
        if (Src[Pos] == '\n') {
            ++Line;
            LineStart = static_cast<int>(Pos) + 1;
        }
        ++Pos;
    }
};

} // namespace

// Names come out in the table's sorted order.
std::vector<std::string_view> ScriptKeywords() {
    std::vector<std::string_view> Names;
    for (const TKeyword& Keyword : Keywords)
        Names.emplace_back(Keyword.Name);
    return Names;
}

// Lowers ASCII letters only; every other byte is copied unchanged.
std::string ScriptLowerName(std::string_view Name) {
    std::string Lower(Name);
    for (char& C : Lower)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Lower;
}

bool TokenizeScript(std::string_view Source, std::vector<TToken>& Tokens, TLexError& Error) {
    TLexer L{Source};
    Tokens.clear();
    // Every error except an overlong string is reported as a syntax error at the start of the
    // construct that failed.
    auto Fail = [&](int Line, int Col) {
        Error = {"Syntax error", Line, Col};
        return false;
    };
    while (true) {
        // Blanks and comments.
        while (!L.AtEnd()) {
            char C = L.Peek();
            // Any byte up to and including space counts as a blank, control characters among them.
            if (static_cast<unsigned char>(C) <= ' ') {
                L.Advance();
            } else if (C == '{') {
                int Line = L.Line, Col = L.Col();
                while (!L.AtEnd() && L.Peek() != '}')
                    L.Advance();
                // An unclosed { or (* comment is an error at its opening, while a // comment may
                // end at the end of the text.
                if (L.AtEnd())
                    return Fail(Line, Col);
                L.Advance();
            } else if (C == '(' && L.Peek(1) == '*') {
                int Line = L.Line, Col = L.Col();
                L.Advance();
                L.Advance();
                while (!L.AtEnd() && !(L.Peek() == '*' && L.Peek(1) == ')'))
                    L.Advance();
                if (L.AtEnd())
                    return Fail(Line, Col);
                L.Advance();
                L.Advance();
            } else if (C == '/' && L.Peek(1) == '/') {
                while (!L.AtEnd() && L.Peek() != '\n')
                    L.Advance();
            } else {
                break;
            }
        }
        TToken T;
        T.Line = L.Line;
        T.Col = L.Col();
        // The end token gets the position just after the last blank or comment, and this is the
        // only place the function returns true.
        if (L.AtEnd()) {
            T.Kind = TTokenKind::EndOfText;
            Tokens.push_back(std::move(T));
            return true;
        }
        char C = L.Peek();
        if (IsIdentStart(C)) {
            std::size_t Start = L.Pos;
            while (!L.AtEnd() && (IsIdentStart(L.Peek()) || IsDigit(L.Peek())))
                L.Advance();
            T.Text.assign(Source.substr(Start, L.Pos - Start));
            T.Lower = ScriptLowerName(T.Text);
            // The comparator orders by name, so lower_bound finds the first keyword not below the
            // lowered word, and the word is a keyword only if that entry equals it. For example,
            // Begin lowers to begin and matches, while beg lands on begin, differs, and stays an
            // Identifier.
            auto It = std::lower_bound(
                std::begin(Keywords), std::end(Keywords), T.Lower,
                [](const TKeyword& K, const std::string& N) { return N.compare(K.Name) > 0; });
            T.Kind = (It != std::end(Keywords) && T.Lower == It->Name) ? It->Kind : TTokenKind::Identifier;
        } else if (IsDigit(C) || (C == '$' && IsHexDigit(L.Peek(1)))) {
            std::size_t Start = L.Pos;
            bool Hex = C == '$', Real = false;
            L.Advance();
            if (Hex) {
                while (!L.AtEnd() && IsHexDigit(L.Peek()))
                    L.Advance();
            } else {
                while (!L.AtEnd() && IsDigit(L.Peek()))
                    L.Advance();
                // A dot belongs to the number only when a digit follows it, so 1..5 reads as 1,
                // DotDot, 5.
                if (L.Peek() == '.' && IsDigit(L.Peek(1))) {
                    Real = true;
                    L.Advance();
                    while (!L.AtEnd() && IsDigit(L.Peek()))
                        L.Advance();
                }
                // An exponent needs a digit after e and an optional sign, so in 2e the e is left
                // to start an identifier.
                if ((L.Peek() == 'e' || L.Peek() == 'E') &&
                    (IsDigit(L.Peek(1)) || ((L.Peek(1) == '+' || L.Peek(1) == '-') && IsDigit(L.Peek(2))))) {
                    Real = true;
                    L.Advance();
                    if (L.Peek() == '+' || L.Peek() == '-')
                        L.Advance();
                    while (!L.AtEnd() && IsDigit(L.Peek()))
                        L.Advance();
                }
            }
            std::string_view Text = Source.substr(Start, L.Pos - Start);
            if (Real) {
                double D;
                if (!TryTextToDouble(Text, D))
                    return Fail(T.Line, T.Col);
                T.Kind = TTokenKind::RealLiteral;
                T.Value = Variant(D);
            } else {
                std::int64_t I;
                if (!TryTextToInt64(Text, I))
                    return Fail(T.Line, T.Col);
                T.Kind = TTokenKind::IntegerLiteral;
                // Integers within 32-bit range become int Variants and larger ones 64-bit:
                // 3000000000 becomes a long long.
                if (I >= std::numeric_limits<std::int32_t>::min() &&
                    I <= std::numeric_limits<std::int32_t>::max())
                    T.Value = Variant(static_cast<int>(I));
                else
                    T.Value = Variant(static_cast<long long>(I));
            }
        } else if (C == '\'' || C == '#') {
            // A string literal: quoted parts and #nn character codes, written next to each other.
            std::string Text;
            // Quoted parts and # codes continue until something else follows: 'It''s'#13#10 gives
            // It's followed by a carriage return and a line feed.
            while (L.Peek() == '\'' || L.Peek() == '#') {
                if (L.Peek() == '\'') {
                    L.Advance();
                    while (true) {
                        // A quoted part may not run past the end of the line or the end of the
                        // text.
                        if (L.AtEnd() || L.Peek() == '\n' || L.Peek() == '\r')
                            return Fail(T.Line, T.Col);
                        // A doubled quote inside quotes stands for one quote character; a single
                        // quote closes the part.
                        if (L.Peek() == '\'') {
                            if (L.Peek(1) == '\'') {
                                Text += '\'';
                                L.Advance();
                                L.Advance();
                                continue;
                            }
                            L.Advance();
                            break;
                        }
                        Text += L.Peek();
                        L.Advance();
                    }
                } else {
                    L.Advance();
                    int Code = 0, Digits = 0;
                    // #$ reads hex digits and # alone reads decimal ones, at most 8 digits either
                    // way.
                    if (L.Peek() == '$') {
                        L.Advance();
                        while (IsHexDigit(L.Peek()) && Digits < 8) {
                            char H = L.Peek();
                            Code = Code * 16 + (IsDigit(H) ? H - '0' : (H | 0x20) - 'a' + 10);
                            L.Advance();
                            ++Digits;
                        }
                    } else {
                        while (IsDigit(L.Peek()) && Digits < 8) {
                            Code = Code * 10 + (L.Peek() - '0');
                            L.Advance();
                            ++Digits;
                        }
                    }
                    // A # with no digits, or a code above 255, fails, because each code gives one
                    // byte.
                    if (Digits == 0 || Code > 255)
                        return Fail(T.Line, T.Col);
                    Text += static_cast<char>(Code);
                }
                // The length is checked against ScriptMaxStringLength after each quoted part or
                // code.
                if (Text.size() > ScriptMaxStringLength) {
                    Error = {"Text literal too long", T.Line, T.Col};
                    return false;
                }
            }
            T.Kind = TTokenKind::StringLiteral;
            T.Value = Variant(Text);
        } else {
            // N looks one byte ahead to pick the two-byte operators <>, <=, >=, := and .., and
            // Length says how many bytes to consume.
            char N = L.Peek(1);
            TTokenKind K;
            int Length = 1;
            switch (C) {
            case '+':
                K = TTokenKind::Plus;
                break;
            case '-':
                K = TTokenKind::Minus;
                break;
            case '*':
                K = TTokenKind::Star;
                break;
            // A // pair never gets here because the comment skipper took it, so / alone is
            // division.
            case '/':
                K = TTokenKind::Slash;
                break;
            case '=':
                K = TTokenKind::Equal;
                break;
            case ';':
                K = TTokenKind::Semicolon;
                break;
            case ',':
                K = TTokenKind::Comma;
                break;
            case '(':
                K = TTokenKind::LParen;
                break;
            case ')':
                K = TTokenKind::RParen;
                break;
            case '[':
                K = TTokenKind::LBracket;
                break;
            case ']':
                K = TTokenKind::RBracket;
                break;
            case '<':
                K = N == '>' ? TTokenKind::NotEqual : (N == '=' ? TTokenKind::LessEqual : TTokenKind::Less);
                Length = (N == '>' || N == '=') ? 2 : 1;
                break;
            case '>':
                K = N == '=' ? TTokenKind::GreaterEqual : TTokenKind::Greater;
                Length = N == '=' ? 2 : 1;
                break;
            case ':':
                K = N == '=' ? TTokenKind::Assign : TTokenKind::Colon;
                Length = N == '=' ? 2 : 1;
                break;
            case '.':
                K = N == '.' ? TTokenKind::DotDot : TTokenKind::Dot;
                Length = N == '.' ? 2 : 1;
                break;
            // Any other character ends the scan with a syntax error.
            default:
                return Fail(T.Line, T.Col);
            }
            T.Kind = K;
            for (int i = 0; i < Length; ++i)
                L.Advance();
        }
        Tokens.push_back(std::move(T));
    }
}

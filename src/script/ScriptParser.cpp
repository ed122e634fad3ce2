/*
 * Parses the script's token list into a syntax tree by recursive descent, starting at ParseProgram
 * (optional program and uses headers, var, const and routine sections, then the main statements).
 * TParser keeps a cursor into the caller's tokens and never moves it past the last token, which
 * the lexer makes EndOfText. Every error is thrown as a TParseFailure and turned into a false
 * result by ParseScript, so parsing stops at the first fault. Two limits guard later walks: FDepth
 * counts recursion through statements, expressions and factors, and FExprDepth carries the tree
 * depth of the expression parsed last, which each binary, unary and postfix step combines with its
 * operands' depths.
 */
#include "script/ScriptParser.h"

#include "script/ScriptLexer.h"

#include <algorithm>

namespace {

// Thrown inside the parser to unwind to ParseScript with the first error.
struct TParseFailure {
    // Message and 1-based position, copied unchanged into the caller's Error.
    TScriptCompileErrorInfo Info;
};

// Bounds recursion (through TDepthGuard) and the length of one postfix chain; the tree depth of an
// expression is bounded separately by ScriptMaxExpressionDepth.
constexpr int MaxNesting = 256; // deeper expressions or statements are refused, not recursed into

class TParser {
public:
    // Tokens must hold at least one token, EndOfText last; Cur and Peek index the vector without
    // checks.
    explicit TParser(std::vector<TToken>& Tokens) : FTokens(Tokens) {}

    void ParseProgram(TScriptProgram& Program) {
        if (Is(TTokenKind::kwProgram)) {
            Next();
            // The program name and the unit names after "uses" are read and discarded.
            Expect(TTokenKind::Identifier);
            Expect(TTokenKind::Semicolon);
        }
        if (Is(TTokenKind::kwUses)) {
            Next();
            do
                Expect(TTokenKind::Identifier);
            while (Accept(TTokenKind::Comma));
            Expect(TTokenKind::Semicolon);
        }
        // Sections may come in any order and repeat, e.g. var, function, var, const; the first
        // other token starts the main statements.
        while (true) {
            if (Is(TTokenKind::kwVar)) {
                ParseVarSection(Program.Globals);
            } else if (Is(TTokenKind::kwConst)) {
                ParseConstSection(Program.Consts);
            } else if (Is(TTokenKind::kwFunction) || Is(TTokenKind::kwProcedure)) {
                Program.Functions.push_back(ParseFunction());
            } else {
                break;
            }
        }
        // The main statement takes the position of the first token after the declarations.
        auto Main = MakeStmt(TStmtKind::Compound);
        // The main block is a bare statement list, so "begin X := 1 end." parses as one Compound
        // statement followed by the Dot accepted below.
        ParseStatementList(Main->Body);
        // A main block may end with "end." as a program does.
        if (Is(TTokenKind::Dot))
            Next();
        // Any token left after the main statements is a syntax error reported at that token.
        if (!Is(TTokenKind::EndOfText))
            Fail();
        Program.Main = std::move(Main);
    }

private:
    // Next and Expect return references into this vector; it is not resized while parsing, so they
    // stay valid.
    std::vector<TToken>& FTokens;
    // Always below FTokens.size(): Next stops at the last token.
    std::size_t FPos = 0;
    // Raised and lowered by TDepthGuard; above MaxNesting the parse fails with "Nesting too deep".
    int FDepth = 0;

    int FExprDepth = 0; // the depth of the syntax tree of the expression parsed last

    // Records Depth as the depth of the expression being built; a tree deeper than every later walk over it
    // may go (a long chain of operators builds one level per operator) is refused.
    void SetExprDepth(int Depth, const TToken& At) {
        // With the limit at 1000, a depth of 1000 is kept and 1001 fails at the operator or
        // postfix token given as At.
        if (Depth > ScriptMaxExpressionDepth)
            throw TParseFailure{{"Expression too complex", At.Line, At.Col}};
        FExprDepth = Depth;
    }

    // Increments the counter on entry to a parse method and decrements it when that method's scope
    // ends.
    struct TDepthGuard {
        int& Depth;
        TDepthGuard(int& D, const TToken& At) : Depth(D) {
            if (++Depth > MaxNesting)
                throw TParseFailure{{"Nesting too deep", At.Line, At.Col}};
        }
        ~TDepthGuard() { --Depth; }
    };

    const TToken& Cur() const { return FTokens[FPos]; }
    const TToken& Peek(std::size_t Ahead) const {
        // Lookahead past the end is clamped to the last token, so it reads EndOfText instead of
        // running off the vector.
        return FTokens[std::min(FPos + Ahead, FTokens.size() - 1)];
    }
    bool Is(TTokenKind K) const { return Cur().Kind == K; }
    bool IsName(const char* Lower) const { return Is(TTokenKind::Identifier) && Cur().Lower == Lower; }
    // Returns the token being consumed; at the last token the cursor stays put, so repeated calls
    // keep returning EndOfText.
    TToken& Next() {
        TToken& T = FTokens[FPos];
        if (FPos + 1 < FTokens.size())
            ++FPos;
        return T;
    }
    bool Accept(TTokenKind K) {
        if (!Is(K))
            return false;
        Next();
        return true;
    }
    // Every generic fault is "Syntax error" at the token that could not be used.
    [[noreturn]] void Fail() const { throw TParseFailure{{"Syntax error", Cur().Line, Cur().Col}}; }
    TToken& Expect(TTokenKind K) {
        if (!Is(K))
            Fail();
        // Returns the consumed token, so callers read its text, value and position after checking
        // its kind.
        return Next();
    }

    // Position comes from the given token, usually the operator or opening bracket.
    std::unique_ptr<TExpr> MakeExpr(TExprKind Kind, const TToken& At) const {
        auto E = std::make_unique<TExpr>();
        E->Kind = Kind;
        E->Line = At.Line;
        E->Col = At.Col;
        return E;
    }
    // Position comes from the current token, so callers create the statement before consuming its
    // first token.
    std::unique_ptr<TStmt> MakeStmt(TStmtKind Kind) const {
        auto S = std::make_unique<TStmt>();
        S->Kind = Kind;
        S->Line = Cur().Line;
        S->Col = Cur().Col;
        return S;
    }

    // Declarations.

    std::string ParseTypeName() {
        // The type name is kept as written; mapping it to a type is done by the resolver.
        const TToken& T = Expect(TTokenKind::Identifier);
        return T.Text;
    }

    // Parses "var a, b: Integer; c = 5;": names in one group share the type, and an "= value"
    // initializer is taken only when the group has one name, so "a, b = 1" fails at the expected
    // semicolon.
    void ParseVarSection(std::vector<TVarDecl>& Vars) {
        Expect(TTokenKind::kwVar);
        do {
            std::vector<TVarDecl> Group;
            do {
                const TToken& N = Expect(TTokenKind::Identifier);
                TVarDecl D;
                D.Name = N.Text;
                D.Line = N.Line;
                D.Col = N.Col;
                Group.push_back(std::move(D));
            } while (Accept(TTokenKind::Comma));
            std::string TypeName;
            if (Accept(TTokenKind::Colon))
                TypeName = ParseTypeName();
            std::unique_ptr<TExpr> Init;
            if (Group.size() == 1 && Accept(TTokenKind::Equal))
                Init = ParseExpression();
            Expect(TTokenKind::Semicolon);
            for (auto& D : Group) {
                D.TypeName = TypeName;
                // Init is only set for a one-name group, so it moves into that single declaration.
                if (Init)
                    D.Init = std::move(Init);
                Vars.push_back(std::move(D));
            }
            // Another declaration follows when a name is followed by ':' or ','.
        } while (Is(TTokenKind::Identifier) &&
                 (Peek(1).Kind == TTokenKind::Colon || Peek(1).Kind == TTokenKind::Comma));
    }

    // Parses "const N = 10;" entries; each needs "= expression" and may have a type before it. The
    // loop goes on only while a name is followed directly by '='.
    void ParseConstSection(std::vector<TVarDecl>& Consts) {
        Expect(TTokenKind::kwConst);
        do {
            const TToken& N = Expect(TTokenKind::Identifier);
            TVarDecl D;
            D.Name = N.Text;
            D.Line = N.Line;
            D.Col = N.Col;
            if (Accept(TTokenKind::Colon))
                D.TypeName = ParseTypeName();
            Expect(TTokenKind::Equal);
            D.Init = ParseExpression();
            Expect(TTokenKind::Semicolon);
            Consts.push_back(std::move(D));
        } while (Is(TTokenKind::Identifier) && Peek(1).Kind == TTokenKind::Equal);
    }

    // Parses a procedure or function header, its parameter groups separated by ';', its var and
    // const sections, and its begin..end body.
    std::unique_ptr<TFunctionDecl> ParseFunction() {
        auto F = std::make_unique<TFunctionDecl>();
        // Read before Next consumes the keyword.
        F->IsFunction = Is(TTokenKind::kwFunction);
        Next();
        const TToken& N = Expect(TTokenKind::Identifier);
        F->Name = N.Text;
        F->Line = N.Line;
        F->Col = N.Col;
        if (Accept(TTokenKind::LParen)) {
            if (!Is(TTokenKind::RParen)) {
                do {
                    // "var" parameters are refused with their own message; a "const" prefix is
                    // accepted and dropped.
                    if (Is(TTokenKind::kwVar))
                        throw TParseFailure{{"Var parameters are not supported", Cur().Line, Cur().Col}};
                    if (Is(TTokenKind::kwConst))
                        Next();
                    std::vector<TVarDecl> Group;
                    do {
                        const TToken& P = Expect(TTokenKind::Identifier);
                        TVarDecl D;
                        D.Name = P.Text;
                        D.Line = P.Line;
                        D.Col = P.Col;
                        Group.push_back(std::move(D));
                    } while (Accept(TTokenKind::Comma));
                    std::string TypeName;
                    if (Accept(TTokenKind::Colon))
                        TypeName = ParseTypeName();
                    for (auto& D : Group) {
                        // A group without a type keeps an empty type name, which the resolver
                        // treats as Variant.
                        D.TypeName = TypeName;
                        F->Params.push_back(std::move(D));
                    }
                } while (Accept(TTokenKind::Semicolon));
            }
            Expect(TTokenKind::RParen);
        }
        // Only functions may name a result type, and it is optional; "procedure P: Integer;" fails
        // at the expected semicolon.
        if (F->IsFunction) {
            if (Accept(TTokenKind::Colon))
                F->ResultTypeName = ParseTypeName();
        }
        Expect(TTokenKind::Semicolon);
        while (true) {
            if (Is(TTokenKind::kwVar))
                ParseVarSection(F->Locals);
            else if (Is(TTokenKind::kwConst))
                ParseConstSection(F->Consts);
            else
                break;
        }
        // The body must be begin..end; bare statements are not accepted here.
        F->Body = ParseCompound();
        // The closing semicolon may be missing at the end of the text.
        if (!Accept(TTokenKind::Semicolon) && !Is(TTokenKind::EndOfText) && !Is(TTokenKind::Dot))
            Fail();
        return F;
    }

    // Statements.

    void ParseStatementList(std::vector<std::unique_ptr<TStmt>>& List) {
        // Statements are separated, not terminated, by semicolons; there is always at least one
        // statement, so "begin end" yields one Empty and a trailing ';' adds an Empty at the end.
        while (true) {
            List.push_back(ParseStatement());
            if (!Accept(TTokenKind::Semicolon))
                break;
        }
    }

    std::unique_ptr<TStmt> ParseCompound() {
        auto S = MakeStmt(TStmtKind::Compound);
        Expect(TTokenKind::kwBegin);
        ParseStatementList(S->Body);
        Expect(TTokenKind::kwEnd);
        return S;
    }

    std::unique_ptr<TStmt> ParseStatement() {
        // One level per statement, so deeply nested if/while/begin chains are refused at
        // MaxNesting.
        TDepthGuard Guard(FDepth, Cur());
        switch (Cur().Kind) {
        case TTokenKind::kwBegin:
            return ParseCompound();
        case TTokenKind::kwIf: {
            auto S = MakeStmt(TStmtKind::If);
            Next();
            S->Value = ParseExpression();
            Expect(TTokenKind::kwThen);
            // The inner statement takes an "else" first, so an else binds to the nearest if.
            S->Then = ParseStatement();
            if (Accept(TTokenKind::kwElse))
                S->Else = ParseStatement();
            return S;
        }
        case TTokenKind::kwWhile: {
            auto S = MakeStmt(TStmtKind::While);
            Next();
            S->Value = ParseExpression();
            Expect(TTokenKind::kwDo);
            S->Then = ParseStatement();
            return S;
        }
        case TTokenKind::kwRepeat: {
            auto S = MakeStmt(TStmtKind::Repeat);
            Next();
            // Repeat takes a statement list without begin..end, up to "until".
            ParseStatementList(S->Body);
            Expect(TTokenKind::kwUntil);
            S->Value = ParseExpression();
            return S;
        }
        case TTokenKind::kwFor: {
            auto S = MakeStmt(TStmtKind::For);
            Next();
            const TToken& V = Expect(TTokenKind::Identifier);
            // The control variable is stored as a Name; whether it is a simple variable is checked
            // by the resolver.
            S->Target = MakeExpr(TExprKind::Name, V);
            S->Target->Name = V.Text;
            Expect(TTokenKind::Assign);
            S->Value = ParseExpression();
            if (Accept(TTokenKind::kwDownto))
                S->Downto = true;
            else
                Expect(TTokenKind::kwTo);
            S->Limit = ParseExpression();
            Expect(TTokenKind::kwDo);
            S->Then = ParseStatement();
            return S;
        }
        case TTokenKind::kwCase:
            return ParseCase();
        case TTokenKind::kwTry: {
            // Starts as TryExcept and switches to TryFinally; Handler holds the except or the
            // finally statements.
            auto S = MakeStmt(TStmtKind::TryExcept);
            Next();
            ParseStatementList(S->Body);
            if (Accept(TTokenKind::kwFinally))
                S->Kind = TStmtKind::TryFinally;
            else
                Expect(TTokenKind::kwExcept);
            ParseStatementList(S->Handler);
            Expect(TTokenKind::kwEnd);
            return S;
        }
        case TTokenKind::Identifier:
            // exit, break and continue are identifiers matched by lower-case name, so "Exit" and
            // "EXIT" match too; only exit takes a value, and "exit()" has none.
            if (IsName("exit") || IsName("break") || IsName("continue")) {
                bool IsExit = IsName("exit");
                auto S = MakeStmt(IsExit ? TStmtKind::Exit
                                         : (IsName("break") ? TStmtKind::Break : TStmtKind::Continue));
                Next();
                if (IsExit && Accept(TTokenKind::LParen)) {
                    if (!Is(TTokenKind::RParen))
                        S->Value = ParseExpression();
                    Expect(TTokenKind::RParen);
                }
                return S;
            }
            return ParseSimpleStatement();
        // A statement may start with a parenthesised expression, as in "(Obj).Run".
        case TTokenKind::LParen:
            return ParseSimpleStatement();
        default:
            // Consumes nothing; the caller's separator or closing keyword decides what follows.
            return MakeStmt(TStmtKind::Empty);
        }
    }

    // Parses an assignment or a call statement. Without ":=" only a name, member or call may stand
    // alone; "a[1];" or "1;" fails with the position of the statement's start.
    std::unique_ptr<TStmt> ParseSimpleStatement() {
        auto S = MakeStmt(TStmtKind::Call);
        auto Target = ParseDesignator();
        if (Accept(TTokenKind::Assign)) {
            S->Kind = TStmtKind::Assign;
            S->Target = std::move(Target);
            S->Value = ParseExpression();
            return S;
        }
        if (Target->Kind != TExprKind::Name && Target->Kind != TExprKind::Member &&
            Target->Kind != TExprKind::Call)
            throw TParseFailure{{"Syntax error", S->Line, S->Col}};
        S->Value = std::move(Target);
        return S;
    }

    std::unique_ptr<TStmt> ParseCase() {
        auto S = MakeStmt(TStmtKind::Case);
        Next();
        S->Value = ParseExpression();
        Expect(TTokenKind::kwOf);
        // Branches run until else or end; the last branch may omit its semicolon, as in "case x of
        // 1: A end".
        while (!Is(TTokenKind::kwElse) && !Is(TTokenKind::kwEnd)) {
            TCaseBranch B;
            do {
                // Low and High stay parallel: "1, 3..5:" gives Low {1, 3} and High {null, 5}.
                B.Low.push_back(ParseExpression());
                if (Accept(TTokenKind::DotDot))
                    B.High.push_back(ParseExpression());
                else
                    B.High.push_back(nullptr);
            } while (Accept(TTokenKind::Comma));
            Expect(TTokenKind::Colon);
            B.Body = ParseStatement();
            S->Branches.push_back(std::move(B));
            if (!Accept(TTokenKind::Semicolon))
                break;
        }
        // The else part is a statement list, not a single statement.
        if (Accept(TTokenKind::kwElse))
            ParseStatementList(S->Body);
        Expect(TTokenKind::kwEnd);
        return S;
    }

    // Expressions, by Pascal precedence: relational < additive < multiplicative < unary.

    std::unique_ptr<TExpr> ParseExpression() {
        // Only one relational operator is taken; "a < b < c" leaves the second '<' for the caller,
        // which then fails.
        TDepthGuard Guard(FDepth, Cur());
        auto Left = ParseSimpleExpression();
        VariantOp Op;
        switch (Cur().Kind) {
        case TTokenKind::Equal:
            Op = VariantOp::Equal;
            break;
        case TTokenKind::NotEqual:
            Op = VariantOp::NotEqual;
            break;
        case TTokenKind::Less:
            Op = VariantOp::Less;
            break;
        case TTokenKind::Greater:
            Op = VariantOp::Greater;
            break;
        case TTokenKind::LessEqual:
            Op = VariantOp::LessEqual;
            break;
        case TTokenKind::GreaterEqual:
            Op = VariantOp::GreaterEqual;
            break;
        case TTokenKind::kwIn:
            Op = VariantOp::In;
            break;
        default:
            return Left;
        }
        // Saved before parsing the right side overwrites FExprDepth.
        const int LeftDepth = FExprDepth;
        const TToken& At = Next();
        auto E = MakeExpr(TExprKind::Binary, At);
        E->Op = Op;
        E->Left = std::move(Left);
        E->Right = ParseSimpleExpression();
        // E.g. a name on the left (depth 1) and "b + c" on the right (depth 2) gives 3.
        SetExprDepth(1 + std::max(LeftDepth, FExprDepth), At);
        return E;
    }

    // Left-associative loop: "a + b + c" builds ((a + b) + c) without recursion, so the depth
    // grows 1, 2, 3 and only SetExprDepth bounds it.
    std::unique_ptr<TExpr> ParseSimpleExpression() {
        auto Left = ParseTerm();
        while (true) {
            VariantOp Op;
            switch (Cur().Kind) {
            case TTokenKind::Plus:
                Op = VariantOp::Add;
                break;
            case TTokenKind::Minus:
                Op = VariantOp::Subtract;
                break;
            case TTokenKind::kwOr:
                Op = VariantOp::Or;
                break;
            case TTokenKind::kwXor:
                Op = VariantOp::Xor;
                break;
            default:
                return Left;
            }
            const int LeftDepth = FExprDepth;
            const TToken& At = Next();
            auto E = MakeExpr(TExprKind::Binary, At);
            E->Op = Op;
            E->Left = std::move(Left);
            E->Right = ParseTerm();
            SetExprDepth(1 + std::max(LeftDepth, FExprDepth), At);
            Left = std::move(E);
        }
    }

    // Multiplicative operators, including and, shl and shr, bind tighter than additive ones,
    // left-associative like the loop above.
    std::unique_ptr<TExpr> ParseTerm() {
        auto Left = ParseFactor();
        while (true) {
            VariantOp Op;
            switch (Cur().Kind) {
            case TTokenKind::Star:
                Op = VariantOp::Multiply;
                break;
            case TTokenKind::Slash:
                Op = VariantOp::Divide;
                break;
            case TTokenKind::kwDiv:
                Op = VariantOp::IntDivide;
                break;
            case TTokenKind::kwMod:
                Op = VariantOp::Modulus;
                break;
            case TTokenKind::kwAnd:
                Op = VariantOp::And;
                break;
            case TTokenKind::kwShl:
                Op = VariantOp::Shl;
                break;
            case TTokenKind::kwShr:
                Op = VariantOp::Shr;
                break;
            default:
                return Left;
            }
            const int LeftDepth = FExprDepth;
            const TToken& At = Next();
            auto E = MakeExpr(TExprKind::Binary, At);
            E->Op = Op;
            E->Left = std::move(Left);
            E->Right = ParseFactor();
            SetExprDepth(1 + std::max(LeftDepth, FExprDepth), At);
            Left = std::move(E);
        }
    }

    std::unique_ptr<TExpr> ParseFactor() {
        // Guarded because unary operators recurse here, as in "- - - x".
        TDepthGuard Guard(FDepth, Cur());
        switch (Cur().Kind) {
        case TTokenKind::kwNot:
        case TTokenKind::Minus:
        case TTokenKind::Plus: {
            TTokenKind K = Cur().Kind;
            const TToken& At = Next();
            auto E = MakeExpr(TExprKind::Unary, At);
            E->UnaryOp = K == TTokenKind::kwNot
                             ? TUnaryOp::Not
                             : (K == TTokenKind::Minus ? TUnaryOp::Negate : TUnaryOp::Plus);
            // The operand is a factor, so "-a * b" is (-a) * b.
            E->Left = ParseFactor();
            SetExprDepth(FExprDepth + 1, At);
            return E;
        }
        case TTokenKind::IntegerLiteral:
        case TTokenKind::RealLiteral:
        case TTokenKind::StringLiteral: {
            auto E = MakeExpr(TExprKind::Literal, Cur());
            // The literal's value is copied from the token the lexer filled.
            E->Value = Next().Value;
            // A literal is a leaf of depth 1; postfix steps such as an index may follow.
            FExprDepth = 1;
            return ParsePostfix(std::move(E));
        }
        case TTokenKind::LBracket: {
            const TToken& At = Next();
            auto E = MakeExpr(TExprKind::SetLiteral, At);
            // An empty "[]" has depth 1; otherwise one more than its deepest element.
            int Depth = 1;
            if (!Is(TTokenKind::RBracket)) {
                do {
                    E->Args.push_back(ParseExpression());
                    Depth = std::max(Depth, FExprDepth + 1);
                } while (Accept(TTokenKind::Comma));
            }
            Expect(TTokenKind::RBracket);
            SetExprDepth(Depth, At);
            return E;
        }
        case TTokenKind::Identifier:
        case TTokenKind::LParen:
            return ParseDesignator();
        default:
            // Fail throws, so no value is returned here.
            Fail();
        }
    }

    // A name or a parenthesised expression followed by .member, (arguments) and [indexes].
    std::unique_ptr<TExpr> ParseDesignator() {
        std::unique_ptr<TExpr> E;
        if (Is(TTokenKind::LParen)) {
            Next();
            // Parentheses add no tree level; FExprDepth stays as the inner expression left it.
            E = ParseExpression();
            Expect(TTokenKind::RParen);
        } else {
            const TToken& N = Expect(TTokenKind::Identifier);
            E = MakeExpr(TExprKind::Name, N);
            E->Name = N.Text;
            FExprDepth = 1;
        }
        return ParsePostfix(std::move(E));
    }

    std::unique_ptr<TExpr> ParsePostfix(std::unique_ptr<TExpr> E) {
        // The chain is a loop, not recursion, so its length is capped separately: more than
        // MaxNesting postfix steps fail.
        int Chain = 0;
        int Depth = FExprDepth; // of E
        while (true) {
            if (++Chain > MaxNesting)
                throw TParseFailure{{"Nesting too deep", Cur().Line, Cur().Col}};
            // A Dot not followed by a name is left alone, so the dot that ends a program is not
            // taken as a member access.
            if (Is(TTokenKind::Dot) && Peek(1).Kind == TTokenKind::Identifier) {
                Next();
                const TToken& N = Next();
                auto M = MakeExpr(TExprKind::Member, N);
                SetExprDepth(Depth + 1, N);
                Depth = FExprDepth;
                M->Name = N.Text;
                M->Left = std::move(E);
                E = std::move(M);
            } else if (Is(TTokenKind::LParen) &&
                       (E->Kind == TExprKind::Name || E->Kind == TExprKind::Member)) {
                const TToken& At = Next();
                auto C = MakeExpr(TExprKind::Call, At);
                // The call takes the callee's position rather than the parenthesis's.
                C->Line = E->Line;
                C->Col = E->Col;
                // E.g. "f(a + b)": callee depth 1 gives 2, the argument's depth 2 gives 3.
                int CallDepth = Depth + 1;
                if (!Is(TTokenKind::RParen)) {
                    do {
                        C->Args.push_back(ParseExpression());
                        CallDepth = std::max(CallDepth, FExprDepth + 1);
                    } while (Accept(TTokenKind::Comma));
                }
                Expect(TTokenKind::RParen);
                SetExprDepth(CallDepth, At);
                Depth = FExprDepth;
                C->Left = std::move(E);
                E = std::move(C);
            } else if (Is(TTokenKind::LBracket)) {
                const TToken& At = Next();
                auto I = MakeExpr(TExprKind::Index, At);
                I->Line = E->Line;
                I->Col = E->Col;
                int IndexDepth = Depth + 1;
                // At least one index is required; "a[]" fails inside ParseExpression.
                do {
                    I->Args.push_back(ParseExpression());
                    IndexDepth = std::max(IndexDepth, FExprDepth + 1);
                } while (Accept(TTokenKind::Comma));
                Expect(TTokenKind::RBracket);
                SetExprDepth(IndexDepth, At);
                Depth = FExprDepth;
                I->Left = std::move(E);
                E = std::move(I);
            } else {
                // Argument and index parsing overwrite FExprDepth, so E's own depth is restored
                // for the caller.
                FExprDepth = Depth;
                return E;
            }
        }
    }
};

} // namespace

// Lexer faults are copied into Error as they are; parser faults carry the first failing position.
// On failure Program may already hold part of the parsed declarations.
bool ParseScript(std::string_view Source, TScriptProgram& Program, TScriptCompileErrorInfo& Error) {
    std::vector<TToken> Tokens;
    TLexError LexError;
    if (!TokenizeScript(Source, Tokens, LexError)) {
        Error = {LexError.Message, LexError.Line, LexError.Col};
        return false;
    }
    try {
        TParser Parser(Tokens);
        Parser.ParseProgram(Program);
        return true;
    } catch (const TParseFailure& F) {
        Error = F.Info;
        return false;
    }
}

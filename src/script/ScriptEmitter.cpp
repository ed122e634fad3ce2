/*
 * Turns a compiled script program into C++ source text that does what the interpreter does.
 * TEmitter walks statements and expressions and appends indented lines to the string FOut points
 * at. Each expression yields a TValue naming a C++ expression or temporary and saying whether it
 * is a Variant, a plain bool or int32, a host object or a string view, so typed values skip
 * Variant work. Text and array constants go into FStatics, which Body puts before the statements.
 * Break, continue and exit inside try/finally are routed through flow variables and gotos.
 * TScriptEmitter's constructor checks the prefix, emits the globals, each function's head and
 * body, and then the main block, keeping the texts that FunctionDefinitions and FunctionName hand
 * out.
 */
#include "script/ScriptEmitter.h"

#include "script/ScriptLexer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// What an emitted expression gives: a Variant, a C++ bool, a C++ std::int32_t (a value the script holds as
// an Integer), a host object (the host's C++ value), or a std::string_view of a String read in place.
enum class TValueKind { Var, Bool, Int, Object, View };

// The result of emitting one expression. Any code needed to compute it has already been written as
// lines, so Text can be used in the next line.
struct TValue {
    std::string Text;                  // a C++ expression without side effects, or a temporary's name
    TValueKind Kind = TValueKind::Var; // what Text is
    bool Temp = false;                 // Text names a temporary the code may move from
    // For a Variant: the kind it always holds, when the script's types fix it (Unassigned: any kind).
    VariantKind Known = VariantKind::Unassigned;
    const Variant* Constant = nullptr; // the value of a text constant
};

// The kind a variable of declared Type always holds: assignments convert to it (Variant: any kind).
VariantKind HeldKind(TScriptType Type) {
    // Object variables give Unassigned, so no kind is assumed for them and assignments to them are
    // never coerced.
    return Type == TScriptType::Object ? VariantKind::Unassigned : ScriptTypeKind(Type);
}

// The jumps a statement can make and where they land.
enum class TJump { Break = 1, Continue = 2, Exit = 3 };

// One entry of the jump stack FContexts, innermost last. JumpFrom uses these entries to decide
// whether a jump becomes a plain C++ break or continue, a goto to the finally part, or a rethrow.
struct TJumpContext {
    enum { Loop, Finally, Rethrow } Kind; // a loop, the body of try/finally, the finally part on an exception
    int Id;                               // number of the try statement
    unsigned Used = 0;                    // jumps routed through it (bit per TJump)
};

// Gives the C++ spelling of a kind for generated code. Null, Array and any other kind not listed
// fall to "VariantKind::Unassigned".
const char* KindName(VariantKind Kind) {
    switch (Kind) {
    case VariantKind::Integer:
        return "VariantKind::Integer";
    case VariantKind::Int64:
        return "VariantKind::Int64";
    case VariantKind::Double:
        return "VariantKind::Double";
    case VariantKind::DateTime:
        return "VariantKind::DateTime";
    case VariantKind::String:
        return "VariantKind::String";
    case VariantKind::Boolean:
        return "VariantKind::Boolean";
    case VariantKind::Object:
        return "VariantKind::Object";
    default:
        return "VariantKind::Unassigned";
    }
}

// The %a hexadecimal form writes the double exactly, so the generated constant equals the value
// the script held. NaN and infinities have no literal, so compiler builtins are written instead.
std::string DoubleText(double D) {
    if (std::isnan(D))
        return "__builtin_nan(\"\")";
    if (std::isinf(D))
        return D > 0 ? "__builtin_huge_val()" : "(-__builtin_huge_val())";
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%a", D);
    return Buffer;
}

// The lowest value cannot be written as a negated literal, because 9223372036854775808 does not
// fit in long long before the minus is applied. For example, 42 becomes "42LL".
std::string Int64Text(std::int64_t I) {
    if (I == std::numeric_limits<std::int64_t>::min())
        return "(-9223372036854775807LL - 1)";
    return std::to_string(I) + "LL";
}

// The kind the run-time routine Name (lower case) always gives, whatever its arguments (Unassigned: none).
VariantKind BuiltinResultKind(std::string_view Name) {
    // Only routines whose result kind never depends on their arguments are listed; a routine that
    // is not found gives Unassigned, meaning the kind is not known.
    static const std::pair<const char*, VariantKind> Kinds[] = {
        {"varisnull", VariantKind::Boolean},    {"varisempty", VariantKind::Boolean},
        {"varisarray", VariantKind::Boolean},   {"varisstr", VariantKind::Boolean},
        {"varisnumeric", VariantKind::Boolean}, {"sametext", VariantKind::Boolean},
        {"trim", VariantKind::String},          {"trimleft", VariantKind::String},
        {"trimright", VariantKind::String},     {"copy", VariantKind::String},
        {"uppercase", VariantKind::String},     {"lowercase", VariantKind::String},
        {"ansiuppercase", VariantKind::String}, {"ansilowercase", VariantKind::String},
        {"inttostr", VariantKind::String},      {"floattostr", VariantKind::String},
        {"vartostr", VariantKind::String},      {"quotedstr", VariantKind::String},
        {"pos", VariantKind::Integer},          {"ansipos", VariantKind::Integer},
        {"length", VariantKind::Integer},       {"vartype", VariantKind::Integer},
        {"comparetext", VariantKind::Integer},  {"comparestr", VariantKind::Integer}};
    // A linear scan is used; the table is small and is only consulted while emitting.
    for (const auto& [Routine, Kind] : Kinds)
        if (Name == Routine)
            return Kind;
    return VariantKind::Unassigned;
}

// True when evaluating E may change a script variable (a script function, a routine with var parameters).
bool WritesVariables(const TExpr& E) {
    // This check is conservative: every script function call counts, since its body may write
    // globals, and so does any routine with a written-back argument. The check recurses through
    // both operands and every argument.
    if (E.Kind == TExprKind::UserCall || (E.Kind == TExprKind::BuiltinCall && E.Builtin->VarArgs))
        return true;
    if ((E.Left && WritesVariables(*E.Left)) || (E.Right && WritesVariables(*E.Right)))
        return true;
    for (const auto& A : E.Args)
        if (WritesVariables(*A))
            return true;
    return false;
}

// Asks whether any expression from index From to the end may write a variable. Callers pass i + 1
// to learn whether a value read at position i could change before it is used.
bool AnyWritesVariables(const std::vector<std::unique_ptr<TExpr>>& List, std::size_t From) {
    for (std::size_t i = From; i < List.size(); ++i)
        if (WritesVariables(*List[i]))
            return true;
    return false;
}

class TEmitter {
public:
    // Program, Registry and Prefix are kept by reference, so they must outlive the emitter.
    TEmitter(const TScriptProgram& Program, const TScriptRegistry& Registry, const std::string& Prefix)
        : P(Program), R(Registry), FPrefix(Prefix) {}

    // The tag 'G' and the slot number keep global names unique even when two script names
    // lower-case to the same text.
    std::string GlobalName(int Slot) const {
        return CppScriptIdentifier(FPrefix, 'G', Slot, P.Globals[static_cast<std::size_t>(Slot)].Name);
    }
    // The function's index in Program.Functions gives its number, found by address. A declaration
    // that does not belong to this program stops emission with EScriptEmitError.
    std::string FunctionCppName(const TFunctionDecl& F) const {
        for (std::size_t i = 0; i < P.Functions.size(); ++i)
            if (P.Functions[i].get() == &F)
                return CppScriptIdentifier(FPrefix, 'F', static_cast<int>(i), F.Name);
        throw EScriptEmitError("Unknown script function '" + F.Name + "'", F.Line, F.Col);
    }

    // The statements of one function (or of the main block when F is null), without the outer braces.
    std::string Body(const TFunctionDecl* F, const std::vector<std::unique_ptr<TStmt>>& Statements,
                     const std::string& Head) {
        // These members are reset for each body. Loop and try contexts from a previous function
        // therefore cannot leak in, and each body gets its own static constants. FCounter is not
        // reset, so names stay unique across the whole output.
        FCurrent = F;
        FStatics.clear();
        FContexts.clear();
        std::string Code;
        FOut = &Code;
        FIndent = 1;
        Line(Head);
        for (const auto& S : Statements)
            Stmt(*S);
        // A function or procedure ends by returning its result slot or an empty Variant. The main
        // block needs no final return because its return type is void.
        if (F)
            Line(ExitText());
        // Statics go first so the static constants are declared before any statement uses them.
        return FStatics + Code;
    }

    // The initial value of a variable as C++.
    std::string InitialValue(const TVarDecl& D) {
        if (D.Type == TScriptType::Object && D.Class && D.Class->CppHeldInVariant())
            return "Variant()";
        if (D.Type == TScriptType::Object)
            throw EScriptEmitError("Variables of host classes are not supported in compiled rules", D.Line,
                                   D.Col);
        if (D.Init)
            return ConstVariant(D.Init->Value, D.Line, D.Col);
        return "VarDefaultValue(" + std::string(KindName(ScriptTypeKind(D.Type))) + ")";
    }

    // Makes F the function whose names LocalName gives.
    void SetFunction(const TFunctionDecl* F) { FCurrent = F; }

    // Works only after Body or SetFunction has set FCurrent to a function, because the names come
    // from that function's SlotNames.
    std::string LocalName(int Slot) const {
        return CppScriptIdentifier(FPrefix, 'L', Slot, FCurrent->SlotNames[static_cast<std::size_t>(Slot)]);
    }

private:
    const TScriptProgram& P;
    const TScriptRegistry& R;
    // This is a reference to the string given to the constructor, so that string must outlive the
    // emitter.
    const std::string& FPrefix;
    const TFunctionDecl* FCurrent = nullptr; // function being emitted, null for the main block
    std::string* FOut = nullptr;             // where statements go
    std::string FStatics;                    // static constants of the function being emitted
    int FIndent = 0;
    // A single counter serves temporaries, constants, labels and try ids, so two generated names
    // never repeat within one emitter.
    int FCounter = 0; // numbers of temporaries, constants, labels
    // The stack of enclosing loops and try parts; Loop and TryFinally push onto it and JumpFrom
    // reads it.
    std::vector<TJumpContext> FContexts;

    // Output.

    void Line(const std::string& Text) {
        // Empty text writes nothing, so an empty head, such as a main block with no globals, adds
        // no blank line.
        if (Text.empty())
            return;
        FOut->append(static_cast<std::size_t>(FIndent) * 4, ' ');
        *FOut += Text;
        *FOut += '\n';
    }
    // Open writes a line and indents what follows; Close undoes the indent before writing, so "}
    // else {" can close one part and, after ++FIndent, open the next.
    void Open(const std::string& Text) {
        Line(Text);
        ++FIndent;
    }
    void Close(const std::string& Text = "}") {
        --FIndent;
        Line(Text);
    }
    // For example, with the counter at 4, NewName("t") gives "t5_".
    std::string NewName(const char* Stem) { return Stem + std::to_string(++FCounter) + "_"; }

    // Redirects output into a local string while Emit runs, so code can be generated before the
    // place it goes is known, as the short-circuit operators and try/finally need.
    template <typename TEmit> std::string Capture(TEmit&& Emit) {
        std::string Code;
        std::string* Saved = FOut;
        FOut = &Code;
        Emit();
        FOut = Saved;
        return Code;
    }

    [[noreturn]] static void Fail(const std::string& Message, int Line, int Col) {
        throw EScriptEmitError(Message, Line, Col);
    }

    // Constants.

    std::string ConstVariant(const Variant& V, int Line, int Col) {
        // Builds a C++ expression that constructs an equal Variant, recursing into array items.
        // Host objects cannot be written as constants.
        switch (V.Kind()) {
        case VariantKind::Unassigned:
            return "Variant()";
        case VariantKind::Null:
            return "Variant::Null()";
        case VariantKind::Boolean:
            return V.BooleanValue() ? "Variant(true)" : "Variant(false)";
        case VariantKind::Integer:
            // The lowest 32-bit value is written as a subtraction because the literal 2147483648
            // does not fit in int.
            return V.IntegerValue() == std::numeric_limits<std::int32_t>::min()
                       ? "Variant(-2147483647 - 1)"
                       : "Variant(" + std::to_string(V.IntegerValue()) + ")";
        case VariantKind::Int64:
            return "Variant(static_cast<long long>(" + Int64Text(V.Int64Value()) + "))";
        case VariantKind::Double:
            return "Variant(" + DoubleText(V.DoubleValue()) + ")";
        case VariantKind::DateTime:
            return "Variant::DateTime(" + DoubleText(V.DoubleValue()) + ")";
        case VariantKind::String:
            // The explicit length keeps embedded NUL bytes, which a plain C string would cut off.
            return "Variant(std::string_view(" + CppStringLiteral(V.StringView()) + ", " +
                   std::to_string(V.StringView().size()) + "))";
        // An array becomes an immediately invoked lambda. For example, two Integer items with low
        // bound 0 give "[] { Variant A = Variant::Array(2, 0); A.SetArrayItem(0, Variant(1));
        // A.SetArrayItem(1, Variant(2)); return A; }()". Nested arrays recurse.
        case VariantKind::Array: {
            std::string Text = "[] { Variant A = Variant::Array(" + std::to_string(V.ArrayCount()) + ", " +
                               std::to_string(V.ArrayLowBound()) + ");";
            for (int i = V.ArrayLowBound(); i <= V.ArrayHighBound(); ++i)
                Text += " A.SetArrayItem(" + std::to_string(i) + ", " +
                        ConstVariant(V.ArrayItem(i), Line, Col) + ");";
            return Text + " return A; }()";
        }
        case VariantKind::Object:
            break;
        }
        // Reached for Object and for any kind the switch does not return for.
        Fail("A host object cannot be a constant in compiled rules", Line, Col);
    }

    // Booleans and Integers become plain C++ literals, so typed arithmetic can use them without a
    // Variant. Strings and arrays are built once, as function-level statics named kN_. The pointer
    // to a text constant refers to the program tree's own Variant, so Converted can later paste
    // the literal directly.
    TValue Const(const Variant& V, int Line, int Col) {
        if (V.IsBoolean())
            return {V.BooleanValue() ? "true" : "false", TValueKind::Bool, false};
        if (V.Kind() == VariantKind::Integer)
            return {V.IntegerValue() == std::numeric_limits<std::int32_t>::min()
                        ? "(-2147483647 - 1)"
                        : "(" + std::to_string(V.IntegerValue()) + ")",
                    TValueKind::Int, false};
        if (V.IsString() || V.IsArray()) {
            std::string Name = NewName("k");
            FStatics += "    static const Variant " + Name + " = " + ConstVariant(V, Line, Col) + ";\n";
            return {Name, TValueKind::Var, false, V.Kind(), V.IsString() ? &V : nullptr};
        }
        return {ConstVariant(V, Line, Col), TValueKind::Var, false, V.Kind()};
    }

    // Values.

    // The kind a script variable always holds: its declared type's, unless it starts with a constant of
    // another kind (assignments, parameters and results are converted to the declared type).
    VariantKind SlotKnown(const TExpr& E) const {
        const std::vector<TVarDecl>* Decls = &P.Globals;
        if (E.Kind == TExprKind::Local) {
            if (!FCurrent)
                return VariantKind::Unassigned;
            Decls = &FCurrent->Locals;
        }
        VariantKind Kind = HeldKind(E.SlotType);
        for (const TVarDecl& D : *Decls)
            if (D.Slot == E.Slot && D.Init && D.Init->Value.Kind() != Kind)
                return VariantKind::Unassigned;
        return Kind;
    }

    // Temporaries are moved from, so the TValue must not be read again afterwards; Read is the
    // form to use when it will be.
    std::string AsVariant(const TValue& V, const TExpr& At) {
        if (V.Kind == TValueKind::Object)
            Fail("A host object cannot be used as a value in compiled rules", At.Line, At.Col);
        if (V.Kind == TValueKind::Bool || V.Kind == TValueKind::Int || V.Kind == TValueKind::View)
            return "Variant(" + V.Text + ")";
        return V.Temp ? "std::move(" + V.Text + ")" : V.Text;
    }
    // The value as a Variant that stays readable afterwards (no move).
    std::string Read(const TValue& V, const TExpr& At) {
        if (V.Kind == TValueKind::Object)
            Fail("A host object cannot be used as a value in compiled rules", At.Line, At.Col);
        return V.Kind == TValueKind::Bool || V.Kind == TValueKind::Int || V.Kind == TValueKind::View
                   ? "Variant(" + V.Text + ")"
                   : V.Text;
    }
    // A plain bool is used directly, and a Variant known to hold a Boolean is read without
    // conversion. Anything else goes through VarIsTrue.
    std::string AsCondition(const TValue& V, const TExpr& At) {
        if (V.Kind == TValueKind::Bool)
            return V.Text;
        if (V.Kind == TValueKind::Var && V.Known == VariantKind::Boolean)
            return "(" + V.Text + ").BooleanValue()";
        return "VarIsTrue(" + Read(V, At) + ")";
    }
    // The value converted as the placeholder $<Conversion>N asks (s, t, i, l, d or b).
    std::string Converted(const TValue& V, char Conversion, const TExpr& At) {
        if (V.Kind == TValueKind::View && Conversion == 't')
            return V.Text;
        if (Conversion == 't' || Conversion == 's') {
            // A text constant is passed as it stands; a String is viewed where it is held.
            if (V.Kind == TValueKind::Var && V.Constant) {
                std::string_view Text = V.Constant->StringView();
                std::string Literal = CppStringLiteral(Text) + ", " + std::to_string(Text.size());
                if (Conversion == 't')
                    return "std::string_view(" + Literal + ")";
                std::string Name = NewName("k");
                FStatics += "    static const std::string " + Name + "(" + Literal + ");\n";
                return Name;
            }
            if (Conversion == 't' && V.Kind == TValueKind::Var && V.Known == VariantKind::String)
                return "(" + V.Text + ").StringView()";
            Conversion = 's';
        }
        if (V.Kind == TValueKind::Bool && Conversion == 'b')
            return V.Text;
        if (V.Kind == TValueKind::Int && Conversion == 'i')
            return V.Text;
        if (V.Kind == TValueKind::Int && (Conversion == 'l' || Conversion == 'd'))
            return std::string(Conversion == 'l' ? "static_cast<std::int64_t>(" : "static_cast<double>(") +
                   V.Text + ")";
        const char* Member = Conversion == 's'   ? ".AsString()"
                             : Conversion == 'i' ? ".AsInteger()"
                             : Conversion == 'l' ? ".AsInt64()"
                             : Conversion == 'd' ? ".AsDouble()"
                                                 : ".AsBoolean()";
        if (V.Kind == TValueKind::Var && V.Known == VariantKind::Boolean && Conversion == 'b')
            Member = ".BooleanValue()";
        return "(" + Read(V, At) + ")" + Member;
    }
    // A Variant that always holds an Integer, as a C++ std::int32_t (its text stays a plain read).
    static TValue AsInt(TValue V) {
        if (V.Kind == TValueKind::Var && V.Known == VariantKind::Integer)
            return {"(" + V.Text + ").IntegerValue()", TValueKind::Int, false};
        return V;
    }
    // IntTemp, VarTemp and BoolTemp each declare a fresh local initialized from Init. The returned
    // value is marked Temp, so AsVariant may move from it.
    TValue IntTemp(const std::string& Init) {
        std::string Name = NewName("t");
        Line("std::int32_t " + Name + " = " + Init + ";");
        return {Name, TValueKind::Int, true};
    }
    // A Variant that always holds a Boolean, as a C++ bool (its text stays a plain read).
    static TValue AsBool(TValue V) {
        if (V.Kind == TValueKind::Var && V.Known == VariantKind::Boolean)
            return {"(" + V.Text + ").BooleanValue()", TValueKind::Bool, false};
        return V;
    }
    TValue VarTemp(const std::string& Init, VariantKind Known = VariantKind::Unassigned) {
        std::string Name = NewName("t");
        Line("Variant " + Name + " = " + Init + ";");
        return {Name, TValueKind::Var, true, Known};
    }
    TValue BoolTemp(const std::string& Init) {
        std::string Name = NewName("t");
        Line("bool " + Name + " = " + Init + ";");
        return {Name, TValueKind::Bool, true};
    }

    // Arguments evaluated left to right; a variable read is copied when a later argument may change it.
    std::vector<TValue> ArgValues(const std::vector<std::unique_ptr<TExpr>>& List, unsigned Copied = 0) {
        std::vector<TValue> Values;
        for (std::size_t i = 0; i < List.size(); ++i) {
            bool MustCopy = (Copied & (1u << i)) != 0;
            TValue V = Expr(*List[i], AnyWritesVariables(List, i + 1));
            if (MustCopy && (!V.Temp || V.Kind != TValueKind::Var))
                V = VarTemp(Read(V, *List[i]), V.Kind == TValueKind::Var ? V.Known : VariantKind::Unassigned);
            Values.push_back(std::move(V));
        }
        return Values;
    }
    // Gives each argument as readable Variant text, in the same order as List.
    std::vector<std::string> Args(const std::vector<std::unique_ptr<TExpr>>& List, unsigned Copied = 0) {
        std::vector<TValue> Values = ArgValues(List, Copied);
        std::vector<std::string> Texts;
        for (std::size_t i = 0; i < Values.size(); ++i)
            Texts.push_back(Read(Values[i], *List[i]));
        return Texts;
    }
    // The host's C++ form with its arguments: $N as Variants, $sN, $iN, $lN, $dN and $bN converted.
    // Whether argument Index (from 0) of Form is used only as $tN, the view of its text.
    static bool OnlyViewed(const std::string& Form, std::size_t Index) {
        const char Digit = static_cast<char>('1' + Index);
        bool Viewed = false;
        for (std::size_t i = 0; i + 1 < Form.size(); ++i) {
            if (Form[i] != '$')
                continue;
            if (Form[i + 1] == Digit)
                return false;
            if (i + 2 < Form.size() && Form[i + 2] == Digit && std::strchr("stildb", Form[i + 1])) {
                if (Form[i + 1] != 't')
                    return false;
                Viewed = true;
            }
        }
        return Viewed;
    }
    // Argument Index read as a view in place: a host read that has a view form, used only as a view, with
    // only constants after it, so nothing between the read and the call can change what the view shows.
    bool ReadsAsView(const std::string& Form, const std::vector<std::unique_ptr<TExpr>>& List,
                     std::size_t Index) {
        const TExpr& E = *List[Index];
        if (!ViewableText(E) || Index > 8 || !OnlyViewed(Form, Index))
            return false;
        for (std::size_t i = Index + 1; i < List.size(); ++i)
            if (List[i]->Kind != TExprKind::Const)
                return false;
        return true;
    }
    // The C++ operator comparing two texts byte by byte for Op, null when Op compares nothing.
    static const char* TextComparison(VariantOp Op) {
        switch (Op) {
        case VariantOp::Equal:
            return " == ";
        case VariantOp::NotEqual:
            return " != ";
        case VariantOp::Less:
            return " < ";
        case VariantOp::Greater:
            return " > ";
        case VariantOp::LessEqual:
            return " <= ";
        case VariantOp::GreaterEqual:
            return " >= ";
        default:
            return nullptr;
        }
    }
    // Only argument-free property reads with a view form qualify, because ViewRead substitutes
    // only $0.
    static bool HasViewRead(const TExpr& E) {
        return E.Kind == TExprKind::PropertyGet && !E.Property->Cpp.View.empty() && E.Args.empty();
    }
    // A read that HasViewRead allows, as a std::string_view temporary holding until the next read.
    std::string ViewRead(const TExpr& E) {
        TValue O = this->Object(E);
        std::string Name = NewName("t");
        Line("std::string_view " + Name + " = " + Substitute(E.Property->Cpp.View, O.Text, {}, {}) + ";");
        return Name;
    }
    static bool IsIntegerConst(const TExpr& E) {
        return E.Kind == TExprKind::Const && E.Value.Kind() == VariantKind::Integer;
    }
    // A text that can be cut from a read in place: a read that HasViewRead allows, Trim, TrimLeft or
    // TrimRight of such a text, or Copy of one with constant Integer bounds.
    static bool ViewableText(const TExpr& E) {
        if (HasViewRead(E))
            return true;
        if (E.Kind != TExprKind::BuiltinCall || !E.Builtin->Cpp || E.Builtin->VarArgs)
            return false;
        const std::string_view Name = E.Builtin->Name;
        if ((Name == "trim" || Name == "trimleft" || Name == "trimright") && E.Args.size() == 1)
            return ViewableText(*E.Args[0]);
        return Name == "copy" && E.Args.size() == 3 && ViewableText(*E.Args[0]) &&
               IsIntegerConst(*E.Args[1]) && IsIntegerConst(*E.Args[2]);
    }
    // A text that ViewableText allows, as a std::string_view temporary holding until the next read: the
    // run-time routine's view of the read.
    std::string ViewText(const TExpr& E) {
        if (HasViewRead(E))
            return ViewRead(E);
        const std::string Inner = ViewText(*E.Args[0]);
        const std::string_view Name = E.Builtin->Name;
        std::string Code;
        if (Name == "copy")
            Code = "RtlCopyView(" + Inner + ", " + Int64Text(E.Args[1]->Value.IntegerValue()) + ", " +
                   Int64Text(E.Args[2]->Value.IntegerValue()) + ")";
        else
            Code = std::string(Name == "trim"       ? "RtlTrimView("
                               : Name == "trimleft" ? "RtlTrimLeftView("
                                                    : "RtlTrimRightView(") +
                   Inner + ")";
        std::string Result = NewName("t");
        Line("std::string_view " + Result + " = " + Code + ";");
        return Result;
    }
    // The arguments are evaluated first, in order, with views where ReadsAsView allows them. A
    // first pass then replaces $sN, $tN, $iN, $lN, $dN and $bN with converted values, and
    // Substitute fills in $0, plain $N and $v. Every argument is also read as a Variant, so a
    // host-object argument stops emission.
    std::string HostCode(const std::string& Form, const std::string& Object,
                         const std::vector<std::unique_ptr<TExpr>>& List, const std::string& Value = {}) {
        std::vector<TValue> Values;
        for (std::size_t i = 0; i < List.size(); ++i) {
            if (ReadsAsView(Form, List, i)) {
                Values.push_back({ViewText(*List[i]), TValueKind::View, true});
            } else {
                Values.push_back(Expr(*List[i], AnyWritesVariables(List, i + 1)));
            }
        }
        std::vector<std::string> Texts;
        for (std::size_t i = 0; i < Values.size(); ++i)
            Texts.push_back(Read(Values[i], *List[i]));
        std::string Out;
        for (std::size_t i = 0; i < Form.size(); ++i) {
            char C = Form[i];
            if (C == '$' && i + 2 < Form.size() && std::strchr("stildb", Form[i + 1]) && Form[i + 2] >= '1' &&
                Form[i + 2] <= '9') {
                auto Index = static_cast<std::size_t>(Form[i + 2] - '1');
                // No position is known here, so the error reports 0, 0.
                if (Index >= Values.size())
                    Fail("A host form names an argument that is not given", 0, 0);
                Out += Converted(Values[Index], Form[i + 1], *List[Index]);
                // Skips the conversion letter and the digit that have just been consumed.
                i += 2;
                continue;
            }
            Out += C;
        }
        return Substitute(Out, Object, Texts, Value);
    }

    // The host's C++ form with $0 the object, $1.. the arguments, $v the value and $n{default}.
    static std::string Substitute(const std::string& Form, const std::string& Object,
                                  const std::vector<std::string>& Args, const std::string& Value) {
        std::string Out;
        for (std::size_t i = 0; i < Form.size(); ++i) {
            char C = Form[i];
            if (C != '$' || i + 1 >= Form.size()) {
                Out += C;
                continue;
            }
            char N = Form[i + 1];
            if (N == 'v') {
                Out += Value;
                ++i;
            } else if (N == '0') {
                Out += Object;
                ++i;
            } else if (N >= '1' && N <= '9') {
                std::size_t Index = static_cast<std::size_t>(N - '1');
                std::string Default;
                i += 1;
                if (i + 1 < Form.size() && Form[i + 1] == '{') {
                    std::size_t End = Form.find('}', i + 2);
                    Default = Form.substr(i + 2, End - (i + 2));
                    i = End;
                }
                Out += Index < Args.size() ? Args[Index] : Default;
            } else {
                Out += C;
            }
        }
        return Out;
    }

    // Evaluates the left side of a member access, which must be a host object; a host form cannot
    // be applied to a Variant.
    TValue Object(const TExpr& E) {
        TValue O = Expr(*E.Left, false);
        if (O.Kind != TValueKind::Object)
            Fail("A member of a value that is not a host object", E.Line, E.Col);
        return O;
    }

    // A void or discarded result becomes a statement, with static_cast<void> silencing an unused
    // value. A result of a static class stays an object in an auto temporary. Boolean and Integer
    // results become plain C++ temporaries, and other declared kinds become Variants whose kind is
    // known from then on.
    TValue HostResult(const TScriptCppForm& Form, const std::string& Code, const TExpr& E, bool Discard) {
        if (Form.Void || Discard) {
            Line((Form.Void ? "" : "static_cast<void>") + std::string(Form.Void ? Code : "(" + Code + ")") +
                 ";");
            return {"Variant()", TValueKind::Var, false};
        }
        if (E.StaticClass) {
            std::string Name = NewName("t");
            Line("auto " + Name + " = " + Code + ";");
            return {Name, TValueKind::Object, true};
        }
        switch (Form.Result) {
        case VariantKind::Boolean:
            return BoolTemp(Code);
        case VariantKind::Integer:
            return IntTemp(Code);
        case VariantKind::Int64:
            return VarTemp("Variant(static_cast<long long>(" + Code + "))", VariantKind::Int64);
        case VariantKind::Double:
            return VarTemp("Variant(static_cast<double>(" + Code + "))", VariantKind::Double);
        case VariantKind::DateTime:
            return VarTemp("Variant::DateTime(" + Code + ")", VariantKind::DateTime);
        case VariantKind::String:
            return VarTemp(Code, VariantKind::String);
        default:
            return VarTemp(Code);
        }
    }

    // Snapshot copies a variable read into a temporary because code emitted later may change the
    // variable before this value is used. Discard marks a call statement whose result nobody
    // reads. Code the value needs is written as lines before it returns.
    TValue Expr(const TExpr& E, bool Snapshot, bool Discard = false) {
        switch (E.Kind) {
        case TExprKind::Const:
            return Const(E.Value, E.Line, E.Col);
        case TExprKind::Local:
        case TExprKind::Global: {
            std::string Name = E.Kind == TExprKind::Local ? LocalName(E.Slot) : GlobalName(E.Slot);
            // A variable of a host class held in a Variant is used as the object by its own name.
            if (E.StaticClass && E.StaticClass->CppHeldInVariant())
                return {Name, TValueKind::Object, false};
            if (E.StaticClass || E.SlotType == TScriptType::Object)
                Fail("Variables of host classes are not supported in compiled rules", E.Line, E.Col);
            VariantKind Known = SlotKnown(E);
            if (Snapshot)
                return VarTemp(Name, Known);
            return {Name, TValueKind::Var, false, Known};
        }
        case TExprKind::ObjectSlot: {
            const std::string& Code = R.ObjectCpp(E.Slot);
            if (Code.empty())
                Fail("Object '" + R.ObjectName(E.Slot) + "' has no C++ form", E.Line, E.Col);
            return {"(" + Code + ")", TValueKind::Object, false};
        }
        case TExprKind::MethodCall: {
            TValue O = Object(E);
            if (E.Method->Cpp.Code.empty())
                Fail("Method '" + E.Method->Name + "' has no C++ form", E.Line, E.Col);
            return HostResult(E.Method->Cpp, HostCode(E.Method->Cpp.Code, O.Text, E.Args), E, Discard);
        }
        case TExprKind::PropertyGet: {
            TValue O = Object(E);
            if (E.Property->Cpp.Code.empty())
                Fail("Property '" + E.Property->Name + "' has no C++ form", E.Line, E.Col);
            return HostResult(E.Property->Cpp, HostCode(E.Property->Cpp.Code, O.Text, E.Args), E, Discard);
        }
        case TExprKind::BuiltinCall: {
            const TScriptBuiltin& B = *E.Builtin;
            if (!B.Cpp)
                Fail(std::string("Routine '") + B.Name + "' has no C++ form", E.Line, E.Col);
            std::string_view Name = B.Name;
            // Trim or Copy of a field read: the text is cut from the read in place and held once.
            if (!Discard && !HasViewRead(E) && ViewableText(E))
                return VarTemp("Variant(" + ViewText(E) + ")", VariantKind::String);
            std::vector<std::string> A = Args(E.Args, B.VarArgs);
            std::string Code = Substitute(B.Cpp, "", A, "");
            // VarIsNull and VarIsEmpty are tested directly on the argument, giving a plain bool
            // with no routine call.
            if (!Discard && (Name == "varisnull" || Name == "varisempty"))
                return BoolTemp("(" + A[0] + (Name == "varisnull" ? ").IsNull()" : ").IsEmpty()"));
            // Routines that always give an Integer are unwrapped to int32, which lets arithmetic
            // and comparisons on them use the typed path.
            if (!B.VarArgs && !Discard && BuiltinResultKind(Name) == VariantKind::Integer)
                return IntTemp("(" + Code + ").IntegerValue()");
            // Routines that write arguments are called as statements and give an empty Variant.
            // Each written temporary is then assigned back to its own argument expression, in
            // argument order.
            TValue Result = B.VarArgs || Discard ? TValue{"Variant()", TValueKind::Var, false}
                                                 : VarTemp(Code, BuiltinResultKind(Name));
            if (B.VarArgs || Discard)
                Line("static_cast<void>(" + Code + ");");
            for (std::size_t i = 0; i < E.Args.size(); ++i)
                if (B.VarArgs & (1u << i))
                    Assign(*E.Args[i], {A[i], TValueKind::Var, true});
            return Result;
        }
        case TExprKind::UserCall: {
            // Script functions take and give Variants only, so every argument is passed as a
            // Variant and the result goes into an untyped temporary.
            if (E.Function->ResultClass)
                Fail("Script functions giving host objects are not supported in compiled rules", E.Line,
                     E.Col);
            std::vector<std::string> A = Args(E.Args);
            std::string Call = FunctionCppName(*E.Function) + "(";
            for (std::size_t i = 0; i < A.size(); ++i)
                Call += (i ? ", " : "") + A[i];
            Call += ")";
            if (Discard) {
                Line("static_cast<void>(" + Call + ");");
                return {"Variant()", TValueKind::Var, false};
            }
            return VarTemp(Call);
        }
        // The base is snapshotted if any index may write variables. The first index reads into a
        // new temporary, and each further index overwrites that temporary. For example, a[1, 2]
        // gives t1_ = VarIndexGet(a, Variant((1))) and then t1_ = VarIndexGet(t1_, Variant((2))).
        case TExprKind::IndexGet: {
            TValue Base = Expr(*E.Left, AnyWritesVariables(E.Args, 0));
            std::string Current = Read(Base, E);
            TValue Result;
            for (std::size_t i = 0; i < E.Args.size(); ++i) {
                TValue Index = Expr(*E.Args[i], AnyWritesVariables(E.Args, i + 1));
                std::string Get = "VarIndexGet(" + Current + ", " + Read(Index, *E.Args[i]) + ")";
                if (i == 0) {
                    Result = VarTemp(Get);
                    Current = Result.Text;
                } else {
                    Line(Current + " = " + Get + ";");
                }
            }
            return Result;
        }
        // Not on a bool stays a bool. Negate on an Integer uses ScriptInt32Sub(0, x), so it wraps
        // the same way integer subtraction does. Any other unary operator leaves the value
        // unchanged.
        case TExprKind::Unary: {
            TValue V = Expr(*E.Left, false);
            if (E.UnaryOp == TUnaryOp::Not) {
                if (V.Kind == TValueKind::Bool)
                    return BoolTemp("!" + V.Text);
                if (V.Kind == TValueKind::Var && V.Known == VariantKind::Boolean)
                    return BoolTemp("!(" + V.Text + ").BooleanValue()");
                return VarTemp("VarNot(" + Read(V, E) + ")");
            }
            if (E.UnaryOp == TUnaryOp::Negate) {
                V = AsInt(std::move(V));
                if (V.Kind == TValueKind::Int)
                    return IntTemp("ScriptInt32Sub(0, " + V.Text + ")");
                return VarTemp("VarNegate(" + Read(V, E) + ")");
            }
            return V;
        }
        // For example, O.Name = 'abc' with a view form becomes a bool comparing the view with a
        // literal view, without building a Variant.
        case TExprKind::Binary: {
            // A field read (or a part of one) compared with a text constant: the bytes are compared where
            // they are read.
            if (const char* Cpp = TextComparison(E.Op); Cpp && E.Right->Kind == TExprKind::Const &&
                                                        E.Right->Value.Kind() == VariantKind::String &&
                                                        ViewableText(*E.Left)) {
                std::string Read = ViewText(*E.Left);
                TValue Rt = Expr(*E.Right, false);
                return BoolTemp(Read + Cpp + Converted(Rt, 't', *E.Right));
            }
            // The left side is snapshotted only when the right side may write variables. In x +
            // f(), where f changes x, the left operand is therefore the value x had before the
            // call.
            TValue L = Expr(*E.Left, WritesVariables(*E.Right));
            TValue Rt = Expr(*E.Right, false);
            if (L.Kind == TValueKind::Var && Rt.Kind == TValueKind::Var && L.Known == VariantKind::String &&
                Rt.Known == VariantKind::String) {
                // Two texts compare byte by byte, as the Variant comparison does.
                if (const char* Cpp = TextComparison(E.Op))
                    return BoolTemp("(" + L.Text + ").StringView()" + Cpp + "(" + Rt.Text + ").StringView()");
            }
            // This path is used only when both sides are known Integers. Operators outside the
            // listed ones, such as Divide, break out of the switch to the Variant routines below.
            TValue LI = AsInt(L), RI = AsInt(Rt);
            if (LI.Kind == TValueKind::Int && RI.Kind == TValueKind::Int) {
                // Two Integers: the Variant operators give an Integer wrapped to 32 bits, and compare values.
                const std::string& X = LI.Text;
                const std::string& Y = RI.Text;
                switch (E.Op) {
                case VariantOp::Add:
                    return IntTemp("ScriptInt32Add(" + X + ", " + Y + ")");
                case VariantOp::Subtract:
                    return IntTemp("ScriptInt32Sub(" + X + ", " + Y + ")");
                case VariantOp::Multiply:
                    return IntTemp("ScriptInt32Mul(" + X + ", " + Y + ")");
                case VariantOp::Equal:
                    return BoolTemp(X + " == " + Y);
                case VariantOp::NotEqual:
                    return BoolTemp(X + " != " + Y);
                case VariantOp::Less:
                    return BoolTemp(X + " < " + Y);
                case VariantOp::Greater:
                    return BoolTemp(X + " > " + Y);
                case VariantOp::LessEqual:
                    return BoolTemp(X + " <= " + Y);
                case VariantOp::GreaterEqual:
                    return BoolTemp(X + " >= " + Y);
                default:
                    break;
                }
            }
            // The general path: both operands as Variants, comparisons giving bools and arithmetic
            // giving untyped Variant temporaries.
            std::string A = Read(L, *E.Left), B = Read(Rt, *E.Right);
            switch (E.Op) {
            case VariantOp::Equal:
                return BoolTemp("VarEqual(" + A + ", " + B + ")");
            case VariantOp::NotEqual:
                return BoolTemp("!VarEqual(" + A + ", " + B + ")");
            case VariantOp::Less:
                return BoolTemp("VarLess(" + A + ", " + B + ")");
            case VariantOp::Greater:
                return BoolTemp("VarGreater(" + A + ", " + B + ")");
            case VariantOp::LessEqual:
                return BoolTemp("VarLessEqual(" + A + ", " + B + ")");
            case VariantOp::GreaterEqual:
                return BoolTemp("VarGreaterEqual(" + A + ", " + B + ")");
            case VariantOp::Add:
                return VarTemp("VarAdd(" + A + ", " + B + ")");
            case VariantOp::Subtract:
                return VarTemp("VarSubtract(" + A + ", " + B + ")");
            case VariantOp::Multiply:
                return VarTemp("VarMultiply(" + A + ", " + B + ")");
            case VariantOp::Divide:
                return VarTemp("VarDivide(" + A + ", " + B + ")");
            case VariantOp::IntDivide:
                return VarTemp("VarIntDivide(" + A + ", " + B + ")");
            case VariantOp::Modulus:
                return VarTemp("VarModulus(" + A + ", " + B + ")");
            default:
                // Operators without a named routine are passed to VarBinaryOp by their numeric
                // VariantOp value.
                return VarTemp("VarBinaryOp(static_cast<VariantOp>(" +
                               std::to_string(static_cast<int>(E.Op)) + "), " + A + ", " + B + ")");
            }
        }
        // The right side is emitted into a capture, indented one level, and pasted inside an if
        // that runs only when the left side does not already decide the result. This keeps
        // short-circuit evaluation. When both sides are bools, the result is a bool that the right
        // side overwrites; otherwise Variant routines decide and combine the two sides.
        case TExprKind::AndThen:
        case TExprKind::OrElse: {
            bool IsAnd = E.Kind == TExprKind::AndThen;
            TValue L = AsBool(Expr(*E.Left, false));
            TValue Rt;
            ++FIndent;
            std::string RightCode = Capture([&] { Rt = AsBool(Expr(*E.Right, false)); });
            --FIndent;
            if (L.Kind == TValueKind::Bool && Rt.Kind == TValueKind::Bool) {
                TValue Result = BoolTemp(L.Text);
                Open(std::string("if (") + (IsAnd ? "" : "!") + Result.Text + ") {");
                *FOut += RightCode;
                Line(Result.Text + " = " + Rt.Text + ";");
                Close();
                return Result;
            }
            TValue Result = VarTemp(AsVariant(L, *E.Left));
            Open(std::string("if (!") + (IsAnd ? "VarAndDecided(" : "VarOrDecided(") + Result.Text + ")) {");
            *FOut += RightCode;
            Line(Result.Text + " = " + (IsAnd ? "VarAndRest(" : "VarOrRest(") + Result.Text + ", " +
                 AsVariant(Rt, *E.Right) + ");");
            Close();
            return Result;
        }
        // Elements are evaluated left to right, with snapshots as ArgValues takes them, and
        // collected into a new array Variant.
        case TExprKind::ArrayOf: {
            std::vector<std::string> A = Args(E.Args);
            std::string Init = "Variant::ArrayOf(std::vector<Variant>{";
            for (std::size_t i = 0; i < A.size(); ++i)
                Init += (i ? ", " : "") + A[i];
            return VarTemp(Init + "})");
        }
        default:
            // Any expression kind left after compilation stops emission.
            Fail("Unresolved expression", E.Line, E.Col);
        }
    }

    // Assignment of an evaluated value to a place, as the interpreter assigns.
    void Assign(const TExpr& Target, const TValue& Value) {
        switch (Target.Kind) {
        case TExprKind::Local:
        case TExprKind::Global: {
            std::string Name =
                Target.Kind == TExprKind::Local ? LocalName(Target.Slot) : GlobalName(Target.Slot);
            if (Target.StaticClass && Target.StaticClass->CppHeldInVariant()) {
                if (Value.Kind != TValueKind::Object)
                    Fail("Only an object can be assigned to a variable of a host class", Target.Line,
                         Target.Col);
                Line(Name + " = " + Value.Text + ";");
                return;
            }
            if (Target.SlotType == TScriptType::Object)
                Fail("Variables of host classes are not supported in compiled rules", Target.Line,
                     Target.Col);
            std::string V = AsVariant(Value, Target);
            VariantKind Held = HeldKind(Target.SlotType);
            // A value already of the slot's held kind is stored without VarCoerce. For example, an
            // IntTemp t3_ into an Integer variable gives "x = Variant(t3_);", while an unknown
            // Variant gives "x = VarCoerce(VariantKind::Integer, ...);". A Variant-typed slot
            // always takes the value unchanged.
            bool Holds = (Value.Kind == TValueKind::Var && Value.Known == Held) ||
                         (Value.Kind == TValueKind::Bool && Held == VariantKind::Boolean) ||
                         (Value.Kind == TValueKind::Int && Held == VariantKind::Integer);
            if (Target.SlotType == TScriptType::Variant || (Holds && Held != VariantKind::Unassigned))
                Line(Name + " = " + V + ";");
            else
                Line(Name + " = VarCoerce(" + KindName(ScriptTypeKind(Target.SlotType)) + ", " + V + ");");
            return;
        }
        // The setter form gets the object as $0, the property's arguments as $1.. and the value as
        // $v.
        case TExprKind::PropertyGet: {
            TValue O = Object(Target);
            std::vector<std::string> A = Args(Target.Args);
            if (Target.Property->CppSetter.Code.empty())
                Fail("Property '" + Target.Property->Name + "' has no C++ form for writing", Target.Line,
                     Target.Col);
            Line(Substitute(Target.Property->CppSetter.Code, O.Text, A, Read(Value, Target)) + ";");
            return;
        }
        // The value is held in an owned temporary so it can be moved into the array. For a[i][j]
        // := v, the chain is walked from the outermost index access down to the root a, then
        // reversed so the indexes list as {i, j}. Each index is snapshotted when a later one may
        // write variables.
        case TExprKind::IndexGet: {
            TValue Owned = Value;
            if (!Owned.Temp || Owned.Kind != TValueKind::Var)
                Owned = VarTemp(Read(Value, Target));
            std::vector<const TExpr*> Chain;
            const TExpr* Root = &Target;
            while (Root->Kind == TExprKind::IndexGet) {
                Chain.push_back(Root);
                Root = Root->Left.get();
            }
            std::vector<const TExpr*> IndexExprs;
            for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
                for (const auto& Index : (*It)->Args)
                    IndexExprs.push_back(Index.get());
            std::string List;
            for (std::size_t i = 0; i < IndexExprs.size(); ++i) {
                bool Later = false;
                for (std::size_t j = i + 1; j < IndexExprs.size(); ++j)
                    Later = Later || WritesVariables(*IndexExprs[j]);
                TValue I = Expr(*IndexExprs[i], Later);
                List += (i ? ", " : "") + Read(I, *IndexExprs[i]);
            }
            std::string Indexes = NewName("i");
            Line("const Variant " + Indexes + "[] = {" + List + "};");
            // An indexed property is read whole into a temporary, changed there, and written back
            // through the property's setter.
            if (Root->Kind == TExprKind::PropertyGet) {
                TValue Whole = Expr(*Root, false);
                if (!Whole.Temp)
                    Whole = VarTemp(Read(Whole, *Root));
                Line("VarIndexSet(" + Whole.Text + ", std::span<const Variant>(" + Indexes + "), std::move(" +
                     Owned.Text + "), false);");
                Assign(*Root, Whole);
                return;
            }
            if (Root->Kind != TExprKind::Local && Root->Kind != TExprKind::Global)
                Fail("Left side cannot be assigned to", Target.Line, Target.Col);
            std::string Name =
                Root->Kind == TExprKind::Local ? LocalName(Root->Slot) : GlobalName(Root->Slot);
            Line("VarIndexSet(" + Name + ", std::span<const Variant>(" + Indexes + "), std::move(" +
                 Owned.Text + "), true);");
            return;
        }
        default:
            Fail("Left side cannot be assigned to", Target.Line, Target.Col);
        }
    }

    // Jumps.

    std::string ExitText() const {
        if (!FCurrent)
            return "return;";
        if (!FCurrent->IsFunction)
            return "return Variant();";
        return "return " + LocalName(FCurrent->ResultSlot) + ";";
    }

    void Jump(TJump Kind) { JumpFrom(FContexts.size(), Kind); }

    // Walks the contexts from Depth outward. A loop takes break or continue directly, while exit
    // passes over loops because it leaves the whole function. A finally body records the jump in
    // flowN_ and goes to finN_. A jump taken while the finally part handles an exception rethrows
    // that exception. With no context left, the jump becomes the function's return.
    void JumpFrom(std::size_t Depth, TJump Kind) {
        for (std::size_t i = Depth; i-- > 0;) {
            TJumpContext& C = FContexts[i];
            if (C.Kind == TJumpContext::Loop) {
                if (Kind == TJump::Exit)
                    continue;
                Line(Kind == TJump::Break ? "break;" : "continue;");
                return;
            }
            // The bit for each jump kind (Break 1, Continue 2, Exit 3) tells TryFinally which flow
            // values to re-issue after the finally part.
            C.Used |= 1u << static_cast<int>(Kind);
            std::string Id = std::to_string(C.Id);
            if (C.Kind == TJumpContext::Finally)
                Line("{ flow" + Id + "_ = " + std::to_string(static_cast<int>(Kind)) + "; goto fin" + Id +
                     "_; }");
            else
                Line("goto rethrow" + Id + "_;");
            return;
        }
        Line(ExitText());
    }

    // Statements.

    void Block(const std::vector<std::unique_ptr<TStmt>>& List) {
        for (const auto& S : List)
            Stmt(*S);
    }

    // The loop context makes break and continue inside Body plain C++ jumps. Its Id is unused.
    void Loop(const std::function<void()>& Body) {
        FContexts.push_back({TJumpContext::Loop, 0});
        Body();
        FContexts.pop_back();
    }

    // Most statements are wrapped in braces so the temporaries they declare go out of scope at the
    // statement's end.
    void Stmt(const TStmt& S) {
        switch (S.Kind) {
        case TStmtKind::Empty:
            return;
        case TStmtKind::Compound:
            Open("{");
            Block(S.Body);
            Close();
            return;
        case TStmtKind::Assign:
            Open("{");
            Assign(*S.Target, Expr(*S.Value, false));
            Close();
            return;
        case TStmtKind::Call:
            Open("{");
            Expr(*S.Value, false, true);
            Close();
            return;
        // Close("} else {") followed by ++FIndent keeps the else part at the same depth as the
        // then part; the two final Closes end the if and the statement's braces.
        case TStmtKind::If: {
            Open("{");
            TValue C = Expr(*S.Value, false);
            Open("if (" + AsCondition(C, *S.Value) + ") {");
            Stmt(*S.Then);
            if (S.Else) {
                Close("} else {");
                ++FIndent;
                Stmt(*S.Else);
            }
            Close();
            Close();
            return;
        }
        // Both bounds are evaluated once, before the loop, and converted to int64. The counter is
        // assigned to the loop variable each pass, as an Int64 Variant that Assign coerces to the
        // declared type. For i := 1 to 3 the body runs three times; if from is above to (or below
        // it for downto), the body never runs.
        case TStmtKind::For: {
            Open("{");
            TValue From = Expr(*S.Value, false);
            std::string FromName = NewName("from");
            Line("const std::int64_t " + FromName + " = " + Read(From, *S.Value) + ".AsInt64();");
            TValue To = Expr(*S.Limit, false);
            std::string ToName = NewName("to"), I = NewName("n");
            Line("const std::int64_t " + ToName + " = " + Read(To, *S.Limit) + ".AsInt64();");
            Open("for (std::int64_t " + I + " = " + FromName + "; " + I + (S.Downto ? " >= " : " <= ") +
                 ToName + "; " + (S.Downto ? "--" : "++") + I + ") {");
            Assign(*S.Target, {"Variant(static_cast<long long>(" + I + "))", TValueKind::Var, false});
            Loop([&] { Stmt(*S.Then); });
            Close();
            Close();
            return;
        }
        // The condition is evaluated inside the loop, so its temporaries are rebuilt each pass and
        // continue re-tests it.
        case TStmtKind::While:
            Open("for (;;) {");
            Loop([&] {
                TValue C = Expr(*S.Value, false);
                Line("if (!" + AsCondition(C, *S.Value) + ")");
                Line("    break;");
                Stmt(*S.Then);
            });
            Close();
            return;
        // The first flag skips the until test on the first pass; on later passes the test runs at
        // the top, so continue, which sets the flag to false, also reaches the test before the
        // next pass.
        case TStmtKind::Repeat: {
            std::string First = NewName("first");
            Open("for (bool " + First + " = true;; " + First + " = false) {");
            Loop([&] {
                Open("if (!" + First + ") {");
                TValue C = Expr(*S.Value, false);
                Line("if (" + AsCondition(C, *S.Value) + ")");
                Line("    break;");
                Close();
                Open("{");
                Block(S.Body);
                Close();
            });
            Close();
            return;
        }
        // The selector is evaluated once into a Variant temporary. Each branch tests its labels in
        // turn only while nothing has matched, and for a range it evaluates High only when Low
        // passes, with both ends inclusive. Non-matching branches nest in else parts, with the
        // else statements innermost, and Opened counts those levels so they can be closed.
        case TStmtKind::Case: {
            Open("{");
            TValue V = Expr(*S.Value, false);
            if (!V.Temp || V.Kind != TValueKind::Var)
                V = VarTemp(Read(V, *S.Value));
            int Opened = 0;
            for (const TCaseBranch& B : S.Branches) {
                std::string Match = NewName("m");
                Line("bool " + Match + " = false;");
                for (std::size_t i = 0; i < B.Low.size(); ++i) {
                    Open("if (!" + Match + ") {");
                    TValue Low = Expr(*B.Low[i], false);
                    if (!B.High[i]) {
                        Line(Match + " = VarEqual(" + V.Text + ", " + Read(Low, *B.Low[i]) + ");");
                    } else {
                        Open("if (VarGreaterEqual(" + V.Text + ", " + Read(Low, *B.Low[i]) + ")) {");
                        TValue High = Expr(*B.High[i], false);
                        Line(Match + " = VarLessEqual(" + V.Text + ", " + Read(High, *B.High[i]) + ");");
                        Close();
                    }
                    Close();
                }
                Open("if (" + Match + ") {");
                Stmt(*B.Body);
                Close("} else {");
                ++FIndent;
                ++Opened;
            }
            Block(S.Body);
            for (int i = 0; i < Opened; ++i)
                Close();
            Close();
            return;
        }
        // With a value, the result is assigned first, so the finally parts the jump passes through
        // run after it is set.
        case TStmtKind::Exit:
            Open("{");
            if (S.Value)
                Assign(*S.Target, Expr(*S.Value, false));
            Jump(TJump::Exit);
            Close();
            return;
        case TStmtKind::Break:
            Jump(TJump::Break);
            return;
        case TStmtKind::Continue:
            Jump(TJump::Continue);
            return;
        // Only exceptions derived from std::exception are caught. Jumps in the try body need no
        // routing, since leaving a try block with a C++ jump is allowed.
        case TStmtKind::TryExcept:
            Open("try {");
            Block(S.Body);
            Close("} catch (const std::exception&) {");
            ++FIndent;
            Block(S.Handler);
            Close();
            return;
        case TStmtKind::TryFinally:
            TryFinally(S);
            return;
        }
    }

    // The body is captured first to learn which jumps it routes (Pending), because the flowN_
    // variable must be declared before the try. The finally statements are emitted twice: inside
    // the catch, followed by throw, and after the try for the normal path. After the normal-path
    // copy, each routed jump is re-issued from the enclosing contexts.
    void TryFinally(const TStmt& S) {
        int Id = ++FCounter;
        std::string N = std::to_string(Id);
        Open("{");
        FContexts.push_back({TJumpContext::Finally, Id});
        std::string Body = Capture([&] {
            ++FIndent;
            Block(S.Body);
            --FIndent;
        });
        unsigned Pending = FContexts.back().Used;
        FContexts.pop_back();
        FContexts.push_back({TJumpContext::Rethrow, Id});
        std::string OnError = Capture([&] {
            ++FIndent;
            Open("{");
            Block(S.Handler);
            Close();
            --FIndent;
        });
        // The rethrowN_ label is written only when a jump in the exception path uses it; otherwise
        // the label would go unused.
        bool Rethrow = FContexts.back().Used != 0;
        FContexts.pop_back();
        if (Pending)
            Line("int flow" + N + "_ = 0;");
        Line("try {");
        *FOut += Body;
        Line("} catch (const std::exception&) {");
        *FOut += OnError;
        if (Rethrow)
            Line("rethrow" + N + "_:");
        Line("    throw;");
        Line("}");
        if (Pending)
            Line("fin" + N + "_:");
        Open("{");
        Block(S.Handler);
        Close();
        for (TJump Kind : {TJump::Break, TJump::Continue, TJump::Exit})
            if (Pending & (1u << static_cast<int>(Kind))) {
                Open("if (flow" + N + "_ == " + std::to_string(static_cast<int>(Kind)) + ") {");
                Jump(Kind);
                Close();
            }
        Close();
    }
};

// An empty prefix is allowed. Otherwise the prefix must start with a letter and contain only
// letters, digits and underscores, with no "__", since identifiers containing a double underscore
// are reserved in C++. For example, "rules_" passes, while "_x" and "a__b" fail.
bool ValidPrefix(std::string_view Prefix) {
    if (Prefix.empty())
        return true;
    if (!std::isalpha(static_cast<unsigned char>(Prefix[0])) || Prefix.find("__") != std::string_view::npos)
        return false;
    for (char C : Prefix)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '_')
            return false;
    return true;
}

} // namespace

// Backslash and quote are escaped, and '?' is escaped so that no trigraph can form. Bytes outside
// printable ASCII become three-digit octal escapes, so a following digit cannot join the escape;
// byte 0x0A becomes \012.
std::string CppStringLiteral(std::string_view Bytes) {
    std::string Out = "\"";
    for (char Raw : Bytes) {
        auto C = static_cast<unsigned char>(Raw);
        if (C == '\\')
            Out += "\\\\";
        else if (C == '"')
            Out += "\\\"";
        else if (C == '?')
            Out += "\\?";
        else if (C < 0x20 || C > 0x7E) {
            char Octal[5] = {'\\', static_cast<char>('0' + (C >> 6)), static_cast<char>('0' + ((C >> 3) & 7)),
                             static_cast<char>('0' + (C & 7)), 0};
            Out += Octal;
        } else
            Out += static_cast<char>(C);
    }
    return Out + "\"";
}

// Builds Prefix, Tag, Number, then "_" and a tail made of the lower-cased ASCII letters and digits
// of Name. Any run of other bytes becomes one '_', and leading or trailing ones are dropped. For
// example, ("r", 'L', 3, "My Var!") gives "rL3_my_var", and a name with no letters or digits adds
// no tail.
std::string CppScriptIdentifier(std::string_view Prefix, char Tag, int Number, std::string_view Name) {
    std::string Out(Prefix);
    Out += Tag;
    Out += std::to_string(Number);
    std::string Tail;
    for (char Raw : Name) {
        auto C = static_cast<unsigned char>(Raw);
        if (std::isalnum(C) && C < 0x80)
            Tail += static_cast<char>(std::tolower(C));
        else if (!Tail.empty() && Tail.back() != '_')
            Tail += '_';
    }
    while (!Tail.empty() && Tail.back() == '_')
        Tail.pop_back();
    if (!Tail.empty())
        Out += "_" + Tail;
    return Out;
}

// The comma operator runs Compile before Program() is dereferenced.
TScriptEmitter::TScriptEmitter(TScriptEngine& Engine, std::string Prefix)
    : TScriptEmitter((Engine.Compile(), *Engine.Program()), Engine.Registry(), std::move(Prefix)) {}

TScriptEmitter::TScriptEmitter(const TScriptProgram& Program, const TScriptRegistry& Registry,
                               std::string Prefix) {
    if (!ValidPrefix(Prefix))
        throw EScriptEmitError("Invalid prefix for C++ names: '" + Prefix + "'", 0, 0);
    TEmitter E(Program, Registry, Prefix);
    // When there are functions, globals go into FDeclarations so function bodies and the main
    // block share them, and the main head resets them to their initial values. Without functions,
    // they are plain locals of the main body.
    bool GlobalsAsMembers = !Program.Functions.empty();
    std::string Head;
    for (const TVarDecl& D : Program.Globals) {
        std::string Name = E.GlobalName(D.Slot), Init = E.InitialValue(D);
        if (GlobalsAsMembers) {
            FDeclarations += "Variant " + Name + " = " + Init + ";\n";
            Head += (Head.empty() ? "" : "\n    ") + Name + " = " + Init + ";";
        } else {
            Head += std::string(Head.empty() ? "" : "\n    ") + "Variant " + Name + " = " + Init + ";";
        }
    }
    // Each function head opens a TScriptCallDepth guard, coerces typed parameters to their
    // declared kinds, and sets the result slot to its default before the locals. SetFunction must
    // come first so LocalName resolves this function's slots.
    for (const auto& F : Program.Functions) {
        TFunctionText T;
        T.LowerName = ScriptLowerName(F->Name);
        T.CppName = E.FunctionCppName(*F);
        std::string FHead = "TScriptCallDepth CallDepth_;";
        E.SetFunction(F.get());
        for (const TVarDecl& D : F->Params) {
            std::string Name = E.LocalName(D.Slot);
            if (D.Type == TScriptType::Object)
                throw EScriptEmitError("Parameters of host classes are not supported in compiled rules",
                                       D.Line, D.Col);
            T.Params += (T.Params.empty() ? "Variant " : ", Variant ") + Name;
            if (D.Type != TScriptType::Variant)
                FHead += "\n    " + Name + " = VarCoerce(" + KindName(ScriptTypeKind(D.Type)) +
                         ", std::move(" + Name + "));";
        }
        if (F->IsFunction) {
            if (F->ResultType == TScriptType::Object)
                throw EScriptEmitError("Functions giving host objects are not supported in compiled rules",
                                       F->Line, F->Col);
            FHead += "\n    Variant " + E.LocalName(F->ResultSlot) + " = VarDefaultValue(" +
                     KindName(ScriptTypeKind(F->ResultType)) + ");";
        }
        for (const TVarDecl& D : F->Locals)
            FHead += "\n    Variant " + E.LocalName(D.Slot) + " = " + E.InitialValue(D) + ";";
        T.Body = E.Body(F.get(), F->Body->Body, FHead);
        // Every function is forward-declared, so functions can call one another whatever their
        // order.
        FDeclarations += "Variant " + T.CppName + "(" + T.Params + ");\n";
        FFunctions.push_back(std::move(T));
    }
    // Without a main block, the main body only initializes the globals.
    if (Program.Main)
        FMainBody = E.Body(nullptr, Program.Main->Body, Head);
    else
        FMainBody = "    " + Head + "\n";
}

// A non-empty Qualifier prefixes each name, so "Rules" gives definitions such as "Variant
// Rules::F0_check(Variant L0_x) {...}" for out-of-class members.
std::string TScriptEmitter::FunctionDefinitions(std::string_view Qualifier) const {
    std::string Out;
    std::string Scope = Qualifier.empty() ? std::string() : std::string(Qualifier) + "::";
    for (const TFunctionText& F : FFunctions)
        Out += "Variant " + Scope + F.CppName + "(" + F.Params + ") {\n" + F.Body + "}\n\n";
    return Out;
}

// The lookup is case-insensitive through ScriptLowerName, and an unknown name gives an empty
// string.
std::string TScriptEmitter::FunctionName(std::string_view Name) const {
    std::string Lower = ScriptLowerName(Name);
    for (const TFunctionText& F : FFunctions)
        if (F.LowerName == Lower)
            return F.CppName;
    return {};
}

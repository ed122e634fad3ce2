/*
 * Walks a resolved syntax tree. Exec runs statements and returns a TFlow that loops, Call and try
 * blocks pass up or absorb, while Eval, Test, Ref and Compare compute expression values and Assign
 * stores into variables, properties and elements. Script function frames share one FStack and are
 * addressed by slot from FBase; Call pushes a frame, and a guard object pops it on every way out,
 * exceptions included. Every counted statement draws on a budget that Count and Tick check in
 * slices, and Tick also asks Cancelled. Line and Col follow the running statement or node so that
 * errors report where they arose; BeginRun or RunMain resets frames, budget and globals before a
 * run.
 */
#include "script/ScriptInterpreter.h"

#include "common/unitStackRoom.h"
#include "script/ScriptResolver.h"

#include <algorithm>
#include <memory>

namespace {

// Arguments of one call, each evaluated into its place in turn: inline for the usual few, on the heap beyond.
class TArgBuffer {
public:
    // Up to cInline (6) arguments live in FInline, so calls with few arguments allocate nothing; a
    // capacity of 7 or more takes heap storage. Both are raw storage in which Add builds each
    // Variant.
    explicit TArgBuffer(std::size_t Capacity)
        : FData(Capacity <= cInline ? reinterpret_cast<Variant*>(FInline)
                                    : std::allocator<Variant>().allocate(Capacity)),
          FCapacity(Capacity) {}
    // Destroys only the FCount values Add built, then frees the heap block only when the
    // constructor took one; the same cInline test decides both.
    ~TArgBuffer() {
        std::destroy_n(FData, FCount);
        if (FCapacity > cInline)
            std::allocator<Variant>().deallocate(FData, FCapacity);
    }
    // Copying is barred because FData may point into this object's own FInline, so a copy would
    // point into the original's storage.
    TArgBuffer(const TArgBuffer&) = delete;
    TArgBuffer& operator=(const TArgBuffer&) = delete;
    //! Appends the value Make gives, made in place.
    template <class TMake> void Add(TMake&& Make) {
        ::new (static_cast<void*>(FData + FCount)) Variant(Make());
        // FCount grows only after the Variant is built, so if Make throws, the destructor leaves
        // the unbuilt place alone. Callers Add at most the capacity given to the constructor.
        ++FCount;
    }
    // Covers only the values added so far.
    std::span<Variant> Span() const { return {FData, FCount}; }
    Variant& operator[](std::size_t I) const { return FData[I]; }

private:
    static constexpr std::size_t cInline = 6;
    alignas(Variant) unsigned char FInline[cInline * sizeof(Variant)];
    // Points at FInline or at the heap block; FCapacity, not FData, tells which.
    Variant* FData;
    std::size_t FCapacity;
    std::size_t FCount = 0;
};

// Replaces the value at Place by Value (a different object); a move cannot fail, so this needs no copy.
inline void Put(Variant& Place, Variant&& Value) noexcept {
    std::destroy_at(&Place);
    std::construct_at(&Place, std::move(Value));
}

// Relies on the order of VariantOp: every operator from Equal onward counts as a comparison and
// goes to Compare rather than to arithmetic.
bool IsComparison(VariantOp Op) {
    return Op >= VariantOp::Equal;
}

// A comparison's answer from the three-way order Order, as the Variant comparisons give it.
bool Ordered(VariantOp Op, int Order) {
    // The callers here pass Order as -1, 0 or 1, and any operator not listed takes the last
    // branch, GreaterEqual among them. For example, Less with Order -1 gives true, and LessEqual
    // with 1 gives false.
    switch (Op) {
    case VariantOp::Equal:
        return Order == 0;
    case VariantOp::NotEqual:
        return Order != 0;
    case VariantOp::Less:
        return Order < 0;
    case VariantOp::Greater:
        return Order > 0;
    case VariantOp::LessEqual:
        return Order <= 0;
    default:
        return Order >= 0;
    }
}

// Nodes whose evaluation calls nothing and changes nothing.
bool IsPlain(const TExpr& E) {
    // Compare and EvalBinary use this to tell whether evaluating the right operand can change the
    // left operand's stored value, so that the left can be read by reference.
    return E.Kind == TExprKind::Const || E.Kind == TExprKind::Local || E.Kind == TExprKind::Global ||
           E.Kind == TExprKind::ObjectSlot;
}

} // namespace

void* TScriptEngine::TInterpreter::SelfOf(const Variant& Object) const {
    // A non-object value and a null object pointer both count as unassigned.
    if (!Object.IsObject() || !Object.ObjectPtr())
        throw EScriptError("Object not assigned");
    return Object.ObjectPtr();
}

namespace {
// Statements between two looks at the budget and the cancel question.
constexpr std::int64_t cBudgetSlice = 1 << 16;
} // namespace

// The first slice is the whole of MaxStatements when that is below 65536. With MaxStatements 0 or
// less, FTicks starts at or below 0, so the first Count calls Tick, which stops the run at once.
void TScriptEngine::TInterpreter::ResetBudget() {
    FSpent = 0;
    FStopped = false;
    OutOfStatements = false;
    FTicks = MaxStatements < cBudgetSlice ? MaxStatements : cBudgetSlice;
}

// Count calls this when FTicks drops below 0. It charges the finished slice to FSpent, throws once
// FSpent reaches MaxStatements, and otherwise sets FTicks to the next slice less one. With
// MaxStatements 100000: the 65537th Count calls Tick, FSpent becomes 65536 and FTicks 34463; 34464
// Counts later, FSpent reaches 100000 and that statement throws, so 100000 statements ran.
void TScriptEngine::TInterpreter::Tick() {
    FTicks = 0; // every statement after a stop stops again
    if (FStopped)
        throw EScriptError("Script stopped");
    std::int64_t Slice = MaxStatements - FSpent < cBudgetSlice ? MaxStatements - FSpent : cBudgetSlice;
    FSpent += Slice;
    if (FSpent >= MaxStatements || MaxStatements <= 0) {
        FStopped = true;
        OutOfStatements = true;
        throw EScriptError("Script stopped: more than " + std::to_string(MaxStatements) +
                           " statements were run (an endless loop?)");
    }
    // Cancelled is asked only here, once per slice rather than on every statement, and an empty
    // function is never called.
    if (Cancelled && Cancelled()) {
        FStopped = true;
        throw EScriptError("Script stopped: cancelled");
    }
    std::int64_t Next = MaxStatements - FSpent;
    FTicks = (Next < cBudgetSlice ? Next : cBudgetSlice) - 1;
}

// TInHook keeps FInHook true only while the hook runs and resets it even when the hook throws. An
// EScriptAbort sets FStopped, so no script try block catches it; other exceptions pass on without
// setting it. Line and Col are set again afterwards because the hook may run code that moves them.
void TScriptEngine::TInterpreter::NotifyStatement(const TStmt& S) {
    struct TInHook {
        bool& Flag;
        explicit TInHook(bool& F) : Flag(F) { Flag = true; }
        ~TInHook() { Flag = false; }
    } InHook(FInHook);
    try {
        FEngine.OnStatement(S.Line, FDepth);
    } catch (const EScriptAbort&) {
        FStopped = true;
        throw;
    }
    Line = S.Line;
    Col = S.Col;
}

// Evaluates E for a caller outside the statement walk. TRestorePosition puts Line and Col back on
// return and on throw, so the running statement's position is unchanged afterwards.
Variant TScriptEngine::TInterpreter::EvalInFrame(const TExpr& E) {
    const int SavedLine = Line, SavedCol = Col;
    struct TRestorePosition {
        TInterpreter& I;
        int L, C;
        ~TRestorePosition() {
            I.Line = L;
            I.Col = C;
        }
    } Restore{*this, SavedLine, SavedCol};
    return Eval(E);
}

// Drops any frames and depth left by a run that ended in an exception, and refills the budget.
// Globals are rebuilt from their initialisers or type defaults only when they are not ready or the
// global count differs, so consecutive calls from outside keep the values earlier runs stored.
void TScriptEngine::TInterpreter::BeginRun(const TScriptProgram& Program) {
    FStack.clear();
    FBase = 0;
    FDepth = 0;
    FFunction = nullptr;
    ResetBudget();
    if (!FGlobalsReady || FGlobals.size() != Program.Globals.size()) {
        FGlobals.clear();
        for (const TVarDecl& D : Program.Globals)
            FGlobals.push_back(D.Init ? D.Init->Value : ScriptDefaultValue(D.Type));
        FGlobalsReady = true;
    }
}

void TScriptEngine::TInterpreter::RunMain(const TScriptProgram& Program) {
    // Forces the globals to be rebuilt, so each main run starts from the initial values.
    FGlobalsReady = false;
    BeginRun(Program);
    if (Program.Main)
        ExecList(Program.Main->Body);
}

namespace {
// The most machine stack the nested calls of one run may take: each call walks statements and expressions of
// bounded depth, but deep trees in many nested calls would together outgrow the stack.
constexpr std::uintptr_t cMaxCallStack = std::uintptr_t{4} << 20;

// The machine stack the nested calls of a run whose first call's frame is at StackAt may take: half of what
// is left below it, so that the last call still has room for its own walks and the library calls it makes,
// and never more than cMaxCallStack (the whole of it when the stack cannot be told or is unlimited).
std::uintptr_t CallStackBudget(std::uintptr_t StackAt) {
    // For example, with 6 MiB of room below StackAt the budget is 3 MiB; with 20 MiB it is capped
    // at 4 MiB.
    return std::min<std::uintptr_t>(StackRoomBelow(StackAt) / 2, cMaxCallStack);
}
} // namespace

Variant TScriptEngine::TInterpreter::Call(const TFunctionDecl& F, std::span<const Variant> Args) {
    // This frame's address measures machine stack use; the check below takes the space used as
    // FStackTop minus StackAt, counting only when the stack has grown to lower addresses.
    const auto StackAt = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // Only the outermost call of a run records the top and the budget; nested calls measure
    // against them.
    if (FDepth == 0) {
        FStackTop = StackAt;
        FStackBudget = CallStackBudget(StackAt);
    }
    // Either limit stops the call before its frame is built: the script depth count, or the
    // machine stack taken since the outermost call.
    if (FDepth >= ScriptMaxCallDepth || (StackAt < FStackTop && FStackTop - StackAt > FStackBudget))
        throw EScriptError("Stack overflow");
    // The new frame goes on top of FStack, from NewBase for the function's slot count. Args must
    // hold at least one value per parameter, and each value is coerced to its parameter's declared
    // type.
    std::size_t SavedBase = FBase, NewBase = FStack.size();
    FStack.resize(NewBase + F.SlotTypes.size());
    for (std::size_t i = 0; i < F.Params.size(); ++i)
        Put(FStack[NewBase + i], ScriptCoerce(F.Params[i].Type, Args[i]));
    // A function's result slot starts at its type's default, so leaving without assigning Result
    // returns that default.
    if (F.IsFunction)
        Put(FStack[NewBase + static_cast<std::size_t>(F.ResultSlot)], ScriptDefaultValue(F.ResultType));
    // Locals start at their constant initialiser's value or at their type's default.
    for (const TVarDecl& D : F.Locals)
        Put(FStack[NewBase + static_cast<std::size_t>(D.Slot)],
            D.Init ? Variant(D.Init->Value) : ScriptDefaultValue(D.Type));
    // Restores the caller's base, function and depth and shrinks FStack back to NewBase, its size
    // before this call, on every way out.
    struct TRestore {
        TInterpreter& I;
        std::size_t Base, Size;
        const TFunctionDecl* Function;
        ~TRestore() {
            I.FBase = Base;
            I.FStack.resize(Size);
            I.FFunction = Function;
            --I.FDepth;
        }
    } Restore{*this, SavedBase, NewBase, FFunction};
    ++FDepth;
    FBase = NewBase;
    FFunction = &F;
    // The flow from the body is dropped here, so an Exit ends only the function that runs it.
    Exec(*F.Body);
    if (!F.IsFunction)
        return Variant();
    // The result is moved out before Restore's destructor shrinks FStack, because the return value
    // is built before locals are destroyed.
    return std::move(FStack[FBase + static_cast<std::size_t>(F.ResultSlot)]);
}

TScriptEngine::TInterpreter::TFlow
TScriptEngine::TInterpreter::ExecList(const std::vector<std::unique_ptr<TStmt>>& List) {
    // Stops at the first statement whose flow is not Normal and hands that flow up, so a Break
    // reaches its loop through nested compound statements.
    for (const auto& S : List) {
        TFlow Flow = Exec(*S);
        if (Flow != TFlow::Normal)
            return Flow;
    }
    return TFlow::Normal;
}

TScriptEngine::TInterpreter::TFlow TScriptEngine::TInterpreter::Exec(const TStmt& S) {
    // The position is set before Count so that a stop raised by the budget reports this statement.
    Line = S.Line;
    Col = S.Col;
    // Compound and Empty statements are counted too, though the hook skips them.
    Count();
    if (FEngine.OnStatement && S.Kind != TStmtKind::Compound && S.Kind != TStmtKind::Empty) [[unlikely]]
        NotifyStatement(S);
    switch (S.Kind) {
    case TStmtKind::Empty:
        return TFlow::Normal;
    case TStmtKind::Compound:
        return ExecList(S.Body);
    case TStmtKind::Assign:
        Assign(*S.Target, Eval(*S.Value));
        return TFlow::Normal;
    case TStmtKind::Call:
        Eval(*S.Value);
        return TFlow::Normal;
    case TStmtKind::If:
        if (Test(*S.Value))
            return Exec(*S.Then);
        if (S.Else)
            return Exec(*S.Else);
        return TFlow::Normal;
    case TStmtKind::For: {
        std::int64_t From = Eval(*S.Value).AsInt64();
        std::int64_t To = Eval(*S.Limit).AsInt64();
        // From and To are evaluated once, before the first pass; for I := 5 to 4 runs nothing.
        // Continue needs no case of its own, because any flow other than Break and Exit moves on
        // to the next value.
        for (std::int64_t I = From; S.Downto ? I >= To : I <= To; S.Downto ? --I : ++I) {
            // The counter is stored through Assign on each pass, so the target's type coercion
            // applies.
            Assign(*S.Target, Variant(static_cast<long long>(I)));
            TFlow Flow = Exec(*S.Then);
            if (Flow == TFlow::Break)
                break;
            if (Flow == TFlow::Exit)
                return Flow;
        }
        return TFlow::Normal;
    }
    case TStmtKind::While:
        while (Test(*S.Value)) {
            TFlow Flow = Exec(*S.Then);
            if (Flow == TFlow::Break)
                break;
            if (Flow == TFlow::Exit)
                return Flow;
        }
        return TFlow::Normal;
    case TStmtKind::Repeat:
        while (true) {
            // Counted on each pass on top of the body's statements, so even a loop with an empty
            // body uses up the budget and stops.
            Count();
            TFlow Flow = ExecList(S.Body);
            if (Flow == TFlow::Break)
                break;
            if (Flow == TFlow::Exit)
                return Flow;
            // The position moves to the until condition before it is tested, so an error in it
            // reports the condition rather than the last body statement.
            Line = S.Value->Line;
            Col = S.Value->Col;
            if (Test(*S.Value))
                break;
        }
        return TFlow::Normal;
    case TStmtKind::Case: {
        // The selector is evaluated once. Branches and their labels are tried in order, and the
        // first match runs its body; a label with a High is an inclusive range from Low to High.
        // With no match, the else statements in S.Body run.
        Variant Value = Eval(*S.Value);
        for (const TCaseBranch& B : S.Branches)
            for (std::size_t i = 0; i < B.Low.size(); ++i) {
                // Separate temporaries for Low and High, because both references must stay valid
                // through one expression.
                Variant Low, High;
                bool Match = B.High[i] ? VarGreaterEqual(Value, Ref(*B.Low[i], Low)) &&
                                             VarLessEqual(Value, Ref(*B.High[i], High))
                                       : VarEqual(Value, Ref(*B.Low[i], Low));
                if (Match)
                    return Exec(*B.Body);
            }
        return ExecList(S.Body);
    }
    case TStmtKind::Exit:
        if (S.Value)
            Assign(*S.Target, Eval(*S.Value)); // the resolver made Target the function's Result
        // Exit passes through loops and statement lists up to Call, which discards it; in the main
        // statements it ends the run.
        return TFlow::Exit;
    case TStmtKind::Break:
        return TFlow::Break;
    case TStmtKind::Continue:
        return TFlow::Continue;
    case TStmtKind::TryExcept: {
        // The frame position and depth at the try are kept so that they can be put back, whatever
        // the unwound code left.
        std::size_t Base = FBase, Size = FStack.size();
        int Depth = FDepth;
        try {
            return ExecList(S.Body);
        } catch (const std::exception&) {
            // A stop from the budget, a cancel or an abort has FStopped set and is rethrown, so a
            // script cannot catch it; any other std::exception runs the handler in its place.
            if (FStopped)
                throw;
            FBase = Base;
            FStack.resize(Size);
            FDepth = Depth;
        }
        // The handler's flow is returned, so an Exit or Break in it still takes effect.
        return ExecList(S.Handler);
    }
    case TStmtKind::TryFinally: {
        std::size_t Base = FBase, Size = FStack.size();
        int Depth = FDepth;
        TFlow Flow;
        try {
            Flow = ExecList(S.Body);
        } catch (const std::exception&) {
            if (FStopped)
                throw;
            FBase = Base;
            FStack.resize(Size);
            FDepth = Depth;
            // The handler runs with the frame state of the try, and the error's position is put
            // back after it, so the rethrown error still reports where it arose. Any flow from the
            // handler is dropped on this path.
            int ErrLine = Line, ErrCol = Col;
            ExecList(S.Handler);
            Line = ErrLine;
            Col = ErrCol;
            throw;
        }
        TFlow After = ExecList(S.Handler);
        // A non-Normal flow from the finally part wins over the body's: a body Break with a Normal
        // finally gives Break, and a finally Exit gives Exit.
        return After != TFlow::Normal ? After : Flow;
    }
    }
    return TFlow::Normal;
}

// Avoids copies for constants, variables and named objects. A named object slot beyond the
// engine's FObjects reads as an empty Variant placed in Temp. Anything else is evaluated into
// Temp, so the reference lives as long as Temp.
const Variant& TScriptEngine::TInterpreter::Ref(const TExpr& E, Variant& Temp) {
    switch (E.Kind) {
    case TExprKind::Const:
        return E.Value;
    case TExprKind::Local:
        return FStack[FBase + static_cast<std::size_t>(E.Slot)];
    case TExprKind::Global:
        return FGlobals[static_cast<std::size_t>(E.Slot)];
    case TExprKind::ObjectSlot: {
        auto Slot = static_cast<std::size_t>(E.Slot);
        if (Slot < FEngine.FObjects.size())
            return FEngine.FObjects[Slot];
        Put(Temp, Variant());
        return Temp;
    }
    default:
        Put(Temp, Eval(E));
        return Temp;
    }
}

// Assigned is set when the pointer is non-null and, outside named object slots, only when the
// value is also an object. A named object slot is read without copying its Variant.
void* TScriptEngine::TInterpreter::ObjectOf(const TExpr& E, bool& Assigned) {
    if (E.Kind == TExprKind::ObjectSlot) {
        const auto Slot = static_cast<std::size_t>(E.Slot);
        void* Object = Slot < FEngine.FObjects.size() ? FEngine.FObjects[Slot].ObjectPtr() : nullptr;
        Assigned = Object != nullptr;
        return Object;
    }
    Variant Temp;
    const Variant& Object = Ref(E, Temp);
    Assigned = Object.IsObject() && Object.ObjectPtr();
    return Object.ObjectPtr();
}

bool TScriptEngine::TInterpreter::Compare(const TExpr& E) {
    // The left value is read in place only when evaluating the right side cannot change it.
    Variant LeftTemp, RightTemp;
    // For example, in X < F(), where the call may change X, X is copied first; in X < Y, both are
    // read in place.
    const Variant& Left = IsPlain(*E.Right) || E.Left->Kind == TExprKind::Const
                              ? Ref(*E.Left, LeftTemp)
                              : (Put(LeftTemp, Eval(*E.Left)), LeftTemp);
    const Variant& Right = Ref(*E.Right, RightTemp);
    // The position moves to the operator after both operands are evaluated, so an error in
    // comparing reports this node.
    At(E);
    const VariantKind L = Left.Kind(), R = Right.Kind();
    if (E.Op != VariantOp::In) {
        // Two Integers, two Strings or two floats take fast paths that skip the general Variant
        // comparison; String order is byte by byte, as std::string_view::compare gives it. In
        // always takes the general path.
        if (L == VariantKind::Integer && R == VariantKind::Integer) {
            const std::int32_t A = Left.IntegerValue(), B = Right.IntegerValue();
            return Ordered(E.Op, A < B ? -1 : (A > B ? 1 : 0));
        }
        if (L == VariantKind::String && R == VariantKind::String) {
            const int C = Left.StringView().compare(Right.StringView());
            return Ordered(E.Op, C < 0 ? -1 : (C > 0 ? 1 : 0));
        }
        if (Left.IsFloat() && Right.IsFloat()) {
            const double X = Left.DoubleValue(), Y = Right.DoubleValue();
            return Ordered(E.Op, X < Y ? -1 : (X > Y ? 1 : 0));
        }
    }
    switch (E.Op) {
    case VariantOp::Equal:
        return VarEqual(Left, Right);
    case VariantOp::NotEqual:
        return !VarEqual(Left, Right);
    case VariantOp::Less:
        return VarLess(Left, Right);
    case VariantOp::Greater:
        return VarGreater(Left, Right);
    case VariantOp::LessEqual:
        return VarLessEqual(Left, Right);
    case VariantOp::GreaterEqual:
        return VarGreaterEqual(Left, Right);
    default:
        // Any other comparison operator, In among them, is computed by VarBinaryOp and read as a
        // Boolean.
        return VarBinaryOp(E.Op, Left, Right).BooleanValue();
    }
}

Variant TScriptEngine::TInterpreter::EvalBinary(const TExpr& E) {
    // Comparisons go through Compare and come back as a Boolean Variant.
    if (IsComparison(E.Op))
        return Variant(Compare(E));
    Variant LeftTemp, RightTemp;
    const Variant& Left = IsPlain(*E.Right) || E.Left->Kind == TExprKind::Const
                              ? Ref(*E.Left, LeftTemp)
                              : (Put(LeftTemp, Eval(*E.Left)), LeftTemp);
    const Variant& Right = Ref(*E.Right, RightTemp);
    At(E);
    // Two Integers take a fast path for add, subtract and multiply through the ScriptInt32
    // helpers; other operators and kinds go to VarBinaryOp.
    if (Left.Kind() == VariantKind::Integer && Right.Kind() == VariantKind::Integer) {
        const std::int32_t A = Left.IntegerValue(), B = Right.IntegerValue();
        switch (E.Op) {
        case VariantOp::Add:
            return Variant(ScriptInt32Add(A, B));
        case VariantOp::Subtract:
            return Variant(ScriptInt32Sub(A, B));
        case VariantOp::Multiply:
            return Variant(ScriptInt32Mul(A, B));
        default:
            break;
        }
    }
    return VarBinaryOp(E.Op, Left, Right);
}

// Comparisons go through Compare, Boolean not and short-circuit Booleans are handled without a
// Variant, and plain reads are taken by reference. Every other node is evaluated in full and
// passed to VarIsTrue.
bool TScriptEngine::TInterpreter::Test(const TExpr& E) {
    switch (E.Kind) {
    case TExprKind::Binary:
        if (IsComparison(E.Op))
            return Compare(E);
        break;
    case TExprKind::Unary:
        if (E.UnaryOp == TUnaryOp::Not) {
            // A Boolean-typed operand is tested recursively; otherwise a Boolean value is negated
            // directly, and anything else goes through VarNot and VarIsTrue.
            if (E.Left->ValueType == TScriptType::Boolean) {
                const bool Value = Test(*E.Left);
                At(E);
                return !Value;
            }
            Variant Temp;
            const Variant& Value = Ref(*E.Left, Temp);
            At(E);
            return Value.IsBoolean() ? !Value.BooleanValue() : VarIsTrue(VarNot(Value));
        }
        break;
    case TExprKind::AndThen:
    case TExprKind::OrElse:
        if (E.ValueType == TScriptType::Boolean) {
            // Two Booleans: the right side decides when the left one does not.
            const bool Left = Test(*E.Left);
            // The left side decides when it is true for or-else or false for and-then. For
            // example, or-else with a true left gives true without touching the right, and
            // and-then with a false left gives false.
            if (Left == (E.Kind == TExprKind::OrElse))
                return Left;
            const bool Right = Test(*E.Right);
            At(E);
            return Right;
        }
        break;
    case TExprKind::Const:
    case TExprKind::Local:
    case TExprKind::Global:
    case TExprKind::ObjectSlot: {
        Variant Temp;
        return VarIsTrue(Ref(E, Temp));
    }
    default:
        break;
    }
    return VarIsTrue(Eval(E));
}

Variant TScriptEngine::TInterpreter::Eval(const TExpr& E) {
    switch (E.Kind) {
    case TExprKind::Const:
        return E.Value;
    case TExprKind::Local:
        return FStack[FBase + static_cast<std::size_t>(E.Slot)];
    case TExprKind::Global:
        return FGlobals[static_cast<std::size_t>(E.Slot)];
    case TExprKind::ObjectSlot: {
        auto Slot = static_cast<std::size_t>(E.Slot);
        return Slot < FEngine.FObjects.size() ? FEngine.FObjects[Slot] : Variant();
    }
    case TExprKind::MethodCall: {
        bool Assigned;
        // The object is found before the arguments are evaluated, but an unassigned object is
        // reported only after them, at this node's position. Constant arguments are copied without
        // calling Eval.
        void* Self = ObjectOf(*E.Left, Assigned);
        TArgBuffer Args(E.Args.size());
        for (const auto& A : E.Args)
            Args.Add([&] { return A->Kind == TExprKind::Const ? A->Value : Eval(*A); });
        At(E);
        if (!Assigned)
            throw EScriptError("Object not assigned");
        return E.Method->Callback(FEngine, Self, Args.Span());
    }
    case TExprKind::PropertyGet: {
        bool Assigned;
        void* Self = ObjectOf(*E.Left, Assigned);
        // A read with a DirectRead function and no index arguments skips the argument buffer and
        // the getter, passing DirectRead its DirectContext instead of the object.
        if (E.Property->DirectRead && E.Args.empty()) {
            At(E);
            if (!Assigned)
                throw EScriptError("Object not assigned");
            return E.Property->DirectRead(E.Property->DirectContext);
        }
        TArgBuffer Args(E.Args.size());
        for (const auto& A : E.Args)
            Args.Add([&] { return A->Kind == TExprKind::Const ? A->Value : Eval(*A); });
        At(E);
        if (!Assigned)
            throw EScriptError("Object not assigned");
        return E.Property->Getter(FEngine, Self, Args.Span());
    }
    case TExprKind::BuiltinCall: {
        TArgBuffer Args(E.Args.size());
        for (const auto& A : E.Args)
            Args.Add([&] { return A->Kind == TExprKind::Const ? A->Value : Eval(*A); });
        At(E);
        Variant Result = E.Builtin->Call(Args.Span());
        // VarArgs is a bit mask: bit i set means argument i is written back through Assign after
        // the call. For example, VarArgs 0b101 writes back the first and third arguments.
        if (E.Builtin->VarArgs)
            for (std::size_t i = 0; i < E.Args.size(); ++i)
                if (E.Builtin->VarArgs & (1u << i))
                    Assign(*E.Args[i], std::move(Args[i]));
        return Result;
    }
    case TExprKind::UserCall: {
        TArgBuffer Args(E.Args.size());
        for (const auto& A : E.Args)
            Args.Add([&] { return A->Kind == TExprKind::Const ? A->Value : Eval(*A); });
        At(E);
        // Call pushes a new frame; the argument buffer stays alive until Call returns.
        return Call(*E.Function, Args.Span());
    }
    case TExprKind::IndexGet: {
        // Indexes are applied left to right, each to the previous result: A[1, 2] reads element 2
        // of element 1 of A.
        Variant Value = Eval(*E.Left);
        for (const auto& Index : E.Args) {
            Variant I = Eval(*Index);
            At(E);
            Value = VarIndexGet(Value, I);
        }
        return Value;
    }
    case TExprKind::Unary: {
        // Boolean not goes through Test; any other not, and negation, read the operand by
        // reference and hand it to VarNot or VarNegate.
        if (E.UnaryOp == TUnaryOp::Not && E.Left->ValueType == TScriptType::Boolean) {
            const bool Value = Test(*E.Left);
            At(E);
            return Variant(!Value);
        }
        Variant Temp;
        const Variant& Value = Ref(*E.Left, Temp);
        At(E);
        if (E.UnaryOp == TUnaryOp::Not)
            return Value.IsBoolean() ? Variant(!Value.BooleanValue()) : VarNot(Value);
        return VarNegate(Value);
    }
    case TExprKind::Binary:
        return EvalBinary(E);
    case TExprKind::AndThen: {
        if (E.ValueType == TScriptType::Boolean)
            return Variant(Test(E));
        Variant Left = Eval(*E.Left);
        // For a non-Boolean and-then, VarAndDecided tells whether the left value alone settles the
        // result; if it does, the right side is never evaluated, otherwise VarAndRest combines
        // both sides.
        if (VarAndDecided(Left))
            return Left;
        Variant Right = Eval(*E.Right);
        At(E);
        return VarAndRest(Left, std::move(Right));
    }
    case TExprKind::OrElse: {
        if (E.ValueType == TScriptType::Boolean)
            return Variant(Test(E));
        Variant Left = Eval(*E.Left);
        // The same pattern as and-then, with VarOrDecided and VarOrRest.
        if (VarOrDecided(Left))
            return Left;
        Variant Right = Eval(*E.Right);
        At(E);
        return VarOrRest(Left, std::move(Right));
    }
    case TExprKind::ArrayOf: {
        // Elements are evaluated in order into a vector reserved to the element count, then
        // wrapped as one array Variant.
        std::vector<Variant> Values;
        Values.reserve(E.Args.size());
        for (const auto& A : E.Args)
            Values.push_back(Eval(*A));
        return Variant::ArrayOf(std::move(Values));
    }
    default:
        throw EScriptError("Unresolved expression");
    }
}

// Stores Value in the place Target names: a local or global slot, a property through its setter,
// or an element reached through indexes.
void TScriptEngine::TInterpreter::Assign(const TExpr& Target, Variant Value) {
    switch (Target.Kind) {
    case TExprKind::Local:
    case TExprKind::Global: {
        // A slot of a declared type holds only values of that type: a value of it goes in as it is.
        Variant& Place = Target.Kind == TExprKind::Local
                             ? FStack[FBase + static_cast<std::size_t>(Target.Slot)]
                             : FGlobals[static_cast<std::size_t>(Target.Slot)];
        // A slot typed Variant takes any value unchanged.
        if (Target.SlotType == TScriptType::Variant || Value.Kind() == ScriptTypeKind(Target.SlotType))
            Put(Place, std::move(Value));
        else
            Put(Place, ScriptCoerce(Target.SlotType, std::move(Value)));
        return;
    }
    case TExprKind::PropertyGet: {
        // The object is evaluated before the index arguments, and SelfOf throws for an unassigned
        // object only after those arguments are evaluated.
        Variant Object = Eval(*Target.Left);
        TArgBuffer Args(Target.Args.size());
        for (std::size_t i = 0; i < Target.Args.size(); ++i)
            Args[i] = Eval(*Target.Args[i]);
        At(Target);
        Target.Property->Setter(FEngine, SelfOf(Object), Args.Span(), Value);
        return;
    }
    case TExprKind::IndexGet: {
        // Indexes first (they may call functions), then the place, element by element.
        std::vector<const TExpr*> Chain;
        // Walks from the outermost index node down to the root. For A[1][2] := V, Chain is
        // [A[1][2], A[1]] and the root is A; walking it in reverse evaluates the indexes 1 then 2,
        // in source order.
        const TExpr* Root = &Target;
        while (Root->Kind == TExprKind::IndexGet) {
            Chain.push_back(Root);
            Root = Root->Left.get();
        }
        std::vector<Variant> Indexes;
        for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
            for (const auto& Index : (*It)->Args)
                Indexes.push_back(Eval(*Index));
        At(Target);
        if (Root->Kind == TExprKind::PropertyGet) {
            // An element of a property's value: read, change, write back.
            Variant Whole = Eval(*Root);
            // The whole value is changed as a copy and written back through Assign, so the
            // property's setter runs once with the new value.
            VarIndexSet(Whole, Indexes, std::move(Value), false);
            Assign(*Root, std::move(Whole));
            return;
        }
        // Any other root is taken as a local or global variable, and its element is set in place.
        Variant& Place = Root->Kind == TExprKind::Local ? FStack[FBase + static_cast<std::size_t>(Root->Slot)]
                                                        : FGlobals[static_cast<std::size_t>(Root->Slot)];
        VarIndexSet(Place, Indexes, std::move(Value), true);
        return;
    }
    default:
        throw EScriptError("Left side cannot be assigned to");
    }
}

#include "script/ScriptInterpreter.h"

#include "script/ScriptResolver.h"

namespace {

// Arguments of one call: inline for the usual few, on the heap beyond.
class TArgBuffer {
public:
    explicit TArgBuffer(std::size_t Count) {
        if (Count <= std::size(FInline)) {
            FSpan = std::span<Variant>(FInline, Count);
        } else {
            FHeap.resize(Count);
            FSpan = std::span<Variant>(FHeap);
        }
    }
    std::span<Variant> Span() const { return FSpan; }
    Variant& operator[](std::size_t I) const { return FSpan[I]; }

private:
    Variant FInline[6];
    std::vector<Variant> FHeap;
    std::span<Variant> FSpan;
};

} // namespace

void* TScriptEngine::TInterpreter::SelfOf(const Variant& Object) const {
    if (!Object.IsObject() || !Object.ObjectPtr())
        throw EScriptError("Object not assigned");
    return Object.ObjectPtr();
}

namespace {
// Statements between two looks at the budget and the cancel question.
constexpr std::int64_t cBudgetSlice = 1 << 16;
} // namespace

void TScriptEngine::TInterpreter::ResetBudget() {
    FSpent = 0;
    FStopped = false;
    OutOfStatements = false;
    FTicks = MaxStatements < cBudgetSlice ? MaxStatements : cBudgetSlice;
}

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
    if (Cancelled && Cancelled()) {
        FStopped = true;
        throw EScriptError("Script stopped: cancelled");
    }
    std::int64_t Next = MaxStatements - FSpent;
    FTicks = (Next < cBudgetSlice ? Next : cBudgetSlice) - 1;
}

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
    FGlobalsReady = false;
    BeginRun(Program);
    if (Program.Main)
        ExecList(Program.Main->Body);
}

namespace {
// The machine stack the nested calls of one run may take: each call walks statements and expressions of
// bounded depth, but deep trees in many nested calls would together outgrow the stack.
constexpr std::uintptr_t cMaxCallStack = std::uintptr_t{4} << 20;
} // namespace

Variant TScriptEngine::TInterpreter::Call(const TFunctionDecl& F, std::span<const Variant> Args) {
    const auto StackAt = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (FDepth == 0)
        FStackTop = StackAt;
    if (FDepth >= ScriptMaxCallDepth || (StackAt < FStackTop && FStackTop - StackAt > cMaxCallStack))
        throw EScriptError("Stack overflow");
    std::size_t SavedBase = FBase, NewBase = FStack.size();
    FStack.resize(NewBase + F.SlotTypes.size());
    for (std::size_t i = 0; i < F.Params.size(); ++i)
        FStack[NewBase + i] = ScriptCoerce(F.Params[i].Type, Args[i]);
    if (F.IsFunction)
        FStack[NewBase + static_cast<std::size_t>(F.ResultSlot)] = ScriptDefaultValue(F.ResultType);
    for (const TVarDecl& D : F.Locals)
        FStack[NewBase + static_cast<std::size_t>(D.Slot)] =
            D.Init ? D.Init->Value : ScriptDefaultValue(D.Type);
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
    Exec(*F.Body);
    if (!F.IsFunction)
        return Variant();
    return std::move(FStack[FBase + static_cast<std::size_t>(F.ResultSlot)]);
}

TScriptEngine::TInterpreter::TFlow
TScriptEngine::TInterpreter::ExecList(const std::vector<std::unique_ptr<TStmt>>& List) {
    for (const auto& S : List) {
        TFlow Flow = Exec(*S);
        if (Flow != TFlow::Normal)
            return Flow;
    }
    return TFlow::Normal;
}

TScriptEngine::TInterpreter::TFlow TScriptEngine::TInterpreter::Exec(const TStmt& S) {
    Line = S.Line;
    Col = S.Col;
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
        if (VarIsTrue(Eval(*S.Value)))
            return Exec(*S.Then);
        if (S.Else)
            return Exec(*S.Else);
        return TFlow::Normal;
    case TStmtKind::For: {
        std::int64_t From = Eval(*S.Value).AsInt64();
        std::int64_t To = Eval(*S.Limit).AsInt64();
        for (std::int64_t I = From; S.Downto ? I >= To : I <= To; S.Downto ? --I : ++I) {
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
        while (VarIsTrue(Eval(*S.Value))) {
            TFlow Flow = Exec(*S.Then);
            if (Flow == TFlow::Break)
                break;
            if (Flow == TFlow::Exit)
                return Flow;
        }
        return TFlow::Normal;
    case TStmtKind::Repeat:
        while (true) {
            Count();
            TFlow Flow = ExecList(S.Body);
            if (Flow == TFlow::Break)
                break;
            if (Flow == TFlow::Exit)
                return Flow;
            Line = S.Value->Line;
            Col = S.Value->Col;
            if (VarIsTrue(Eval(*S.Value)))
                break;
        }
        return TFlow::Normal;
    case TStmtKind::Case: {
        Variant Value = Eval(*S.Value);
        for (const TCaseBranch& B : S.Branches)
            for (std::size_t i = 0; i < B.Low.size(); ++i) {
                bool Match = B.High[i] ? VarGreaterEqual(Value, Eval(*B.Low[i])) &&
                                             VarLessEqual(Value, Eval(*B.High[i]))
                                       : VarEqual(Value, Eval(*B.Low[i]));
                if (Match)
                    return Exec(*B.Body);
            }
        return ExecList(S.Body);
    }
    case TStmtKind::Exit:
        if (S.Value)
            Assign(*S.Target, Eval(*S.Value)); // the resolver made Target the function's Result
        return TFlow::Exit;
    case TStmtKind::Break:
        return TFlow::Break;
    case TStmtKind::Continue:
        return TFlow::Continue;
    case TStmtKind::TryExcept: {
        std::size_t Base = FBase, Size = FStack.size();
        int Depth = FDepth;
        try {
            return ExecList(S.Body);
        } catch (const std::exception&) {
            if (FStopped)
                throw;
            FBase = Base;
            FStack.resize(Size);
            FDepth = Depth;
        }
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
            int ErrLine = Line, ErrCol = Col;
            ExecList(S.Handler);
            Line = ErrLine;
            Col = ErrCol;
            throw;
        }
        TFlow After = ExecList(S.Handler);
        return After != TFlow::Normal ? After : Flow;
    }
    }
    return TFlow::Normal;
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
        Variant Object = Eval(*E.Left);
        TArgBuffer Args(E.Args.size());
        for (std::size_t i = 0; i < E.Args.size(); ++i)
            Args[i] = Eval(*E.Args[i]);
        At(E);
        return E.Method->Callback(FEngine, SelfOf(Object), Args.Span());
    }
    case TExprKind::PropertyGet: {
        Variant Object = Eval(*E.Left);
        TArgBuffer Args(E.Args.size());
        for (std::size_t i = 0; i < E.Args.size(); ++i)
            Args[i] = Eval(*E.Args[i]);
        At(E);
        return E.Property->Getter(FEngine, SelfOf(Object), Args.Span());
    }
    case TExprKind::BuiltinCall: {
        TArgBuffer Args(E.Args.size());
        for (std::size_t i = 0; i < E.Args.size(); ++i)
            Args[i] = Eval(*E.Args[i]);
        At(E);
        Variant Result = E.Builtin->Call(Args.Span());
        if (E.Builtin->VarArgs)
            for (std::size_t i = 0; i < E.Args.size(); ++i)
                if (E.Builtin->VarArgs & (1u << i))
                    Assign(*E.Args[i], std::move(Args[i]));
        return Result;
    }
    case TExprKind::UserCall: {
        TArgBuffer Args(E.Args.size());
        for (std::size_t i = 0; i < E.Args.size(); ++i)
            Args[i] = Eval(*E.Args[i]);
        At(E);
        return Call(*E.Function, Args.Span());
    }
    case TExprKind::IndexGet: {
        Variant Value = Eval(*E.Left);
        for (const auto& Index : E.Args) {
            Variant I = Eval(*Index);
            At(E);
            Value = VarIndexGet(Value, I);
        }
        return Value;
    }
    case TExprKind::Unary: {
        Variant Value = Eval(*E.Left);
        At(E);
        if (E.UnaryOp == TUnaryOp::Not)
            return Value.IsBoolean() ? Variant(!Value.BooleanValue()) : VarNot(Value);
        return VarNegate(Value);
    }
    case TExprKind::Binary: {
        Variant Left = Eval(*E.Left);
        Variant Right = Eval(*E.Right);
        At(E);
        return VarBinaryOp(E.Op, Left, Right);
    }
    case TExprKind::AndThen: {
        Variant Left = Eval(*E.Left);
        if (VarAndDecided(Left))
            return Left;
        Variant Right = Eval(*E.Right);
        At(E);
        return VarAndRest(Left, std::move(Right));
    }
    case TExprKind::OrElse: {
        Variant Left = Eval(*E.Left);
        if (VarOrDecided(Left))
            return Left;
        Variant Right = Eval(*E.Right);
        At(E);
        return VarOrRest(Left, std::move(Right));
    }
    case TExprKind::ArrayOf: {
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

void TScriptEngine::TInterpreter::Assign(const TExpr& Target, Variant Value) {
    switch (Target.Kind) {
    case TExprKind::Local:
        FStack[FBase + static_cast<std::size_t>(Target.Slot)] =
            ScriptCoerce(Target.SlotType, std::move(Value));
        return;
    case TExprKind::Global:
        FGlobals[static_cast<std::size_t>(Target.Slot)] = ScriptCoerce(Target.SlotType, std::move(Value));
        return;
    case TExprKind::PropertyGet: {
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
            VarIndexSet(Whole, Indexes, std::move(Value), false);
            Assign(*Root, std::move(Whole));
            return;
        }
        Variant& Place = Root->Kind == TExprKind::Local ? FStack[FBase + static_cast<std::size_t>(Root->Slot)]
                                                        : FGlobals[static_cast<std::size_t>(Root->Slot)];
        VarIndexSet(Place, Indexes, std::move(Value), true);
        return;
    }
    default:
        throw EScriptError("Left side cannot be assigned to");
    }
}

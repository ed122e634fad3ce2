/*
 * Resolves a parsed program: it turns syntactic expression nodes (names, members, calls, indexes,
 * literals, sets, and/or) into resolved ones (locals, globals, constants, registry objects, user,
 * builtin and method calls, property reads, element reads), assigns variable slots and types, and
 * folds constant operations. Run registers all routine names first so calls may refer to routines
 * declared later, then global constants, global variables in order, each routine, and finally the
 * main block with no current routine. FLocals and FLocalConsts belong to the routine being
 * resolved and are cleared around each one. Errors are thrown as TResolveFailure and returned as
 * false by ResolveScript and ResolveWatchExpression; ResolveWatch resolves one expression against
 * an already resolved program and refuses calls that may have effects.
 */
#include "script/ScriptResolver.h"

#include "script/ScriptLexer.h"
#include "script/runtime/ScriptRtl.h"

#include <map>

namespace {

// Carries the first resolve error to ResolveScript or ResolveWatchExpression.
struct TResolveFailure {
    TScriptCompileErrorInfo Info;
};

// Marked noreturn, so callers such as ResolveType need no value after it.
[[noreturn]] void FailAt(int Line, int Col, std::string Message) {
    throw TResolveFailure{{std::move(Message), Line, Col}};
}

std::string Quoted(const std::string& Name) {
    return "'" + Name + "'";
}

// Class is set only when Type is Object.
struct TTypeInfo {
    TScriptType Type;
    const TScriptClass* Class;
};

class TResolver {
public:
    TResolver(TScriptProgram& Program, const TScriptRegistry& Registry) : P(Program), R(Registry) {}

    void Run() {
        for (auto& F : P.Functions) {
            std::string Lower = ScriptLowerName(F->Name);
            // Names are compared in lower case, so "Foo" and "foo" are redeclarations of each
            // other.
            if (FFunctions.count(Lower))
                FailAt(F->Line, F->Col, "Identifier redeclared: " + Quoted(F->Name));
            FFunctions[Lower] = F.get();
        }
        // Constants come before globals, so global initializers can use them and a global with a
        // constant's name is refused.
        ResolveConsts(P.Consts, FGlobalConsts);
        for (std::size_t i = 0; i < P.Globals.size(); ++i) {
            TVarDecl& D = P.Globals[i];
            ResolveDeclType(D);
            std::string Lower = ScriptLowerName(D.Name);
            if (FGlobals.count(Lower) || FGlobalConsts.count(Lower))
                FailAt(D.Line, D.Col, "Identifier redeclared: " + Quoted(D.Name));
            // A global's slot is its index in Globals, so that vector must keep its order after
            // resolving.
            D.Slot = static_cast<int>(i);
            FGlobals[Lower] = &D;
            ResolveInit(D);
        }
        for (auto& F : P.Functions)
            ResolveFunction(*F);
        // With no current routine the main block sees no locals, and an Exit with a value there is
        // refused.
        FCurrent = nullptr;
        if (P.Main)
            ResolveStmt(*P.Main);
    }

    //! Prepares the names of a resolved program and of Frame, then resolves one expression.
    void ResolveWatch(std::unique_ptr<TExpr>& Expression, const TFunctionDecl* Frame) {
        // The maps are rebuilt from the resolved program without redeclaration checks; constant
        // values are the ones folded by the earlier resolve.
        for (auto& F : P.Functions)
            FFunctions[ScriptLowerName(F->Name)] = F.get();
        for (TVarDecl& D : P.Consts)
            if (D.Init)
                FGlobalConsts[ScriptLowerName(D.Name)] = D.Init->Value;
        for (TVarDecl& D : P.Globals)
            FGlobals[ScriptLowerName(D.Name)] = &D;
        FCurrent = const_cast<TFunctionDecl*>(Frame);
        if (FCurrent) {
            // Slot numbers are positions in SlotNames, matching the layout ResolveFunction built,
            // including Result.
            for (std::size_t I = 0; I < FCurrent->SlotNames.size(); ++I)
                FLocals[ScriptLowerName(FCurrent->SlotNames[I])] = static_cast<int>(I);
            for (TVarDecl& D : FCurrent->Consts)
                if (D.Init)
                    FLocalConsts[ScriptLowerName(D.Name)] = D.Init->Value;
        }
        ResolveExpr(Expression);
        // Runs after resolving, when each call node already names its method, routine or builtin.
        RefuseEffects(*Expression);
    }

private:
    // Methods and script functions may change what they reach; routines with variable arguments write them.
    static void RefuseEffects(const TExpr& E) {
        // Property reads and builtins that write no argument are allowed; the message names the
        // resolved callee, or the written name when none is set.
        if (E.Kind == TExprKind::MethodCall || E.Kind == TExprKind::UserCall ||
            (E.Kind == TExprKind::BuiltinCall && E.Builtin->VarArgs != 0))
            FailAt(E.Line, E.Col,
                   "Cannot evaluate a call: " + Quoted(E.Method     ? E.Method->Name
                                                       : E.Function ? E.Function->Name
                                                       : E.Builtin  ? E.Builtin->Name
                                                                    : E.Name));
        if (E.Left)
            RefuseEffects(*E.Left);
        if (E.Right)
            RefuseEffects(*E.Right);
        for (const auto& A : E.Args)
            RefuseEffects(*A);
    }

    TScriptProgram& P;
    const TScriptRegistry& R;
    std::map<std::string, TFunctionDecl*> FFunctions;
    std::map<std::string, TVarDecl*> FGlobals;
    std::map<std::string, Variant> FGlobalConsts;
    // Only filled while a routine is resolved (or for a watch frame); empty in the main block.
    std::map<std::string, int> FLocals; // slots of the function being resolved
    std::map<std::string, Variant> FLocalConsts;
    TFunctionDecl* FCurrent = nullptr;
    // Number of enclosing for, while and repeat bodies; break and continue need it above zero.
    int FLoops = 0;

    // An empty name (no type written) gives Variant. Built-in names are matched first in lower
    // case, e.g. "Cardinal" gives Int64; then the registry's classes are searched with the name as
    // written.
    TTypeInfo ResolveType(const std::string& Name, int Line, int Col) {
        if (Name.empty())
            return {TScriptType::Variant, nullptr};
        std::string L = ScriptLowerName(Name);
        // Built once, on first use.
        static const std::map<std::string, TScriptType> Types = {
            {"integer", TScriptType::Integer},    {"longint", TScriptType::Integer},
            {"smallint", TScriptType::Integer},   {"shortint", TScriptType::Integer},
            {"byte", TScriptType::Integer},       {"word", TScriptType::Integer},
            {"cardinal", TScriptType::Int64},     {"longword", TScriptType::Int64},
            {"int64", TScriptType::Int64},        {"string", TScriptType::String},
            {"ansistring", TScriptType::String},  {"widestring", TScriptType::String},
            {"shortstring", TScriptType::String}, {"char", TScriptType::String},
            {"boolean", TScriptType::Boolean},    {"double", TScriptType::Double},
            {"real", TScriptType::Double},        {"extended", TScriptType::Double},
            {"single", TScriptType::Double},      {"currency", TScriptType::Double},
            {"float", TScriptType::Double},       {"tdatetime", TScriptType::DateTime},
            {"tdate", TScriptType::DateTime},     {"ttime", TScriptType::DateTime},
            {"variant", TScriptType::Variant},    {"olevariant", TScriptType::Variant},
        };
        auto It = Types.find(L);
        if (It != Types.end())
            return {It->second, nullptr};
        if (const TScriptClass* C = R.FindClass(Name))
            return {TScriptType::Object, C};
        FailAt(Line, Col, "Unknown type: " + Quoted(Name));
    }

    void ResolveDeclType(TVarDecl& D) {
        TTypeInfo T = ResolveType(D.TypeName, D.Line, D.Col);
        D.Type = T.Type;
        D.Class = T.Class;
    }

    // The initializer must resolve to a Const, e.g. "= 2 * 3" folds to 6 while "= SomeGlobal" is
    // refused; the value is then coerced to the declared type, and a coercion failure is reported
    // at the initializer with its own message.
    void ResolveInit(TVarDecl& D) {
        if (!D.Init)
            return;
        ResolveExpr(D.Init);
        if (D.Init->Kind != TExprKind::Const)
            FailAt(D.Init->Line, D.Init->Col, "Constant expression expected");
        try {
            D.Init->Value = ScriptCoerce(D.Type, D.Init->Value);
        } catch (const Exception& E) {
            FailAt(D.Init->Line, D.Init->Col, E.Message());
        }
    }

    // Each initializer is resolved before its name is registered, so "const N = N + 1" cannot see
    // itself. The parser always sets Init for constants.
    void ResolveConsts(std::vector<TVarDecl>& Consts, std::map<std::string, Variant>& Into) {
        for (TVarDecl& D : Consts) {
            ResolveDeclType(D);
            ResolveInit(D);
            std::string Lower = ScriptLowerName(D.Name);
            if (Into.count(Lower))
                FailAt(D.Line, D.Col, "Identifier redeclared: " + Quoted(D.Name));
            // Only the value is kept; each use of the constant becomes a Const node holding a copy
            // of it.
            Into[Lower] = D.Init->Value;
        }
    }

    // Slot layout is parameters, then Result for functions, then locals: "function F(a, b:
    // Integer): string; var c;" gives a 0, b 1, Result 2, c 3.
    void ResolveFunction(TFunctionDecl& F) {
        FCurrent = &F;
        FLocals.clear();
        FLocalConsts.clear();
        F.SlotTypes.clear();
        F.SlotNames.clear();
        auto AddSlot = [&](TVarDecl& D) {
            ResolveDeclType(D);
            std::string Lower = ScriptLowerName(D.Name);
            // Only other locals are checked, so a parameter or local may shadow a global or a
            // routine.
            if (FLocals.count(Lower))
                FailAt(D.Line, D.Col, "Identifier redeclared: " + Quoted(D.Name));
            D.Slot = static_cast<int>(F.SlotTypes.size());
            FLocals[Lower] = D.Slot;
            F.SlotTypes.push_back(D.Type);
            F.SlotNames.push_back(D.Name);
        };
        for (TVarDecl& D : F.Params)
            AddSlot(D);
        if (F.IsFunction) {
            TTypeInfo T = ResolveType(F.ResultTypeName, F.Line, F.Col);
            F.ResultType = T.Type;
            F.ResultClass = T.Class;
            F.ResultSlot = static_cast<int>(F.SlotTypes.size());
            // Result is found under "result", so any spelling of Result in the body reaches this
            // slot.
            FLocals["result"] = F.ResultSlot;
            F.SlotTypes.push_back(F.ResultType);
            F.SlotNames.push_back("Result");
        }
        ResolveConsts(F.Consts, FLocalConsts);
        for (TVarDecl& D : F.Locals) {
            AddSlot(D);
            // Each local's initializer is resolved after the local is registered.
            ResolveInit(D);
        }
        ResolveStmt(*F.Body);
        FLocals.clear();
        FLocalConsts.clear();
    }

    // Statements.

    void ResolveStmts(std::vector<std::unique_ptr<TStmt>>& List) {
        for (auto& S : List)
            ResolveStmt(*S);
    }

    void ResolveStmt(TStmt& S) {
        switch (S.Kind) {
        case TStmtKind::Empty:
            break;
        case TStmtKind::Compound:
            ResolveStmts(S.Body);
            break;
        case TStmtKind::Assign:
            ResolveTarget(S.Target);
            ResolveExpr(S.Value);
            break;
        case TStmtKind::Call:
            ResolveExpr(S.Value);
            // A call statement must resolve to a call or a property read; a bare variable "x;"
            // fails with "Statement expected".
            if (S.Value->Kind != TExprKind::MethodCall && S.Value->Kind != TExprKind::BuiltinCall &&
                S.Value->Kind != TExprKind::UserCall && S.Value->Kind != TExprKind::PropertyGet)
                FailAt(S.Line, S.Col, "Statement expected");
            break;
        case TStmtKind::If:
            ResolveExpr(S.Value);
            ResolveStmt(*S.Then);
            if (S.Else)
                ResolveStmt(*S.Else);
            break;
        case TStmtKind::For:
            ResolveTarget(S.Target);
            // After resolving, the control variable must be a local or global; a property or an
            // element is refused.
            if (S.Target->Kind != TExprKind::Local && S.Target->Kind != TExprKind::Global)
                FailAt(S.Target->Line, S.Target->Col, "For loop control variable must be a simple variable");
            ResolveExpr(S.Value);
            ResolveExpr(S.Limit);
            // Only the loop body is counted, so break in the start or limit expressions is
            // refused.
            ++FLoops;
            ResolveStmt(*S.Then);
            --FLoops;
            break;
        case TStmtKind::While:
            ResolveExpr(S.Value);
            ++FLoops;
            ResolveStmt(*S.Then);
            --FLoops;
            break;
        case TStmtKind::Repeat:
            // The until condition is outside the count, matching where the loop can be left.
            ++FLoops;
            ResolveStmts(S.Body);
            --FLoops;
            ResolveExpr(S.Value);
            break;
        case TStmtKind::Case:
            ResolveExpr(S.Value);
            for (auto& B : S.Branches) {
                for (auto& L : B.Low)
                    ResolveExpr(L);
                for (auto& H : B.High)
                    if (H)
                        ResolveExpr(H);
                ResolveStmt(*B.Body);
            }
            ResolveStmts(S.Body);
            break;
        case TStmtKind::Exit:
            // The value is written to Result: a Local target at the Exit's position is created for
            // it. Outside a function, including procedures and the main block, a value is refused.
            if (S.Value) {
                if (!FCurrent || !FCurrent->IsFunction)
                    FailAt(S.Line, S.Col, "Exit with a value outside a function");
                ResolveExpr(S.Value);
                S.Target = std::make_unique<TExpr>();
                S.Target->Line = S.Line;
                S.Target->Col = S.Col;
                MakeLocal(*S.Target, FCurrent->ResultSlot);
            }
            break;
        case TStmtKind::Break:
        case TStmtKind::Continue:
            if (FLoops == 0)
                FailAt(S.Line, S.Col, "BREAK or CONTINUE outside of loop");
            break;
        case TStmtKind::TryExcept:
        case TStmtKind::TryFinally:
            // Try blocks do not count as loops, so break inside a try is allowed only when a loop
            // encloses it.
            ResolveStmts(S.Body);
            ResolveStmts(S.Handler);
            break;
        }
    }

    // Assignable places: variables, Result or the function's name, array elements, writable properties.
    void ResolveTarget(std::unique_ptr<TExpr>& E) {
        // Inside a function its own name on the left is its Result slot: "F := 1" in F writes
        // Result. Elsewhere the name resolves to a call and fails as unassignable.
        if (E->Kind == TExprKind::Name && FCurrent && FCurrent->IsFunction &&
            ScriptLowerName(E->Name) == ScriptLowerName(FCurrent->Name)) {
            MakeLocal(*E, FCurrent->ResultSlot);
            return;
        }
        ResolveExpr(E);
        CheckAssignable(*E);
    }

    void CheckAssignable(const TExpr& E) {
        switch (E.Kind) {
        case TExprKind::Local:
        case TExprKind::Global:
            return;
        // An element is assignable when its base is, e.g. "a[1] :=" with a local a.
        case TExprKind::IndexGet:
            CheckAssignable(*E.Left);
            return;
        case TExprKind::PropertyGet:
            // Property writes need a setter.
            if (!E.Property->Setter)
                FailAt(E.Line, E.Col, "Cannot assign to a read-only property");
            return;
        default:
            FailAt(E.Line, E.Col, "Left side cannot be assigned to");
        }
    }

    // Expressions.

    void MakeLocal(TExpr& E, int Slot) {
        // The static class comes from the declaration with this slot, so members of object-typed
        // locals can be resolved.
        E.Kind = TExprKind::Local;
        E.Slot = Slot;
        E.SlotType = FCurrent->SlotTypes[static_cast<std::size_t>(Slot)];
        E.StaticClass = nullptr;
        for (auto* List : {&FCurrent->Params, &FCurrent->Locals})
            for (auto& D : *List)
                if (D.Slot == Slot)
                    E.StaticClass = D.Class;
        // The Result slot takes the function's result class.
        if (Slot == FCurrent->ResultSlot)
            E.StaticClass = FCurrent->ResultClass;
    }

    void MakeConst(TExpr& E, Variant Value) {
        E.Kind = TExprKind::Const;
        E.Value = std::move(Value);
        // Children are dropped so every later walk sees the constant as a leaf.
        E.Left.reset();
        E.Right.reset();
        E.Args.clear();
    }

    void CheckArity(const TExpr& At, const std::string& Name, std::size_t Given, int Min, int Max) {
        // Too many is checked first, so a count outside both bounds is reported as too many.
        if (static_cast<int>(Given) > Max)
            FailAt(At.Line, At.Col, "Too many parameters for method " + Quoted(Name));
        if (static_cast<int>(Given) < Min)
            FailAt(At.Line, At.Col, "Not enough parameters for method " + Quoted(Name));
    }

    void ResolveArgs(std::vector<std::unique_ptr<TExpr>>& Args) {
        for (auto& A : Args)
            ResolveExpr(A);
    }

    void MakeUserCall(TExpr& E, TFunctionDecl* F, const std::string& Name) {
        // User routines take exactly their parameter count; a routine with parameters named
        // without parentheses fails with "Not enough parameters".
        CheckArity(E, Name, E.Args.size(), static_cast<int>(F->Params.size()),
                   static_cast<int>(F->Params.size()));
        E.Kind = TExprKind::UserCall;
        E.Function = F;
        E.StaticClass = F->ResultClass;
        // The callee name node is dropped; Args keep the arguments.
        E.Left.reset();
    }

    void MakeBuiltinCall(TExpr& E, const TScriptBuiltin* B, const std::string& Name) {
        CheckArity(E, Name, E.Args.size(), B->MinArgs, B->MaxArgs);
        // Bit i of VarArgs marks argument i as written by the builtin, so it must be a variable,
        // an element or a writable property: with VarArgs 2 the second argument must be one.
        for (std::size_t i = 0; i < E.Args.size(); ++i)
            if (B->VarArgs & (1u << i)) {
                const TExpr& A = *E.Args[i];
                if (A.Kind != TExprKind::Local && A.Kind != TExprKind::Global &&
                    A.Kind != TExprKind::IndexGet &&
                    !(A.Kind == TExprKind::PropertyGet && A.Property->Setter))
                    FailAt(A.Line, A.Col, "Variable required");
                // An element also needs an assignable base.
                if (A.Kind == TExprKind::IndexGet)
                    CheckAssignable(A);
            }
        E.Kind = TExprKind::BuiltinCall;
        E.Builtin = B;
        E.Left.reset();
    }

    // A name on its own: a variable, a constant, an object, or a call without arguments.
    void ResolveName(TExpr& E) {
        // Search order is locals, local constants, globals, global constants, user routines,
        // registry objects, registry constants, builtins and builtin constants; an earlier kind
        // hides a later one with the same name.
        std::string L = ScriptLowerName(E.Name);
        if (FCurrent) {
            auto It = FLocals.find(L);
            if (It != FLocals.end())
                return MakeLocal(E, It->second);
            auto C = FLocalConsts.find(L);
            if (C != FLocalConsts.end())
                return MakeConst(E, C->second);
        }
        auto G = FGlobals.find(L);
        if (G != FGlobals.end()) {
            E.Kind = TExprKind::Global;
            E.Slot = G->second->Slot;
            E.SlotType = G->second->Type;
            E.StaticClass = G->second->Class;
            return;
        }
        auto GC = FGlobalConsts.find(L);
        if (GC != FGlobalConsts.end())
            return MakeConst(E, GC->second);
        auto F = FFunctions.find(L);
        if (F != FFunctions.end())
            return MakeUserCall(E, F->second, E.Name);
        // A negative index means the registry has no object of this name.
        int Object = R.FindObject(E.Name);
        if (Object >= 0) {
            E.Kind = TExprKind::ObjectSlot;
            E.Slot = Object;
            E.StaticClass = R.ObjectClass(Object);
            return;
        }
        if (const Variant* V = R.FindConstant(E.Name))
            return MakeConst(E, *V);
        if (const TScriptBuiltin* B = FindScriptBuiltin(E.Name))
            return MakeBuiltinCall(E, B, E.Name);
        if (const Variant* V = FindScriptBuiltinConstant(E.Name))
            return MakeConst(E, *V);
        FailAt(E.Line, E.Col, "Undeclared identifier: " + Quoted(E.Name));
    }

    // Obj.Name, Obj.Name(Args) or Obj.Name[Args] on an object of a known class.
    void ResolveMember(TExpr& E, std::unique_ptr<TExpr> Object, const std::string& Name, bool Parens,
                       bool Indexed) {
        // Untyped (Variant) values have no static class, so any member on them fails as unknown.
        // Order: a call on a method, then a property whose indexed form matches, then a method
        // named without parentheses (taking zero arguments), then count or unknown-member errors.
        const TScriptClass* C = Object->StaticClass;
        const TScriptProperty* Prop = C ? C->FindProperty(Name) : nullptr;
        const TScriptMethod* Method = C ? C->FindMethod(Name) : nullptr;
        if (Parens && Method && !Indexed) {
            CheckArity(E, Name, E.Args.size(), Method->ArgCount, Method->ArgCount);
            E.Kind = TExprKind::MethodCall;
            E.Method = Method;
            E.StaticClass = Method->ResultClass;
        } else if (Prop && (Parens || Indexed) == (Prop->IndexCount > 0)) {
            CheckArity(E, Name, E.Args.size(), Prop->IndexCount, Prop->IndexCount);
            E.Kind = TExprKind::PropertyGet;
            E.Property = Prop;
            E.StaticClass = Prop->ValueClass;
        } else if (!Parens && !Indexed && Method) {
            CheckArity(E, Name, 0, Method->ArgCount, Method->ArgCount);
            E.Kind = TExprKind::MethodCall;
            E.Method = Method;
            E.StaticClass = Method->ResultClass;
        } else if (Prop) {
            FailAt(E.Line, E.Col,
                   std::string(Parens || Indexed ? "Too many" : "Not enough") + " parameters for method " +
                       Quoted(Name));
        } else if (Parens) {
            FailAt(E.Line, E.Col, "Unknown member method: " + Quoted(Name));
        } else {
            FailAt(E.Line, E.Col, "Unknown member identifier: " + Quoted(Name));
        }
        // The resolved object becomes the left child of the resolved node.
        E.Left = std::move(Object);
    }

    void ResolveExpr(std::unique_ptr<TExpr>& Node) {
        ResolveNode(Node);
        // The type is read after the node's kind is final; children got theirs in their own
        // ResolveExpr.
        Node->ValueType = ValueTypeOf(*Node);
    }

    // The type every value of a resolved node has, where the node's form decides it: variables of a declared
    // type (their slots only ever hold that kind), constants, comparisons, and operators on such values.
    static TScriptType ValueTypeOf(const TExpr& E) {
        switch (E.Kind) {
        case TExprKind::Const:
            switch (E.Value.Kind()) {
            case VariantKind::Boolean:
                return TScriptType::Boolean;
            case VariantKind::Integer:
                return TScriptType::Integer;
            case VariantKind::Int64:
                return TScriptType::Int64;
            case VariantKind::Double:
                return TScriptType::Double;
            case VariantKind::DateTime:
                return TScriptType::DateTime;
            case VariantKind::String:
                return TScriptType::String;
            default:
                return TScriptType::Variant;
            }
        case TExprKind::Local:
        case TExprKind::Global:
            // Object slots report Variant.
            return E.SlotType == TScriptType::Object ? TScriptType::Variant : E.SlotType;
        case TExprKind::UserCall:
            return E.Function->IsFunction && E.Function->ResultType != TScriptType::Object
                       ? E.Function->ResultType
                       : TScriptType::Variant;
        case TExprKind::Binary:
            switch (E.Op) {
            case VariantOp::Equal:
            case VariantOp::NotEqual:
            case VariantOp::Less:
            case VariantOp::Greater:
            case VariantOp::LessEqual:
            case VariantOp::GreaterEqual:
            case VariantOp::In:
                return TScriptType::Boolean;
            case VariantOp::Add:
            case VariantOp::Subtract:
            case VariantOp::Multiply:
                // Only add, subtract and multiply of two Integers stay Integer; division and the
                // others give Variant.
                if (E.Left->ValueType == TScriptType::Integer && E.Right->ValueType == TScriptType::Integer)
                    return TScriptType::Integer;
                return TScriptType::Variant;
            default:
                return TScriptType::Variant;
            }
        case TExprKind::Unary:
            if (E.UnaryOp == TUnaryOp::Not && E.Left->ValueType == TScriptType::Boolean)
                return TScriptType::Boolean;
            if (E.UnaryOp == TUnaryOp::Negate && E.Left->ValueType == TScriptType::Integer)
                return TScriptType::Integer;
            return TScriptType::Variant;
        case TExprKind::AndThen:
        case TExprKind::OrElse:
            if (E.Left->ValueType == TScriptType::Boolean && E.Right->ValueType == TScriptType::Boolean)
                return TScriptType::Boolean;
            return TScriptType::Variant;
        default:
            return TScriptType::Variant;
        }
    }

    // Takes the owning pointer because unary plus replaces the node with its operand.
    void ResolveNode(std::unique_ptr<TExpr>& Node) {
        TExpr& E = *Node;
        switch (E.Kind) {
        case TExprKind::Literal:
            // The parser already stored the literal's value.
            E.Kind = TExprKind::Const;
            return;
        case TExprKind::Name:
            return ResolveName(E);
        case TExprKind::Member: {
            auto Object = std::move(E.Left);
            // The object is resolved first so its static class is known when the member is looked
            // up.
            ResolveExpr(Object);
            return ResolveMember(E, std::move(Object), E.Name, false, false);
        }
        case TExprKind::Call: {
            // Arguments are resolved before the callee.
            ResolveArgs(E.Args);
            TExpr& Callee = *E.Left;
            if (Callee.Kind == TExprKind::Member) {
                auto Object = std::move(Callee.Left);
                std::string Name = Callee.Name;
                // The call takes the member name's position for its errors.
                E.Line = Callee.Line;
                E.Col = Callee.Col;
                ResolveExpr(Object);
                return ResolveMember(E, std::move(Object), Name, true, false);
            }
            std::string Name = Callee.Name;
            std::string L = ScriptLowerName(Name);
            auto F = FFunctions.find(L);
            // A user routine wins unless a local of the same name hides it; a builtin is tried
            // only when no local or global has the name.
            if (F != FFunctions.end() && !(FCurrent && FLocals.count(L)))
                return MakeUserCall(E, F->second, Name);
            if (!(FCurrent && FLocals.count(L)) && !FGlobals.count(L)) {
                if (const TScriptBuiltin* B = FindScriptBuiltin(Name))
                    return MakeBuiltinCall(E, B, Name);
            }
            // Resolving the callee reports "Undeclared identifier" for an unknown name; otherwise
            // it is a variable or constant with arguments, and the call is a syntax error.
            ResolveExpr(E.Left);
            FailAt(E.Line, E.Col, "Syntax error");
        }
        case TExprKind::Index: {
            ResolveArgs(E.Args);
            // "Obj.Items[i]" on an indexed property becomes one property read with the indexes as
            // arguments; otherwise the member is resolved alone and the index applies to its
            // value.
            if (E.Left->Kind == TExprKind::Member) {
                auto Object = std::move(E.Left->Left);
                std::string Name = E.Left->Name;
                ResolveExpr(Object);
                const TScriptClass* C = Object->StaticClass;
                const TScriptProperty* Prop = C ? C->FindProperty(Name) : nullptr;
                if (Prop && Prop->IndexCount > 0) {
                    E.Line = E.Left->Line;
                    E.Col = E.Left->Col;
                    return ResolveMember(E, std::move(Object), Name, false, true);
                }
                // The object is put back only to be moved out again as the member's object
                // argument below.
                E.Left->Left = std::move(Object);
                auto Member = std::move(E.Left);
                ResolveMember(*Member, std::move(Member->Left), Name, false, false);
                E.Left = std::move(Member);
            } else {
                ResolveExpr(E.Left);
            }
            E.Kind = TExprKind::IndexGet;
            return;
        }
        case TExprKind::Unary: {
            ResolveExpr(E.Left);
            // Unary plus is removed: Node now owns the operand, and E refers to the destroyed
            // node, so nothing may use it after this.
            if (E.UnaryOp == TUnaryOp::Plus) {
                auto Operand = std::move(E.Left);
                Node = std::move(Operand);
                return;
            }
            // E.g. "-5" becomes Const -5; if folding raises, the Unary node stays.
            if (E.Left->Kind == TExprKind::Const)
                TryFold(E, [&] {
                    return E.UnaryOp == TUnaryOp::Not ? VarNot(E.Left->Value) : VarNegate(E.Left->Value);
                });
            return;
        }
        case TExprKind::Binary: {
            ResolveExpr(E.Left);
            ResolveExpr(E.Right);
            // E.g. "2 * 3" becomes Const 6; an operation that raises while folding stays a Binary
            // node and raises when the script runs.
            if (E.Left->Kind == TExprKind::Const && E.Right->Kind == TExprKind::Const) {
                TryFold(E, [&] { return VarBinaryOp(E.Op, E.Left->Value, E.Right->Value); });
                if (E.Kind == TExprKind::Const)
                    return;
            }
            // Only unfolded and/or become the short-circuit kinds; folded ones are already
            // constants.
            if (E.Op == VariantOp::And)
                E.Kind = TExprKind::AndThen;
            else if (E.Op == VariantOp::Or)
                E.Kind = TExprKind::OrElse;
            return;
        }
        case TExprKind::SetLiteral: {
            ResolveArgs(E.Args);
            // An all-constant set becomes one constant array, e.g. "[1, 2, 3]"; "[]" has no
            // elements and so also becomes a constant (empty) array.
            E.Kind = TExprKind::ArrayOf;
            bool AllConst = true;
            for (auto& A : E.Args)
                AllConst = AllConst && A->Kind == TExprKind::Const;
            if (AllConst) {
                std::vector<Variant> Values;
                for (auto& A : E.Args)
                    Values.push_back(A->Value);
                MakeConst(E, Variant::ArrayOf(std::move(Values)));
            }
            return;
        }
        default:
            // Kinds produced by resolving are left as they are.
            return; // already resolved
        }
    }

    // Folds a constant operation; one that raises is left to raise when the script runs.
    template <typename TFold> void TryFold(TExpr& E, TFold&& Fold) {
        try {
            Variant V = Fold();
            // The node changes only after Fold returns a value.
            MakeConst(E, std::move(V));
        } catch (const Exception&) {
        }
    }
};

} // namespace

// The default value of the variant kind that ScriptTypeKind maps Type to.
Variant ScriptDefaultValue(TScriptType Type) {
    return VarDefaultValue(ScriptTypeKind(Type));
}

// May throw an Exception when Value cannot become the kind; ResolveInit reports that as a compile
// error.
Variant ScriptCoerce(TScriptType Type, Variant Value) {
    return VarCoerce(ScriptTypeKind(Type), std::move(Value));
}

// On failure the program may already be partly resolved, with some nodes rewritten.
bool ResolveScript(TScriptProgram& Program, const TScriptRegistry& Registry, TScriptCompileErrorInfo& Error) {
    try {
        TResolver(Program, Registry).Run();
        return true;
    } catch (const TResolveFailure& F) {
        Error = F.Info;
        return false;
    }
}

bool ResolveWatchExpression(std::unique_ptr<TExpr>& Expression, const TScriptProgram& Program,
                            const TFunctionDecl* Frame, const TScriptRegistry& Registry,
                            TScriptCompileErrorInfo& Error) {
    try {
        // The resolver reads the program's declarations only; the expression is the one node it changes.
        TResolver(const_cast<TScriptProgram&>(Program), Registry).ResolveWatch(Expression, Frame);
        return true;
    } catch (const TResolveFailure& F) {
        Error = F.Info;
        return false;
    }
}

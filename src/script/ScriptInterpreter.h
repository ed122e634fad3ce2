// The script interpreter: runs a resolved syntax tree; frames, statements, expressions, assignments.
#pragma once

#include "script/ScriptEngine.h"

#include <cstdint>
#include <functional>

//! Runs the resolved program of one engine; state between runs is only the global variables.
class TScriptEngine::TInterpreter {
public:
    explicit TInterpreter(TScriptEngine& Engine) : FEngine(Engine) {}

    //! Sets the global variables to their initial values and runs the main statements.
    void RunMain(const TScriptProgram& Program);
    //! Runs a script function with arguments and gives its result.
    Variant Call(const TFunctionDecl& Function, std::span<const Variant> Args);
    //! Prepares a run started from outside (clears frames left by an earlier failure).
    void BeginRun(const TScriptProgram& Program);

    //! The value of a resolved expression in the running frame.
    Variant EvalInFrame(const TExpr& E);
    //! The script function running now; null in the main statements.
    const TFunctionDecl* RunningFunction() const noexcept { return FFunction; }
    //! True while OnStatement is being called.
    bool InStatementHook() const noexcept { return FInHook; }

    int Line = 0; //!< 1-based line of the statement or call running now
    int Col = 0;  //!< 1-based column of the statement or call running now

    std::int64_t MaxStatements = 0;  //!< statements one run may execute
    bool OutOfStatements = false;    //!< the last run was stopped because it used up MaxStatements
    std::function<bool()> Cancelled; //!< asked now and then whether to stop the run

private:
    enum class TFlow { Normal, Break, Continue, Exit };

    TScriptEngine& FEngine;
    std::vector<Variant> FGlobals;   // global variables by slot
    std::vector<Variant> FStack;     // frames of the running script functions
    std::size_t FBase = 0;           // first slot of the running function's frame
    int FDepth = 0;                  // nesting of script function calls
    std::uintptr_t FStackTop = 0;    // the machine stack's position at the outermost call of the run
    std::uintptr_t FStackBudget = 0; // the machine stack the run's nested calls may take below FStackTop
    bool FGlobalsReady = false;      // globals initialised for the current program
    // The statement budget: FTicks counts down the statements of the current slice; when it runs out, Tick
    // adds the slice to FSpent, asks whether to stop and starts the next slice.
    std::int64_t FTicks = 0;
    std::int64_t FSpent = 0;
    bool FStopped = false; // the run was stopped; a script's try/except does not catch that
    const TFunctionDecl* FFunction = nullptr; // the script function running now
    bool FInHook = false;                     // OnStatement is being called

    void NotifyStatement(const TStmt& S);

    void Count() {
        if (--FTicks < 0)
            Tick();
    }
    void Tick();
    void ResetBudget();

    TFlow Exec(const TStmt& S);
    TFlow ExecList(const std::vector<std::unique_ptr<TStmt>>& List);
    Variant Eval(const TExpr& E);
    //! The value of E: in place for a constant, a variable or a named object, else evaluated into Temp. A
    //! variable's place stays valid only while nothing else is evaluated.
    const Variant& Ref(const TExpr& E, Variant& Temp);
    //! The truth value of a condition, without making a Variant where the node gives a Boolean.
    bool Test(const TExpr& E);
    //! The answer of a comparison node.
    bool Compare(const TExpr& E);
    Variant EvalBinary(const TExpr& E);
    void* ObjectOf(const TExpr& E, bool& Assigned);
    void Assign(const TExpr& Target, Variant Value);
    void* SelfOf(const Variant& Object) const;
    void At(const TExpr& E) {
        Line = E.Line;
        Col = E.Col;
    }
};

/*
 * Implements the registry's case-insensitive tables of classes, members, constants and named
 * objects, and the engine that compiles a source against a registry and runs it through its
 * interpreter. Each table keeps its entries in a container plus a map from the lower-cased name to
 * the entry's index, so adding a name again overwrites that entry in place. Registry changes that
 * can alter compilation raise a generation counter, and Compile compares it with the generation
 * recorded at its last attempt to decide whether to parse and resolve again. Runs go through
 * Guarded, which passes errors to OnRuntimeError before rethrowing them.
 */
#include "script/ScriptEngine.h"

#include "script/ScriptInterpreter.h"
#include "script/ScriptLexer.h"
#include "script/ScriptResolver.h"

TScriptMethod& TScriptClass::AddMethod(const std::string& Name, int ArgCount, TScriptMethodCallback Callback,
                                       const TScriptClass* ResultClass) {
    std::string Lower = ScriptLowerName(Name);
    auto It = FMethodIndex.find(Lower);
    if (It == FMethodIndex.end()) {
        // The index is the deque size before the push, so it names the new entry; a repeated name
        // skips this and overwrites the existing entry, keeping pointers from FindMethod on the
        // same entry.
        It = FMethodIndex.emplace(Lower, FMethods.size()).first;
        FMethods.emplace_back();
    }
    // Adding or replacing a member does not raise the registry generation, so an engine already
    // compiled will not recompile on its own.
    TScriptMethod& M = FMethods[It->second];
    M.Name = Name;
    M.ArgCount = ArgCount;
    M.Callback = std::move(Callback);
    M.ResultClass = ResultClass;
    return M;
}

TScriptProperty& TScriptClass::AddProperty(const std::string& Name, int IndexCount, VariantKind ValueKind,
                                           TScriptGetter Getter, TScriptSetter Setter) {
    std::string Lower = ScriptLowerName(Name);
    auto It = FPropertyIndex.find(Lower);
    if (It == FPropertyIndex.end()) {
        It = FPropertyIndex.emplace(Lower, FProperties.size()).first;
        FProperties.emplace_back();
    }
    TScriptProperty& P = FProperties[It->second];
    P.Name = Name;
    P.IndexCount = IndexCount;
    P.ValueKind = ValueKind;
    // Cleared so that redefining a former object property through AddProperty drops its old class;
    // AddObjectProperty sets it again afterwards.
    P.ValueClass = nullptr;
    P.Getter = std::move(Getter);
    P.Setter = std::move(Setter);
    return P;
}

TScriptProperty& TScriptClass::AddObjectProperty(const std::string& Name, int IndexCount,
                                                 const TScriptClass* ValueClass, TScriptGetter Getter,
                                                 TScriptSetter Setter) {
    TScriptProperty& P =
        AddProperty(Name, IndexCount, VariantKind::Object, std::move(Getter), std::move(Setter));
    P.ValueClass = ValueClass;
    return P;
}

const TScriptMethod* TScriptClass::FindMethod(std::string_view Name) const {
    auto It = FMethodIndex.find(ScriptLowerName(Name));
    return It == FMethodIndex.end() ? nullptr : &FMethods[It->second];
}

const TScriptProperty* TScriptClass::FindProperty(std::string_view Name) const {
    auto It = FPropertyIndex.find(ScriptLowerName(Name));
    return It == FPropertyIndex.end() ? nullptr : &FProperties[It->second];
}

std::vector<std::string> TScriptClass::MemberNames() const {
    std::vector<std::string> Names;
    for (const TScriptMethod& M : FMethods)
        Names.push_back(M.Name);
    for (const TScriptProperty& P : FProperties)
        Names.push_back(P.Name);
    return Names;
}

std::vector<std::string> TScriptRegistry::ConstantNames() const {
    std::vector<std::string> Names;
    for (const auto& [Name, Value] : FConstants)
        Names.push_back(Name);
    return Names;
}

TScriptClass& TScriptRegistry::DefineClass(const std::string& Name) {
    std::string Lower = ScriptLowerName(Name);
    auto It = FClassIndex.find(Lower);
    // An existing class is returned unchanged and without a generation change; only a new class
    // raises it.
    if (It != FClassIndex.end())
        return FClasses[It->second];
    FClassIndex.emplace(Lower, FClasses.size());
    FClasses.emplace_back(Name);
    ++FGeneration;
    return FClasses.back();
}

const TScriptClass* TScriptRegistry::FindClass(std::string_view Name) const {
    auto It = FClassIndex.find(ScriptLowerName(Name));
    return It == FClassIndex.end() ? nullptr : &FClasses[It->second];
}

void TScriptRegistry::AddConstant(const std::string& Name, const Variant& Value) {
    std::string Lower = ScriptLowerName(Name);
    auto It = FConstants.find(Lower);
    // Re-adding an identical value leaves the generation alone, so engines compiled against it
    // stay compiled.
    if (It != FConstants.end() && It->second.Identical(Value))
        return;
    FConstants[Lower] = Value;
    ++FGeneration;
}

const Variant* TScriptRegistry::FindConstant(std::string_view Name) const {
    auto It = FConstants.find(ScriptLowerName(Name));
    return It == FConstants.end() ? nullptr : &It->second;
}

int TScriptRegistry::DeclareObject(const std::string& Name, const TScriptClass* Class) {
    std::string Lower = ScriptLowerName(Name);
    auto It = FObjectIndex.find(Lower);
    if (It != FObjectIndex.end()) {
        TObjectDecl& D = FObjects[static_cast<std::size_t>(It->second)];
        // Redeclaring with the same class changes nothing; only a different class raises the
        // generation. The name stays as first declared.
        if (D.Class != Class) {
            D.Class = Class;
            ++FGeneration;
        }
        return It->second;
    }
    int Slot = static_cast<int>(FObjects.size());
    FObjects.push_back({Name, Class, {}});
    FObjectIndex.emplace(Lower, Slot);
    ++FGeneration;
    return Slot;
}

void TScriptRegistry::SetObjectCpp(std::string_view Name, std::string Code) {
    int Slot = FindObject(Name);
    // Only declared objects can get a C++ expression.
    if (Slot < 0)
        throw EScriptError("Object '" + std::string(Name) + "' is not declared");
    FObjects[static_cast<std::size_t>(Slot)].Cpp = std::move(Code);
}

int TScriptRegistry::FindObject(std::string_view Name) const {
    auto It = FObjectIndex.find(ScriptLowerName(Name));
    return It == FObjectIndex.end() ? -1 : It->second;
}

TScriptEngine::TScriptEngine() : TScriptEngine(std::make_shared<TScriptRegistry>()) {}

TScriptEngine::TScriptEngine(std::shared_ptr<TScriptRegistry> Registry)
    : FRegistry(std::move(Registry)), FInterpreter(std::make_unique<TInterpreter>(*this)) {
    // The default limits are copied, so later changes to ScriptDefaultRunLimits do not reach an
    // engine already built.
    SetRunLimits(ScriptDefaultRunLimits());
}

TScriptEngine::~TScriptEngine() = default;

void TScriptEngine::AddObject(const std::string& Name, const TScriptClass* Class, void* Object) {
    int Slot = FRegistry->DeclareObject(Name, Class);
    // Slots come from the registry, which other engines may share, so this engine's table can be
    // shorter than ObjectCount; it grows to Slot + 1, leaving unbound slots as Unassigned.
    if (FObjects.size() <= static_cast<std::size_t>(Slot))
        FObjects.resize(static_cast<std::size_t>(Slot) + 1);
    FObjects[static_cast<std::size_t>(Slot)] = Object ? Variant::Object(Object, Class) : Variant();
}

void TScriptEngine::SetSource(std::string Source) {
    // The same text keeps its compiled program or its failed state; a failing text set again is
    // not retried here.
    if (Source == FSource && FState != TState::NotCompiled)
        return;
    FSource = std::move(Source);
    FState = TState::NotCompiled;
    FProgram.reset();
    FCompileError = {};
}

void TScriptEngine::SetSourceLines(const std::vector<std::string>& Lines) {
    std::string Text;
    // The break goes only between lines: {"a", "b"} gives "a\nb", and an empty list gives an empty
    // source.
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (i)
            Text += '\n';
        Text += Lines[i];
    }
    SetSource(std::move(Text));
}

bool TScriptEngine::ReportCompileError() {
    // Raise starts true, so without a handler, or when the handler leaves it set, the error is
    // thrown; false is returned only when the handler clears it.
    bool Raise = true;
    if (OnCompileError)
        OnCompileError(FCompileError.Message, FCompileError.Line, FCompileError.Col, Raise);
    if (Raise)
        throw EScriptCompileError(FCompileError.Message, FCompileError.Line, FCompileError.Col);
    return false;
}

bool TScriptEngine::Compile() {
    // A registry change since the last attempt forces a new compile, even of a text that failed,
    // for example after a constant the script used was added.
    if (FState != TState::NotCompiled && FCompiledGeneration == FRegistry->Generation()) {
        if (FState == TState::Compiled)
            return true;
        return ReportCompileError(); // a failed text is reported again, not compiled again
    }
    FProgram.reset();
    FCompileError = {};
    auto Program = std::make_unique<TScriptProgram>();
    // Recorded before parsing so a failure is also tied to this generation.
    FCompiledGeneration = FRegistry->Generation();
    if (!ParseScript(FSource, *Program, FCompileError) ||
        !ResolveScript(*Program, *FRegistry, FCompileError)) {
        FState = TState::Failed;
        return ReportCompileError();
    }
    FProgram = std::move(Program);
    FState = TState::Compiled;
    return true;
}

// Compile errors and aborts pass through without the event; other Exceptions are reported with the
// interpreter's position and rethrown unchanged; standard exceptions are wrapped in EScriptError,
// reported and thrown in that form.
template <typename TRun> Variant TScriptEngine::Guarded(TRun&& Run) {
    try {
        return Run();
    } catch (const EScriptCompileError&) {
        throw;
    } catch (const EScriptAbort&) {
        throw;
    } catch (const Exception& E) {
        if (OnRuntimeError)
            OnRuntimeError(E.ClassName(), E.Message(), FInterpreter->Line, FInterpreter->Col);
        throw;
    } catch (const std::exception& E) {
        EScriptError Wrapped(E.what());
        if (OnRuntimeError)
            OnRuntimeError(Wrapped.ClassName(), Wrapped.Message(), FInterpreter->Line, FInterpreter->Col);
        throw Wrapped;
    }
}

void TScriptEngine::RunMain() {
    if (!Compile())
        return;
    // Reset so an error before the first statement reports 0,0 rather than the position of an
    // earlier run.
    FInterpreter->Line = FInterpreter->Col = 0;
    Guarded([&] {
        FInterpreter->RunMain(*FProgram);
        return Variant();
    });
}

int TScriptEngine::FindFunction(std::string_view Name) {
    if (!Compile())
        return -1;
    // Linear search on lower-cased names; the first match wins.
    std::string Lower = ScriptLowerName(Name);
    for (std::size_t i = 0; i < FProgram->Functions.size(); ++i)
        if (ScriptLowerName(FProgram->Functions[i]->Name) == Lower)
            return static_cast<int>(i);
    return -1;
}

Variant TScriptEngine::CallFunction(std::string_view Name, std::span<const Variant> Args) {
    int Index = FindFunction(Name);
    // A missing function in a compiled script raises through Guarded so the error event fires; a
    // compile failure whose Raise was cleared returns Unassigned instead.
    if (Index < 0 && FState == TState::Compiled) {
        FInterpreter->Line = FInterpreter->Col = 0;
        return Guarded(
            [&]() -> Variant { throw EScriptError("Function '" + std::string(Name) + "' not found"); });
    }
    if (Index < 0)
        return Variant();
    return CallFunction(Index, Args);
}

Variant TScriptEngine::CallFunction(int Index, std::span<const Variant> Args) {
    if (!Compile())
        return Variant();
    FInterpreter->Line = FInterpreter->Col = 0;
    return Guarded([&]() -> Variant {
        // Checked inside Guarded so a bad index or argument count also reaches the error event.
        if (Index < 0 || static_cast<std::size_t>(Index) >= FProgram->Functions.size())
            throw EScriptError("Function not found");
        const TFunctionDecl& F = *FProgram->Functions[static_cast<std::size_t>(Index)];
        if (Args.size() != F.Params.size())
            throw EScriptError("Wrong number of arguments for '" + F.Name + "'");
        // BeginRun is called on the program before each function call.
        FInterpreter->BeginRun(*FProgram);
        return FInterpreter->Call(F, Args);
    });
}

Variant TScriptEngine::Evaluate(const std::string& Text) {
    // Allowed only while the interpreter is inside the statement hook and a program exists.
    if (!FInterpreter->InStatementHook() || !FProgram)
        throw EScriptError("Evaluate is allowed only while a run is paused");
    // The expression parses as the value of an assignment, the only statement of a script of its own.
    TScriptProgram Probe;
    TScriptCompileErrorInfo Error;
    // The parentheses keep the text inside one expression: "X + 1" becomes "__Watch := (X + 1)". A
    // text such as "1); Y := (2" still parses, but as two statements, which the check below
    // refuses.
    const bool Parsed = ParseScript("__Watch := (" + Text + ")", Probe, Error);
    // This message is passed on as it is instead of the general "Cannot evaluate".
    if (!Parsed && Error.Message == "Expression too complex")
        throw EScriptError(Error.Message);
    if (!Parsed || !Probe.Main || Probe.Main->Body.size() != 1 ||
        Probe.Main->Body[0]->Kind != TStmtKind::Assign || !Probe.Functions.empty() ||
        !Probe.Globals.empty() || !Probe.Consts.empty())
        throw EScriptError("Cannot evaluate: " + Text);
    // Only the assignment's right side is kept; it is resolved against the paused function's frame
    // and evaluated there.
    std::unique_ptr<TExpr> Expression = std::move(Probe.Main->Body[0]->Value);
    if (!ResolveWatchExpression(Expression, *FProgram, FInterpreter->RunningFunction(), *FRegistry, Error))
        throw EScriptError(Error.Message);
    return FInterpreter->EvalInFrame(*Expression);
}

TScriptRunLimits& ScriptDefaultRunLimits() {
    // One static instance, created on first use and shared by every engine that starts from it.
    static TScriptRunLimits Limits;
    return Limits;
}

void TScriptEngine::SetRunLimits(const TScriptRunLimits& Limits) {
    // The limits are copied into the interpreter; RunLimits gives back a copy, so editing it
    // changes nothing until SetRunLimits is called.
    FInterpreter->MaxStatements = Limits.MaxStatements;
    FInterpreter->Cancelled = Limits.Cancelled;
}

TScriptRunLimits TScriptEngine::RunLimits() const {
    return {FInterpreter->MaxStatements, FInterpreter->Cancelled};
}

bool TScriptEngine::RanOutOfStatements() const noexcept {
    return FInterpreter->OutOfStatements;
}

int TScriptEngine::CurrentLine() const noexcept {
    return FInterpreter->Line;
}

int TScriptEngine::CurrentCol() const noexcept {
    return FInterpreter->Col;
}

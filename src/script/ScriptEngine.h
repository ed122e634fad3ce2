// The script engine: host classes, objects and constants; compiling a script; running it; error events.
#pragma once

#include "script/ScriptAst.h"
#include "script/ScriptParser.h"
#include "script/runtime/ScriptRtl.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TScriptEngine;

//! A script did not compile; the message is the one the compile-error event received.
class EScriptCompileError : public Exception {
public:
    EScriptCompileError(const std::string& Message, int Line, int Col)
        : Exception(Message), FLine(Line), FCol(Col) {}
    const char* ClassName() const noexcept override { return "EScriptCompileError"; }
    //! 1-based line of the error.
    int Line() const noexcept { return FLine; }
    //! 1-based column of the error.
    int Col() const noexcept { return FCol; }

private:
    int FLine;
    int FCol;
};

//! Thrown from TScriptEngine::OnStatement to end a run (a debugger's Stop): no run-time error event is sent
//! and a script's try blocks do not catch it.
VALDRIX_DECLARE_EXCEPTION(EScriptAbort, Exception);

//! A method of a host class: called with the engine, the object and the arguments.
using TScriptMethodCallback =
    std::function<Variant(TScriptEngine& Engine, void* Self, std::span<Variant> Args)>;
//! The getter of a property: called with the engine, the object and the index arguments.
using TScriptGetter = std::function<Variant(TScriptEngine& Engine, void* Self, std::span<Variant> Index)>;
//! The setter of a property: called with the engine, the object, the index arguments and the new value.
using TScriptSetter =
    std::function<void(TScriptEngine& Engine, void* Self, std::span<Variant> Index, const Variant& Value)>;

//! What a host member becomes in rules compiled to C++: an expression the host layer writes.
//! In Code, $0 stands for the object's C++ expression, $1 to $9 for the arguments or index values (each a
//! `Variant`, evaluated left to right beforehand) and, in a property's setter, $v for the new value. An
//! argument may also be taken converted: $s1 as text (`AsString`), $t1 as a `std::string_view` of that text
//! (valid for the call), $i1 as `std::int32_t` (`AsInteger`),
//! $l1 as `std::int64_t` (`AsInt64`), $d1 as `double` (`AsDouble`), $b1 as `bool` (`AsBoolean`); the emitter
//! then skips the Variant where it already holds the value in that type.
struct TScriptCppForm {
    std::string Code;  //!< the C++ expression; empty when the member has no compiled form
    bool Void = false; //!< the expression gives no value (a procedure): Unassigned where a value is read
    //! What Code gives: Unassigned a `Variant` of any kind; String a `Variant` that always holds a String;
    //! Boolean a `bool`; Integer a `std::int32_t`; Int64 a `std::int64_t`; Double a `double`; DateTime a
    //! `double` of days.
    VariantKind Result = VariantKind::Unassigned;
    //! For a read without arguments giving a String: the C++ expression that reads the same bytes as a
    //! `std::string_view`, with the same side effects in the same order (empty: none). Used where the value
    //! goes straight into a view argument and nothing after it can change what the view points at.
    std::string View = {};
};

//! A registered method.
struct TScriptMethod {
    std::string Name;                          //!< as registered
    int ArgCount = 0;                          //!< exact number of arguments
    TScriptMethodCallback Callback;            //!< the implementation
    const TScriptClass* ResultClass = nullptr; //!< the class of an object result, else null
    TScriptCppForm Cpp;                        //!< the call in compiled rules
};

//! A registered property.
struct TScriptProperty {
    std::string Name;                                //!< as registered
    int IndexCount = 0;                              //!< number of index arguments
    VariantKind ValueKind = VariantKind::Unassigned; //!< the kind of value it gives (Unassigned: any)
    const TScriptClass* ValueClass = nullptr;        //!< the class of an object value, else null
    TScriptGetter Getter;                            //!< reads the value
    TScriptSetter Setter;                            //!< writes the value; empty for read-only
    TScriptCppForm Cpp;                              //!< the read in compiled rules
    TScriptCppForm CppSetter;                        //!< the write in compiled rules ($v the value)
    //! For a property without index arguments whose value needs neither the engine nor the object: reads it
    //! as Getter does, called by the interpreter with DirectContext in place of Getter (null: Getter only).
    Variant (*DirectRead)(const void* Context) = nullptr;
    //! What DirectRead is called with.
    const void* DirectContext = nullptr;
};

//! A host class scripts can use: methods and properties, names ignoring case.
class TScriptClass {
public:
    explicit TScriptClass(std::string Name) : FName(std::move(Name)) {}
    TScriptClass(const TScriptClass&) = delete;
    TScriptClass& operator=(const TScriptClass&) = delete;

    //! The class name as registered.
    const std::string& Name() const noexcept { return FName; }
    //! Adds (or replaces) a method with a fixed number of arguments.
    TScriptMethod& AddMethod(const std::string& Name, int ArgCount, TScriptMethodCallback Callback,
                             const TScriptClass* ResultClass = nullptr);
    //! Adds (or replaces) a property with IndexCount index arguments; read-only without a setter.
    TScriptProperty& AddProperty(const std::string& Name, int IndexCount, VariantKind ValueKind,
                                 TScriptGetter Getter, TScriptSetter Setter = {});
    //! Adds (or replaces) a property whose value is an object of ValueClass.
    TScriptProperty& AddObjectProperty(const std::string& Name, int IndexCount,
                                       const TScriptClass* ValueClass, TScriptGetter Getter,
                                       TScriptSetter Setter = {});
    //! The method of that name ignoring case, or null.
    const TScriptMethod* FindMethod(std::string_view Name) const;
    //! The property of that name ignoring case, or null.
    const TScriptProperty* FindProperty(std::string_view Name) const;
    //! The names of the methods, then of the properties, as registered (for completion lists).
    std::vector<std::string> MemberNames() const;
    //! Whether compiled rules hold an object of this class in a Variant (its C++ forms make and take one), so
    //! that script variables of the class can be compiled.
    bool CppHeldInVariant() const noexcept { return FCppHeldInVariant; }
    //! Sets CppHeldInVariant.
    void SetCppHeldInVariant(bool Value) noexcept { FCppHeldInVariant = Value; }

private:
    std::string FName;
    bool FCppHeldInVariant = false;
    std::deque<TScriptMethod> FMethods;      // stable addresses for compiled scripts
    std::deque<TScriptProperty> FProperties; // stable addresses for compiled scripts
    std::map<std::string, std::size_t> FMethodIndex;
    std::map<std::string, std::size_t> FPropertyIndex;
};

//! Classes, constants and object names shared by engines; one per rule set, many compiled scripts.
class TScriptRegistry {
public:
    //! The class of that name, created when new.
    TScriptClass& DefineClass(const std::string& Name);
    //! The class of that name ignoring case, or null.
    const TScriptClass* FindClass(std::string_view Name) const;
    //! Adds or replaces a named constant.
    void AddConstant(const std::string& Name, const Variant& Value);
    //! The constant of that name ignoring case, or null.
    const Variant* FindConstant(std::string_view Name) const;
    //! The names of the constants (for completion lists).
    std::vector<std::string> ConstantNames() const;
    //! Declares a named object of a class and gives its slot (the same slot when declared again).
    int DeclareObject(const std::string& Name, const TScriptClass* Class);
    //! The slot of a named object ignoring case, or -1.
    int FindObject(std::string_view Name) const;
    //! The class of the object in a slot.
    const TScriptClass* ObjectClass(int Slot) const { return FObjects[static_cast<std::size_t>(Slot)].Class; }
    //! The name of the object in a slot, as declared first.
    const std::string& ObjectName(int Slot) const { return FObjects[static_cast<std::size_t>(Slot)].Name; }
    //! Sets the C++ expression that stands for a declared named object in compiled rules.
    void SetObjectCpp(std::string_view Name, std::string Code);
    //! The C++ expression of the object in a slot in compiled rules (empty when not set).
    const std::string& ObjectCpp(int Slot) const { return FObjects[static_cast<std::size_t>(Slot)].Cpp; }
    //! Number of object slots.
    int ObjectCount() const noexcept { return static_cast<int>(FObjects.size()); }
    //! Grows with every change that can alter what a script compiles to.
    unsigned Generation() const noexcept { return FGeneration; }
    //! Marks a change made to a class after scripts were compiled against it.
    void Touch() noexcept { ++FGeneration; }

private:
    struct TObjectDecl {
        std::string Name;
        const TScriptClass* Class;
        std::string Cpp;
    };
    std::deque<TScriptClass> FClasses;
    std::map<std::string, std::size_t> FClassIndex;
    std::map<std::string, Variant> FConstants;
    std::vector<TObjectDecl> FObjects;
    std::map<std::string, int> FObjectIndex;
    unsigned FGeneration = 0;
};

//! A routine of the run-time library as the resolver binds it.
struct TScriptBuiltin {
    const char* Name;                         //!< the routine's name
    int MinArgs;                              //!< fewest arguments
    int MaxArgs;                              //!< most arguments
    unsigned VarArgs;                         //!< bit i set: argument i is a variable written back
    Variant (*Call)(std::span<Variant> Args); //!< the implementation
    const char* Cpp; //!< the call in compiled rules: $1.. the arguments, $2{text} text when $2 is left out
};

//! The routine of the run-time library of that name ignoring case, or null.
const TScriptBuiltin* FindScriptBuiltin(std::string_view Name);
//! The names of the routines of the run-time library (for completion lists).
std::vector<std::string> ScriptBuiltinNames();
//! The constant of the run-time library of that name ignoring case (True, Null, varString, ...), or null.
const Variant* FindScriptBuiltinConstant(std::string_view Name);

//! Receives a compile error; set Raise to false to stop the engine from raising it.
using TScriptCompileErrorEvent =
    std::function<void(const std::string& Message, int Line, int Col, bool& Raise)>;
//! Receives a run-time error before it passes on: the exception's class name and message and the position.
using TScriptRuntimeErrorEvent =
    std::function<void(const std::string& ClassName, const std::string& Message, int Line, int Col)>;

//! How long one run of a script may go on: a run that executes more statements, or that is cancelled, stops
//! with EScriptError "Script stopped: ...". Rules compiled to native code are not limited.
struct TScriptRunLimits {
    //! Statements (loop turns included) one run may execute: two orders of magnitude above the costliest
    //! rule.
    std::int64_t MaxStatements = 300'000'000;
    //! Asked every 65,536 statements; true stops the run (the window's cancel).
    std::function<bool()> Cancelled;
};

//! The limits every engine starts with; the program installs its cancel question here.
TScriptRunLimits& ScriptDefaultRunLimits();

//! Compiles one script against a registry and runs its main block or its functions.
class TScriptEngine {
public:
    //! An engine with a registry of its own.
    TScriptEngine();
    //! An engine sharing a registry with others.
    explicit TScriptEngine(std::shared_ptr<TScriptRegistry> Registry);
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    //! The registry of classes, constants and object names.
    TScriptRegistry& Registry() noexcept { return *FRegistry; }
    //! Shortcut for Registry().DefineClass.
    TScriptClass& DefineClass(const std::string& Name) { return FRegistry->DefineClass(Name); }
    //! Shortcut for Registry().AddConstant.
    void AddConstant(const std::string& Name, const Variant& Value) { FRegistry->AddConstant(Name, Value); }
    //! Binds a named object; binding the same name again after compiling only changes the object.
    void AddObject(const std::string& Name, const TScriptClass* Class, void* Object);

    //! Replaces the source text; a different text must compile again.
    void SetSource(std::string Source);
    //! Replaces the source text by lines joined with line breaks.
    void SetSourceLines(const std::vector<std::string>& Lines);
    //! The source text.
    const std::string& Source() const noexcept { return FSource; }

    //! Compiles the source when needed; false on a compile error (raised as EScriptCompileError unless the
    //! compile-error event cleared Raise). A failed text is not compiled again until it changes.
    bool Compile();
    //! True when the current source compiled.
    bool Compiled() const noexcept { return FState == TState::Compiled; }
    //! The last compile error (empty message when none).
    const TScriptCompileErrorInfo& CompileError() const noexcept { return FCompileError; }
    //! Runs the main statements, compiling first when needed.
    void RunMain();
    //! Runs the script function Name with Args and gives its result (Unassigned for a procedure).
    Variant CallFunction(std::string_view Name, std::span<const Variant> Args = {});
    //! The index of the script function Name ignoring case, or -1 (compiles first when needed).
    int FindFunction(std::string_view Name);
    //! Runs the script function of an index found with FindFunction.
    Variant CallFunction(int Index, std::span<const Variant> Args = {});
    //! The compiled, resolved syntax tree (null before a successful compile).
    const TScriptProgram* Program() const noexcept { return FProgram.get(); }

    //! Receives compile errors.
    TScriptCompileErrorEvent OnCompileError;
    //! Receives run-time errors.
    TScriptRuntimeErrorEvent OnRuntimeError;
    //! Called before each statement with its 1-based line and the number of script function calls running
    //! (0 in the main statements); only when set, for debuggers.
    std::function<void(int Line, int Depth)> OnStatement;
    //! The value of one expression in the running frame: its parameters, locals and Result, the globals,
    //! constants, named objects, properties and run-time routines without variable arguments. Allowed only
    //! inside OnStatement; methods and script functions are refused so that nothing changes. Raises
    //! EScriptError when the text cannot be evaluated.
    Variant Evaluate(const std::string& Text);

    //! Replaces the limits of this engine's runs (they start as ScriptDefaultRunLimits()).
    void SetRunLimits(const TScriptRunLimits& Limits);
    //! The limits of this engine's runs.
    TScriptRunLimits RunLimits() const;
    //! True when the last run was stopped because it executed more statements than its limit allows.
    bool RanOutOfStatements() const noexcept;

    //! The 1-based line of the statement or call running now (the failing one after an error).
    int CurrentLine() const noexcept;
    //! The 1-based column of the statement or call running now.
    int CurrentCol() const noexcept;

private:
    enum class TState { NotCompiled, Compiled, Failed };
    class TInterpreter;
    friend class TInterpreter;

    bool ReportCompileError();
    template <typename TRun> Variant Guarded(TRun&& Run);

    std::shared_ptr<TScriptRegistry> FRegistry;
    std::string FSource;
    TState FState = TState::NotCompiled;
    unsigned FCompiledGeneration = 0;
    TScriptCompileErrorInfo FCompileError;
    std::unique_ptr<TScriptProgram> FProgram;
    std::vector<Variant> FObjects; // bound named objects by registry slot
    std::unique_ptr<TInterpreter> FInterpreter;
};

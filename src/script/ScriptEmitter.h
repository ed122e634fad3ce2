// The C++ emitter: translates a compiled script into C++ source that calls the shared run time, for rule
// packages.
#pragma once

#include "script/ScriptEngine.h"

#include <string>
#include <string_view>

//! A compiled script that C++ cannot express: a host member without a C++ form, an object variable, ...
class EScriptEmitError : public Exception {
public:
    EScriptEmitError(const std::string& Message, int Line, int Col)
        : Exception(Line > 0
                        ? "Line " + std::to_string(Line) + ", column " + std::to_string(Col) + ": " + Message
                        : Message),
          FLine(Line), FCol(Col) {}
    const char* ClassName() const noexcept override { return "EScriptEmitError"; }
    //! 1-based line of the construct in the script (0 when it has none).
    int Line() const noexcept { return FLine; }
    //! 1-based column of the construct in the script.
    int Col() const noexcept { return FCol; }

private:
    int FLine;
    int FCol;
};

//! The C++ string literal of Bytes, byte for byte: `\\`, `\"` and `\?` escaped, every byte outside 0x20-0x7E
//! as a three-digit octal escape.
std::string CppStringLiteral(std::string_view Bytes);

//! The C++ identifier of a script name: Prefix, a tag letter, a number unique within its kind and the name
//! in lower case (characters other than letters and digits dropped or made single underscores).
std::string CppScriptIdentifier(std::string_view Prefix, char Tag, int Number, std::string_view Name);

//! The C++ form of one compiled script: its main block, its functions and its global variables.
//!
//! The output goes into a class that the caller writes: MemberDeclarations() inside the class body,
//! FunctionDefinitions() after it and MainBody() as the body of a `void` member function. The host
//! objects are written as the registry's object C++ expressions (TScriptRegistry::SetObjectCpp), which must
//! be in scope there; host members as their TScriptCppForm. The code needs "script/runtime/ScriptRtl.h".
class TScriptEmitter {
public:
    //! Translates Program, resolved against Registry; every C++ name made from the script starts with Prefix
    //! (empty, or a letter then letters, digits and single underscores).
    TScriptEmitter(const TScriptProgram& Program, const TScriptRegistry& Registry, std::string Prefix);
    //! Translates the script of Engine, compiling it first (EScriptCompileError when it does not compile).
    TScriptEmitter(TScriptEngine& Engine, std::string Prefix);

    //! Declarations for the class body: the global variables (when the script has functions) and the
    //! functions, each `Variant Name(Variant...)`.
    const std::string& MemberDeclarations() const noexcept { return FDeclarations; }
    //! The definitions of the script's functions, qualified with the class name Qualifier (empty: none).
    std::string FunctionDefinitions(std::string_view Qualifier) const;
    //! The statements of the main block, for the body of a `void` function (global variables start anew).
    const std::string& MainBody() const noexcept { return FMainBody; }
    //! The C++ name of the script function Name (ignoring case), or empty when there is none.
    std::string FunctionName(std::string_view Name) const;

private:
    struct TFunctionText {
        std::string LowerName; // script name in lower case
        std::string CppName;   // C++ member name
        std::string Params;    // parameter list without parentheses
        std::string Body;      // statements with braces
    };
    std::string FDeclarations;
    std::string FMainBody;
    std::vector<TFunctionText> FFunctions;
};

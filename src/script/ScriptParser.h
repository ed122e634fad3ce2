// The script parser: builds the syntax tree of a whole script (declarations, functions, main statements).
#pragma once

#include "script/ScriptAst.h"

#include <string>
#include <string_view>

//! A compile error: the message the editors read and its 1-based position.
struct TScriptCompileErrorInfo {
    std::string Message; //!< "Syntax error", "Unknown member identifier: 'X'", ...
    int Line = 0;        //!< 1-based line
    int Col = 0;         //!< 1-based column
};

//! Parses Source into Program; false with Error filled at the first fault.
bool ParseScript(std::string_view Source, TScriptProgram& Program, TScriptCompileErrorInfo& Error);

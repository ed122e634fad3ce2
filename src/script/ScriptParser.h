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

//! The deepest syntax tree of one expression (each operator, call, index, member and unary operator is one
//! level); a deeper expression fails to compile with "Expression too complex". Every walk over the tree
//! (resolver, interpreter, C++ emitter, debugger) recurses at most this deep per expression.
constexpr int ScriptMaxExpressionDepth = 1000;

//! Parses Source into Program; false with Error filled at the first fault.
bool ParseScript(std::string_view Source, TScriptProgram& Program, TScriptCompileErrorInfo& Error);

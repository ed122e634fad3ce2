// The script resolver: binds every name of a parsed script to a slot, a host member, a routine or a constant.
#pragma once

#include "script/ScriptEngine.h"

//! Resolves Program in place against Registry and folds constants; false with Error filled at the first
//! fault.
bool ResolveScript(TScriptProgram& Program, const TScriptRegistry& Registry, TScriptCompileErrorInfo& Error);

//! Resolves one expression as if it stood in Frame (null: the main statements) of a resolved Program, for a
//! watch: methods, script functions and routines with variable arguments are refused, so that evaluating it
//! changes nothing. False with Error filled when it cannot be evaluated.
bool ResolveWatchExpression(std::unique_ptr<TExpr>& Expression, const TScriptProgram& Program,
                            const TFunctionDecl* Frame, const TScriptRegistry& Registry,
                            TScriptCompileErrorInfo& Error);

//! The value a variable of Type starts with.
Variant ScriptDefaultValue(TScriptType Type);
//! Value converted to a variable of Type (Integer wraps, String raises for Null, ...).
Variant ScriptCoerce(TScriptType Type, Variant Value);

// The syntax tree of a script, as the parser builds it and the resolver annotates it (shared with the
// emitter).
#pragma once

#include "script/runtime/Variant.h"

#include <memory>
#include <string>
#include <vector>

class TScriptClass;
struct TScriptMethod;
struct TScriptProperty;
struct TScriptBuiltin;
struct TFunctionDecl;

//! The declared type of a variable, parameter or function result.
enum class TScriptType : std::uint8_t {
    Variant,  //!< any value
    Integer,  //!< 32-bit, wraps
    Int64,    //!< 64-bit
    Double,   //!< real (also Real, Extended, Single, Currency)
    DateTime, //!< TDateTime
    String,   //!< text
    Boolean,  //!< truth value
    Object    //!< a registered class
};

//! The Variant kind that a variable of Type holds (Unassigned for Variant: any kind).
inline VariantKind ScriptTypeKind(TScriptType Type) {
    switch (Type) {
    case TScriptType::Integer:
        return VariantKind::Integer;
    case TScriptType::Int64:
        return VariantKind::Int64;
    case TScriptType::Double:
        return VariantKind::Double;
    case TScriptType::DateTime:
        return VariantKind::DateTime;
    case TScriptType::String:
        return VariantKind::String;
    case TScriptType::Boolean:
        return VariantKind::Boolean;
    case TScriptType::Object:
        return VariantKind::Object;
    default:
        return VariantKind::Unassigned;
    }
}

//! The kinds of expression nodes: the first group comes from the parser, the second from the resolver.
enum class TExprKind : std::uint8_t {
    Literal,    //!< Value
    Name,       //!< an identifier, Name
    Member,     //!< Left.Name
    Call,       //!< Left(Args) where Left is a Name or a Member
    Index,      //!< Left[Args]
    Unary,      //!< UnaryOp Left
    Binary,     //!< Left Op Right
    SetLiteral, //!< [Args]
    // Resolved forms:
    Const,       //!< a folded constant, Value
    Local,       //!< a slot of the current function's frame, Slot and SlotType
    Global,      //!< a slot of the script's global variables, Slot and SlotType
    ObjectSlot,  //!< a named host object, Slot
    MethodCall,  //!< Method of Left (the object) with Args
    PropertyGet, //!< Property of Left (the object) with index Args
    BuiltinCall, //!< Builtin with Args
    UserCall,    //!< Function with Args
    IndexGet,    //!< Left[Args] on an array or a text
    AndThen,     //!< Left and Right, Right only when needed
    OrElse,      //!< Left or Right, Right only when needed
    ArrayOf      //!< a zero-based array of Args
};

//! Unary operators.
enum class TUnaryOp : std::uint8_t { Negate, Not, Plus };

//! One expression node; children are owned.
struct TExpr {
    TExprKind Kind = TExprKind::Literal;         //!< what the node is
    VariantOp Op = VariantOp::Add;               //!< operator of Binary
    TUnaryOp UnaryOp = TUnaryOp::Negate;         //!< operator of Unary
    TScriptType SlotType = TScriptType::Variant; //!< declared type of a Local or Global
    int Line = 0;                                //!< 1-based line of the node's first token
    int Col = 0;                                 //!< 1-based column of the node's first token
    int Slot = -1;                               //!< slot of Local, Global, ObjectSlot
    std::string Name;                            //!< identifier of Name and Member, as written
    Variant Value;                               //!< value of Literal and Const
    std::unique_ptr<TExpr> Left;                 //!< operand, object or callee
    std::unique_ptr<TExpr> Right;                //!< right operand
    std::vector<std::unique_ptr<TExpr>> Args;    //!< arguments, indexes, set elements
    const TScriptClass* StaticClass = nullptr;   //!< the class of the value when it is a known host object
    const TScriptMethod* Method = nullptr;       //!< resolved method of MethodCall
    const TScriptProperty* Property = nullptr;   //!< resolved property of PropertyGet
    const TScriptBuiltin* Builtin = nullptr;     //!< resolved routine of BuiltinCall
    TFunctionDecl* Function = nullptr;           //!< resolved script function of UserCall
    //! The type of every value the node gives, where the resolver knows it (Variant: any).
    TScriptType ValueType = TScriptType::Variant;
};

//! The kinds of statements.
enum class TStmtKind : std::uint8_t {
    Empty,     //!< nothing
    Compound,  //!< begin Body end
    Assign,    //!< Target := Value
    Call,      //!< Value evaluated for its effect
    If,        //!< if Value then Then else Else
    For,       //!< for Target := Value to/downto Limit do Then
    While,     //!< while Value do Then
    Repeat,    //!< repeat Body until Value
    Case,      //!< case Value of Branches else Body end
    Exit,      //!< exit, with Value as the result when given
    Break,     //!< leave the innermost loop
    Continue,  //!< next turn of the innermost loop
    TryExcept, //!< try Body except Handler end
    TryFinally //!< try Body finally Handler end
};

struct TStmt;

//! One branch of a case statement: labels (single values or Low..High ranges) and the statement.
struct TCaseBranch {
    std::vector<std::unique_ptr<TExpr>> Low;  //!< label values, or range starts
    std::vector<std::unique_ptr<TExpr>> High; //!< range ends, null for single values
    std::unique_ptr<TStmt> Body;              //!< the branch's statement
};

//! One statement node; children are owned.
struct TStmt {
    TStmtKind Kind = TStmtKind::Empty;           //!< what the statement is
    int Line = 0;                                //!< 1-based line of the first token
    int Col = 0;                                 //!< 1-based column of the first token
    bool Downto = false;                         //!< For counts down
    std::unique_ptr<TExpr> Target;               //!< assigned place, loop variable
    std::unique_ptr<TExpr> Value;                //!< value, condition, called expression, start
    std::unique_ptr<TExpr> Limit;                //!< end of a For
    std::unique_ptr<TStmt> Then;                 //!< then branch, loop body
    std::unique_ptr<TStmt> Else;                 //!< else branch
    std::vector<std::unique_ptr<TStmt>> Body;    //!< compound, repeat and try bodies, case else
    std::vector<std::unique_ptr<TStmt>> Handler; //!< except or finally part
    std::vector<TCaseBranch> Branches;           //!< case branches
};

//! A declared variable, parameter or constant.
struct TVarDecl {
    std::string Name;                        //!< as written
    std::string TypeName;                    //!< as written, empty for untyped
    TScriptType Type = TScriptType::Variant; //!< resolved type
    const TScriptClass* Class = nullptr;     //!< class of an Object type
    int Line = 0;                            //!< position of the name
    int Col = 0;                             //!< position of the name
    int Slot = -1;                           //!< frame or global slot
    std::unique_ptr<TExpr> Init;             //!< initial value (constants, initialised variables)
};

//! A function or procedure of the script.
struct TFunctionDecl {
    std::string Name;                              //!< as written
    bool IsFunction = false;                       //!< has a result
    std::string ResultTypeName;                    //!< as written
    TScriptType ResultType = TScriptType::Variant; //!< resolved result type
    const TScriptClass* ResultClass = nullptr;     //!< class of an Object result
    int Line = 0;                                  //!< position of the name
    int Col = 0;                                   //!< position of the name
    std::vector<TVarDecl> Params;                  //!< value parameters, slots 0..n-1
    std::vector<TVarDecl> Locals;                  //!< local variables
    std::vector<TVarDecl> Consts;                  //!< local constants
    std::unique_ptr<TStmt> Body;                   //!< begin ... end
    int ResultSlot = -1;                           //!< slot of Result
    std::vector<TScriptType> SlotTypes;            //!< declared type of every frame slot
    std::vector<std::string> SlotNames;            //!< name of every frame slot (for watches)
};

//! A whole script: global declarations, functions and the main statements.
struct TScriptProgram {
    std::vector<TVarDecl> Globals;                         //!< top-level variables
    std::vector<TVarDecl> Consts;                          //!< top-level constants
    std::vector<std::unique_ptr<TFunctionDecl>> Functions; //!< declared functions and procedures
    std::unique_ptr<TStmt> Main;                           //!< the main statements (a Compound)
};

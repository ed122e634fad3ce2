// The script lexer: turns source text into tokens with positions; keywords and names ignore case.
#pragma once

#include "script/runtime/Variant.h"

#include <string>
#include <string_view>
#include <vector>

//! Token kinds: end, names and literals, symbols, then the keywords in alphabetical order.
enum class TTokenKind : std::uint8_t {
    EndOfText,
    Identifier,
    IntegerLiteral,
    RealLiteral,
    StringLiteral,
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Assign,
    Colon,
    Semicolon,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBracket,
    RBracket,
    kwAnd,
    kwBegin,
    kwCase,
    kwConst,
    kwDiv,
    kwDo,
    kwDownto,
    kwElse,
    kwEnd,
    kwExcept,
    kwFinally,
    kwFor,
    kwFunction,
    kwIf,
    kwIn,
    kwMod,
    kwNot,
    kwOf,
    kwOr,
    kwProcedure,
    kwProgram,
    kwRepeat,
    kwShl,
    kwShr,
    kwThen,
    kwTo,
    kwTry,
    kwUntil,
    kwUses,
    kwVar,
    kwWhile,
    kwXor
};

//! One token.
struct TToken {
    TTokenKind Kind = TTokenKind::EndOfText; //!< what it is
    int Line = 1;                            //!< 1-based line
    int Col = 1;                             //!< 1-based column
    std::string Text;                        //!< identifier as written
    std::string Lower;                       //!< identifier in lower case
    Variant Value;                           //!< value of a literal
};

//! A lexical error at a position.
struct TLexError {
    std::string Message; //!< what went wrong
    int Line = 0;        //!< where
    int Col = 0;         //!< where
};

//! Splits Source into Tokens (ending with EndOfText); false with Error filled when the text has a lexical
//! fault.
bool TokenizeScript(std::string_view Source, std::vector<TToken>& Tokens, TLexError& Error);

//! The lower-case form of an identifier (A-Z only).
std::string ScriptLowerName(std::string_view Name);

//! The keywords of the script language in lower case, in alphabetical order (the highlighters' list too).
std::vector<std::string_view> ScriptKeywords();

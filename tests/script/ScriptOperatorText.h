// The script text of a Variant operator, for the operator tables of the script tests.
#pragma once

#include "script/runtime/Variant.h"

//! The operator as a script writes it.
inline const char* OperatorText(VariantOp Op) {
    switch (Op) {
    case VariantOp::Add:
        return "+";
    case VariantOp::Subtract:
        return "-";
    case VariantOp::Multiply:
        return "*";
    case VariantOp::Divide:
        return "/";
    case VariantOp::IntDivide:
        return "div";
    case VariantOp::Modulus:
        return "mod";
    case VariantOp::And:
        return "and";
    case VariantOp::Or:
        return "or";
    case VariantOp::Xor:
        return "xor";
    case VariantOp::Shl:
        return "shl";
    case VariantOp::Shr:
        return "shr";
    case VariantOp::Equal:
        return "=";
    case VariantOp::NotEqual:
        return "<>";
    case VariantOp::Less:
        return "<";
    case VariantOp::Greater:
        return ">";
    case VariantOp::LessEqual:
        return "<=";
    case VariantOp::GreaterEqual:
        return ">=";
    case VariantOp::In:
        return "in";
    }
    return "?";
}

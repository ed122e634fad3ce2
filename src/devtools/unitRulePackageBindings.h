// The C++ forms of the script bindings of edit rules: what each binding becomes in a compiled rule package.
#pragma once

#include <string>
#include <vector>

class TRawRecordSpecs;
class TScriptRegistry;

//! The accessor names of a package's record fields: every field name of the record types once (ignoring case,
//! first spelling kept), depth first in file order with the repeated fields' occurrences.
std::vector<std::string> CollectAccessorFields(const TRawRecordSpecs& RecordSpecs);

//! The C++ identifier part of a field name: the characters A-Z, a-z, 0-9 and "_" kept, as the script
//! property.
std::string AccessorIdentifier(const std::string& FieldName);

//! Gives every binding of the script rules' Registry its C++ form in a generated package: the validate log
//! and the rule utility library as the rule's own objects, CurrentRecord as the package's record accessor
//! with a getter per name of Fields. Arguments are converted exactly as the script bindings convert them.
//! ERuleError when the registry lacks a binding the package needs.
void AddRulePackageCppForms(TScriptRegistry& Registry, const std::vector<std::string>& Fields);

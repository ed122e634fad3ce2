/*
 * Defines the out-of-line virtual destructor of the ID-rule package library base.
 */
#include "common/unitCompiledIDRulesLibraryAbstract.h"

TCompiledIDRulesLibraryAbstract::~TCompiledIDRulesLibraryAbstract() = default;

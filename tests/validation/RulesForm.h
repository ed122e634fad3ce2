// The two forms of a collection's rules the rule tests run.
#pragma once

//! The two forms of a collection's rules the validator runs.
enum class TRulesForm { Scripts, Package };

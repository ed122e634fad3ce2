// The program's own additions to the general helpers: count-and-percentage texts and the dataset-not-loaded
// error.
#pragma once

#include "common/unitUtility.h"

#include <cstdint>
#include <string>

//! Stateless helpers of the program; never instantiated.
class UtilityFunctionsValdrix : public UtilityFunctions {
public:
    UtilityFunctionsValdrix() = delete;

    //! "0" when Count or Total is 0, else Count as "###,##0" and its percentage of Total as "(###,##0.0%)".
    static std::string CountAndPercentText(std::int64_t Count, std::int64_t Total);
    //! Raises the Exception that a cross-record operation finds its dataset not fully loaded.
    [[noreturn]] static void RaiseDatasetNotLoaded(const std::string& DatasetName,
                                                   const std::string& CallerName);
};

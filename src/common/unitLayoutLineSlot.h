// The line of a dataset's current record as the dataset keeps it at hand for readers of its layout fields.
#pragma once

#include <cstddef>

//! The line of a dataset's current record, blank-padded to the record length, kept current by the dataset:
//! Line null while it is not at hand (then the fields are read through the dataset). Valid while the
//! dataset is open.
struct TLayoutLineSlot {
    const char* Line = nullptr;
    std::size_t Size = 0;
};

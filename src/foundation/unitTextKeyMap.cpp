// The compact maps of key texts to values.
#include "foundation/unitTextKeyMap.h"

#include <stdexcept>

void RaiseTooManyKeys() {
    throw std::length_error("Too many keys in a key index");
}

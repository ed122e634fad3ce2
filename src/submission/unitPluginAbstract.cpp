/*
 * Adds commands by index and frees owned commands in reverse order.
 */
#include "submission/unitPluginAbstract.h"

int TPluginCommandList::Add(TPluginCommand* Command) {
    FItems.push_back(Command);
    return Count() - 1;
}

TPluginAbstract::~TPluginAbstract() {
    Commands.Clear();
    while (!FOwned.empty())
        FOwned.pop_back();
}

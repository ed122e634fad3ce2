// Which of the main window's actions, menus and navigation groups are visible and enabled in a given state.
#pragma once

#include <map>
#include <set>
#include <string>

//! What decides the main window's commands.
struct TMainActionState {
    bool FileLoaded = false;              //!< a validated file is loaded
    bool Processing = false;              //!< a validation is running
    bool InternalMode = false;            //!< started with "/PX" or "/DEVELOPMENT"
    int RecordTypeCount = 0;              //!< record types of the loaded file's collection
    bool CustomisedErrorDetail = false;   //!< the collection's option "CustomisedErrorDetailReport" is "Y"
    bool SpecificationsAvailable = false; //!< the collection's specifications document can be opened
    bool FrequencyCountsPresent = false;  //!< comparative frequency counts exist in the collection's folder
    std::string CollectionCode;           //!< the loaded file's collection code
    unsigned Capabilities = 0;    //!< edit capabilities (TDetailCapability bits) of the current window
    bool FindTextPresent = false; //!< the find dialog holds a search text
    bool LogFileExists = false;   //!< the processing log file exists
    std::set<std::string> Wired;  //!< actions with a handler (by object name)
};

//! Visibility and enabled state of one action, menu or group.
struct TActionView {
    bool Visible = true; //!< shown
    bool Enabled = true; //!< can be used
    bool operator==(const TActionView&) const = default;
};

//! The state of every action, menu and navigation group, by object name.
using TMainActionViews = std::map<std::string, TActionView>;

//! The object names of every action of the main window, in menu order.
const std::set<std::string>& MainActionNames();
//! The object names of the menus of the main menu bar.
const std::set<std::string>& MainMenuNames();
//! The object names of the navigation groups.
const std::set<std::string>& MainGroupNames();

//! Decides the main window's commands from State: every action, menu and group of the three lists above.
TMainActionViews UpdateActions(const TMainActionState& State);

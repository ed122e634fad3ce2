// The stepping rules of the script debugger: where a run that is traced, stepped over or continued pauses
// next.
#pragma once

#include <optional>
#include <set>
#include <string>

class Variant;

//! What the developer asks of a paused run.
enum class TScriptDebugCommand {
    TraceInto, //!< pause at the next statement, also inside a called script function
    StepOver,  //!< pause at the next statement of this function or of its callers
    Continue,  //!< run to the next breakpoint or the end
    Stop       //!< end the run
};

//! Decides, statement by statement, whether a run pauses (TScriptEngine::OnStatement gives line and depth).
class TScriptStepper {
public:
    //! The 1-based source lines with breakpoints.
    std::set<int> Breakpoints;

    //! Starts a run: TraceInto and StepOver pause at its first statement, Continue at the first breakpoint.
    void Start(TScriptDebugCommand Command);
    //! True when the run pauses before the statement at Line, at Depth calls.
    bool ShouldPause(int Line, int Depth);
    //! Resumes a run paused at Depth with Command (Stop is the caller's: it ends the run).
    void Resume(TScriptDebugCommand Command, int Depth);

private:
    TScriptDebugCommand FMode = TScriptDebugCommand::TraceInto;
    int FDepth = 0;     // StepOver: pause only at this depth or less
    int FLastLine = 0;  // line of the statement notified last
    bool FFirst = true; // no statement notified yet
};

//! A watched value as text with the suffix of its kind (": integer", ": double", ": TDateTime", ": boolean",
//! ": string", ": array" with the elements comma-separated in brackets; Int64 and Unassigned have none); none
//! for Null and objects.
std::optional<std::string> ScriptWatchText(const Variant& Value);

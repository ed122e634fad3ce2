/*
 * Decides when a debugged run pauses and formats watched values. Start sets the mode for a new
 * run, ShouldPause is asked before each statement with its line and call depth, and Resume changes
 * the mode after a pause. FLastLine and FFirst let a breakpoint fire only when the run arrives at
 * its line. ScriptWatchText builds on PlainText, which writes nested arrays recursively.
 */
#include "script/ScriptStepper.h"

#include "script/runtime/Variant.h"

void TScriptStepper::Start(TScriptDebugCommand Command) {
    // StepOver becomes TraceInto at the start, because with no pause yet there is no depth to step
    // over, so both commands pause at the first statement.
    FMode = Command == TScriptDebugCommand::StepOver ? TScriptDebugCommand::TraceInto : Command;
    FDepth = 0;
    FLastLine = 0;
    FFirst = true;
}

bool TScriptStepper::ShouldPause(int Line, int Depth) {
    // A breakpoint pauses when the run comes to its line from another line (or at the first statement).
    const bool Entered = FFirst || Line != FLastLine;
    FFirst = false;
    FLastLine = Line;
    switch (FMode) {
    case TScriptDebugCommand::TraceInto:
        return true;
    case TScriptDebugCommand::StepOver:
        // At FDepth or shallower every statement pauses, even on the same line, so returning to a
        // caller also pauses. Deeper statements pause only at a breakpoint.
        return Depth <= FDepth || (Entered && Breakpoints.count(Line) > 0);
    default:
        return Entered && Breakpoints.count(Line) > 0;
    }
}

void TScriptStepper::Resume(TScriptDebugCommand Command, int Depth) {
    FMode = Command;
    FDepth = Depth;
}

namespace {

// Gives no text for Null and objects. Inside an array those elements read "Null" and "(object)"
// instead, so an array always has a text.
std::optional<std::string> PlainText(const Variant& Value) {
    if (Value.IsNull() || Value.IsObject())
        return std::nullopt;
    if (!Value.IsArray())
        return Value.AsString();
    std::string Text = "[";
    for (int I = Value.ArrayLowBound(); I <= Value.ArrayHighBound(); ++I) {
        std::optional<std::string> Item = PlainText(Value.ArrayItem(I));
        if (I > Value.ArrayLowBound())
            Text += ", ";
        Text += Item ? *Item : std::string(Value.ArrayItem(I).IsNull() ? "Null" : "(object)");
    }
    return Text + "]";
}

} // namespace

std::optional<std::string> ScriptWatchText(const Variant& Value) {
    std::optional<std::string> Text = PlainText(Value);
    if (!Text)
        return Text;
    switch (Value.Kind()) {
    case VariantKind::Integer:
        return *Text + ": integer";
    case VariantKind::Double:
        return *Text + ": double";
    case VariantKind::DateTime:
        return *Text + ": TDateTime";
    case VariantKind::Boolean:
        return *Text + ": boolean";
    case VariantKind::String:
        return *Text + ": string";
    case VariantKind::Array:
        return *Text + ": array";
    // Int64, Unassigned and any other kind keep the bare text with no suffix.
    default:
        return Text;
    }
}

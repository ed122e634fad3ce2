/*
 * Edits one of a collection's two acceptance rule texts, message or indicator, inside the shared
 * rule-script dialog. FMessageRule picks which list is used for the dialog's whole life. Saving
 * and closing both copy the editor lines into that list and save the whole collection. Checking
 * and debugging both build an acceptance-rule source from the editor lines and use its RuleLine
 * mapping to move between script rows and editor lines. The dialog owns a results object and a
 * script engine; their classes and objects are registered before the engine is passed to
 * Initialise.
 */
#include "devtools/ui/dialogAcceptanceMessageRule.h"

#include "devtools/ui/unitTextReport.h"
#include "devtools/unitEditRulesText.h"
#include "foundation/unitTextCodec.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportOutput.h"
#include "script/ScriptEngine.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitAcceptance.h"
#include "validation/unitResults.h"

#include <QListWidget>
#include <QPrinter>

namespace {

TAcceptanceRuleKind KindOf(bool MessageRule) {
    return MessageRule ? TAcceptanceRuleKind::Message : TAcceptanceRuleKind::Indicator;
}

} // namespace

TdlgAcceptanceMessageRule::TdlgAcceptanceMessageRule(QWidget* Parent, bool MessageRule,
                                                     TRawDataCollectionValdrix& Collection)
    : TRuleScriptDialog(Parent, QStringLiteral("Acceptance Message Rule")), FMessageRule(MessageRule),
      FCollection(Collection), FResults(std::make_unique<TResults>(nullptr)),
      FEngine(std::make_unique<TScriptEngine>()) {
    setObjectName(QStringLiteral("dlgAcceptanceMessageRule"));
    FResults->RegisterClasses(*FEngine);
    FResults->RegisterObjects(*FEngine);
    Initialise(*FEngine);
}

TdlgAcceptanceMessageRule::~TdlgAcceptanceMessageRule() = default;

void TdlgAcceptanceMessageRule::FillText() {
    const TStringList& Rule =
        FMessageRule ? FCollection.AcceptanceMessageRule : FCollection.AcceptanceIndicatorRule;
    SetTextLines(Rule.Lines());
}

void TdlgAcceptanceMessageRule::StoreAndSave() {
    TStringList& Rule =
        FMessageRule ? FCollection.AcceptanceMessageRule : FCollection.AcceptanceIndicatorRule;
    // The whole list is replaced by the editor lines; Save then writes the entire collection, not
    // just this rule.
    Rule = TStringList(TextLines());
    FCollection.Save();
}

bool TdlgAcceptanceMessageRule::SaveText() {
    StoreAndSave();
    // Errors from storing or saving are not caught here; only SaveOnClose turns them into a
    // message.
    ShowSavedMessage(QStringLiteral("Rule Saved"));
    return true;
}

void TdlgAcceptanceMessageRule::RunCheck() {
    Editor().ClearErrorMarks();
    Messages().clear();
    const std::vector<std::string> Lines = TextLines();
    // WholeRule is the editor's line count; it is the length used when an error cannot be placed
    // on one line.
    const int WholeRule = static_cast<int>(Lines.size());
    auto List = [&](int Number, const std::string& Message, const TListedError& Error) {
        AddMessage(QStringLiteral("%1: %2").arg(Number).arg(QString::fromStdString(Win1252ToUtf8(Message))),
                   Error);
        MarkError(Error);
    };
    bool Listed = false;
    // An empty rule is never built or compiled and simply reports "No errors found!".
    if (!IsAcceptanceRuleEmpty(Lines)) {
        try {
            const TAcceptanceRuleSource Source = BuildAcceptanceRuleSource(Lines, KindOf(FMessageRule));
            CompileAcceptanceRule(Source, [&](const std::string& Message, int Row, int Col) {
                Listed = true;
                const int RuleLine = Source.RuleLine(Row);
                if (Message == "Syntax error" || RuleLine == 0) {
                    List(1, Message, {1, -1, WholeRule, -1});
                    return;
                }
                const TEditorErrorInfo Info =
                    MapRuleCompileError(Message, RuleLine, Col, -1, WholeRule, Lines);
                // The listed number is the rule line, not the compiled script row, so the message
                // matches the editor.
                List(RuleLine, Message, {Info.Line, Info.Column, Info.Length, -1});
            });
        } catch (const EAcceptanceRuleError& E) {
            // A rule that cannot even be built into a source is reported the same way as an
            // unplaceable compile error.
            Listed = true;
            List(1, E.Message(), {1, -1, WholeRule, -1});
        }
    }
    if (!Listed)
        AddMessage(QStringLiteral("No errors found!"));
    InstallSimpleHandler();
}

void TdlgAcceptanceMessageRule::PrintText() {
    const QString Title =
        QString(FMessageRule ? "Acceptance message rule for %1" : "Acceptance indicator rule for %1")
            .arg(QString::fromStdString(Win1252ToUtf8(FCollection.Description)));
    TTextReport Report(Title, Editor().Lines(), true);
    std::unique_ptr<QPrinter> Printer = Prompter().DefaultPrinter();
    try {
        // A missing default printer is turned into an exception so that every failure ends in the
        // same error message.
        if (!Printer)
            throw std::runtime_error("no default printer");
        Printer->setDocName(Title);
        Report.Draw(*Printer);
    } catch (const std::exception&) {
        Prompter().Error(QStringLiteral("Error Printing text."));
    }
}

bool TdlgAcceptanceMessageRule::SaveOnClose() {
    // Store or save failures are shown to the user and false is returned.
    try {
        StoreAndSave();
        return true;
    } catch (const std::exception& E) {
        Prompter().Error(QString::fromStdString(Win1252ToUtf8(E.what())));
        return false;
    }
}

std::optional<TDebugSource> TdlgAcceptanceMessageRule::DebugSource() {
    const std::vector<std::string> Lines = TextLines();
    // No debug session for an empty rule.
    if (IsAcceptanceRuleEmpty(Lines))
        return std::nullopt;
    // A shared source keeps the mapping alive in both lambdas after this method returns.
    std::shared_ptr<TAcceptanceRuleSource> Source;
    try {
        Source =
            std::make_shared<TAcceptanceRuleSource>(BuildAcceptanceRuleSource(Lines, KindOf(FMessageRule)));
    } catch (const EAcceptanceRuleError& E) {
        Messages().clear();
        AddMessage(
            QStringLiteral("Error at line 1: %1").arg(QString::fromStdString(Win1252ToUtf8(E.Message()))));
        // The editor's error line is zero-based, so 0 is the first line.
        Editor().SetErrorLine(0);
        return std::nullopt;
    }
    TDebugSource Debug;
    Debug.Lines = Source->Lines;
    Debug.ToEditor = [Source](int Line) { return Source->RuleLine(Line) - 1; };
    Debug.ToSource = [Source](int Line) {
        for (int Script = 1; Script <= static_cast<int>(Source->Lines.size()); ++Script)
            if (Source->RuleLine(Script) == Line + 1)
                return Script;
        return 0;
    };
    // The debug run calls the function named "AcceptanceRule", so the built source must define it.
    Debug.Run = [](TScriptEngine& Engine) { Engine.CallFunction("AcceptanceRule"); };
    return Debug;
}

void ShowAcceptanceRuleEditor(QWidget* Parent, bool MessageRule, TRawDataCollectionValdrix& Collection) {
    TdlgAcceptanceMessageRule Dialog(Parent, MessageRule, Collection);
    Prompter().RunModal(Dialog);
}

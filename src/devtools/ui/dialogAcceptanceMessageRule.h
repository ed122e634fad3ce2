// The acceptance rule editor: one of a collection's two acceptance rules, checked exactly as validation runs
// it, stepped through with the debugger, saved into the collection file.
#pragma once

#include "devtools/ui/unitRuleScriptDialog.h"

#include <memory>

class TRawDataCollectionValdrix;
class TResults;
class TScriptEngine;

//! "Acceptance Message Rule": the editor of a collection's message rule or pass/fail indicator rule.
class TdlgAcceptanceMessageRule : public TRuleScriptDialog {
    Q_OBJECT
public:
    //! The editor of Collection's message rule (MessageRule) or indicator rule.
    TdlgAcceptanceMessageRule(QWidget* Parent, bool MessageRule, TRawDataCollectionValdrix& Collection);
    ~TdlgAcceptanceMessageRule() override;

protected:
    void FillText() override;
    bool SaveText() override;
    void RunCheck() override;
    void PrintText() override;
    bool SaveOnClose() override;
    std::optional<TDebugSource> DebugSource() override;

private:
    void StoreAndSave();

    bool FMessageRule;
    TRawDataCollectionValdrix& FCollection;
    std::unique_ptr<TResults> FResults;
    std::unique_ptr<TScriptEngine> FEngine;
};

//! Shows the acceptance rule editor of Collection modally.
void ShowAcceptanceRuleEditor(QWidget* Parent, bool MessageRule, TRawDataCollectionValdrix& Collection);

// The edit-rules editor: a collection's edit-rules table as one text, checked rule by rule, stepped through
// with the debugger, written back to the table on Save and to its file on closing.
#pragma once

#include "devtools/ui/unitRuleScriptDialog.h"

#include <memory>
#include <vector>

class TRawDataCollectionValdrix;
class TRuleScripterFunctions;
class TScriptEngine;
class TXMLDataset;
struct TEditRulesTextRule;

//! "Edit Rules": the edit-rules editor of one collection.
class TdlgEditRules : public TRuleScriptDialog {
    Q_OBJECT
public:
    //! The editor of Collection's edit rules; a collection without a table gets an empty one, bound to
    //! <folder>/<code>EditRules.xml and made the collection's table.
    TdlgEditRules(QWidget* Parent, TRawDataCollectionValdrix& Collection);
    ~TdlgEditRules() override;

    //! The table edited.
    TXMLDataset& Table() const { return *FTable; }

protected:
    void FillText() override;
    bool SaveText() override;
    void RunCheck() override;
    void PrintText() override;
    bool SaveOnClose() override;
    std::optional<TDebugSource> DebugSource() override;

private:
    //! True when the text holds no fewer rules than were loaded, or the user agrees to save fewer.
    bool ConfirmRuleCount(int Count);
    //! True when no rule loaded with a script would be saved without one, or the user agrees for each; the
    //! indexes of the loaded rules agreed to are added to Emptied.
    bool ConfirmEmptiedScripts(const std::vector<TEditRulesTextRule>& Rules, std::vector<int>& Emptied);
    //! Reads the text into the table once it is read whole and the user agrees to every loss; false when
    //! not.
    bool StoreText();

    TRawDataCollectionValdrix& FCollection;
    TXMLDataset* FTable;
    bool FNewTable = false;
    int FLoadedRules = 0; // rules in the table when the text was filled, or fewer as the user agreed
    std::vector<bool> FLoadedScripts; // per rule filled in: had a script, and the user has not agreed to none
    std::unique_ptr<TRuleScripterFunctions> FFunctions;
    std::unique_ptr<TScriptEngine> FEngine;
};

//! Frees the program's cached rule set and shows the edit-rules editor of Collection modally.
void ShowEditRulesEditor(QWidget* Parent, TRawDataCollectionValdrix& Collection);

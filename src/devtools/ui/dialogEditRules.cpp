/*
 * Edits a collection's edit-rules table as a single text. A collection without a table gets an
 * empty new one, marked by FNewTable. FillText renders the table and records how many rules were
 * loaded and which had scripts. StoreText compares the parsed text against that record and asks
 * about each loss before ReadEditRulesText writes into the table. Save only changes the table in
 * memory; the table is written on closing, except a new table left empty. Checking compiles each
 * rule's script on its own, and debugging runs the script of the rule under the cursor.
 */
#include "devtools/ui/dialogEditRules.h"

#include "app/unitPrintReport.h"
#include "common/unitTextUtils.h"
#include "foundation/unitTextCodec.h"
#include "reportlayer/unitReportLayout.h"

#include "devtools/ui/unitTextReport.h"
#include "devtools/unitEditRulesText.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "script/ScriptEngine.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitRulesScript.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>

#include <algorithm>

TdlgEditRules::TdlgEditRules(QWidget* Parent, TRawDataCollectionValdrix& Collection)
    : TRuleScriptDialog(Parent, QStringLiteral("Edit Rules")), FCollection(Collection) {
    setObjectName(QStringLiteral("dlgEditRules"));
    Collection.LoadEditRules();
    // LoadEditRules can leave the collection without a table, and the created table then belongs
    // to the collection.
    if (!Collection.EditRules) {
        Collection.EditRules = CreateEmptyEditRulesTable(Collection.Folder, Collection.Code);
        FNewTable = true;
    }
    FTable = Collection.EditRules.get();
    if (!FTable->Active())
        FTable->Open();
    FFunctions = std::make_unique<TRuleScripterFunctions>(&Collection);
    // The engine is built on the functions' registry. FEngine is declared after FFunctions, so it
    // is destroyed first while that registry still exists.
    FEngine = std::make_unique<TScriptEngine>(FFunctions->Registry());
    FFunctions->RegisterFunctions(*FEngine);
    FFunctions->RegisterDesignObjects(*FEngine);
    // Compiling is the developer window's "Compile"; the action is kept where developers look for it.
    QAction* Library = new QAction(QStringLiteral("Make Compiled Rules Library"), this);
    Library->setEnabled(false);
    AddToolBarAction(Library);
    Initialise(*FEngine);
}

TdlgEditRules::~TdlgEditRules() = default;

void TdlgEditRules::FillText() {
    SetTextLines(EditRulesText(*FTable));
    FLoadedRules = FTable->RecordCount();
    FLoadedScripts.clear();
    // Without a SCRIPT field FLoadedScripts stays empty, and ConfirmEmptiedScripts then finds no
    // loaded index to ask about.
    if (TField* Script = FTable->FindField("SCRIPT"))
        for (FTable->First(); !FTable->Eof(); FTable->Next())
            FLoadedScripts.push_back(!TrimView(Script->AsString()).empty());
    // The loop leaves the cursor at Eof; it is put back on the first record.
    FTable->First();
}

bool TdlgEditRules::ConfirmRuleCount(int Count) {
    // Fewer rules than loaded needs consent: with 10 loaded and 8 in the text, it asks "The text
    // holds 8 rules; 10 were loaded. Save only 8 rules?".
    return Count >= FLoadedRules ||
           Prompter().Confirm(QStringLiteral("The text holds %1 rules; %2 were loaded. Save only %1 rules?")
                                  .arg(Count)
                                  .arg(FLoadedRules));
}

bool TdlgEditRules::ConfirmEmptiedScripts(const std::vector<TEditRulesTextRule>& Rules,
                                          std::vector<int>& Emptied) {
    for (const TEditRulesTextRule& Rule : Rules) {
        const int Index = Rule.Number - 1;
        // Rules that still have a script, have a number beyond the loaded rules, or were loaded
        // without a script are not asked about.
        if (Rule.HasScript || Index < 0 || Index >= static_cast<int>(FLoadedScripts.size()) ||
            !FLoadedScripts[static_cast<std::size_t>(Index)])
            continue;
        // Named by its number and, as far as it has them, its target record and field.
        QStringList Target;
        // A rule numbered 4 with target record and fields is named like "Rule 4 (Header, Amount)";
        // missing parts are left out.
        for (const std::string* Part : {&Rule.TargetRecord, &Rule.Fields})
            if (!Part->empty())
                Target << QString::fromStdString(Win1252ToUtf8(*Part));
        const QString Name = QStringLiteral("Rule %1").arg(Rule.Number) +
                             (Target.isEmpty() ? QString() : " (" + Target.join(QStringLiteral(", ")) + ")");
        // The first refusal stops the checks. Indexes already added are discarded, because
        // StoreText then writes nothing.
        if (!Prompter().Confirm(Name + QStringLiteral(" was loaded with a script and would be saved without "
                                                      "one. Save rule %1 without its script?")
                                           .arg(Rule.Number)))
            return false;
        Emptied.push_back(Index);
    }
    return true;
}

bool TdlgEditRules::StoreText() {
    const std::vector<std::string> Lines = TextLines();
    const std::vector<TEditRulesTextRule> Rules = EditRulesTextRules(Lines);
    const int Count = static_cast<int>(Rules.size());
    std::vector<int> Emptied;
    // Both confirmations come before ReadEditRulesText, so a refusal leaves the table unchanged.
    if (!ConfirmRuleCount(Count) || !ConfirmEmptiedScripts(Rules, Emptied))
        return false;
    ReadEditRulesText(Lines, *FTable);
    // Asked once for the same loss.
    FLoadedRules = std::min(FLoadedRules, Count);
    for (int Index : Emptied)
        FLoadedScripts[static_cast<std::size_t>(Index)] = false;
    return true;
}

bool TdlgEditRules::SaveText() {
    if (!StoreText())
        return false;
    ShowSavedMessage(QStringLiteral("Edit Rules Saved"));
    return true;
}

void TdlgEditRules::RunCheck() {
    Editor().ClearErrorMarks();
    Messages().clear();
    const std::vector<std::string> Lines = TextLines();
    int Marker = -1, SourceCount = 0;
    std::vector<TListedError> Listed;
    // Marker and SourceCount are captured by reference and set per rule before compiling, so each
    // error maps to the editor lines of the rule being compiled. Raise is cleared so the handler,
    // not an exception, reports it.
    Engine().OnCompileError = [&](const std::string& Message, int Row, int Col, bool& Raise) {
        const TEditorErrorInfo Info = MapRuleCompileError(Message, Row, Col, Marker, SourceCount, Lines);
        const TListedError Error{Info.Line, Info.Column, Info.Length, Marker};
        AddMessage(QString::fromStdString(RuleCompileErrorText(Message, Row, Marker)), Error);
        Listed.push_back(Error);
        Raise = false;
    };
    struct TRestoreHandler {
        TdlgEditRules& Dialog;
        ~TRestoreHandler() { Dialog.InstallSimpleHandler(); }
    } Restore{*this};
    for (const TRuleScriptLines& Rule : CollectRuleScripts(Lines)) {
        Marker = Rule.MarkerIndex;
        SourceCount = static_cast<int>(Rule.Lines.size());
        Engine().SetSourceLines(Rule.Lines);
        try {
            // Any exception from compiling is swallowed so the remaining rules are still checked.
            Engine().Compile();
        } catch (const std::exception&) {
            // The handler has listed it.
        }
        // Events are processed between rules so the window stays responsive during a long check.
        QApplication::processEvents();
    }
    if (Listed.empty())
        AddMessage(QStringLiteral("No errors found!"));
    // Marks are placed only after every rule has been compiled, from the collected list.
    for (const TListedError& Error : Listed)
        MarkError(Error);
}

void TdlgEditRules::PrintText() {
    const QString Title = QStringLiteral("Edit rules for %1")
                              .arg(QString::fromStdString(Win1252ToUtf8(FCollection.Description)));
    TTextReport Report(Title, Editor().Lines(), true);
    // Unlike the acceptance rule editor, the report is laid out first and printed through
    // PrintLayout.
    TReportLayout Layout(Report.Model());
    Layout.Run();
    PrintLayout(Layout, Title, Prompter());
}

bool TdlgEditRules::SaveOnClose() {
    try {
        // If the user refuses a loss, nothing is saved and false is returned.
        if (!StoreText())
            return false;
        // An existing table is saved even when it has no records.
        if (!FNewTable || FTable->RecordCount() > 0)
            FTable->Save();
        else
            FTable->ClearDataModified(); // an empty new table is not written, not even when the program ends
        return true;
    } catch (const std::exception& E) {
        Prompter().Error(QString::fromStdString(E.what()));
        return false;
    }
}

std::optional<TDebugSource> TdlgEditRules::DebugSource() {
    const std::vector<std::string> Lines = TextLines();
    // The rule is chosen by the cursor's zero-based block number, and no rule there means no debug
    // session.
    const TRuleScriptLines Rule = RuleScriptAt(Lines, Editor().textCursor().blockNumber());
    if (Rule.Lines.empty())
        return std::nullopt;
    TDebugSource Source;
    Source.Lines = Rule.Lines;
    const int Marker = Rule.MarkerIndex, Count = static_cast<int>(Rule.Lines.size());
    Source.ToEditor = [Marker](int Line) { return Marker + Line; };
    Source.ToSource = [Marker, Count](int Line) {
        return Line > Marker && Line <= Marker + Count ? Line - Marker : 0;
    };
    Source.Run = [](TScriptEngine& Engine) { Engine.RunMain(); };
    return Source;
}

void ShowEditRulesEditor(QWidget* Parent, TRawDataCollectionValdrix& Collection) {
    // The cached rule set is dropped before the editor opens.
    TRawDataCollectionValdrix::ClearRulesCache();
    TdlgEditRules Dialog(Parent, Collection);
    Prompter().RunModal(Dialog);
}

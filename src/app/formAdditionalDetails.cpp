/*
 * Builds the window that explains one finding of a validated file. A caller opens it through
 * NewAdditionalDetails, chooses field mode with SetFieldSpec or record mode with SetRecordName,
 * then adds SetDataValue, SetLineNo and ShowException or ShowExceptionsForLine. Both mode setters
 * list the matching rules into the Edit Rule memo; ListRules gathers the lookup names quoted in
 * the rule text, and FillLookupPages loads those tables into up to five hidden tabs. SetLineNo and
 * ShowExceptionsForLine read FFieldSpec and FRecordName, and ShowExceptionsForLine reads the line
 * stored by SetLineNo, so the mode comes first. The window owns the property and lookup tables its
 * grids display.
 */
#include "app/formAdditionalDetails.h"

#include "common/Exceptions.h"
#include "common/unitStringList.h"
#include "foundation/unitLog.h"
#include "foundation/unitMemTable.h"
#include "foundation/unitPerformanceOptions.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "reportlayer/unitRowSource.h"
#include "rules/unitRules.h"
#include "rules/unitValidateAction.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitColors.h"
#include "ui/unitGridView.h"
#include "ui/unitPascalHighlighter.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitFieldFormatChecks.h"
#include "validation/unitFindingsByLine.h"
#include "validation/unitValidatedDataFile.h"

#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// QPointer turns null once the window is deleted, including by WA_DeleteOnClose, so a closed
// window is never deleted twice.
QPointer<TfrmAdditionalDetails> LatestWindow;

std::string Upper(std::string Value) {
    // The cast to unsigned char keeps bytes above 127 within toupper's argument range; the result
    // is a byte-wise ASCII upper-case copy.
    std::transform(Value.begin(), Value.end(), Value.begin(),
                   [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
    return Value;
}

//! Splits a rule's text into lines (CR LF, LF or CR).
std::vector<std::string> SplitLines(const std::string& Text) {
    // Blank lines between breaks are kept, but a final break adds no empty line. For example,
    // "a\r\n\nb\n" gives {"a", "", "b"}.
    std::vector<std::string> Lines;
    std::string Line;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char C = Text[i];
        if (C == '\r' || C == '\n') {
            Lines.push_back(Line);
            Line.clear();
            // CR followed by LF counts as one break, not two.
            if (C == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')
                ++i;
        } else {
            Line += C;
        }
    }
    // Text without a final break still keeps its last line.
    if (!Line.empty())
        Lines.push_back(Line);
    return Lines;
}

bool StartsWithNoCase(const std::string& Line, const std::string& Prefix) {
    // The size check comes first, so a line shorter than Prefix is false and substr never runs
    // past it.
    return Line.size() >= Prefix.size() && Upper(Line.substr(0, Prefix.size())) == Upper(Prefix);
}

} // namespace

TfrmAdditionalDetails* NewAdditionalDetails(TValidatedDataFile& File, QWidget* Opener) {
    // Only one window made here lives at a time; the earlier one goes before LatestWindow is
    // pointed at the new one.
    delete LatestWindow.data();
    auto* Window = new TfrmAdditionalDetails(File, Opener);
    LatestWindow = Window;
    return Window;
}

TfrmAdditionalDetails* ShowFindingDetails(TValidatedDataFile& File, QWidget* Opener,
                                          const TRawFieldSpec& Field, TRowSource& Source, std::size_t Row,
                                          const std::string* DataValue) {
    TfrmAdditionalDetails* Window = nullptr;
    {
        // The busy cursor covers only the filling, since the block closes before show.
        TBusyCursor Busy;
        Window = NewAdditionalDetails(File, Opener);
        Window->SetFieldSpec(&Field);
        if (DataValue)
            Window->SetDataValue(*DataValue);
        // Reads the named column of Row as text.
        auto Value = [&](const char* Name) {
            return TRowSource::RowValueText(Source.ValueByName(Row, Name));
        };
        // The finding's code, description and action come from those columns of Source's row.
        Window->ShowException(Value(TErrorsDataset::cstrERRORCODE), Value(TErrorsDataset::cstrDESCRIPTION),
                              Value(TErrorsDataset::cstrACTION));
    }
    Window->show();
    return Window;
}

TfrmAdditionalDetails* LatestAdditionalDetails() {
    return LatestWindow.data();
}

TfrmAdditionalDetails::TfrmAdditionalDetails(TValidatedDataFile& File, QWidget* Opener)
    : QWidget(Opener, Qt::Window), FFile(File) {
    setObjectName("frmAdditionalDetails");
    setWindowTitle("Additional Details...");
    // Closing the window, for example with OK, deletes it, which also clears LatestWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    const QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    FNameLabel = new QLabel("Field Name:", this);
    FNameLabel->setObjectName("lblName");
    FName = new QLineEdit(this);
    FName->setObjectName("txtName");
    FName->setReadOnly(true);
    FDataValueLabel = new QLabel("Data Value:", this);
    FDataValueLabel->setObjectName("lblDataValue");
    FDataValue = new QLineEdit(this);
    FDataValue->setObjectName("txtDataValue");
    FDataValue->setReadOnly(true);
    FDataValue->setFont(Fixed);
    FRuler = new QLabel(this);
    FRuler->setObjectName("lblDataValueUnderline");
    FRuler->setFont(Fixed);
    FRuler->setTextFormat(Qt::PlainText);
    // The ruler starts where the edit's text starts.
    FRuler->setContentsMargins(FDataValue->textMargins().left() + 2 +
                                   FDataValue->style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
                               0, 0, 0);

    FPages = new QTabWidget(this);
    FPages->setObjectName("cxPageControl1");
    FPropertiesPage = new QWidget(FPages);
    FPropertiesPage->setObjectName("tbshtFieldProperties");
    FProperties = new TGridControl(FPropertiesPage);
    FProperties->setObjectName("grdFieldProperties");
    FProperties->SetSortingEnabled(false);
    FProperties->SetFilteringEnabled(false);
    (new QVBoxLayout(FPropertiesPage))->addWidget(FProperties);
    FPages->addTab(FPropertiesPage, "Field Properties");

    FRulePage = new QWidget(FPages);
    FRulePage->setObjectName("tbshtEditRules");
    FSplitter = new QSplitter(Qt::Vertical, FRulePage);
    FSplitter->setObjectName("cxSplitter1");
    FEditRule = new QPlainTextEdit(FSplitter);
    FEditRule->setObjectName("mmoEditRule");
    FEditRule->setReadOnly(true);
    FEditRule->setFont(Fixed);
    FEditRule->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The highlighter is given the document, and it colours the rule text as it is appended.
    new TPascalHighlighter(FEditRule->document());
    FValueLog = new QPlainTextEdit(FSplitter);
    FValueLog->setObjectName("mmoValueLog");
    FValueLog->setReadOnly(true);
    FValueLog->setFont(Fixed);
    // The value log stays hidden until SetLineNo finds values for the line.
    FValueLog->setVisible(false);
    (new QVBoxLayout(FRulePage))->addWidget(FSplitter);
    FPages->addTab(FRulePage, "Edit Rule");

    // All lookup pages and grids are built up front. FillLookupPages later fills, names and
    // reveals them in the order of FLookupNames.
    for (int i = 0; i < LookupPageCount; ++i) {
        auto* Page = new QWidget(FPages);
        Page->setObjectName(QStringLiteral("tbshtLookupTable%1").arg(i + 1));
        auto* Grid = new TGridControl(Page);
        Grid->setObjectName(QStringLiteral("grdLookupTable%1").arg(i + 1));
        (new QVBoxLayout(Page))->addWidget(Grid);
        FPages->addTab(Page, "Lookup Table");
        FLookupPages.push_back(Page);
        FLookupGrids.push_back(Grid);
    }
    // Every tab starts hidden; the setters reveal only pages with content, and showEvent selects
    // the first visible one.
    for (int i = 0; i < FPages->count(); ++i)
        FPages->setTabVisible(i, false);

    auto* ExceptionsLabel = new QLabel("Exceptions:", this);
    FExceptions = new QTextEdit(this);
    FExceptions->setObjectName("cxRichEditExceptions");
    FExceptions->setReadOnly(true);
    FExceptions->setAcceptRichText(false);
    FExceptions->setMaximumHeight(110);
    auto* Ok = new QPushButton("OK", this);
    Ok->setObjectName("btnOK1");
    connect(Ok, &QPushButton::clicked, this, &QWidget::close);

    auto* Layout = new QGridLayout(this);
    Layout->addWidget(FNameLabel, 0, 0);
    Layout->addWidget(FName, 0, 1);
    Layout->addWidget(FDataValueLabel, 1, 0);
    Layout->addWidget(FDataValue, 1, 1);
    Layout->addWidget(FRuler, 2, 1);
    Layout->addWidget(FPages, 3, 0, 1, 2);
    Layout->addWidget(ExceptionsLabel, 4, 0, 1, 2);
    Layout->addWidget(FExceptions, 5, 0, 1, 2);
    Layout->addWidget(Ok, 6, 1, Qt::AlignRight);
    Layout->setRowStretch(3, 1);
    resize(640, 560);
}

// Members are destroyed after this body but before QWidget deletes the child grids, so the tables
// would go first without the unbinding here.
TfrmAdditionalDetails::~TfrmAdditionalDetails() {
    // The grids let go of the tables before the tables go.
    FProperties->Bind(nullptr, {});
    for (TGridControl* Grid : FLookupGrids)
        Grid->Bind(nullptr, {});
}

void TfrmAdditionalDetails::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // Each showing selects the first visible tab, since tabs hidden at build time may have been
    // revealed since.
    for (int i = 0; i < FPages->count(); ++i)
        if (FPages->isTabVisible(i)) {
            FPages->setCurrentIndex(i);
            break;
        }
    // Centred on the main window.
    if (QWidget* Top = parentWidget() ? parentWidget()->window() : nullptr)
        move(Top->frameGeometry().center() - rect().center());
}

void TfrmAdditionalDetails::ShowPage(QWidget* Page, bool On) {
    FPages->setTabVisible(FPages->indexOf(Page), On);
}

// Keeps the order of first appearance and drops repeats; that order decides which lookup page gets
// which table.
void TfrmAdditionalDetails::AddLookupName(const std::string& Name) {
    if (std::find(FLookupNames.begin(), FLookupNames.end(), Name) == FLookupNames.end())
        FLookupNames.push_back(Name);
}

// Use gets either the collection's cached rules or a fresh rules object that lives only for this
// call, so Use must not keep the reference.
template <class F> void TfrmAdditionalDetails::WithRules(F Use) {
    TRawDataCollectionValdrix& Collection = FFile.DataCollection();
    if (PerformanceOptions().GetCacheRulesObject()) {
        Use(Collection.GetCachedRules());
    } else {
        TRulesOwner Rules = Collection.CreateRules();
        Use(*Rules);
    }
}

void TfrmAdditionalDetails::SetFieldSpec(const TRawFieldSpec* Spec) {
    // Leaving record mode: the label and data value are reset even when Spec is null. A null Spec
    // leaves the name, pages and ruler as they were.
    FFieldSpec = Spec;
    FNameLabel->setText("Field Name:");
    FDataValue->setEnabled(true);
    FDataValueLabel->setEnabled(true);
    if (!Spec)
        return;
    FName->setText(DataText(Spec->Name));
    // The field's own table is added before any rule's, so it gets the first lookup page.
    if (!Spec->LookupTable.empty())
        AddLookupName(Spec->LookupTable);

    // A one-row table of the field's properties, shown field by field in card mode.
    FPropertiesTable = std::make_unique<TMemTable>();
    TFieldDefs& Defs = FPropertiesTable->FieldDefs();
    Defs.Add("Name", ftString, 50);
    Defs.Add("Description", ftString, 50);
    Defs.Add("Justification", ftString, 50);
    Defs.Add("Start", ftInteger, 0);
    Defs.Add("Size", ftInteger, 0);
    Defs.Add("DataType", ftString, 50);
    Defs.Add("NegativesAllowed", ftString, 5);
    Defs.Add("Mandatory", ftString, 5);
    Defs.Add("Format", ftString, 15);
    Defs.Add("Repetition", ftInteger, 0);
    Defs.Add("LookupTable", ftString, 50);
    Defs.Add("LookupField", ftString, 50);
    Defs.Add("FrequencyTableRange", ftString, 5);
    Defs.Add("ExceptionCodeForFailedFormat", ftString, 10);
    FPropertiesTable->Open();
    FPropertiesTable->Append();
    auto Set = [this](const char* Name, const std::string& Value) {
        FPropertiesTable->FieldByName(Name).SetAsString(Value);
    };
    Set("Name", Spec->Name);
    Set("Description", Spec->Description);
    // The justification fjLeft gives "Left", fjRight gives "Right", and any other value gives "Not
    // Specified"; the data type is mapped the same way, with "Alpha Numeric" as the fallback.
    Set("Justification", Spec->Justification == fjLeft    ? "Left"
                         : Spec->Justification == fjRight ? "Right"
                                                          : "Not Specified");
    FPropertiesTable->FieldByName("Start").SetAsInteger(Spec->Start);
    FPropertiesTable->FieldByName("Size").SetAsInteger(Spec->Size);
    Set("DataType", Spec->DataType == fdtNumeric ? "Numeric"
                    : Spec->DataType == fdtDate  ? "Date"
                                                 : "Alpha Numeric");
    Set("NegativesAllowed", Spec->NegativesAllowed ? "True" : "False");
    Set("Mandatory", Spec->Mandatory ? "True" : "False");
    Set("Format", Spec->Format);
    FPropertiesTable->FieldByName("Repetition").SetAsInteger(Spec->Repetition);
    Set("LookupTable", Spec->LookupTable);
    Set("LookupField", Spec->LookupField);
    Set("ExceptionCodeForFailedFormat", Spec->ExceptionCodeForFailedFormat);
    FPropertiesTable->Post();
    auto Source = std::make_unique<TMemTableRowSource>(*FPropertiesTable);
    // Column indexes 0 to n-1, so every property column is shown in table order.
    std::vector<int> Columns(static_cast<std::size_t>(Source->ColumnCount()));
    for (int i = 0; i < Source->ColumnCount(); ++i)
        Columns[static_cast<std::size_t>(i)] = i;
    FProperties->BindOwned(std::move(Source), std::move(Columns));
    FProperties->SetCardMode(true);

    FEditRule->clear();
    WithRules([this, Spec](TRules& Rules) {
        ListRules(Rules.GetFieldRulesList(Spec->RecordName, Spec->Name, -1),
                  "{Rules applying to \"" + Spec->Name + "\"}");
    });

    // The ruler: one digit per character, 1 to 9 and again from 1.
    QString Ruler;
    // One digit per character of the field. For example, Size 12 gives "123456789123", so the 10th
    // character sits under the second "1".
    for (int i = 0; i < Spec->Size; ++i)
        Ruler += QChar('1' + i % 9);
    FRuler->setText(Ruler);

    ShowPage(FRulePage, true);
    ShowPage(FPropertiesPage, true);
    // Lookup pages are filled only after ListRules has scanned the rules, because it may add
    // names.
    if (!FLookupNames.empty())
        FillLookupPages();
}

// Record mode disables the data value and lists the record's own rules, then the global rules,
// each under its own header.
void TfrmAdditionalDetails::SetRecordName(const std::string& Name) {
    FRecordName = Name;
    FNameLabel->setText("Record Name:");
    FDataValue->setEnabled(false);
    FDataValueLabel->setEnabled(false);
    FName->setText(DataText(Name));
    FEditRule->clear();
    WithRules([this, &Name](TRules& Rules) {
        ListRules(Rules.GetRecordOnlyRulesList(Name, -1), "{Rules applying to \"" + Name + "\"}");
        ListRules(Rules.GetNoRecordRulesList(-1), "{Global Rules}");
    });
    if (!FLookupNames.empty())
        FillLookupPages();
}

// Rules are separated by a blank line, and each rule's code follows a line with its prerequisite
// fields when it has any. A code line naming a lookup file in single quotes, in any case, adds
// that name; only the first match per line counts. For example, a line with 'COUNTRIES' and a
// lookup file "countries" adds "countries".
void TfrmAdditionalDetails::ListRules(const std::vector<TRule*>& Rules, const std::string& Header) {
    const TStringList& LookupFiles = FFile.DataCollection().GetLookupFiles();
    std::vector<std::string> Lines;
    for (std::size_t r = 0; r < Rules.size(); ++r) {
        const TRule& Rule = *Rules[r];
        if (r > 0)
            Lines.emplace_back();
        if (Rule.PrerequisiteFields.Count() > 0)
            Lines.push_back("{Prerequisite fields: " + Rule.PrerequisiteFields.CommaText() + "}");
        for (const std::string& Code : Rule.GetRuleLines()) {
            Lines.push_back(Code);
            const std::string UpperLine = Upper(Code);
            for (int i = 0; i < LookupFiles.Count(); ++i)
                if (UpperLine.find("'" + Upper(LookupFiles[i]) + "'") != std::string::npos) {
                    AddLookupName(LookupFiles[i]);
                    break;
                }
        }
    }
    // With no rules, field mode shows the field's format-check script instead.
    if (Lines.empty() && FFieldSpec)
        Lines = SplitLines(TFieldFormatChecks::GetScriptText(*FFieldSpec));
    // A trailing blank line separates this block from the next header; leading blank lines are
    // dropped.
    if (!Lines.empty())
        Lines.emplace_back();
    while (!Lines.empty() && Lines.front().empty())
        Lines.erase(Lines.begin());
    // The header is written only when something follows it.
    if (!Lines.empty()) {
        FEditRule->appendPlainText(DataText(Header));
        for (const std::string& Line : Lines)
            FEditRule->appendPlainText(DataText(Line));
    }
    ShowPage(FRulePage, true);
}

void TfrmAdditionalDetails::FillLookupPages() {
    TRawDataCollectionValdrix& Collection = FFile.DataCollection();
    // The i-th name goes to the i-th page, up to five. The loop stops at the first name without a
    // regular file, so later names stay unshown.
    for (std::size_t i = 0; i < FLookupNames.size() && i < static_cast<std::size_t>(LookupPageCount); ++i) {
        const std::filesystem::path File = Collection.GetLookupFileName(FLookupNames[i]);
        std::error_code Error;
        if (File.empty() || !std::filesystem::is_regular_file(File, Error))
            break;
        auto Table = std::make_unique<TXMLDataset>();
        std::filesystem::path Base = File;
        // Load receives the file's path with its extension removed.
        Table->Load(Base.replace_extension("").string());
        if (!Table->Active())
            Table->Open();
        auto Source = std::make_unique<TMemTableRowSource>(*Table);
        std::vector<int> Columns(static_cast<std::size_t>(Source->ColumnCount()));
        for (int c = 0; c < Source->ColumnCount(); ++c)
            Columns[static_cast<std::size_t>(c)] = c;
        FLookupGrids[i]->BindOwned(std::move(Source), std::move(Columns));
        FLookupGrids[i]->SizeColumnsFromFields();
        // The table is kept because the grid's row source reads it for as long as it is shown.
        FLookupTables.push_back(std::move(Table));
        const int Tab = FPages->indexOf(FLookupPages[i]);
        FPages->setTabText(Tab, DataText(FLookupNames[i]));
        FPages->setTabVisible(Tab, true);
    }
}

void TfrmAdditionalDetails::SetDataValue(const std::string& Value) {
    FDataValue->setText(DataText(Value));
}

void TfrmAdditionalDetails::ShowException(const std::string& Code, const std::string& Description,
                                          const std::string& Action) {
    // Each call appends: a second finding starts a new paragraph after the first.
    QTextCursor Cursor(FExceptions->document());
    Cursor.movePosition(QTextCursor::End);
    if (!FExceptions->document()->isEmpty())
        Cursor.insertBlock();
    QTextCharFormat Regular;
    QTextCharFormat Bold;
    Bold.setFontWeight(QFont::Bold);
    Bold.setForeground(palette().color(QPalette::WindowText));
    Cursor.insertText("Exception: ", Regular);
    Cursor.insertText(DataText(Code) + " - " + DataText(Description), Bold);
    Cursor.insertBlock();
    Cursor.insertText("Action taken to record:", Regular);
    QTextCharFormat ActionFormat = Bold;
    // The action's colour is looked up by the index ConvertActionStr gives for the action name.
    ActionFormat.setForeground(ColorFromBGR(cstrACTIONS_COLOR[ConvertActionStr(Action)]));
    Cursor.insertText(DataText(Action), ActionFormat);
}

// Shows the findings of line FLineNo whose record and field names match. In record mode the field
// name must be empty, so only record-level findings appear.
void TfrmAdditionalDetails::ShowExceptionsForLine() {
    FExceptions->clear();
    TFindingsByLine* Findings = FindingsByLineOf(FFile);
    if (!Findings)
        return;
    TErrorsDataset& Errors = Findings->Errors();
    TMemTable& Table = Errors.Table();
    // A missing column gives an empty string, which then matches only an empty record or field
    // name.
    auto Value = [&](std::uint32_t Row, const char* Name) {
        const TField* Field = Table.FindField(Name);
        return Field ? TRowSource::RowValueText(Errors.TableRowValue(Table, Row, Field->Index()))
                     : std::string();
    };
    const std::string Record = FFieldSpec ? FFieldSpec->RecordName : FRecordName;
    const std::string Field = FFieldSpec ? FFieldSpec->Name : std::string();
    for (const TFindingRef& Ref : Findings->Line(FLineNo)) {
        if (Value(Ref.Row, TErrorsDataset::cstrRECORDNAME) != Record ||
            Value(Ref.Row, TErrorsDataset::cstrFIELDNAME) != Field)
            continue;
        ShowException(Value(Ref.Row, TErrorsDataset::cstrERRORCODE),
                      Value(Ref.Row, TErrorsDataset::cstrDESCRIPTION),
                      Value(Ref.Row, TErrorsDataset::cstrACTION));
    }
}

void TfrmAdditionalDetails::SetLineNo(int LineNo) {
    FLineNo = LineNo;
    FValueLog->clear();
    FValueLog->appendPlainText("{Function results and field values as they are used in the script:}");
    FValueLog->setVisible(false);
    const TLog* ValueLog = MainLog->ValueLog();
    const TLog* ValueLogIndex = MainLog->ValueLogIndex();
    if (!ValueLog || !ValueLogIndex)
        return;
    QFile Index(QFile::decodeName(ValueLogIndex->FileName().c_str()));
    QFile Values(QFile::decodeName(ValueLog->FileName().c_str()));
    if (!Index.exists() || !Values.exists() || !Index.open(QIODevice::ReadOnly))
        return;
    std::optional<std::int64_t> Offset;
    try {
        // The index is read only up to the first entry for the line. Any malformed entry before it
        // aborts the search with an error.
        while (!Index.atEnd() && !Offset) {
            std::string Line = Index.readLine().toStdString();
            while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
                Line.pop_back();
            if (Line.empty())
                continue;
            // The bookmark is "L=" and the line number; the offset is 64-bit.
            const auto Entry = ParseValueLogIndexLine(Line);
            const std::string Number =
                Entry && Entry->Bookmark.size() > 2 ? Entry->Bookmark.substr(2) : std::string();
            char* End = nullptr;
            const long long Parsed = Number.empty() ? 0 : std::strtoll(Number.c_str(), &End, 10);
            // The whole rest of the bookmark must be digits. For example, "L=12a" leaves End at
            // 'a' and is rejected, and "L=" alone gives an empty number.
            if (!Entry || Number.empty() || *End != '\0')
                throw EConvertError("'" + (Entry ? Number : Line) + "' is not a valid integer value");
            if (Parsed == LineNo)
                Offset = Entry->Position;
        }
    } catch (const Exception& Error) {
        // The rest of the window is filled and shown; only the values stay hidden.
        Prompter().Error(QString::fromUtf8(Win1252ToUtf8(Error.Message())));
        return;
    }
    // With no entry for the line, or a failed open or seek, the memo stays hidden.
    if (!Offset || !Values.open(QIODevice::ReadOnly) || !Values.seek(*Offset))
        return;
    const std::string LineTag = "L=" + std::to_string(LineNo);
    const std::string FieldTag = "F=" + (FFieldSpec ? FFieldSpec->Name : std::string());
    enum { LookingForLine, LookingForField, InField } State = LookingForLine;
    while (!Values.atEnd()) {
        std::string Line = Values.readLine().toStdString();
        while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
            Line.pop_back();
        if (State == LookingForLine) {
            if (Upper(Line) == Upper(LineTag))
                State = LookingForField;
        } else if (State == LookingForField) {
            // Reaching the next line's "L=" first means the field has no values on this line.
            if (StartsWithNoCase(Line, "L="))
                break;
            // In record mode the first field section of the line is taken.
            if (FFieldSpec ? Upper(Line) == Upper(FieldTag) : StartsWithNoCase(Line, "F="))
                State = InField;
        } else {
            if (StartsWithNoCase(Line, "L=") || StartsWithNoCase(Line, "F="))
                break;
            FValueLog->appendPlainText(DataText(Line));
            // The memo appears only once a value line has been copied.
            FValueLog->setVisible(true);
        }
    }
}

QString TfrmAdditionalDetails::EditRuleText() const {
    return FEditRule->toPlainText();
}

QString TfrmAdditionalDetails::ValueLogText() const {
    return FValueLog->toPlainText();
}

bool TfrmAdditionalDetails::ValueLogShown() const {
    // isHidden reflects only the memo's own hidden flag, so the answer holds before the window
    // itself is shown.
    return !FValueLog->isHidden();
}

QString TfrmAdditionalDetails::ExceptionsText() const {
    return FExceptions->toPlainText();
}

QString TfrmAdditionalDetails::RulerText() const {
    return FRuler->text();
}

QString TfrmAdditionalDetails::NameLabel() const {
    return FNameLabel->text();
}

QString TfrmAdditionalDetails::NameText() const {
    return FName->text();
}

bool TfrmAdditionalDetails::DataValueEnabled() const {
    return FDataValue->isEnabled();
}

QString TfrmAdditionalDetails::DataValueText() const {
    return FDataValue->text();
}

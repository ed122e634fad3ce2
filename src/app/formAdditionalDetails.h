// The additional details window: why a cell failed – the field's format, the rules that apply to it, the
// lookup tables they name, the findings and the values the rules read for the line.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTextEdit;
class TGridControl;
class TMemTable;
class TRawFieldSpec;
class TRowSource;
class TRules;
class TValidatedDataFile;
class TXMLDataset;

//! Explains one finding: a field (field mode) or a record type (record mode) of a validated file.
class TfrmAdditionalDetails : public QWidget {
    Q_OBJECT
public:
    //! The number of lookup pages.
    static constexpr int LookupPageCount = 5;

    //! A window over File (which outlives it), a top-level window of Opener's.
    explicit TfrmAdditionalDetails(TValidatedDataFile& File, QWidget* Opener = nullptr);
    ~TfrmAdditionalDetails() override;

    //! Field mode for Spec (borrowed): its properties, its rules, its lookup tables and the ruler.
    void SetFieldSpec(const TRawFieldSpec* Spec);
    //! Record mode for the record type Name: its own rules, then the global rules.
    void SetRecordName(const std::string& Name);
    //! Shows Text (bytes as the data holds them) as the data value.
    void SetDataValue(const std::string& Text);
    //! Shows one finding: its code, description and action name (bytes).
    void ShowException(const std::string& Code, const std::string& Description, const std::string& Action);
    //! Shows every finding of the stored line for the field (or, in record mode, for the whole record).
    void ShowExceptionsForLine();
    //! Stores the line number and fills the value log from the processing log's value files.
    void SetLineNo(int LineNo);

    //! The page widget.
    QTabWidget* Pages() const { return FPages; }
    //! The text of the "Edit Rule" memo.
    QString EditRuleText() const;
    //! The text of the value-log memo.
    QString ValueLogText() const;
    //! True while the value-log memo is shown.
    bool ValueLogShown() const;
    //! The text of the exceptions box.
    QString ExceptionsText() const;
    //! The exceptions box.
    QTextEdit* ExceptionsBox() const { return FExceptions; }
    //! The ruler under the data value.
    QString RulerText() const;
    //! The name shown ("Field Name:"/"Record Name:" and the name).
    QString NameLabel() const;
    QString NameText() const;
    //! True while the data value is enabled (field mode).
    bool DataValueEnabled() const;
    //! The data value shown.
    QString DataValueText() const;
    //! The grid of the "Field Properties" page.
    TGridControl& PropertiesGrid() const { return *FProperties; }
    //! The lookup names collected from the rules (and the field's own table), in order.
    const std::vector<std::string>& LookupNames() const { return FLookupNames; }
    //! The grid of lookup page Index (from 0).
    TGridControl& LookupGrid(int Index) const { return *FLookupGrids.at(static_cast<std::size_t>(Index)); }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TValidatedDataFile& FFile;
    const TRawFieldSpec* FFieldSpec = nullptr;
    std::string FRecordName;
    int FLineNo = -1;
    std::vector<std::string> FLookupNames;
    std::unique_ptr<TMemTable> FPropertiesTable;
    std::vector<std::unique_ptr<TXMLDataset>> FLookupTables;

    QTabWidget* FPages;
    QWidget* FPropertiesPage;
    QWidget* FRulePage;
    std::vector<QWidget*> FLookupPages;
    std::vector<TGridControl*> FLookupGrids;
    TGridControl* FProperties;
    QPlainTextEdit* FEditRule;
    QPlainTextEdit* FValueLog;
    QSplitter* FSplitter;
    QLabel* FNameLabel;
    QLineEdit* FName;
    QLabel* FDataValueLabel;
    QLineEdit* FDataValue;
    QLabel* FRuler;
    QTextEdit* FExceptions;

    void ShowPage(QWidget* Page, bool On);
    void ListRules(const std::vector<class TRule*>& Rules, const std::string& Header);
    void FillLookupPages();
    void AddLookupName(const std::string& Name);
    template <class F> void WithRules(F Use);
};

//! Opens a new additional details window for Opener over File; the window opened before is deleted first.
TfrmAdditionalDetails* NewAdditionalDetails(TValidatedDataFile& File, QWidget* Opener);
//! The additional details window opened last while it exists; null otherwise.
TfrmAdditionalDetails* LatestAdditionalDetails();
//! Opens the additional details of the finding in Source's row Row (its code, description and action) for
//! Field, from Opener; DataValue, when given, is shown as the data value. The window is shown.
TfrmAdditionalDetails* ShowFindingDetails(TValidatedDataFile& File, QWidget* Opener,
                                          const TRawFieldSpec& Field, TRowSource& Source, std::size_t Row,
                                          const std::string* DataValue);

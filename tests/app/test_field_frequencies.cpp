// The field frequencies window: a record type with comparative counts (the sample's "Episode Record"), one
// without, a file of one record type, and a cancelled building.
#include "AppTestSupport.h"

#include "app/formDetailGridFieldFrequencies.h"

#include "foundation/unitProgressStatus.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "ui/ScriptedUserPrompter.h"
#include "ui/ui_test_support.h"
#include "ui/unitGridView.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <tuple>

namespace {

QStringList Captions(TGridControl& Grid) {
    QStringList Names;
    for (const int Column : Grid.VisibleColumns())
        Names << Grid.Model().Caption(Column);
    return Names;
}

//! The shown rows as maps of caption to display text.
std::vector<std::map<QString, QString>> Rows(TGridControl& Grid) {
    std::vector<std::map<QString, QString>> Shown;
    for (std::size_t Leaf = 0; Leaf < Grid.Proxy().LeafCount(); ++Leaf) {
        std::map<QString, QString> Row;
        for (const int Column : Grid.VisibleColumns())
            Row[Grid.Model().Caption(Column)] = Grid.Proxy().LeafIndex(Leaf, Column).data().toString();
        Shown.push_back(Row);
    }
    return Shown;
}

QStringList SeriesNames(QChart& Chart) {
    QStringList Names;
    for (QAbstractSeries* Series : Chart.series())
        for (QBarSet* Set : static_cast<QAbstractBarSeries*>(Series)->barSets())
            Names << Set->label();
    return Names;
}

} // namespace

TEST(FieldFrequencies, ComparedRecordTypeShowsPreviousCurrentAndWholeDifferences) {
    TfrmDetailGridFieldFrequencies Window(uitest::Sample().File());
    EXPECT_FALSE(Window.BuildCancelled());
    EXPECT_TRUE(Window.GraphView());
    EXPECT_TRUE(Window.Action("actSwitchToGraphView")->isChecked());
    EXPECT_FALSE(Window.RecordTypeBar().isHidden());
    EXPECT_GE(Window.RecordTypeCombo().count(), 2);
    EXPECT_EQ(Window.Title(), "Field Frequencies - " + Window.RecordType());

    Window.RecordTypeCombo().setCurrentText("Episode Record");
    EXPECT_EQ(Window.Title(), "Field Frequencies - Episode Record");
    EXPECT_EQ(Window.PrintTitle(), Window.Title());
    EXPECT_TRUE(Window.HasComparativeCounts());
    // Only the fields the counts name, in the collection's order.
    EXPECT_EQ(Window.ListedFields(), (QStringList{"Sex", "CareType", "ModeOfSeparation"}));

    Window.SelectField("Sex");
    TGridControl& Grid = Window.Grid();
    EXPECT_EQ(Captions(Grid), (QStringList{"Value", "Description", "Previous", "Current", "Difference (%)"}));
    const auto Shown = Rows(Grid);
    ASSERT_EQ(Shown.size(), 4u);
    // Ordered by value; "7" is new in this file and "3" only stood in the earlier period.
    const std::pair<const char*, const char*> Expected[] = {
        {"1", "Male"}, {"2", "Female"}, {"3", "Other"}, {"7", ""}};
    for (std::size_t I = 0; I < Shown.size(); ++I) {
        EXPECT_EQ(Shown[I].at("Value"), Expected[I].first);
        EXPECT_EQ(Shown[I].at("Description"), Expected[I].second);
    }
    EXPECT_EQ(Shown[2].at("Current"), "0");
    EXPECT_EQ(Shown[2].at("Previous"), "1");
    EXPECT_EQ(Shown[2].at("Difference (%)"), "*NEW*");
    EXPECT_EQ(Shown[3].at("Previous"), "0");
    EXPECT_EQ(Shown[3].at("Difference (%)"), "*NEW*");
    EXPECT_TRUE(Shown[0].at("Difference (%)").endsWith(" %"));
    // Every text is shown whole: the best fit measured every row.
    const QFontMetrics Metrics(Grid.TableView()->font());
    for (const int Column : Grid.VisibleColumns())
        for (const auto& Row : Shown)
            EXPECT_GE(Grid.ColumnWidth(Column),
                      Metrics.horizontalAdvance(Row.at(Grid.Model().Caption(Column))));

    // The chart: the earlier counts before the current ones, categories with the description.
    EXPECT_EQ(SeriesNames(Window.Chart()), (QStringList{"Previous", "Current"}));
    EXPECT_EQ(Window.ChartCategories(), (QStringList{"1 = Male", "2 = Female", "3 = Other", "7"}));
    EXPECT_TRUE(Window.ChartScrollBar().isHidden());
    Window.resize(900, 500);
    Window.show();
    valtest::SavePicture(Window, "field_frequencies_graph");
    Window.Action("actSwitchToTableView")->trigger();
    EXPECT_FALSE(Window.GraphView());
    EXPECT_FALSE(Window.Action("actSwitchToGraphView")->isChecked());
    valtest::SavePicture(Window, "field_frequencies_table");

    // A header click sorts the list by text; a second click gives the collection's order back.
    Window.FieldList().header()->sectionClicked(0);
    EXPECT_EQ(Window.ListedFields(), (QStringList{"CareType", "ModeOfSeparation", "Sex"}));
    Window.FieldList().header()->sectionClicked(0);
    EXPECT_EQ(Window.ListedFields(), (QStringList{"Sex", "CareType", "ModeOfSeparation"}));
    EXPECT_EQ(Window.FieldName(), "Sex");
}

TEST(FieldFrequencies, RecordTypeWithoutCountsListsEveryFieldWithCurrentOnly) {
    TfrmDetailGridFieldFrequencies Window(uitest::Sample().File());
    Window.RecordTypeCombo().setCurrentText("Medical Record");
    EXPECT_FALSE(Window.HasComparativeCounts());
    EXPECT_TRUE(Window.ListedFields().contains("MBSItem"));
    EXPECT_GT(Window.ListedFields().size(), 3);
    Window.SelectField("MBSItem");
    // MBSItem has a described lookup, so its Description stands beside the value.
    EXPECT_EQ(Captions(Window.Grid()), (QStringList{"Value", "Description", "Current"}));
    EXPECT_GE(Window.Grid().Proxy().LeafCount(), 1u);
    EXPECT_EQ(SeriesNames(Window.Chart()), QStringList{"Current"});
    // A field the list lacks changes nothing.
    Window.SelectField("NoSuchField");
    EXPECT_EQ(Window.FieldName(), "MBSItem");
}

TEST(FieldFrequencies, CancelledBuildingIsReportedAtOnceOrLater) {
    TValidatedDataFile& File = uitest::Sample().File();
    ProgressStatus.Cancelled = true;
    {
        TfrmDetailGridFieldFrequencies Window(File);
        EXPECT_TRUE(Window.BuildCancelled());
        EXPECT_TRUE(Window.ListedFields().isEmpty());
    }
    ProgressStatus.Cancelled = false;
    TfrmDetailGridFieldFrequencies Window(File);
    ASSERT_FALSE(Window.BuildCancelled());
    QSignalSpy Later(&Window, &TfrmDetailGridFieldFrequencies::CancelledLater);
    ProgressStatus.Cancelled = true;
    Window.RecordTypeCombo().setCurrentText("Medical Record");
    ProgressStatus.Cancelled = false;
    EXPECT_EQ(Later.count(), 1);
    EXPECT_TRUE(Window.BuildCancelled());
}

class FieldFrequenciesOfOneRecordType : public valtest::TAppTest {};

TEST_F(FieldFrequenciesOfOneRecordType, NoRecordTypeBarThePlainTitleAndThirtyCategoriesAtATime) {
    // Forty-three items with keys 001 to 043: the chart of "Key" has forty-three categories.
    const std::string Items = (Data / "forty.txt").string();
    {
        std::ofstream Out(Items);
        for (int I = 1; I <= 40; ++I) {
            char Line[16];
            std::snprintf(Line, sizeof Line, "I%03daabb0102", I);
            Out << Line << "\r\n";
        }
        // A blank A and one that reads "a" after trimming, beside the forty "aa".
        Out << "I041  bb0102\r\n"
            << "I042a bb0102\r\n"
            << "I043 abb0102\r\n";
    }
    TPlyxValidationSystem& Made = MakeSystem();
    Made.InitializeWithMetadataPath(Metadata.string() + "/");
    TRawDataCollectionValdrix* Collection = Made.DataCollections()->FindByCode("TESTB");
    ASSERT_NE(Collection, nullptr);
    Made.ProcessFile(Items, *Collection);
    ASSERT_NE(Made.CurrentFile(), nullptr);
    {
        TfrmDetailGridFieldFrequencies Window(*Made.CurrentFile());
        EXPECT_TRUE(Window.RecordTypeBar().isHidden());
        EXPECT_EQ(Window.Title(), "Field Frequencies");
        EXPECT_EQ(Window.PrintTitle(), "Field Frequencies");
        ASSERT_TRUE(Window.ListedFields().contains("Key"));
        Window.SelectField("Key");
        EXPECT_EQ(Captions(Window.Grid()), (QStringList{"Value", "Current"}));
        ASSERT_EQ(Window.ChartCategories().size(), 43);
        auto* Axis = static_cast<QBarCategoryAxis*>(Window.Chart().axes(Qt::Horizontal).front());
        EXPECT_FALSE(Window.ChartScrollBar().isHidden());
        EXPECT_EQ(Window.ChartScrollBar().maximum(), 13);
        EXPECT_EQ(Axis->min(), "001");
        EXPECT_EQ(Axis->max(), "030");
        Window.ChartScrollBar().setValue(10);
        EXPECT_EQ(Axis->min(), "011");
        EXPECT_EQ(Axis->max(), "040");
        // Copy acts on the table also in Graph View.
        ASSERT_TRUE(Window.GraphView());
        Window.CopyToClipboard();
        const QString Copied = QApplication::clipboard()->text();
        EXPECT_TRUE(Copied.startsWith("Value\tCurrent")) << Copied.toStdString();
        EXPECT_TRUE(Copied.contains("001\t1")) << Copied.toStdString();
        // Every value has its own category and bar, a blank one and two that read alike included.
        Window.SelectField("A");
        const QStringList Values = Window.ChartCategories();
        ASSERT_EQ(Values.size(), 4);
        EXPECT_EQ(Values[0], "");
        EXPECT_EQ(Values[1].left(1), "a");
        EXPECT_EQ(Values[2].left(1), "a");
        EXPECT_NE(Values[1], Values[2]);
        EXPECT_EQ(Values[3], "aa");
        auto* ValueAxis = static_cast<QBarCategoryAxis*>(Window.Chart().axes(Qt::Horizontal).front());
        EXPECT_EQ(ValueAxis->categories(), Values);
    }
    Made.CloseFile();
}

namespace {

//! A comparative counts file of rows (field, value, count).
std::string CountsXml(const std::vector<std::tuple<std::string, std::string, int>>& Rows) {
    std::string Xml = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<table><fields>"
                      "<FieldName size=\"40\" type=\"String\"></FieldName>"
                      "<Value size=\"40\" type=\"String\"></Value>"
                      "<Frequency size=\"0\" type=\"Integer\"></Frequency></fields><indexes></indexes><rows>";
    for (const auto& [Field, Value, Count] : Rows)
        Xml += "<row><FieldName>" + Field + "</FieldName><Value>" + Value + "</Value><Frequency>" +
               std::to_string(Count) + "</Frequency></row>";
    return Xml + "</rows></table>\n";
}

} // namespace

TEST_F(FieldFrequenciesOfOneRecordType, CountsListOnlyTheirExactNamesAndAnUnknownFieldIsReported) {
    const std::filesystem::path Counts = Metadata / "TESTB" / "Comparative_Item_FrequencyCounts.xml";
    // "b" is "B" in another case: it matches nothing.
    std::ofstream(Counts) << CountsXml({{"A", "aa", 1}, {"A", "zz", 4}, {"b", "bb", 2}});
    TPlyxValidationSystem& Made = MakeSystem();
    Made.InitializeWithMetadataPath(Metadata.string() + "/");
    TRawDataCollectionValdrix* Collection = Made.DataCollections()->FindByCode("TESTB");
    ASSERT_NE(Collection, nullptr);
    Made.ProcessFile(DataFile("items.txt"), *Collection);
    ASSERT_NE(Made.CurrentFile(), nullptr);
    {
        TfrmDetailGridFieldFrequencies Window(*Made.CurrentFile());
        EXPECT_TRUE(Window.HasComparativeCounts());
        EXPECT_EQ(Window.ListedFields(), QStringList{"A"});
        Window.SelectField("A");
        const auto Shown = Rows(Window.Grid());
        ASSERT_EQ(Shown.size(), 2u);
        EXPECT_EQ(Shown[0].at("Value"), "aa");
        EXPECT_EQ(Shown[0].at("Previous"), "1");
        EXPECT_EQ(Shown[0].at("Current"), "2");
        EXPECT_EQ(Shown[0].at("Difference (%)"), " 50 %");
        EXPECT_EQ(Shown[1].at("Value"), "zz");
        EXPECT_EQ(Shown[1].at("Difference (%)"), "*NEW*");
    }
    // A name that is no field of the record type: the window is not made and the error names the field.
    std::ofstream(Counts) << CountsXml({{"Nope", "1", 1}});
    try {
        TfrmDetailGridFieldFrequencies Window(*Made.CurrentFile());
        ADD_FAILURE() << "no error";
    } catch (const std::exception& Error) {
        EXPECT_NE(std::string(Error.what()).find("Nope"), std::string::npos) << Error.what();
    }
    Made.CloseFile();
}

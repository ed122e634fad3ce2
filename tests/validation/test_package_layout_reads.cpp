// Compiled rules reading a field as the bytes of its layout span in the current line: the same bytes as the
// dataset's own read, for every field of every record, and only with the layout the dataset cuts its lines
// with.
#include "RuleUtilityTestSupport.h"

#include "rawdata/unitRawDataset.h"
#include "rules/unitCompiledRulesLibraryAbstract.h"
#include "validation/unitRulesDLLValdrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

using namespace ruletest;

namespace {

// Lines of every length around the record lengths: short lines ending inside and before fields, blanks,
// malformed numbers, and lines longer than their record.
const std::vector<std::string> cLines = {
    "EL0001000120A01B02ZZZ0107201903072019",
    "ML0001  10.5     2",
    "ML0001     5abc   ",
    "ML0001 -",
    "M",
    "EL0002  50.5C03      1508201915082019 and more than the record holds",
    "ML0002   100      ",
    "EL0001xx    Q99A01A013102201901092019",
    "E      ",
    "Nhello K1L0001",
    "N",
    "EL3   000700A01A01A010107201901072019",
    "N pad  K2L0002",
};

// The starts and sizes of the fields of the record type Name, as a package bakes them.
std::vector<int> LayoutOf(const TRawDataCollectionValdrix& Collection, const std::string& Name) {
    std::vector<int> Layout;
    for (const auto& Field : Collection.RecordSpecs->FindRecordSpec(Name)->Fields) {
        Layout.push_back(Field->Start);
        Layout.push_back(std::max(Field->Size, 0));
    }
    return Layout;
}

class PackageLayoutReads : public ::testing::Test {
protected:
    void SetUp() override {
        Collection = LoadCollection();
        RawData = BuildRawData(*Collection, Folder.Path() / "data.txt", cLines);
    }

    TScratchFolder Folder;
    std::unique_ptr<TRawDataCollectionValdrix> Collection;
    std::unique_ptr<TRawDataValdrix> RawData;
};

} // namespace

TEST_F(PackageLayoutReads, TheLineSpanOfEveryFieldIsTheDatasetsReadOfIt) {
    for (const std::string Name : {"Episode", "Medical", "Note"}) {
        SCOPED_TRACE(Name);
        TRawDataset& Raw = *RawData->FindDataset(Name);
        TPackageDatasetAdapter Adapter;
        const TCurrentDatasetAbstract* Dataset = Adapter.Adapt(&Raw);
        const std::vector<int> Layout = LayoutOf(*Collection, Name);
        const int Count = static_cast<int>(Layout.size() / 2);
        ASSERT_TRUE(CurrentRecordReads::ReadsLayout(Dataset, Layout.data(), Count));
        int Records = 0;
        for (Raw.First(); !Raw.Eof(); Raw.Next(), ++Records) {
            std::size_t Size = 0;
            // Moved onto a record: the line is not at hand until a field is read through the dataset.
            EXPECT_EQ(Dataset->LayoutLine(Size), nullptr);
            for (int i = 0; i < Count; ++i) {
                const std::string General(Dataset->FieldView(i));
                const char* Line = Dataset->LayoutLine(Size);
                ASSERT_NE(Line, nullptr);
                const int Start = Layout[2 * static_cast<std::size_t>(i)];
                const auto Offset =
                    Start < 1 ? static_cast<std::size_t>(-2) : static_cast<std::size_t>(Start - 1);
                EXPECT_EQ(CurrentRecordReads::LineBytes(Line, Size, Offset,
                                                        static_cast<std::size_t>(Layout[2 * i + 1])),
                          General)
                    << "record " << Records << ", field " << i;
            }
        }
        EXPECT_GT(Records, 0);
        // Setting a key shows the key buffer, not the line.
        if (Raw.IndexDefs().Count() == 0)
            continue;
        Raw.SetIndexName(Raw.IndexDefs()[0].Name);
        Raw.First();
        (void)Dataset->FieldView(0);
        Raw.SetKey();
        std::size_t Size = 0;
        EXPECT_EQ(Dataset->LayoutLine(Size), nullptr);
        Raw.Cancel();
        Raw.SetIndexName("");
    }
}

TEST_F(PackageLayoutReads, OnlyTheDatasetsOwnLayoutIsRead) {
    TRawDataset& Raw = *RawData->FindDataset("Medical");
    TPackageDatasetAdapter Adapter;
    const TCurrentDatasetAbstract* Dataset = Adapter.Adapt(&Raw);
    const std::vector<int> Own = LayoutOf(*Collection, "Medical");
    const int Count = static_cast<int>(Own.size() / 2);
    for (std::size_t i = 0; i < Own.size(); ++i) {
        std::vector<int> Other = Own;
        ++Other[i];
        EXPECT_FALSE(CurrentRecordReads::ReadsLayout(Dataset, Other.data(), Count)) << i;
    }
    EXPECT_FALSE(CurrentRecordReads::ReadsLayout(Dataset, Own.data(), Count - 1));
    const std::vector<int> Episode = LayoutOf(*Collection, "Episode");
    EXPECT_FALSE(
        CurrentRecordReads::ReadsLayout(Dataset, Episode.data(), static_cast<int>(Episode.size() / 2)));
    EXPECT_FALSE(CurrentRecordReads::ReadsLayout(nullptr, Own.data(), Count));
}

TEST(CurrentRecordLineBytes, SpansAreClippedToTheLineAsTheDatasetCutsThem) {
    const std::string Line = "AB C";
    const struct {
        std::size_t Offset, Size;
        const char* Expected;
    } Cases[] = {
        {0, 2, "AB"},
        {2, 2, " C"},
        {3, 5, "C"},
        {4, 1, ""},
        {9, 1, ""},
        {0, 0, ""},
        {static_cast<std::size_t>(-2), 3, ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CurrentRecordReads::LineBytes(Line.data(), Line.size(), C.Offset, C.Size), C.Expected)
            << C.Offset << "," << C.Size;
}

// The allocated list's export sheet on pushed rows: start column, headings
// with the dimension triples, group rows merged across A to J, single-stop
// jobs ending after "Reference", totals in each item's own column; and one
// written workbook.
#include "AllocatedTestSupport.h"

#include "frames/allocated/AllocatedExport.h"
#include "platform/SheetWriter.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const std::string TwoStops = "<stop sub=\"CARLTON\" name=\"Acme\" addr=\"1 Main St\"/>"
                             "<stop sub=\"FITZROY\" name=\"Bolt\" addr=\"2 High St\"/>";

class AllocatedExportTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        PushRow(*handler, 0, JobRow(6001, "driver=\"12\" timea=\"121220260900\" pcs=\"3\" wgt=\"40\" dwgt=\"7000\" "
                                          "client=\"ACME\" cref1=\"R1\" cref2=\"R2\" froms=\"3053\"",
                                    TwoStops),
                false);
        PushRow(*handler, 0, JobRow(6002, "driver=\"12\" timea=\"121220260930\" pcs=\"2\" wgt=\"5\" cref1=\"X\" "
                                          "cref2=\"Y\"",
                                    "<stop sub=\"CARLTON\" name=\"Acme\" addr=\"1 Main St\"/>"),
                false);
        SJob group;
        group.group = true;
        group.caption = QStringLiteral("Sat 12/12/2026");
        rows = {group, MakeJobRow(6001, TestDay), MakeJobRow(6002, TestDay)};
    }
    std::vector<bool> Ticked(std::initializer_list<int> items)
    {
        std::vector<bool> t(37, false);
        for (int i : items)
            t[size_t(i)] = true;
        return t;
    }
    TJobRows rows;
};

} // namespace

TEST_F(AllocatedExportTest, LayoutFromColumnBWithGroupsAndTotals)
{
    TSheetWriter sheet;
    BuildAllocatedExportSheet(sheet, QStringLiteral("0012   Sam Smith"), rows, Ticked({2, 4, 5, 8, 11, 12, 13, 35}), false);
    EXPECT_EQ(sheet.Text(1, 1), QStringLiteral("0012   Sam Smith"));
    EXPECT_TRUE(sheet.Bold(1, 1));
    EXPECT_EQ(sheet.Size(1, 1), 12);
    // Headings from column B; the dimension item over three columns.
    EXPECT_EQ(sheet.Text(3, 2), QStringLiteral("Job No."));
    EXPECT_EQ(sheet.Text(3, 5), QStringLiteral("To Address"));
    EXPECT_EQ(sheet.Text(3, 6), QStringLiteral("Pcs"));
    EXPECT_EQ(sheet.Text(2, 9), QStringLiteral("Dimensions of first item"));
    EXPECT_EQ(sheet.Text(3, 10), QStringLiteral("Y"));
    EXPECT_TRUE(sheet.Bold(2, 42)); // A2:AP3
    EXPECT_FALSE(sheet.Bold(4, 2));
    // The group row: column A, bold, merged A..J.
    EXPECT_EQ(sheet.Text(4, 1), QStringLiteral("Sat 12/12/2026"));
    ASSERT_EQ(sheet.Merges().size(), 1u);
    EXPECT_EQ(sheet.Merges()[0].row1, 4);
    EXPECT_EQ(sheet.Merges()[0].col2, 10);
    // A two-stop job: "To Address" without the suburb; numbers for the totals.
    EXPECT_EQ(sheet.Text(5, 2), QStringLiteral("6001"));
    EXPECT_EQ(sheet.Text(5, 5), QStringLiteral("Bolt, 2 High St"));
    EXPECT_EQ(sheet.Cell(5, 6)->kind, TSheetWriter::TCell::Number);
    EXPECT_EQ(sheet.Text(5, 8), QStringLiteral("7"));
    // A single-stop job ends after "Reference".
    EXPECT_EQ(sheet.Text(6, 3), QStringLiteral("X"));
    EXPECT_EQ(sheet.Cell(6, 4), nullptr);
    EXPECT_EQ(sheet.Cell(6, 6), nullptr);
    // Totals in the items' own columns.
    EXPECT_EQ(sheet.Text(7, 6), QStringLiteral("=SUM(F4:F6)"));
    EXPECT_EQ(sheet.Text(7, 7), QStringLiteral("=SUM(G4:G6)"));
    EXPECT_EQ(sheet.Text(7, 8), QStringLiteral("=SUM(H4:H6)"));
}

TEST_F(AllocatedExportTest, StartInColumnATotalsOnlyForTickedItemsAndAWrittenFile)
{
    TSheetWriter a;
    BuildAllocatedExportSheet(a, QStringLiteral("T"), rows, Ticked({11, 12, 13}), false);
    // Nothing before "Pcs": the totals stand in B, C and D.
    EXPECT_EQ(a.Text(7, 2), QStringLiteral("=SUM(B4:B6)"));
    EXPECT_EQ(a.Text(7, 4), QStringLiteral("=SUM(D4:D6)"));

    TSheetWriter b;
    BuildAllocatedExportSheet(b, QStringLiteral("T"), rows, Ticked({0, 2, 3}), true);
    EXPECT_EQ(b.Text(3, 1), QStringLiteral("Driver"));
    EXPECT_EQ(b.Text(5, 2), QStringLiteral("6001"));
    EXPECT_EQ(b.LastRow(), 6); // no totals row without pieces or weights

    TSheetWriter empty;
    BuildAllocatedExportSheet(empty, QStringLiteral("T"), {}, Ticked({11}), false);
    EXPECT_EQ(empty.Text(4, 2), QStringLiteral("=SUM(B4:B3)"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("allocated.xlsx"));
    ASSERT_TRUE(a.Save(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(2), QByteArray("PK"));
}

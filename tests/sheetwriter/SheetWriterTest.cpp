// The sheet writer: cells, bold, sizes, merges, formulas and fitted widths,
// in memory and in the written .xlsx read back through its zip parts.
#include "XlsxRead.h"

#include "platform/SheetWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SheetWriterTest, ColumnNames)
{
    EXPECT_EQ(TSheetWriter::ColumnName(1), QStringLiteral("A"));
    EXPECT_EQ(TSheetWriter::ColumnName(26), QStringLiteral("Z"));
    EXPECT_EQ(TSheetWriter::ColumnName(27), QStringLiteral("AA"));
    EXPECT_EQ(TSheetWriter::ColumnName(41), QStringLiteral("AO"));
}

TEST(SheetWriterTest, WritesCellsMergesAndWidths)
{
    TSheetWriter s;
    s.SetText(1, 1, QStringLiteral("Jobs In Despatch As At now"));
    s.SetBold(1, 1);
    s.SetSize(1, 1, 12);
    s.MergeAcross(2, 1, 2, 10);
    s.SetText(3, 1, QStringLiteral("Job No."));
    s.SetText(3, 2, QStringLiteral("Customer"));
    s.SetBoldRange(2, 1, 3, 41);
    s.SetText(4, 1, QStringLiteral("3001"));
    s.SetText(4, 2, QStringLiteral("A much longer customer name"));
    s.SetNumber(4, 3, 1.5);
    s.SetFormula(4, 4, QStringLiteral("=C4*2"));
    EXPECT_TRUE(s.Bold(3, 2));
    EXPECT_FALSE(s.Bold(4, 2));
    EXPECT_EQ(s.Size(1, 1), 12);
    EXPECT_EQ(s.Text(4, 3), QStringLiteral("1.5"));
    EXPECT_EQ(s.LastRow(), 4);
    EXPECT_EQ(s.ColumnWidth(2), 27 + 2) << "fitted to the longest text";
    EXPECT_EQ(s.ColumnWidth(1), 26 + 2) << "the title in A1 counts; it is not merged";
    s.SetText(2, 1, QStringLiteral("A text far longer than anything else in column A"));
    EXPECT_EQ(s.ColumnWidth(1), 26 + 2) << "merged cells do not count";
    ASSERT_EQ(s.Merges().size(), 1u);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    QString error;
    ASSERT_TRUE(s.Save(path, &error)) << error.toStdString();
    const TXlsxContent x = ReadXlsx(path);
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(x.Cell("A1"), QStringLiteral("Jobs In Despatch As At now"));
    EXPECT_TRUE(x.Bold("A1"));
    EXPECT_EQ(x.Cell("B4"), QStringLiteral("A much longer customer name"));
    EXPECT_FALSE(x.Bold("B4"));
    EXPECT_TRUE(x.Bold("B3"));
    EXPECT_EQ(x.Cell("C4"), QStringLiteral("1.5"));
    EXPECT_EQ(x.Cell("D4"), QStringLiteral("=C4*2"));
    EXPECT_EQ(x.merges, QStringList{QStringLiteral("A2:J2")});
}

TEST(SheetWriterTest, UnwritableFileIsAnError)
{
    TSheetWriter s;
    s.SetText(1, 1, QStringLiteral("x"));
    QString error;
    EXPECT_FALSE(s.Save(QStringLiteral("/nonexistent-folder/none/export.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The sheet writer: cells, bold, sizes, merges, formulas and fitted widths,
// in memory and in the written .xlsx read back through its zip parts.
#include "platform/XlsxRead.h"

#include "platform/SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

// Checks the sheet writer twice over: by what its accessors report in memory, and by what ReadXlsx
// finds in the file that Save wrote. Because the second check leans on the zip reader, the later
// tests try that reader by itself, on archives the writer had no part in or that were damaged
// after saving. PutLe and StoredZip build such an archive byte by byte, WriteFile puts it on disk,
// and ReadZipEntry or ReadXlsx must then return its contents or a message naming the trouble.
TEST(SheetWriterTest, ColumnNames)
{
    EXPECT_EQ(TSheetWriter::ColumnName(1), QStringLiteral("A"));
    EXPECT_EQ(TSheetWriter::ColumnName(26), QStringLiteral("Z"));
    EXPECT_EQ(TSheetWriter::ColumnName(27), QStringLiteral("AA"));
    // 41 = 1 * 26 + 15, so A then O. The letters count from 1 and there is no zero digit, which is
    // why 26 is still the single letter Z.
    EXPECT_EQ(TSheetWriter::ColumnName(41), QStringLiteral("AO"));
}

TEST(SheetWriterTest, WritesCellsMergesAndWidths)
{
    TSheetWriter s;
    s.SetText(1, 1, QStringLiteral("Jobs In Despatch As At now"));
    s.SetBold(1, 1);
    s.SetSize(1, 1, 12);
    // Row 2, columns 1 to 10, which reads back from the file as A2:J2.
    s.MergeAcross(2, 1, 2, 10);
    s.SetText(3, 1, QStringLiteral("Job No."));
    s.SetText(3, 2, QStringLiteral("Customer"));
    // Covers rows 2 and 3 from A to AO, so B3 turns bold while B4, one row below the range, must
    // not.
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
    // The customer name in B4 has 27 characters, and the fitted width adds 2 to the longest text
    // of the column.
    EXPECT_EQ(s.ColumnWidth(2), 27 + 2) << "fitted to the longest text";
    EXPECT_EQ(s.ColumnWidth(1), 26 + 2) << "the title in A1 counts; it is not merged";
    // A2 lies inside the merged A2:J2, so this longer text must leave column A at the 28 set by
    // the title.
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
    // A formula comes back with its leading equals sign, just as SetFormula was given it.
    EXPECT_EQ(x.Cell("D4"), QStringLiteral("=C4*2"));
    EXPECT_EQ(x.merges, QStringList{QStringLiteral("A2:J2")});
}

TEST(SheetWriterTest, UnwritableFileIsAnError)
{
    TSheetWriter s;
    s.SetText(1, 1, QStringLiteral("x"));
    QString error;
    // The parent folder does not exist, so the file cannot be created there.
    EXPECT_FALSE(s.Save(QStringLiteral("/nonexistent-folder/none/export.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The zip reader under ReadXlsx: stored entries as they are, and a clear
// error for every kind of bad file rather than an empty result.
namespace {

// Appends the lowest `bytes` bytes of v, low byte first, the order zip uses for its numbers:
// PutLe(b, 20, 2) appends 0x14 and then 0x00.
void PutLe(QByteArray &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A one-entry zip with the entry stored (method 0).
QByteArray StoredZip(const QByteArray &name, const QByteArray &data)
{
    // Taken over the data as passed in and written to both headers. Data changed after the zip is
    // built therefore no longer matches it.
    const uint32_t crc = crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    QByteArray z;
    // The local header: 30 bytes of fixed fields before the name. The two sizes are equal because
    // a stored entry is not compressed.
    PutLe(z, 0x04034b50u, 4);
    PutLe(z, 20, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 4);
    PutLe(z, crc, 4);
    PutLe(z, uint32_t(data.size()), 4);
    PutLe(z, uint32_t(data.size()), 4);
    PutLe(z, uint32_t(name.size()), 2);
    PutLe(z, 0, 2);
    z += name + data;
    // The end record has to say where the central directory starts, so the offset is noted before
    // the first byte of it is added.
    const uint32_t cd = uint32_t(z.size());
    // The directory's record for the same entry. Its last field, the offset of the local header,
    // is 0 because the entry starts the file.
    PutLe(z, 0x02014b50u, 4);
    PutLe(z, 20, 2);
    PutLe(z, 20, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 4);
    PutLe(z, crc, 4);
    PutLe(z, uint32_t(data.size()), 4);
    PutLe(z, uint32_t(data.size()), 4);
    PutLe(z, uint32_t(name.size()), 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 2);
    PutLe(z, 0, 4);
    PutLe(z, 0, 4);
    z += name;
    const uint32_t cdSize = uint32_t(z.size()) - cd;
    // The end record, from which a reader finds the directory: one entry, then the directory's
    // size and offset.
    PutLe(z, 0x06054b50u, 4);
    PutLe(z, 0, 2);
    PutLe(z, 0, 2);
    PutLe(z, 1, 2);
    PutLe(z, 1, 2);
    PutLe(z, cdSize, 4);
    PutLe(z, cd, 4);
    PutLe(z, 0, 2);
    return z;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Comparing the count catches a short write. The file is closed when f goes out of scope,
    // before the caller reads it back.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

TEST(SheetWriterTest, ZipReaderReadsStoredEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stored.xlsx"));
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData></worksheet>";
    ASSERT_TRUE(WriteFile(path, StoredZip("xl/worksheets/sheet1.xml", sheet)));
    QByteArray out;
    QString error;
    ASSERT_TRUE(ReadZipEntry(path, "xl/worksheets/sheet1.xml", &out, &error)) << error.toStdString();
    EXPECT_EQ(out, sheet);
    // The archive holds nothing but the sheet, so ReadXlsx must manage without the other parts of
    // a workbook.
    const TXlsxContent x = ReadXlsx(path);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_EQ(x.Cell("A1"), QStringLiteral("42"));
}

TEST(SheetWriterTest, ZipReaderReportsBadFiles)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.xlsx"));
    TSheetWriter s;
    s.SetText(1, 1, QStringLiteral("A text long enough to be deflated, deflated, deflated, deflated"));
    ASSERT_TRUE(s.Save(good));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // Damage the start of the sheet's deflated data in place: the first copy
    // of its name is the one in its local header, followed by the extra field.
    const QByteArray name("xl/worksheets/sheet1.xml");
    const qsizetype nameAt = bytes.indexOf(name);
    // A local header has 30 bytes before its name, so a smaller index, or -1 for not found, would
    // make the reads below meaningless.
    ASSERT_GE(nameAt, 30);
    // The two bytes before the name hold the extra field's length, low byte first. With the name
    // at 30 and no extra field the data starts at 30 + 24 = 54. The uint8_t casts keep a byte of
    // 0x80 or more from turning negative.
    const qsizetype dataAt = nameAt + name.size() + (uint8_t(bytes[nameAt - 2]) | uint8_t(bytes[nameAt - 1]) << 8);
    QByteArray corrupt = bytes;
    // XOR with a non-zero value changes each of the 16 bytes but no length or header, so the entry
    // is still found and the failure comes from its data.
    for (qsizetype i = dataAt; i < dataAt + 16; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);

    // Cutting the file in half loses the end record, so it counts as no zip at all. In the CRC row
    // the replacement touches only the data, as "a.xml" does not contain "abc", and leaves the old
    // checksum in place.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *entry;
        const char *message;
    } cases[] = {
        {"not a zip", QByteArray("just some text, no zip at all"), "xl/worksheets/sheet1.xml", "not a zip file"},
        {"empty file", QByteArray(), "xl/worksheets/sheet1.xml", "not a zip file"},
        {"truncated", bytes.left(bytes.size() / 2), "xl/worksheets/sheet1.xml", "not a zip file"},
        {"missing entry", bytes, "xl/worksheets/sheet9.xml", "has no entry xl/worksheets/sheet9.xml"},
        {"damaged data", corrupt, "xl/worksheets/sheet1.xml", "sheet1.xml"},
        {"bad CRC", StoredZip("a.xml", "abc").replace("abc", "abd"), "a.xml", "fails its CRC check"},
    };
    for (const auto &c : cases) {
        // Each file is named after its case; "not a zip.xlsx" is read once more by ReadXlsx at the
        // end.
        const QString path = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".xlsx"));
        ASSERT_TRUE(WriteFile(path, c.bytes)) << c.what;
        QByteArray out;
        QString error;
        EXPECT_FALSE(ReadZipEntry(path, c.entry, &out, &error)) << c.what;
        // A failed read must not hand back part of the entry.
        EXPECT_TRUE(out.isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << c.what << ": " << error.toStdString();
    }
    QString error;
    QByteArray out;
    EXPECT_FALSE(ReadZipEntry(dir.filePath(QStringLiteral("none.xlsx")), "a.xml", &out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot open"))) << error.toStdString();
    const TXlsxContent x = ReadXlsx(dir.filePath(QStringLiteral("not a zip.xlsx")));
    EXPECT_FALSE(x.ok);
    EXPECT_TRUE(x.error.contains(QStringLiteral("not a zip file"))) << x.error.toStdString();
}

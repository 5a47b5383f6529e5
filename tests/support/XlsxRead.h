/*
 * Unzips three parts of the workbook into memory, parses each as XML and gathers the results in
 * one plain value. Strings and styles come before the sheet: a string cell holds only an index,
 * resolved while the cells are read, whereas boldness is looked up later, when a test asks. Test
 * `ok` first, since a failed read returns a partly filled value, not an error.
 */
#pragma once
// Reads the parts of an .xlsx file back for tests (zip through minizip):
// the shared strings, the cells of the first sheet ("A1" -> text, numbers as
// written), the merged ranges and whether a cell's style is bold. Link
// PkgConfig::MINIZIP (tests/sheetwriter/CMakeLists.txt shows how).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <minizip/unzip.h>
#include <pugixml.hpp>

struct TXlsxContent {
    bool ok = false;
    QMap<QString, QString> cells;      // "A1" -> text
    QMap<QString, int> styles;         // "A1" -> style index
    QStringList merges;                // "A2:J2"
    QList<bool> boldStyles;            // style index -> bold
    QString Cell(const QString &ref) const { return cells.value(ref); }
    bool Bold(const QString &ref) const
    {
        // A cell the sheet doesn't have counts as style 0, so it is bold if style 0 is.
        const int s = styles.value(ref, 0);
        return s >= 0 && s < boldStyles.size() && boldStyles[s];
    }
};

// Gives an empty array alike for an archive that won't open, a missing entry and an empty one.
inline QByteArray ReadZipEntry(const QString &zipPath, const char *name)
{
    QByteArray out;
    unzFile z = unzOpen(zipPath.toLocal8Bit().constData());
    if (!z)
        return out;
    if (unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[8192];
        int n = 0;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            out.append(buf, n);
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}

inline TXlsxContent ReadXlsx(const QString &path)
{
    TXlsxContent c;
    const QByteArray sheet = ReadZipEntry(path, "xl/worksheets/sheet1.xml");
    if (sheet.isEmpty())
        return c;
    QStringList shared;
    pugi::xml_document sd;
    const QByteArray sst = ReadZipEntry(path, "xl/sharedStrings.xml");
    if (!sst.isEmpty() && sd.load_buffer(sst.constData(), size_t(sst.size()))) {
        for (pugi::xml_node si : sd.document_element().children("si")) {
            QString t;
            // A string with mixed formatting is split over several `t` nodes; they are joined in
            // document order.
            for (auto x : si.select_nodes(".//t"))
                t += QString::fromUtf8(x.node().text().get());
            // Added even when empty, because a string's position is its index.
            shared << t;
        }
    }
    pugi::xml_document st;
    const QByteArray styles = ReadZipEntry(path, "xl/styles.xml");
    if (!styles.isEmpty() && st.load_buffer(styles.constData(), size_t(styles.size()))) {
        QList<bool> fontBold;
        for (pugi::xml_node f : st.document_element().child("fonts").children("font"))
            fontBold << bool(f.child("b"));
        for (pugi::xml_node x : st.document_element().child("cellXfs").children("xf")) {
            const int fid = x.attribute("fontId").as_int();
            // Two steps: a cell with s="2" uses the third `xf`, and if that has fontId="1", the
            // second font decides.
            c.boldStyles << (fid >= 0 && fid < fontBold.size() && fontBold[fid]);
        }
    }
    pugi::xml_document d;
    if (!d.load_buffer(sheet.constData(), size_t(sheet.size())))
        return c;
    for (pugi::xml_node row : d.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            const QString ref = QString::fromUtf8(cell.attribute("r").value());
            c.styles[ref] = cell.attribute("s").as_int();
            const QString v = QString::fromUtf8(cell.child("v").text().get());
            // "0" here means the first shared string; an index past the end gives empty text. A
            // formula cell gives its formula after "=", not its stored result.
            if (QString::fromUtf8(cell.attribute("t").value()) == QLatin1String("s"))
                c.cells[ref] = shared.value(v.toInt());
            else if (cell.child("f"))
                c.cells[ref] = QLatin1Char('=') + QString::fromUtf8(cell.child("f").text().get());
            else
                c.cells[ref] = v;
        }
    }
    for (pugi::xml_node m : d.document_element().child("mergeCells").children("mergeCell"))
        c.merges << QString::fromUtf8(m.attribute("ref").value());
    // Missing strings or styles don't prevent this; only the sheet must load.
    c.ok = true;
    return c;
}

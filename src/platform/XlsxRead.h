#pragma once
// The one spreadsheet reader: reads an .xlsx workbook (what TSheetWriter
// writes, and what a spreadsheet program saves): the shared and inline
// strings, the cells of the active sheet ("A1" -> text, numbers as written),
// the merged ranges and each cell's bold, colour and centring. The zip
// container is read here on zlib (central directory, stored and deflated
// entries).
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>
#include <zlib.h>

#include <cstdint>

namespace xlsxread_detail {

inline uint32_t Le(const QByteArray &b, qsizetype at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

inline bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace xlsxread_detail

// Reads one entry of a zip file into `out`. False, with the reason in
// `error`, when the file cannot be read, is not a zip, lacks the entry, or
// the entry is encrypted, compressed some other way, truncated or corrupt.
inline bool ReadZipEntry(const QString &zipPath, const char *name, QByteArray *out, QString *error = nullptr)
{
    using xlsxread_detail::Fail;
    using xlsxread_detail::Le;
    out->clear();
    const QString entry = QString::fromUtf8(name);
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot open %1: %2").arg(zipPath, f.errorString()));
    const QByteArray z = f.readAll();
    const qsizetype n = z.size();

    // The end-of-central-directory record: 22 bytes plus a comment of at most 64 KiB.
    qsizetype eocd = -1;
    for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 0xFFFF; --at) {
        if (Le(z, at, 4) == 0x06054b50u && at + 22 + qsizetype(Le(z, at + 20, 2)) == n) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0)
        return Fail(error, QStringLiteral("%1 is not a zip file (no end of central directory)").arg(zipPath));
    const uint32_t count = Le(z, eocd + 10, 2);
    const uint32_t cdSize = Le(z, eocd + 12, 4);
    const uint32_t cdOffset = Le(z, eocd + 16, 4);
    if (count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu)
        return Fail(error, QStringLiteral("%1 is a zip64 file, which is not read").arg(zipPath));
    if (qsizetype(cdOffset) + qsizetype(cdSize) > eocd)
        return Fail(error, QStringLiteral("%1: central directory lies outside the file").arg(zipPath));

    qsizetype at = cdOffset;
    const qsizetype cdEnd = qsizetype(cdOffset) + cdSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > cdEnd || Le(z, at, 4) != 0x02014b50u)
            return Fail(error, QStringLiteral("%1: damaged central directory entry %2").arg(zipPath).arg(i));
        const uint32_t flags = Le(z, at + 8, 2);
        const uint32_t method = Le(z, at + 10, 2);
        const uint32_t crc = Le(z, at + 16, 4);
        const uint32_t packed = Le(z, at + 20, 4);
        const uint32_t size = Le(z, at + 24, 4);
        const qsizetype nameLen = Le(z, at + 28, 2);
        const qsizetype skip = qsizetype(Le(z, at + 30, 2)) + Le(z, at + 32, 2);
        const qsizetype local = Le(z, at + 42, 4);
        if (at + 46 + nameLen + skip > cdEnd)
            return Fail(error, QStringLiteral("%1: damaged central directory entry %2").arg(zipPath).arg(i));
        const QByteArray entryName = z.mid(at + 46, nameLen);
        at += 46 + nameLen + skip;
        if (entryName != entry.toUtf8())
            continue;

        if (flags & 1u)
            return Fail(error, QStringLiteral("%1: %2 is encrypted").arg(zipPath, entry));
        if (local + 30 > n || Le(z, local, 4) != 0x04034b50u)
            return Fail(error, QStringLiteral("%1: damaged local header of %2").arg(zipPath, entry));
        const qsizetype data = local + 30 + Le(z, local + 26, 2) + Le(z, local + 28, 2);
        if (data + qsizetype(packed) > n)
            return Fail(error, QStringLiteral("%1: %2 is truncated").arg(zipPath, entry));
        QByteArray result;
        if (method == 0) {
            if (packed != size)
                return Fail(error, QStringLiteral("%1: stored %2 has mismatched sizes").arg(zipPath, entry));
            result = z.mid(data, packed);
        } else if (method == 8) {
            // One spare byte shows an entry that inflates longer than it says.
            result.resize(qsizetype(size) + 1);
            z_stream s{};
            if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
                return Fail(error, QStringLiteral("inflateInit2 failed"));
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(z.constData() + data));
            s.avail_in = packed;
            s.next_out = reinterpret_cast<Bytef *>(result.data());
            s.avail_out = size + 1;
            const int rc = inflate(&s, Z_FINISH);
            const uLong produced = s.total_out;
            inflateEnd(&s);
            if (rc != Z_STREAM_END || produced != size)
                return Fail(error, QStringLiteral("%1: %2 does not inflate (zlib %3, %4 of %5 bytes)")
                                       .arg(zipPath, entry)
                                       .arg(rc)
                                       .arg(produced)
                                       .arg(size));
            result.truncate(qsizetype(size));
        } else {
            return Fail(error, QStringLiteral("%1: %2 uses compression method %3").arg(zipPath, entry).arg(method));
        }
        if (crc32(0L, reinterpret_cast<const Bytef *>(result.constData()), uInt(result.size())) != crc)
            return Fail(error, QStringLiteral("%1: %2 fails its CRC check").arg(zipPath, entry));
        *out = result;
        return true;
    }
    return Fail(error, QStringLiteral("%1 has no entry %2").arg(zipPath, entry));
}

struct TXlsxContent {
    bool ok = false;
    QString error;                     // why `ok` is false
    QMap<QString, QString> cells;      // "A1" -> text
    QMap<QString, int> styles;         // "A1" -> style index
    QStringList merges;                // "A2:J2"
    QList<bool> boldStyles;            // style index -> bold
    QList<QString> colourStyles;       // style index -> font colour "RRGGBB" (empty: default)
    QList<bool> centredStyles;         // style index -> centred horizontally
    QString Cell(const QString &ref) const { return cells.value(ref); }
    bool Bold(const QString &ref) const
    {
        const int s = styles.value(ref, 0);
        return s >= 0 && s < boldStyles.size() && boldStyles[s];
    }
    QString Colour(const QString &ref) const
    {
        const int s = styles.value(ref, 0);
        return s >= 0 && s < colourStyles.size() ? colourStyles[s] : QString();
    }
    bool Centred(const QString &ref) const
    {
        const int s = styles.value(ref, 0);
        return s >= 0 && s < centredStyles.size() && centredStyles[s];
    }
};

namespace xlsxread_detail {

// The zip entry of the workbook's active sheet: the sheet the workbook view's
// activeTab names (the first without one), through the workbook's relations;
// "xl/worksheets/sheet1.xml" when the workbook does not say.
inline QString ActiveSheetEntry(const QString &path)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray wb, rels;
    pugi::xml_document w, r;
    if (!ReadZipEntry(path, "xl/workbook.xml", &wb) || !w.load_buffer(wb.constData(), size_t(wb.size())) ||
        !ReadZipEntry(path, "xl/_rels/workbook.xml.rels", &rels) ||
        !r.load_buffer(rels.constData(), size_t(rels.size())))
        return fallback;
    const pugi::xml_node book = w.document_element();
    const int active = book.child("bookViews").child("workbookView").attribute("activeTab").as_int(0);
    int i = 0;
    pugi::xml_node sheet;
    for (pugi::xml_node s : book.child("sheets").children("sheet"))
        if (i++ == active) {
            sheet = s;
            break;
        }
    const QString id = QString::fromUtf8(sheet.attribute("r:id").value());
    if (id.isEmpty())
        return fallback;
    for (pugi::xml_node rel : r.document_element().children("Relationship")) {
        if (QString::fromUtf8(rel.attribute("Id").value()) != id)
            continue;
        QString target = QString::fromUtf8(rel.attribute("Target").value());
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }
    return fallback;
}

}  // namespace xlsxread_detail

inline TXlsxContent ReadXlsx(const QString &path)
{
    TXlsxContent c;
    QByteArray sheet;
    if (!ReadZipEntry(path, xlsxread_detail::ActiveSheetEntry(path).toUtf8().constData(), &sheet, &c.error))
        return c;
    QStringList shared;
    pugi::xml_document sd;
    QByteArray sst;
    if (ReadZipEntry(path, "xl/sharedStrings.xml", &sst) && sd.load_buffer(sst.constData(), size_t(sst.size()))) {
        for (pugi::xml_node si : sd.document_element().children("si")) {
            QString t;
            for (auto x : si.select_nodes(".//t"))
                t += QString::fromUtf8(x.node().text().get());
            shared << t;
        }
    }
    pugi::xml_document st;
    QByteArray styles;
    if (ReadZipEntry(path, "xl/styles.xml", &styles) && st.load_buffer(styles.constData(), size_t(styles.size()))) {
        QList<bool> fontBold;
        QList<QString> fontColour;
        for (pugi::xml_node f : st.document_element().child("fonts").children("font")) {
            fontBold << bool(f.child("b"));
            // "FFRRGGBB" (alpha first) as written; the theme colour reads as the default.
            const QString rgb = QString::fromUtf8(f.child("color").attribute("rgb").value());
            fontColour << (rgb.size() == 8 ? rgb.mid(2).toUpper() : QString());
        }
        for (pugi::xml_node x : st.document_element().child("cellXfs").children("xf")) {
            const int fid = x.attribute("fontId").as_int();
            const bool known = fid >= 0 && fid < fontBold.size();
            c.boldStyles << (known && fontBold[fid]);
            c.colourStyles << (known ? fontColour[fid] : QString());
            c.centredStyles << (QString::fromUtf8(x.child("alignment").attribute("horizontal").value()) ==
                                QLatin1String("center"));
        }
    }
    pugi::xml_document d;
    if (const pugi::xml_parse_result r = d.load_buffer(sheet.constData(), size_t(sheet.size())); !r) {
        c.error = QStringLiteral("%1: the sheet does not parse: %2").arg(path, QString::fromUtf8(r.description()));
        return c;
    }
    for (pugi::xml_node row : d.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            const QString ref = QString::fromUtf8(cell.attribute("r").value());
            c.styles[ref] = cell.attribute("s").as_int();
            const QString v = QString::fromUtf8(cell.child("v").text().get());
            const QString type = QString::fromUtf8(cell.attribute("t").value());
            if (type == QLatin1String("s")) {
                c.cells[ref] = shared.value(v.toInt());
            } else if (type == QLatin1String("inlineStr")) {
                QString t;
                for (auto x : cell.child("is").select_nodes(".//t"))
                    t += QString::fromUtf8(x.node().text().get());
                c.cells[ref] = t;
            }
            else if (cell.child("f"))
                c.cells[ref] = QLatin1Char('=') + QString::fromUtf8(cell.child("f").text().get());
            else
                c.cells[ref] = v;
        }
    }
    for (pugi::xml_node m : d.document_element().child("mergeCells").children("mergeCell"))
        c.merges << QString::fromUtf8(m.attribute("ref").value());
    c.ok = true;
    return c;
}

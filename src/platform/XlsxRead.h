#pragma once
// The one spreadsheet reader: reads an .xlsx workbook (what TSheetWriter
// writes, and what a spreadsheet program saves): the shared and inline
// strings, the cells of the active sheet ("A1" -> text, numbers as written),
// the merged ranges and each cell's bold, colour and centring. libzip reads
// the zip container (directory, inflating, CRC checks); pugixml the sheets.
#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>
#include <zip.h>

#include <memory>

namespace xlsxread_detail {

inline bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

inline QString ZipErrorText(zip_error_t *e)
{
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

using ZipArchive = std::unique_ptr<zip_t, void (*)(zip_t *)>;

// Opens `zipPath` for reading; null, with the reason in `error`, when the
// file cannot be opened or is no zip file.
inline ZipArchive OpenZip(const QString &zipPath, QString *error)
{
    ZipArchive none(nullptr, zip_discard);
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, QStringLiteral("cannot open %1: %2").arg(zipPath, f.errorString()));
        return none;
    }
    // libzip takes an empty file for an empty archive: no workbook either way.
    if (f.size() == 0) {
        Fail(error, QStringLiteral("%1 is not a zip file (the file is empty)").arg(zipPath));
        return none;
    }
    f.close();
    int code = ZIP_ER_OK;
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString why = ZipErrorText(&e);
        zip_error_fini(&e);
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            Fail(error, QStringLiteral("%1 is not a zip file (%2)").arg(zipPath, why));
        else
            Fail(error, QStringLiteral("cannot open %1: %2").arg(zipPath, why));
        return none;
    }
    return ZipArchive(zip, zip_discard);
}

// Reads entry `name` of the open archive `zip` (the file `zipPath`) whole.
inline bool ReadEntry(zip_t *zip, const QString &zipPath, const char *name, QByteArray *out, QString *error)
{
    out->clear();
    const QString entry = QString::fromUtf8(name);
    const zip_int64_t index = zip_name_locate(zip, name, 0);
    if (index < 0)
        return Fail(error, QStringLiteral("%1 has no entry %2").arg(zipPath, entry));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return Fail(error, QStringLiteral("%1: %2 has no size: %3").arg(zipPath, entry, ZipErrorText(zip_get_error(zip))));
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file)
        return Fail(error, QStringLiteral("%1: %2 cannot be read: %3").arg(zipPath, entry, ZipErrorText(zip_get_error(zip))));
    // Read to the end, where libzip checks the CRC; one chunk past the stated
    // size shows an entry that inflates longer than its directory says.
    QByteArray result;
    char chunk[65536];
    QString failure;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            zip_error_t *e = zip_file_get_error(file);
            failure = zip_error_code_zip(e) == ZIP_ER_CRC
                          ? QStringLiteral("%1: %2 fails its CRC check").arg(zipPath, entry)
                          : QStringLiteral("%1: %2 does not read: %3").arg(zipPath, entry, ZipErrorText(e));
            break;
        }
        if (n == 0)
            break;
        result.append(chunk, qsizetype(n));
        if (zip_uint64_t(result.size()) > st.size) {
            failure = QStringLiteral("%1: %2 is longer than its directory says (%3 bytes)").arg(zipPath, entry).arg(st.size);
            break;
        }
    }
    zip_fclose(file);
    if (failure.isEmpty() && zip_uint64_t(result.size()) != st.size)
        failure = QStringLiteral("%1: %2 is truncated (%3 of %4 bytes)").arg(zipPath, entry).arg(result.size()).arg(st.size);
    if (!failure.isEmpty())
        return Fail(error, failure);
    *out = result;
    return true;
}

}  // namespace xlsxread_detail

// Reads one entry of a zip file into `out`. False, with the reason in
// `error`, when the file cannot be read, is not a zip, lacks the entry, or
// the entry is encrypted, compressed in a way libzip does not read,
// truncated or corrupt.
inline bool ReadZipEntry(const QString &zipPath, const char *name, QByteArray *out, QString *error = nullptr)
{
    out->clear();
    const xlsxread_detail::ZipArchive zip = xlsxread_detail::OpenZip(zipPath, error);
    return zip && xlsxread_detail::ReadEntry(zip.get(), zipPath, name, out, error);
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
inline QString ActiveSheetEntry(zip_t *zip, const QString &path)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray wb, rels;
    pugi::xml_document w, r;
    if (!ReadEntry(zip, path, "xl/workbook.xml", &wb, nullptr) || !w.load_buffer(wb.constData(), size_t(wb.size())) ||
        !ReadEntry(zip, path, "xl/_rels/workbook.xml.rels", &rels, nullptr) ||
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
    using xlsxread_detail::ReadEntry;
    TXlsxContent c;
    const xlsxread_detail::ZipArchive zip = xlsxread_detail::OpenZip(path, &c.error);
    if (!zip)
        return c;
    QByteArray sheet;
    if (!ReadEntry(zip.get(), path, xlsxread_detail::ActiveSheetEntry(zip.get(), path).toUtf8().constData(), &sheet,
                   &c.error))
        return c;
    QStringList shared;
    pugi::xml_document sd;
    QByteArray sst;
    if (ReadEntry(zip.get(), path, "xl/sharedStrings.xml", &sst, nullptr) && sd.load_buffer(sst.constData(), size_t(sst.size()))) {
        for (pugi::xml_node si : sd.document_element().children("si")) {
            QString t;
            for (auto x : si.select_nodes(".//t"))
                t += QString::fromUtf8(x.node().text().get());
            shared << t;
        }
    }
    pugi::xml_document st;
    QByteArray styles;
    if (ReadEntry(zip.get(), path, "xl/styles.xml", &styles, nullptr) && st.load_buffer(styles.constData(), size_t(styles.size()))) {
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

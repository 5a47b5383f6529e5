/*
 * Small helpers that turn job data and layout settings into the texts, page sizes and sort order
 * the printed documents need. Most work on their arguments alone; the label settings are read
 * afresh from globals on each call, and the barcode look-up asks a temporary job object.
 */
#include "reports/ReportForms.h"

#include "core/LayoutOptions.h"
#include "model/TListJob.h"

#include <QDate>
#include <QLocale>

// The day number holds years since 1900, month and day as decimal digits: 1240305 splits into 05,
// 03 and 124 + 1900, so job 1234 gives "05032024001234".
QString ConnoteNumberText(int job, int d)
{
    return QString::asprintf("%.2d%.2d%.4d%.6d", d % 100, (d / 100) % 100, d / 10000 + 1900, job);
}

// The text is read as a decimal number, so "0800" becomes 800 and gives DRW. Unreadable text
// becomes 0, which lies outside every range.
QString DepotCodeForPostcode(const QString &postcode)
{
    bool ok = false;
    int pc = postcode.trimmed().toInt(&ok);
    if (!ok)
        pc = 0;
    struct Range { int from, to; const char *code; };
    static const Range ranges[] = {{1, 999, "DRW"},     {2000, 2999, "SYD"}, {3000, 3999, "MEL"}, {4000, 4999, "BRS"},
                                   {5000, 5999, "ADL"}, {6000, 6999, "PER"}, {7000, 7999, "TAS"}};
    for (const Range &r : ranges)
        if (pc >= r.from && pc <= r.to)
            return QString::fromLatin1(r.code);
    return QString();
}

QString LabelDateText(TDateTime value)
{
    if (value == 0)
        return QString();
    int y = 0, m = 0, d = 0;
    DecodeDate(value, &y, &m, &d);
    return QLocale(QLocale::English).toString(QDate(y, m, d), QStringLiteral("dd MMM yy"));
}

QString TodayText() { return FormatDateTime(QStringLiteral("dd/mm/yyyy"), Now()); }

TLabelPage ClientLabelPage()
{
    TLabelPage page;
    if (LabelColumns > 0)
        page.columns = LabelColumns;
    // Tests the setting itself, not page.columns: an unset 0 also gives one column but leaves this
    // false.
    page.pagePerLabel = LabelColumns == 1;
    if (LabelWidth > 0)
        page.size.setWidth(LabelWidth);
    if (LabelHeight > 0)
        page.size.setHeight(LabelHeight);
    return page;
}

bool LabelsAreClientLabels() { return LabelFormat.compare(QLatin1String("ZTL"), Qt::CaseInsensitive) == 0; }

// No value means the request failed; an empty list means it succeeded without any barcodes.
std::optional<QStringList> FetchTrackedBarcodes(int book, int bday)
{
    TListJob probe;
    probe.book = book;
    probe.bday = bday;
    if (!probe.GetBarcodes())
        return std::nullopt;
    return probe.barcodes.value_or(QStringList());
}

// From 31 this gives characters 31 to 60, and an empty text when the source is shorter.
QString Piece30(const QString &text, int from) { return text.mid(from - 1, 30); }

QString NameAndSuburb(const QString &name, const QString &suburb)
{
    const QString n = name.trimmed();
    return n.isEmpty() ? suburb : n + QStringLiteral(", ") + suburb;
}

// Each key decides only when the earlier ones tie, and equal rows return false both ways, as
// std::sort requires.
bool DropBoxOrder(const TListJob &a, const TListJob &b, bool byCustomer)
{
    if (a.drno2 != b.drno2)
        return a.drno2 < b.drno2;
    if (byCustomer) {
        const int c = a.client.str().compare(b.client.str(), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
    }
    if (a.bday != b.bday)
        return a.bday < b.bday;
    return a.book < b.book;
}

/*
 * Turns list texts into export tables and writes them out as a workbook or a CSV file. Each
 * builder fills a TListExport, and the two writers read it without changing it. RunDriverExport
 * picks the writer, saves the result and reports the outcome. The data rows are shared by both
 * outputs, while stop colouring, distances and the trailer travel in separate fields that the CSV
 * writer leaves alone. Sheet rows and columns count from 1: title in row 1, headers in row 2, data
 * from row 3.
 */
#include "screens/driverdetails/DriverExports.h"

#include "core/Globals.h"
#include "core/Tools.h"
#include "platform/CsvWriter.h"
#include "platform/DataFolders.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/SaveFileDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <cmath>

QString ExportTitleDate(TDateTime date)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, m = 0, d = 0;
    DecodeDate(date, &y, &m, &d);
    // A month outside 1 to 12 falls back to the first name, so the table is not read out of
    // bounds.
    const QString mon = QString::fromLatin1(months[(m >= 1 && m <= 12) ? m - 1 : 0]);
    const QString day = QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
    // The two-text arg call fills %1 and %2 together, then the year fills %3: 5 March 2024 gives
    // "05 Mar 2024", or "Mar 05 2024" on a US site.
    return UsaSettings ? QStringLiteral("%1 %2 %3").arg(mon, day).arg(y) : QStringLiteral("%1 %2 %3").arg(day, mon).arg(y);
}

QString ExportTitle(const QString &what, const QString &despatchNumber, const QString &driverName, TDateTime date)
{
    return what + QLatin1Char(' ') + despatchNumber + QLatin1Char(' ') + driverName + QLatin1String("   ") +
           ExportTitleDate(date);
}

TListExport CompletedJobsExport(const QString &title, const std::vector<QStringList> &rows)
{
    TListExport e;
    e.title = title;
    e.sheetHeaders = {QStringLiteral("Job No"), QStringLiteral("Client"), QStringLiteral("From Name"),
                      QStringLiteral("From"),   QStringLiteral("To Name"), QStringLiteral("To"),
                      QStringLiteral("Rate"),   QStringLiteral("Qty"),     QStringLiteral("Ready"),
                      QStringLiteral("Alloc"),  QStringLiteral("Pickup"),  QStringLiteral("Complete")};
    e.csvHeaders = e.sheetHeaders;
    e.lastColumn = 12;
    for (const QStringList &r : rows) {
        QStringList out;
        for (int i = 0; i < 12; ++i) {
            // Past the end of a short row value(i) gives an empty text, which keeps twelve cells
            // in each. Index 7 is Qty, so Qty and the four times after it get the apostrophe, even
            // when empty.
            const QString v = r.value(i);
            // The apostrophe keeps quantities and times as text in the sheet.
            out << (i >= 7 ? QLatin1Char('\'') + v : v);
        }
        e.rows.push_back(out);
    }
    return e;
}

namespace {
QString FullPrecision(double v) { return QString::number(v, 'g', 15); }
} // namespace

TListExport DriverAuditExport(const QString &title, const std::vector<TAuditRow> &rows, bool withDistances)
{
    TListExport e;
    e.title = title;
    e.centreTitle = false;
    e.sheetHeaders = {QStringLiteral("Time"), QStringLiteral("Lat"),     QStringLiteral("Long"),
                      QStringLiteral("Speed"), QStringLiteral("Heading"), QStringLiteral(" "),
                      QStringLiteral("Details")};
    // Copied before the distance headings are added, so the CSV keeps seven columns, matching its
    // rows.
    e.csvHeaders = e.sheetHeaders;
    e.csvHeaders[5] = QString();
    if (withDistances)
        e.sheetHeaders << QStringLiteral("Distance from last point (km)") << QStringLiteral("Distance so far (km)");
    e.lastColumn = 9;
    double total = 0, prevLat = 0, prevLon = 0;
    for (const TAuditRow &r : rows) {
        QStringList out;
        for (int i = 0; i < 7; ++i)
            out << r.texts.value(i);
        e.rows.push_back(out);
        e.redRows.push_back(r.stop);
        std::vector<std::pair<int, QString>> extra;
        // The first usable position only sets the start. With positions A, zero, B, the zero row
        // gets no distance and B is measured from A, so a gap is bridged. A repeat of the previous
        // position adds no cells.
        if (withDistances) {
            // A zero-coordinate row is never the previous position.
            if (r.lat != 0 && r.lon != 0 && prevLat != 0 && prevLon != 0 && (r.lat != prevLat || r.lon != prevLon)) {
                const double d = GreatCircleDistance(prevLat, prevLon, r.lat, r.lon);
                total += d;
                extra = {{8, FullPrecision(d)}, {9, FullPrecision(total)}};
            }
            if (r.lat != 0 && r.lon != 0) {
                prevLat = r.lat;
                prevLon = r.lon;
            }
        }
        // Pushed for each row, empty or not, because the sheet writer matches these cells to rows
        // by index.
        e.extraCells.push_back(extra);
    }
    // The trailer cuts the total to its whole part: 12.87 shows as 12, while the running total in
    // the rows keeps its fraction.
    if (withDistances)
        e.trailer = {{8, QStringLiteral("Distance travelled :")}, {9, FullPrecision(std::floor(total))}};
    return e;
}

namespace {
// Moves both ends inwards past characters with codes up to 32, which takes in tabs and line
// breaks; those inside the text stay. A text of nothing else ends with `a` equal to `b` and gives
// an empty result.
QString TrimBlanksAndControls(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a).unicode() <= 32)
        ++a;
    while (b > a && s.at(b - 1).unicode() <= 32)
        --b;
    return s.mid(a, b - a);
}
} // namespace

TListExport MessageHistoryExport(const QString &title, const std::vector<QStringList> &rows)
{
    TListExport e;
    e.title = title;
    e.sheetHeaders = {QStringLiteral("Time"),   QStringLiteral("Details"),  QStringLiteral("From Optr"),
                      QStringLiteral("Job No"), QStringLiteral("Job Date"), QStringLiteral("Message")};
    e.csvHeaders = e.sheetHeaders;
    e.lastColumn = 6;
    for (const QStringList &r : rows) {
        QStringList out;
        for (int i = 0; i < 5; ++i)
            out << r.value(i);
        out << TrimBlanksAndControls(r.value(5));
        e.rows.push_back(out);
    }
    return e;
}

TListExport PaperworkExport(const QString &title, const std::vector<QStringList> &rows)
{
    TListExport e;
    e.title = title;
    e.sheetHeaders = {QStringLiteral("Job No"), QStringLiteral("Date"), QStringLiteral("Client"),
                      QStringLiteral("From"),   QStringLiteral("To"),   QStringLiteral("Rate"),
                      QStringLiteral("Picked Up"), QStringLiteral("Completed")};
    e.csvHeaders = e.sheetHeaders;
    e.lastColumn = 8;
    for (const QStringList &r : rows) {
        QStringList out;
        for (int i = 0; i < 8; ++i)
            out << r.value(i);
        e.rows.push_back(out);
    }
    return e;
}

void WriteExportSheet(TSheetWriter &sheet, const TListExport &e)
{
    sheet.SetText(1, 1, e.title);
    for (int c = 0; c < e.sheetHeaders.size(); ++c)
        sheet.SetText(2, c + 1, e.sheetHeaders[c]);
    sheet.SetBoldRange(1, 1, 2, e.lastColumn);
    sheet.SetSize(1, 1, 12);
    if (e.centreTitle)
        sheet.SetCentred(1, 1);
    sheet.MergeAcross(1, 1, 1, e.lastColumn);
    // After the loop `row` is the first free row, where the trailer goes: five data rows fill 3 to
    // 7 and the trailer lands in 8.
    int row = 3;
    for (size_t i = 0; i < e.rows.size(); ++i, ++row) {
        const QStringList &r = e.rows[i];
        for (int c = 0; c < r.size(); ++c)
            sheet.SetText(row, c + 1, r[c]);
        // Only the audit export fills extraCells and redRows, so both sizes are checked before
        // indexing.
        if (i < e.extraCells.size())
            for (const auto &[col, text] : e.extraCells[i])
                sheet.SetText(row, col, text);
        if (i < e.redRows.size() && e.redRows[i])
            for (int c = 1; c <= 9; ++c) {
                sheet.SetColour(row, c, 0xFF0000);
                sheet.SetBold(row, c);
            }
    }
    for (const auto &[col, text] : e.trailer)
        sheet.SetText(row, col, text);
}

void WriteExportCsv(TCsvWriter &csv, const TListExport &e)
{
    csv.AddLine(e.csvHeaders);
    for (const QStringList &r : e.rows)
        csv.AddLine(r);
}

void RunDriverExport(QAbstractButton *button, const TListExport &e, bool csv, const QString &baseName,
                     const QString &csvDone)
{
    QString path;
    if (csv) {
        // Asked before the button is disabled, so cancelling returns with nothing to restore.
        path = PromptSaveFileName(button ? button->window() : nullptr, QStringLiteral("Excel CSV|*.csv"),
                                  QStringLiteral("*.csv"));
        if (path.isEmpty())
            return;
    }
    if (button)
        button->setEnabled(false);
    // Run after disabling, so a click already waiting in the queue does not start a second export.
    RunPendingEvents();
    QString error;
    bool ok = false;
    if (csv) {
        TCsvWriter writer;
        WriteExportCsv(writer, e);
        ok = writer.Save(path, &error);
    } else {
        TSheetWriter sheet;
        WriteExportSheet(sheet, e);
        // The time to the millisecond keeps successive workbooks apart, so one still open is not
        // written over: 14:25:30.123 gives "142530123".
        path = QDir(GetTempFolder()).filePath(
            QStringLiteral("%1-%2.xlsx").arg(baseName, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"))));
        ok = sheet.Save(path, &error);
        if (!ok)
            error = QStringLiteral("Could not write the file %1: %2").arg(path, error);
    }
    if (button)
        button->setEnabled(true);
    if (!ok) {
        ShowErrorMessage(error);
        return;
    }
    // `csvDone` is joined directly to the path, so it must bring its own separating blank.
    if (!csv)
        ShellOpenFile(path);
    else if (!csvDone.isEmpty())
        ShowInformationMessage(csvDone + path);
}

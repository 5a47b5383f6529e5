#pragma once
// The driver details window's exports as data: the completed work, the
// driver audit (GPS rows), the message history and the paperwork list, each
// written as a sheet (title row, header row, rows) or as a CSV file (header
// row, rows). The window hands over the list texts; nothing here touches
// widgets or files.
#include "core/DateHelpers.h"

#include <QString>
#include <QStringList>

#include <vector>

class TCsvWriter;
class TSheetWriter;

struct TListExport {
    QString title;                  // sheet only
    QStringList sheetHeaders, csvHeaders;
    std::vector<QStringList> rows;
    std::vector<bool> redRows;      // sheet only: the row in red bold (stop rows)
    int lastColumn = 0;             // the title and header formatting reach this column
    bool centreTitle = true;
    // Sheet-only extra rows after the list (the audit's distances).
    std::vector<std::vector<std::pair<int, QString>>> extraCells; // per row: column -> text
    std::vector<std::pair<int, QString>> trailer;                  // the row after the last
};

// "dd mmm yyyy", or "mmm dd yyyy" on a US site, in English month names.
QString ExportTitleDate(TDateTime date);
// "<what> <despatch number> <driver name>   <date>".
QString ExportTitle(const QString &what, const QString &despatchNumber, const QString &driverName, TDateTime date);

// Completed work: each row is the caption and the eleven sub-items.
TListExport CompletedJobsExport(const QString &title, const std::vector<QStringList> &rows);

// One GPS row of the audit: the caption and six sub-items, with its record.
struct TAuditRow {
    QStringList texts;
    double lat = 0, lon = 0;
    bool stop = false;
};
TListExport DriverAuditExport(const QString &title, const std::vector<TAuditRow> &rows, bool withDistances);

// Message history: caption, sub-items 1 to 4 and the message (trimmed here).
TListExport MessageHistoryExport(const QString &title, const std::vector<QStringList> &rows);
// Paperwork: caption and sub-items 1 to 7.
TListExport PaperworkExport(const QString &title, const std::vector<QStringList> &rows);

void WriteExportSheet(TSheetWriter &sheet, const TListExport &e);
void WriteExportCsv(TCsvWriter &csv, const TListExport &e);

class QAbstractButton;
// Writes the export: a CSV file the despatcher names (`csv`), else a new
// workbook in the temporary folder opened with the desktop's program. The
// button is disabled meanwhile and enabled again on every path; a file that
// cannot be written is reported by name. `csvDone` (when not empty) is shown
// with the file name after a CSV file is written.
void RunDriverExport(QAbstractButton *button, const TListExport &e, bool csv, const QString &baseName,
                     const QString &csvDone = QString());

#pragma once
// The printed list of driver modifications: A4 portrait, a title band with
// the print date and page number, one line per row of the modifications
// window in its order, printed even when the list is empty. The same rows
// also go out as comma-separated and plain text.
#include "core/SharedRecords.h"
#include "reports/ReportComposer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TFQRDriverMods
{
public:
    explicit TFQRDriverMods(std::vector<TDrivMods> rows) : rows(std::move(rows)) {}
    TReportDocument Compose() const;

    // The column headings and one row's texts, as printed.
    static QStringList Headings();
    static QStringList RowTexts(const TDrivMods &m);
    // The rows as a CSV file (headings first) and as plain text lines.
    QByteArray Csv() const;
    QString PlainText() const;

    std::vector<TDrivMods> rows;
};

// Previews the printed list (or writes it to the PDF target).
void PreviewDriverMods(const std::vector<TDrivMods> &rows);
// Writes the rows to `path`: CSV for a ".csv" name (any case), plain text
// otherwise. False (with `error` naming the file) when it cannot be written.
bool SaveDriverMods(const std::vector<TDrivMods> &rows, const QString &path, QString *error = nullptr);
// Asks where to save the rows (text or CSV) and saves them; a box says when
// the file cannot be written.
void ExportDriverMods(const std::vector<TDrivMods> &rows);

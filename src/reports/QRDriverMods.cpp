/*
 * Turns driver modification records into a paged list, a CSV file or tab-separated text. Headings
 * and RowTexts supply the same twelve columns to all three outputs. Compose wraps the texts into
 * the fixed column positions below, while Csv and PlainText write them unwrapped. ExportDriverMods
 * asks for a name, and SaveDriverMods picks the format from its suffix, writes the bytes and hands
 * back an error text that the export shows.
 */
#include "reports/QRDriverMods.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "platform/CsvWriter.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "reports/ReportForms.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Left edges of the twelve columns, in mm from the printable area's left.
const double Lefts[] = {0, 13, 27, 38, 52, 74, 96, 108, 125, 147, 159, 173};
// Each width ends 0.5 mm before the next left edge to keep neighbouring texts apart: 13 + 13.5 =
// 26.5 against 27. The last column ends at 173 + 17 = 190, like the rule under the headings. A new
// column needs an entry here, in Lefts, in Headings and in RowTexts.
const double Widths[] = {12.5, 13.5, 10.5, 13.5, 21.5, 21.5, 11.5, 16.5, 21.5, 11.5, 13.5, 17};

} // namespace

QStringList TFQRDriverMods::Headings()
{
    return {QStringLiteral("Job No"), QStringLiteral("Date"),    QStringLiteral("Driver"),
            QStringLiteral("CustCode"), QStringLiteral("From"),  QStringLiteral("To"),
            QStringLiteral("Serv"),   QStringLiteral("Created"), QStringLiteral("Modification"),
            QStringLiteral("Conf ID"), QStringLiteral("Value"),  QStringLiteral("Description")};
}

// Gives the texts in the order of Headings. A docday or stamp of 0 gives an empty text, so the
// later columns keep their places.
QStringList TFQRDriverMods::RowTexts(const TDrivMods &m)
{
    return {QString::number(m.doc),
            m.docday == 0 ? QString() : FormatDateTime(UsaSettings ? QStringLiteral("mm/dd/yy") : QStringLiteral("dd/mm/yy"), m.docday),
            QString::number(m.drno),
            QString(m.clno),
            QString(m.froms),
            QString(m.tos),
            QString(m.serv),
            m.stamp == 0 ? QString()
                         : FormatDateTime(UsaSettings ? QStringLiteral("hh:nn mm/dd") : QStringLiteral("hh:nn dd/mm"), m.stamp),
            DrivModReportCaption(m.kind),
            QString::number(m.id),
            m.value,
            m.desc};
}

TReportDocument TFQRDriverMods::Compose() const
{
    TBandComposer composer(A4Portrait, TenMm);
    const TReportFont font = Arial(7);
    const TReportFont bold = Arial(7, true);
    const QString printed = FormatDateTime(UsaSettings ? QStringLiteral("mm/dd/yyyy hh:nn") : QStringLiteral("dd/mm/yyyy hh:nn"), Now());
    // The callback captures this function's locals by reference, which holds because Finish runs
    // before they go out of scope. Pages count from 0: the first header is 20 + 6 = 26 high, later
    // ones 6 + 6 = 12.
    composer.SetPageHeader([&](int page) {
        TReportBand h;
        if (page == 0) {
            h.height = 20;
            h.Text(0, 2, 120, 0, QStringLiteral("Driver Modifications"), Arial(14, true));
            h.Text(0, 10, 80, 0, printed, Arial(8));
            h.TextRight(190, 10, 40, QStringLiteral("Page %1").arg(page + 1), Arial(8));
        } else {
            h.height = 6;
            h.TextRight(190, 0, 40, QStringLiteral("Page %1").arg(page + 1), Arial(8));
        }
        const double top = h.height;
        h.height += 6;
        const QStringList headings = Headings();
        for (int i = 0; i < headings.size(); ++i)
            h.Text(Lefts[i], top + 1, Widths[i], 0, headings.at(i), bold);
        h.Line(0, top + 5.2, 190, top + 5.2);
        return h;
    });
    for (int record = 0; record < int(rows.size()); ++record) {
        // A text wider than its column (a description, a long suburb) goes
        // on as many lines as it needs; the row is as high as its tallest.
        TReportBand d;
        const QStringList texts = RowTexts(rows[size_t(record)]);
        // Starts at 1 so that a row keeps the base height of 4.5 even if its texts wrap to
        // nothing; three lines in the tallest column add two line heights.
        size_t lines = 1;
        for (int i = 0; i < texts.size(); ++i) {
            const QStringList wrapped = WrapToWidth(texts.at(i), font, Widths[i]);
            for (int l = 0; l < wrapped.size(); ++l)
                d.Text(Lefts[i], 0.5 + l * LineHeight(font), Widths[i], 0, wrapped.at(l), font);
            lines = std::max(lines, size_t(wrapped.size()));
        }
        d.height = 4.5 + double(lines - 1) * LineHeight(font);
        composer.Add(d, QStringLiteral("Detail"), record);
    }
    // This band carries no text; with an empty list it is the only one handed to the composer.
    TReportBand closing;
    closing.height = 2;
    composer.Add(closing, QStringLiteral("Summary"));
    return composer.Finish(QStringLiteral("Driver Modifications"));
}

QByteArray TFQRDriverMods::Csv() const
{
    TCsvWriter csv;
    csv.AddLine(Headings());
    for (const TDrivMods &m : rows)
        csv.AddLine(RowTexts(m));
    return csv.Bytes();
}

QString TFQRDriverMods::PlainText() const
{
    QStringList lines{Headings().join(QLatin1Char('\t'))};
    for (const TDrivMods &m : rows)
        lines << RowTexts(m).join(QLatin1Char('\t'));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool SaveDriverMods(const std::vector<TDrivMods> &rows, const QString &path, QString *error)
{
    const TFQRDriverMods list(rows);
    const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    const QByteArray bytes = csv ? list.Csv() : list.PlainText().toUtf8();
    // Opened without the Text flag, so the CR LF pairs reach the disk as built and are not
    // translated again on Windows. A short write is reported like a failed open.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("Could not write the file %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

void ExportDriverMods(const std::vector<TDrivMods> &rows)
{
    QString file;
    if (!PromptSaveFile(QStringLiteral("Export Driver Modifications"), file, QString(),
                        QStringLiteral("Text files (*.txt);;CSV files (*.csv)")))
        return;
    // A bare name such as mods becomes mods.txt, which SaveDriverMods then writes as plain text.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".txt");
    QString error;
    if (!SaveDriverMods(rows, file, &error))
        ShowErrorMessage(error);
}

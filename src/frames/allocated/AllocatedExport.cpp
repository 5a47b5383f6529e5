/*
 * Turns allocated job rows into a spreadsheet. An item number ties the parts together: it is the
 * position in the captions, in the ticked flags and in the columnOf table, and the value that
 * AllocatedExportItemText and NumberItem go by. BuildAllocatedExportSheet fixes the column of each
 * ticked item while writing the headings, then fills one sheet row per list row and ends with the
 * sums. WriteAllocatedExport saves the finished sheet and opens it.
 */
#include "frames/allocated/AllocatedExport.h"
#include "frames/joblist/JobListStyle.h"

#include "core/DateHelpers.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"

#include <QDateTime>
#include <QDir>

namespace {

// Gives null past the last stop, so callers test one pointer instead of the stop count.
const TListJobStop *StopOf(const TListJob &job, size_t i) { return i < job.stops.size() ? job.stops[i].get() : nullptr; }

QString ExportStamp(TDateTime t) { return t > 0 ? FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t) : QString(); }

// Items written as numbers, so that the totals add them.
bool NumberItem(int item) { return item == 11 || item == 12 || item == 13; }

// The division by 1000 has to match the one in AllocatedExportItemText, which gives the same item
// as text.
double NumberOf(int item, const TListJob &j)
{
    switch (item) {
    case 11: return j.pcs;
    case 12: return j.wgt;
    case 13: return j.dwgt / 1000;
    default: return 0;
    }
}

} // namespace

const QStringList &AllocatedExportItemCaptions()
{
    // The order is fixed by the item numbers used below: "Pcs" stands at position 11, and 11 is
    // written as a number and summed. A caption inserted in the middle would shift every item
    // after it.
    static const QStringList items = {
        QStringLiteral("Driver"), QStringLiteral("Split"), QStringLiteral("Job No."), QStringLiteral("Customer"),
        QStringLiteral("Reference"), QStringLiteral("Reference 2"), QStringLiteral("From Address"),
        QStringLiteral("From Suburb"), QStringLiteral("To Address"), QStringLiteral("To Suburb"),
        QStringLiteral("Service"), QStringLiteral("Pcs"), QStringLiteral("cWeight"), QStringLiteral("dWeight"),
        QStringLiteral("Despatch Note"), QStringLiteral("Ready Time"), QStringLiteral("Allocated Date"),
        QStringLiteral("Allocated Time"), QStringLiteral("Arrive Pickup"), QStringLiteral("Picked Up"),
        QStringLiteral("Arrive Delivery"), QStringLiteral("Delivered"), QStringLiteral("Truck"),
        QStringLiteral("Trailer"), QStringLiteral("Equipment"), QStringLiteral("Price (Ex fuel, Ex GST)"),
        QStringLiteral("Fuel Levy (Ex GST)"), QStringLiteral("Price (Inc fuel, Ex GST)"),
        QStringLiteral("Price (Inc fuel, Inc GST)"), QStringLiteral("Extra Charge 1"), QStringLiteral("Extra Charge 2"),
        QStringLiteral("Extra Charge 3"), QStringLiteral("Extra Charge 4"), QStringLiteral("Extra Charge 5"),
        QStringLiteral("Dangerous Goods"), QStringLiteral("Dimensions of first item"),
        QStringLiteral("Dimensions of second item")};
    return items;
}

QString AllocatedExportItemText(int item, const TListJob &j)
{
    const TListJobStop *s1 = StopOf(j, 0), *s2 = StopOf(j, 1);
    switch (item) {
    case 0:
        return j.drno > 0 && DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(j.drno) : QString();
    case 1:
        // A job with this box state and a box number within BoxNames shows the mark, even when it
        // also has a second driver.
        if (j.boxstat.str().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0 && j.boxno >= 0
            && j.boxno < BoxNames.size())
            return PrefDepotToHub ? QStringLiteral("*DEPOT*") : QStringLiteral("*HUB*");
        // Right-aligned to five characters: "42" becomes three spaces and 42. A longer number is
        // not cut.
        if (j.drno2 >= 1)
            return QString::asprintf("%5s", j.despno2.str().toLatin1().constData());
        return QString();
    case 2: return QString::number(j.book);
    case 3: return j.client.str();
    case 4: return j.cref1.str();
    case 5: return j.cref2.str();
    case 6:
        return s1 ? (s1->sub.str() + QStringLiteral(", ") + s1->name.str() + QStringLiteral(", ") + s1->addr.str()).left(87)
                  : QString();
    case 7: return s1 ? s1->sub.str() + QLatin1Char(' ') + j.fpcode.str() : QString();
    case 8: return s2 ? (s2->name.str() + QStringLiteral(", ") + s2->addr.str()).left(64) : QString();
    case 9: return s2 ? s2->sub.str() + QLatin1Char(' ') + j.tpcode.str() : QString();
    case 10: return j.rate.str();
    case 11: return QString::number(j.pcs);
    case 12: return QString::number(j.wgt);
    case 13: return QString::number(j.dwgt / 1000);
    case 14: return j.despnote.str();
    case 15: return ExportStamp(j.time);
    case 16: return j.time_a > 0 ? FormatDateTime(QStringLiteral("yyyy-mm-dd"), j.time_a) : QString();
    case 17: return j.time_a > 0 ? FormatDateTime(QStringLiteral("hh:nn:ss"), j.time_a) : QString();
    // The arrival at the pickup needs a second stop as well, while the pickup time in the next
    // item needs only the first.
    case 18: return j.stops.size() > 1 && s1 ? ExportStamp(s1->time_ap) : QString();
    case 19: return s1 ? ExportStamp(s1->time_p) : QString();
    case 20: return s2 ? ExportStamp(s2->time_ad) : QString();
    case 21: return s2 ? ExportStamp(s2->time_ld) : QString();
    default: return SharedExportItemText(item, j);
    }
}

void BuildAllocatedExportSheet(TSheetWriter &sheet, const QString &title, const TJobRows &rows,
                               const std::vector<bool> &ticked, bool startInColumnA)
{
    const int start = startInColumnA ? 1 : 2;
    const int items = int(AllocatedExportItemCaptions().size());
    // When there are fewer flags than items, the items without a flag count as unticked.
    auto isTicked = [&](int item) { return item < int(ticked.size()) && ticked[size_t(item)]; };
    sheet.SetText(1, 1, title);
    sheet.SetBold(1, 1);
    sheet.SetSize(1, 1, 12);
    // Headings: one column per item, three for each dimension item.
    std::vector<int> columnOf(size_t(items), 0);
    // Columns go to ticked items only, without gaps. With start 2 and items 2, 35 and 36 ticked,
    // the headings begin in columns 2, 3 and 6, because a dimension item takes three.
    int col = start;
    for (int item = 0; item < items; ++item) {
        if (!isTicked(item))
            continue;
        columnOf[size_t(item)] = col;
        if (item == 35 || item == 36) {
            col = WriteDimensionsHeading(sheet, col, AllocatedExportItemCaptions()[item]);
        } else {
            sheet.SetText(3, col, AllocatedExportItemCaptions()[item]);
            ++col;
        }
    }
    sheet.SetBoldRange(2, 1, 3, 42); // A2:AP3
    int row = 4;
    for (const SJob &r : rows) {
        if (r.group) {
            sheet.SetText(row, 1, r.caption);
            sheet.SetBold(row, 1);
            sheet.SetSize(row, 1, 12);
            sheet.MergeAcross(row, 1, row, 10); // A..J
            ++row;
            continue;
        }
        const TListJob *j = r.JobOf();
        // A row whose job is not found still takes its sheet row, which stays empty.
        if (j) {
            for (int item = 0; item < items; ++item) {
                if (!isTicked(item))
                    continue;
                // A job with fewer than two stops ends after "Reference".
                if (j->stops.size() < 2 && item > 4)
                    break;
                const int c = columnOf[size_t(item)];
                if (item == 35 || item == 36) {
                    WriteDimensions(sheet, row, c, *j, item);
                } else if (NumberItem(item)) {
                    sheet.SetNumber(row, c, NumberOf(item, *j));
                } else {
                    sheet.SetText(row, c, AllocatedExportItemText(item, *j));
                }
            }
        }
        ++row;
    }
    // Totals in each item's own column: "=SUM(B4:B12)".
    const int last = row - 1;
    // Nine rows fill sheet rows 4 to 12, so last is 12 and the formula goes into row 13. A group
    // caption may stand in the summed column; SUM passes over text.
    for (int item : {11, 12, 13}) {
        if (!isTicked(item))
            continue;
        const QString letter = TSheetWriter::ColumnName(columnOf[size_t(item)]);
        sheet.SetFormula(last + 1, columnOf[size_t(item)],
                         QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(4).arg(last));
    }
}

QString WriteAllocatedExport(const TSheetWriter &sheet)
{
    // The milliseconds in the name give each export its own file, so one still open in the
    // spreadsheet program is not written over.
    const QString path = QDir(GetTempFolder()).filePath(
        QStringLiteral("Allocated-%1.xlsx").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"))));
    QString error;
    if (!sheet.Save(path, &error)) {
        ShowErrorMessage(QStringLiteral("The export could not be written: ") + error);
        return QString();
    }
    ShellOpenFile(path);
    return path;
}

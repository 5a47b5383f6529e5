/*
 * Writes the shown unallocated jobs to a spreadsheet, then the allocated jobs that match the
 * picked day unless a preference leaves them out, and opens the saved file. The ticked entries of
 * excelColumns are collected once in ascending order, and that list drives the merge of row 2, the
 * headings and the job rows, so all three must step through the columns alike. Entries 35 and 36
 * spread over several columns, while the others take one.
 */
#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/TFrameUnallocatedHelpers.h"

// ---------------------------------------------------------------------------
// Export of the shown rows to a spreadsheet

void TFrameUnallocated::BuildExportSheet(TSheetWriter &sheet) const
{
    const TDateTime now = ServerNow();
    const TDateTime shown = FromQDate(DateTimePicker1->date());
    sheet.SetText(1, 1, QStringLiteral("Jobs In Despatch As At ") + TimeStampText(Now()) + QStringLiteral(" For ")
                            + DateTextBlank(shown));
    sheet.SetBold(1, 1);
    sheet.SetSize(1, 1, 12);
    QList<int> items;
    for (int i = 0; i < excelColumns->count(); ++i)
        if (excelColumns->item(i)->checkState() == Qt::Checked)
            items << i;
    // Row 2 is merged from A to J, but never over a dimension caption of
    // row 2 (a merge would hide it): the merge then ends before it.
    int mergeEnd = 10, probe = 1;
    for (int i : items) {
        // With items 0, 1 and 35 ticked, probe is 3 on reaching item 35, so the merge ends at
        // column 2. With 35 as the first ticked item mergeEnd becomes 0 and nothing is merged.
        if ((i == 35 || i == 36) && probe <= mergeEnd) {
            mergeEnd = probe - 1;
            break;
        }
        probe += (i == 35 || i == 36) ? 3 : 1;
    }
    if (mergeEnd >= 2)
        sheet.MergeAcross(2, 1, 2, mergeEnd);
    int col = 1;
    for (int i : items) {
        if (i == 35 || i == 36) {
            col = WriteDimensionsHeading(sheet, col,
                                         i == 35 ? QStringLiteral("Dimensions of first item")
                                                 : QStringLiteral("Dimensions of second item"));
        } else {
            sheet.SetText(3, col, ExportItemCaptions()[i]);
            ++col;
        }
    }
    sheet.SetBoldRange(2, 1, 3, 41);
    int row = 4;
    auto writeJob = [&](const TListJob &j, int firstCol, bool allocated) {
        int c = firstCol;
        for (int i : items) {
            // The caller has already put the driver text in column 1 and starts this row at column
            // 2.
            if (allocated && i == 0)
                continue;
            // Items past 4 need a second stop; as the items ascend, the first of them ends the
            // row.
            if (i > 4 && j.stops.size() < 2)
                break;
            if (i == 35 || i == 36) {
                c = WriteDimensions(sheet, row, c, j, i);
            } else {
                sheet.SetText(row, c, ExportItemText(i, j, now));
                ++c;
            }
        }
    };
    for (const SJob &r : unallocatedList) {
        if (r.group)
            continue;
        if (const TListJob *j = r.JobOf()) {
            writeJob(*j, 1, false);
            ++row;
        }
    }
    if (PrefUWExportExcludeDrivers || !JobListHandler)
        return;
    std::vector<const TListJob *> taken;
    const TDateTime today = std::floor(now), day = std::floor(shown);
    for (const auto &j : JobListHandler->_activeJobList) {
        if (!j || j->drno == 0 || j->time_a == 0)
            continue;
        // Jobs whose driver is not found are dropped here, because the writing loop below uses the
        // details without a null test.
        if (!DriverListHandler || !DriverListHandler->GetDriverDetails(j->drno))
            continue;
        const TDateTime ready = std::floor(j->time);
        // With today picked, a job that was ready two days ago passes as well; with a later day
        // picked, only jobs ready on that very day do.
        if (ready == day || (day <= today && ready <= today))
            taken.push_back(j.get());
    }
    std::sort(taken.begin(), taken.end(),
              [](const TListJob *a, const TListJob *b) { return DriverManifestCompare(*a, *b) < 0; });
    // Allocated rows follow the heading's columns: the driver text sits in
    // the "Driver" item's place (column A when ticked).
    const bool driverTicked = items.contains(0);
    for (const TListJob *j : taken) {
        const TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno);
        const QString text = (d->despno.str() + QLatin1Char(' ') + d->drname.str()).left(46);
        if (driverTicked) {
            sheet.SetText(row, 1, text);
            writeJob(*j, 2, true);
        } else {
            writeJob(*j, 1, true);
        }
        // Leaves one empty row after each allocated job.
        row += 2;
    }
}

void TFrameUnallocated::exportExcelClick()
{
    TSheetWriter sheet;
    BuildExportSheet(sheet);
    // The milliseconds in the name keep a repeated export from writing over the previous file.
    const QString path = QDir(GetTempFolder()).filePath(
        QStringLiteral("Unallocated-%1.xlsx").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"))));
    QString error;
    if (!sheet.Save(path, &error)) {
        ShowErrorMessage(QStringLiteral("The export could not be written: ") + error);
        return;
    }
    ShellOpenFile(path);
}

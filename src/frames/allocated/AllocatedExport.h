#pragma once
// The allocated list's spreadsheet export: the allocated rows (group rows as
// merged headings) under the driver panel's caption, the ticked items of
// "Excel Export Columns :" from column B (or A), and a totals row of
// formulas for pieces and weights, written as an .xlsx workbook.
#include "frames/joblist/JobListView.h"

#include <QString>

#include <vector>

class TListJob;
class TSheetWriter;

// The 37 items of the allocated list's "Excel Export Columns :".
const QStringList &AllocatedExportItemCaptions();
// The text of an item for a job (empty for an unknown item; the dimension
// items 35 and 36 have no text: they are three numbers).
QString AllocatedExportItemText(int item, const TListJob &job);

// Lays the sheet out: title in A1, headings in rows 2 and 3, one sheet row
// per row of `rows` from row 4, then the totals row. `ticked` has one flag
// per item.
void BuildAllocatedExportSheet(TSheetWriter &sheet, const QString &title, const TJobRows &rows,
                               const std::vector<bool> &ticked, bool startInColumnA);

// Writes the sheet into a new file of the temporary folder and opens it
// (ShellOpenFile); an error box when it cannot be written. The path written,
// or empty.
QString WriteAllocatedExport(const TSheetWriter &sheet);

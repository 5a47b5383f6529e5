#pragma once
// The rows of the despatcher check list: allocated jobs whose booking asks for
// a despatcher's check (flag "D"), held as copies of the job list handler's
// rows, sorted by driver (with a group row before each driver's first job) or
// by ready time, and the texts and styles of their cells.
//
// A job qualifies while its booking flags hold "D" (capital letter), it has a
// driver (drno not 0) and an allocation time (time_a after 0).
#include "frames/joblist/JobListStyle.h"
#include "model/TListJob.h"

#include <QString>

#include <memory>
#include <vector>

class TdriverDetails;

bool QualifiesForCheckList(const TListJob &job);

// One line of the check list: a driver group row (group true; dd the driver's
// record, or none for a driver the driver list does not hold) or a job row
// (its own copy of the job's row).
struct TCheckListRow {
    QString caption;
    bool visible = false;
    bool group = false;
    bool selected = false;
    std::unique_ptr<TListJob> job;
    const TdriverDetails *dd = nullptr;
    int drno = 0;  // a group row's driver
};

class TCheckListRows {
public:
    // Driver order (true, with group rows) or time order.
    bool byDriver = true;

    // Job rows for every qualifying row of `active`, in list order, then
    // AddGroups.
    void Fill(const std::vector<std::unique_ptr<TListJob>> &active);
    // A job list event (0 added, 1 removed, 2 cleared, 3/4 replay start and
    // end, 5 changed); true when the rows changed.
    bool Event(int code, int book, int bday, const TListJob *row);
    // Removes the group rows, sorts and inserts them again.
    void AddGroups();

    const std::vector<std::unique_ptr<TCheckListRow>> &Rows() const { return rows; }
    int Count() const { return int(rows.size()); }
    const TCheckListRow *At(int i) const { return i >= 0 && i < Count() ? rows[size_t(i)].get() : nullptr; }
    int FindJob(int book, int bday) const;

private:
    void Upsert(const TListJob &row);
    std::vector<std::unique_ptr<TCheckListRow>> rows;
};

// Column count, titles and design widths.
constexpr int CheckListColumns = 14;
// The column of the client (its code or name).
constexpr int CheckListClientColumn = 2;
constexpr int CheckListServColumn = 5;
constexpr int CheckListNoteColumn = 13;
QString CheckListTitle(int column);
int CheckListWidth(int column);

// The one-line text of a job row's cell (empty without a job).
QString CheckListCellText(int column, const TListJob *job);

// The painting of a job row's cell: main line `text` with its bold, italic
// and colour; the expanded parts: `lines` and `rightLines` (Serv: the extra
// services and their drivers), `secondLine` (Job No, Client), `block` (From,
// To), `rightText` (Serv: the job's driver beside the main line). The
// foreground is invalid where the grid's text colour applies.
TCellStyle CheckListCellStyle(int column, const TListJob &job);

// The text of a driver group row: display number, blank, name; empty without
// a driver record.
QString CheckListGroupText(const TdriverDetails *dd);

/*
 * Turns job rows into the texts, widths, sort kinds and colours that the late lists and the driver
 * grid show. A late list starts from the default table, is narrowed to its enabled columns, and
 * from then on each column is known by its id, which selects both the cell text and the sort kind.
 * The driver grid uses fixed column positions instead. Nothing is kept between calls: results come
 * from the arguments, the job row and the global preferences, and the caller passes in the current
 * time.
 */
#include "screens/latejobs/LateDisplay.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TListJob.h"

#include <cmath>
#include <cstdlib>

TLateColumns DefaultLateColumns(bool delivery)
{
    // Ids are not in sequence because the table is in menu order; cell texts and sort kinds go by
    // id, so rows can be moved without touching those. A null header means the caption serves as
    // the header, while an empty one leaves the header blank.
    struct Row {
        int id;
        const char *pu, *del, *header;
        bool enabled;
        int wpu, wdel;
    };
    static const Row rows[] = {
        {0, "Contacted", "Contacted", "", true, 40, 40},
        {1, "Minutes Left To Pickup", "Minutes Left To ETD", "Mins", true, 40, 40},
        {15, "ETD Time", "ETD Time", "ETD", false, 20, 20},
        {2, "Job No", "Job No", "Job No", true, 40, 40},
        {3, "Own No", "Own No", "Own No", true, 60, 60},
        {16, "Notes", "Notes", "Notes", true, 30, 30},
        {4, "Priority", "Priority", "Pri", true, 10, 20},
        {5, "Cust", "Cust", "Cust", true, 60, 60},
        {6, "Drno", "Drno", "Drno", true, 40, 40},
        {7, "From", "From", "From", true, 100, 100},
        {8, "To", "To", "To", true, 100, 100},
        {9, "Rate", "Rate", "Rate", true, 30, 40},
        {10, "ReqTime", "ReqTime", "ReqTime", true, 30, 40},
        {11, "BTime", "BTime", "BTime", true, 30, 40},
        {12, "ATime", "ATime", "ATime", true, 30, 40},
        {13, "APTime", "PTime", nullptr, true, 30, 40},
        {14, "PTime", "ADTime", nullptr, true, 30, 40},
    };
    TLateColumns out;
    for (const Row &r : rows) {
        TLateColumn c;
        c.id = r.id;
        c.caption = QString::fromLatin1(delivery ? r.del : r.pu);
        c.header = r.header ? QString::fromLatin1(r.header) : c.caption;
        c.enabled = r.enabled;
        c.width = delivery ? r.wdel : r.wpu;
        out.push_back(c);
    }
    return out;
}

TLateColumns ActiveLateColumns(const TLateColumns &all)
{
    TLateColumns out;
    for (const TLateColumn &c : all)
        if (c.enabled)
            out.push_back(c);
    return out;
}

// The result is a kind that CompareEntries in the late jobs engine understands. Ids 13 and 14
// differ between the lists because their cells do: id 13 sorts by time_ap (12) for pick-ups but by
// time_p (13) for deliveries. Columns without an order of their own, such as the notes, give 0,
// the deadline order.
int SortKindOfColumn(bool delivery, int id)
{
    //                        id: 0  1  2  3  4   5  6  7  8  9  10 11 12  13  14  15 16
    static const int pu[] = {0, 0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 0, 0};
    static const int del[] = {0, 0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 0, 0};
    // Both tables are indexed by id, so a new id needs an entry in each and a higher limit here.
    if (id < 0 || id > 16)
        return 0;
    return delivery ? del[id] : pu[id];
}

QString DriverJobsHeader(int column)
{
    static const char *const h[DriverJobsColumns] = {"Mins",    "",       "Cust",  "From",  "To",
                                                     "Rate",    "ReqTime", "Booked", "Alloc", "Pickup"};
    return column >= 0 && column < DriverJobsColumns ? QString::fromLatin1(h[column]) : QString();
}

int DriverJobsWidth(int column)
{
    static const int w[DriverJobsColumns] = {56, 15, 62, 74, 65, 44, 61, 64, 64, 64};
    return column >= 0 && column < DriverJobsColumns ? w[column] : 64;
}

// Entries follow the cells of DriverJobsCellText: column 1, the priority mark, gives kind 11 and
// column 9, time_p, gives 13. EffectiveSortKind must accept each kind for the driver list,
// otherwise the click falls back to 0.
int DriverJobsSortKind(int column)
{
    static const int k[DriverJobsColumns] = {0, 11, 3, 5, 6, 7, 8, 9, 10, 13};
    return column >= 0 && column < DriverJobsColumns ? k[column] : 0;
}

QString MinutesToText(TDateTime reference, TDateTime now)
{
    // Whole minutes of the span rounded to the millisecond first, so that
    // ten minutes never read as nine.
    const long long ms = std::llround((reference - now) * MSecsPerDay);
    // The sign is taken from the comparison and the minutes from the absolute value, so 90 seconds
    // past the reference reads "-1" and 30 seconds past reads "-0".
    return (now > reference ? QStringLiteral("-") : QString()) + QString::number(std::llabs(ms) / 60000);
}

QString LateTimeText(TDateTime value, TDateTime now, bool evenZero)
{
    if (value <= 0 && !evenZero)
        return QString();
    const DateTimeParts v = DecodeDateTime(value), n = DecodeDateTime(now);
    const QString hm = QStringLiteral("%1:%2").arg(v.hour, 2, 10, QLatin1Char('0')).arg(v.minute, 2, 10, QLatin1Char('0'));
    // The whole date: the same day of another month or year is not today.
    if (v.year == n.year && v.month == n.month && v.day == n.day)
        return hm;
    if (UsaSettings)
        return QStringLiteral("%1/%2 %3").arg(v.month).arg(v.day).arg(hm);
    // For 09:07 on 5 March, seen a day later, this gives "5/03 09:07" and the US branch "3/5
    // 09:07"; only this form pads the month.
    return QStringLiteral("%1/%2 %3").arg(v.day).arg(v.month, 2, 10, QLatin1Char('0')).arg(hm);
}

namespace {

// Without a required time the cell is empty, prefix and suffix included. Pickupbat "B", 14:30
// today and a non-blank deliverbat give "B4 14:30 DE".
QString ReqTimeText(const TListJob &job, TDateTime now)
{
    if (job.time <= 0)
        return QString();
    QString s;
    const QString bat = job.pickupbat;
    if (bat == QLatin1String("A"))
        s = QStringLiteral("AF ");
    else if (bat == QLatin1String("B"))
        s = QStringLiteral("B4 ");
    else if (bat == QLatin1String("T"))
        s = QStringLiteral("AT ");
    s += LateTimeText(job.time, now);
    const QString del = job.deliverbat;
    if (!del.isEmpty() && del != QLatin1String(" "))
        s += QStringLiteral(" DE");
    return s;
}

QString NoteCodesText(const TListJob &job)
{
    if (job.noteList.isEmpty() || PrefNoteColCodes.isEmpty())
        return QString();
    QStringList shown;
    // Codes keep the job's order. Trimming and ignoring letter case affect the comparison only;
    // the code is shown as the job holds it.
    for (const QString &code : job.noteList)
        if (PrefNoteColCodes.contains(code.trimmed(), Qt::CaseInsensitive))
            shown << code;
    return shown.join(QStringLiteral(", "));
}

} // namespace

QString LateCellText(const TListJob &job, int id, bool delivery, const TLateTextOptions &o)
{
    // Goes by column id, not by position on screen. Id 0 and unknown ids give an empty text.
    switch (id) {
    case 1:
        if (!delivery)
            return MinutesToText(o.allJobsInPickup ? job.time : job.GetETPTime(), o.now);
        {
            const TDateTime etd = job.GetETDTime();
            // Without an ETD there is nothing to count down to, and the minutes are also left
            // blank when the list shows all delivery jobs.
            if (etd == 0 || o.allJobsInDelivery)
                return QString();
            return MinutesToText(etd, o.now);
        }
    case 2: return QString::number(job.book);
    case 3: return job.userno;
    case 4: return job.pri ? QStringLiteral("*") : QString();
    case 5: return PrefCustomerName ? job.CustName.str() : job.client.str();
    case 6: return job.drno == 0 ? QString() : job.despno.str();
    case 7: return job.fromsub;
    case 8: return job.tosub;
    case 9: return job.rate;
    case 10: return ReqTimeText(job, o.now);
    case 11: return LateTimeText(job.time_b, o.now);
    case 12: return LateTimeText(job.time_a, o.now);
    case 13: return LateTimeText(delivery ? job.time_p : job.time_ap, o.now);
    case 14:
        if (!delivery)
            return LateTimeText(job.time_p, o.now);
        // The last stop's time stands for the delivery; back() must not be called on an empty
        // list.
        return job.stops.empty() ? QString() : LateTimeText(job.stops.back()->time_ad, o.now);
    case 15: return LateTimeText(job.GetETDTime(), o.now, true);
    case 16: return NoteCodesText(job);
    default: return QString();
    }
}

QString DriverJobsCellText(const TListJob &job, int column, TDateTime now)
{
    // Cases are grid positions, not the ids of LateCellText, and must stay in step with the
    // header, width and sort tables above.
    switch (column) {
    case 0: return MinutesToText(job.GetETDTime(), now);
    case 1: return job.pri ? QStringLiteral("*") : QString();
    case 2: return job.client;
    case 3: return job.fromsub;
    case 4: return job.tosub;
    case 5: return job.rate;
    case 6: return ReqTimeText(job, now);
    case 7: return LateTimeText(job.time_b, now);
    case 8: return LateTimeText(job.time_a, now);
    case 9: return LateTimeText(job.time_p, now);
    default: return QString();
    }
}

TDateTime MinutesAsTimeOfDay(int minutes)
{
    const int m = std::abs(minutes);
    // Whole days drop out: 90 minutes give 0.0625 of a day, while 1500 minutes, 25 hours, give
    // just one hour.
    const TDateTime t = double((m / 60) % 24) / 24.0 + double(m % 60) / MinsPerDay;
    return minutes < 0 ? -t : t;
}

// The grid's colours arrive by value and are overwritten rule by rule, so the last rule that
// applies wins; moving a rule changes its precedence. The service's line colour therefore beats
// all other backgrounds.
TLateRowColours LateRowColours(const TListJob &job, TDateTime now, TLateRowColours c)
{
    auto set = [](TColor colour) { return colour != PrefNoColour; };
    // Backgrounds, later rules replacing earlier ones.
    const QString flags = job.bflags;
    if (!PrefCustomNoteHighlightCode.isEmpty() && set(PrefCustomNoteHighlightColour)
        && job.noteList.contains(PrefCustomNoteHighlightCode, Qt::CaseInsensitive))
        c.background = PrefCustomNoteHighlightColour;
    if (job.pri && set(PrefPriorityColour))
        c.background = PrefPriorityColour;
    if (job.highlight && set(PrefHighlightColour))
        c.background = PrefHighlightColour;
    if (flags.contains(QLatin1Char('A')) && set(PrefAdvancedAndPermJobsColour))
        c.background = PrefAdvancedAndPermJobsColour;
    if (flags.contains(QLatin1Char('!')) && set(PrefPriorityNoteHighlight))
        c.background = PrefPriorityNoteHighlight;
    if (job.svc && set(job.svc->lineColour))
        c.background = job.svc->lineColour;
    // Text colours.
    const bool min1 = PrefUnallocatedMin1 != -9999, min2 = PrefUnallocatedMin2 != -9999;
    const bool col1 = set(PrefUnallocatedColour), col2 = set(PrefUnallocatedColour2);
    if (min1 && col1 && now > job.time + MinutesAsTimeOfDay(PrefUnallocatedMin1))
        c.text = PrefUnallocatedColour;
    // With thresholds of 10 and 20 and a job required at 12:00, the first colour applies after
    // 12:10 and the second replaces it after 12:20.
    if (min2 && col2 && now > job.time + MinutesAsTimeOfDay(PrefUnallocatedMin2))
        c.text = PrefUnallocatedColour2;
    // For advanced jobs the minutes are taken off the required time, so positive thresholds colour
    // the row before that time. Both thresholds must be set, and these rules replace the text
    // colour chosen above.
    if (job.advanced && min1 && min2 && col2 && now > job.time - MinutesAsTimeOfDay(PrefUnallocatedMin1))
        c.text = PrefUnallocatedColour2;
    if (job.advanced && min1 && min2 && col1 && now > job.time - MinutesAsTimeOfDay(PrefUnallocatedMin2))
        c.text = PrefUnallocatedColour;
    return c;
}

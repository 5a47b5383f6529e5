/*
 * Keeps the despatcher check list as a vector of rows and turns each job into the texts and styles
 * its cells show. Fill loads the qualifying jobs and Event applies later changes; both store job
 * rows through Upsert and finish in AddGroups, which sorts them and puts the driver rows back. Row
 * numbers therefore hold only until the next change, and a job is found again by its booking
 * number and day. CheckListCellStyle starts from CheckListCellText and adds fonts, colours and
 * extra lines. The texts depend on the Pref settings at the moment of the call, so a changed
 * setting shows at the next paint.
 */
#include "screens/checklists/CheckListRows.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"

#include <algorithm>
#include <cmath>

namespace {

bool Flag(const TListJob &job, char c) { return job.bflags.str().contains(QLatin1Char(c)); }
bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
QString HHNN(TDateTime t) { return FormatDateTime(QStringLiteral("hh:nn"), t); }

// The row is in a drop box the despatcher knows by name.
bool InDropBox(const TListJob &j)
{
    // The range test guards the BoxNames lookups in CheckListCellText; box 0 counts as a box.
    return SameText(j.boxstat, QStringLiteral("P")) && j.boxno >= 0 && j.boxno < BoxNames.size();
}

// Gives null both for a stop past the end and for an empty slot, so callers need one test only.
const TListJobStop *StopAt(const TListJob &job, size_t i)
{
    return i < job.stops.size() ? job.stops[i].get() : nullptr;
}

// Minutes to the job's time-up point: whole minutes between the server time
// and the ready time plus the allowance and its delay.
QString TimesUpText(const TListJob &j)
{
    if (j.timesup <= 0)
        return QString();
    // The delay is added to the allowance before the conversion to days: 90 minutes plus a delay
    // of 30 is 120 / 1440, a twelfth of a day after the ready time.
    const qint64 span = qint64(j.timesup) + j.delay;
    const TDateTime deadline = j.time + double(span) / 1440.0;
    const TDateTime now = ServerNow();
    const double ms = std::fabs(now - deadline) * MSecsPerDay;
    // Rounds to whole milliseconds before cutting to minutes: five minutes can come out of the day
    // fractions as 299999.99 ms, which would otherwise be cut to 4. A span that is not finite or
    // too large for llround counts as 0.
    const qint64 n = std::isfinite(ms) && ms < 9e15 ? std::llround(ms) / 60000 : 0;
    return now > deadline ? QStringLiteral("-%1").arg(n) : QString::number(n);
}

QString ServText(const TListJob &j)
{
    // At most one of ret, rtn and f is added, in that order of preference, while the plus sign can
    // follow any of them: rate "STD" with flags R and N reads "STD ret+". The rtn form needs
    // exactly three stops, the last matching the pickup in suburb, name and address without regard
    // to case.
    QString t = j.rate;
    const TListJobStop *s0 = StopAt(j, 0), *s2 = StopAt(j, 2);
    if (Flag(j, 'R'))
        t += QStringLiteral(" ret");
    else if (PrefCheckReturnFlag && j.stops.size() == 3 && s0 && s2 && SameText(s0->sub, s2->sub)
             && SameText(j.fname, s2->name) && SameText(j.faddr, s2->addr))
        t += QStringLiteral(" rtn");
    else if (Flag(j, 'F'))
        t += QStringLiteral(" f");
    if (Flag(j, 'N'))
        t += QLatin1Char('+');
    return t;
}

QString ReadyText(const TListJob &j)
{
    if (j.time == 0)
        return QString();
    // Today's jobs show the time alone, others the date as well: 12 March at 14:30 reads "3/12
    // 14:30" with UsaSettings and "12/03 14:30" without. The prefix and the DE ending are added
    // either way.
    QString t = PickupTimePrefix(j.pickupbat);
    if (DateOf(j.time) == DateOf(ServerNow()))
        t += HHNN(j.time);
    else
        t += FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), j.time);
    if (DeliverByTime(j.deliverbat))
        t += QStringLiteral(" DE");
    return t;
}

QString MobileText(const TListJob &j)
{
    // The letters are matched exactly, capitals included; another state leaves the cell empty.
    const QString m = j.mobstat;
    if (m == QLatin1String("A"))
        return PrefMobileRcv;
    if (m == QLatin1String("E"))
        return PrefMobileEnroute;
    if (m == QLatin1String("F"))
        return PrefMobileDrp;
    if (m == QLatin1String("P"))
        return PrefMobilePup;
    if (m == QLatin1String("R"))
        return PrefMobileAck;
    return QString();
}

// Book and bday come last so that two different jobs never tie, which keeps the order the same
// from one rebuild to the next.
bool ByDriver(const TListJob &a, const TListJob &b)
{
    if (a.drno != b.drno)
        return a.drno < b.drno;
    if (a.time != b.time)
        return a.time < b.time;
    if (a.book != b.book)
        return a.book < b.book;
    return a.bday < b.bday;
}

bool ByTime(const TListJob &a, const TListJob &b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (a.drno != b.drno)
        return a.drno < b.drno;
    if (a.book != b.book)
        return a.book < b.book;
    return a.bday < b.bday;
}

}  // namespace

bool QualifiesForCheckList(const TListJob &job)
{
    return job.bflags.str().contains(QLatin1Char('D'), Qt::CaseSensitive) && job.drno != 0 && job.time_a > 0;
}

// ---------------------------------------------------------------------------
// Rows

int TCheckListRows::FindJob(int book, int bday) const
{
    // Group rows carry no job and are skipped. Both book and bday must match, as the two together
    // are the key of a row. The index is good only until rows are added, removed or sorted.
    for (int i = 0; i < Count(); ++i)
        if (!rows[size_t(i)]->group && rows[size_t(i)]->job && rows[size_t(i)]->job->book == book
            && rows[size_t(i)]->job->bday == bday)
            return i;
    return -1;
}

// A job already listed is updated in its own row, so a repeated add makes no second row. A new one
// goes to the end, out of order, until the caller runs AddGroups.
void TCheckListRows::Upsert(const TListJob &row)
{
    const int at = FindJob(row.book, row.bday);
    if (at >= 0) {
        rows[size_t(at)]->job->AssignPushed(row);
        return;
    }
    auto r = std::make_unique<TCheckListRow>();
    r->job = std::make_unique<TListJob>();
    r->job->AssignPushed(row);
    rows.push_back(std::move(r));
}

void TCheckListRows::Fill(const std::vector<std::unique_ptr<TListJob>> &active)
{
    rows.clear();
    for (const auto &r : active)
        if (r && QualifiesForCheckList(*r))
            Upsert(*r);
    AddGroups();
}

// An added job that does not qualify changes nothing, but a changed one (code 5) that no longer
// qualifies, or comes without a row, is taken out. Each false return leaves before AddGroups,
// which tells the window that it has nothing to redraw.
bool TCheckListRows::Event(int code, int book, int bday, const TListJob *row)
{
    switch (code) {
    case 0:
    case 5:
        if (row && QualifiesForCheckList(*row)) {
            Upsert(*row);
        } else if (code == 5) {
            const int at = FindJob(book, bday);
            if (at < 0)
                return false;
            rows.erase(rows.begin() + at);
        } else {
            return false;
        }
        break;
    case 1: {
        const int at = FindJob(book, bday);
        if (at < 0)
            return false;
        rows.erase(rows.begin() + at);
        break;
    }
    case 2:
        rows.clear();
        break;
    default:
        return false;
    }
    AddGroups();
    return true;
}

void TCheckListRows::AddGroups()
{
    // Group rows must go before the sort, because both comparisons read the job of every row.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto &r) { return r->group || !r->job; }),
               rows.end());
    const bool driver = byDriver;
    std::stable_sort(rows.begin(), rows.end(), [driver](const auto &a, const auto &b) {
        return driver ? ByDriver(*a->job, *b->job) : ByTime(*a->job, *b->job);
    });
    if (!driver)
        return;
    // Each change of driver in the sorted rows opens a group: jobs of drivers 12, 12 and 30 become
    // group 12, two jobs, group 30 and one job, five rows in all. This works only because ByDriver
    // puts a driver's jobs next to each other.
    std::vector<std::unique_ptr<TCheckListRow>> grouped;
    grouped.reserve(rows.size() + 8);
    int last = -1;
    for (auto &r : rows) {
        if (r->job->drno != last) {
            auto g = std::make_unique<TCheckListRow>();
            g->group = true;
            g->drno = r->job->drno;
            // The record is borrowed from the driver list, not owned by the row, and is looked up
            // afresh at each regrouping.
            g->dd = DriverListHandler ? DriverListHandler->GetDriverDetails(r->job->drno) : nullptr;
            last = r->job->drno;
            grouped.push_back(std::move(g));
        }
        // The move empties r, so its driver number has to be read before this. The job row object
        // itself stays the same; only its position changes.
        grouped.push_back(std::move(r));
    }
    rows = std::move(grouped);
}

// ---------------------------------------------------------------------------
// Texts and styles

QString CheckListTitle(int column)
{
    // The order of the titles, of the widths below and of the cases in CheckListCellText and
    // CheckListCellStyle must agree, since all go by column number.
    static const char *const titles[CheckListColumns] = {
        "Times Up", "Job No", "Client", "From", "To",    "Serv",  "St",
        "Veh",      "Driver", "Ready",  "Alloc", "P/Up", "Split", "Despatch Note"};
    return column >= 0 && column < CheckListColumns ? QString::fromLatin1(titles[column]) : QString();
}

int CheckListWidth(int column)
{
    static const int widths[CheckListColumns] = {55, 54, 58, 150, 151, 30, 29, 42, 44, 57, 53, 45, 74, 64};
    return column >= 0 && column < CheckListColumns ? widths[column] : 64;
}

QString CheckListCellText(int column, const TListJob *job)
{
    if (!job)
        return QString();
    const TListJob &j = *job;
    switch (column) {
    case 0: return TimesUpText(j);
    case 1:
        if (PrefShowOwnNo && !j.userno.str().trimmed().isEmpty())
            return j.userno;
        return QString::number(j.book);
    case 2: return PrefCustomerName ? j.CustName.str() : j.client.str();
    case 3: return j.fromsub;
    case 4:
        // The drop box is tested first, so it wins over the final suburb of a job with three or
        // more stops.
        if (InDropBox(j))
            return QStringLiteral("DROP BOX - %1").arg(BoxNames[j.boxno]);
        if (PrefShowFinalSuburb && j.stops.size() >= 3 && j.stops.back())
            return QStringLiteral(" -> ") + j.stops.back()->sub.str();
        return j.tosub;
    case 5: return ServText(j);
    case 6: return MobileText(j);
    case 7: return j.vehicle;
    // The display number is padded on the left to five characters, so "12" becomes three blanks
    // and "12" and short numbers line up on the right.
    case 8: return j.drno < 1 ? QString() : QStringLiteral("%1").arg(j.despno.str(), 5);
    case 9: return ReadyText(j);
    case 10: return j.time_a > 0 ? HHNN(j.time_a) : QString();
    case 11: return j.time_p > 0 ? HHNN(j.time_p) : QString();
    case 12:
        if (InDropBox(j))
            return QStringLiteral("*ZENK*");
        return j.drno2 < 1 ? QString() : QStringLiteral("%1").arg(j.despno2.str(), 5);
    case 13: return j.despnote;
    default: return QString();
    }
}

TCellStyle CheckListCellStyle(int column, const TListJob &j)
{
    TCellStyle st;
    st.text = CheckListCellText(column, &j);
    switch (column) {
    case 5: {
        // Entries 1 to 5 are read up to the first blank one; whatever stands after a gap is not
        // shown.
        for (int i = 1; i <= 5; ++i) {
            const QString e = j.extra[size_t(i)].str().trimmed();
            if (e.isEmpty())
                break;
            st.lines << e;
            if (PrefAllowMultiDriver) {
                // An extra service without a driver number of its own shows the job's driver.
                // Numbers are filled to four digits, 37 as "0037". On multi-driver sites
                // rightLines gets one entry per line, otherwise it stays empty.
                const int d = j.mdrno[size_t(i)] > 0 && j.mdrno[size_t(i)] != j.drno ? j.mdrno[size_t(i)] : j.drno;
                st.rightLines << QString::asprintf("%.4d", d);
            }
        }
        if (j.svc) {
            st.italic = j.svc->Italic;
            st.foreground = OptionalColour(j.svc->color);
        }
        // The job's own driver is set beside the service only when extra services are listed below
        // it.
        if (PrefAllowMultiDriver && !st.lines.isEmpty()) {
            st.text = st.text.trimmed();
            if (!j.despno.str().isEmpty())
                st.rightText = QString::asprintf("%.4d", j.drno);
        }
        break;
    }
    case 7:
        if (j.veh) {
            st.bold = j.veh->Bold;
            st.italic = j.veh->Italic;
            st.foreground = OptionalColour(j.veh->color);
        }
        break;
    case 1:
        if (j.remotebook > 0)
            st.secondLine = QStringLiteral("RJ# %1").arg(j.remotebook);
        if (j.book < FirstBookNo) {
            st.bold = PrefPermanentBold;
            st.italic = PrefPermanentItalic;
        }
        break;
    case 2:
        if (!j.lineinfo.str().trimmed().isEmpty())
            st.secondLine = j.lineinfo.str().trimmed();
        // White (0xFFFFFF) stands for no colour of its own; any other value makes the client bold
        // and coloured.
        if (j.colour != 0xFFFFFF) {
            st.bold = true;
            st.foreground = ColorToQColor(j.colour);
        }
        break;
    case 3: st.block = AddressBlockText(j.fname, j.faddr, j.finstr); break;
    case 4:
        if (PrefShowFinalSuburb && j.stops.size() > 2 && j.stops.back())
            st.block = j.stops.back()->name.str();
        else
            st.block = AddressBlockText(j.tname, j.taddr, j.tinstr);
        break;
    default: break;
    }
    return st;
}

QString CheckListGroupText(const TdriverDetails *dd)
{
    return dd ? dd->despno.str() + QLatin1Char(' ') + dd->drname.str() : QString();
}

/*
 * Decides which jobs the run-sheet list shows and how: membership, filter, order, cell texts and
 * colours, totals and the detail texts. The functions keep no state between calls and read the
 * preferences from globals, so a changed setting takes effect at the next call. Heading, cell text
 * and sort order share one column number, so moving a column means changing them together. The
 * order is written twice, as a comparison and as a sort key, and the two must agree.
 */
#include "screens/runsheets/RunSheetJobs.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Suburbs.h"
#include "core/Tools.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "model/TListJob.h"
#include "platform/Colour.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace {

// Marks are single letters and case counts: "A" colours the row, while "a" gives the yellow ball.
bool HasFlag(const TListJob &j, QChar c)
{
    return j.bflags.str().contains(c);
}

template <class T>
int Cmp(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CmpText(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The "Contacted" key: neither mark first, then without "c" before with,
// then without "d" before with.
int ContactKey(const TListJob &j)
{
    const bool c = HasFlag(j, QLatin1Char('c')), d = HasFlag(j, QLatin1Char('d'));
    // No mark gives 0, d alone 4 + 1 = 5, c alone 4 + 2 = 6 and both 7.
    return ((c || d) ? 4 : 0) + (c ? 2 : 0) + (d ? 1 : 0);
}

// An order outside 0..16 compares equal, which leaves the decision to the caller's fallback. Each
// case here has its twin in RunSheetSortKey.
int CompareKey(const TListJob &a, const TListJob &b, int order)
{
    switch (order) {
    case 0: return Cmp(ContactKey(a), ContactKey(b));
    case 1: return Cmp(a.book, b.book);
    case 2: return CmpText(a.client.str(), b.client.str());
    case 3: return CmpText(a.userno.str(), b.userno.str());
    case 4: return CmpText(a.cref1.str(), b.cref1.str());
    case 5: return CmpText(a.cref2.str(), b.cref2.str());
    case 6: return Cmp(a.drno, b.drno);
    case 7: return CmpText(a.fromsub.str(), b.fromsub.str());
    case 8: return CmpText(a.tosub.str(), b.tosub.str());
    case 9: return CmpText(a.rate.str(), b.rate.str());
    case 10: return Cmp(a.pcs, b.pcs);
    case 11: return Cmp(a.wgt, b.wgt);
    case 12: return Cmp(a.dwgt, b.dwgt);
    case 13: return Cmp(a.vol, b.vol);
    case 14: return Cmp(a.qty, b.qty);
    case 15: return Cmp(a.time, b.time);
    case 16: return Cmp(a.time_b, b.time_b);
    default: return 0;
    }
}

// -9999 stands for a minute setting that is not set; other negative values count as set here, so
// the caller tests for >= 0 as well.
bool MinutesSet(int m)
{
    return m != -9999;
}

// Pieces are 30 characters: of a 70-character text, index 1 gives characters 30 to 59 and index 2
// the last ten. Past the end the piece is empty.
QString Piece(const QString &text, int index)
{
    return text.mid(index * 30, 30);
}

QString TimeCell(TDateTime t, TDateTime now)
{
    return DayTestText(t, now);
}

} // namespace

QString RunSheetHeading(int column)
{
    static const char *const titles[RsColumnCount] = {
        "Contacted", "Job No", "Cust", "", "Ref 1", "Ref 2", "Drno", "From", "To", "Rate",
        "Pcs", "Wgt", "DWgt", "Vol", "ChgQty", "ReqTime", "BTime", "LC%", ""};
    if (column == 3)
        return PrefManShowSMSNumber ? QStringLiteral("SMS No") : QStringLiteral("Own No");
    if (column < 0 || column >= RsColumnCount)
        return {};
    return QString::fromLatin1(titles[column]);
}

bool ShouldDisplayRunSheetJob(const TListJob *job)
{
    if (!job)
        return false;
    // Tested before manid, so a job with time_a set is left out even when manifested, unless
    // drop-box jobs are shown and its boxstat is "B".
    if (job->time_a > 0 && !(PrefManShowDropBoxJobs && job->boxstat.str() == QLatin1String("B")))
        return false;
    if (job->manid > 0)
        return true;
    // The preference array starts at area 1, so area 1 reads entry 0 and area 100 entry 99; the
    // range tests come first to keep the index inside.
    return job->servarea >= 1 && job->servarea <= 100 && PrefManifestServArea[job->servarea - 1];
}

bool RunSheetJobPassesFilters(const TListJob &job, TRunSheetFilter &f)
{
    // Entry 0 means no company filter. Company 2 matches entry 3, because the first entry is taken
    // by "all".
    if (f.companyCount > 1 && f.companyIndex > 0 && job.company + 1 != f.companyIndex)
        return false;
    if (job.servarea < 0 || job.servarea > 100 || !f.areaVisible[size_t(job.servarea)])
        return false;
    if (!JobMatchesFilter(job, f.jobFilter))
        return false;
    // Dates are day numbers with the time as a fraction, so floor leaves the day: 45000.75 becomes
    // 45000.
    const double today = std::floor(f.today);
    const double picker = std::floor(f.pickerDay);
    const double ready = std::floor(job.time);
    // With the picker on today or earlier and old jobs off, the picked day itself does not matter:
    // with today at 45000, a job ready on 44998 passes and one on 45001 does not, and todaysOnly
    // narrows this to 45000. Otherwise the ready day must equal the picked day.
    if (!f.showOldJobs && picker <= today) {
        if (ready > today)
            return false;
        if (f.todaysOnly && ready != today)
            return false;
        return true;
    }
    return ready == picker;
}

int RunSheetSortOrderOfColumn(int column)
{
    return column >= 0 && column <= 16 ? column : -1;
}

int CompareRunSheetJobs(const TListJob &a, const TListJob &b, int sortOrder)
{
    if (sortOrder >= 0) {
        const int c = CompareKey(a, b, sortOrder);
        if (c)
            return c;
    }
    const int c = Cmp(a.servarea, b.servarea);
    return c ? c : Cmp(a.time, b.time);
}

bool RunSheetSortKey(const TListJob &j, int sortOrder, TSortKey &k)
{
    // The order's own value first (a text compared folded), then the
    // default order's two.
    auto text = [&k](const QString &t) {
        // A text order puts its value in the key's text for slot 0 and returns 0.0, so the number
        // in that slot is the same for all jobs.
        k.textAt = 0;
        k.text = SortKeyText(t);
        return 0.0;
    };
    double own = 0;
    switch (sortOrder) {
    case 0: own = ContactKey(j); break;
    case 1: own = j.book; break;
    case 2: own = text(j.client.str()); break;
    case 3: own = text(j.userno.str()); break;
    case 4: own = text(j.cref1.str()); break;
    case 5: own = text(j.cref2.str()); break;
    case 6: own = j.drno; break;
    case 7: own = text(j.fromsub.str()); break;
    case 8: own = text(j.tosub.str()); break;
    case 9: own = text(j.rate.str()); break;
    case 10: own = j.pcs; break;
    case 11: own = j.wgt; break;
    case 12: own = j.dwgt; break;
    case 13: own = j.vol; break;
    case 14: own = j.qty; break;
    case 15: own = j.time; break;
    case 16: own = j.time_b; break;
    default: break;
    }
    k.n = {own, double(j.servarea), j.time, 0, 0, 0};
    return true;
}

QString TRunSheetTotals::VolumeText() const
{
    return volume > 0 ? QString::asprintf("%.3f", volume) : QString();
}

TRunSheetTotals RunSheetTotals(const std::vector<const TListJob *> &jobs)
{
    TRunSheetTotals t;
    qint64 dead = 0;
    for (const TListJob *j : jobs) {
        if (!j)
            continue;
        // A figure of 10,000,000 or more is left out of its own sum, while the job still counts as
        // a stop and adds its other figures.
        if (j->pcs < 10000000)
            t.pieces += j->pcs;
        if (j->wgt < 10000000)
            t.weight += j->wgt;
        if (j->vol < 10000000)
            t.volume += j->vol;
        dead += j->dwgt;
        t.chargeQty += j->qty;
        ++t.stops;
    }
    // Divided once after summing, so remainders add up: two jobs of 600 give 1200 / 1000 = 1,
    // where dividing per job would give 0.
    t.deadWeight = dead / 1000;
    return t;
}

TRunSheetDetail RunSheetDetail(const TListJob *job)
{
    TRunSheetDetail d;
    if (!job)
        return d;
    d.jobNo = QString::number(job->book);
    d.service = job->rate.str();
    const bool pickupSide = HasFlag(*job, QLatin1Char('y'));
    QString instr;
    const TListJobStop *stop = nullptr;
    // Stop 0 serves the pick-up side and stop 1 the delivery side; stop stays null when the job
    // has too few, and then handling and location stay empty.
    if (pickupSide) {
        d.suburb = QStringLiteral("PICKUP FROM - ") + job->fromsub.str() + QLatin1Char(' ')
                   + GetSuburbPostcodeText(job->company, job->frs);
        d.address[0] = job->fname.str();
        d.address[1] = job->faddr.str();
        instr = job->finstr.str();
        if (!job->stops.empty())
            stop = job->stops[0].get();
    } else {
        d.suburb = job->tosub.str() + QLatin1Char(' ') + GetSuburbPostcodeText(job->company, job->tos);
        d.address[0] = job->tname.str();
        d.address[1] = job->taddr.str();
        instr = job->tinstr.str();
        if (job->stops.size() >= 2)
            stop = job->stops[1].get();
    }
    for (int i = 0; i < 3; ++i)
        d.address[size_t(2 + i)] = Piece(instr, i);
    if (stop) {
        if (stop->handletime > 0)
            d.handling = QString::asprintf("Handling Time: %d mins", stop->handletime + stop->handletimemod);
        d.location = LatLongText(QStringLiteral("Location: "), stop->slat, stop->slong);
    }
    return d;
}

QString RunSheetCellText(const TListJob &j, int column, TDateTime now)
{
    switch (column) {
    case 1: return QString::number(j.book);
    case 2: return PrefCustomerName ? j.CustName.str() : j.client.str();
    case 3: return PrefManShowSMSNumber ? j.sms.str() : j.userno.str();
    case 4: return j.cref1.str();
    case 5: return j.cref2.str();
    case 6: return j.drno != 0 ? j.despno.str() : QString();
    case 7: return j.fromsub.str();
    case 8: return j.tosub.str();
    case 9: return j.rate.str();
    case 10: return j.pcs < 1 ? QString() : QString::number(j.pcs);
    case 11: return j.wgt < 1 ? QString() : QString::number(j.wgt);
    case 12: return j.dwgt < 1 ? QString() : QString::number(j.dwgt / 1000);
    case 13: return j.vol > 0 ? QString::asprintf("%.3f", j.vol) : QString();
    case 14: return j.qty < 1 ? QString() : QString::number(j.qty);
    case 15: {
        if (j.time <= 0)
            return {};
        QString t = PickupTimePrefix(j.pickupbat.str()) + TimeCell(j.time, now);
        const QString de = j.deliverbat.str();
        if (!de.isEmpty() && !de.startsWith(QLatin1Char(' ')))
            t += QStringLiteral(" DE");
        return t;
    }
    case 16: return j.time_b > 0 ? TimeCell(j.time_b, now) : QString();
    case 17: return j.GetGetcodeConfidence();
    default: return {};
    }
}

TColor RunSheetRowBackground(const TListJob &j, TColor grid)
{
    // Later tests override earlier ones, so the order is the precedence, lowest first.
    // HasColourValue keeps a colour without a value from replacing the one already chosen.
    TColor bg = grid;
    if (j.pri && HasColourValue(PrefPriorityColour))
        bg = PrefPriorityColour;
    if (j.highlight && HasColourValue(PrefHighlightColour))
        bg = PrefHighlightColour;
    if (HasFlag(j, QLatin1Char('A')) && HasColourValue(PrefAdvancedAndPermJobsColour))
        bg = PrefAdvancedAndPermJobsColour;
    if (j.svc && HasColourValue(j.svc->lineColour))
        bg = j.svc->lineColour;
    if (j.vemoCode.str().compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0)
        bg = 10677378;
    return bg;
}

TColor RunSheetRowFont(const TListJob &j, TColor font, TDateTime now)
{
    TColor fg = font;
    auto step = [&](bool cond, TColor c) {
        if (cond && HasColourValue(c))
            fg = c;
    };
    const bool m1 = MinutesSet(PrefUnallocatedMin1), m2 = MinutesSet(PrefUnallocatedMin2);
    // With settings of 10 and 30 and a job ready at 10:00, the first colour applies after 10:10
    // and the second replaces it after 10:30.
    step(m1 && PrefUnallocatedMin1 >= 0 && now > j.time + MinuteOffset(PrefUnallocatedMin1), PrefUnallocatedColour);
    step(m2 && PrefUnallocatedMin2 >= 0 && now > j.time + MinuteOffset(PrefUnallocatedMin2), PrefUnallocatedColour2);
    // For an advanced job the offsets count back from the ready time and the two colours change
    // places. These steps run last, so they win over the two above.
    if (j.advanced && m1 && m2) {
        step(PrefUnallocatedMin1 >= 0 && now > j.time - MinuteOffset(PrefUnallocatedMin1), PrefUnallocatedColour2);
        step(PrefUnallocatedMin2 >= 0 && now > j.time - MinuteOffset(PrefUnallocatedMin2), PrefUnallocatedColour);
    }
    return fg;
}

TCellStyle RunSheetCellStyle(const TListJob *job, int column, const TRowState &state, TColor grid, TColor font,
                             TDateTime now)
{
    TCellStyle st;
    st.background = ColorToQColor(grid);
    st.foreground = ColorToQColor(font);
    if (!job)
        return st;
    st.background = ColorToQColor(RunSheetRowBackground(*job, grid));
    st.foreground = ColorToQColor(RunSheetRowFont(*job, font, now));
    // Selection replaces the row's colours but not column 5's own colour, which is set further
    // down.
    if (state.selected) {
        st.background = ColorToQColor(RunSheetSelectedColour);
        st.foreground = SystemPalette().color(QPalette::WindowText);
        st.selectionLines = true;
    }
    if (column == 0) {
        if (HasFlag(*job, QLatin1Char('c')))
            st.balls[0] = TContactBall::Green;
        if (HasFlag(*job, QLatin1Char('d')))
            st.balls[1] = TContactBall::Blue;
        if (HasFlag(*job, QLatin1Char('a')))
            st.balls[3] = TContactBall::Yellow;
        return st;
    }
    if (column == 5 && ColorToQColor(job->colour) != QColor(Qt::white)) {
        st.bold = true;
        st.foreground = ColorToQColor(job->colour);
    }
    st.text = RunSheetCellText(*job, column, now);
    return st;
}

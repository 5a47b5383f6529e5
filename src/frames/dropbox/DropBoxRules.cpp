/*
 * Works out where a drop box job sorts, which box group it belongs to, and what its cells say and
 * look like. The answers come from the job, the preferences and the shared tables; nothing is
 * remembered between calls. DropBoxCompare and DropBoxSortKey state one order in two forms, so a
 * change to one has to be made in the other. DropBoxStyle takes its text from DropBoxText and lays
 * its colours one over another, so the order of its tests is their precedence.
 */
#include "frames/dropbox/DropBoxRules.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ZoneTables.h"
#include "platform/Colour.h"

#include <cmath>
#include <cstdlib>

namespace {

int DropCmp(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
int DropCmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
int DropCmpText(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive); }

// A minutes setting as a time of day before (m >= 0) or after the ready time.
TDateTime ShiftedReady(TDateTime ready, int minutes)
{
    const int m = std::abs(minutes);
    // EncodeTime takes an hour of the day, hence the remainder by 24. For a ready time of 10:00,
    // 90 gives 8:30 and -90 gives 11:30.
    const TDateTime shift = EncodeTime((m / 60) % 24, m % 60);
    return minutes >= 0 ? ready - shift : ready + shift;
}

QString ReadyText(const TListJob &job, TDateTime now)
{
    if (!(job.time > 0))
        return QString();
    QString t;
    const QString bat = job.pickupbat.str();
    // Only the first letter counts, in capitals; another letter adds no prefix. A "B" job ready at
    // 14:30 today with a delivery condition reads "B4 14:30 DE".
    if (!bat.isEmpty()) {
        if (bat.at(0) == QLatin1Char('B'))
            t = QStringLiteral("B4 ");
        else if (bat.at(0) == QLatin1Char('A'))
            t = QStringLiteral("AF ");
        else if (bat.at(0) == QLatin1Char('T'))
            t = QStringLiteral("AT ");
    }
    // Only the same date shows the time alone: a job of another month on the
    // same day of the month would otherwise read as today's.
    if (DateOf(job.time) == DateOf(now))
        t += FormatDateTime(QStringLiteral("hh:nn"), job.time);
    else
        t += FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), job.time);
    const QString de = job.deliverbat.str();
    // A leading blank counts as no delivery condition.
    if (!de.isEmpty() && de.at(0) != QLatin1Char(' '))
        t += QStringLiteral(" DE");
    return t;
}

} // namespace

namespace {
// A one-letter state in either case (asked of every job of the list).
bool BoxStateIs(const TListJob &job, char16_t upper)
{
    const QString &s = job.boxstat.str();
    // The text must be exactly one character long, so an empty state or a longer one starting with
    // the letter does not match.
    return s.size() == 1 && (s.at(0).unicode() == upper || s.at(0).unicode() == upper + (u'a' - u'A'));
}
} // namespace

bool IsBoxWaiting(const TListJob &job) { return BoxStateIs(job, u'B'); }
bool IsBoxPending(const TListJob &job) { return BoxStateIs(job, u'P'); }

int DropBoxCompare(const TListJob &a, const TListJob &b, int order)
{
    // The box number leads in each order, because the groups are runs of rows with the same box.
    // Below, a tie-break is worked out only when the comparison before it gave 0.
    if (int c = DropCmp(a.boxno, b.boxno))
        return c;
    int c = 0;
    switch (order) {
    case 2:
        if (!(c = DropCmp(a.book, b.book)))
            c = DropCmp(a.time, b.time);
        break;
    case 3: if (!(c = DropCmpText(a.client, b.client))) c = DropCmp(a.book, b.book); break;
    case 4: if (!(c = DropCmpText(a.fromsub, b.fromsub))) c = DropCmp(a.book, b.book); break;
    case 5: if (!(c = DropCmpText(a.tosub, b.tosub))) c = DropCmp(a.book, b.book); break;
    case 6: if (!(c = DropCmpText(a.rate, b.rate))) c = DropCmp(a.book, b.book); break;
    case 7:
        if (!(c = DropCmp(a.drno2, b.drno2)) && !(c = DropCmp(a.book, b.book)))
            c = DropCmp(a.time, b.time);
        break;
    default:
        if (!(c = DropCmp(a.time, b.time)))
            c = DropCmp(a.book, b.book);
        break;
    }
    return c;
}

bool DropBoxSortKey(const TListJob &job, int order, TSortKey &out)
{
    // Slot 0 is the box number. Slots an order does not fill stay 0 and so compare equal; textAt
    // -1 says that the key has no text.
    out.n = {double(job.boxno), 0, 0, 0, 0, 0};
    out.textAt = -1;
    const QString *text = nullptr;
    switch (order) {
    case 2: out.n[1] = job.book; out.n[2] = job.time; return true;
    case 3: text = &job.client.str(); break;
    case 4: text = &job.fromsub.str(); break;
    case 5: text = &job.tosub.str(); break;
    case 6: text = &job.rate.str(); break;
    case 7: out.n[1] = job.drno2; out.n[2] = job.book; out.n[3] = job.time; return true;
    // Orders 0, 1 and unknown ones go by ready time, as in DropBoxCompare, so no order is turned
    // away.
    default: out.n[1] = job.time; out.n[2] = job.book; return true;
    }
    // The text takes place 1, right after the box number, and the job number breaks ties from slot
    // 2. Folding the case once here stands in for the case-blind comparison of DropBoxCompare.
    out.textAt = 1;
    out.text = text->toCaseFolded();
    out.n[2] = job.book;
    return true;
}

// Column 0 gives order 1 and the driver column, 6, gives order 7; the depot column, 7, lies past
// the limit.
int DropBoxOrderOfColumn(int column) { return column >= 0 && column <= DropBoxColDriver ? column + 1 : -1; }

std::optional<TGroupValue> DropBoxGroup(const TListJob &job)
{
    // The number identifies the group and the name only captions it, so two boxes with the same
    // name stay apart.
    const QString number = QString::number(job.boxno);
    const QString caption = job.boxno >= 0 && job.boxno < BoxNames.size() ? BoxNames.at(job.boxno) : number;
    return TGroupValue{number, caption};
}

QString DropBoxCaption(int column)
{
    // The captions stand in the order of TDropBoxColumn, which indexes them.
    static const char *const captions[DropBoxColumnCount] = {"Ready Time", "Job No", "Client", "From",
                                                             "To",         "Svc",    "Driver", "Depot"};
    return column >= 0 && column < DropBoxColumnCount ? QString::fromLatin1(captions[column]) : QString();
}

QString DropBoxText(const TListJob &job, int column, TDateTime now)
{
    switch (column) {
    case DropBoxColReady: return ReadyText(job, now);
    case DropBoxColJob:
        return PrefShowOwnNo && !job.userno.trimmed().isEmpty() ? job.userno.str() : QString::number(job.book);
    case DropBoxColClient: return DropBoxClientText(job);
    case DropBoxColFrom: return job.fromsub.str();
    case DropBoxColTo:
        // Only a job with more than two stops shows its last stop here; with two or fewer, or an
        // empty last entry, the ordinary destination is shown.
        if (PrefShowFinalSuburb && job.stops.size() > 2 && job.stops.back())
            return QStringLiteral(" -> ") + job.stops.back()->sub.str().left(25);
        return job.tosub.str();
    case DropBoxColSvc: return job.rate.str();
    case DropBoxColDriver:
        // A pending job says so even when it already has a driver number in drno2.
        if (IsBoxPending(job))
            return QStringLiteral("PENDING");
        return job.drno2 > 0 ? QString::number(job.drno2) : QString();
    case DropBoxColDepot: return job.todepot.str();
    default: return QString();
    }
}

const QString &DropBoxClientText(const TListJob &job)
{
    return PrefCustomerName ? job.CustName.str() : job.client.str();
}

void DropBoxSelectedColours(bool active, QColor &brush, QColor &text)
{
    if (active) {
        brush = ColorToQColor(0xFF953D);
        text = ColorToQColor(0x00FFFF);
        return;
    }
    brush = HasColourValue(PrefSelectedJobColour) ? ColorToQColor(PrefSelectedJobColour) : ColorToQColor(0xFF953D);
    // An invalid colour tells the caller to keep the text colour it has.
    text = QColor();
}

TCellStyle DropBoxStyle(const TListJob *job, int column, const TRowState &state, const TDropBoxStyleInput &in)
{
    TCellStyle s = GridCellStyle(in.rowBackground, in.rowText);
    if (!job)
        return s;
    const TListJob &j = *job;
    // From here each background that applies replaces the one before: priority, highlight,
    // advanced, service, zone, then dangerous goods. A priority job carrying dangerous goods
    // therefore shows the dangerous goods colour when that is set.
    if (j.pri && HasColourValue(PrefPriorityColour))
        s.background = ColorToQColor(PrefPriorityColour);
    if (j.highlight && HasColourValue(PrefHighlightColour))
        s.background = ColorToQColor(PrefHighlightColour);
    if (HasColourValue(PrefAdvancedAndPermJobsColour) && j.bflags.str().contains(QLatin1Char('A')))
        s.background = ColorToQColor(PrefAdvancedAndPermJobsColour);
    if (j.svc && HasColourValue(j.svc->lineColour))
        s.background = ColorToQColor(j.svc->lineColour);
    // A setting of -9999 in either place turns off both warnings. With 30 and 10 and a ready time
    // of 10:00, the text takes PrefUnallocatedColour2 after 9:30 and PrefUnallocatedColour after
    // 9:50, as the later test overwrites the earlier.
    if (j.advanced && PrefUnallocatedMin1 != -9999 && PrefUnallocatedMin2 != -9999) {
        if (in.now > ShiftedReady(j.time, PrefUnallocatedMin1) && HasColourValue(PrefUnallocatedColour2))
            s.foreground = ColorToQColor(PrefUnallocatedColour2);
        if (in.now > ShiftedReady(j.time, PrefUnallocatedMin2) && HasColourValue(PrefUnallocatedColour))
            s.foreground = ColorToQColor(PrefUnallocatedColour);
    }
    if (PrefZoneColouringAndSorting && j.sa >= 1 && j.sa <= 49 && AreaColourSuburb[size_t(j.sa - 1)]) {
        // Only the two suburb columns have a zone colour; the others get 0, which the range test
        // turns away before the table is indexed.
        const int sub = column == DropBoxColFrom ? j.frs : (column == DropBoxColTo ? j.tos : 0);
        if (sub >= 1 && sub <= 24999 && HasColourValue(ZoneColourTable[size_t(sub)].bcolour))
            s.background = ColorToQColor(ZoneColourTable[size_t(sub)].bcolour);
    }
    if (!j.dg.str().isEmpty() && HasColourValue(PrefDangerousGoodsColour))
        s.background = ColorToQColor(PrefDangerousGoodsColour);

    // Placed after the job's own backgrounds so that the selection covers them. The client and
    // service columns below may still replace its text colour.
    if (state.selected) {
        QColor brush, text;
        DropBoxSelectedColours(state.active, brush, text);
        s.background = brush;
        if (text.isValid())
            s.foreground = text;
    }
    switch (column) {
    case DropBoxColClient:
        // White stands for no colour of the client's own and leaves the cell as it is.
        if (j.colour != 0xFFFFFF) {
            s.bold = true;
            s.foreground = ColorToQColor(j.colour);
        }
        break;
    case DropBoxColJob:
        if (j.book < FirstBookNo) {
            s.bold = PrefPermanentBold;
            s.italic = PrefPermanentItalic;
        }
        break;
    case DropBoxColSvc:
        if (j.svc) {
            s.bold = j.svc->Bold;
            s.italic = j.svc->Italic;
            s.foreground = ColorToQColor(j.svc->color);
        }
        if (PrefUseNotesIcon && j.bflags.str().contains(QLatin1Char('N')))
            s.icons.push_back(TCellIcon::Notes);
        if (!j.dg.str().isEmpty())
            s.icons.push_back(TCellIcon::DangerousGoods);
        break;
    default: break;
    }
    // A picked row shows its tick in place of the ready time.
    s.text = column == DropBoxColReady && in.picked ? QStringLiteral("\u2714") : DropBoxText(j, column, in.now);
    s.selectionLines = state.selected || in.picked;
    return s;
}

QStringList DropBoxDepots(const std::vector<const TListJob *> &jobs)
{
    QStringList depots;
    for (const TListJob *j : jobs) {
        const QString d = j ? j->todepot.str() : QString();
        if (!d.isEmpty() && !depots.contains(d, Qt::CaseInsensitive))
            depots << d;
    }
    return depots;
}

QString DropBoxRefusalText(int book, const QString &what, const QString &reason)
{
    QString t = QStringLiteral("Job %1 was not %2.").arg(book).arg(what);
    if (!reason.trimmed().isEmpty())
        t += QStringLiteral("\r\n") + reason.trimmed();
    return t;
}

/*
 * Turns a job into the text, fill, font colour and style of each grid cell and paints it. The
 * model's data() supplies the text, while the delegate fetches the same job through JobAt() and
 * asks RouteJobCellStyle for its look. The style is a chain of rules in which a later match
 * overwrites an earlier one, so the order of the statements is the order of precedence. The model
 * reads the job list through a reference and keeps no copy, so the list must outlive it and
 * Reset() has to follow a change to it.
 */
#include "screens/manifest/RouteJobGrid.h"
#include "core/GridLook.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/TimeCompare.h"
#include "core/ZoneTables.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "platform/Colour.h"

#include <QApplication>
#include <QPainter>

namespace {

bool Has(const TListJob &job, char flag) { return job.bflags.str().contains(QLatin1Char(flag)); }

QString Lc(const TListJob &job, const QString &text)
{
    return PrefLowerCaseAdvanced && IsLowerCaseAdvanced(job) ? text.toLower() : text;
}

// The operator shows addresses in the job's service area.
bool ShowsAddress(const TListJob &job, const QString &address)
{
    // Areas count from 1 and the table from 0: area 1 reads entry 0, area 99 entry 98. The range
    // tests come first because they guard the index.
    return job.sa >= 1 && job.sa <= 99 && AreaShowAddr[size_t(job.sa - 1)] && !address.isEmpty();
}

QString ReadyText(const TListJob &job, TDateTime now)
{
    // Without a job time the cell stays empty, so neither the prefix nor the " DE" ending ever
    // stands alone.
    if (job.time <= 0)
        return QString();
    // Only the first character counts. An empty basis gives a null character, which matches none
    // of the three letters and so adds no prefix.
    const QString basis = job.pickupbat.str();
    const QChar b = basis.isEmpty() ? QChar() : basis.at(0);
    QString t = b == QLatin1Char('A')   ? QStringLiteral("AF ")
                : b == QLatin1Char('B') ? QStringLiteral("B4 ")
                : b == QLatin1Char('T') ? QStringLiteral("AT ")
                                        : QString();
    t += DayTestText(job.time, now);
    // A field that starts with a blank counts as not set. Basis 'B' with a filled deliverbat reads
    // "B4 ", the time, then " DE".
    const QString d = job.deliverbat.str();
    if (!d.isEmpty() && d.at(0) != QLatin1Char(' '))
        t += QStringLiteral(" DE");
    return Lc(job, t);
}

QString FromText(const TListJob &job, bool expanded)
{
    if (!expanded && ShowsAddress(job, job.faddr.str()))
        return Lc(job, job.faddr.str()) + QLatin1Char(' ') + job.fpcode.str();
    // The numeric form replaces fpcode with frp, and the suburb is trimmed so that exactly one
    // blank stands before the number.
    if (job.frp > 0 && PrefSortByPostcode)
        return Lc(job, job.fromsub.str()).trimmed() + QLatin1Char(' ') + QString::number(job.frp);
    return Lc(job, job.fromsub.str()) + QLatin1Char(' ') + job.fpcode.str();
}

QString ToText(const TListJob &job, bool expanded)
{
    const bool address = !expanded && ShowsAddress(job, job.taddr.str());
    // The arrow form needs at least three stops and a last stop that is really there; otherwise
    // the text falls through to the ordinary suburb forms below.
    if (PrefShowFinalSuburb && job.stops.size() > 2 && job.stops.back()) {
        if (address)
            return Lc(job, job.taddr.str());
        return Lc(job, QStringLiteral(" -> ") + job.stops.back()->sub.str());
    }
    if (address)
        return Lc(job, job.taddr.str());
    if (job.top > 0 && PrefSortByPostcode)
        return Lc(job, job.tosub.str()).trimmed() + QLatin1Char(' ') + QString::number(job.top);
    return Lc(job, job.tosub.str());
}

// The Serv column with the extra services listed.
QString MultipleServicesText(const TListJob &job)
{
    QString t = job.rate.str();
    // Slot 0 is not read, and the first blank slot ends the list, so a code after a gap is not
    // shown. Rate "X" with "A" in slot 1 and slot 2 blank gives "X/A" before the marks.
    for (size_t i = 1; i <= 5; ++i) {
        const QString code = job.extra[i].str().trimmed();
        if (code.isEmpty())
            break;
        t += QLatin1Char('/') + code;
    }
    return t + ServiceListMarks(job);
}

bool RouteColourSet(TColor c) { return HasColourValue(c); }
QColor RouteInk(TColor c) { return ColorToQColor(c); }
// -9999 means "not set", which leaves 0 and other negative minutes usable as real limits.
bool MinutesSet(int m) { return m != -9999; }

// The zone's colours of a suburb in an area that colours its suburbs.
const TZoneColour *ZoneOf(const TListJob &job, int suburb)
{
    // The area limit is 49 here, not the 99 of ShowsAddress. The suburb number indexes the zone
    // table directly, so it is checked before the address is taken; null means "no zone colour"
    // for whatever reason.
    if (!PrefZoneColouringAndSorting || job.sa < 1 || job.sa > 49 || !AreaColourSuburb[size_t(job.sa - 1)]
        || suburb < 1 || suburb > 24999)
        return nullptr;
    return &ZoneColourTable[size_t(suburb)];
}

} // namespace

QString RouteJobCaption(int column)
{
    // The order here must match the cases of JobGetText and the column numbers tested in
    // RouteJobCellStyle.
    static const char *const captions[RouteJobColumns] = {"Client", "job No", "Serv",   "Ready",       "From",
                                                          "To",     "Pcs",    "Dead weight", "Weight", "Volume"};
    return column >= 0 && column < RouteJobColumns ? QString::fromLatin1(captions[column]) : QString();
}

QString JobGetText(int column, const TListJob &job, bool expanded, TDateTime now)
{
    switch (column) {
    case 0: return Lc(job, PrefCustomerName ? job.CustName.str() : job.client.str());
    case 1:
        // A blank own number falls back to the booking number, so the cell is not left empty.
        if (PrefShowOwnNo && !job.userno.str().trimmed().isEmpty())
            return Lc(job, job.userno.str());
        return QString::number(job.book);
    case 2: return UnallocServText(job);
    case 3: return ReadyText(job, now);
    case 4: return FromText(job, expanded);
    case 5: return ToText(job, expanded);
    // Pieces are printed even when 0, whereas the weights and the volume below are blank unless
    // positive.
    case 6: return QString::number(job.pcs);
    case 7: return job.dwgt > 0 ? QString::number(job.dwgt / 1000) : QString();
    case 8: return job.wgt > 0 ? QString::number(job.wgt) : QString();
    case 9: return job.vol > 0 ? QString::asprintf("%.2f", job.vol) : QString();
    default: return QString();
    }
}

bool GetLateDelivery(const TListJob &job, TDateTime now)
{
    return UnallocLateDelivery(job, now);
}

TRouteJobStyle RouteJobCellStyle(const TListJob &j, int column, bool selected, TDateTime now)
{
    TRouteJobStyle s;
    QColor back = ThemeColour(ThemeTagGrid);
    QColor font = ThemeColour(ThemeTagGrid + 1);
    // Rules limited to the Ready column when only the ready time is highlighted.
    const bool ready = !PrefonlyHighlightReadyTime || column == 3;
    if (const TColor c = JobFieldHighlightColour(&j); RouteColourSet(c))
        back = RouteInk(c);
    if (j.pri && RouteColourSet(PrefPriorityColour) && ready)
        back = RouteInk(PrefPriorityColour);
    if (j.highlight && RouteColourSet(PrefHighlightColour) && ready)
        back = RouteInk(PrefHighlightColour);
    // The combined colour applies only when all three colours are set; otherwise the highlight
    // colour from the rule above stays.
    if (j.highlight && j.pri && RouteColourSet(PrefHighlightColour) && RouteColourSet(PrefPriorityColour)
        && RouteColourSet(PrefPriorityAndHighlightColour) && ready)
        back = RouteInk(PrefPriorityAndHighlightColour);
    if (j.vemoCode.str().compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0)
        back = RouteInk(RgbToColor(0x82ECA2));
    if (RouteColourSet(PrefAdvancedAndPermJobsColour) && Has(j, 'A'))
        back = RouteInk(PrefAdvancedAndPermJobsColour);
    // When the preference marks the job number instead, the row is left alone here and column 1
    // takes the colour further down.
    if (RouteColourSet(PrefInternetBookingColour) && Has(j, 'i') && !PrefHighlightInternetBookingJobNumber)
        back = RouteInk(PrefInternetBookingColour);
    if (j.svc && RouteColourSet(j.svc->lineColour))
        back = RouteInk(j.svc->lineColour);
    // Tested after the service, so a customer's line colour wins when both have one.
    if (j.cust && RouteColourSet(j.cust->lineColour))
        back = RouteInk(j.cust->lineColour);

    // The age of the unallocated job.
    auto past = [&](int minutes) { return LaterThan(now, j.time + MinuteOffset(minutes)); };
    if (MinutesSet(PrefUnallocatedMin1) && RouteColourSet(PrefUnallocatedColour) && past(PrefUnallocatedMin1))
        font = RouteInk(PrefUnallocatedColour);
    // Tested after the first limit so that the later stage wins: with limits of 10 and 30 minutes,
    // a job 20 minutes past its time takes the first colour and one 40 minutes past takes the
    // second.
    if (MinutesSet(PrefUnallocatedMin2) && RouteColourSet(PrefUnallocatedColour2) && past(PrefUnallocatedMin2))
        font = RouteInk(PrefUnallocatedColour2);
    if (j.advanced && MinutesSet(PrefUnallocatedMin1) && MinutesSet(PrefUnallocatedMin2)) {
        if (RouteColourSet(PrefUnallocatedColour2) && past(-PrefUnallocatedMin1))
            font = RouteInk(PrefUnallocatedColour2);
        if (RouteColourSet(PrefUnallocatedColour) && past(-PrefUnallocatedMin2))
            font = RouteInk(PrefUnallocatedColour);
    }

    // The highlight is applied a second time so that, with this preference on, it also beats the
    // service and customer line colours set since.
    if (PrefHighlightInDespatchPriority && j.highlight && RouteColourSet(PrefHighlightColour) && ready)
        back = RouteInk(PrefHighlightColour);
    if (RouteColourSet(PrefPriorityNoteHighlight) && Has(j, '!'))
        back = RouteInk(PrefPriorityNoteHighlight);
    if (!j.dg.str().isEmpty() && RouteColourSet(PrefDangerousGoodsColour))
        back = RouteInk(PrefDangerousGoodsColour);
    // A trigger of 0 or less switches the rule off, and a job weighing exactly the trigger counts
    // as overweight.
    if (PrefOverWeightTrigger > 0 && RouteColourSet(PrefOverWeightColour) && j.wgt >= PrefOverWeightTrigger)
        back = RouteInk(PrefOverWeightColour);
    // Times are in days, hence the division by 1440: 30 minutes is 1/48 of a day. A job with
    // time_p filled is not late for pick-up.
    if (j.time > 0 && j.time_p == 0 && LaterThan(now, j.time + PrefLatePUDefault / 1440.0)
        && RouteColourSet(PrefLatePickupColour))
        back = RouteInk(PrefLatePickupColour);
    if (GetLateDelivery(j, now) && RouteColourSet(PrefLateDeliveryColour))
        back = RouteInk(PrefLateDeliveryColour);
    // Mirrors ToText: when the last stop's suburb is the one shown, the To cell is filled by that
    // suburb's zone.
    const int delivery = PrefShowFinalSuburb && j.stops.size() > 2 && j.stops.back() ? j.stops.back()->subno : j.tos;
    if (column == 4 || column == 5) {
        const TZoneColour *z = ZoneOf(j, column == 4 ? j.frs : delivery);
        if (z && RouteColourSet(z->bcolour))
            back = RouteInk(z->bcolour);
    }

    s.background = back;
    // From here the overrides change the brush and not the recorded background, so they can show
    // on a selected row too.
    QColor brush = selected ? RouteInk(PrefSelectedJobColour) : back;
    if (column == 4 || column == 5) {
        const TZoneColour *z = ZoneOf(j, column == 4 ? j.frs : j.tos);
        if (z && RouteColourSet(z->colour))
            font = RouteInk(z->colour);
        // From belongs to stop 0 and To to stop 1. The size and pointer tests cover jobs with
        // fewer stops.
        const size_t stop = column == 4 ? 0 : 1;
        if (stop < j.stops.size() && j.stops[stop] && j.stops[stop]->geocode_failed) {
            font = RouteInk(RgbToColor(0xFFFF00));
            brush = RouteInk(RgbToColor(0xFF0000));
            s.failedGeocode = true;
        }
    } else if (column == 0) {
        // The customer's own colour replaces any age colour in this cell. Without a customer
        // record, a job colour other than white is shown in bold.
        if (j.cust) {
            s.bold = j.cust->Bold;
            s.italic = j.cust->Italic;
            font = RouteInk(j.cust->color);
        } else if (j.colour != RgbToColor(0xFFFFFF)) {
            s.bold = true;
            font = RouteInk(j.colour);
        }
    } else if (column == 1) {
        // Tested first, so a permanent job does not take the internet booking fill in this cell.
        if (IsPermanentJob(j)) {
            s.bold = PrefPermanentBold;
            s.italic = PrefPermanentItalic;
        } else if (RouteColourSet(PrefInternetBookingColour) && Has(j, 'i') && PrefHighlightInternetBookingJobNumber) {
            s.bold = true;
            if (!selected)
                brush = RouteInk(PrefInternetBookingColour);
        }
    } else if (column == 2 && j.svc) {
        s.bold = j.svc->Bold;
        s.italic = j.svc->Italic;
        font = RouteInk(j.svc->color);
    }
    s.brush = brush;
    s.font = font;
    return s;
}

// ---------------------------------------------------------------- model

int TRouteJobsModel::rowCount(const QModelIndex &parent) const
{
    // Qt asks for the children of a cell as well; a flat table must answer 0 there.
    return parent.isValid() ? 0 : int(m_jobs.size());
}

int TRouteJobsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RouteJobColumns;
}

TListJob *TRouteJobsModel::JobAt(int row) const
{
    // Null for a row outside the list, which data() and the painter both test before using the
    // job.
    return row >= 0 && row < m_jobs.size() ? m_jobs[row].get() : nullptr;
}

QVariant TRouteJobsModel::data(const QModelIndex &index, int role) const
{
    const TListJob *job = JobAt(index.row());
    if (!job || role != Qt::DisplayRole)
        return QVariant();
    // The longer service text replaces only this column; the others go through JobGetText with the
    // server's clock.
    if (index.column() == 2 && PrefListMultipleServices)
        return MultipleServicesText(*job);
    return JobGetText(index.column(), *job, false, ServerNow());
}

QVariant TRouteJobsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return RouteJobCaption(section);
    if (role == Qt::ForegroundRole)
        return ThemeHeaderFontColour(ThemeTagGrid);
    return QVariant();
}

void TRouteJobsModel::Reset()
{
    // Call it after the shared list has changed: the reset makes attached views drop their old
    // indexes and read the row count and texts again.
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- painting

void TRouteJobsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast holds only while the view shows a TRouteJobsModel directly; a proxy model in
    // between would make it invalid.
    const auto *model = static_cast<const TRouteJobsModel *>(index.model());
    const TListJob *job = model->JobAt(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    QColor brush = ThemeColour(ThemeTagGrid), font = ThemeColour(ThemeTagGrid + 1);
    bool bold = false, italic = false, keep = false;
    if (job) {
        const TRouteJobStyle s = RouteJobCellStyle(*job, index.column(), selected, ServerNow());
        brush = s.brush;
        font = s.font;
        bold = s.bold;
        italic = s.italic;
        keep = s.failedGeocode;
    }
    // A white or cream row takes the theme's list colour.
    brush = ThemeListColour(brush, ThemeTagGrid);
    // A site's colour pair that would hide the text gives way to black or
    // white, as on the work lists; a failed geocode keeps its yellow on red.
    if (!keep)
        font = LegibleThinVariant(brush, ReadableText(brush, font));
    // The painter is shared with the other cells, so its font and pen are put back at the end.
    p->save();
    p->fillRect(option.rect.adjusted(0, 0, 1, 1), brush);
    QFont f = option.font;
    f.setBold(bold);
    f.setItalic(italic);
    p->setFont(f);
    p->setPen(font);
    const QRect tr = option.rect.adjusted(4, 0, 0, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text is shortened with the metrics of the styled font, since bold text runs wider than
    // the view's normal font.
    p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(f).elidedText(text, Qt::ElideRight, tr.width()));
    p->restore();
}

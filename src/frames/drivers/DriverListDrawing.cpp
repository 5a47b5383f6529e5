/*
 * Works out what the driver views show, as plain values: captions, rectangles, colours, sizes and
 * sort results, with nothing painted here. Column ids tie the list code together: the catalogue
 * hands them out, and the cell text and sort switches must know the same numbers. Button metrics
 * feed the grouped layout, and the tile computation calls the two lateness bars. The vacant-first
 * and vehicle-group orders both settle ties through the default order. Driver data, counters and
 * options come in as arguments, while theme colours and the vehicle type and order tables are read
 * from globals.
 */
#include "frames/drivers/DriverListDrawing.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "core/ReferenceLists.h"
#include "core/Themes.h"
#include "model/TdriverDetails.h"

#include <algorithm>
#include <QCollator>

#include <cmath>

namespace {

QColor Red() { return QColor(255, 0, 0); }
QColor Green() { return QColor(0, 128, 0); }

bool HasOverride(const TdriverDetails &d) { return d.GetDriverOverRideColour() != clNone; }

// Five letters are enough because tile texts are cut to five before this test: "Unknown" arrives
// as "Unkno" and still matches.
bool Unknown(const QString &s) { return s.left(5).compare(QLatin1String("Unkno"), Qt::CaseInsensitive) == 0; }

// QString::compare promises only the sign of its result, so this folds it to -1, 0 or 1.
int Sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareText(const QString &a, const QString &b)
{
    // Built once per thread, since a sort calls this for many pairs and a QCollator may not be
    // shared between threads without a lock.
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

} // namespace

// Ids are not positions: 7 is unused, and leaving out a conditional column does not renumber the
// others. A new id also needs a case in DriverListCellText, SortIdSorts and CompareForSort. With
// both flags false the result has 12 columns plus the end entry, with both true 15 plus the end
// entry.
QList<TDriverListColumn> DriverListCatalogue(bool revenueColumn, bool earningsColumns)
{
    QList<TDriverListColumn> c;
    auto add = [&](const char *name, const char *caption, int id, bool enabled, int width) {
        c.append({QString::fromLatin1(name), QString::fromLatin1(caption), id, enabled, width});
    };
    add("Driver", "Driver", 0, true, 100);
    add("Name", "Name", 1, true, 200);
    add("Vehicle", "Vehicle", 2, true, 100);
    add("Suburb", "Suburb", 3, true, 100);
    add("Jobs Allocated", "Jobs Allocated", 4, false, 100);
    add("Jobs Picked Up", "Jobs Picked Up", 5, false, 130);
    add("Jobs Completed Today", "Jobs Completed", 6, false, 130);
    add("First Action", "First Action", 8, false, 100);
    if (revenueColumn)
        add("Revenue Today", "Revenue Today", 9, false, 140);
    // Stands outside the earningsColumns test, so today's earnings stay in the catalogue when the
    // other two earnings columns are left out.
    add("Earnings Today", "Earnings Today", 10, false, 140);
    if (earningsColumns) {
        add("Earnings Yesterday", "Earnings Yesterday", 11, false, 140);
        add("Earnings Last 7 days", "Earnings 7 Days", 12, false, 140);
    }
    add("Prev Hours", "Prev Hours", 13, true, 100);
    add("Prev Charge", "Prev Charge", 14, true, 100);
    add("Prev Pay", "Prev Pay", 15, true, 100);
    c.append(TDriverListColumn{});
    return c;
}

QList<TDriverListColumn> ActiveColumns(const QList<TDriverListColumn> &columns)
{
    QList<TDriverListColumn> a;
    for (const auto &e : columns) {
        // Entries behind the end marker are ignored even if enabled; a list without a marker is
        // read to its end.
        if (e.id < 0)
            break;
        if (e.enabled)
            a.append(e);
    }
    // The result carries its own end marker, so its size is one more than the number of enabled
    // columns.
    a.append(TDriverListColumn{});
    return a;
}

TButtonMetrics ButtonMetrics(int fontSize, bool showName, bool showSuburb)
{
    TButtonMetrics m;
    // The base sizes hold for 8 points, where the scale is 1. At 10 points it is 1.25, so a plain
    // 68 by 25 button becomes 85 by 31 after rounding down.
    m.scale = fontSize * 100.0 / 800.0;
    m.width = int(std::floor(m.scale * (showName ? 150 : 68)));
    m.height = int(std::floor(m.scale * (showSuburb ? 30 : 25)));
    return m;
}

// The new set holds four icons for drloggedon 4 (0 to 3) and four for other states (4 to 7);
// within each, the offset is 0 for no jobs, 1 for allocated only, 2 for both kinds and 3 for
// pre-allocated only. The older set returns 0, 1, 3, 4 or 5 and does not look at pre.
int DriverImageIndex(bool newimages, const TdriverDetails &d, int pre, int alloc, bool complianceShift)
{
    int index;
    if (newimages) {
        index = d.drloggedon == 4 ? 0 : 4;
        if (pre + alloc == 0)
            index += 0;
        else if (alloc > 0 && pre == 0)
            index += 1;
        else if (alloc == 0 && pre > 0)
            index += 3;
        else
            index += 2;
    } else if (d.drloggedon == -1)
        index = 0;
    else if (d.drloggedon == 4)
        index = 4;
    else if (d.drloggedon == 6)
        index = 1;
    else if (d.drJobs == 0 && d.drMulti == 0 && alloc == 0)
        index = 5;
    else
        index = 3;
    // A driver failing the compliance filter shows the washed-out set in
    // both themes: a dimmed set would tell his state less plainly on the
    // dark theme's ground.
    if (complianceShift)
        index += newimages ? 8 : 6;
    // The shift skips one whole set, 8 icons or 6. With the new set, drloggedon 4, two allocated
    // and none pre-allocated give 1, or 9 when shifted.
    return index;
}

QString DriverNumberAndName(const TdriverDetails &d)
{
    // The number is padded to five but not cut, while the name is padded and cut to exactly 15.
    // The padding lines names up in a fixed-width font and is what FittedButtonCaption squeezes
    // out when room is short.
    return Format("%-5s %-15.15s", d.despno.str(), d.drname.str());
}

QString FittedButtonCaption(const QString &caption, const QFontMetrics &fm, int room, bool *cut)
{
    if (cut)
        *cut = false;
    QString text = caption;
    // Both break characters become one so that a single split finds the lines. A "\r\n" pair would
    // therefore yield an empty line between the two.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (fm.horizontalAdvance(line) <= room)
            continue;
        // Squeezing comes before cutting, so "12    Smith" first becomes "12 Smith" and the elided
        // text keeps as many letters of the name as it can.
        line = line.simplified();
        if (fm.horizontalAdvance(line) <= room)
            continue;
        line = fm.elidedText(line, Qt::ElideRight, room);
        if (cut)
            *cut = true;
    }
    return lines.join(QLatin1Char('\n'));
}

// The first option that applies picks the suburb: destination state, destination suburb, GPS
// suburb, then pickup suburb. Only an empty GPS suburb falls through to the next choice; an empty
// destination shows the dash instead.
QString DriverButtonCaption(const TdriverDetails *d, const TCaptionOptions &o)
{
    if (!d)
        return QString();
    QString sub;
    if (o.showDestinationState)
        sub = d->drtostate;
    else if (o.showDestinationSub)
        sub = d->drtosub;
    else if (o.showGPSSuburb && !d->drgpslocation.isEmpty())
        sub = d->drgpslocation;
    else
        sub = d->drfromsub;
    if (o.showName && o.showSuburb)
        return DriverNumberAndName(*d) + QLatin1Char('\r') + (sub.isEmpty() ? QStringLiteral("-") : sub.left(15));
    if (o.showName)
        return DriverNumberAndName(*d);
    // Without the name the button is only 68 units wide instead of 150, hence 5 characters of
    // suburb here against 15 above.
    if (o.showSuburb)
        return d->despno.str() + QLatin1Char('\r') + (sub.isEmpty() ? QStringLiteral("  -") : sub.left(5));
    // The compliance dots appear only in this shortest caption, with neither name nor suburb.
    return d->despno.str() + d->ShowComplianceDots();
}

// A class missing from VehicleTypeList is shown under its own text, so its drivers still get a
// heading.
QString VehicleGroupHeading(const QString &drclass)
{
    if (drclass.isEmpty())
        return QStringLiteral("Unknown Vehicle Type");
    const int i = VehicleTypeList.indexOf(drclass);
    if (i < 0)
        return drclass;
    return VehicleTypeList.object(i)->name;
}

// Slot 0 of VehicleOrderPos serves empty, unknown and unlisted classes, so a listed class is
// shifted by one: index 2 in VehicleTypeList reads slot 3.
int VehicleGroupRank(const QString &drclass)
{
    int pos = 0;
    if (!drclass.isEmpty() && drclass.compare(QLatin1String("Unknown Vehicle Type"), Qt::CaseInsensitive) != 0) {
        const int i = VehicleTypeList.indexOf(drclass);
        pos = i < 0 ? 0 : i + 1;
    }
    // Keeps the index inside the order table. A class listed beyond it gets rank 0 itself, not the
    // value stored in slot 0.
    if (pos < 0 || pos >= ChannelSlots)
        return 0;
    return VehicleOrderPos[pos];
}

// Classes must come in already grouped: a heading is added wherever a class differs from the one
// before it, so a class split into two runs gets two headings.
QList<TGroupedItem> GroupedLayout(const QList<QString> &classes, bool hideGroups, const TButtonMetrics &m,
                                  bool showName, bool showSuburb, int boxWidth, int headingHeight, int *range)
{
    QList<TGroupedItem> out;
    int x = 24, y = 16, bottom = 0;
    // Needed because the first class may be empty and would otherwise equal the initial empty
    // group, losing its heading.
    bool haveGroup = false;
    QString group;
    const int step = int(std::floor(m.scale * (showName ? 150 : 68)));
    const int lineStep = int(std::floor(m.scale * (showSuburb ? 30 : 25))) + 3;
    for (int i = 0; i < classes.size(); ++i) {
        if (!hideGroups && (!haveGroup || classes[i].compare(group, Qt::CaseInsensitive) != 0)) {
            group = classes[i];
            haveGroup = true;
            TGroupedItem h;
            h.heading = VehicleGroupHeading(group);
            h.rect = QRect(10, y, qMax(0, boxWidth - 15), headingHeight);
            // With y at 16 and a heading 20 high, the separator lies at 38 and the buttons start
            // at 43.
            y += headingHeight + 2;
            bottom = qMax(bottom, y);
            h.lineY = y;
            out.append(h);
            y += 5;
            x = 24;
        }
        TGroupedItem b;
        b.row = i;
        b.rect = QRect(x, y, m.width, m.height);
        bottom = qMax(bottom, y + m.height);
        out.append(b);
        x += step + 2;
        // Tests whether the next button would fit, with 10 pixels to spare. With step 68 and a box
        // of 200, x goes 24, 94, 164; 164 + 78 exceeds 200, so a row holds two. The first button
        // of a row is placed without a test, however narrow the box.
        if (x + step + 10 > boxWidth) {
            x = 24;
            y += lineStep;
        } else if (!hideGroups && i + 1 < classes.size() && classes[i + 1].compare(group, Qt::CaseInsensitive) != 0) {
            // Ends the row early so the next group's heading starts below these buttons. Being the
            // else branch, it cannot move y down a second time after a wrap.
            x = 24;
            y += lineStep;
        }
    }
    // Taken from the lowest edge placed, not from y, which may already have moved on to a row that
    // stays empty.
    if (range)
        *range = bottom + 2;
    return out;
}

int CompareDefault(const TdriverDetails &a, const TdriverDetails &b)
{
    // Numeric order puts 9 before 10, where text order would put "10" first.
    if (a.despnono != 0 && b.despnono != 0)
        return a.despnono < b.despnono ? -1 : a.despnono > b.despnono ? 1 : 0;
    return Sign(a.despno.str().compare(b.despno.str(), Qt::CaseInsensitive));
}

int CompareVacantFirst(const TdriverDetails &a, int allocA, const TdriverDetails &b, int allocB, bool vacantFirst,
                       TDateTime serverToday)
{
    if (vacantFirst) {
        // Vacant means neither current jobs nor an allocated count. Among vacant drivers the one
        // with the oldest update comes first.
        const bool va = a.drJobs == 0 && allocA == 0;
        const bool vb = b.drJobs == 0 && allocB == 0;
        if (va && !vb)
            return -1;
        if (!va && vb)
            return 1;
        if (va && vb) {
            // TDateTime counts days, so for a serverToday at midnight this is noon tomorrow. A
            // driver without an update time thus sorts behind those updated today.
            const TDateTime noon = serverToday + 1.5;
            const TDateTime ta = a.drUpdated == 0 ? noon : a.drUpdated;
            const TDateTime tb = b.drUpdated == 0 ? noon : b.drUpdated;
            if (ta < tb)
                return -1;
            if (ta > tb)
                return 1;
        }
    }
    return CompareDefault(a, b);
}

int CompareVehicleGroup(const TdriverDetails &a, const TdriverDetails &b)
{
    const int ra = VehicleGroupRank(a.drclass), rb = VehicleGroupRank(b.drclass);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    return CompareDefault(a, b);
}

// Zero counters and amounts give an empty cell. Revenue and today's pay show only when above zero,
// whereas the other amounts also show when negative. hidePay blanks ids 9 to 15, the hours
// included.
QString DriverListCellText(int id, const TdriverDetails &d, const TListCounters &c, bool hidePay)
{
    switch (id) {
    case 0: return d.despno;
    case 1: return d.drname;
    case 2: return d.drclass;
    case 3: return d.drgpslocation;
    case 4: return c.allocated > 0 ? QString::number(c.allocated) : QString();
    case 5: return c.pickedUp > 0 ? QString::number(c.pickedUp) : QString();
    case 6: return c.completed > 0 ? QString::number(c.completed) : QString();
    case 8: return c.firstAction == 0 ? QString() : TimeStampText(c.firstAction);
    case 9: return d.drRevenue.Raw() > 0 && !hidePay ? Format("%m", d.drRevenue) : QString();
    case 10: return d.drPay.Raw() > 0 && !hidePay ? Format("%m", d.drPay) : QString();
    case 11: return d.drpayYesterday.Raw() != 0 && !hidePay ? MoneyText(d.drpayYesterday) : QString();
    case 12: return d.drpayLastWeek.Raw() != 0 && !hidePay ? MoneyText(d.drpayLastWeek) : QString();
    case 13: return d.drPHours.Raw() != 0 && !hidePay ? Format("%.2f Hrs", d.drPHours.ToDouble()) : QString();
    case 14: return d.drPCharge.Raw() != 0 && !hidePay ? MoneyText(d.drPCharge) : QString();
    case 15: return d.drPPay.Raw() != 0 && !hidePay ? MoneyText(d.drPPay) : QString();
    default: return QString();
    }
}

// Later steps overwrite earlier ones: row colours, driver colour, highlight, BFM font, then
// compliance. A failed compliance check therefore decides the font colour whatever was set before.
TDriverCellStyle ListCellStyle(const TdriverDetails &d, bool selectedRow, const TColourOptions &o, bool complianceOk,
                         const QColor &listColour)
{
    TDriverCellStyle s;
    if (selectedRow) {
        s.brush = ColorToQColor(TColor(0xF0CAA6));
        s.font = Qt::black;
    } else {
        s.brush = listColour;
        s.font = ThemeColour(78);
    }
    const bool over = HasOverride(d);
    if (o.showDriverMapColour && over)
        s.font = ColorToQColor(d.GetDriverOverRideColour());
    if (o.highlightDriverMapColour && over) {
        // A selected row keeps its selection ground and takes the driver colour as font only;
        // otherwise the highlight would hide which row is selected.
        if (selectedRow)
            s.font = ColorToQColor(d.GetDriverOverRideColour());
        else {
            s.brush = ColorToQColor(d.GetDriverOverRideColour());
            s.font = ColorToQColor(d.getDriverOverRideFontColour());
        }
    }
    if (d.isBFM && o.bfmFont.isValid()) {
        s.font = o.bfmFont;
        s.bold = true;
    }
    if (o.complianceOn) {
        if (complianceOk)
            s.bold = true;
        else
            s.font = ThemeColour(108);
    }
    return s;
}

QRect LatePickupsBar(const TdriverDetails &d, int allocated, const QRect &cell)
{
    if (d.drlatep == 0 && d.drlateishp == 0)
        return QRect();
    const int L = cell.left(), R = cell.left() + cell.width(), B = cell.top() + cell.height();
    // The divisor is at least 4, so one late job out of one fills a quarter of the half cell
    // rather than all of it.
    const int base = qMax(d.drJobs, allocated);
    const int divisor = base >= 4 ? base : 4;
    const int M = L + (R - L) / 2;
    const int span = (M - 2) - (L + 2);
    const int len = span * d.drlatep / divisor;
    if (len <= 0)
        return QRect();
    const int right = M - 2;
    // Grows leftwards from the centre and is held inside the cell if more are late than the
    // divisor. For a cell at 0 of width 100, two late of three jobs give span 46, length 23 and x
    // from 25 to 47.
    const int left = qMax(L + 2, right - len);
    // QRect includes both corner points, so the bar is two pixels high and ends one short of
    // right.
    return QRect(QPoint(left, B - 6), QPoint(right - 1, B - 5));
}

QRect LateDropsBar(const TdriverDetails &d, int allocated, const QRect &cell)
{
    if (d.drlatedrop == 0 && d.drlateishdrop == 0)
        return QRect();
    const int L = cell.left(), R = cell.left() + cell.width(), B = cell.top() + cell.height();
    const int base = qMax(d.drJobs, allocated);
    const int divisor = base >= 4 ? base : 4;
    const int M = L + (R - L) / 2;
    const int span = R - (M + 2);
    const int len = span * d.drlatedrop / divisor;
    if (len <= 0)
        return QRect();
    const int start = M + 2;
    // Mirrors the pickup bar, growing rightwards from the centre. In the same 100 wide cell two
    // late drops of three jobs give span 48, length 24 and x from 52 to 73. A length of 1 or 2
    // leaves nothing to draw, which the next test catches.
    const int end = qMin(start + len - 2, R - 2);
    if (end <= start)
        return QRect();
    return QRect(QPoint(start, B - 6), QPoint(end - 1, B - 5));
}

TTileDrawing ComputeTile(const TdriverDetails &d, const TTileState &s, const QRect &cell)
{
    TTileDrawing t;
    t.background = s.selected ? s.selectedColour : ThemeColour(77);
    const bool over = HasOverride(d);
    const bool bfm = d.isBFM && s.bfmFont.isValid();
    QColor num;
    if (d.drloggedon == 4)
        num = Red();
    else if (s.showDriverMapColour && over)
        num = ColorToQColor(d.GetDriverOverRideColour());
    else if (bfm)
        num = s.bfmFont;
    else
        num = ThemeColour(78);
    const bool bold = s.selected;
    const int size = s.selected ? s.fontSize + 2 : s.fontSize;
    // When both texts agree the integer is printed instead, which carries no leading zeros.
    t.number.text = d.despno.str().compare(d.drno.str(), Qt::CaseInsensitive) == 0 ? QString::number(d.drNumber)
                                                                                 : d.despno.str();
    t.number.colour = num;
    t.number.pointSize = size;
    t.number.bold = bold;

    QColor sc = ThemeColour(78);
    bool sbold = bold;
    if (bfm) {
        sc = s.bfmFont;
        sbold = true;
    }
    if (s.complianceOn && !s.complianceOk)
        sc = ThemeColour(108);
    // This chain has the last word on the colour: the compliance colour set above remains only if
    // none of its branches applies. Bold set for BFM stays even when the colour turns red.
    if (d.drloggedon == 4)
        sc = Red();
    else if (s.showDriverMapColour && over)
        sc = ColorToQColor(d.GetDriverOverRideColour());
    else if (bfm) {
        sc = s.bfmFont;
        sbold = true;
    }
    // Three points under the tile's size, but never below a size that reads
    // on a screen (the suburbs are what the despatcher scans the tiles for).
    const int small = std::max(s.fontSize - 3, MinTileStatusPointSize);
    // At a tile size of 9 the status text is 8 points, because 6 would fall under the minimum; at
    // 12 it is 9.
    auto text = [&](const QString &str, const QColor &c, bool b, int align) {
        TTileText x;
        x.text = str;
        x.colour = c;
        x.bold = b;
        x.pointSize = small;
        x.align = align;
        return x;
    };
    if (d.drloggedon == 8) {
        t.status.append(text(QStringLiteral(">>>"), Green(), true, 1));
        const QString from = (d.drFromSubAbbrev.isEmpty() ? d.drfromsub : d.drFromSubAbbrev.str()).left(5);
        if (!from.isEmpty())
            t.status.append(text(from, Green(), true, 2));
    } else if (d.drJobs == 0 && s.allocated == 0 && d.drMulti == 0) {
        QString loc = (s.showGPSSuburb && !d.drgpslocation.isEmpty() ? d.drgpslocation : d.drfromsub).left(11);
        // A location last updated on another day than the server's is replaced by dashes, so an
        // idle driver is not shown where he was yesterday.
        if (Unknown(loc) || DateOf(d.drUpdated) != s.serverToday)
            loc = QStringLiteral("-----");
        t.status.append(text(loc, Green(), true, 0));
    } else {
        QString from;
        if (s.showGPSSuburb && !d.drgpslocation.isEmpty())
            from = d.drgpslocation.left(5);
        else if (!d.drFromSubAbbrev.isEmpty())
            from = d.drFromSubAbbrev.str().left(5);
        else
            from = d.drfromsub.left(5);
        if (from.isEmpty() || Unknown(from))
            from = QStringLiteral("-----");
        t.status.append(text(from, sc, sbold, 1));
        const QString to = (d.drToSubAbbrev.isEmpty() ? d.drtosub : d.drToSubAbbrev.str()).left(5);
        if (!to.isEmpty())
            t.status.append(text(to, sc, sbold, 2));
    }
    // Allocated jobs alone draw no bars; they only enlarge the divisor once the driver has current
    // jobs.
    if (d.drJobs > 0) {
        t.pickupBar = LatePickupsBar(d, s.allocated, cell);
        t.dropBar = LateDropsBar(d, s.allocated, cell);
    }
    t.focus = s.selected;
    return t;
}

TGridSize DetailedGridSize(const QFont &base, int viewFontSize, int gridWidth, int driverCount)
{
    TGridSize g;
    QFont f(base);
    // QFont rejects point sizes of zero or less, so small view sizes are held at 1.
    f.setPointSize(qMax(1, viewFontSize - 3));
    const QFontMetrics small(f);
    g.colWidth = qMax(1, small.horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    QFont big(base);
    // Uses the size of a selected tile's number, two points larger, so selecting a tile needs no
    // taller row.
    big.setPointSize(viewFontSize + 2);
    const double h = QFontMetrics(big).height() + std::nearbyint(small.height() * 1.2) + 4;
    g.rowHeight = int(h);
    int cols = (gridWidth - 5) / g.colWidth;
    if (cols * g.colWidth > gridWidth - 5)
        --cols;
    // At least one column, even for a grid narrower than a tile, which also keeps the division
    // below valid. With 4 columns, 9 drivers need 3 rows.
    g.cols = qMax(1, cols);
    g.rows = driverCount / g.cols + (driverCount % g.cols ? 1 : 0);
    return g;
}

int SortIdOfColumn(int id)
{
    return SortIdSorts(id) ? id : -1;
}

bool SortIdSorts(int id)
{
    return (id >= 0 && id <= 6) || (id >= 8 && id <= 15);
}

int CompareForSort(int sortId, const TdriverDetails *a, const TdriverDetails *b, const TListCounters &ca,
                   const TListCounters &cb)
{
    // Yields 1 when only a is null, -1 when only b is, and 0 when both are, so no record is read
    // through a null pointer.
    if (!a || !b)
        return (a ? 0 : 1) - (b ? 0 : 1);
    int r = 0;
    // Compares instead of subtracting, which cannot overflow and serves counts, dates and raw
    // amounts alike.
    auto num = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (sortId) {
    // Left at 0 on purpose of the tie-break: the driver column is ordered by drNumber alone.
    case 0: r = 0; break;
    case 1: r = CompareText(a->drname, b->drname); break;
    case 2: r = CompareText(a->drclass, b->drclass); break;
    case 3: r = CompareText(a->drgpslocation, b->drgpslocation); break;
    case 4: r = num(ca.allocated, cb.allocated); break;
    case 5: r = num(ca.pickedUp, cb.pickedUp); break;
    case 6: r = num(ca.completed, cb.completed); break;
    case 8: r = num(ca.firstAction, cb.firstAction); break;
    case 9: r = num(a->drRevenue.Raw(), b->drRevenue.Raw()); break;
    case 10: r = num(a->drPay.Raw(), b->drPay.Raw()); break;
    case 11: r = num(a->drpayYesterday.Raw(), b->drpayYesterday.Raw()); break;
    case 12: r = num(a->drpayLastWeek.Raw(), b->drpayLastWeek.Raw()); break;
    case 13: r = num(a->drPHours.Raw(), b->drPHours.Raw()); break;
    case 14: r = num(a->drPCharge.Raw(), b->drPCharge.Raw()); break;
    case 15: r = num(a->drPPay.Raw(), b->drPPay.Raw()); break;
    // An unsortable id, such as the -1 from SortIdOfColumn, makes all records equal and skips the
    // drNumber tie-break.
    default: return 0;
    }
    if (r != 0)
        return r < 0 ? -1 : 1;
    return num(a->drNumber, b->drNumber);
}

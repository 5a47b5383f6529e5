/*
 * Turns closed docket records into job rows and holds the rules by which a pricing grid shows,
 * sorts, colours and edits such rows. A column is known by its kind, the position of its caption
 * in SummaryColumnCaptions, and the text, sort, colour and edit code all switch on that number.
 * Sorting takes one of two paths, keys read beforehand for numeric kinds and a direct comparison
 * for texts, and both must give the same order. An edit goes from ApplySummaryEdit, which changes
 * a copy of the row, to AppendInstantPrice, which writes a request from a row; JudgeInstantPrices
 * then picks out the refused jobs. The functions share no changeable state beyond each thread's
 * own attribute slots.
 */
#include "screens/pricing/PricingRows.h"

#include "commands/DespatchRequest.h"
#include "core/AttrSlots.h"
#include "core/ReplyJudgement.h"
#include "core/Format.h"
#include "core/Highlights.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/TimeCompare.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"

#include <QColor>
#include <QDate>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <vector>
#include <cmath>

namespace {

// "0.##" in the display locale.
QString UpToTwoDecimals(double value)
{
    QString t = LocaleFixed(value, 2);
    const QChar point = QLocale().decimalPoint().at(0);
    // Zeros are cut only behind a decimal point; without this test a text of "100" would shrink to
    // "1".
    if (t.contains(point)) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        // "12.50" has ended as "12.5" by now, but "12.00" as "12.", so a bare point goes too.
        if (t.endsWith(point))
            t.chop(1);
    }
    return t;
}

// Needs only operator< of its type, and as nothing is subtracted, two integers far apart cannot
// overflow.
template <class T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// Texts that differ only in case count as equal here, so CompareSummaryRows goes on to its
// tie-breaks for them.
int OrderText(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

Money MarginOf(const TListJob &row)
{
    return row.nettCharge - row.nettCost;
}

// A row without stops gives 0, which is also a valid TDateTime, so callers that must tell the two
// apart test `stops` first.
TDateTime LastStopLoad(const TListJob &row)
{
    return row.stops.empty() ? 0 : row.stops.back()->time_ld;
}

bool Set(TColor c)
{
    return c != PrefNoColour && c != clNone;
}

} // namespace

// ---------------------------------------------------------------------------
// Closed dockets

namespace {

// The docket attributes a summary row is made of, read in one walk over a
// record's attributes.
enum TDocketAttr : int {
    // The order must match DocketAttrNames entry by entry, since each value is the index of its
    // attribute's name and of its slot in the array that is read.
    dBlink, dDoc, dDocday, dBasis, dUserno, dDriv, dTPu, dTAlloc, dTBooked, dTPod, dTDel, dBookedfor,
    dClient, dCustname, dFrom, dTo, dRate, dApflg, dDpflg, dSender, dFromaddr, dReceiver, dToaddr,
    dAmount, dPay, dChg, dWtpu, dWtdel, dDlevy, dLevy, DocketAttrCount
};
const char *const DocketAttrNames[] = {
    "d_blink", "d_doc", "d_docday", "d_basis", "d_userno", "d_driv", "d_t_pu", "d_t_alloc", "d_t_booked",
    "d_t_pod", "d_t_del", "d_bookedfor", "d_client", "d_custname", "d_from", "d_to", "d_rate", "d_apflg",
    "d_dpflg", "d_sender", "d_fromaddr", "d_receiver", "d_toaddr", "d_amount", "d_pay", "d_chg", "wtpu",
    "wtdel", "d_dlevy", "d_levy"};
// Catches a name added or dropped on one side only. Two names swapped would still pass and would
// fill the wrong fields.
static_assert(sizeof(DocketAttrNames) / sizeof(DocketAttrNames[0]) == DocketAttrCount);

} // namespace

std::unique_ptr<TListJob> DocketToSummaryRow(const pugi::xml_node &record, bool usePodTime)
{
    // Readers run on threads of their own: each keeps its own slots.
    thread_local TAttrSlots<DocketAttrCount> fields(DocketAttrNames);
    pugi::xml_attribute a[DocketAttrCount];
    fields.read(record, a);
    // Tested before the row is allocated. Callers must expect a null pointer for such a record.
    if (GetAttrInt(a[dBlink]) > 0)
        return nullptr;
    auto row = std::make_unique<TListJob>();
    row->fromsystem = 0;
    row->sa = 0;
    row->servarea = 0;
    row->book = GetAttrInt(a[dDoc]);
    row->bday = GetAttrInt(a[dDocday]);
    row->basis = GetAttrRaw(a[dBasis]);
    row->userno = GetAttrRaw(a[dUserno]);
    row->drno = GetAttrInt(a[dDriv]);
    row->time_p = GetAttrDateTime(a[dTPu]);
    row->time_a = GetAttrDateTime(a[dTAlloc]);
    row->time_b = GetAttrDateTime(a[dTBooked]);
    // A missing time decodes to a year far before 1970, so it leaves `time_c` alone and the
    // delivery time below is used instead.
    if (usePodTime) {
        const TDateTime pod = GetAttrDateTime(a[dTPod]);
        int y = 0, m = 0, d = 0;
        DecodeDate(pod, &y, &m, &d);
        if (y > 1970)
            row->time_c = pod;
    }
    if (row->time_c == 0)
        row->time_c = GetAttrDateTime(a[dTDel]);
    row->time = GetAttrDateTime(a[dBookedfor]);
    row->client = GetAttrRaw(a[dClient]).trimmed();
    row->CustName = GetAttrRaw(a[dCustname]).trimmed();
    row->fromsub = GetAttrRaw(a[dFrom]).trimmed();
    row->tosub = GetAttrRaw(a[dTo]).trimmed();
    row->rate = GetAttrRaw(a[dRate]).trimmed();
    // The presence of a text is what counts, not its value: a flag of "0" would also mark the row
    // as invoiced or, below, as paid.
    row->invoiced = !GetAttrRaw(a[dApflg]).isEmpty();
    row->paid = !GetAttrRaw(a[dDpflg]).isEmpty();
    row->fname = GetAttrRaw(a[dSender]);
    row->faddr = GetAttrRaw(a[dFromaddr]);
    row->tname = GetAttrRaw(a[dReceiver]);
    row->taddr = GetAttrRaw(a[dToaddr]);
    row->qty = GetAttrInt(a[dAmount]);
    row->pay = Money::FromCents(GetAttrInt(a[dPay]));
    // The base amounts are kept without the levy and the nett amounts with it: a pay of 1000 cents
    // and a levy of 150 give a base cost of 10.00 and a nett cost of 11.50.
    row->baseCost = row->pay;
    row->chg = Money::FromCents(GetAttrInt(a[dChg]));
    row->baseCharge = row->chg;
    row->wtpu = GetAttrInt(a[dWtpu]);
    row->wtdel = GetAttrInt(a[dWtdel]);
    row->nettCost = row->baseCost + Money::FromCents(GetAttrInt(a[dDlevy]));
    // The charge's levy may carry a fraction of a cent.
    Money levyCents;
    // The attribute is a decimal count of cents, read exactly where it parses and as a
    // floating-point number where it does not. "12.5" is 12.5 cents, and the division by 100 below
    // makes it 0.125.
    if (!Money::TryParse(GetAttrRaw(a[dLevy]).trimmed(), &levyCents))
        levyCents = Money::FromDouble(GetAttrFloat(a[dLevy]));
    row->nettCharge = row->baseCharge + levyCents / 100;
    return row;
}

bool NextDocketSpan(TDateTime &current, TDateTime last, TDateTime &from, TDateTime &to)
{
    // Times of day are dropped so that the range is counted in whole days, with its last day
    // included.
    current = DateOf(current);
    last = DateOf(last);
    if (last < current)
        return false;
    from = current;
    // Both ends belong to a span, so adding 2 makes three days. Days 1 to 7 come out as 1-3, 4-6
    // and 7-7 on successive calls, and the fourth call returns false. Each span starts a day after
    // the last one ended, so no day is read twice.
    const TDateTime next = current + 2;
    if (last > next) {
        to = next;
        current = next + 1;
    } else {
        to = last;
        current = last + 1;
    }
    return true;
}

bool IsAwaitingClose(const TListJob &row)
{
    return row.mobstat == QLatin1Char('F') && row.time_c <= 0;
}

// ---------------------------------------------------------------------------
// Columns

const QStringList &SummaryColumnCaptions()
{
    // The position of a caption is its kind. Moving or inserting one means changing the numbers in
    // every switch on a kind below, in SummaryKindSorts and the cell colours, and
    // SummaryColumnKinds with them.
    static const QStringList captions{
        QStringLiteral("Job"),         QStringLiteral("Booked Date"),   QStringLiteral("Req. Date"),
        QStringLiteral("Customer Code"), QStringLiteral("Customer Name"), QStringLiteral("Driver"),
        QStringLiteral("Charging Service"), QStringLiteral("Pickup Wait"), QStringLiteral("Delivery Wait"),
        QStringLiteral("Items"),       QStringLiteral("Weight"),        QStringLiteral("Start"),
        QStringLiteral("Finish"),      QStringLiteral("Hours"),         QStringLiteral("Base Cost"),
        QStringLiteral("Nett Cost"),   QStringLiteral("Base Charge"),   QStringLiteral("Nett Charge"),
        QStringLiteral("Margin $"),    QStringLiteral("Margin %")};
    return captions;
}

int SummaryColumnKind(const QString &caption)
{
    return int(SummaryColumnCaptions().indexOf(caption));
}

bool SummaryKindSorts(int kind)
{
    // The kinds left out are those for which CompareSummaryRows falls to its default and returns
    // 0; the two lists must stay in step.
    return kind >= 0 && kind < SummaryColumnKinds && kind != 7 && kind != 8 && kind != 9 && kind != 11 &&
           kind != 12 && kind != 13;
}

bool SummaryCellBold(int kind, bool currentRow)
{
    return currentRow || kind == 3 || kind == 4;
}

QString SummaryCellText(const TListJob &row, int kind)
{
    switch (kind) {
    case 0:
        return QString::number(row.book);
    case 1:
        return DayNumberText(row.bday);
    case 2:
        return row.time > 0 ? ToQDate(row.time).toString(QStringLiteral("dd/MM/yyyy")) : QString();
    case 3:
        return row.client;
    case 4:
        return row.CustName;
    case 5:
        return row.despno;
    // The service is followed by its extras, slots 1 to 5, with empty ones skipped: a rate "X"
    // with extras "P" and "Q" reads "X/P/Q". Sorting on this kind looks at the rate alone.
    case 6: {
        QString t = row.rate;
        for (int i = 1; i <= 5; ++i)
            if (!row.extra[i].isEmpty())
                t += QLatin1Char('/') + row.extra[i].str();
        return t;
    }
    case 7:
        return QString::number(row.wtpu);
    case 8:
        return QString::number(row.wtdel);
    case 9:
        return QString::number(row.pcs);
    case 10:
        return QString::number(row.wgt);
    case 11:
        return TimeText(row.time_ap);
    case 12:
        return row.stops.empty() ? QString() : TimeText(LastStopLoad(row));
    case 13:
        // On a time basis `qty` holds minutes, so 90 shows as 1.5. For other bases the cell stays
        // blank.
        return row.basis.str().contains(QLatin1Char('T')) ? UpToTwoDecimals(row.qty / 60.0) : QString();
    case 14:
        return MoneyText(row.baseCost);
    case 15:
        return MoneyText(row.nettCost);
    case 16:
        return MoneyText(row.baseCharge);
    case 17:
        return MoneyText(row.nettCharge);
    case 18:
        return row.nettCharge != Money() ? MoneyText(MarginOf(row)) : QStringLiteral("-");
    case 19:
        // The margin is a share of the nett charge, not of the cost: a charge of 100 and a cost of
        // 75 give 25%. A charge of 0 shows a dash, as there is nothing to divide by.
        return row.nettCharge != Money()
                   ? UpToTwoDecimals(MarginOf(row).ToDouble() / row.nettCharge.ToDouble() * 100) + QLatin1Char('%')
                   : QStringLiteral("-");
    default:
        return QString();
    }
}

// NumericKey and TieOf repeat this order for the numeric kinds, so a change to a key or a
// tie-break here must be made there as well.
int CompareSummaryRows(const TListJob &a, const TListJob &b, int kind)
{
    int c = 0;
    switch (kind) {
    case 0:
        return Order(a.book, b.book);
    case 1:
        c = Order(a.bday, b.bday);
        return c ? c : Order(a.book, b.book);
    case 2:
        // Only the day counts: two jobs wanted at 09:00 and 15:00 on one date are equal here and
        // go by job number.
        c = Order(DateOf(a.time), DateOf(b.time));
        return c ? c : Order(a.book, b.book);
    case 3: c = OrderText(a.client, b.client); break;
    case 4: c = OrderText(a.CustName, b.CustName); break;
    case 5: c = OrderText(a.despno, b.despno); break;
    case 6: c = OrderText(a.rate, b.rate); break;
    case 10: c = Order(a.wgt, b.wgt); break;
    case 14: c = Order(a.baseCost, b.baseCost); break;
    case 15: c = Order(a.nettCost, b.nettCost); break;
    case 16: c = Order(a.baseCharge, b.baseCharge); break;
    case 17: c = Order(a.nettCharge, b.nettCharge); break;
    case 18:
    // Both margin columns are ordered by the amount of the margin, not by the percentage.
    case 19: c = Order(MarginOf(a), MarginOf(b)); break;
    default:
        return 0;
    }
    if (c)
        return c;
    c = Order(a.book, b.book);
    return c ? c : Order(a.bday, b.bday);
}

namespace {

// The numeric key of a kind, as CompareSummaryRows orders it; false for
// the kinds that compare texts. Every numeric kind is a whole number (money
// in its raw units, a date by its day), so the key is one.
bool NumericKey(const TListJob &row, int kind, qint64 &key)
{
    switch (kind) {
    case 0: key = row.book; return true;
    case 1: key = row.bday; return true;
    case 2: {
        // A day number; a time no day could have sorts with the earliest.
        const double day = DateOf(row.time);
        // The clamp comes before the cast because converting a double outside the range of qint64
        // is undefined, and a NaN would pass through the clamp unchanged.
        key = std::isfinite(day) ? qint64(std::clamp(day, -1e15, 1e15)) : qint64(-1e15);
        return true;
    }
    case 10: key = row.wgt; return true;
    case 14: key = row.baseCost.Raw(); return true;
    case 15: key = row.nettCost.Raw(); return true;
    case 16: key = row.baseCharge.Raw(); return true;
    case 17: key = row.nettCharge.Raw(); return true;
    case 18:
    case 19: key = MarginOf(row).Raw(); return true;
    default: return false;
    }
}

// Where a kind's key lies in a row: asked for ahead of its reading.
const void *KeyField(const TListJob &row, int kind)
{
    // This only serves as a prefetch hint, so a kind missing here costs speed and not correctness.
    // The margin kinds read two fields, of which one is named.
    switch (kind) {
    case 2: return &row.time;
    case 10: return &row.wgt;
    case 14: return &row.baseCost;
    case 15: return &row.nettCost;
    case 16: return &row.baseCharge;
    case 17:
    case 18:
    case 19: return &row.nettCharge;
    default: return &row.book;
    }
}

// A row's sort key; the tie-breaks CompareSummaryRows uses after it, book
// then bday, as one number that orders as they do (0 where the kind has
// none); and its place before the sort: the last tie-break, which keeps
// equal rows in their order as a stable sort would.
struct TKeyedRow {
    qint64 key;
    quint64 tie;
    qsizetype index;
};

quint64 TieOf(const TListJob &row, int kind)
{
    // The job number is already the key of kind 0. Kinds 1 and 2 leave `bday` out of the tie,
    // since CompareSummaryRows stops at the book for them.
    if (kind == 0)
        return 0;
    const int bday = kind == 1 || kind == 2 ? 0 : row.bday;
    // Each half's sign bit turned over: the halves order as signed numbers.
    return (quint64(quint32(row.book) ^ 0x80000000u) << 32) | quint64(quint32(bday) ^ 0x80000000u);
}

// Compared inline: a function pointer the sort calls at every comparison
// was half the sort's time.
template <bool Ascending>
struct TKeyedBefore {
    // The index is compared the same way in both directions, so equal rows keep their order when
    // descending too. As no two indexes are equal, std::sort has no ties left to shuffle.
    bool operator()(const TKeyedRow &a, const TKeyedRow &b) const
    {
        if (a.key != b.key)
            return Ascending ? a.key < b.key : b.key < a.key;
        if (a.tie != b.tie)
            return Ascending ? a.tie < b.tie : b.tie < a.tie;
        return a.index < b.index;
    }
};

} // namespace

void SortSummaryRows(QList<TListJob *> &rows, int kind, bool ascending)
{
    qint64 probe = 0;
    // Whether a key exists depends on the kind alone, so the first row answers for all of them.
    // The empty test must come first, because front() needs an element.
    if (rows.isEmpty() || !NumericKey(*rows.front(), kind, probe)) {
        // Descending swaps the two arguments and still tests for below 0. Negating the ascending
        // result instead would make equal rows count as less than each other, which breaks the
        // sort.
        std::stable_sort(rows.begin(), rows.end(), [kind, ascending](const TListJob *a, const TListJob *b) {
            return ascending ? CompareSummaryRows(*a, *b, kind) < 0 : CompareSummaryRows(*b, *a, kind) < 0;
        });
        return;
    }
    // Each row's key read once. The rows lie apart in memory: those a few
    // ahead are asked for while this one is read.
    constexpr qsizetype Ahead = 8;
    std::vector<TKeyedRow> keyed(size_t(rows.size()));
    // Reading through a const reference keeps operator[] from checking at every access whether the
    // list must detach.
    const QList<TListJob *> &in = rows;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (i + Ahead < in.size()) {
            const TListJob &later = *in[i + Ahead];
            // The job number is asked for besides the key, because TieOf reads it for nearly every
            // kind.
            __builtin_prefetch(&later.book);
            __builtin_prefetch(KeyField(later, kind));
        }
        const TListJob &r = *in[i];
        TKeyedRow &k = keyed[size_t(i)];
        // The result can be ignored: the probe above has shown that this kind has a numeric key.
        NumericKey(r, kind, k.key);
        k.tie = TieOf(r, kind);
        k.index = i;
    }
    if (ascending)
        std::sort(keyed.begin(), keyed.end(), TKeyedBefore<true>());
    else
        std::sort(keyed.begin(), keyed.end(), TKeyedBefore<false>());
    // The indexes refer to the order before the sort, so the rows are taken from a copy; reading
    // from `rows` while it is overwritten would repeat some rows and lose others. The copy shares
    // its data until the first write.
    const QList<TListJob *> before = rows;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = before[keyed[size_t(i)].index];
}

// ---------------------------------------------------------------------------
// Details

QString SummaryMarginText(const TListJob &row, QColor *background)
{
    if (row.nettCharge == Money()) {
        if (background)
            *background = Qt::red;
        return QStringLiteral("---");
    }
    const double p = MarginOf(row).ToDouble() / row.nettCharge.ToDouble() * 100;
    // The limits belong to the better colour: exactly 15 is yellow and exactly 30 is green. The
    // unrounded percentage decides, so 14.999 is red although its text is cut to two decimals. A
    // negative margin is red as well.
    if (background)
        *background = p < 15 ? QColor(Qt::red) : p < 30 ? QColor(Qt::yellow) : QColor(0, 255, 0);
    return MoneyText(MarginOf(row)) + QStringLiteral("  -  ") + UpToTwoDecimals(p) + QLatin1Char('%');
}

// The codes and "Auto" must match the whole trimmed text, while "unknown" hides a note wherever it
// stands in the writer's name. Case does not matter in any of these tests.
bool SummaryNoteListed(const QString &code, const QString &optr)
{
    for (const char *hidden : {"SIG", "PIC", "PDF", "DIM"})
        if (code.trimmed().compare(QLatin1String(hidden), Qt::CaseInsensitive) == 0)
            return false;
    return !optr.contains(QLatin1String("unknown"), Qt::CaseInsensitive) &&
           optr.trimmed().compare(QLatin1String("Auto"), Qt::CaseInsensitive) != 0;
}

// ---------------------------------------------------------------------------
// Painting

bool SummaryLatePickup(const TListJob &row, TDateTime now)
{
    const QString code = row.pickupbat;
    if (code == QLatin1String("A"))
        return false;
    // These two codes are measured against the requested time itself; any other code, an empty one
    // included, first gets the allowance of its rate.
    if (code == QLatin1String("T") || code == QLatin1String("B"))
        return LaterThan(now, row.time);
    return LaterThan(now, row.time, LatePickupAllowance(row.rate));
}

bool SummaryLateDelivery(const TListJob &row, TDateTime now)
{
    if (row.timesup <= 0 || row.time == 0)
        return false;
    // Whole minutes, as the job lists count a delivery's deadline.
    const int minutes = row.timesup + row.delay;
    // A TDateTime counts in days, so minutes are divided by 1440: 60 minutes and a delay of 30 put
    // the deadline 0.0625 of a day after `time`.
    return LaterThan(now, row.time, minutes / 1440.0);
}

namespace {

// Holds references, so every rule that applies writes straight into the caller's colours and the
// last one wins. A rule whose colour is unset changes nothing and lets the earlier colour show
// through.
struct TColourRules {
    TColor &background, &font;
    void back(bool holds, TColor c)
    {
        if (holds && Set(c))
            background = c;
    }
    void ink(bool holds, TColor c)
    {
        if (holds && Set(c))
            font = c;
    }
};

} // namespace

// The order of the calls is the order of precedence, lowest first: moving a line changes which
// colour a row with several marks gets. Background and font are settled independently of each
// other.
void SummaryRowColours(const TListJob &row, TDateTime now, TColor &background, TColor &font)
{
    TColourRules r{background, font};
    const QString flags = row.bflags;
    const bool pickedUp = row.time_p != 0;
    const TColor lightGreen = 10677378;
    const bool rtg = row.vemoCode.str().compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0;
    const TColor service = row.svc ? row.svc->color : PrefNoColour;
    r.back(flags.contains(QLatin1Char('A')), PrefAdvancedAndPermJobsColour);
    r.back(flags.contains(QLatin1Char('i')) && !PrefHighlightInternetBookingJobNumber, PrefInternetBookingColour);
    int left = 0;
    // `left` is tested after the call that fills it, and only when that call returned true; the &&
    // keeps this order.
    r.ink(row.MinutesLeft(left) && left < 0, PrefAllocatedColour);
    r.ink(!pickedUp && SummaryLatePickup(row, now), PrefAllocatedColour);
    r.back(!row.dg.isEmpty(), PrefDangerousGoodsColour);
    // A trigger of 0 turns the rule off; without the first test every row of weight 0 or more
    // would be coloured.
    r.back(PrefOverWeightTrigger > 0 && row.wgt >= PrefOverWeightTrigger, PrefOverWeightColour);
    r.back(rtg, lightGreen);
    r.back(row.time > 0 && !pickedUp && LaterThan(now, row.time, PrefLatePUDefault / 1440.0), PrefLatePickupColour);
    r.back(SummaryLateDelivery(row, now), PrefLateDeliveryColour);
    r.back(flags.contains(QLatin1Char('!')), PrefPriorityNoteHighlight);
    r.back(row.pri, PrefPriorityColour);
    r.back(row.highlight, PrefHighlightColour);
    r.back(row.svc != nullptr, service);
    // Applied after the service colour, so that this green outranks every other background of the
    // row.
    r.back(rtg, lightGreen);
}

void SummaryCellOverrides(const TListJob &row, const TSummaryCellState &cell, TColor &background, TColor &font)
{
    TColourRules r{background, font};
    // Light blue: Classic's heading colour; in Dark Mode the theme's.
    const TColor lightBlue = QColorToColor(FollowThemeColour(ColorToQColor(15780518), ThemeTagGrid + 2));
    const TColor service = row.svc ? row.svc->color : PrefNoColour;
    r.ink((cell.kind == 3 || cell.kind == 4) && row.colour != 16777215, row.colour);
    // The counterpart of the row rule in SummaryRowColours: the one preference decides whether an
    // internet booking colours its whole row or just the job number cell.
    r.back(cell.kind == 0 && row.bflags.str().contains(QLatin1Char('i')) && PrefHighlightInternetBookingJobNumber &&
               !cell.multiSelected,
           PrefInternetBookingColour);
    r.ink(cell.kind == 6 && row.svc != nullptr, service);
    // These come last so that the opened row and a selection stay visible over any other
    // background.
    r.back(cell.openedRow, lightBlue);
    r.back(cell.multiSelected, lightBlue);
}

void SummaryCellColours(const TListJob &row, const TSummaryCellState &cell, TDateTime now, TColor &background,
                        TColor &font)
{
    SummaryRowColours(row, now, background, font);
    SummaryCellOverrides(row, cell, background, font);
}

// ---------------------------------------------------------------------------
// Repricing

bool SummaryCellEditable(const QString &caption, const TListJob &row)
{
    // Each caption here needs a case of its own in ApplySummaryEdit, or what is typed into its
    // cell comes back as BadNumber.
    static const QStringList editable{QStringLiteral("Pickup Wait"), QStringLiteral("Delivery Wait"),
                                      QStringLiteral("Items"),       QStringLiteral("Weight"),
                                      QStringLiteral("Start"),       QStringLiteral("Finish"),
                                      QStringLiteral("Base Cost"),   QStringLiteral("Base Charge")};
    if (editable.contains(caption))
        return true;
    return caption == QLatin1String("Hours") && row.basis.str().contains(QLatin1Char('T'));
}

bool HoursTextToMinutes(const QString &text, int *minutes)
{
    // Read as an exact decimal: 4.15 hours is 249 minutes, not one more.
    Money hours;
    // The display locale's decimal point is tried first, then the parser's default, so a text in
    // either form is accepted.
    if (!Money::TryParse(text.trimmed(), &hours, QLocale().decimalPoint().at(0)) &&
        !Money::TryParse(text.trimmed(), &hours))
        return false;
    // 4.15 is held as 41,500 and times 60 gives 2,490,000, which is 249 with nothing left over.
    // 4.16 gives 2,496,000, so 249 and a remainder, which is raised to 250. For a negative value
    // the division already rounds upwards, so only a positive remainder adds one.
    const qint64 raw = hours.Raw() * 60;  // minutes x 10,000
    qint64 whole = raw / Money::Scale;
    if (raw % Money::Scale > 0)
        ++whole;
    // Checked before the cast to int; on any failure `minutes` keeps its old value.
    if (whole > INT_MAX || whole < INT_MIN)
        return false;
    *minutes = int(whole);
    return true;
}

bool HasManualPrice(const TListJob &row)
{
    return row.bflags.str().contains(QLatin1Char('B')) || row.bflags.str().contains(QLatin1Char('b'));
}

TSummaryEditResult ApplySummaryEdit(TListJob &copy, const QString &caption, const QString &text)
{
    TSummaryEditResult r;
    // A text that is no whole number leaves the field as it was and only sets the outcome.
    auto number = [&](int &field) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            r.outcome = TSummaryEdit::BadNumber;
        else
            field = v;
    };
    // Start or finish: the typed time of day on the stored date; the last
    // stop's load keeps to the start's day; the minutes between them.
    auto clock = [&](bool start) {
        // A result of 0 is taken as no time, and the copy is left untouched.
        const TDateTime t = TextToTime(text);
        if (t == 0) {
            r.outcome = TSummaryEdit::BadTime;
            return;
        }
        if (copy.stops.empty()) {
            r.outcome = TSummaryEdit::BadNumber;
            return;
        }
        TListJobStop *last = copy.stops.back().get();
        if (start)
            copy.time_ap = DateOf(copy.time_ap) + t;
        else
            last->time_ld = DateOf(last->time_ld) + t;
        // Must come before the minutes are counted, as it can move the finish to another date.
        if (DateOf(last->time_ld) != DateOf(copy.time_ap))
            last->time_ld = DateOf(copy.time_ap) + TimeOf(last->time_ld);
        // From 08:00 to 09:30 is 5,400,000 ms, so 90 minutes; seconds short of a full minute are
        // dropped.
        copy.qty = int((MsOf(last->time_ld) - MsOf(copy.time_ap)) / 60000);
    };
    auto amount = [&](Money &field) {
        const Money m = MoneyTextToCurr(text);
        // Typing the stored amount again must not turn it into a hand-set price, so it returns
        // before `override` is set.
        if (m == field) {
            r.outcome = TSummaryEdit::Unchanged;
            return;
        }
        field = m;
        r.override = true;
    };
    // The numbers are the positions in SummaryColumnCaptions. An unknown caption gives -1 and ends
    // in the default, as does a column that cannot be edited. The question about a hand-set price
    // is asked for the waits, the items and the hours only.
    switch (SummaryColumnKind(caption)) {
    case 7: number(copy.wtpu); r.askManualPrice = true; break;
    case 8: number(copy.wtdel); r.askManualPrice = true; break;
    case 9: number(copy.pcs); r.askManualPrice = true; break;
    case 10: number(copy.wgt); break;
    case 13:
        r.askManualPrice = true;
        if (!HoursTextToMinutes(text, &copy.qty))
            r.outcome = TSummaryEdit::BadNumber;
        break;
    case 11: clock(true); break;
    case 12: clock(false); break;
    case 14: amount(copy.baseCost); break;
    case 16: amount(copy.baseCharge); break;
    default:
        r.outcome = TSummaryEdit::BadNumber;
        break;
    }
    return r;
}

void AppendInstantPrice(pugi::xml_node parent, const TListJob &row, int puwt, int delwt, bool withMoney,
                        bool override)
{
    pugi::xml_node e = parent.append_child("instantprice");
    SetAttr(e, "command", "pardoprice");
    SetAttrInt(e, "book", row.book);
    SetAttrInt(e, "bday", row.bday);
    // The waits come from the parameters, not from the row's `wtpu` and `wtdel`, so a caller with
    // edited waits has to pass them itself.
    SetAttrInt(e, "puwt", puwt);
    SetAttrInt(e, "delwt", delwt);
    SetAttrInt(e, "pieces", row.pcs);
    SetAttrInt(e, "weight", row.wgt);
    // A time of 0 goes as the zero date-time itself, 30/12/1899 00:00.
    auto ymd = [](TDateTime t) { return t == 0 ? QStringLiteral("189912300000") : DateTimeToYMDAttr(t); };
    SetAttr(e, "start", ymd(row.time_ap));
    if (!withMoney)
        SetAttr(e, "finish", ymd(row.time_mc));
    else if (!row.stops.empty())
        SetAttr(e, "finish", ymd(LastStopLoad(row)));
    SetAttrInt(e, "qty", row.qty);
    if (withMoney) {
        // Amounts travel as whole cents, so 12.34 goes as 1234.
        SetAttrInt(e, "pay", row.baseCost.ToCentsFloor());
        SetAttrInt(e, "fee", row.baseCharge.ToCentsFloor());
        if (override)
            SetAttr(e, "override", "True");
    }
}

// Answers are matched to jobs by position alone, so `books` must list the jobs in the order in
// which their sections were sent.
TRepriceOutcome JudgeInstantPrices(const TSentSections &sent, const pugi::xml_node &replyRoot, const QList<int> &books)
{
    TRepriceOutcome o;
    // Repriced unless refused: the answer's STATUS is not read, and a job
    // the reply does not answer was repriced.
    const QList<TReplyJudgement> each = JudgeEachSection(sent, replyRoot, true, false, TReplyContract::RefusalOnly);
    // Stops at the shorter list; a job without a judgement is therefore not reported as refused.
    for (qsizetype i = 0; i < books.size() && i < each.size(); ++i) {
        if (each[i])
            continue;
        // Tested before the job is added below, so that only the first refusal sets the reason.
        if (o.refused.isEmpty())
            o.reason = each[i].reason;
        o.refused << books[i];
    }
    return o;
}

// Meant for an outcome with at least one refusal: an empty list would take the plural form with no
// numbers in it.
QString RepriceRefusalText(const QString &action, const TRepriceOutcome &outcome)
{
    QStringList numbers;
    for (int b : outcome.refused)
        numbers << QString::number(b);
    const QString jobs = numbers.size() == 1 ? QStringLiteral("job %1 was").arg(numbers.first())
                                             : QStringLiteral("jobs %1 were").arg(numbers.join(QStringLiteral(", ")));
    // Both values go into one arg() call, so a percent sign in the action's text is not taken for
    // a place marker.
    return RefusalText(QStringLiteral("%1: %2 not repriced.").arg(action, jobs), outcome.reason);
}

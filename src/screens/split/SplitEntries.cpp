/*
 * Converts split entries such as "50%-2.50" or "$12.50" between text and numbers, and carries them
 * between the server's XML, the job and working copies. In a job, position i of a service line's
 * perc, kind and fixed arrays belongs to the driver in multiDrno[i]. ReadSplitReply,
 * ApplyDefaultSplit and PlaceNewDriver change the job itself. StopSplitsOf takes copies of it,
 * which OverHundred checks and BuildSplitRecordRequest writes out; nothing here copies them back
 * into the job.
 */
#include "screens/split/SplitEntries.h"

#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/LayoutOptions.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace {

const QChar Percent = QLatin1Char('%');
const QChar Dollar = QLatin1Char('$');
const QChar Blank = QLatin1Char(' ');

// A decimal number with an optional sign, "." as the decimal point.
bool ReadDecimal(const QString &text, double *value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

// A money amount without a sign, at most four decimals.
bool ReadMoneyAmount(const QString &text, double *value)
{
    static const QRegularExpression plain(QStringLiteral("^(\\d+(\\.\\d{0,4})?|\\.\\d{1,4})$"));
    if (!plain.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

int FloorInt(float v)
{
    return int(std::floor(v));
}

TSplitEntry PercentEntry(float amount)
{
    return TSplitEntry{amount, Percent, 0};
}

} // namespace

// Reads the amount from the front, then a signed fixed part: "50%+2.50" gives 50, percent and 2.5.
// A part that can't be read counts as 0 and is not reported; empty text gets the kind Blank.
TSplitEntry parseField(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return TSplitEntry{0, Blank, 0};
    TSplitEntry e;
    if (text.startsWith(Dollar)) {
        e.kind = Dollar;
        double amount = 0;
        e.perc = ReadMoneyAmount(text.mid(1), &amount) ? float(amount) : 0.0f;
    } else {
        e.kind = Percent;
        qint64 amount = 0;
        // Only leading digits count, so "33.5%" gives 33, and "-5" gives 0 with a fixed part of
        // -5. The 64-bit sum can go one digit past INT_MAX without overflowing, and the check then
        // turns the amount into 0.
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            amount = amount * 10 + (c.unicode() - '0');
            if (amount > INT_MAX) {
                amount = 0;
                break;
            }
        }
        e.perc = float(amount);
    }
    QString working = text;
    double fixed = 0;
    const int minus = working.indexOf(QLatin1Char('-'));
    if (minus >= 0) {
        working = working.mid(minus + 1);
        double v = 0;
        fixed = ReadDecimal(working, &v) ? -v : 0.0;
    }
    const int plus = working.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        working = working.mid(plus + 1);
        double v = 0;
        if (ReadDecimal(working, &v))
            fixed += v;
    }
    e.fixed = float(fixed);
    return e;
}

TSplitEntry parseField(QString &text)
{
    // as_const selects the overload above; without it this function would call itself without end.
    // The text is then rewritten in standard form, so "50" becomes "50%", while blank text is left
    // alone.
    const TSplitEntry e = parseField(std::as_const(text));
    if (e.kind != Blank)
        text = PrintField(e);
    return e;
}

QString PrintField(const TSplitEntry &e)
{
    // Percentages are rounded down, so 33.9 prints as "33%". A negative fixed part brings its own
    // minus sign, so just the positive one has a sign added.
    QString text = e.kind == Dollar ? QStringLiteral("$") + QString::asprintf("%.2f", double(e.perc))
                                    : QString::asprintf("%d%%", FloorInt(e.perc));
    if (e.fixed > 0)
        text += QString::asprintf("+%.2f", double(e.fixed));
    else if (e.fixed < 0)
        text += QString::asprintf("%.2f", double(e.fixed));
    return text;
}

bool IsBorvelBikeRider(int drno)
{
    return ClientCode.compare(QLatin1String("borvel"), Qt::CaseInsensitive) == 0 && drno >= 500 && drno <= 515;
}

// The caller must pass a valid index into job.Stops. The rows are padded with 0% entries up to
// SplitRowsShown, so lines, not rows.size(), tells how many are real services.
TStopSplit TStopSplit::FromStop(const TQivJob &job, int stop)
{
    TStopSplit s;
    const TStop *st = job.Stops[size_t(stop)].get();
    s.lines = int(st->SServices.size());
    s.rows.resize(size_t(std::max(SplitRowsShown, s.lines)));
    for (auto &row : s.rows)
        row.fill(PercentEntry(0));
    for (int k = 0; k < s.lines; ++k) {
        const TService &line = *st->SServices[size_t(k)];
        for (int i = 0; i < SplitSlots; ++i)
            s.rows[size_t(k)][size_t(i)] = TSplitEntry{line.perc[size_t(i)], line.kind[size_t(i)], line.fixed[size_t(i)]};
    }
    return s;
}

// Closes the gap in each row: removing position 1 from A, B, C leaves A, C and a 0% entry in the
// last slot. The drivers are not held here, so the caller has to drop the same position from its
// own list.
void TStopSplit::RemovePosition(int pos)
{
    if (pos < 0 || pos >= SplitSlots)
        return;
    for (auto &row : rows) {
        for (int i = pos; i + 1 < SplitSlots; ++i)
            row[size_t(i)] = row[size_t(i + 1)];
        row[SplitSlots - 1] = PercentEntry(0);
    }
}

std::vector<TStopSplit> StopSplitsOf(const TQivJob &job)
{
    std::vector<TStopSplit> stops;
    for (size_t s = 0; s < job.Stops.size(); ++s)
        stops.push_back(TStopSplit::FromStop(job, int(s)));
    return stops;
}

void BuildSplitLoadRequest(pugi::xml_node root, int book, int dayNumber)
{
    pugi::xml_node e = root.append_child("advancedsplit");
    SetAttr(e, "command", "loadadvancedsplit");
    SetAttr(e, "book", IntToAttr(book));
    SetAttr(e, "bday", DateToYMDAttr(DayNumberToDate(dayNumber)));
}

// True means that at least one leg matched a stop of the job. Legs, positions and services the job
// lacks are skipped, and what the reply leaves out keeps its earlier value.
bool ReadSplitReply(TQivJob &job, const pugi::xml_node &root)
{
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("advancedsplit"), root);
    if (!section || !IsSuccess(section))
        return false;
    bool read = false;
    for (pugi::xml_node leg = section.first_child(); leg; leg = leg.next_sibling()) {
        if (leg.type() != pugi::node_element
            || QString::fromUtf8(leg.name()).compare(QLatin1String("leg"), Qt::CaseInsensitive) != 0)
            continue;
        const int legno = GetAttrInt(leg, "legno");
        if (legno < 0 || legno >= int(job.Stops.size()))
            continue;
        read = true;
        TStop &stop = *job.Stops[size_t(legno)];
        for (pugi::xml_node entry = leg.first_child(); entry; entry = entry.next_sibling()) {
            if (entry.type() != pugi::node_element)
                continue;
            const int seq = GetAttrInt(entry, "seq");
            if (seq < 0 || seq >= SplitSlots)
                continue;
            const int driver = GetAttrInt(entry, "driver");
            for (size_t k = 0; k < stop.SServices.size(); ++k) {
                // With legno 1, seq 0, driver 12 and serv0 "60%", service 0 of stop 1 gets 60% at
                // position 0 and multiDrno[0] becomes 12. An entry without a matching service
                // leaves multiDrno alone.
                const QByteArray name = QStringLiteral("serv%1").arg(k).toLatin1();
                if (!HasAttr(entry, name.constData()))
                    continue;
                const TSplitEntry e = parseField(GetAttrRaw(entry, name.constData()));
                TService &line = *stop.SServices[k];
                line.perc[size_t(seq)] = e.perc;
                line.kind[size_t(seq)] = e.kind;
                line.fixed[size_t(seq)] = e.fixed;
                job.multiDrno[size_t(seq)] = driver;
            }
        }
    }
    return read;
}

// Gives position 0 the whole of each service line. Other positions are not touched, and a driver
// already in position 0 is kept.
void ApplyDefaultSplit(TQivJob &job)
{
    if (job.multiDrno[0] == 0)
        job.multiDrno[0] = job.driver;
    for (auto &stop : job.Stops)
        for (auto &line : stop->SServices) {
            line->perc[0] = 100;
            line->kind[0] = Percent;
            line->fixed[0] = 0;
        }
}

// Gives the first driver's percentage; PlaceNewDriver leaves the rest to the second, so option 2
// means 30 and 70. An unlisted option keeps the current share.
float DefaultSplitShare(int defaultSplit, float current)
{
    switch (defaultSplit) {
    case 0:
    case 1:
        return 50;
    case 2:
        return 30;
    case 3:
        return 70;
    case 4:
        return 20;
    case 5:
        return 80;
    default:
        return current;
    }
}

// Returns the driver's position, or -1 if the number isn't positive or no position is free. A
// driver already on the job is found first and nothing changes, so a repeated call can't give one
// driver two shares.
int PlaceNewDriver(TQivJob &job, int newdriver, int defaultSplit)
{
    if (newdriver <= 0)
        return -1;
    for (int i = 0; i < SplitSlots; ++i)
        if (job.multiDrno[size_t(i)] == newdriver)
            return i;
    int n = -1;
    for (int i = 0; i < SplitSlots && n < 0; ++i)
        if (job.multiDrno[size_t(i)] == 0)
            n = i;
    if (n < 0)
        return -1;
    const bool newIsBike = IsBorvelBikeRider(newdriver);
    const bool prevIsBike = n > 0 && IsBorvelBikeRider(job.multiDrno[size_t(n - 1)]);
    for (size_t s = 0; s < job.Stops.size(); ++s) {
        for (size_t k = 0; k < job.Stops[s]->SServices.size(); ++k) {
            TService &line = *job.Stops[s]->SServices[k];
            const size_t cur = size_t(n);
            const bool firstLines = k == 0 && s < 2;
            if (n == 0) {
                line.perc[0] = 100;
                line.kind[0] = Percent;
                line.fixed[0] = 0;
                continue;
            }
            const size_t prev = size_t(n - 1);
            const float bike = float(GetBikeRate(line.Code.str()).ToDouble());
            // Worked out before either position is written, since both may receive it. From the
            // third driver on, the previous share is halved and rounded down: 50 becomes 25 and
            // 25, but 25 becomes 12 and 12.
            const float share = n == 1 ? std::floor(line.perc[prev]) : std::floor(line.perc[prev] / 2);
            // For a second driver in the bike range, 100% and a rate of 5 become "100%+5.00" and
            // "0%-5.00". The +5.00 goes only onto the first service of the first two stops.
            if (newIsBike) {
                line.perc[cur] = 0;
                line.kind[cur] = Percent;
                line.fixed[cur] = -bike;
                if (line.kind[prev] == Percent && !prevIsBike) {
                    line.perc[prev] = share;
                    if (firstLines)
                        line.fixed[prev] = bike;
                }
            } else if (prevIsBike) {
                line.perc[cur] = share;
                line.perc[prev] = 0;
                line.kind[prev] = Percent;
                line.fixed[prev] = -bike;
                if (firstLines)
                    line.fixed[cur] = bike;
            } else {
                if (n == 1) {
                    line.perc[0] = DefaultSplitShare(defaultSplit, line.perc[0]);
                    line.perc[1] = 100 - line.perc[0];
                } else {
                    line.perc[prev] = share;
                    line.perc[cur] = share;
                }
                line.kind[cur] = Percent;
                line.fixed[cur] = 0;
            }
        }
    }
    job.multiDrno[size_t(n)] = newdriver;
    return n;
}

// Fixed parts of all filled entries are summed, but dollar amounts are left out: "60%+2.50" and
// "40%-1.00" give "100%+1.50". The filled texts are also rewritten in standard form, because
// parseField takes them by reference.
QString TotalText(QStringList &texts, bool anyHidden)
{
    if (anyHidden)
        return QString();
    int percent = 0;
    double fixed = 0;
    for (QString &text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        const TSplitEntry e = parseField(text);
        if (e.kind == Percent)
            percent += FloorInt(e.perc);
        fixed += double(e.fixed);
    }
    if (fixed > 0)
        return QString::asprintf("%d%%+%.2f", percent, fixed);
    if (fixed < 0)
        return QString::asprintf("%d%%%.2f", percent, fixed);
    return QString::asprintf("%d%%", percent);
}

// Adds up percentages only; dollar amounts and fixed parts don't count, and exactly 100 passes.
// The result is empty when no line is over.
std::optional<float> OverHundred(const std::vector<TStopSplit> &stops, int columns, int skip)
{
    std::optional<float> offending;
    for (const TStopSplit &stop : stops) {
        for (int k = 0; k < stop.lines; ++k) {
            float sum = 0;
            for (int i = 0; i < columns && i < SplitSlots; ++i)
                if (i != skip && stop.rows[size_t(k)][size_t(i)].kind == Percent)
                    sum += stop.rows[size_t(k)][size_t(i)].perc;
            if (sum > 100) {
                offending = sum;
                // Leaves only this stop's lines. A later stop over 100 replaces the value, so the
                // last such stop is the one reported.
                break;
            }
        }
    }
    return offending;
}

QString OverHundredText(float sum)
{
    return QString::asprintf("Split information pays the drivers more than 100%% (%.0f%%)", double(sum))
        + QLatin1Char('\r') + QStringLiteral("You can't pay the drivers more than the job is worth");
}

void BuildSplitRecordRequest(pugi::xml_node root, const TSplitRecord &r, const std::vector<TStopSplit> &stops)
{
    pugi::xml_node e = root.append_child("advancedsplit");
    SetAttr(e, "command", "advancedsplit");
    SetAttr(e, "book", IntToAttr(r.book));
    SetAttr(e, "bday", DateToYMDAttr(DayNumberToDate(r.dayNumber)));
    SetAttr(e, "driver", IntToAttr(r.driver));
    if (r.box != QLatin1String("B") && r.box != QLatin1String("P"))
        SetAttr(e, "newdriver", IntToAttr(r.newdriver));
    SetAttr(e, "optr", TextToAttr(r.optr));
    for (size_t s = 0; s < stops.size(); ++s) {
        const TStopSplit &stop = stops[s];
        if (stop.lines < 1)
            continue;
        pugi::xml_node leg = e.append_child("leg");
        SetAttr(leg, "legno", IntToAttr(int(s)));
        // seq counts the columns written, so a skipped one leaves no gap: with three columns and
        // skip 1, columns 0 and 2 go out as 0 and 1. legno, in contrast, stays the stop's index
        // even when an earlier stop has no lines.
        int seq = 0;
        for (int i = 0; i < int(r.columnDrivers.size()) && i < SplitSlots; ++i) {
            if (i == r.skip)
                continue;
            pugi::xml_node d = leg.append_child("driver");
            SetAttr(d, "driver", IntToAttr(r.columnDrivers[size_t(i)]));
            SetAttr(d, "seq", IntToAttr(seq++));
            for (int k = 0; k < stop.lines; ++k) {
                const QByteArray name = QStringLiteral("serv%1").arg(k).toLatin1();
                SetAttr(d, name.constData(), PrintField(stop.rows[size_t(k)][size_t(i)]));
            }
        }
    }
}

// The check for a positive jobDriver keeps a job without a driver from matching a column that
// holds 0. If no column matches, the last but one is taken: four columns give 2. The size becomes
// an int before the subtraction, so a single column gives -1, which is no column's index.
int MoveJobSkippedColumn(const std::vector<int> &columnDrivers, int jobDriver)
{
    for (size_t i = 0; i < columnDrivers.size(); ++i)
        if (jobDriver > 0 && columnDrivers[i] == jobDriver)
            return int(i);
    return int(columnDrivers.size()) - 2;
}

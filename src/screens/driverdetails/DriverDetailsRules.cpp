/*
 * Turns driver, job, message and paperwork records into the strings, row colours and yes/no
 * decisions for a driver details screen. The free functions work from their arguments plus, in
 * several cases, global preferences such as PrefShowOwnNo and UsaSettings, so one record can give
 * different text when a setting changes. WorkOrderLines passes the driver's jobs through
 * AddJobLines to build a day's list. TPODJob loads itself from an XML node, then supplies its row
 * through Texts and its confirmation prompt through PaperworkQuestion.
 */
#include "screens/driverdetails/DriverDetailsRules.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/SharedRecords.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"

#include <QRegularExpression>

#include <cmath>

#include <algorithm>

// ---- Driver panel ----

QString ShortestDecimal(double value)
{
    return Format("%g", value);
}

TDriverPanelText DriverPanelText(const TdriverDetails &d)
{
    TDriverPanelText t;
    t.despatchNumber = QString(d.despno) + QLatin1Char(' ') + QString(d.drcompany);
    // The joining space is present even when drcompany is empty, so the text is trimmed before
    // comparing: despno "12" with no company matches drNumber 12 and is hidden as a repeat.
    t.showDespatchNumber =
        t.despatchNumber.trimmed().compare(QString::number(d.drNumber), Qt::CaseInsensitive) != 0;
    // One known weight is enough here, but payload needs both: gvm 4500 with tare 0 gives "4500 /
    // 0" and no payload, while tare 2000 gives "2500 kgs".
    if (d.gvm > 0 || d.tare > 0)
        t.gvmTare = QStringLiteral("%1 / %2").arg(d.gvm).arg(d.tare);
    if (d.gvm > 0 && d.tare > 0)
        t.payload = QStringLiteral("%1 kgs").arg(d.gvm - d.tare);
    if (d.volume > 0)
        t.volume = QString::number(d.volume, 'f', 1);
    t.traySize = ShortestDecimal(d.drTrayW) + QStringLiteral("W x ") + ShortestDecimal(d.drTrayL)
                 + QStringLiteral("L x ") + ShortestDecimal(d.drTrayH) + QStringLiteral("H (m)");
    if (d.drstart > 0)
        t.started = DateText(d.drstart);
    if (d.drfinish > 0)
        t.finished = DateText(d.drfinish);
    if (d.drregoExp > 0)
        t.regoExpiry = DayNumberText(d.drregoExp);
    if (d.palletSpaces >= 1)
        t.palletSpaces = QString::number(d.palletSpaces);
    return t;
}

// ---- Completed work ----

QStringList CompletedColumnCaptions()
{
    // Captions follow the same order as the cases in CompletedCellText; moving one alone would put
    // a heading over the wrong data.
    return {QStringLiteral("JobNo"), QStringLiteral("Client"), QStringLiteral("From Company"),
            QStringLiteral("From"), QStringLiteral("To Company"), QStringLiteral("To"), QStringLiteral("Rate"),
            QStringLiteral("Qty"), QStringLiteral("Ready"), QStringLiteral("Alloc"), QStringLiteral("Pickup"),
            QStringLiteral("Complete")};
}

QString CompletedCellText(const TListJob &j, int column)
{
    switch (column) {
    case ccJobNo: return PrefShowOwnNo ? QString(j.userno) : QString::number(j.book);
    case ccClient: return j.CustName;
    case ccFromCompany: return j.fname;
    case ccFrom: return j.fromsub;
    case ccToCompany: return j.tname;
    case ccTo: return j.tosub;
    case ccRate: {
        const QString flags = j.bflags;
        QString rate = j.rate;
        // Matching is case-sensitive and F wins over R, so flags "FR" add only " f". Lower-case f
        // is a separate flag, tested in CompletedRowColour.
        if (flags.contains(QLatin1Char('F')))
            rate += QStringLiteral(" f");
        else if (flags.contains(QLatin1Char('R')))
            rate += QStringLiteral(" ret");
        return rate;
    }
    case ccQty: return j.qty <= 0 ? QString() : j.GetQTY();
    case ccReady: return ShortTimeStampText(j.time);
    case ccAlloc: return ShortTimeStampText(j.time_a);
    case ccPickup: return ShortTimeStampText(j.time_p);
    case ccComplete: return ShortTimeStampText(j.time_c);
    default: return QString();
    }
}

// The first match wins, so an invoiced job keeps that colour even if it is also futile. A colour
// of clNone counts as unset and falls through to the next test.
TColor CompletedRowColour(const TListJob &j)
{
    if (j.invoiced || j.paid)
        return InvoicedRowColour;
    if (QString(j.bflags).contains(QLatin1Char('f')))
        return FutileRowColour;
    if (!QString(j.dg).isEmpty() && PrefDangerousGoodsColour != clNone)
        return PrefDangerousGoodsColour;
    if (j.svc && j.svc->lineColour != clNone)
        return j.svc->lineColour;
    return clNone;
}

bool IsRemoteJob(const TListJob &j)
{
    const QString id = j.remoteId;
    // A remote id of "0" counts as no id, the same as an empty one.
    return PrefNoModifyRemoteJobs && !id.isEmpty() && id.compare(QLatin1String("0"), Qt::CaseInsensitive) != 0;
}

bool LiveListApplies(TDateTime chosen, TDateTime today)
{
    // Flooring drops the time of day, so any time today still counts as today; later dates pass
    // too.
    return std::floor(chosen) >= std::floor(today) && !PrefShowTodaysDockets;
}

// ---- Work order ----

namespace {

QString JobText(const TListJob &j)
{
    return PrefShowOwnNo ? QString(j.userno) : QString::number(j.book);
}

void AddJobLines(std::vector<TWorkOrderLine> &lines, const TListJob &j, bool withDelivery, TDateTime serverNow)
{
    auto add = [&](TDateTime t, const QString &sub, const QString &details) {
        // A zero time means the event has no time yet. Other days are dropped by comparing whole
        // day numbers with serverNow.
        if (t == 0 || std::floor(t) != std::floor(serverNow))
            return;
        lines.push_back({t, sub, details, {j.book, j.bday}});
    };
    // With fewer than three stops the job's own pickup and delivery times are used; otherwise each
    // timed stop gets a line and withDelivery plays no part.
    if (j.stops.size() < 3) {
        add(j.time_p, j.fromsub, QStringLiteral("Pickup Job %1").arg(JobText(j)));
        if (withDelivery)
            add(j.time_c, j.tosub, QStringLiteral("Delivered Job %1").arg(JobText(j)));
        return;
    }
    int n = 0;
    for (const auto &s : j.stops) {
        // Counted before the time check so numbers keep the stop's position: if only stops 1 and 3
        // have times, they read "Stop 1" and "Stop 3".
        ++n;
        if (s && s->time_p > 0)
            add(s->time_p, s->sub, QStringLiteral("Stop %1 Job %2").arg(n).arg(JobText(j)));
    }
}

} // namespace

// Lines stay in input order, completed jobs first, and are not sorted by time. Null entries are
// skipped.
std::vector<TWorkOrderLine> WorkOrderLines(const std::vector<const TListJob *> &completed,
                                           const std::vector<const TListJob *> &active, int drno,
                                           TDateTime serverNow)
{
    std::vector<TWorkOrderLine> lines;
    for (const TListJob *j : completed)
        if (j && j->drno == drno)
            AddJobLines(lines, *j, true, serverNow);
    for (const TListJob *j : active)
        if (j && j->drno == drno)
            AddJobLines(lines, *j, false, serverNow);
    return lines;
}

// ---- Message history ----

QString MessageDetails(int book, int fromdrno)
{
    if (book > 0 && fromdrno == 1)
        return QStringLiteral("Dr Query");
    // Reached with fromdrno 1 only when book is zero or less, because the test above takes the
    // rest.
    if (fromdrno == 1)
        return QStringLiteral("Dr Message");
    if (book <= 0)
        return QStringLiteral("Message Sent");
    return QStringLiteral("Job Sent");
}

QString MessageJobDate(int bday)
{
    if (bday == 0)
        return QString();
    // The day is packed as yyyymmdd: 20240315 gives d 15, m 3, y 24, shown as 15/3/24, or 3/15/24
    // with UsaSettings.
    const int d = bday % 100, m = bday / 100 % 100, y = bday / 10000 % 100;
    if (UsaSettings)
        return Format("%d/%d/%.2d", m, d, y);
    return Format("%d/%d/%.2d", d, m, y);
}

int SignatureIdIn(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("Signature ID:\\s*(\\d+)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    // Eight digits at most keeps the value within int range, so the conversion cannot overflow.
    const int id = m.captured(1).left(8).toInt(&ok);
    return ok ? id : 0;
}

// Returns -1 when the label is absent, and 0 when it is present but no usable number follows.
int ChecklistIdIn(const QString &text)
{
    const int at = text.indexOf(QLatin1String("Checklist ID:"));
    if (at < 0)
        return -1;
    // The label is 13 characters long; 14 also steps over the single character after it.
    int i = at + 14;
    QString digits;
    // isDigit accepts digits of other scripts, so the extra test limits the run to ASCII.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        digits += text[i++];
    return digits.isEmpty() ? 0 : digits.toInt();
}

// ---- Paperwork ----

TPODJob::TPODJob(const pugi::xml_node &n)
{
    jobno = GetAttrInt(n, "doc");
    jobdate = GetAttrYMDDate(n, "docday");
    // The same attribute is kept in raw integer form beside the parsed date.
    docday = GetAttrInt(n, "docday");
    client = GetAttrText(n, "client").left(10);
    sfrom = GetAttrText(n, "from").left(50);
    sto = GetAttrText(n, "to").left(50);
    srate = GetAttrText(n, "rate").left(10);
    ptime = GetAttrDateTime(n, "pickup");
    ctime = GetAttrDateTime(n, "complete");
}

QStringList TPODJob::Texts() const
{
    const QString dayFormat = UsaSettings ? QStringLiteral("mm/dd") : QStringLiteral("dd/mm");
    // Minutes are nn because mm means month in these formats. An unset time gives a blank cell.
    auto time = [](TDateTime t) { return t > 0 ? FormatDateTime(QStringLiteral("hh:nn"), t) : QString(); };
    return {QString::number(jobno), jobdate > 0 ? FormatDateTime(dayFormat, jobdate) : QString(), client, sfrom, sto,
            srate, time(ptime), time(ctime)};
}

QString PaperworkQuestion(const TPODJob &job)
{
    // The prompt shows at most eight characters of client, though up to ten are stored.
    return Format("Are you sure you want to \rbe marked as \"Paper Work Received\"?\r\rBooking %d %.8s%11s\r%s to %s",
                  job.jobno, job.client, QString(), job.sfrom, job.sto);
}

/*
 * Turns a job's stop times, typed durations and typed amounts into the texts, totals and service
 * line values the client dialogs show, and writes the XML requests that save them. The functions
 * keep no state: each works on the job, line or XML node it is given, so the caller decides the
 * order. FillJobTimes should run before BuildJobTimesAdd, which sends the texts as they stand, and
 * its result tells whether the service lines of stop 1 need a new price. Times are day fractions
 * held as doubles, with 0 meaning not set, which is why whole minutes and cents are cut with a
 * small tolerance.
 */
#include "screens/jobmodify/ClientJobRules.h"

#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TService.h"
#include "model/TStop.h"

#include <cmath>

namespace ClientJobRules {

namespace {

bool Same(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

QString Mins(TDateTime from, TDateTime to)
{
    // A time of 0 is unset, so a span with one end missing gives no text rather than a huge number
    // of minutes.
    if (from <= 0 || to <= 0)
        return QString();
    // A day has 1440 minutes. The added 1e-6 keeps a span stored as 14.9999999 minutes from being
    // cut to 14, while 15 minutes 59 seconds still gives 15.
    return QStringLiteral("(%1 mins)").arg(qint64(std::floor((to - from) * 1440.0 + 1e-6)));
}

TDateTime FirstSet(std::initializer_list<TDateTime> values, TDateTime today)
{
    // The order of the list is the priority. With 0, 45000.4 and 45010.2 the result is 45000: the
    // unset value is passed over and the time of day dropped.
    for (TDateTime v : values)
        if (v > 0)
            return DateOf(v);
    return DateOf(today);
}

void Version(pugi::xml_node root)
{
    pugi::xml_node v = root.append_child("version");
    SetAttr(v, "version", "1.0");
    SetAttr(v, "id", "");
}

// A duration field read and written back in the duration form; 0 and empty
// for an empty field.
int ReadDuration(QString &text)
{
    // Returning here leaves an empty field empty; otherwise it would be filled with the text for
    // zero minutes.
    if (text.trimmed().isEmpty())
        return 0;
    const int m = DurationTextToMins(text);
    text = MinsToHMText(m);
    return m;
}

} // namespace

LegTimes LegTimesOf(const TQivJob &job, int leg)
{
    LegTimes t;
    // A leg needs the stop it starts from and the one after it. With three stops, legs 0 and 1
    // exist and any other number gives six empty texts.
    if (leg < 0 || leg + 1 >= int(job.Stops.size()))
        return t;
    const TStop &p = *job.Stops[size_t(leg)];
    const TStop &d = *job.Stops[size_t(leg) + 1];
    TDateTime pa = p.SArrive;
    // Without a leave time from the server, the first stop falls back on the job's timeP, a later
    // pickup on its own StopDone.
    TDateTime pl = p.SLeave > 0 ? p.SLeave : (leg > 0 ? p.StopDone : job.timeP);
    TDateTime da = d.SArrive;
    TDateTime dl = d.SLeave > 0 ? d.SLeave : d.StopDone;
    // Edited times are laid over the server's last, after the fallbacks, so they win over both.
    if (p.NArrive > 0)
        pa = p.NArrive;
    if (p.NLeave > 0)
        pl = p.NLeave;
    if (d.NArrive > 0)
        da = d.NArrive;
    if (d.NLeave > 0)
        dl = d.NLeave;
    t.puArrive = TimeText(pa);
    t.puLeave = TimeText(pl);
    t.delArrive = TimeText(da);
    t.delLeave = TimeText(dl);
    // The totals are taken from the times actually shown, so an edited arrival changes the minutes
    // too.
    t.puTotal = Mins(pa, pl);
    t.delTotal = Mins(da, dl);
    return t;
}

TDateTime StopTimeDate(StopTimeField field, const TStop &s, const TQivJob &job, TDateTime today)
{
    // The sources differ by field. A pickup leave tries StopDone, SLeave and SArrive before the
    // job's times, while a delivery leave goes from StopDone straight to timeR and timeB.
    switch (field) {
    case StopTimeField::PUArrive:
    case StopTimeField::DELArrive:
        return FirstSet({s.SArrive, job.timeR, job.timeB}, today);
    case StopTimeField::PULeave:
        return FirstSet({s.StopDone, s.SLeave, s.SArrive, job.timeR, job.timeB}, today);
    case StopTimeField::DELLeave:
        return FirstSet({s.StopDone, job.timeR, job.timeB}, today);
    }
    return DateOf(today);
}

bool FillJobTimes(JobTimes &t, TQivJob &job)
{
    // The old totals must be read before the fields are overwritten below, or no change could be
    // seen.
    const int oldDriver = DurationTextToMins(t.drTotal);
    const int oldCustomer = DurationTextToMins(t.cTotal);
    int drTravel = 0, drReturn = 0;
    if (!t.drTravel.trimmed().isEmpty()) {
        drTravel = ReadDuration(t.drTravel);
        // Only an empty customer field takes the driver's time, and only when that is above 0; a
        // customer time already typed stays.
        if (t.cTravel.trimmed().isEmpty() && drTravel > 0)
            t.cTravel = MinsToHMText(drTravel);
    }
    if (!t.drReturn.trimmed().isEmpty()) {
        drReturn = ReadDuration(t.drReturn);
        if (t.cReturn.trimmed().isEmpty() && drReturn > 0)
            t.cReturn = MinsToHMText(drReturn);
    }
    const int driverTotal = drTravel + drReturn;
    t.drTotal = MinsToHMText(driverTotal);
    // Reading the customer fields also rewrites them in the duration form. With driver times of 30
    // and 45 minutes, customer travel of 60 and an empty customer return, the return becomes 45
    // and the totals are 75 and 105.
    const int customerTotal = ReadDuration(t.cTravel) + ReadDuration(t.cReturn);
    t.cTotal = MinsToHMText(customerTotal);
    const bool changed = driverTotal != oldDriver || customerTotal != oldCustomer;
    // The texts in `t` are already rewritten by now, even when false is returned.
    if (!changed || job.Stops.size() < 2 || job.Stops[1]->SServices.empty())
        return false;
    for (const auto &svc : job.Stops[1]->SServices) {
        // Lines on another basis keep their quantities. The result is true even if no line was
        // time-charged.
        if (svc->basis != 'T')
            continue;
        svc->qty = Money(customerTotal);
        svc->dqty = Money(driverTotal);
    }
    return true;
}

int TeamTotalMinutes(const TeamSet &first, const TeamSet &second, int break1, int break2)
{
    int total = 0;
    const std::pair<const TeamSet *, int> sets[] = {{&first, break1}, {&second, break2}};
    for (const auto &[set, brk] : sets) {
        if (set->start <= 0 || set->finish <= 0 || set->finish < set->start)
            continue;
        // Only a set that counts loses its break. From 08:00:00 to 12:00:30 is 240.5 minutes, cut
        // to 240; a break of 30 leaves 210.
        total += int(std::floor((set->finish - set->start) * 1440.0 + 1e-7)) - brk;
    }
    return total;
}

TDateTime TeamTime(TDateTime date, TDateTime timeOfDay, bool finish)
{
    // Seconds in the given time are dropped and replaced by 0 or 30. The half minute on a finish
    // keeps the cut in TeamTotalMinutes well clear of a whole-minute edge.
    int h = 0, m = 0, s = 0;
    DecodeTime(timeOfDay, &h, &m, &s);
    return DateOf(date) + EncodeTime(h, m, finish ? 30 : 0);
}

Money TypedEx(Site site, TService &svc, bool empty, Money amount, double gstValue)
{
    svc.charge = empty ? Money() : amount;
    const double c = svc.charge.ToDouble();
    // Daro sets the charge alone and leaves the line's GST as it was.
    if (site == Site::Daro)
        return Money();
    // With a gstValue of 10, an amount of 100.00 gives GST of 10.00, and Jov gets 110.00 back for
    // its inc box.
    svc.gst = Money::FromDouble(c * gstValue / 100.0);
    return site == Site::Jov ? Money::FromDouble(c + c * gstValue / 100.0) : Money();
}

void TypedInc(Site site, TService &svc, bool empty, Money amount, double gstValue, double gstDivisor)
{
    // An emptied box clears the charge at each site, but the GST only for Jov.
    if (empty) {
        svc.charge = Money();
        if (site == Site::Jov)
            svc.gst = Money();
        return;
    }
    const double inc = amount.ToDouble();
    // The charge is what remains after the GST, so the two always add up to the typed amount:
    // 110.00 with a divisor of 11 gives 10.00 and 100.00.
    if (site == Site::Daro) {
        svc.gst = Money::FromDouble(inc / gstDivisor);
        svc.charge = amount - svc.gst;
        return;
    }
    // The charge is cut to whole cents and raised by one when it would not reach the typed amount
    // again. With 10 percent and a divisor of 11, 10.00 gives 9.09; since 9.09 plus 10 percent is
    // 9.999, the charge becomes 9.10. The GST is cut to 0.90, and the two make 10.00.
    svc.charge = Money::FromCents(qint64(std::floor((inc - inc / gstDivisor) * 100.0 + 1e-9)));
    if (inc > svc.charge.ToDouble() * (gstValue / 100.0 + 1.0) + 1e-9)
        svc.charge += Money::FromCents(1);
    svc.gst = Money::FromCents(qint64(std::floor(inc / gstDivisor * 100.0 + 1e-9)));
}

bool MakeCancellationFee(const TCustomer *customer, const TService *first, TService &fee)
{
    // The rate is looked up before `fee` is touched, so a false result leaves the caller's line as
    // it was.
    const TRate *cc = TCustomer::GetRate(customer, QStringLiteral("CC"));
    if (!cc)
        return false;
    if (first) {
        fee.Assign(*first);
    } else {
        // A line built from nothing takes its rate number and basis from the "CC" rate; a basis of
        // 0 stands for a rate without one.
        fee.rateno = cc->rateno;
        const QString base = QString(cc->base);
        fee.basis = base.isEmpty() ? 0 : base.at(0).toLatin1();
    }
    fee.Code = QString(cc->code).left(10);
    fee.desc = QString(cc->desc).left(20);
    fee.charge = fee.scharge = fee.gst = fee.qty = fee.dqty = Money();
    fee.cstart = fee.cfinish = fee.dstart = fee.dfinish = 0;
    fee.dbreak = 0;
    return true;
}

QString MarginText(Money jobEx, Money jobPay)
{
    // This also keeps the division below from running on zero. Charges of 200 against pay of 150
    // give "25.00%"; pay above the charges gives a negative margin.
    if (jobEx == Money() || jobPay == Money())
        return QString();
    return QString::asprintf("%.2f%%", (jobEx.ToDouble() - jobPay.ToDouble()) / jobEx.ToDouble() * 100.0);
}

QString ChangeNoteText(const TQivJob &o, const TQivJob &j, bool withReturnAndReady)
{
    QString note = QStringLiteral("Job modified from trevalo\r");
    const int now = int(j.Stops.size());
    const int before = int(o.Stops.size());
    if (now > before)
        note += QStringLiteral("Added %1 legs\r").arg(now - before);
    if (now < before)
        note += QStringLiteral("Deleted %1 legs\r").arg(before - now);
    if (withReturnAndReady && j.ReturnJob != o.ReturnJob)
        note += o.ReturnJob ? QStringLiteral("Changed job to not be a return\r")
                            : QStringLiteral("Changed job to be a return\r");
    if (withReturnAndReady && j.reqTimeChanged > 0)
        note += QStringLiteral("Changed the ready time of the job\r");
    // Stops are compared by position, as far as both jobs have them. A stop put in the middle
    // therefore also shows up as changed addresses further on.
    for (int i = 0; i < now && i < before; ++i) {
        const TStop &s = *j.Stops[size_t(i)];
        const TStop &os = *o.Stops[size_t(i)];
        const int n = i + 1;
        if (!Same(s.SAddress, os.SAddress))
            note += QStringLiteral("Changed address of stop %1\r").arg(n);
        if (!Same(s.SSuburb, os.SSuburb))
            note += QStringLiteral("Changed suburb of stop %1\r").arg(n);
        // Lines present in only one of the jobs are not mentioned. A changed code hides a changed
        // quantity on the same line, since quantities of different rates do not compare.
        for (size_t k = 0; k < s.SServices.size() && k < os.SServices.size(); ++k) {
            const TService &a = *os.SServices[k];
            const TService &b = *s.SServices[k];
            if (!Same(QString(a.Code), QString(b.Code)))
                note += QStringLiteral("Changed service on leg %1 from %2 to %3\r")
                            .arg(n)
                            .arg(QString(a.Code), QString(b.Code));
            else if (a.qty != b.qty)
                note += QString::asprintf("Changed quantity on leg %d rate %s from %.2f to %.2f\r", n,
                                          QString(b.Code).toLocal8Bit().constData(), a.qty.ToDouble(),
                                          b.qty.ToDouble());
        }
    }
    return note;
}

void BuildReplace(pugi::xml_node root, const TQivJob &job, const QString &operatorName, bool noreprice,
                  bool overridepay, bool withDriverTimes, const TNote &note)
{
    pugi::xml_node e = root.append_child("job");
    SetAttr(e, "command", "replace");
    SetAttr(e, "book", IntToAttr(job.book));
    SetAttr(e, "bday", DateToAttr(job.bday));
    SetAttr(e, "driver", IntToAttr(job.driver));
    SetAttr(e, "optr", TextToAttr(operatorName));
    pugi::xml_node b = e.append_child("booking");
    // The flags are left out rather than written as "false" when they are off.
    if (noreprice)
        SetAttr(b, "noreprice", "true");
    if (overridepay)
        SetAttr(b, "overridepay", "true");
    if (withDriverTimes)
        job.CreateXMLJobWithDriverTimes(b, false, true);
    else
        job.CreateXMLJob(b, false);
    // The note goes inside the booking, after the job's own content.
    pugi::xml_node n = b.append_child("note");
    SetAttr(n, "note", note.note);
    SetAttr(n, "optr", QString(note.optr));
    SetAttr(n, "code", "");
}

void BuildTeamTimes(pugi::xml_node root, const TQivJob &job, const std::array<TDateTime, 4> &team, bool withBreaks,
                    int break1, int break2)
{
    pugi::xml_node e = root.append_child("job");
    SetAttr(e, "command", "teamtimes");
    SetAttr(e, "book", IntToAttr(job.book));
    SetAttr(e, "bday", DateToAttr(job.bday));
    SetAttr(e, "driver", IntToAttr(job.driver));
    // Gives the attributes team0 to team3 in the order of the array, so the caller's order decides
    // which time is which.
    for (int i = 0; i < 4; ++i)
        SetAttr(e, ("team" + std::to_string(i)).c_str(), DateTimeToAttr(team[size_t(i)]));
    if (withBreaks) {
        SetAttr(e, "break1", IntToAttr(break1));
        SetAttr(e, "break2", IntToAttr(break2));
    }
}

void BuildJobTimesLoad(pugi::xml_node root, int book, TDateTime day)
{
    // Of the builders here, this one alone puts a version element in front of its section.
    Version(root);
    pugi::xml_node e = root.append_child("Wytnote");
    SetAttr(e, "book", IntToAttr(book));
    SetAttr(e, "bday", DateToAttr(day));
    SetAttr(e, "command", "load");
}

void BuildJobTimesAdd(pugi::xml_node root, const TQivJob &job, TDateTime day, const QString &operatorName,
                      const JobTimes &t)
{
    pugi::xml_node e = root.append_child("Wytnote");
    SetAttr(e, "command", "add");
    SetAttr(e, "book", IntToAttr(job.book));
    SetAttr(e, "bday", DateToAttr(day));
    SetAttr(e, "driver", IntToAttr(job.driver));
    SetAttr(e, "optr", TextToAttr(operatorName));
    SetAttr(e, "drTravelTime", TextToAttr(t.drTravel));
    SetAttr(e, "drReturnTime", TextToAttr(t.drReturn));
    SetAttr(e, "drTotalTime", TextToAttr(t.drTotal));
    SetAttr(e, "cTravelTime", TextToAttr(t.cTravel));
    SetAttr(e, "cReturnTime", TextToAttr(t.cReturn));
    SetAttr(e, "cTotalTime", TextToAttr(t.cTotal));
}

int BuildStopTimes(pugi::xml_node root, const TQivJob &job, const QString &operatorName)
{
    int added = 0;
    for (size_t i = 0; i < job.Stops.size(); ++i) {
        const TStop &s = *job.Stops[i];
        // Each entry holds the edited time before the server's; swapping them would send the old
        // time back.
        const std::tuple<const char *, double, double> kinds[] = {{"arrivestop", s.NArrive, s.SArrive},
                                                                  {"leavestop", s.NLeave, s.SLeave}};
        for (const auto &[kind, edited, server] : kinds) {
            if (edited <= 0 || edited == server)
                continue;
            pugi::xml_node e = root.append_child("stoptime");
            SetAttr(e, "command", "stoptime");
            SetAttr(e, "kind", kind);
            SetAttr(e, "time", DateTimeToAttr(edited));
            SetAttr(e, "driver", IntToAttr(job.driver));
            // The stop number sent counts from 0, as in Stops.
            SetAttr(e, "stopno", IntToAttr(qint64(i)));
            SetAttr(e, "stopid", IntToAttr(s.stopid));
            SetAttr(e, "book", IntToAttr(job.book));
            SetAttr(e, "optr", TextToAttr(operatorName));
            SetAttr(e, "bday", DateToAttr(job.bday));
            ++added;
        }
    }
    return added;
}

JobTimes JobTimesOfReply(const pugi::xml_node &root)
{
    JobTimes t;
    pugi::xml_node first = root.first_child();
    // Text or comment nodes may come before the first section and are passed over.
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    if (!first)
        return t;
    t.drTravel = GetAttrText(first, "drTravelTime");
    t.drReturn = GetAttrText(first, "drReturnTime");
    t.drTotal = GetAttrText(first, "drTotalTime");
    t.cTravel = GetAttrText(first, "cTravelTime");
    t.cReturn = GetAttrText(first, "cReturnTime");
    t.cTotal = GetAttrText(first, "cTotalTime");
    return t;
}

} // namespace ClientJobRules

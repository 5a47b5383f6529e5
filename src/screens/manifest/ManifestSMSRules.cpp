/*
 * Expands a message template for one job, decides whether a send time lies within the site's SMS
 * hours, and builds the job's "sms" request element. AppendManifestSms passes the text and the
 * subject through ExpandSMSTemplate, which finds placeholders by the table in SmsPlaceholders and
 * gets their values from PlaceholderValue. A placeholder must therefore stand in both the table
 * and that chain of tests, or it stays in the message as typed. The time rules compare whole
 * milliseconds of the day, and the hours come from the global site preferences.
 */
#include "screens/manifest/ManifestSMSRules.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "screens/messaging/SmsMessage.h"

#include <cmath>

namespace {

// Whole milliseconds keep rounding noise in the fractional day from deciding a comparison at the
// exact start or finish. A fraction of 0.375 gives 32400000, which is 09:00; one that rounds up to
// a full day wraps to 0 through the remainder.
qint64 MsOfDay(TDateTime t)
{
    return qint64(std::llround((t - std::floor(t)) * MSecsPerDay)) % qint64(MSecsPerDay);
}

// The value of one placeholder for the job; false when it does not apply.
bool PlaceholderValue(const QString &name, const TListJob &job, QString &value)
{
    const bool pickup = IsPickupOnly(job);
    if (name == QLatin1String("{JOBNO}"))
        value = QString::number(job.book);
    else if (name == QLatin1String("{SUBURB}"))
        value = pickup ? job.fromsub.str() : job.tosub.str();
    else if (name == QLatin1String("{PUADDRESS1}"))
        value = pickup ? job.tname.str() : job.fname.str();
    else if (name == QLatin1String("{REFERENCE1}"))
        value = job.cref1;
    else if (name == QLatin1String("{REFERENCE2}"))
        value = job.cref2;
    else if (name == QLatin1String("{TRACKINGNO}")) {
        // False makes the expansion copy the placeholder as typed; an empty value returned with
        // true would delete it from the message.
        if (!Ref4IsTracking)
            return false;
        value = job.cref4;
    } else if (name == QLatin1String("{REFERENCE4}")) {
        if (Ref4IsTracking)
            return false;
        value = job.cref4;
    } else if (name == QLatin1String("{DATE}"))
        value = FormatDateTime(UsaSettings ? QStringLiteral("m/d/yyyy") : QStringLiteral("d/mm/yyyy"), job.time);
    else if (name == QLatin1String("{DATE2}"))
        value = FormatDateTime(QStringLiteral("dd/mm"), job.time);
    else if (name == QLatin1String("{WINDOW}"))
        value = SmsWindowText(job);
    else if (name == QLatin1String("{TIMESTAMP}"))
        value = TimeStampText(Now(), false);
    else if (name == QLatin1String("{CALLER}"))
        value = job.caller;
    else if (name == QLatin1String("{PICKUP/DEL}"))
        value = pickup ? QStringLiteral("pick up") : QStringLiteral("del");
    else if (name == QLatin1String("{BRAND}"))
        value = job.brand;
    else if (name == QLatin1String("{TRACKING}"))
        value = job.url.trimmed();
    else
        return false;
    return true;
}

} // namespace

const std::vector<TSmsPlaceholder> &SmsPlaceholders()
{
    // No name can match the start of another, because the closing brace is part of it: "{DATE}"
    // does not match at "{DATE2}".
    static const std::vector<TSmsPlaceholder> list = {
        {"{JOBNO}", "Add the Qiv Job number to the message"},
        {"{SUBURB}", "Delivery suburb for the job"},
        {"{PUADDRESS1}", "First line of the pickup address"},
        {"{REFERENCE1}", "Qiv Bookings Reference 1"},
        {"{REFERENCE2}", "Qiv Bookings Reference 2"},
        {"{TRACKINGNO}", "Tracking number"},
        {"{REFERENCE4}", "Qiv Booking Reference 4"},
        {"{DATE}", "Delivery Date for the Job dd/mm/yyyy"},
        {"{DATE2}", "Delivery Date for the Job dd/mm"},
        {"{WINDOW}", "Delivery Time window"},
        {"{TIMESTAMP}", "The date and time the SMS was sent to the phone"},
        {"{CALLER}", "Qiv Booking Caller Name"},
        {"{PICKUP/DEL}", "If job is a pick up add 'pick up' otherwise if a delivery add 'del'"},
        {"{BRAND}", "Brand note attached to Job"},
        {"{TRACKING}", "A Tracking web link for the customer to view the job status"},
    };
    return list;
}

bool IsPickupOnly(const TListJob &job)
{
    // The flag letter may stand anywhere among the flags, and only the lower case letter counts.
    return job.bflags.str().contains(QLatin1Char('y'));
}

QString SmsWindowText(const TListJob &job)
{
    // Each end falls back on its own: a job with 930 and 0 runs from 9:30 to the site's default
    // finish. Since 0 means no time given, midnight cannot be set as a job's own start or finish.
    const int start = job.mandws != 0 ? job.mandws : PrefManifestDefaultStart;
    const int finish = job.mandwf != 0 ? job.mandwf : PrefManifestDefaultFinish;
    QString text = HHMMTo12HourText(start) + QStringLiteral(" - ") + HHMMTo12HourText(finish);
    return text.remove(QLatin1Char(' '));
}

QString ExpandSMSTemplate(const QString &text, const TListJob &job)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        // For book 512, "Job {JOBNO}!" matches at index 4, adds "512" and moves on 7 characters to
        // the "!". Where nothing matches, the brace is copied like other characters and the scan
        // goes on right behind it.
        if (text[i] == QLatin1Char('{')) {
            for (const TSmsPlaceholder &p : SmsPlaceholders()) {
                const QLatin1String name(p.name);
                QString value;
                if (QStringView(text).mid(i).startsWith(name) && PlaceholderValue(name, job, value)) {
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

bool OutsideSmsHours(TDateTime time)
{
    const qint64 t = MsOfDay(time);
    // Both comparisons are strict, so the exact start and finish are inside. They presume a start
    // no later than the finish on the same day.
    return t < MsOfDay(PrefManSMSStart) || t > MsOfDay(PrefManSMSFinish);
}

bool ManifestSmsHeld(TDateTime now, TDateTime &sendAt)
{
    // Set first, so that both ways of returning false leave the current time in it.
    sendAt = now;
    if (!PrefManRestrictSMSTime)
        return false;
    const qint64 t = MsOfDay(now);
    const TDateTime start = TimeOf(PrefManSMSStart);
    if (t < MsOfDay(PrefManSMSStart)) {
        sendAt = DateOf(now) + start;
        return true;
    }
    if (t > MsOfDay(PrefManSMSFinish)) {
        // A TDateTime counts days, so adding 1 means tomorrow. With hours from 08:00 to 18:00,
        // 19:15 is held until 08:00 the next day.
        sendAt = DateOf(now) + 1 + start;
        return true;
    }
    return false;
}

QString SmsSendTimeText(TDateTime sendAt, bool instant)
{
    if (instant)
        return QStringLiteral("SMS will be sent instantly");
    // Minutes are "nn" in these formats, as "mm" is the month.
    return QStringLiteral("SMS will be sent at ") + FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), sendAt);
}

void AppendManifestSms(pugi::xml_node root, const TListJob &job, const TManifestSmsTexts &texts,
                       TDateTime earliest)
{
    pugi::xml_node n = root.append_child("sms");
    SetAttr(n, "phone", job.sms.str());
    // The placeholders are expanded before the wire conversion, so line breaks inside job values
    // go through it too.
    SetAttr(n, "text", SmsWireText(ExpandSMSTemplate(texts.text, job)));
    SetAttr(n, "replyTo", texts.replyTo.trimmed());
    SetAttr(n, "subjectLine", ExpandSMSTemplate(texts.subjectLine, job));
    SetAttr(n, "book", IntToAttr(job.book));
    SetAttr(n, "bday", IntToAttr(job.bday));
    SetAttr(n, "caller", job.caller.str().trimmed());
    SetAttr(n, "optr", OperatorName.trimmed());
    SetAttr(n, "setcontacted", "true");
    SetAttr(n, "addnote", "true");
    SetAttr(n, "smstype", "manifest");
    // The SMS hours are not checked here; the caller works out the time and passes 0 to leave the
    // attribute out.
    if (earliest != 0)
        SetAttr(n, "earliesttime", FormatDateTime(QStringLiteral("ddmmyyyyhhnn"), earliest));
}

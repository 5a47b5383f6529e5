#pragma once
// The rules of a manifest's customer text messages, without widgets: the
// placeholders of a message template, the earliest send time within the
// site's SMS hours, the character count and the "sms" request of one job.
#include <QString>

#include <pugixml.hpp>

#include <vector>

class TListJob;
using TDateTime = double;

// The placeholders in the order they are tried, each with the description
// shown beside its button. {TRACKINGNO} and {REFERENCE4} both stand for
// reference 4; only the one the site's ref4istracking option names is
// replaced.
struct TSmsPlaceholder {
    const char *name;
    const char *description;
};
const std::vector<TSmsPlaceholder> &SmsPlaceholders();

// True for a job the manifest picks up only ("y" in its booking flags).
bool IsPickupOnly(const TListJob &job);

// The delivery window as "9:00am-5:00pm": the job's window, or the site's
// default start and finish where the job has none.
QString SmsWindowText(const TListJob &job);

// The text with every placeholder replaced by the job's value. The text is
// read once from left to right: a job value that itself looks like a
// placeholder (a caller named "{JOBNO}") is copied as it stands.
// Placeholders that are unknown, or that do not apply, stay unchanged.
QString ExpandSMSTemplate(const QString &text, const TListJob &job);

// The send time rule at the server time `now`. True when the message is held
// until `sendAt` (before the SMS hours: today at their start; after them:
// tomorrow at their start); false when it goes at once (`sendAt` = now). The
// hours count only while the site restricts the SMS time; their start and
// finish count as inside.
bool ManifestSmsHeld(TDateTime now, TDateTime &sendAt);
// True when the time of day lies outside the SMS hours, whether or not the
// site restricts them.
bool OutsideSmsHours(TDateTime time);
// The send-time label: "SMS will be sent at dd/mm/yyyy HH:mm" or "SMS will
// be sent instantly".
QString SmsSendTimeText(TDateTime sendAt, bool instant);

// The "sms" element of one job, attributes in the server's order; texts
// are expanded for the job, line breaks sent as CR LF; `earliest` 0 sends
// none.
struct TManifestSmsTexts {
    QString text;        // the template text as typed
    QString replyTo;
    QString subjectLine; // as typed
};
void AppendManifestSms(pugi::xml_node root, const TListJob &job, const TManifestSmsTexts &texts,
                       TDateTime earliest);

#pragma once
// The text message request both SMS dialogs send (the "Send SMS" dialog and the
// delay dialog), the job's message numbers, the message length and the
// reply-to address the workstation remembers.
#include "core/ReplyJudgement.h"

#include <QString>

#include <pugixml.hpp>

#include <vector>

// One message number of a job: `type` "job" (the customer's contacts) or
// "driver", the server's description and the number.
struct TSmsNumber {
    QString type;
    QString desc;
    QString number;
};

// What one `sms` element carries.
struct TSmsFields {
    QString phone;      // as typed
    QString text;       // memo text (line feeds between lines)
    QString replyTo;
    int driver = 0;     // above 0: a driver message (no reply-to address)
    int book = 0;
    int bday = 0;       // day number
    bool alwaysReplyTo = false;   // the delay dialog: replyTo, never driver
};

// The message length: each line break between two lines counts two
// characters (CR LF); a break after the last line is no line of its own.
int SmsLength(const QString &memoText);
// The memo text as sent: lines joined by CR LF, none after the last.
QString SmsWireText(const QString &memoText);

// The message numbers of a "smsnumbers" reply: the root is the document's
// first node, or the node after it when there is one; a first section named
// "job" holds the entries, otherwise the section and its following siblings
// are the entries; only entries named "sms" (any case) count.
std::vector<TSmsNumber> ReadSmsNumbers(const pugi::xml_document &reply);

// Asks the server for the job's message numbers on request link 1; false when
// no reply came or the server refused, `why` (when given) learning the
// reason (empty without a link). A reply without entries offers none.
bool FetchSmsNumbers(int book, int bday, std::vector<TSmsNumber> &numbers, QString *why = nullptr);

// The message a dialog shows when the job's numbers could not be read.
QString SmsNumbersUnreadText(const QString &why);

// Appends the `sms` element, attributes in the server's order.
void AppendSmsElement(pugi::xml_node root, const TSmsFields &f);

// Sends one message on request link 1 and waits up to 60 s. False with the
// reason in `error` when no reply came or the server refused it.
bool SendSms(const TSmsFields &f, QString &error);
// Judges the reply of an "sms" request now in FQivP's document against what
// it sent (RequestSent, before sending): false with the reason when its
// `sms` section refuses it (a STATUS other than "SUCCESS", command "ERROR",
// another request's job number) or no XML reply came; a reply without that
// section, or with no STATUS, is sent (the dialogs read neither).
bool SmsReplySent(const TSentSections &sent, QString &error);

// What the send button of both SMS dialogs does: refuses an empty phone
// ("Please enter an SMS phone number"), asks above 160 characters, stores the
// reply-to address as typed, sends, and reports a failure ("Failed to send
// SMS" with the server's reason). Sent only when the message went out.
enum class TSmsSendResult { Sent, NoPhone, NotConfirmed, Failed };
TSmsSendResult SendSmsAsked(const TSmsFields &f);

// Above 160 characters asks whether to send several messages; true to send.
bool ConfirmSmsLength(int length);

// The last reply-to address (per-user value "SMSReply"); empty without one.
QString ReadSmsReplyTo();
void WriteSmsReplyTo(const QString &address);


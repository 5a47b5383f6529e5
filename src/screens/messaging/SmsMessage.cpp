/*
 * Composes text messages, sends them and judges the answers, and reads the numbers a job offers.
 * SendSmsAsked is the full path behind a send button: it checks the phone and the length, stores
 * the reply-to address, then calls SendSms, which builds the element, sends it and passes the
 * reply to SmsReplySent. Length and wire text both come from MemoLines, so the count shown to the
 * user matches what is sent. Request and reply share FQivP->xml, so whatever is needed from the
 * request must be taken before sending.
 */
#include "screens/messaging/SmsMessage.h"

#include "core/ReplyJudgement.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"

namespace {

// Splits at line feeds, drops the empty entry after a closing line feed and strips a carriage
// return from each line, so text with either kind of line break gives the same lines. Empty text
// still gives one empty line.
QStringList MemoLines(const QString &memoText)
{
    QStringList lines = memoText.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QString SmsReplyKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix;
}

bool Named(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

int SmsLength(const QString &memoText)
{
    const QStringList lines = MemoLines(memoText);
    // "ab\ncd\n" has two lines, so one break: 2 + 2 + 2 = 6. Empty text is one empty line and
    // gives 0.
    int n = 2 * (int(lines.size()) - 1);
    for (const QString &l : lines)
        n += int(l.size());
    return n;
}

QString SmsWireText(const QString &memoText)
{
    return MemoLines(memoText).join(QStringLiteral("\r\n"));
}

std::vector<TSmsNumber> ReadSmsNumbers(const pugi::xml_document &reply)
{
    std::vector<TSmsNumber> out;
    pugi::xml_node root = reply.first_child();
    if (root && root.next_sibling())
        root = root.next_sibling();
    pugi::xml_node section = root.first_child();
    while (section && section.type() != pugi::node_element)
        section = section.next_sibling();
    if (!section)
        return out;
    // Without a "job" wrapper the walk starts at the section itself, so that the first "sms"
    // element is not lost.
    pugi::xml_node entry = section;
    if (Named(section, "job"))
        entry = section.first_child();
    for (; entry; entry = entry.next_sibling()) {
        if (entry.type() != pugi::node_element || !Named(entry, "sms"))
            continue;
        out.push_back({GetAttrText(entry, "type"), GetAttrText(entry, "desc"), GetAttrText(entry, "number")});
    }
    return out;
}

bool FetchSmsNumbers(int book, int bday, std::vector<TSmsNumber> &numbers, QString *why)
{
    numbers.clear();
    if (!FQivP)
        return false;
    if (FQivP->busy) {
        // The link's document belongs to the request it waits for.
        if (why)
            *why = LinkBusyReason();
        return false;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node n = FQivP->xml.document_element().append_child("job");
    SetAttr(n, "command", "smsnumbers");
    SetAttr(n, "book", IntToAttr(book));
    SetAttr(n, "bday", IntToAttr(bday));
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        if (why)
            *why = j.reason;
        return false;
    }
    numbers = ReadSmsNumbers(FQivP->xml);
    return true;
}

QString SmsNumbersUnreadText(const QString &why)
{
    return RefusalText(QStringLiteral("The job's SMS numbers could not be read."), why);
}

void AppendSmsElement(pugi::xml_node root, const TSmsFields &f)
{
    pugi::xml_node n = root.append_child("sms");
    // A job is named only when both its number and its day are above 0, as one without the other
    // does not identify it.
    const bool job = f.book > 0 && f.bday > 0;
    SetAttr(n, "phone", f.phone);
    SetAttr(n, "text", SmsWireText(f.text));
    // Exactly one of replyTo and driver is written. Driver 12 without alwaysReplyTo sends
    // driver="12"; with alwaysReplyTo, or with driver 0, the reply-to address goes out instead.
    if (f.alwaysReplyTo || f.driver <= 0)
        SetAttr(n, "replyTo", f.replyTo.trimmed());
    else
        SetAttr(n, "driver", IntToAttr(f.driver));
    if (job) {
        SetAttr(n, "book", IntToAttr(f.book));
        SetAttr(n, "bday", IntToAttr(f.bday));
        SetAttr(n, "addnote", "true");
    }
    SetAttr(n, "optr", OperatorName.trimmed());
    SetAttr(n, "setcontacted", "true");
    // The note flag is written once either way: before optr for a job's message, last for one
    // without a job.
    if (!job)
        SetAttr(n, "addnote", "true");
}


bool SendSms(const TSmsFields &f, QString &error)
{
    error.clear();
    if (!FQivP)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    AppendSmsElement(FQivP->xml.document_element(), f);
    // Taken before the send, because the reply replaces the request in the same document.
    const TSentSections sent = RequestSent(FQivP->xml);
    if (!SendForJudgement(*FQivP, sent, QStringLiteral("despatch"))) {
        error = FailedRequestReason(FQivP);
        return false;
    }
    return SmsReplySent(sent, error);
}

bool SmsReplySent(const TSentSections &sent, QString &error)
{
    error.clear();
    // Only the `sms` section answers the message, and its dialogs read no
    // STATUS: the message is refused only when that section says so (or
    // nothing came); another request's section is not its answer.
    const TReplyJudgement j = JudgeReply(sent, FQivP->xml, FQivP->xmlActive, false, TReplyContract::RefusalOnly);
    if (!j)
        error = j.reason;
    return j.ok;
}

bool ConfirmSmsLength(int length)
{
    // 160 characters pass without a question, 161 ask.
    if (length <= 160)
        return true;
    return MessageDialog(MsgKind::Confirmation,
                         QStringLiteral("This message is %1 characters long and will be more than one SMS\r\r"
                                        "Are you sure you want to send this?")
                             .arg(length),
                         MsgButtons::YesNo) == MsgResult::Yes;
}

QString ReadSmsReplyTo()
{
    TRegistry reg;
    if (reg.OpenKey(SmsReplyKey(), true) && reg.ValueExists(QStringLiteral("SMSReply")))
        return reg.ReadString(QStringLiteral("SMSReply"));
    return {};
}

void WriteSmsReplyTo(const QString &address)
{
    TRegistry reg;
    if (reg.OpenKey(SmsReplyKey(), true))
        reg.WriteString(QStringLiteral("SMSReply"), address);
}

TSmsSendResult SendSmsAsked(const TSmsFields &f)
{
    if (f.phone.trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Please enter an SMS phone number"));
        return TSmsSendResult::NoPhone;
    }
    if (!ConfirmSmsLength(SmsLength(f.text)))
        return TSmsSendResult::NotConfirmed;
    // Stored after both checks but before sending: a message given up at the question leaves the
    // remembered address alone, while a failed send still keeps the new one.
    WriteSmsReplyTo(f.replyTo);
    QString error;
    if (!SendSms(f, error)) {
        // The reason is empty when there is no link, and then the plain message stands alone.
        ShowErrorMessage(error.isEmpty() ? QStringLiteral("Failed to send SMS")
                                         : QStringLiteral("Failed to send SMS\r") + error);
        return TSmsSendResult::Failed;
    }
    return TSmsSendResult::Sent;
}

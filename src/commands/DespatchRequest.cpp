/*
 * Builds an XML request under a "qiv" root, sends it over the shared link and keeps its own copy
 * of the reply for reading and judging. The constructor, Element and Child set m_current, and the
 * attribute helpers write to that node, so the order of calls decides which element gets which
 * attribute. Send clears the last outcome, waits on the link and records whether it was answered,
 * busy or failed; the section readers and the judgements work from that record. SendJudged joins
 * these steps for the commands and reports a failure through `why` and DCLastError.
 */
#include "commands/DespatchRequest.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"

// One text shared by all commands: the next failed SendJudged overwrites it, even one run while a
// dialog is open, so read it straight after the false result.
QString DCLastError;

TDCRequest::TDCRequest(const char *element, const QString &command)
{
    // The root must exist before Element runs, since Element appends under the document element.
    m_request.append_child("qiv");
    Element(element, command);
}

TDCRequest &TDCRequest::Element(const char *element, const QString &command)
{
    m_current = m_request.document_element().append_child(element);
    if (!command.isEmpty())
        Add("command", command);
    return *this;
}

TDCRequest &TDCRequest::Child(const char *element)
{
    // The parent is the request's first element, not the latest one, even after a further Element
    // call. A second Child becomes a sibling of the first and is not nested in it.
    m_current = m_request.document_element().first_child().append_child(element);
    return *this;
}

TDCRequest &TDCRequest::Add(const char *name, const QString &value)
{
    // Appending does not look for an attribute of the same name, so adding a name twice writes it
    // twice. pugixml copies the value, so the temporary UTF-8 buffer need not outlive the
    // statement.
    m_current.append_attribute(name).set_value(TextToAttr(value).toUtf8().constData());
    return *this;
}

TDCRequest &TDCRequest::Add(const char *name, const char *value)
{
    return Add(name, QString::fromUtf8(value));
}

TDCRequest &TDCRequest::Add(const char *name, qint64 value)
{
    m_current.append_attribute(name).set_value(IntToAttr(value).toUtf8().constData());
    return *this;
}

TDCRequest &TDCRequest::Book(const TListJob &job)
{
    return Add("book", job.book);
}

TDCRequest &TDCRequest::BdayText(const TListJob &job)
{
    return Add("bday", DayNumberToDateAttr(job.bday));
}

TDCRequest &TDCRequest::BdayNumber(const TListJob &job)
{
    return Add("bday", job.bday);
}

TDCRequest &TDCRequest::BdayBooked(TDateTime bookedAt, int dayNumber)
{
    return Add("bday", bookedAt > 0 ? DateToAttr(bookedAt) : DayNumberToDateAttr(dayNumber));
}

TDCRequest &TDCRequest::Area(const TListJob &job)
{
    return Add("area", job.advanced ? 0 : job.servarea);
}

TDCRequest &TDCRequest::Optr(const char *name)
{
    return Add(name, OperatorName);
}

TDCRequest &TDCRequest::Time(const char *name, TDateTime t)
{
    return Add(name, DateTimeToAttr(t, false));
}

bool TDCRequest::Send(const QString &module, int timeout)
{
    // Cleared before any early return, so that a failed second Send cannot leave the reply of the
    // first one readable.
    m_answered = false;
    m_linkBusy = false;
    m_failure.clear();
    m_reply.reset();
    TFQivP *link = FQivP;
    if (!link)
        return false;
    // This test must stay ahead of InitXML and the reset, which would otherwise replace the
    // document of the request still waiting.
    if (link->busy) {
        m_linkBusy = true;
        return false;
    }
    link->InitXML(QStringLiteral("qiv"));
    // The link gets a copy; m_request stays whole because the judgement compares the reply with
    // it.
    link->xml.reset(m_request);
    // A reply answering another request (its command or job number not the
    // ones sent) is left by the link, which waits on for this one's.
    if (!SendForJudgement(*link, RequestSent(m_request), module, timeout, 1, 1, &m_failure))
        return false;
    // The link may have gone with the wait; the reply is ours only if it is still there.
    if (FQivP != link)
        return false;
    m_reply.reset(link->xml);
    m_answered = true;
    return true;
}

pugi::xml_node TDCRequest::Section(const char *name) const
{
    if (!m_answered)
        return pugi::xml_node();
    return TFQivP::GetFirstNode(QString::fromUtf8(name), m_reply.document_element());
}

pugi::xml_node TDCRequest::FirstSection() const
{
    if (!m_answered)
        return pugi::xml_node();
    pugi::xml_node root = m_reply.document_element();
    // Text and comment nodes are passed over, so only a real element is returned.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return pugi::xml_node();
}

std::vector<pugi::xml_node> TDCRequest::Sections(const char *name) const
{
    std::vector<pugi::xml_node> out;
    if (!m_answered)
        return out;
    // The first section found the usual way sits under the reply's "qiv" root.
    pugi::xml_node root = m_reply.document_element();
    // Looks along the top-level nodes for "qiv" without regard to case. When there is none, root
    // ends as a null node, whose first child is null too, and the list comes back empty.
    while (root && !(root.type() == pugi::node_element && qstricmp(root.name(), "qiv") == 0))
        root = root.next_sibling();
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && qstricmp(c.name(), name) == 0)
            out.push_back(c);
    return out;
}

TReplyJudgement TDCRequest::WithFailure(TReplyJudgement j) const
{
    // Only the reason is replaced, and only when the link left a text; a busy link keeps the
    // judgement's own reason.
    if (!m_answered && !m_linkBusy && !m_failure.isEmpty())
        j.reason = m_failure;
    return j;
}

TReplyJudgement TDCRequest::Judge() const
{
    return Judge(m_contract);
}

QList<TReplyJudgement> TDCRequest::JudgeEach() const
{
    return JudgeEach(m_contract);
}

TReplyJudgement TDCRequest::Judge(TReplyContract contract) const
{
    // Worked out afresh from the stored documents on each call, so one reply can be judged under
    // different contracts.
    return WithFailure(JudgeReply(RequestSent(m_request), m_reply, m_answered, m_linkBusy, contract));
}

QList<TReplyJudgement> TDCRequest::JudgeEach(TReplyContract contract) const
{
    QList<TReplyJudgement> each = JudgeEachSection(RequestSent(m_request), m_reply, m_answered, m_linkBusy, contract);
    for (TReplyJudgement &j : each)
        j = WithFailure(std::move(j));
    return each;
}

bool TDCRequest::SendJudged(QString *why, const QString &module, int timeout, TReplyContract contract)
{
    // Stored before the judgement so that a later Judge, JudgeEach or FailureReason uses the same
    // contract.
    m_contract = contract;
    // The result is not needed: Judge reads the flags that Send leaves behind.
    Send(module, timeout);
    const TReplyJudgement j = Judge();
    if (j)
        return true;
    // The server's ERROR text of the refused section first; its reason (a
    // message) or what went wrong only when it gave none.
    DCLastError = j.error.isEmpty() ? j.reason : j.error;
    // `why` gets the reason even where DCLastError took the ERROR text, so the two can differ. On
    // success neither is touched.
    if (why)
        *why = j.reason;
    return false;
}

bool IsSuccess(const pugi::xml_node &section)
{
    return GetAttrText(section, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0;
}

QString FailureReason(const TDCRequest &r, const char *)
{
    // The second argument is ignored; the judgement covers the whole request.
    return r.Judge().reason;
}

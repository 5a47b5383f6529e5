/*
 * Turns project, note and job operations into XML requests on a TFQivP link and reads the replies
 * into plain records. Most project calls run through Request, which starts the document, and
 * JudgedSection, which sends it and hands back the reply's section only on success. The same link
 * document carries request and reply, so one call must finish reading before the next begins. The
 * rest is text and arithmetic without the server: composing and parsing notes, progress figures,
 * and the draw-down, where SecondStopServices gives a list that DrawDown lowers and
 * SetSecondStopQuantities writes back.
 */
#include "screens/projects/ProjectRequests.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/NaturalDateTime.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "screens/jobmodify/JobEditSession.h"

#include <cmath>

namespace {

// A missing attribute or a null node reads as an empty string, so numbers taken through it become
// 0.
QString A(const pugi::xml_node &n, const char *name) { return QString::fromUtf8(n.attribute(name).value()); }

// The reply's first section after a request (none without a reply).
pugi::xml_node Section(TFQivP &link, bool replied)
{
    if (!replied)
        return pugi::xml_node();
    // Text or comment nodes ahead of the first element are passed over.
    for (pugi::xml_node n = link.xml.document_element().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            return n;
    return pugi::xml_node();
}

// Sends the link's request to "despatch": the reply's first section when the
// one judgement finds it done (every section sent came back "SUCCESS"),
// else none, `why` learning the reason.
pugi::xml_node JudgedSection(TFQivP &link, QString *why = nullptr)
{
    const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"));
    if (!j) {
        if (why)
            *why = j.reason;
        return pugi::xml_node();
    }
    return Section(link, true);
}

// The returned node lives in the link's document, which also takes the reply, so callers fill it
// in before sending and do not use it afterwards.
pugi::xml_node Request(TFQivP &link, const char *command)
{
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node p = link.xml.document_element().append_child("project");
    SetAttr(p, "command", command);
    return p;
}

}  // namespace

int TProjectLoad::JobCount() const
{
    int n = 0;
    for (const TProjectNode &node : nodes)
        n += node.text ? 0 : 1;
    return n;
}

int ProjectDayNumber(TDateTime date) { return DayNumber(date); }

// On failure ok stays false and nodes is empty. A section without children also gives no nodes but
// sets ok, so callers must test ok rather than the list.
TProjectLoad LoadProject(TFQivP &link, int book, int bday)
{
    TProjectLoad load;
    pugi::xml_node p = Request(link, "load");
    SetAttrInt(p, "book", book);
    SetAttrInt(p, "bday", bday);
    const pugi::xml_node s = JudgedSection(link);
    if (!s)
        return load;
    load.ok = true;
    for (pugi::xml_node n = s.first_child(); n; n = n.next_sibling()) {
        TProjectNode node;
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            node.text = true;
            node.value = QString::fromUtf8(n.value());
        } else if (n.type() == pugi::node_element) {
            TProjectJob &j = node.job;
            j.book = A(n, "book");
            // The text is kept as sent for display, while this number is 0 when the text is not
            // numeric.
            j.bookNo = j.book.trimmed().toInt();
            j.bday = A(n, "bday").toInt();
            j.projectid = A(n, "projectid").toInt();
            j.reqday = A(n, "reqday").toInt();
            j.frs = A(n, "frs");
            j.tos = A(n, "tos");
            j.rate = A(n, "rate");
            j.alloc = A(n, "alloc");
            j.truck = A(n, "truck");
            j.trailer = A(n, "trailer");
            j.arrivepu = GetAttrDateTime(n, "arrivepu");
            j.leavepu = GetAttrDateTime(n, "leavepu");
            j.arrivedel = GetAttrDateTime(n, "arrivedel");
            j.leavedel = GetAttrDateTime(n, "leavedel");
            j.mins = A(n, "mins").toInt();
            // Tells a job without a fee from one whose fee is 0, since fee is 0 in both cases.
            j.hasFee = bool(n.attribute("fee"));
            j.fee = A(n, "fee").toLongLong();
            // Child elements named rate, in any case, are collected here apart from the job's own
            // rate attribute.
            for (pugi::xml_node r = n.first_child(); r; r = r.next_sibling())
                if (r.type() == pugi::node_element && QString::fromUtf8(r.name()).compare(QLatin1String("rate"),
                                                                                           Qt::CaseInsensitive) == 0)
                    j.rates.append({A(r, "rate"), A(r, "qty")});
        } else {
            // Comments and other node kinds leave no entry, so nodes holds just texts and jobs.
            continue;
        }
        load.nodes.push_back(node);
    }
    return load;
}

bool CreateProject(TFQivP &link, int book, int bday, int &projectid, QString *why)
{
    pugi::xml_node p = Request(link, "createproject");
    SetAttrInt(p, "book", book);
    SetAttrInt(p, "bday", bday);
    const pugi::xml_node s = JudgedSection(link, why);
    if (!s)
        return false;
    // A missing, non-numeric or zero number counts as failure even though the request itself
    // succeeded, and the caller's projectid is left unchanged.
    if (A(s, "projectid").toInt() == 0) {
        if (why)
            *why = QStringLiteral("the server gave the project no number");
        return false;
    }
    projectid = A(s, "projectid").toInt();
    return true;
}

bool AddNewProjectJob(TFQivP &link, int book, int projectid, int bday, QString *why)
{
    pugi::xml_node p = Request(link, "addjob");
    SetAttrInt(p, "book", book);
    SetAttrInt(p, "projectid", projectid);
    SetAttrInt(p, "bday", bday);
    return bool(JudgedSection(link, why));
}

// Uses the same addjob command as AddNewProjectJob but also sends the trimmed client in clno. On
// success reason is left alone.
bool AddExistingProjectJob(TFQivP &link, int projectid, int book, int bday, const QString &clno, QString &reason)
{
    pugi::xml_node p = Request(link, "addjob");
    SetAttrInt(p, "projectid", projectid);
    SetAttrInt(p, "book", book);
    SetAttrInt(p, "bday", bday);
    SetAttr(p, "clno", clno.trimmed());
    if (JudgedSection(link, &reason))
        return true;
    return false;
}

bool SaveProjectNote(TFQivP &link, int projectid, const QString &text, QString *why)
{
    pugi::xml_node p = Request(link, "savenote");
    SetAttrInt(p, "projectid", projectid);
    // The note goes as the element's text content, not as an attribute like the other values.
    p.text().set(text.toUtf8().constData());
    return bool(JudgedSection(link, why));
}

bool ListProjectNotes(TFQivP &link, int book, int bday, std::vector<std::unique_ptr<TNote>> &notes, QString *why)
{
    if (link.busy) {
        // The link's document belongs to the request it waits for.
        if (why)
            *why = LinkBusyReason();
        return false;
    }
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node l = link.xml.document_element().append_child("listnotes");
    SetAttrInt(l, "book", book);
    SetAttrInt(l, "bday", bday);
    const TReplyJudgement j = SendAndJudge(link, QStringLiteral("despatch"), 100, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        if (why)
            *why = j.reason;
        return false;
    }
    // Cleared only once the reply is accepted, so a failed call leaves the caller's list intact.
    notes.clear();
    const pugi::xml_node s = Section(link, true);
    for (pugi::xml_node n = s.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || QString::fromUtf8(n.name()) != QLatin1String("note"))
            continue;
        auto note = std::make_unique<TNote>();
        note->code = A(n, "code").left(10);
        note->optr = A(n, "optr").left(20);
        note->timestamp = GetAttrDateTime(n, "stamp");
        note->note = QString::fromUtf8(n.text().get());
        notes.push_back(std::move(note));
    }
    return true;
}

// An empty list gives an empty text, but a list holding one empty line gives CR LF.
QString MemoLinesText(const QStringList &lines)
{
    QString t;
    for (const QString &l : lines)
        t += l + QStringLiteral("\r\n");
    return t;
}

QString ProjectInfoNoteText(const QString &name, const QString &completion, const QString &description)
{
    return QStringLiteral("|name|") + name + QStringLiteral("|completion|") + completion
           + QStringLiteral("|description|") + description + QLatin1Char('|');
}

// The fixed words, quotes and commas take 36 characters, so a limit of 255 leaves 219 for the
// three values together. The three-argument arg fills its places in one pass, so a "%2" typed in
// the name stays as text.
QString ProjectInfoLimitText(const QString &name, const QString &completion, const QString &description)
{
    return QStringLiteral("name:\"%1\",completion:\"%2\",description:\"%3\"").arg(name, completion, description);
}

// A note with stamp 0 is never chosen, and of two equal stamps the one earlier in the list wins.
// The result points at a note owned by the list, so it is valid only while the list keeps that
// note; null means there is none.
const TNote *LatestProjectInfo(const std::vector<std::unique_ptr<TNote>> &notes)
{
    const TNote *best = nullptr;
    double stamp = 0;
    for (const auto &n : notes)
        if (n && QString(n->code).compare(QLatin1String("PJI"), Qt::CaseInsensitive) == 0 && n->timestamp > stamp) {
            best = n.get();
            stamp = n->timestamp;
        }
    return best;
}

// The bar that closes one value also opens the next key. In
// "|name|Dock|completion|May|description|x|" the key "|completion|" is found at 10, the value
// starts at 22 and the next bar is at 25, which gives "May". An absent field gives an empty
// string, and a value without a closing bar runs to the end.
QString ProjectInfoField(const QString &note, const QString &field)
{
    const QString key = QLatin1Char('|') + field + QLatin1Char('|');
    const int at = note.indexOf(key);
    if (at < 0)
        return QString();
    const int from = at + key.size();
    const int end = note.indexOf(QLatin1Char('|'), from);
    return end < 0 ? note.mid(from) : note.mid(from, end - from);
}

QString DrawDown(std::vector<TServiceQty> &primary, const std::vector<TServiceQty> &added)
{
    QString lines;
    // Repeated codes keep drawing on the same primary line: with 10 of a code, added lines of 5
    // and 3 record 10 to 5 and then 5 to 2. Nothing stops at zero, so 5 drawn from 2 leaves -3. A
    // code the primary job lacks changes nothing and writes no line.
    for (const TServiceQty &n : added) {
        for (TServiceQty &p : primary) {
            if (p.rate.compare(n.rate, Qt::CaseInsensitive) != 0)
                continue;
            const double before = p.qty;
            p.qty = before - n.qty;
            lines += QString::asprintf("|rate:|%s|initialQty:|%.2f|NewQty:|%.2f|\r", p.rate.toUtf8().constData(),
                                       before, p.qty);
            break;
        }
    }
    return lines;
}

QString ProjectJobNoteText(int newBook, const QString &lines)
{
    // The trim drops the CR after the last line, or after the heading when lines is empty.
    return (QStringLiteral("|newProjectJob:|%1|\r").arg(newBook) + lines).trimmed();
}

// Cells that are not whole numbers count as nothing. With left "5" and others "2", "3" and "x",
// complete is 5, remaining 5, required 10 and progress "50".
TServiceProgress ServiceProgress(const QString &left, const QStringList &others)
{
    TServiceProgress p;
    int done = 0;
    for (const QString &o : others) {
        bool ok = false;
        const int v = o.trimmed().toInt(&ok);
        if (ok)
            done += v;
    }
    bool ok = false;
    int l = left.trimmed().toInt(&ok);
    if (!ok)
        l = 0;
    p.required = l + done;
    p.complete = done;
    p.remaining = l;
    if (p.required != 0) {
        const double pct = double(done) / double(p.required) * 100.0;
        // Rounded to two decimals and then stripped: one of three gives "33.33", while "50.00"
        // shrinks to "50." and then "50". Zeros go only while a point is present, so the zeros of
        // "100" survive.
        p.progress = QString::number(std::round(pct * 100.0) / 100.0, 'f', 2);
        while (p.progress.contains(QLatin1Char('.')) && (p.progress.endsWith(QLatin1Char('0'))))
            p.progress.chop(1);
        if (p.progress.endsWith(QLatin1Char('.')))
            p.progress.chop(1);
    }
    return p;
}

QString DaysRemainingText(const QString &completion, TDateTime now)
{
    if (completion.trimmed().isEmpty())
        return QString();
    const TDateTime due = ParseNaturalDateTime(completion, true);
    // Counts whole days in either direction: 1.5 days late reads "1 days overdue", and less than a
    // day reads 0. A due time equal to now counts as remaining.
    const int days = int(std::floor(std::fabs(due - now)));
    return due < now ? QStringLiteral("%1 days overdue").arg(days) : QStringLiteral("%1 days remaining").arg(days);
}

std::unique_ptr<TQivJob> LoadFullJob(TFQivP &link, int book, int bday)
{
    TDateTime day = 0;
    // The load request needs a date, so a day number that cannot be turned into one returns null
    // before anything is sent.
    if (!JobEditSession::DayNumberDate(bday, &day))
        return nullptr;
    link.InitXML(QStringLiteral("qiv"));
    JobEditSession::BuildLoadRequest(link.xml.document_element(), book, day);
    if (!link.MessageQiv(QStringLiteral("booking"), 1, 1, 10))
        return nullptr;
    return JobEditSession::JobFromLoadReply(link.xml.document_element(), day);
}

bool ReplaceJob(TFQivP &link, const TQivJob &job, const QString &optr, const TNote *note, QString &reason)
{
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node j = link.xml.document_element().append_child("job");
    SetAttr(j, "command", "replace");
    SetAttrInt(j, "book", job.book);
    // Written from the job's date, whereas the project requests send a day number in bday.
    SetAttr(j, "bday", DateToAttr(job.bday));
    SetAttrInt(j, "driver", job.driver);
    SetAttr(j, "optr", optr);
    pugi::xml_node booking = j.append_child("booking");
    job.CreateXMLJob(booking, false);
    if (note) {
        // Placed inside booking so that the job and its note travel in one request.
        pugi::xml_node n = booking.append_child("note");
        SetAttr(n, "note", note->note.trimmed());
        SetAttr(n, "optr", QString(note->optr));
        SetAttr(n, "code", QString(note->code));
    }
    // The replacement reads only that a reply came: answered without STATUS,
    // or without its section, the quantities were lowered; only a refusal
    // (a STATUS with another word, command "ERROR", no reply) says not.
    const TReplyJudgement judged = SendAndJudge(link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!judged)
        reason = judged.reason;
    return judged.ok;
}

std::vector<TServiceQty> SecondStopServices(const TQivJob &job)
{
    std::vector<TServiceQty> out;
    if (job.Stops.size() < 2)
        return out;
    for (const auto &s : job.Stops[1]->SServices)
        out.push_back(TServiceQty{QString(s->Code), s->qty.ToDouble()});
    return out;
}

void SetSecondStopQuantities(TQivJob &job, const std::vector<TServiceQty> &lines)
{
    if (job.Stops.size() < 2)
        return;
    size_t i = 0;
    // Pairs by position and not by code, so lines must keep the order SecondStopServices gave;
    // DrawDown changes quantities without reordering. Services beyond the end of lines keep their
    // quantity.
    for (auto &s : job.Stops[1]->SServices)
        if (i < lines.size())
            s->qty = Money::FromDouble(lines[i++].qty);
}

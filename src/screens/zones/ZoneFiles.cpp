/*
 * Reads and writes the territory files for the editors and remembers between the two what a save
 * must not lose. ReadZoneFile records under the file's name why it was unreadable and, given a
 * reading, which content the editor does not understand; WriteZoneFile uses both when the same
 * name is saved. An editor therefore reads a file before writing it, and passes the same name both
 * times. Helpers for range texts, the status note and the Enter key complete the set.
 */
#include "screens/zones/ZoneFiles.h"

#include "commands/DespatchRequest.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/UnreadFileGuard.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <map>

namespace {

// Why each file (by name, letter case ignored) could not be read at its last
// read; none when it was read.
std::map<QString, QString> &UnreadZoneFiles()
{
    // Shared by all editors and alive for the whole run, so a reason outlasts the dialog whose
    // read recorded it.
    static std::map<QString, QString> files;
    return files;
}

} // namespace

TZoneFileRead ReadZoneFile(const QString &name, pugi::xml_document &root, const TKeptElements::TReading *reading)
{
    // Old records go before the request is sent; without a reply none is left, and UnreadRowsFile
    // then returns an empty text.
    UnreadZoneFiles().erase(name.toLower());
    ForgetUnreadElements(name);
    root.reset();
    // The small-file service's load, sent through the command frame so that
    // no reply can be told from a file the server could not read.
    TDCRequest r("xmlload");
    r.Add("filename", name);
    if (!r.Send(QStringLiteral("qivpsmallfiles")))
        return TZoneFileRead::NoReply;
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xmlload"), r.reply().document_element());
    if (!section || !IsSuccess(section)) {
        const QString why = section ? RefusalReason(section) : QString();
        UnreadZoneFiles()[name.toLower()] = why.isEmpty() ? QStringLiteral("the server could not read it") : why;
        return TZoneFileRead::Unreadable;
    }
    // Steps over text and comments in front of the first element. A successful reply without any
    // element still counts as Read and leaves root empty.
    pugi::xml_node first = section.first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    // A deep copy, because the reply belongs to the request, which ends with this function.
    if (first)
        root.append_copy(first);
    if (first && reading)
        KeepUnreadElements(name, root.document_element(), *reading);
    return TZoneFileRead::Read;
}

// The returned reading points at `entry`, so the caller must keep that object alive as long as the
// reading is used.
TKeptElements::TReading ZoneFileReading(const TKeptElements::TReading &entry, TZoneFileEntry isEntry)
{
    TKeptElements::TReading file;
    file.element = [&entry, isEntry = std::move(isEntry)](const pugi::xml_node &e) {
        return !isEntry || isEntry(e) ? &entry : nullptr;
    };
    return file;
}

std::vector<pugi::xml_node> ZoneFileElements(const pugi::xml_document &root, const TZoneFileEntry &isEntry)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node e = root.document_element().first_child(); e; e = e.next_sibling())
        if (e.type() == pugi::node_element && (!isEntry || isEntry(e)))
            out.push_back(e);
    return out;
}

pugi::xml_node NewZoneFile(pugi::xml_document &doc)
{
    doc.reset();
    return doc.append_child("qiv").append_child("qiv");
}

bool WriteZoneFile(const QString &name, const pugi::xml_node &qiv)
{
    // Has to precede SaveFile, so that the kept elements are part of what is sent.
    WriteBackUnreadElements(name, qiv);
    // The reason shown if no later step supplies another, as when FQivP is null.
    QString why = NoReplyReason();
    // A file the last read could not read is kept beside it first.
    const auto unread = UnreadZoneFiles().find(name.toLower());
    TUnreadFileGuard guard(name, QStringLiteral("changes to %1").arg(name), QStringLiteral("file"),
                           QStringLiteral("entries shown"), TUnreadFileGuard::TMode::KeepAndTell);
    guard.Read(unread == UnreadZoneFiles().end() ? QString() : unread->second);
    // The order matters: when BeforeSave fails, SaveFile is not called and the server's file is
    // not replaced.
    if (FQivP && guard.BeforeSave(&why) && FQivP->SaveFile(name, qiv, &why)) {
        // The file now holds what was just written, so a further save need not treat it as
        // unreadable.
        UnreadZoneFiles().erase(name.toLower());
        guard.Saved();
        return true;
    }
    ShowErrorMessage(RefusalText(QStringLiteral("The file %1 could not be saved on the server.").arg(name), why));
    return false;
}

void NoteUnansweredFiles(QLabel *note, QPushButton *save, const QStringList &unanswered, const QStringList &unread)
{
    if (unanswered.isEmpty() && unread.isEmpty()) {
        note->hide();
        return;
    }
    QStringList lines;
    if (!unanswered.isEmpty())
        lines << QStringLiteral("The server did not answer for %1: nothing can be saved.")
                     .arg(unanswered.join(QStringLiteral(", ")));
    if (!unread.isEmpty())
        lines << QStringLiteral("The server could not read %1: nothing can be saved.")
                     .arg(unread.join(QStringLiteral(", ")));
    note->setText(lines.join(QLatin1Char('\n')));
    note->show();
    // Callers release their hold before this call, since a Release afterwards would enable the
    // button again.
    save->setEnabled(false);
}

QString UnreadRowsFile(const QString &name)
{
    const auto unread = UnreadZoneFiles().find(name.toLower());
    // A file that does not exist holds no rows that a save could lose, so it does not count as
    // unread.
    if (unread == UnreadZoneFiles().end() || ReasonSaysNoFile(unread->second))
        return QString();
    return QStringLiteral("%1 (%2)").arg(name, unread->second);
}

std::vector<int> ReadRangeCodes(const QString &text)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    std::vector<int> out;
    for (const QString &item : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString s = item.trimmed();
        // The search starts at the second character, so a leading minus is a sign: "-4" is one
        // value, while "-4--2" splits into -4 and -2. For "1-3,5" the result is 1, 2, 3, 5.
        const int dash = int(s.indexOf(QLatin1Char('-'), 1));
        bool ok1 = false, ok2 = false;
        if (dash < 0) {
            const int v = s.toInt(&ok1);
            if (ok1)
                out.push_back(v);
            continue;
        }
        const int low = s.left(dash).trimmed().toInt(&ok1), high = s.mid(dash + 1).trimmed().toInt(&ok2);
        // Skips a backward run such as "5-3", and one spanning more than a million, which would
        // otherwise fill memory from a few characters.
        if (!ok1 || !ok2 || high < low || high - low > 1000000)
            continue;
        for (int v = low; v <= high; ++v)
            out.push_back(v);
    }
    return out;
}

namespace {

class TEnterKeyFilter : public QObject
{
public:
    TEnterKeyFilter(QObject *parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_handler();
                // Returning true stops the key here, so the dialog does not see it as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

} // namespace

void OnEnterKey(QLineEdit *edit, std::function<void()> handler)
{
    // The edit is the filter's parent and deletes it along with itself.
    edit->installEventFilter(new TEnterKeyFilter(edit, std::move(handler)));
}

#include "core/UnreadFileGuard.h"

#include "core/DateHelpers.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

#include <utility>

QString UnreadableCopyName(const QString &fileName, double now, int n)
{
    QString base = fileName;
    if (base.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QStringLiteral(".unreadable.") + FormatDateTime(QStringLiteral("ddmmyyyyhhnnss"), now) +
           (n > 1 ? QStringLiteral(".%1").arg(n) : QString()) + QStringLiteral(".xml");
}

bool ReasonSaysNoFile(const QString &reason)
{
    // The server names what it lacks in its reason: "no such file", or a file
    // and then that it is not there ("file "x" not found"). Another refusal
    // worded alike ("root element not found in file x") is no missing file:
    // a save over a missing file replaces nothing, and keeps nothing first.
    const QString r = reason.simplified().toLower();
    if (r.contains(QLatin1String("no such file")))
        return true;
    const qsizetype file = r.indexOf(QLatin1String("file"));
    if (file < 0)
        return false;
    for (const char *words : {"not found", "does not exist", "doesn't exist"})
        if (r.indexOf(QLatin1String(words), file) > file)
            return true;
    return false;
}

QString ReadProblem(TSettingsFileRead read, const QString &reason)
{
    switch (read) {
    case TSettingsFileRead::NoAnswer:
        return QStringLiteral("the server did not answer");
    case TSettingsFileRead::NotRead:
        if (ReasonSaysNoFile(reason))
            return QString();
        return reason.isEmpty() ? QStringLiteral("the server could not read it") : reason;
    case TSettingsFileRead::Read:
        break;
    }
    return QString();
}

QString ForeignRootProblem(const QString &rootName, const QString &expected)
{
    return QStringLiteral("its root element is \"%1\", not \"%2\"")
        .arg(rootName.size() > 40 ? rootName.left(40) + QStringLiteral("...") : rootName, expected);
}

TServerFileKeep KeepServerFile(const QString &fileName, const QString &as, QString *reason)
{
    if (!FQivP) {
        *reason = QStringLiteral("no connection to the server");
        return TServerFileKeep::Refused;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node copy = FQivP->xml.document_element().append_child("xmlcopy");
    SetAttrText(copy, "filename", fileName);
    SetAttrText(copy, "newname", as);
    // The copy is made only when its section comes back "SUCCESS" (the one
    // judgement of every writing request).
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("qivpsmallfiles"));
    const pugi::xml_node section =
        FQivP->xmlActive ? TFQivP::GetFirstNode(QStringLiteral("xmlcopy"), FQivP->xml.document_element())
                         : pugi::xml_node();
    if (!j) {
        *reason = j.reason;
        return GetAttrBool(section, "exists") ? TServerFileKeep::Taken : TServerFileKeep::Refused;
    }
    return GetAttrText(section, "copied").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
               ? TServerFileKeep::Kept
               : TServerFileKeep::NoFile;
}

TServerFileKeep KeepUnreadableCopy(const QString &fileName, double now, QString *keptAs, QString *reason)
{
    // Names go in one-second steps, and another console (or this one, a
    // moment ago) may have kept a copy under this second's name already:
    // the next name is tried, never the taken one replaced.
    TServerFileKeep kept = TServerFileKeep::Taken;
    for (int n = 1; n <= kUnreadableCopyTries && kept == TServerFileKeep::Taken; ++n) {
        *keptAs = UnreadableCopyName(fileName, now, n);
        kept = KeepServerFile(fileName, *keptAs, reason);
    }
    return kept;
}

TUnreadFileGuard::TUnreadFileGuard(QString fileName, QString what, QString fileNoun, QString listed, TMode mode)
    : m_fileName(std::move(fileName))
    , m_what(std::move(what))
    , m_fileNoun(std::move(fileNoun))
    , m_listed(std::move(listed))
    , m_mode(mode)
{
}

void TUnreadFileGuard::Read(const QString &problem)
{
    m_problem = problem;
    m_keptAs.clear();
}

bool TUnreadFileGuard::BeforeSave(QString *why)
{
    m_keptAs.clear();
    if (m_problem.isEmpty())
        return true;
    // What the server holds would be replaced by this list alone.
    if (m_mode == TMode::Ask
        && MessageDialog(MsgKind::Warning,
                         QStringLiteral("The %1 could not be read from the server (%2). Saving replaces the server's "
                                        "%3 with only the %4, and what it holds now is lost. Save anyway?")
                             .arg(m_what, m_problem, m_fileNoun, m_listed),
                         MsgButtons::YesNo) != MsgResult::Yes) {
        if (why)
            *why = QStringLiteral("the server's %1 could not be read, and was left as it is").arg(m_fileNoun);
        else
            ShowErrorMessage(QStringLiteral("The %1 were not saved.").arg(m_what));
        return false;
    }
    // What the server holds now is kept beside it first, as it is.
    QString name, reason;
    switch (KeepUnreadableCopy(m_fileName, Now(), &name, &reason)) {
    case TServerFileKeep::Refused:
    case TServerFileKeep::Taken:
        if (why)
            *why = QStringLiteral("the server's %1 could not be kept as \"%2\" first (%3)").arg(m_fileNoun, name, reason);
        else
            ShowErrorMessage(
                QStringLiteral("The %1 were not saved: the server's %2 could not be kept as \"%3\" first (%4).")
                    .arg(m_what, m_fileNoun, name, reason));
        return false;
    case TServerFileKeep::Kept:
        m_keptAs = name;
        break;
    case TServerFileKeep::NoFile:
        break;
    }
    return true;
}

void TUnreadFileGuard::Saved()
{
    m_problem.clear();
    if (!m_keptAs.isEmpty())
        ShowInformationMessage(QStringLiteral("The %1 were saved. The %2 the server could not read is kept on the "
                                              "server as \"%3\".")
                                   .arg(m_what, m_fileNoun, m_keptAs));
    m_keptAs.clear();
}

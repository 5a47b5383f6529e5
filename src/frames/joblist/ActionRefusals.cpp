/*
 * Gathers the failures of one action over several jobs and shows them in a single message. Note
 * collects, Text words the result, and Say shows it at the latest when the object is destroyed.
 */
#include "frames/joblist/ActionRefusals.h"

#include "core/ReplyJudgement.h"
#include "platform/MessageDialog.h"

#include <utility>

TActionRefusals::TActionRefusals(QString notDone)
    : m_notDone(std::move(notDone))
{
}

TActionRefusals::~TActionRefusals()
{
    Say();
}

bool TActionRefusals::Note(bool ok, int book, const QString &why)
{
    if (!ok && !why.trimmed().isEmpty())
        m_failed.append({book, why.trimmed()});
    return ok;
}

QString TActionRefusals::Text() const
{
    if (m_failed.isEmpty())
        return QString();
    if (m_failed.size() == 1)
        return RefusalText(QStringLiteral("Job %1 was not %2.").arg(m_failed.front().book).arg(m_notDone),
                           m_failed.front().why);
    QString text = QStringLiteral("These jobs were not %1:").arg(m_notDone);
    for (const Failure &f : m_failed)
        text += QStringLiteral("\r\n%1: %2").arg(f.book).arg(f.why);
    return text;
}

void TActionRefusals::Say()
{
    if (m_said)
        return;
    // Set before the text is built, so only the first call can show anything; failures noted later
    // reach no message.
    m_said = true;
    const QString text = Text();
    if (!text.isEmpty())
        ShowErrorMessage(text);
}

bool SayIfRefused(bool ok, int book, const QString &notDone, const QString &why)
{
    // The message appears as this function returns, when `refusals` is destroyed.
    TActionRefusals refusals(notDone);
    return refusals.Note(ok, book, why);
}

/*
 * Turns a message into xdg-email arguments or a mailto: address, and the outcome into a
 * MailResult. HandOffMail gives an installed handler the message first; without one it checks the
 * attachment, then runs the tool, and opens the address only when no tool is found. The handler is
 * the only state shared between calls, and a mutex guards it.
 */
#include "platform/MailHandOff.h"

#include "platform/ShellOpen.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <mutex>

namespace {
std::mutex mailMutex;
MailHandler currentHandler;

// Whitespace alone counts as blank, so a subject of two spaces is left out.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }

int fromXdgExit(int code)
{
    switch (code) {
    case 0: return MailSuccess;
    case 2: return MailAttachmentNotFound;      // a file given does not exist
    case 3: return MailNoMailProgram;           // no tool to hand the mail to
    case 5: return MailAttachmentOpenFailure;   // no permission to read a file
    default: return MailFailure;
    }
}
} // namespace

MailHandler SetMailHandler(MailHandler handler)
{
    std::lock_guard<std::mutex> lock(mailMutex);
    // After the swap the parameter holds the previous handler, which the caller can put back
    // later.
    std::swap(currentHandler, handler);
    return handler;
}

QStringList XdgEmailArguments(const MailMessage &m)
{
    QStringList args;
    args << QStringLiteral("--utf8");
    if (!blank(m.subject))
        args << QStringLiteral("--subject") << m.subject;
    if (!blank(m.body))
        args << QStringLiteral("--body") << m.body;
    if (!blank(m.attachmentPath))
        args << QStringLiteral("--attach") << m.attachmentPath;
    if (!blank(m.recipientAddress))
        args << m.recipientAddress.trimmed();
    return args;
}

QUrl MailtoUrl(const MailMessage &m)
{
    QByteArray text = "mailto:";
    if (!blank(m.recipientAddress))
        text += QUrl::toPercentEncoding(m.recipientAddress.trimmed(), "@");
    QByteArrayList fields;
    // Escaping keeps a field's own & from starting another field: "A&B" becomes "subject=A%26B".
    if (!blank(m.subject))
        fields << "subject=" + QUrl::toPercentEncoding(m.subject);
    if (!blank(m.body))
        fields << "body=" + QUrl::toPercentEncoding(m.body);
    if (!fields.isEmpty())
        text += '?' + fields.join('&');
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

int HandOffMail(const MailMessage &m)
{
    MailHandler handler;
    {
        std::lock_guard<std::mutex> lock(mailMutex);
        // Copied under the lock but called outside it, so a handler may call SetMailHandler
        // without deadlocking.
        handler = currentHandler;
    }
    if (handler)
        return handler(m);

    if (!blank(m.attachmentPath)) {
        const QFileInfo file(m.attachmentPath);
        if (!file.exists())
            return MailAttachmentNotFound;
        if (!file.isReadable())
            return MailAttachmentOpenFailure;
    }

    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!xdgEmail.isEmpty()) {
        QProcess process;
        process.start(xdgEmail, XdgEmailArguments(m));
        if (!process.waitForStarted(10000))
            return MailNoMailProgram;
        // Blocks the calling thread for up to a minute; a tool still running then is killed and
        // counts as a failure.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(1000);
            return MailFailure;
        }
        if (process.exitStatus() != QProcess::NormalExit)
            return MailFailure;
        return fromXdgExit(process.exitCode());
    }
    return ShellOpenUrl(MailtoUrl(m)) ? MailSuccess : MailNoMailProgram;
}

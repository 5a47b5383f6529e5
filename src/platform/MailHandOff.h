#pragma once
// Hands a prepared e-mail to the desktop's mail program, which opens it for the
// user to finish and send. Uses xdg-email; without it, a mailto: address (which
// cannot carry an attachment). Results use the numbers of the Windows simple
// mail interface so callers and their messages stay the same:
//   0 handed over, 1 cancelled, 2 failed, 11 attachment not found,
//   12 attachment unreadable, -1 no mail program.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

struct MailMessage {
    QString subject;
    QString body;
    QString senderName;
    QString senderAddress;
    QString recipientName;
    QString recipientAddress;
    QString attachmentPath;
};

enum MailResult : int {
    MailSuccess = 0,
    MailUserAbort = 1,
    MailFailure = 2,
    MailAttachmentNotFound = 11,
    MailAttachmentOpenFailure = 12,
    MailNoMailProgram = -1,
};

int HandOffMail(const MailMessage &message);

// Arguments for xdg-email (blank fields are left out).
QStringList XdgEmailArguments(const MailMessage &message);
// The mailto: form (subject, body, recipient; no attachment).
QUrl MailtoUrl(const MailMessage &message);

using MailHandler = std::function<int(const MailMessage &)>;
// Replaces the hand-off (tests); an empty function restores it. Returns the previous one.
MailHandler SetMailHandler(MailHandler handler);

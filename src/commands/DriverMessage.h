#pragma once
// The one request that puts a text on a driver's mobile device: a
// `sendmessage` element (driver, message, username, the texts trimmed) to the
// module "zenkmobile", 60 seconds. Every window that texts a driver sends it
// through here.
#include <QString>

class TFQivP;

// Sends `message` to driver `drno` on `link` (the main link FQivP when null).
// True only when its `sendmessage` section came back "SUCCESS" (the one
// judgement, core/ReplyJudgement.h): a message the server did not take is
// not "sent". False at once, sending nothing, while the link waits for
// another request. On false, `why` (when given) receives the reason.
bool DCSendMessage(int drno, const QString &message, const QString &username, TFQivP *link = nullptr,
                   QString *why = nullptr);

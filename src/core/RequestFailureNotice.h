#pragma once
// Saying, in an error box, that a request a despatcher asked for could not be
// made or failed as a whole: the sentence naming what was not done, then the
// reason (RefusalText). One way for every window that fetches or sends on a
// link and has no reply to judge.
#include <QString>

class TFQivP;

// A link waiting for another request keeps its request: true (and `failed`
// said with the reason, "the link to the server is busy", or "no reply from
// the server" when there is no link) when nothing may be built on it now.
bool LinkBusy(TFQivP *link, const QString &failed);

// A request on `link` that failed as a whole (MessageQivFile and the like
// false): `failed` said with FailedRequestReason, nothing said when the
// console is closing (EndedByClosing). Read while the link still lives.
void SayRequestFailed(const TFQivP *link, const QString &failed);

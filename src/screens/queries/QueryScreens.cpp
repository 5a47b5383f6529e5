/*
 * Plugs the query dialogs into the two service tables as callbacks, so that a caller can open one
 * through its table entry without including the dialog's header; the entries are filled once
 * RegisterQueryScreens has run.
 */
#include "screens/queries/QueryScreens.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "frames/queries/TQuery.h"
#include "screens/messages/TFAcceptReject.h"
#include "screens/queries/TFQueryHandleNotify.h"
#include "screens/queries/TFQueryHandler.h"
#include "screens/queries/TFQueryJob.h"
#include "screens/queries/TFQueryList.h"

void RegisterQueryScreens()
{
    // The copy the frame passes lives for the call; the dialog takes its dno.
    ScreenServices.onShowAcceptRejectForQuery = [](const TQuery &query, QPoint pt, const QString &request) {
        return AnswerAcceptRejectFor(query.dno, pt, request);
    };
    ScreenServices.onShowQueryHandleNotify = &ShowQueryHandleNotify;
    ScreenServices.onShowQueryHandler = &ShowQueryHandler;
    ScreenServices.onShowQueryJob = &ShowQueryJob;
    ScreenServices.onShowQueryList = &ShowQueryList;
    // The lambda adapts the signature: the entry hands over a mutable row, the function takes a
    // const one.
    CommandServices.onShowQueryHandleNotifyForJob = [](int left, int top, TListJob &row) {
        return ShowQueryHandleNotifyForJob(left, top, row);
    };
}

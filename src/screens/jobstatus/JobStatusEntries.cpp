/*
 * Plugs the time, reason and proof-of-delivery dialogs into callback slots, so that code can open
 * them through a slot without including their headers. Functions whose parameters fit are assigned
 * directly, and two go through lambdas that adapt the arguments.
 */
#include "screens/jobstatus/JobStatusEntries.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "screens/jobstatus/TFCancelJob.h"
#include "screens/jobstatus/TFFutileJob.h"
#include "screens/jobstatus/TFSetATL.h"
#include "screens/jobstatus/TFSetPOD.h"
#include "screens/jobtimes/TFModifyStopTimes.h"
#include "screens/jobtimes/TFSetCompleteTime.h"
#include "screens/jobtimes/TFSetJobETD.h"
#include "screens/jobtimes/TFSetPickupTime.h"
#include "screens/jobtimes/TFSetPickupTimeV2.h"
#include "screens/jobtimes/TFSetadvanceTime.h"

void RegisterJobTimeAndStatusDialogs()
{
    ScreenServices.onChangeReadyTime = ChangeReadyTime;
    ScreenServices.onChangeReadyTimeV2 = ChangeReadyTimeV2;
    ScreenServices.onShowSetAdvanceTime = ShowSetAdvanceTime;
    ScreenServices.onShowModifyStopTimes = ShowModifyStopTimes;
    ScreenServices.onGetNewETD = GetNewETD;
    // The slot passes the row by reference while GetCompleteTime takes a pointer, so the lambda
    // hands over its address.
    CommandServices.onGetCompleteTime = [](TListJob &row, TDateTime &when) { return GetCompleteTime(&row, when); };
    ScreenServices.onAdjustAuthorityToLeave = AdjustAuthorityToLeave;
    ScreenServices.onGetCancelReason = GetCancelReason;
    ScreenServices.onGetCancelReasonForListJob = GetCancelReasonForListJob;
    ScreenServices.onGetFutileReason = GetFutileReason;
    ScreenServices.onGetPodDetails = GetPodDetails;
    ScreenServices.onGetPodReference = GetPodReference;
    // The slot's int argument has no counterpart in RaisePodQuery and is dropped here.
    ScreenServices.onRaisePodQuery = [](TListJob *job, int, TDateTime time, const QString &name) {
        RaisePodQuery(job, time, name);
    };
}

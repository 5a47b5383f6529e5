#pragma once
// The rules of the time dialogs that need no window: the checks of a chosen
// moment, reading a command's answer, the new ETD and the starting values of
// the completion-time and proof-of-delivery dialogs.
#include "core/DateHelpers.h"
#include "core/ReplyJudgement.h"

#include <QString>
#include <pugixml.hpp>

class TListJob;

// Why a moment chosen for a new ready time is refused, checked against the
// workstation's clock `now`: before now, or more than 96 hours after it
// (exactly 96 hours passes). Empty when it is fine.
QString ChosenMomentRefusal(TDateTime chosen, TDateTime now);

// The answer to the sections sent (RequestSent of the request) under the
// reply's root, by the one judgement under the request's contract: a null
// text when it is done; otherwise why (the server's reason, or what was
// wrong: no such section or no STATUS where the contract reads them, another
// word, command "ERROR", a section answering another request).
QString SectionRefusal(const pugi::xml_node &root, const TSentSections &sent,
                       TReplyContract contract = TReplyContract::Status);

// Whole minutes between two moments, whichever is first.
int MinutesBetween(TDateTime a, TDateTime b);

struct TNewETD {
    TDateTime etd = 0;
    int minutes = 0;
};
// The new ETD at time of day t: on the ready time's date when that is later
// than today, else today; minutes from the ready time R, or from the booked
// time B when there is no ready time.
TNewETD NewETD(TDateTime t, TDateTime R, TDateTime B, TDateTime today);

// The completion dialog's first moment for a row: v when above 0, else
// serverNow; with v exactly 0 on a completed row (time_c above 0), the row's
// proof-of-delivery time.
TDateTime CompleteTimeStart(TDateTime v, const TListJob &row, TDateTime serverNow);

struct TPodStart {
    TDateTime date = 0;   // whole days
    TDateTime time = 0;   // time of day
    QString name;
};
// The proof-of-delivery dialog's first values: the given moment when above
// 0, else serverNow, with the given name; with no moment (exactly 0) and no
// name, the row's own proof of delivery when it has one.
TPodStart PodStart(TDateTime given, const QString &name, const TListJob &row, TDateTime serverNow);

#pragma once
// The rules of the client sites' job-modify dialogs that need no widget: the
// stop times of a leg, the job-times record and the team times that feed the
// service lines, the money of a typed amount under each site's rounding, the
// cancellation fee line, the client change note, and the extra requests the
// dialogs send when they save (team times, job-times record, stop times,
// vehicle change).
#include "core/DateHelpers.h"
#include "core/Money.h"

#include <QString>
#include <pugixml.hpp>

#include <array>

class TCustomer;
class TNote;
class TQivJob;
class TService;
class TStop;

namespace ClientJobRules {

// ---- Stop times of a leg ----
enum class StopTimeField { PUArrive, PULeave, DELArrive, DELLeave };
struct LegTimes {
    QString puArrive, puLeave, delArrive, delLeave; // "hh:nn", empty for none
    QString puTotal, delTotal;                      // "(%d mins)" when both times are set
};
// The times the leg `leg` shows: the server's, an edited time above 0 in its place.
LegTimes LegTimesOf(const TQivJob &job, int leg);
// The date a time typed into a stop time field falls on: the first set of
// the field's sources, else `today`.
TDateTime StopTimeDate(StopTimeField field, const TStop &stop, const TQivJob &job, TDateTime today);

// ---- The job-times record ----
struct JobTimes {
    QString drTravel, drReturn, drTotal, cTravel, cReturn, cTotal;
};
// Recomputes the totals (empty customer fields take the driver's times),
// rewrites every filled field in the duration form, and, when a total
// changed, gives the time-charged lines of stop 1 the customer total as
// quantity and the driver total as driver quantity. True when a total
// changed and stop 1 has lines (a reprice is due).
bool FillJobTimes(JobTimes &t, TQivJob &job);

// ---- Team times ----
struct TeamSet {
    TDateTime start = 0, finish = 0; // 0: the edit is empty
};
// The whole minutes of the two sets less their breaks; a set without both
// times, or whose finish is before its start, adds nothing.
int TeamTotalMinutes(const TeamSet &first, const TeamSet &second, int break1, int break2);
// A team time from its picker's date and its edit's time of day; finishes
// count 30 seconds on so that a span of N minutes counts N.
TDateTime TeamTime(TDateTime date, TDateTime timeOfDay, bool finish);

// ---- Money ----
enum class Site { Wyt, Daro, Jov };
// An amount typed excluding GST (empty: zero); what the line's inc box
// shows afterwards (Jov), else 0.
Money TypedEx(Site site, TService &svc, bool empty, Money amount, double gstValue);
// An amount typed including GST (Daro, Jov).
void TypedInc(Site site, TService &svc, bool empty, Money amount, double gstValue, double gstDivisor);
// The cancellation fee line: a copy of `first` (when there is one) with the
// "CC" rate's code and description and its amounts and times zeroed. False
// when the customer has no "CC" rate.
bool MakeCancellationFee(const TCustomer *customer, const TService *first, TService &fee);

// The margin of the job's charges over its driver pay, "%.2f%%"; empty
// while either total is zero.
QString MarginText(Money jobEx, Money jobPay);

// ---- The change note ----
// withReturnAndReady adds the return-flag and ready-time lines (the Wyt,
// Daro and Jov dialogs); the Quelm dialog's note has neither.
QString ChangeNoteText(const TQivJob &before, const TQivJob &after, bool withReturnAndReady = true);

// ---- Save requests (under the root "qiv") ----
// The job replace: the job (Wyt with its driver times), the change note
// with an empty code.
void BuildReplace(pugi::xml_node root, const TQivJob &job, const QString &operatorName, bool noreprice,
                  bool overridepay, bool withDriverTimes, const TNote &note);
void BuildTeamTimes(pugi::xml_node root, const TQivJob &job, const std::array<TDateTime, 4> &team, bool withBreaks,
                    int break1, int break2);
void BuildJobTimesLoad(pugi::xml_node root, int book, TDateTime day);
void BuildJobTimesAdd(pugi::xml_node root, const TQivJob &job, TDateTime day, const QString &operatorName,
                      const JobTimes &t);
// One "stoptime" per edited time above 0 that differs from the server's;
// the number added.
int BuildStopTimes(pugi::xml_node root, const TQivJob &job, const QString &operatorName);
// The job-times texts of a load reply's first section (empty when none).
JobTimes JobTimesOfReply(const pugi::xml_node &root);

} // namespace ClientJobRules

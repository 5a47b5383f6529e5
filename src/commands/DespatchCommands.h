#pragma once
// The despatch commands: every action a despatcher takes on a job reaches the
// server as one request built and judged on the frame of DespatchRequest.h.
// The commands are plain routines called on the main thread; each returns
// true when its condition was met. They never change the caller's row: the
// server pushes the changed job on "joblist" and the views redraw from that
// (a caller that must show a change at once, such as the driver set by a
// pre-allocation, sets it itself after a true result).
//
// Judgement: every command judges its reply with the one judgement
// (core/ReplyJudgement.h): true only when every section it sent came back
// "SUCCESS". On a failure the reason (the server's own, or that the link was
// busy or no reply came) goes to `why` when given, and to DCLastError; the
// caller says it. False with no reason means nothing was sent (the
// despatcher declined, or there was nothing to do).
//
// Requests and dialogs run the event loop, and a pushed Delete may free the
// caller's row meanwhile: every command copies the row when it begins and
// never reads the caller's row again. A command given no row sends nothing
// and returns false.
//
// Dialogs: questions and refusals go through MessageDialog; a question lets
// the command go on only on Yes (or OK where the buttons are OK and Cancel).
#include "commands/DespatchRequest.h"

#include <QString>

class TAsset;
class TListJob;
class TQivJob;
class TSuburb;
class tmanjob;

// ---- simple job commands ----

// Splits the job between its driver and drno (percentage sent when above 0).
// False without sending when the job is already split or drno is its driver.
bool DCSplitJob(int drno, TListJob *job, int &perc, QString *why = nullptr);
// Moves the job from its driver to drno; false without sending when drno is
// already its driver.
bool DCMoveJob(int drno, TListJob *job, QString *why = nullptr);
// Takes the job back from its driver. With PrefConfirmDeallocate a picked-up
// job asks first. With PrefLeaveDriverNumberOnDealloc an allocated job is
// pre-allocated to the same driver again in the same request (both sections
// must succeed).
bool DCDeallocate(TListJob *job, QString *why = nullptr);
// Vehicle and despatch notes.
bool DCSetVehicle(TListJob *job, const QString &vehicle, QString *why = nullptr);
bool DCSetDespatchNote(TListJob *job, const QString &note, QString *why = nullptr);
bool DCSetJobDespatchNote(TQivJob *job, const QString &note, QString *why = nullptr);
bool DCUnpickup(TListJob *job, int legno, QString *why = nullptr);
bool DCPickup(TListJob *job, int legno, QString *why = nullptr);
bool DCSetStatus(TListJob *job, const QString &status, QString *why = nullptr);
bool DCSetPOD(TListJob *job, int legno, TDateTime podTime, const QString &podName, QString *why = nullptr);
// Before a completion: the extra-charges notification; when the despatcher
// does not confirm it, a query "Notify Customer of Extra Charges" is raised
// for follow-up (failures shown with the server's reason).
void DCExtraChargesQuery(TListJob *job);

// ---- the allocation road ----

// The payload check with its "cor" record (layout option ChainOfResponsibility):
// true to go on, false when the despatcher declined an overload or the
// record of an accepted overload was not saved (said with the reason).
bool CheckPayload(TListJob *job);
// The site's allocation rules against the job and the driver in its drno
// (the pre-allocation has set it): true to confirm, false when a rule refused
// (its message shown) or the despatcher declined.
bool CanAllocateJob(TListJob *job);
// Rule 1: notes whose codes are in PrefAllocWarningNoteCodes, one question each.
bool CheckAllocNoteCodes(TListJob *job);
// Rule 2: customers of PrefMixedFreightCustomers that may not share a driver.
bool CheckMixedFreightCustomers(TListJob *job);

// Pre-allocates the job to drno after the driver rules (finished, compliance,
// notes, service codes, days worked, company); a refusal naming a ban offers
// an override and sends again with override="true". True when the server
// accepted; every failure (a refusal, a busy link, no reply) is said.
bool DCPreallocate(int drno, TListJob *job);
bool CheckPreAllocNoteCodes(TListJob *job);
bool CheckPreAllocServiceCodes(TListJob *job, const QString &despno);

// Allocates the job to its drno: CanAllocateJob, the override question, then
// "confirm", "confirmoroverride" (PrefForceAllocation) or "override" (the
// override flag) with the server time. The same job is not sent again to the
// same driver within 5 seconds (workstation clock). True when the server
// accepted; every failure (a refusal, a busy link, no reply) is said.
bool DCConfirm(TListJob *job, bool override);

// Forgets the repeat guard of DCConfirm (tests).
void ResetConfirmGuard();

// ---- the end of a job's life and its area ----

// Completes the job. For a job of the CompleteCust client the completion
// time is asked first (cancelled: false, nothing sent); a job whose bflags
// hold "Q" raises the extra-charges query first. With
// PrefOverridePickupAndDropTimes the server stamps pick-up and drop with the
// allocation time (PrefOverrideBasedOnAllocate) or the ready time; a base
// time of 0 is never sent.
bool DCComplete(TListJob *job, QString *why = nullptr);
bool DCFutile(TListJob *job, QString *why = nullptr);
// Reopens a completed job; its day is the booking date when time_b is set.
bool DCUncomplete(TListJob *job, QString *why = nullptr);
// Cancels the job (PrefConfirmJobCancel asks first). A reason of 17
// characters or more is written as a "CAN" note and the request carries
// "See Notes For Reason"; a note that cannot be written stops the cancel.
// `declined` (when given) tells whether the despatcher answered Cancel to
// the confirmation, so a caller reports no failure for it.
bool DCCancelJob(int book, TDateTime jobDate, int drno, int area, const QString &reason, bool docket,
                 bool *declined = nullptr, QString *why = nullptr);
bool DCSwitchArea(TListJob *job, int newArea, QString *why = nullptr);

// ---- drivers and suburbs ----

// Where the driver will be clear (clearTime > 0: its time of day as "hhmm"),
// is heading to, or is holding.
bool DCDriverClear(int drno, const TSuburb *suburb, TDateTime clearTime, QString *why = nullptr);
bool DCDriverHeadTo(int drno, const TSuburb *suburb, QString *why = nullptr);
bool DCDriverHold(int drno, const TSuburb *suburb, QString *why = nullptr);
bool DCDriverLogon(int drno, bool on, QString *why = nullptr);
// Offers the main window's selected job to the driver; false without sending
// when no job is selected.
bool DCRecommend(int drno, QString *why = nullptr);
// Stores a suburb's coordinates on the server.
bool DCAddSuburbLatLong(int subno, const QString &lat, const QString &lng, QString *why = nullptr);

// ---- drop boxes, assets and manifest jobs ----

bool DCBoxPreallocate(int drno, TListJob *job, QString *why = nullptr);
bool DCBoxUnpreallocate(TListJob *job, QString *why = nullptr);
bool DCBoxAllocate(int drno, int book, int bday, bool override, int dperc, QString *why = nullptr);
bool DCForceToBox(TListJob *job, int boxno, QString *why = nullptr);
bool DCAddJobAsset(TListJob *job, const TAsset *asset, QString *why = nullptr);

bool DCUnmanifest(TListJob *job, QString *why = nullptr);
// Driver: the given one when > 0, else the row's when it is allocated.
bool DCManifestJob(TListJob *job, int manifestId, int seq, int drno, QString *why = nullptr);
bool DCManifestForceSequence(TListJob *job, int manifestId, int seq, QString *why = nullptr);
bool DCManJobForceSequence(const tmanjob *job, int manifestId, int seq, QString *why = nullptr);
// dws and dwf: hh * 100 + mm, 0 for no limit.
bool DCManifestDeliveryWindow(TListJob *job, int dws, int dwf, QString *why = nullptr);

// ---- docket locks ----

// True when the docket is free (the test succeeded); false when the server
// says "LOCKED", and also when the lock is unknown (any other refusal, no
// reply, a busy link). On false `locked` (when given) tells the two apart:
// true only for the server's "LOCKED", with `why` the server's own reason
// (empty when it gave none); otherwise `why` is why the test failed.
bool DCDocketLockTest(TListJob *job, QString *why = nullptr, bool *locked = nullptr);

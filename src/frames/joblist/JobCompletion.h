#pragma once
// The steps of completing a job, or marking it futile, that the job-list
// frames take alike from their toolbars and keys. Each step works on the
// frame's copy of the job (CopyOf), never on the list's row: the row may go
// while a dialog waits.
#include <QPoint>

#include <functional>
#include <memory>

class TListJob;

// The copy a command works on.
std::unique_ptr<TListJob> CopyOf(const TListJob &job);
// A job of a later day than today (local clock) is not completed: an error
// message ("Permanent Job for a future date can not be completed" from F3,
// "Job for a future date can not be completed" from the Complete button) and
// true.
bool FutureCompletionRefused(const TListJob &job, bool fromF3);
// POD asked on completion (flags "P" without PrefDontAskForPOD, "r", or
// PrefRequirePODOnAllJobs).
bool CompletionAsksPOD(const TListJob &job);
// The set-time dialog opens on completion.
bool CompletionAsksTimes(const TListJob &job);
// Asks the proof of delivery when the completion asks for it (the reference
// dialog for "r" jobs, the POD dialog otherwise), stores a given name and,
// with PrefAutoQueryOnPOD, raises a POD query. False when the dialog was
// cancelled; true when it was answered or not needed.
bool AskCompletionPOD(TListJob *copy);
// Opens the set-time dialog when the completion asks for it; false when it
// was cancelled.
bool AskCompletionTimes(TListJob *copy);
// The Complete button's steps on a copy: refused for a future day; the POD
// asked; with `finishFirst` a job not yet finished ("F") is only marked
// finished; otherwise the set-time dialog and the completion.
void CompleteJobCopy(TListJob *copy, bool finishFirst);
// F3's steps on the job of a key: nothing to do (true) when it is gone;
// false when refused for a future day; `started` runs once it is not; then
// the POD (a cancelled customer reference answers false, another cancelled
// dialog true), the set-time dialog and the completion.
bool CompleteJobOfKey(int book, int bday, const std::function<void()> &started = {});
// Futile (PrefEnableFutile): asks the futile reason at a screen point, marks
// the job futile and, once accepted, stores the "FUT" note; an error message
// when the note fails.
void MarkJobFutile(const TListJob &job, QPoint at);

#pragma once
// Dialogs of higher layers that the despatch commands open: the job-modify
// dialog, the extra-charges notification, the note dialog and the
// completion-time dialog. The program
// entry registers them once the windows exist; until then each call acts as
// if the despatcher had cancelled (false, no note), so the commands run (and
// are tested) without those windows.
//
// The commands pass a copy of the row taken when the command began; the copy
// lives for the duration of the call only.
#include "core/DateHelpers.h"
#include "model/TListJob.h"
#include "model/TNote.h"

#include <QString>

#include <functional>
#include <memory>

class TCommandServices {
public:
    // ---- Registration ----
    // The job-modify dialog (or the site's variant) for the row; true when saved.
    std::function<bool(TListJob &row)> onModifyListJob;
    // The "Notify Customer of Extra Charges" dialog; left and top 0 centre it
    // and caption its cancel button "&Not Now"; true when closed with OK.
    std::function<bool(int left, int top, TListJob &row)> onShowQueryHandleNotifyForJob;
    // The note dialog for a new note of the job (created now by server time,
    // default note code, the despatcher as operator); null when cancelled.
    std::function<std::unique_ptr<TNote>(int book, const QString &customer, const QString &heading)>
        onAddJobNote;
    // The "Set Complete Time" dialog for the row's first delivery stop; the
    // time starts from `when` (0: the server time, or the proof-of-delivery
    // time of a completed row) and holds the chosen date and time on OK.
    std::function<bool(TListJob &row, TDateTime &when)> onGetCompleteTime;

    // ---- Calls ----
    bool ModifyListJob(TListJob &row) const { return onModifyListJob ? onModifyListJob(row) : false; }
    bool ShowQueryHandleNotifyForJob(int left, int top, TListJob &row) const
    {
        return onShowQueryHandleNotifyForJob ? onShowQueryHandleNotifyForJob(left, top, row) : false;
    }
    std::unique_ptr<TNote> AddJobNote(int book, const QString &customer, const QString &heading) const
    {
        return onAddJobNote ? onAddJobNote(book, customer, heading) : nullptr;
    }

    bool GetCompleteTime(TListJob &row, TDateTime &when) const
    {
        return onGetCompleteTime ? onGetCompleteTime(row, when) : false;
    }

    // Forgets every registration (tests, shut-down).
    void clear() { *this = TCommandServices(); }
};

// The one registry of the commands' upward calls.
inline TCommandServices CommandServices;

#pragma once
// Fills the registers with the time, reason and proof-of-delivery dialogs
// of the job times and job status areas: ScreenServices' ready-time,
// advance-time, stop-time, ETD, authority-to-leave, cancel, futile and POD
// entries, and CommandServices' completion-time entry.
void RegisterJobTimeAndStatusDialogs();

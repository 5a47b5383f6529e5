#pragma once
// Actions of the all-allocated list that follow the site's check workflow.

class TListJob;

// Deallocate by the check settings, for the job (book, bday) found again now:
// a finished job is re-opened (status "O") on a check site unless it is
// costed under double checks only, when its costed mark is cleared ("mask"
// "clear"); any other job is de-allocated. False when nothing was done or
// the server refused (said, with the server's reason).
bool AllAllocatedDeallocate(int book, int bday);

// The "mask" "clear" "jobcosted" request for a job (bday as the day number).
// Only "SUCCESS" clears it. No reply or a busy link: "Failed" with the
// reason; anything else: that the mark was not cleared, with the server's
// reason. False in both cases.
bool ClearJobCosted(const TListJob &job);

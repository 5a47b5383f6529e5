#pragma once
// A job list's chosen row and the page. The main window's page (the job
// details) shows the job the despatcher chose last; a job list's chosen row,
// and the strip over it, stand on that job or on none, so that what the
// despatcher reads is what the list's buttons and keys act on. These are the
// tests the list frames share; a list without a main window (one in the
// driver details window, or alone in a test) has no page to agree with; a
// list in a floating window agrees with the main window's page, as docked.
#include "model/TJobKey.h"

class QWidget;
class TFQivDespatch;

// The main window whose page a list agrees with, by the window that hosts
// the list's frame: the main window itself, and the main window too for a
// floating frame window (it opened the window, and drives and broadcasts to
// its frame as to its own); none for any other host (the driver details
// window's list has no page).
TFQivDespatch *PageWindowOf(QWidget *host);
// The job the page shows (none without a main window).
TJobKey PageJob(const TFQivDespatch *main);
// A row chosen on `chosen` agrees with the page: the page shows that job,
// or there is no page.
bool AgreesWithPage(const TFQivDespatch *main, TJobKey chosen);
// When the job a list had chosen leaves the list: whether the list's own
// rule takes the choice to the neighbour it names, the page following it
// there (the despatcher works down the list: it has the focus and the page
// showed the job that left; or there is no page), or the list chooses no
// row and the page keeps its job (a pushed change, or a list the
// despatcher has left, never chooses another job behind the page's back).
bool ChoiceFollowsLeavingJob(const TFQivDespatch *main, TJobKey left, bool listFocused);

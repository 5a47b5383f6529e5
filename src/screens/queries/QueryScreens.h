#pragma once
// The windows of the queries: the query handler dialog, the extra-charges
// notice, the accept/reject dialog for a log-off request query, the
// raise-query dialog and a job's query history. RegisterQueryScreens fills their ScreenServices and CommandServices
// entries.
void RegisterQueryScreens();

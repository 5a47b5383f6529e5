#pragma once
// The windows that answer live queries: the query handler dialog, the
// extra-charges notice and the accept/reject dialog for a log-off request
// query. RegisterQueryScreens fills their ScreenServices and CommandServices
// entries.
void RegisterQueryScreens();

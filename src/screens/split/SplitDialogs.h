#pragma once
// Fills ScreenServices' split entries: the "Split Job" dialog and the
// advanced split dialog for a row and for a job by number.
void RegisterSplitDialogs();

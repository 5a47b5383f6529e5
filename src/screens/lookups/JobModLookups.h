#pragma once
// The look-ups of the job-modify dialogs: the stop suburb picker, the
// customer search, the frequent address search and the cubic dimensions.

// Fills their ScreenServices entries.
void RegisterJobModLookups();

#pragma once
// The short warning sound of refused actions. Every beep is counted, so that
// tests can tell that one sounded; a headless run makes no sound.
#include <functional>

// Sounds the warning beep (the desktop's bell) and counts it.
void Beep();
// Beeps since the start of the run (or since ResetBeepCount).
int BeepCount();
void ResetBeepCount();

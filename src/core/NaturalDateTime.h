#pragma once
// The natural date-time reader behind the ready-time, stop-time, job filter
// and project date boxes: "TOMORROW 1430", "20 MINS", "NEXT FRIDAY", "NOON",
// "5/3 10:30", "050324 0930" and the like. It works on an upper-case copy of
// the text through a fixed sequence of steps, rewriting the text in place;
// the first step that yields a value ends the reading. Relative words count
// from the server's clock (ServerNow).
#include "core/DateHelpers.h"

#include <QString>

// The date-time typed; an empty text gives ServerNow() when emptyIsNow is
// set. Text no step can read gives today's server date at 00:00.
TDateTime ParseNaturalDateTime(const QString &text, bool emptyIsNow);
// The same reading for boxes where a typing mistake must not become a value:
// false, *value untouched, when no step could read the text (where
// ParseNaturalDateTime would give today at 00:00).
bool ReadNaturalDateTime(const QString &text, bool emptyIsNow, TDateTime *value);

// Takes the first occurrence of `word` out of s: at the end of s, or followed
// by a blank (the blank goes too). False, s unchanged, when there is none.
bool TakeWord(QString &s, const QString &word);
// Replaces the first occurrence of `oldText` in s by `newText`.
void ReplaceFirst(QString &s, const QString &oldText, const QString &newText);
// Rewrites runs of digits: four digits at the start or after a blank as a
// time hhmm, six digits as a date ddmmyy (moved to the front), and the first
// two-digit run (while no time was written and s has no "/") as an hour,
// unless it is already part of a time written with ":".
void ExpandDigitRuns(QString &s);
// Digits-date, blank, time; or a time alone. May show the error boxes of
// ParseDateText and ParseTypedTime.
bool ParseTypedDateTime(const QString &text, TDateTime *value);
// A time typed as hhmm, h.mm or in the workstation's time form; 0 when it
// cannot be read, with an error box for some failures.
TDateTime ParseTypedTime(const QString &text);

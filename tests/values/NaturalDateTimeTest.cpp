/*
 * Pins how typed words and digit runs become dates and times. The rewriting steps are tested by
 * themselves first, then the strict typed parser, which reports bad input through a message, and
 * the natural-language one, which falls back to today without one. Results depend on shared
 * globals: the scripted clock, ServerClockOffset, Pref24Hour and UsaSettings. The fixture resets
 * these around each test, but rows after a change inside one test still see it. Expected values
 * are TDateTime numbers, whole days plus a fraction for the time.
 */
#include "ValuesTestSupport.h"

#include "core/NaturalDateTime.h"
#include "platform/MessageDialog.h"

namespace {

// Today is Wednesday 13 March 2024, 09:15:30 on both clocks unless a test
// moves them.
// Runs under an English and a German (comma-decimal) workstation locale.
class NaturalDates : public LocaleValuesTest {};

// A TDateTime counts days, so a minute is 1/1440 of one; now + 5 * Minute moves 09:15:30 to
// 09:20:30.
constexpr double Minute = 1.0 / 1440;

TEST_P(NaturalDates, WordsAndRewrites)
{
    // A word is taken only where it ends at a space or at the end of the text, so MON is not found
    // in MONTH. The space after it goes too, while one before it stays. The start is not bounded:
    // in "XNEXT NEXT" the first "NEXT " is cut out and X joins the second NEXT. A failed take
    // leaves the text as it was.
    struct Take { const char *s; const char *word; bool taken; const char *after; } takes[] = {
        {"NEXT FRIDAY", "FRIDAY", true, "NEXT "},
        {"NEXT FRIDAY", "FRI", false, "NEXT FRIDAY"},
        {"FRI NEXT", "FRI", true, "NEXT"},
        {"LAST MONTH", "MON", false, "LAST MONTH"},
        {"5 MINUTES", "MIN", false, "5 MINUTES"},
        {"5 MINUTES", "MINUTES", true, "5 "},
        {"XNEXT NEXT", "NEXT", true, "XNEXT"},
    };
    for (const auto &c : takes) {
        QString s = QString::fromLatin1(c.s);
        EXPECT_EQ(TakeWord(s, QString::fromLatin1(c.word)), c.taken) << c.s;
        EXPECT_EQ(s, QString::fromLatin1(c.after)) << c.s;
    }
    // ReplaceFirst knows no word limits and changes one occurrence, here the NOON inside
    // AFTERNOON.
    QString s = QStringLiteral("AFTERNOON NOON");
    ReplaceFirst(s, QStringLiteral("NOON"), QStringLiteral("12:00"));
    EXPECT_EQ(s, "AFTER12:00 NOON");

    // Four digits become a time, two digits a whole hour if they can be one (10 but not 45), and
    // six digits a ddmmyy date that moves to the front of the text. Runs of other lengths,
    // impossible values such as 2599 or 310224, and digits joined to a letter stay as typed. Only
    // the first two-digit run is expanded in "10 11 12". The doubled spaces come from the space
    // added after the new text plus the one already there.
    struct Expand { const char *s; bool h24; const char *after; } runs[] = {
        {"1430", true, "14:30 "},
        {"0930", false, "9:30 "},
        {"TOMORROW 1430", true, "TOMORROW 14:30 "},
        {"10 MINS", true, "10:00  MINS"},
        {"45 MINS", true, "45 MINS"},
        {"2599", true, "2599"},
        {"A1430", true, "A1430"},
        {"050324 0930", true, "5/3/2024  09:30 "},
        {"X 050324", true, "5/3/2024  X "},
        {"310224", true, "310224"},
        {"10 11 12", true, "10:00  11 12"},
        {"12345", true, "12345"},
        {"FRI 10:30", true, "FRI 10:30"},   // a time typed with ":" stays as typed
    };
    for (const auto &c : runs) {
        // The preference changes the text written, "09:30" or "9:30", not the time it stands for.
        Pref24Hour = c.h24;
        QString s = QString::fromLatin1(c.s);
        ExpandDigitRuns(s);
        EXPECT_EQ(s, QString::fromLatin1(c.after)) << c.s;
    }
    UsaSettings = true;
    s = QStringLiteral("050324");
    ExpandDigitRuns(s);
    EXPECT_EQ(s, "3/5/2024 ");   // read day first, written month first
}

TEST_P(NaturalDates, TypedTimesAndDates)
{
    ScriptedMessageAnswerer answers;
    // A result of 0 is ambiguous: "0000" is midnight, while "abcd" and "rubbish" give 0 without a
    // message. Seconds are dropped, so 9.30.15 is 09:30. The message tells which part failed, with
    // a capital T in "Time" when the minutes cannot be read.
    struct Case { const char *text; TDateTime want; const char *message; } cases[] = {
        {"0930", EncodeTime(9, 30), ""},
        {"9.30", EncodeTime(9, 30), ""},
        {"9.30.15", EncodeTime(9, 30), ""},
        {"14:30", EncodeTime(14, 30), ""},
        {"0000", 0, ""},
        {"abcd", 0, ""},
        {"rubbish", 0, ""},
        {"", 0, "Date is required"},
        {"2599", 0, "Unknown time format"},
        {"x.30", 0, "Unknown time format"},
        {"9.x", 0, "Unknown Time format"},
        {"25.00", 0, "Unknown time format"},
    };
    for (const auto &c : cases) {
        // Messages pile up in the answerer, so they are cleared to keep one row's message out of
        // the next.
        answers.clear();
        EXPECT_EQ(ParseTypedTime(QString::fromLatin1(c.text)), c.want) << c.text;
        // Joining the messages lets an empty string mean that none was shown, and makes a second
        // one fail the comparison.
        EXPECT_EQ(answers.texts().join(u'|'), QString::fromLatin1(c.message)) << c.text;
    }
    TDateTime v = 0;
    EXPECT_TRUE(ParseTypedDateTime(QStringLiteral("050324 0930"), &v));
    EXPECT_EQ(v, D(2024, 3, 5, 9, 30));
    // A time with no date takes its day from the clock, 13 March.
    EXPECT_TRUE(ParseTypedDateTime(QStringLiteral("1430"), &v));
    EXPECT_EQ(v, D(2024, 3, 13, 14, 30));
    // The strict reader needs a time in digits: a date alone is refused, and so is a time typed
    // with a colon.
    EXPECT_FALSE(ParseTypedDateTime(QStringLiteral("050324"), &v));
    EXPECT_FALSE(ParseTypedDateTime(QStringLiteral("12:30"), &v));
    // An impossible date is reported once and gives no value (not a time
    // on 30 December 1899).
    answers.clear();
    EXPECT_FALSE(ParseTypedDateTime(QStringLiteral("310224 1430"), &v));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unknown date format")});
}

TEST_P(NaturalDates, ParseNaturalDateTime)
{
    ScriptedMessageAnswerer answers;
    const TDateTime now = D(2024, 3, 13, 9, 15, 30);
    // Counts such as "5 mins" keep the seconds of now, while NOW drops them. A weekday name means
    // the first such day from the base date on, that date included: WEDNESDAY is today, and "5/1
    // TUESDAY" starts at Friday 5 January and lands on the 9th. NEXT FRIDAY is the same day as
    // FRI, but LAST WEDNESDAY goes back a full week. Text that no step reads gives today at
    // midnight.
    struct Case { const char *text; TDateTime want; } cases[] = {
        {"", D(2024, 3, 13)},
        {"5 mins", now + 5 * Minute},
        {"-30 MINS", now - 30 * Minute},
        {"45 MINS", now + 45 * Minute},
        {"2 HOURS", now + 120 * Minute},
        {"2 hrs", now + 120 * Minute},
        {"1430", D(2024, 3, 13, 14, 30)},
        {"tomorrow 1430", D(2024, 3, 14, 14, 30)},
        {"TODAY", D(2024, 3, 13)},
        {"YESTERDAY", D(2024, 3, 12)},
        {"NOON", D(2024, 3, 13, 12, 0)},
        {"lunch time", D(2024, 3, 13, 12, 0)},
        {"MORNING", D(2024, 3, 13, 8, 0)},
        {"NOW", D(2024, 3, 13, 9, 15)},
        {"NEXT FRIDAY", D(2024, 3, 15)},
        {"FRI 14:30", D(2024, 3, 15, 14, 30)},
        {"10:30", D(2024, 3, 13, 10, 30)},
        {"2:30 pm", D(2024, 3, 13, 14, 30)},
        {"WEDNESDAY", D(2024, 3, 13)},
        {"LAST WEDNESDAY", D(2024, 3, 6)},
        {"NEXT WEEK", D(2024, 3, 20)},
        {"NEXT FORTNIGHT", D(2024, 3, 27)},
        {"LAST MONTH", D(2024, 2, 13)},
        {"NEXT YEAR", D(2025, 3, 13)},
        {"5/3 10:30", D(2024, 3, 5, 10, 30)},
        {"5/1", D(2024, 1, 5)},
        {"10:30 5/3/2024", D(2024, 3, 5, 10, 30)},
        {"050324 0930", D(2024, 3, 5, 9, 30)},
        {"5/1 TUESDAY", D(2024, 1, 9)},
        {"AFTERNOON", D(2024, 3, 13)},
        {"GIBBERISH", D(2024, 3, 13)},
    };
    // Digit runs are rewritten in the preferred hour style before being read, so both styles must
    // lead to the same value.
    for (bool h24 : {true, false}) {
        Pref24Hour = h24;
        // Adding fractions of a day rounds, hence the tolerance of 1e-9 day, under a tenth of a
        // millisecond.
        for (const auto &c : cases)
            EXPECT_NEAR(ParseNaturalDateTime(QString::fromLatin1(c.text), false), c.want, 1e-9)
                << c.text << " " << DateTimeToYMDText(ParseNaturalDateTime(QString::fromLatin1(c.text), false)).toStdString();
    }
    // With the flag set, blank text means now to the second; without it, the first row above
    // expects midnight today.
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("  "), true), now);
    EXPECT_EQ(answers.count(), 0);

    // On a Friday, LAST FRIDAY is a week back and FRIDAY is today.
    SetClock(QDateTime(QDate(2024, 3, 15), QTime(8, 0)));
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("LAST FRIDAY"), false), D(2024, 3, 8));
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("FRIDAY"), false), D(2024, 3, 15));
    // A month end carries to the last day of a shorter month.
    SetClock(QDateTime(QDate(2024, 3, 31), QTime(8, 0)));
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("LAST MONTH"), false), D(2024, 2, 29));
    // US sites read the date month first.
    UsaSettings = true;
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("3/5 10:30"), false), D(2024, 3, 5, 10, 30));
}

// Boxes that must not turn a typing mistake into a value ask whether any
// step read the text.
TEST_P(NaturalDates, ReadNaturalDateTimeRefusesWhatNoStepReads)
{
    ScriptedMessageAnswerer answers;
    // One unread remainder refuses the whole text: FRIDAY alone would read, "FRIDAY XYZ" does not.
    // Empty text counts as read only when it may mean now.
    struct Case { const char *text; bool emptyIsNow; bool read; TDateTime want; } cases[] = {
        {"1430", false, true, D(2024, 3, 13, 14, 30)},
        {"NEXT FRIDAY", false, true, D(2024, 3, 15)},
        {"FRI 14:30", false, true, D(2024, 3, 15, 14, 30)},
        {"TODAY", false, true, D(2024, 3, 13)},
        {"10 MINS", false, true, D(2024, 3, 13, 9, 25, 30)},
        {"", true, true, D(2024, 3, 13, 9, 15, 30)},
        {"", false, false, 0},
        {"GIBBERISH", false, false, 0},
        {"AFTERNOON", false, false, 0},
        {"FRIDAY XYZ", false, false, 0},
    };
    for (const auto &c : cases) {
        // Starting from 0 matches the value wanted in the refused rows.
        TDateTime v = 0;
        EXPECT_EQ(ReadNaturalDateTime(QString::fromLatin1(c.text), c.emptyIsNow, &v), c.read) << c.text;
        EXPECT_NEAR(v, c.want, 1e-9) << c.text;
    }
}

TEST_P(NaturalDates, RelativeWordsCountFromTheServerClock)
{
    // The server is 3 hours ahead: already Thursday there.
    SetClock(QDateTime(QDate(2024, 3, 13), QTime(22, 0)));
    // The offset is in days, so 3.0 / 24 is three hours. 22:00 on the 13th becomes 01:00 on the
    // 14th, which makes TOMORROW the 15th and "5 MINS" 01:05.
    ServerClockOffset = 3.0 / 24;
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("TOMORROW"), false), D(2024, 3, 15));
    EXPECT_EQ(ParseNaturalDateTime(QStringLiteral("1430"), false), D(2024, 3, 14, 14, 30));
    EXPECT_NEAR(ParseNaturalDateTime(QStringLiteral("5 MINS"), false), D(2024, 3, 14, 1, 5), 1e-9);
    EXPECT_NEAR(ParseNaturalDateTime(QString(), true), D(2024, 3, 14, 1, 0), 1e-9);
}

// Counts of minutes and hours are durations from now, taken before any
// two-digit run is read as an hour; counts of a day or more work too.
TEST_P(NaturalDates, MinuteAndHourCountsAreDurations)
{
    const TDateTime now = D(2024, 3, 13, 9, 15, 30);
    // 10, 12, 20 and 24 look like hours or nearly so, and must still count as amounts. 48 HOURS is
    // 2880 minutes, exactly two days on; -12 HR crosses midnight back to 21:15:30 on the 12th.
    struct Case { const char *text; double minutes; } cases[] = {
        {"10 MINS", 10}, {"12 HOURS", 720}, {"20 MINUTES", 20}, {"48 HOURS", 2880},
        {"5000 MINS", 5000}, {"-12 HR", -720}, {"24 HOUR", 1440},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ParseNaturalDateTime(QString::fromLatin1(c.text), false), now + c.minutes * Minute, 1e-9)
            << c.text;
}

// The TEST_P bodies above run once per locale named here; without this line they would not run.
INSTANTIATE_TEST_SUITE_P(Locales, NaturalDates, ::testing::Values("en_AU", "de_DE"));

} // namespace

/*
 * Checks how dates and times are stored, shown and typed. A date-time is a double that counts days
 * from 30 December 1899 and holds the time of day as its fraction, so 0 is at once the zero day
 * and the answer for empty or unreadable input. The parameterised tests run once for each locale
 * and rely on a workstation clock standing at 13 March 2024, 09:15:30. UsaSettings,
 * PrefTimesDotIsColon, Pref24Hour and ServerClockOffset are shared settings that the helpers read
 * when called, so each has to be set before the call it should affect. The last test compares two
 * decoders with each other and needs no locale.
 */
#include "ValuesTestSupport.h"

#include "core/DateHelpers.h"
#include "platform/MessageDialog.h"

#include <QLineEdit>

#include <limits>
#include <vector>

namespace {

// Every date test runs under an English and a German (comma-decimal)
// workstation locale: the forms must not move.
class Dates : public LocaleValuesTest {};

TEST_P(Dates, EncodeDecodeAndClocks)
{
    // An impossible date such as 29 February 2023 encodes to 0, the same value as the zero day
    // itself, so a caller can't tell the two apart.
    EXPECT_EQ(D(1899, 12, 30), 0);
    EXPECT_EQ(D(1900, 1, 1), 2);
    EXPECT_EQ(D(2024, 3, 5), 45356);
    EXPECT_EQ(D(2023, 2, 29), 0);
    EXPECT_EQ(EncodeTime(12, 0), 0.5);
    // Decoding rounds to the millisecond first.
    const DateTimeParts p = DecodeDateTime(D(2024, 3, 5) + 45000.0 / 86400.0 - 1e-10);
    // 45000 seconds are 12:30:00, and 1e-10 of a day is under 9 microseconds. Cutting instead of
    // rounding would give 12:29:59. The parts are packed as hhmmss, so one comparison covers all
    // three.
    EXPECT_EQ(p.hour * 10000 + p.minute * 100 + p.second, 123000);
    // Rounding up at the end of a day has to carry into the date: 5 March just short of midnight
    // becomes day 6, hour 0, packed as 600.
    const DateTimeParts carry = DecodeDateTime(D(2024, 3, 5) + 0.9999999999);
    EXPECT_EQ(carry.day * 100 + carry.hour, 600);
    // Below zero the whole part counts days back while the fraction still runs forward from
    // midnight: -1.25 is 29 December 1899 at 06:00, not 28 December at 18:00.
    EXPECT_EQ(DecodeDateTime(-1.25).day, 29);
    EXPECT_EQ(DecodeDateTime(-1.25).hour, 6);
    EXPECT_EQ(DayOfWeek(D(2024, 3, 13)), 4);   // Wednesday
    EXPECT_EQ(DayOfWeek(D(1899, 12, 30)), 7);  // Saturday
    // A day that the target month lacks is cut to that month's last day, and the time of day is
    // kept: 31 January plus one month is 29 February at 10:00.
    EXPECT_EQ(IncMonth(D(2024, 1, 31, 10), 1), D(2024, 2, 29, 10));
    EXPECT_EQ(IncMonth(D(2024, 3, 31), -13), D(2023, 2, 28));
    EXPECT_EQ(ToQDateTime(D(2024, 3, 5, 7, 8, 9)), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    EXPECT_EQ(Now(), D(2024, 3, 13, 9, 15, 30));
    // The offset is in days, so 1.0 / 24 puts the server one hour ahead: 09:15:30 here is 10:15:30
    // there.
    ServerClockOffset = 1.0 / 24;
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), ServerNow()), "10:15:30");
    EXPECT_EQ(ServerToday(), D(2024, 3, 13));
    EXPECT_EQ(Today(), D(2024, 3, 13));
}

TEST_P(Dates, DayNumbersAndTheirTexts)
{
    // A day number is (year - 1900) * 10000 + month * 100 + day, so 2024 is written as 124 and 5
    // March becomes 1240305. The time of day is dropped.
    EXPECT_EQ(DayNumber(D(1999, 12, 31)), 991231);
    EXPECT_EQ(DayNumber(D(2024, 3, 5, 23, 59)), 1240305);
    EXPECT_EQ(DayNumberToDate(991231), D(1999, 12, 31));
    EXPECT_EQ(DayNumberToDate(1240229), D(2024, 2, 29));
    EXPECT_EQ(DayNumberToDate(0), 0);
    // The eight-digit yyyymmdd form is not a day number and gives 0 here; YMDIntToDate is the
    // reader for it.
    EXPECT_EQ(DayNumberToDate(20240305), 0);
    EXPECT_EQ(YMDIntToDate(20240305), D(2024, 3, 5));
    EXPECT_EQ(YMDIntToDate(20241305), 0);
    // The text functions, unlike DayNumberToDate, take both the seven-digit and the eight-digit
    // form. UsaSettings swaps day and month in every text but the year-first one.
    for (int n : {1240305, 20240305}) {
        UsaSettings = false;
        EXPECT_EQ(DayNumberText(n), "5/3/2024");
        EXPECT_EQ(DayNumberDashText(n), "5-3-2024");
        EXPECT_EQ(DayNumberYMDText(n), "2024-3-5");
        EXPECT_EQ(DayNumberShortText(n), "5/3");
        UsaSettings = true;
        EXPECT_EQ(DayNumberText(n), "3/5/2024");
        EXPECT_EQ(DayNumberDashText(n), "3-5-2024");
        EXPECT_EQ(DayNumberYMDText(n), "2024-3-5");
        EXPECT_EQ(DayNumberShortText(n), "3/5");
    }
    UsaSettings = false;
    // The short text leaves the year out for 2024, the clock's current year, and writes it for
    // 2023.
    EXPECT_EQ(DayNumberShortText(1230305), "5/3/2023");
}

TEST_P(Dates, DisplayForms)
{
    const TDateTime t = D(2024, 3, 5, 14, 7, 9);
    // The texts are made while this table is built, so they all use the settings in force here,
    // before UsaSettings is switched on below. Zero gives an empty text in the time and duration
    // helpers, which means HHMMTo12HourText can't show midnight. An end before the start, 930 to
    // 900, counts as 0 minutes and does not wrap to the next day.
    struct Case { QString got; const char *want; } cases[] = {
        {DateText(t), "5/03/2024"},
        {DateTextBlank(0), ""},
        {PaddedDateText(t), "05/03/2024"},
        {ISODateText(t), "2024-03-05"},
        {TimeText(t), "14:07"},
        {TimeText(0), ""},
        {DateTimeToYMDText(t), "20240305140709"},
        {DateTimeToYMDText(0), ""},
        {FormatDateTime(QStringLiteral("h:nn am/pm d/m/yy 'at' dd"), t), "2:07 pm 5/3/24 at 05"},
        {FormatDateTime(QStringLiteral("hh:nn AM/PM"), D(2024, 3, 5, 0, 5)), "12:05 AM"},
        {HHMMTo12HourText(0), ""},
        {HHMMTo12HourText(30), "0:30 am"},
        {HHMMTo12HourText(1200), "12:00 pm"},
        {HHMMTo12HourText(1430), "2:30 pm"},
        {TimeAndDurationText(930, 1015), "09:30 (45mins)"},
        {TimeAndDurationText(930, 900), "09:30 (0mins)"},
        {MinsToHMText(0), ""},
        {MinsToHMText(60), "60"},
        {MinsToHMText(61), "1:01"},
        {MinsToDurationText(59), "59 mins"},
        {MinsToDurationText(90), "1.50 hrs"},
        {MinsToDurationText(0), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, QString::fromLatin1(c.want));
    UsaSettings = true;
    EXPECT_EQ(DateText(t), "3/5/2024");
    EXPECT_EQ(PaddedDateText(t), "03/05/2024");
    EXPECT_EQ(YMDTextToDateTime(QStringLiteral("20240305140709")), t);
    // Thirteen characters are enough, with a single digit for the seconds; twelve, without
    // seconds, give 0.
    EXPECT_EQ(YMDTextToDateTime(QStringLiteral("2024030514070")), D(2024, 3, 5, 14, 7));
    EXPECT_EQ(YMDTextToDateTime(QStringLiteral("202403051407")), 0);
    EXPECT_EQ(YMDTextToDateTime(QStringLiteral("2024133514070")), 0);
    EXPECT_EQ(HHMMToTime(1430), EncodeTime(14, 30));
    EXPECT_EQ(HHMMToTime(2460), 0);
    EXPECT_EQ(TimeToHHMM(D(2024, 3, 5, 14, 30, 59)), 1430);
}

TEST_P(Dates, TimeStampBands)
{
    // Today is Wednesday 13 March 2024 on the server's clock.
    const QString day6 = QLocale().dayName(4, QLocale::ShortFormat);   // Thursday 7 March
    // 14 March is a Thursday too, so a bare weekday name can mean tomorrow or six days ago. Seven
    // days back, on 6 March, the text changes to day and month. The expected names are taken from
    // the default locale because they differ between the two runs.
    const QString tomorrow = QLocale().dayName(4, QLocale::ShortFormat);
    struct Case { TDateTime value; bool withDate; QString want; } cases[] = {
        {0, false, QString()},
        {D(2024, 3, 13, 14, 5), false, QStringLiteral("02:05 pm")},
        {D(2024, 3, 13, 14, 5), true, QStringLiteral("02:05 pm  13/3/24")},
        {D(2024, 3, 7, 8, 0), false, QStringLiteral("08:00 am  ") + day6},
        {D(2024, 3, 6, 8, 0), false, QStringLiteral("08:00 am  6/3")},
        {D(2023, 8, 27, 8, 0), false, QStringLiteral("08:00 am  27/8")},      // 199 days
        {D(2023, 8, 26, 8, 0), false, QStringLiteral("08:00 am  26/8/23")},   // 200 days
        {D(2024, 3, 14, 8, 0), false, QStringLiteral("08:00 am  ") + tomorrow},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeStampText(c.value, c.withDate), c.want) << DateTimeToYMDText(c.value).toStdString();
    UsaSettings = true;
    EXPECT_EQ(TimeStampText(D(2024, 3, 6, 8, 0)), "08:00 am  3/6");
    EXPECT_EQ(TimeStampText(D(2023, 8, 26, 8, 0)), "08:00 am  8/26/23");
    EXPECT_EQ(ShortTimeStampText(D(2024, 3, 12, 8, 0)), "3/12 08:00");
    UsaSettings = false;
    EXPECT_EQ(ShortTimeStampText(D(2024, 3, 12, 8, 0)), "12/3 08:00");
    EXPECT_EQ(ShortTimeStampText(D(2024, 3, 13, 8, 0)), "08:00");
    EXPECT_EQ(ShortTimeStampText(0), "");
    // The server's day decides: an hour ahead of the workstation near midnight.
    SetClock(QDateTime(QDate(2024, 3, 13), QTime(23, 30)));
    // The server's clock now reads 00:30 on 14 March, so a stamp of 00:10 that day is from today
    // and shows no date, although the workstation is still on the 13th.
    ServerClockOffset = 1.0 / 24;
    EXPECT_EQ(ShortTimeStampText(D(2024, 3, 14, 0, 10)), "00:10");
}

TEST_P(Dates, SpansAndDurations)
{
    // An end earlier than the start lies on the next day: 22:00 to 02:00 is 240 minutes. An end of
    // 0 means midnight at the close of the day, so 0 to 0 is a full 1440 minutes while 800 to 800
    // is none.
    auto span = [](int a, int b) { return TimeSpanMins(HHMMToTime(a), HHMMToTime(b)); };
    EXPECT_EQ(span(2200, 200), 240);
    EXPECT_EQ(span(800, 0), 960);
    EXPECT_EQ(span(800, 800), 0);
    EXPECT_EQ(span(0, 0), 1440);
    EXPECT_EQ(span(930, 1015), 45);
    // A unit settles how the number is read; without one, a whole number is minutes and a number
    // with a point is hours. PrefTimesDotIsColon affects only the form without a unit: "1.30" is
    // 1.3 hours, 78 minutes, or 1:30, 90 minutes. Hours round to the nearest minute, 2.08 * 60 =
    // 124.8 giving 125, while a fraction of a minute is cut.
    struct Case { const char *text; bool dotIsColon; int want; } cases[] = {
        {"1.50 hrs", false, 90}, {"45 mins", false, 45}, {"1:30", false, 90}, {"90", false, 90},
        {"1.30", false, 78}, {"1.30", true, 90}, {"0.7 hrs", false, 42}, {"", false, 0},
        {"  ", false, 0}, {"abc", false, 0}, {"x hrs", false, 0}, {"1:xx", false, 60},
        {"2.5", false, 150}, {"1.50 hrs", true, 90}, {"45.9 mins", false, 45},
        {"2.08 hrs", false, 125}, {"23.97 hrs", false, 1438},   // nearest minute, see below
    };
    for (const auto &c : cases) {
        PrefTimesDotIsColon = c.dotIsColon;
        EXPECT_EQ(DurationTextToMins(QString::fromLatin1(c.text)), c.want) << c.text;
    }
    PrefTimesDotIsColon = false;
    // Every duration text written reads back to its minutes (taking decimal
    // hours down would turn 125 minutes, "2.08 hrs", into 124).
    for (int mins = 1; mins <= 1500; ++mins)
        EXPECT_EQ(DurationTextToMins(MinsToDurationText(mins)), mins) << mins;
}

TEST_P(Dates, ParseDateText)
{
    ScriptedMessageAnswerer answers;
    // Missing parts come from the clock: "7" is 7 March 2024 and "1704" is 17 April 2024. Short
    // years up to 30 fall in the 2000s and 31 in the 1900s, while three-digit years are added to
    // 1900, so 124 is 2024. UsaSettings puts the month first in the bare-digit forms only. Text
    // such as "abc" or "0" gives 0 without a message.
    struct Case { const char *text; bool usa; TDateTime want; const char *message; } cases[] = {
        {"5/3", false, D(2024, 3, 5), ""},
        {"050324", false, D(2024, 3, 5), ""},
        {"5032024", false, D(2024, 3, 5), ""},
        {"7", false, D(2024, 3, 7), ""},
        {"1704", false, D(2024, 4, 17), ""},
        {"050331", false, D(1931, 3, 5), ""},
        {"050330", false, D(2030, 3, 5), ""},
        {"5.3.2024", false, D(2024, 3, 5), ""},
        {"5-3-124", false, D(2024, 3, 5), ""},
        {"5-3-024", false, D(1924, 3, 5), ""},   // three digits: from 1900
        {"5/3/2024", true, D(2024, 3, 5), ""},   // separated forms are day first
        {"030524", true, D(2024, 3, 5), ""},
        {"03052024", true, D(2024, 3, 5), ""},
        {"0305", true, D(2024, 3, 5), ""},
        {"7", true, 0, "Unknown date format"},
        {"31/2/2024", false, 0, "Unknown date format"},
        {"x/3/2024", false, 0, "Unknown date format"},
        {"5/x/2024", false, 0, "Unknown Date format"},
        {"5/3/20x4", false, 0, "Unknown Date Format"},
        {"abc", false, 0, ""},
        {"0", false, 0, ""},
        {"", false, 0, ""},
        {"  ", false, 0, ""},
    };
    for (const auto &c : cases) {
        UsaSettings = c.usa;
        answers.clear();
        EXPECT_EQ(ParseDateText(QString::fromLatin1(c.text)), c.want) << c.text;
        // Joining the texts makes no message compare as empty and a second message show up as a
        // mismatch. The capitals matter, since the wording differs with the part that fails.
        EXPECT_EQ(answers.texts().join(u'|'), QString::fromLatin1(c.message)) << c.text;
        if (answers.count()) {
            EXPECT_EQ(answers.last().kind, MsgKind::Error);
        }
    }
}

// A two-digit year typed with separators takes the same century as the
// bare-digit forms: 5-3-24 is 2024, not 1924.
TEST_P(Dates, SeparatedTwoDigitYearTakesCenturyRule)
{
    EXPECT_EQ(ParseDateText(QStringLiteral("5-3-24")), D(2024, 3, 5));
    EXPECT_EQ(ParseDateText(QStringLiteral("5/3/31")), D(1931, 3, 5));
    EXPECT_EQ(ParseDateText(QStringLiteral("5.3.5")), D(2005, 3, 5));
}

TEST_P(Dates, ParseTimeTextRewritesTheBox)
{
    ScriptedMessageAnswerer answers;
    QLineEdit box;
    // Accepted input is rewritten in the form Pref24Hour asks for, with seconds dropped; refused
    // input stays as typed. An empty box is accepted as 0, but "0000" is refused.
    struct Case { const char *typed; bool h24; bool ok; TDateTime want; const char *shown; } cases[] = {
        {"930", true, true, EncodeTime(9, 30), "09:30"},
        {"930", false, true, EncodeTime(9, 30), "9:30 am"},
        {"045", true, true, EncodeTime(0, 45), "00:45"},
        {"1430", false, true, EncodeTime(14, 30), "2:30 pm"},
        {" 14:30:59 ", true, true, EncodeTime(14, 30), "14:30"},
        {"2:30 pm", true, true, EncodeTime(14, 30), "14:30"},
        {"12:05am", true, true, EncodeTime(0, 5), "00:05"},
        {"", true, true, 0, ""},
        {"2599", true, false, 0, "2599"},
        {"0000", true, false, 0, "0000"},
        {"25:00", true, false, 0, "25:00"},
        {"noon", true, false, 0, "noon"},
        {"10:353", false, false, 0, "10:353"},
    };
    for (const auto &c : cases) {
        Pref24Hour = c.h24;
        box.setText(QString::fromLatin1(c.typed));
        // 99 is no expected result, so the check fails if the parser leaves the output unset;
        // refused input has to store 0.
        TDateTime t = 99;
        answers.clear();
        EXPECT_EQ(ParseTimeText(&box, &t, true), c.ok) << c.typed;
        EXPECT_EQ(t, c.want) << c.typed;
        EXPECT_EQ(box.text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(answers.count(), c.ok ? 0 : 1) << c.typed;
        if (!c.ok) {
            EXPECT_EQ(answers.last().text, c.h24 ? QStringLiteral("Unknown time format. Try hh:nn")
                                                 : QStringLiteral("Unknown time format. Try h:nn am/pm"))
                << c.typed;
            // The refused text is left fully selected, so the next key typed replaces it.
            EXPECT_EQ(box.selectedText(), box.text());
        }
    }
    box.setText(QStringLiteral("2599"));
    TDateTime t = 1;
    answers.clear();
    // With false as the last argument the same bad text is still refused, but no message is
    // raised.
    EXPECT_FALSE(ParseTimeText(&box, &t, false));
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(TextToTime(QStringLiteral("930")), EncodeTime(9, 30));
    EXPECT_EQ(TextToTime(QStringLiteral("99")), 0);        // two characters: not the shortcut
    EXPECT_EQ(TextToTime(QStringLiteral("059")), EncodeTime(0, 59));
    EXPECT_EQ(TextToTime(QStringLiteral("0060")), 0);
    EXPECT_EQ(TextToTime(QStringLiteral("10:45:30")), EncodeTime(10, 45));
    EXPECT_EQ(TextToTime(QStringLiteral("rubbish")), 0);
}

INSTANTIATE_TEST_SUITE_P(Locales, Dates, ::testing::Values("en_AU", "de_DE"));

} // namespace

TEST(DateHelpers, TimeOfDayIsTheFullDecodesTime)
{
    // The values sit where rounding and range matter: just under midnight, below zero, around the
    // end of the year 9999, and numbers that are no date at all.
    const double values[] = {0.0,     0.5,          45000.0 / 86400.0 - 1e-10, 46000.9999999999,
                             -1.25,   -0.0000001,   46086.99999999,            46086.3750057870,
                             2958465.999999, 2958466.5, -2958467.0, 1e300,
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (const double v : values) {
        const DateTimeParts p = DecodeDateTime(v);
        // Starting from -1 exposes an output that DecodeTime fails to write.
        int h = -1, m = -1, s = -1, ms = -1;
        DecodeTime(v, &h, &m, &s, &ms);
        EXPECT_EQ(std::vector<int>({h, m, s, ms}), std::vector<int>({p.hour, p.minute, p.second, p.msec})) << v;
    }
}

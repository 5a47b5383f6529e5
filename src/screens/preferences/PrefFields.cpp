/*
 * Holds the rules by which preference fields show, read and tidy their values, and the typed
 * access to the settings themselves. A number rule bundles three functions: value to text, text to
 * value, and an optional rewrite when the field is left. A table built on first use maps setting
 * names to field rules, and FieldRule looks up an entry by key, then by family, then falls back to
 * a plain rule. The accessors at the end read and write through the pointer held in each entry, so
 * a change reaches the setting at once.
 */
#include "screens/preferences/PrefFields.h"

#include "core/DateHelpers.h"
#include "core/Money.h"
#include "core/TextHelpers.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"

#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

#include <cmath>

// Accepts an optional sign and 1 to 10 digits and nothing else, not even spaces, so callers trim
// first where they want to allow them.
std::optional<int> ReadWholeNumber(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // Ten digits can still exceed an int: 2147483647 is read, 2147483648 fails here and gives no
    // value.
    const int n = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

namespace {

// ---- number rules ----

// The number as typed; `fallback` for an empty or bad entry.
TNumberRule PlainNumber(double fallback, bool trimmed = false)
{
    // The show function drops any fraction: 7.9 appears as "7".
    return {
        [](double v) { return QString::number(qint64(v)); },
        [fallback, trimmed](const QString &text) -> std::optional<double> {
            // With fallback 0, "12" gives 12 and "12a" gives 0. " 5" gives 5 only when trimming is
            // on, otherwise the fallback.
            const auto n = ReadWholeNumber(trimmed ? text.trimmed() : text);
            return n ? double(*n) : fallback;
        },
        nullptr};
}

// Shown empty for the value that turns the setting off.
TNumberRule EmptyWhen(std::function<bool(double)> blank, double fallback, bool trimmed,
                      bool rewriteTrimmed = false)
{
    // Reading stays that of PlainNumber. For the round trip to hold, the fallback must be a value
    // that `blank` accepts: the field is then shown empty, and empty reads back as that value.
    TNumberRule r = PlainNumber(fallback, trimmed);
    r.show = [blank](double v) { return blank(v) ? QString() : QString::number(qint64(v)); };
    if (rewriteTrimmed)
        r.leave = [](QLineEdit *f) {
            // The text is set only when it differs, so leaving a tidy field causes no needless
            // change.
            if (f->text() != f->text().trimmed())
                f->setText(f->text().trimmed());
        };
    return r;
}

// Leaving the field: the whole number read, or "0".
void LeaveWholeOrZero(QLineEdit *f)
{
    // "+05" becomes "5", and "abc" or an empty field becomes "0".
    const auto n = ReadWholeNumber(f->text());
    f->setText(QString::number(n ? *n : 0));
}

// The workstation's decimal point, but no grouping: a setting's number is
// stored as written, and "1,500" would read back as something else.
QLocale UngroupedLocale()
{
    QLocale l;
    // Omit acts on writing and Reject on reading, so where the comma groups digits "1,500" fails
    // to read instead of turning into 1500.
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

QString NumberText(double v)
{
    // Up to 15 significant digits, without trailing zeros: 2.5 gives "2.5", not a padded number.
    return UngroupedLocale().toString(v, 'g', 15);
}

std::optional<double> ReadNumber(const QString &text)
{
    bool ok = false;
    const double v = UngroupedLocale().toDouble(text.trimmed(), &ok);
    // The locale also reads words such as "inf" and "nan" as numbers; the finite test turns them
    // away.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Delivery window times: read as the time reader reads them.
std::optional<int> ReadClockTime(const QString &text, bool showError)
{
    // The time reader works on a line edit, so it gets a scratch one and the user's own field is
    // not touched.
    QLineEdit scratch;
    scratch.setText(text);
    TDateTime t = 0;
    // Empty text is answered before the reader is called, so it can raise no error message.
    if (text.isEmpty() || !ParseTimeText(&scratch, &t, showError))
        return std::nullopt;
    // The time is a fraction of a day: 0.5625 is 810 minutes, which becomes 13 * 100 + 30 = 1330.
    // Rounding avoids losing a minute to floating point, and the remainder wraps 1440 to 0.
    const int minutes = int(std::lround(t * 24 * 60)) % (24 * 60);
    return minutes / 60 * 100 + minutes % 60;
}

// The 60 applies to text read before the leave rule has run. Once the field has been left, a bad
// entry already says "0" and reads as 0.
const TNumberRule AdvancedNotice{
    [](double v) { return QString::number(qint64(v)); },
    [](const QString &t) -> std::optional<double> {
        const auto n = ReadWholeNumber(t);
        return n ? double(*n) : 60.0;
    },
    LeaveWholeOrZero};

const TNumberRule AdvancedSortMins{
    [](double v) { return QString::number(qint64(v)); },
    [](const QString &t) -> std::optional<double> {
        const auto n = ReadWholeNumber(t);
        return n ? double(*n) : 0.0;
    },
    LeaveWholeOrZero};

bool IsNotApplicable(const QString &t)
{
    return t.trimmed().compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

// 0 and "N/A" stand for each other here, in showing, reading and leaving.
const TNumberRule LatePUDefault{
    [](double v) { return v == 0 ? QStringLiteral("N/A") : QString::number(qint64(v)); },
    [](const QString &t) -> std::optional<double> {
        const QString s = t.trimmed();
        // An empty field yields no value at all, whereas text that is not a number yields 0.
        if (s.isEmpty())
            return std::nullopt;
        if (IsNotApplicable(s))
            return 0.0;
        const auto n = ReadWholeNumber(s);
        return n ? double(*n) : 0.0;
    },
    [](QLineEdit *f) {
        // Any spelling of "N/A" stays as typed, for example "n/a", since reading ignores case.
        if (IsNotApplicable(f->text()))
            return;
        const auto n = ReadWholeNumber(f->text().trimmed());
        // A typed "0", an empty field and a bad entry all turn into "N/A"; "015" turns into "15".
        f->setText(n && *n != 0 ? QString::number(*n) : QStringLiteral("N/A"));
    }};

// A negative entry is read as typed, but on the next showing it appears empty just like 0.
const TNumberRule CheckMinutes = EmptyWhen([](double v) { return v <= 0; }, 0, true);
const TNumberRule PositiveOrEmpty = EmptyWhen([](double v) { return v <= 0; }, 0, false);
// 9999 is the off value: it is shown as an empty field, and an empty or bad entry reads back as
// 9999.
const TNumberRule DriverMinutes = EmptyWhen([](double v) { return v == 9999; }, 9999, false);
// Here -9999 is the off value, so 0 and other negative numbers are shown as they are. Outer spaces
// are accepted and removed on leaving.
const TNumberRule UnallocatedMinutes =
    EmptyWhen([](double v) { return v == -9999; }, -9999, true, true);

// Any negative value shows as empty and an empty field reads as -1, which leaves 0 as a limit of
// its own, shown as "0".
const TNumberRule ManAddAllLimit{
    [](double v) { return v < 0 ? QString() : QString::number(qint64(v)); },
    [](const QString &t) -> std::optional<double> {
        const auto n = ReadWholeNumber(t);
        return n ? double(*n) : -1.0;
    },
    nullptr}; // its leave rule keeps the focus: the dialog runs it (ManAddAllLimitExit)

const TNumberRule DeliveryWindowLength{
    [](double v) { return QString::number(qint64(v)); },
    [](const QString &t) -> std::optional<double> {
        const auto n = ReadWholeNumber(t);
        return n ? double(*n) : 0.0;
    },
    LeaveWholeOrZero};

const TNumberRule DeliveryWindowTime{
    [](double v) { return HHMMTo12HourText(int(v)); },
    [](const QString &t) -> std::optional<double> {
        // Reading for storage stays silent, and a time that cannot be read becomes 0, the same
        // number as midnight.
        const auto hhmm = ReadClockTime(t, false);
        return hhmm ? double(*hhmm) : 0.0;
    },
    [](QLineEdit *f) {
        // Leaving the field is where the time reader is asked to show its error. On failure the
        // text stays as typed, so the user can correct it.
        const auto hhmm = ReadClockTime(f->text(), true);
        if (hhmm)
            f->setText(HHMMTo12HourText(*hhmm));
    }};

// GstDivisor below copies the show and leave functions from this object while the constants are
// initialised, so this one has to stay defined above it.
const TNumberRule GstMoney{
    [](double v) { return MoneyText(Money::FromDouble(v)); },
    [](const QString &t) -> std::optional<double> { return MoneyTextToCurr(t).ToDouble(); },
    [](QLineEdit *f) {
        if (f->text().isEmpty())
            return;
        const Money m = MoneyTextToCurr(f->text());
        // An amount of zero empties the field instead of showing a zero amount.
        f->setText(m.IsZero() ? QString() : MoneyText(m));
    }};

// A tax divisor of 0 or less would divide prices by nothing: OK stores the
// default 11, as the settings load does.
const TNumberRule GstDivisor{
    GstMoney.show,
    [](const QString &t) -> std::optional<double> {
        // An entry of -2 is stored as 11 and 10 stays 10. The text in the field is not changed by
        // this; only the value read from it is.
        const double v = MoneyTextToCurr(t).ToDouble();
        return v <= 0 ? 11.0 : v;
    },
    GstMoney.leave};

const TNumberRule OverWeightTrigger{
    [](double v) { return std::isfinite(v) ? NumberText(v) : QStringLiteral("0"); },
    [](const QString &t) -> std::optional<double> {
        // The sign is dropped, so "-20" reads as 20. Unreadable text gives 0, matching the "0"
        // that the leave rule writes.
        const auto v = ReadNumber(t);
        return v ? std::fabs(*v) : 0.0;
    },
    [](QLineEdit *f) {
        const auto v = ReadNumber(f->text());
        f->setText(v ? NumberText(std::fabs(*v)) : QStringLiteral("0"));
    }};

const TNumberRule DefaultNumber = PlainNumber(0);

TFieldRule Number(const TNumberRule &rule)
{
    TFieldRule r;
    // Only the address is kept, so the rule must outlive the table. The constants above do; a
    // temporary passed here would leave a dangling pointer.
    r.number = &rule;
    return r;
}

TFieldRule MaxLength(int n)
{
    TFieldRule r;
    r.maxLength = n;
    return r;
}

TFieldRule Control(TFieldControl c, QStringList items = {}, bool firstWhenAbsent = false)
{
    TFieldRule r;
    r.control = c;
    r.items = std::move(items);
    r.firstWhenAbsent = firstWhenAbsent;
    return r;
}

const QHash<QString, TFieldRule> &Rules()
{
    // Built once at the first call and not changed afterwards, which is what lets FieldRule hand
    // out references into the table.
    static const QHash<QString, TFieldRule> rules = [] {
        QHash<QString, TFieldRule> h;
        h.insert(QStringLiteral("PrefAdvancedNotice"), Number(AdvancedNotice));
        h.insert(QStringLiteral("PrefAdvancedSortMins"), Number(AdvancedSortMins));
        h.insert(QStringLiteral("PrefLatePUDefault"), Number(LatePUDefault));
        h.insert(QStringLiteral("PrefCheckMinutesOnAllocation"), Number(CheckMinutes));
        h.insert(QStringLiteral("PrefMinPieces"), Number(PositiveOrEmpty));
        h.insert(QStringLiteral("PrefMinWeight"), Number(PositiveOrEmpty));
        h.insert(QStringLiteral("PrefDriverGrayMin"), Number(DriverMinutes));
        h.insert(QStringLiteral("PrefDriverBlackMin"), Number(DriverMinutes));
        h.insert(QStringLiteral("PrefUnallocatedMin1"), Number(UnallocatedMinutes));
        h.insert(QStringLiteral("PrefUnallocatedMin2"), Number(UnallocatedMinutes));
        h.insert(QStringLiteral("PrefManAddAllLimit"), Number(ManAddAllLimit));
        h.insert(QStringLiteral("PrefManifestDefaultDeliveryWindow"), Number(DeliveryWindowLength));
        h.insert(QStringLiteral("PrefManifestDefaultStart"), Number(DeliveryWindowTime));
        h.insert(QStringLiteral("PrefManifestDefaultFinish"), Number(DeliveryWindowTime));
        h.insert(QStringLiteral("PrefGSTDivisor"), Number(GstDivisor));
        h.insert(QStringLiteral("PrefGSTValue"), Number(GstMoney));
        h.insert(QStringLiteral("PrefOverWeightTrigger"), Number(OverWeightTrigger));

        const QStringList mapColours{"Green", "Blue", "White", "Yellow", "Magenta", "Cyan", "Orange", "Pink"};
        // For group 1 this adds PrefVehicleMapColour1 and PrefVehicleType1a to PrefVehicleType1d,
        // and likewise up to group 5.
        for (int g = 1; g <= 5; ++g) {
            h.insert(QStringLiteral("PrefVehicleMapColour%1").arg(g),
                     Control(TFieldControl::NamePicker, mapColours));
            for (const char c : {'a', 'b', 'c', 'd'})
                h.insert(QStringLiteral("PrefVehicleType%1%2").arg(g).arg(QLatin1Char(c)),
                         Control(TFieldControl::VehiclePicker));
        }
        h.insert(QStringLiteral("PrefVehicleColourType"), Control(TFieldControl::VehiclePicker));
        // The one picker here that sets firstWhenAbsent, so the order of its names matters: "Blue"
        // has to stay first to remain the first item.
        h.insert(QStringLiteral("PrefDriverVacantColour"),
                 Control(TFieldControl::NamePicker,
                         {"Blue", "White", "Yellow", "Magenta", "Cyan", "Orange", "Pink"}, true));
        h.insert(QStringLiteral("PrefHighlightState"),
                 Control(TFieldControl::NamePicker,
                         {"QLD", "NSW", "ACT", "VIC", "SA", "WA", "NT", "TAS"}));
        h.insert(QStringLiteral("PrefDefaultDriverSplit"),
                 Control(TFieldControl::ListPicker,
                         {"Manual Split", "Even Split (50/50)", "Local -> Remote (30/70)",
                          "Remote -> Local (70/30)", "Local -> Remote (20/80)",
                          "Remote -> Local (80/20)"}));
        h.insert(QStringLiteral("PrefSMSFormat"), Control(TFieldControl::MultiLine));
        h.insert(QStringLiteral("PrefSMSOnto"), Control(TFieldControl::MultiLine));
        h.insert(QStringLiteral("PrefDJSDelayTimes"), Control(TFieldControl::Custom));
        h.insert(QStringLiteral("PrefManifestServArea"), Control(TFieldControl::Custom));

        TFieldRule ignore;
        // Splitting and joining again on leaving puts the list into the one form SplitCommaList
        // yields, with bare commas between the parts.
        ignore.leave = [](QLineEdit *f) { f->setText(SplitCommaList(f->text()).join(QLatin1Char(','))); };
        h.insert(QStringLiteral("PrefMapIgnoreServices"), ignore);
        h.insert(QStringLiteral("PrefCustomNoteHighlightCode"), MaxLength(3));
        h.insert(QStringLiteral("PrefLabelHeading1"), MaxLength(50));
        h.insert(QStringLiteral("PrefLabelHeading2"), MaxLength(50));
        for (const char *k : {"PrefMobileRcv", "PrefMobileAck", "PrefMobileEnroute", "PrefMobilePup",
                              "PrefMobileDrp", "PrefMobileAPup", "PrefMobileADrp", "PrefMobileDPup",
                              "PrefMobileDDrp", "PrefMobileFinished"})
            h.insert(QLatin1String(k), MaxLength(3));
        // The SMS job messages of keys F8..F12 are not on the page; they keep
        // the values the file holds.
        for (int n = 8; n <= 12; ++n)
            h.insert(QStringLiteral("PrefSMSJMsg%1").arg(n), Control(TFieldControl::Hidden));
        return h;
    }();
    return rules;
}

} // namespace

const TFieldRule &FieldRule(const TPrefEntry &entry)
{
    // Every entry without a rule of its own shares this one: whole numbers, with 0 for an empty or
    // bad entry.
    static const TFieldRule plain = [] {
        TFieldRule r;
        r.number = &DefaultNumber;
        return r;
    }();
    const auto &rules = Rules();
    // The entry's own key goes first, so a single member of a family can have a rule that differs
    // from the family's.
    auto it = rules.constFind(entry.key);
    if (it != rules.constEnd())
        return *it;
    if (!entry.family.isEmpty()) {
        it = rules.constFind(entry.family);
        if (it != rules.constEnd())
            return *it;
    }
    return plain;
}

// ---- values ----

double PrefNumber(const TPrefEntry &entry)
{
    // The entry holds a pointer to one of several types. A flag counts as a number, 1 or 0, and a
    // text setting gives 0.
    return std::visit(
        [](auto *p) -> double {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_arithmetic_v<T>)
                return double(*p);
            else
                return 0;
        },
        entry.value);
}

void SetPrefNumber(const TPrefEntry &entry, double value)
{
    // The entry is const, but the setting its pointer leads to is not, and that is what changes.
    // For a text setting no branch applies and nothing is written.
    std::visit(
        [value](auto *p) {
            using T = std::remove_pointer_t<decltype(p)>;
            // Flags are tested first because bool is an integral type too: rounding would turn 0.4
            // into false, whereas here any non-zero value is true. Whole-number settings are
            // rounded, so 2.6 is stored as 3.
            if constexpr (std::is_same_v<T, bool>)
                *p = value != 0;
            else if constexpr (std::is_integral_v<T>)
                *p = T(std::llround(value));
            else if constexpr (std::is_floating_point_v<T>)
                *p = T(value);
        },
        entry.value);
}

bool PrefFlag(const TPrefEntry &entry)
{
    // An entry of another type reads as false. The pointer inside a flag entry is followed without
    // a test, so it must not be null.
    const auto *p = std::get_if<bool *>(&entry.value);
    return p && **p;
}

void SetPrefFlag(const TPrefEntry &entry, bool value)
{
    // Does nothing for an entry that is not a flag, so a wrong pairing of field and setting leaves
    // the setting as it was.
    if (auto *p = std::get_if<bool *>(&entry.value))
        **p = value;
}

QString PrefText(const TPrefEntry &entry)
{
    // Gives an empty text for numbers and flags, which a caller cannot tell from a text setting
    // that is empty.
    const auto *p = std::get_if<QString *>(&entry.value);
    return p ? **p : QString();
}

void SetPrefText(const TPrefEntry &entry, const QString &text)
{
    // The text is stored exactly as given; length limits and tidying belong to the field rules.
    if (auto *p = std::get_if<QString *>(&entry.value))
        **p = text;
}

QStringList SplitStoredLines(const QString &text)
{
    // The pair comes first in the pattern so that CR LF counts as one break. A text of "a", CR LF,
    // "b", CR, "c" gives three lines; with CR tried first, an empty line would appear after "a".
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    // Empty parts are kept, so blank lines survive, and an empty text gives a list with one empty
    // line, not an empty list.
    return text.split(breaks);
}


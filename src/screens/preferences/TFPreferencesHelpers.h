/*
 * Supplies the label and button factories, the conversions between stored values and what the
 * controls show, the list-widget lookups, and the records behind the list editors. The text and
 * time conversions come in pairs, one for each direction, so a change to one needs the same change
 * in its partner. Each record starts with its description and null widget pointers; the Build
 * methods create the widgets, and from then on a pointer that is still null tells the handlers
 * that this editor has no such control.
 */
#pragma once
// Small helpers shared by the units of the preferences dialog.

#include "screens/preferences/TFPreferences.h"
#include "screens/common/MessageWildCards.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/PrefsCaptions.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "core/UserPermissions.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/preferences/PrefFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {


constexpr int HighlightedServicesPage = 9;
constexpr int HighlightedVehiclesPage = 10;
constexpr int HighlightedCustomersPage = 12;
constexpr int ManifestGenerationPage = 8;
constexpr int RadioChannelsPage = 7;
constexpr int DriverRemindersPage = 13;
constexpr int LabelTag = 14; // theme colour of labels

inline QLabel *WrappedLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Puts the first line of `caption` level with the middle of `control` (the
// top of a control taller than two lines).
inline void OnFirstLine(QWidget *control, QLabel *caption)
{
    const int line = caption->fontMetrics().height();
    const int high = control->sizeHint().height();
    // With a text line of 16 pixels, a control 24 high gives the caption a top margin of (24 - 16)
    // / 2 = 4. One of 80 counts as multi-line and gets the fixed 4, while one lower than the text
    // is raised to the line height instead.
    if (high > 2 * line)
        caption->setContentsMargins(0, 4, 0, 0);
    else if (high >= line)
        caption->setContentsMargins(0, (high - line) / 2, 0, 0);
    else
        control->setMinimumHeight(line);
}

inline QPushButton *Button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // In a dialog a push button is auto-default unless told otherwise, so Enter in an edit field
    // could press it.
    b->setAutoDefault(false);
    return b;
}

// Stored multi-line text shown in a box, and the box's text as stored (lines
// joined by CR LF, no break after the last line).
inline QString LinesForBox(const QString &stored)
{
    return SplitStoredLines(stored).join(QLatin1Char('\n'));
}

inline QString LinesFromBox(const QPlainTextEdit *box)
{
    return box->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
}

inline TDateTime TimeOfQTime(const QTime &t)
{
    // The integer division drops the milliseconds before the seconds become a fraction of a day:
    // 06:00 is 21600 s, stored as 0.25.
    return t.msecsSinceStartOfDay() / 1000 / 86400.0;
}

inline QTime QTimeOf(TDateTime value)
{
    // Only the fraction of the day counts, so a date in front of it is ignored: 2.25 and 0.25 both
    // give 06:00.
    double frac = value - std::floor(value);
    // Rounding can reach 86400 just before midnight; the remainder turns that into 00:00, as it
    // would otherwise lie outside the day.
    const int secs = int(std::lround(frac * 86400)) % 86400;
    return QTime(0, 0).addSecs(secs);
}

inline QString DelayText(int minutes)
{
    // 125 gives "2 hours 5 minutes", 60 gives "1 hour", and 0 gives an empty text because a zero
    // part is left out.
    const int h = minutes / 60;
    const int m = minutes % 60;
    QString t;
    if (h > 0)
        t = QString::number(h) + (h == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    if (m > 0) {
        if (!t.isEmpty())
            t += QLatin1Char(' ');
        t += QString::number(m) + (m == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    }
    return t;
}

inline bool ValidUserName(const QString &name)
{
    // The + refuses an empty name, and blanks, punctuation and accented letters fail as well.
    static const QRegularExpression ok(QStringLiteral("^[0-9A-Za-z]+$"));
    return ok.match(name).hasMatch();
}

// The job-field page fills its picker from this list and keeps the chosen position with each rule,
// so the order matters. JobFieldColumn has the same order and differs only in the wording of the
// two address entries.
const QStringList JobFieldNames{"Reference 1", "Reference 2", "Caller", "Own No.",
                                "From Address Instructions", "To Address Instructions",
                                "From State", "Notecode"};
const QStringList JobFieldColumn{"Reference 1", "Reference 2", "Caller", "Own No.",
                                 "From Address", "To Address", "From State", "Notecode"};

// The row of a list widget whose text equals `text` ignoring letter case; -1.
inline int FindRow(const QListWidget *list, const QString &text, int skip = -1)
{
    // `skip` leaves one row out, so a row being edited does not count as its own duplicate.
    for (int i = 0; i < list->count(); ++i)
        if (i != skip && list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

inline QStringList Rows(const QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

inline QListWidgetItem *CheckItem(const QString &text, bool ticked, QListWidget *list)
{
    // Giving the list to the constructor appends the item and makes the list its owner. The flags
    // and tick are set afterwards, so a slot already connected to itemChanged runs during filling
    // too.
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The default of a colour setting.
inline TColor DefaultColour(const TPrefEntry &e)
{
    // get_if gives null when the default is not held as an int, and the setting then counts as
    // having no colour.
    const int *v = std::get_if<int>(&e.defaultValue);
    return v ? TColor(*v) : PrefNoColour;
}

// Settings whose check boxes exclude each other.
const QList<QPair<QString, QString>> ExcludingFlags{
    {QStringLiteral("PrefManShowSMSNumber"), QStringLiteral("PrefManShowSMSandOwnNumber")}};

}  // namespace

// The dialog's list editors and highlight pages.
struct TFPreferences::CodeList {
    int page;
    QString key;
    QString label;
    QStringList *setting;
    // 0 sets no limit.
    int maxLength = 0;
    bool alwaysEmpty = false;
    // True builds `picker` in place of `entry`; just one of the two exists, and CodeListAdd goes
    // by which.
    bool vehicleNames = false;
    QListWidget *list = nullptr;
    QLineEdit *entry = nullptr;
    QComboBox *picker = nullptr;
};

struct TFPreferences::NameList {
    enum Kind { Admins, Services, Drivers };
    int page;
    QString key;
    QString heading;
    QString fieldLabel;
    QStringList *setting;
    // Decides how names are trimmed, when the field is cleared and what a deletion asks for.
    Kind kind;
    QListWidget *list = nullptr;
    QLineEdit *field = nullptr;
};

struct TFPreferences::HighlightPage {
    int page;
    QString key;
    QString codeLabel;
    THighlightList *setting;
    THighlightService::TForm form;
    QListWidget *list = nullptr;
    QLineEdit *code = nullptr;
    TColourBox *colour = nullptr;
    TColourBox *lineColour = nullptr;
    QCheckBox *bold = nullptr;
    QCheckBox *italic = nullptr;
    QLineEdit *grouping = nullptr;
    QLineEdit *minutes = nullptr;
    // Runs parallel to `list`: row n of the widget shows the code of rows[n], so both must be
    // added to and erased from together.
    std::vector<std::shared_ptr<THighlightService>> rows = {};

    // These four decide which optional controls BuildHighlightPage creates; the handlers then test
    // the pointers, not the form.
    bool hasLine() const { return form == THighlightService::ServiceForm || form == THighlightService::CustomerForm; }
    bool hasFont() const { return form != THighlightService::NoteForm; }
    bool hasGrouping() const { return hasLine(); }
    bool hasMinutes() const { return form == THighlightService::ServiceForm; }
};

#include "core/Themes.h"

#include "core/Globals.h"
#include "core/PlainLabels.h"
#include "platform/ColourContrast.h"
#include "platform/DownloadProgress.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QApplication>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVariant>

#include <algorithm>
#include <initializer_list>

QList<std::shared_ptr<TDespatchTheme>> ThemeList;

namespace {

const char *const kTagProperty = "Tag";

void setAll(TDespatchTheme &t, std::initializer_list<int> indices, TColor colour)
{
    for (int i : indices)
        t.colours[i] = colour;
}

// Roles shared by both themes with the colours that differ per theme.
struct ThemeValues {
    TColor window, cont1, cont12, cont21, cont30, cont48, cont57;
    TColor textOf12, labelText, inputBack, inputText;
    TColor gridBack, gridText, gridFixed, lmdBack, lmdText, colour107, colour108;
};

std::shared_ptr<TDespatchTheme> makeTheme(const QString &name, const ThemeValues &v)
{
    auto t = std::make_shared<TDespatchTheme>();
    t->Name = name;
    t->colours.fill(clNone);
    const TColor white = RgbToColor(0xFFFFFF);
    const TColor black = RgbToColor(0x000000);

    t->colours[0] = v.window;
    t->colours[1] = v.cont1;
    t->colours[12] = v.cont12;
    setAll(*t, {21, 39}, v.cont21);
    t->colours[30] = v.cont30;
    setAll(*t, {48, 86}, v.cont48);
    t->colours[57] = v.cont57;
    setAll(*t, {2, 31}, white);
    setAll(*t, {13, 22, 40, 49, 58, 87}, v.textOf12);
    setAll(*t, {3, 4, 5, 32, 33, 34}, white);
    setAll(*t, {14, 15, 16, 23, 24, 25, 41, 42, 43, 51, 52, 59, 60, 61, 66, 67, 68, 88, 89, 90},
           v.labelText);
    t->colours[50] = black;
    setAll(*t, {6, 8, 10, 17, 19, 26, 28, 35, 37, 44, 46, 53, 55, 62, 64, 91, 93, 95}, v.inputBack);
    setAll(*t, {7, 9, 11, 18, 20, 27, 29, 36, 38, 45, 47, 54, 56, 63, 65, 92, 94, 96}, v.inputText);
    t->colours[102] = RgbToColor(0xFFFBF0);
    t->colours[103] = black;
    setAll(*t, {69, 71, 73, 75}, black);
    setAll(*t, {70, 72, 74, 76}, black);
    setAll(*t, {77, 80, 83}, v.gridBack);
    setAll(*t, {78, 81, 84}, v.gridText);
    setAll(*t, {79, 82, 85}, v.gridFixed);
    setAll(*t, {97, 98, 99}, white);
    t->colours[100] = v.lmdBack;
    t->colours[101] = v.lmdText;
    t->colours[104] = RgbToColor(0xA6CAF0);
    t->colours[105] = black;
    t->colours[106] = RgbToColor(0x35F2E9);
    t->colours[107] = v.colour107;
    t->colours[108] = v.colour108;
    return t;
}

bool inList(int t, std::initializer_list<int> list)
{
    for (int i : list)
        if (i == t)
            return true;
    return false;
}

const std::initializer_list<int> kContainerTags = {1, 12, 21, 30, 39, 48, 57, 86};
const std::initializer_list<int> kLabelTags = {3,  4,  5,  14, 15, 16, 23, 24, 25, 32, 33, 34, 41, 42,
                                               43, 50, 51, 52, 59, 60, 61, 66, 67, 68, 88, 89, 90};
const std::initializer_list<int> kInputTags = {6,  8,  10, 17, 19, 26, 28, 35, 37, 44,
                                               46, 53, 55, 62, 64, 91, 93, 95, 102};
const std::initializer_list<int> kButtonTags = {69, 71, 73, 75};
const std::initializer_list<int> kGridTags = {77, 80, 83};

void setColour(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    if (!c.isValid())
        return;
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

void setBackground(QWidget *w, const QColor &c)
{
    if (!c.isValid())
        return;
    setColour(w, QPalette::Window, c);
    w->setAutoFillBackground(true);
}

// A scroll box shows its colour through its viewport too.
void setScrollBoxBackground(QScrollArea *scroll, const QColor &c)
{
    setBackground(scroll, c);
    if (scroll->viewport())
        setBackground(scroll->viewport(), c);
}

void setInputColours(QWidget *w, const QColor &back, const QColor &text)
{
    setColour(w, QPalette::Base, back);
    setColour(w, QPalette::Text, text);
    // A hint shown while the box is empty ("Choose a service area") in a
    // shade between the text and the ground that still reads: the toolkit's
    // own grey hardly shows on a dark box.
    if (back.isValid() && text.isValid())
        setColour(w, QPalette::PlaceholderText,
                  QColor((text.red() * 7 + back.red() * 3) / 10, (text.green() * 7 + back.green() * 3) / 10,
                         (text.blue() * 7 + back.blue() * 3) / 10));
}

// A grid's heading row in the theme's heading colour, its captions in an
// ink that reads on it.
void setHeadingColours(QHeaderView *h, const QColor &heading, const QColor &text)
{
    if (!h || !heading.isValid())
        return;
    QPalette p = h->palette();
    p.setColor(QPalette::Button, heading);
    p.setColor(QPalette::Window, heading);
    if (text.isValid())
        p.setColor(QPalette::ButtonText, text);
    h->setPalette(p);
}

bool isMemo(const QWidget *w);

// Forms, frames and panels: windows, QFrame panels and the program's own
// widget classes; never Qt's internal helper widgets, nor a grid, list or
// memo of the program's own class (a list, whatever class draws it). A plain
// QWidget is a panel only when it was given a Tag: untagged ones merely hold
// a layout and stay transparent, showing the colour of what they sit on.
bool isContainer(const QWidget *w, bool tagged)
{
    if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QAbstractItemView *>(w) || isMemo(w))
        return false;
    if (w->isWindow())
        return true;
    const char *cls = w->metaObject()->className();
    if (qstrcmp(cls, "QFrame") == 0)
        return true;
    if (qstrcmp(cls, "QWidget") == 0)
        return tagged;
    // A button of the program's own paints its own face: no ground to fill.
    if (qobject_cast<const QAbstractButton *>(w))
        return false;
    return cls[0] != 'Q';
}

bool isCheckList(const QWidget *w)
{
    return qobject_cast<const QListWidget *>(w) && w->property("checkList").toBool();
}

bool isShape(const QWidget *w)
{
    return w->property("shape").toBool();
}

bool isPlainListBox(const QWidget *w)
{
    return qobject_cast<const QListView *>(w) && !isCheckList(w);
}

bool isMemo(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// Marks a list the theme has coloured (its palette is the theme's, not its
// owner's).
const char *const kThemeListColours = "themeListColours";
// Marks a flat tool button the theme has coloured.
const char *const kThemeFlatButton = "themeFlatButton";

// A grid, list, tree view or memo with no Tag whose palette the theme may set:
// one its owner never gave a palette, or one the theme coloured before.
bool isUntaggedList(const QWidget *w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QHeaderView *>(w))
        return false;
    if (!qobject_cast<const QAbstractItemView *>(w) && !isMemo(w))
        return false;
    return !w->testAttribute(Qt::WA_SetPalette) || w->property(kThemeListColours).toBool();
}

// Marks an input the theme has coloured.
const char *const kThemeInputColours = "themeInputColours";

// An edit box, spin box or drop-down list with no Tag whose palette the theme
// may set: one its owner never gave a palette, or one the theme coloured
// before; never the editor inside a spin box or drop-down list.
bool isUntaggedInput(const QWidget *w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return false;
    if (!qobject_cast<const QLineEdit *>(w) && !qobject_cast<const QAbstractSpinBox *>(w)
        && !qobject_cast<const QComboBox *>(w))
        return false;
    if (qobject_cast<const QLineEdit *>(w) && w->parentWidget()
        && (qobject_cast<const QComboBox *>(w->parentWidget()) || qobject_cast<const QAbstractSpinBox *>(w->parentWidget())))
        return false;
    return !w->testAttribute(Qt::WA_SetPalette) || w->property(kThemeInputColours).toBool();
}

void setListColours(QWidget *w, const QColor &back, const QColor &text, const QColor &heading)
{
    if (!back.isValid() || !text.isValid())
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Text, text);
    // The other rows of a striped list: a shade off the list's colour.
    p.setColor(QPalette::AlternateBase, back.lightness() < 128 ? back.lighter(125) : back.darker(106));
    w->setPalette(p);
    w->setProperty(kThemeListColours, true);
    if (auto *table = qobject_cast<QTableView *>(w)) {
        for (QHeaderView *h : {table->horizontalHeader(), table->verticalHeader()})
            setHeadingColours(h, heading, text);
    } else if (auto *tree = qobject_cast<QTreeView *>(w)) {
        setHeadingColours(tree->header(), heading, text);
    }
}

} // namespace

void BuildThemeList()
{
    ThemeList.clear();
    ThemeValues dark{};
    dark.window = RgbToColor(0x4F5E6B);
    dark.cont1 = RgbToColor(0x424F59);
    dark.cont12 = RgbToColor(0x3A454E);
    dark.cont21 = RgbToColor(0x4F5E6B);
    dark.cont30 = RgbToColor(0x4F5E6B);
    dark.cont48 = RgbToColor(0x424F59);
    dark.cont57 = RgbToColor(0x424F59);
    dark.textOf12 = RgbToColor(0xFFFFFF);
    dark.labelText = RgbToColor(0xFFFFFF);
    dark.inputBack = RgbToColor(0x2D2F32);
    dark.inputText = RgbToColor(0xFFFFFF);
    dark.gridBack = RgbToColor(0x2D2F32);
    dark.gridText = RgbToColor(0xFFFFFF);
    dark.gridFixed = RgbToColor(0x36414A);
    dark.lmdBack = RgbToColor(0x2D2F32);
    dark.lmdText = RgbToColor(0xFFFFFF);
    dark.colour107 = RgbToColor(0x000000);
    dark.colour108 = RgbToColor(0x787878);
    ThemeList.append(makeTheme(QStringLiteral("Dark Mode"), dark));

    ThemeValues classic{};
    classic.window = RgbToColor(0xC2DBF5);
    classic.cont1 = RgbToColor(0x6CA4FF);
    classic.cont12 = RgbToColor(0xC2DBF5);
    classic.cont21 = RgbToColor(0xF2C100);
    classic.cont30 = RgbToColor(0x36414A);
    classic.cont48 = RgbToColor(0xA6CAF0);
    classic.cont57 = clBtnFace;
    classic.textOf12 = RgbToColor(0x000000);
    classic.labelText = RgbToColor(0x000000);
    classic.inputBack = RgbToColor(0xFFFFFF);
    classic.inputText = RgbToColor(0x000000);
    classic.gridBack = RgbToColor(0xFFFFFF);
    classic.gridText = RgbToColor(0x000000);
    classic.gridFixed = RgbToColor(0xA6CAF0);
    classic.lmdBack = RgbToColor(0xFFFFFF);
    classic.lmdText = RgbToColor(0x000000);
    classic.colour107 = RgbToColor(0xB9B9B9);
    classic.colour108 = RgbToColor(0xD2D2D2);
    ThemeList.append(makeTheme(QStringLiteral("Classic"), classic));
}

const TDespatchTheme &CurrentDespatchTheme()
{
    if (ThemeList.size() < 2)
        BuildThemeList();
    const int index = CurrentTheme >= 0 && CurrentTheme < ThemeList.size() ? CurrentTheme : 1;
    return *ThemeList.at(index);
}

QColor ThemeColour(int index)
{
    if (index < 0 || index >= ThemeColourCount)
        return QColor();
    return ColorToQColor(CurrentDespatchTheme().colours[index]);
}

void SetTag(QObject *object, int tag)
{
    if (object)
        object->setProperty(kTagProperty, tag);
}

int TagOf(const QObject *object)
{
    return object ? object->property(kTagProperty).toInt() : 0;
}

namespace {

// `a` with a tenth part of `b` for every step of `tenths`.
QColor Blend(const QColor &a, const QColor &b, int tenths)
{
    return QColor((a.red() * (10 - tenths) + b.red() * tenths) / 10,
                  (a.green() * (10 - tenths) + b.green() * tenths) / 10,
                  (a.blue() * (10 - tenths) + b.blue() * tenths) / 10);
}

} // namespace

void ApplyThemeToApplication()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The workstation's colours are kept before the application's are first
    // changed: the light theme goes back to them.
    const QPalette &system = SystemPalette();
    static const QPalette systemTips = QToolTip::palette();
    static const TDespatchTheme *applied = nullptr;
    static bool ownColours = false;
    const TDespatchTheme *theme = &CurrentDespatchTheme();
    if (theme == applied)
        return;
    applied = theme;
    auto c = [](int i) { return ThemeColour(i); };
    const bool dark = c(0).isValid() && c(0).lightness() < 128;
    if (!dark) {
        if (!ownColours)
            return;
        ownColours = false;
        QApplication::setPalette(system);
        QApplication::setPalette(system, "QScrollBar");
        QToolTip::setPalette(systemTips);
        return;
    }
    ownColours = true;
    QPalette app = system;
    const QColor window = c(0), windowText = c(14), list = c(ThemeTagGrid), listText = c(ThemeTagGrid + 1);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        app.setColor(g, QPalette::Window, window);
        app.setColor(g, QPalette::WindowText, off ? Blend(windowText, window, 4) : windowText);
        app.setColor(g, QPalette::Base, list);
        app.setColor(g, QPalette::AlternateBase, list.lighter(125));
        app.setColor(g, QPalette::Text, off ? Blend(listText, list, 4) : listText);
        app.setColor(g, QPalette::PlaceholderText, Blend(listText, list, 3));
        app.setColor(g, QPalette::ToolTipBase, c(12));
        app.setColor(g, QPalette::ToolTipText, c(13));
    }
    QApplication::setPalette(app);
    // A scroll bar draws its groove and handle in shades of the button
    // colour: the window's, so that it sits dark on the dark lists.
    QPalette bars = app;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        bars.setColor(g, QPalette::Button, window);
        bars.setColor(g, QPalette::ButtonText, windowText);
    }
    QApplication::setPalette(bars, "QScrollBar");
    QPalette tips = systemTips;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        tips.setColor(g, QPalette::ToolTipBase, c(12));
        tips.setColor(g, QPalette::ToolTipText, c(13));
    }
    QToolTip::setPalette(tips);
}

void ApplyTheme(QWidget *windowOrFrame)
{
    ApplyThemeToApplication();
    // Every themed window shows its labels' texts as they are.
    MakeLabelsPlain(windowOrFrame);
    ApplyThemeToTree(windowOrFrame);
}

void ApplyThemeToTree(QObject *component)
{
    if (!component)
        return;
    ApplyThemeToControl(component);
    const QObjectList children = component->children();
    for (QObject *child : children)
        ApplyThemeToTree(child);
}

void ApplyThemeToControl(QObject *component)
{
    QWidget *w = qobject_cast<QWidget *>(component);
    if (!w)
        return;
    const int t = TagOf(w);
    auto c = [](int i) { return ThemeColour(i); };

    // A browser shows its page's ground until the page is drawn: the
    // theme's list colour, never the browser's white (the page is the
    // view's child; its "backgroundColor" is a property of it).
    if (w->inherits("QWebEngineView") && c(ThemeTagGrid).isValid())
        for (QObject *child : w->children())
            if (child->inherits("QWebEnginePage"))
                child->setProperty("backgroundColor", c(ThemeTagGrid));

    if (auto *bar = qobject_cast<QScrollBar *>(w)) {
        // A scroll bar draws its groove and handle in shades of its button
        // colour: the application's scroll bar colours, whatever button
        // colour the panel it sits in gives the buttons on it (a tab's page
        // keeps the workstation's).
        const QPalette bars = QApplication::palette(bar);
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::ButtonText, QPalette::Window, QPalette::WindowText})
            setColour(bar, role, bars.color(role));
        return;
    }

    if (auto *bar = qobject_cast<QTabBar *>(w); bar && t == 0) {
        // A tab widget's tabs: painted in the window colour with the label
        // colour, as the page under them.
        setColour(bar, QPalette::Button, c(0));
        setColour(bar, QPalette::Window, c(0));
        setColour(bar, QPalette::WindowText, c(14));
        setColour(bar, QPalette::ButtonText, c(14));
        return;
    }

    if (auto *tabs = qobject_cast<QTabWidget *>(w); tabs && t == 0) {
        // The style paints a tab widget's pane in a shade of its button
        // colour, which the theme leaves to the system: a light pane under
        // pages whose texts take the theme's label colour. On a dark window
        // the pane takes the window colour, as its tabs do; a light window
        // keeps the system's pane. The pages keep the system's button colour
        // for the buttons on them.
        const QColor system = SystemPalette().color(QPalette::Button);
        setColour(tabs, QPalette::Button, c(0).isValid() && c(0).lightness() < 128 ? c(0) : system);
        for (QObject *child : tabs->children())
            if (auto *stack = qobject_cast<QWidget *>(child); stack && !qobject_cast<QTabBar *>(stack))
                setColour(stack, QPalette::Button, system);
        return;
    }

    if (auto *calendar = qobject_cast<QCalendarWidget *>(w); calendar && t == 0) {
        // A month calendar's days are a grid of Qt's own: the theme's list
        // colours, as any untagged grid.
        if (auto *days = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview")))
            if (!days->testAttribute(Qt::WA_SetPalette) || days->property(kThemeListColours).toBool()) {
                setListColours(days, c(ThemeTagGrid), c(ThemeTagGrid + 1), c(ThemeTagGrid + 2));
                // The chosen day: white on a blue dark enough to read (the
                // style's own blue gives white only 3.7:1).
                QPalette p = days->palette();
                p.setColor(QPalette::Highlight, QColor(0x1E, 0x5A, 0x8C));
                p.setColor(QPalette::HighlightedText, Qt::white);
                days->setPalette(p);
            }
        // Its weekends in red: a light red on a dark grid.
        const bool dark = c(ThemeTagGrid).isValid() && c(ThemeTagGrid).lightness() < 128;
        for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
            QTextCharFormat weekend = calendar->weekdayTextFormat(day);
            weekend.setForeground(dark ? QColor(0xFF, 0x80, 0x80) : QColor(Qt::red));
            calendar->setWeekdayTextFormat(day, weekend);
        }
        return;
    }

    if (t == 0) {
        // An untagged window or panel: the theme's window colour, and the
        // theme's label colour for the texts on it that carry no tag.
        if (isContainer(w, false) && !isShape(w)) {
            setBackground(w, c(0));
            setColour(w, QPalette::WindowText, c(14));
        } else if (isUntaggedInput(w)) {
            // An untagged edit box, spin box or drop-down list shows the
            // theme's input colours (Classic's are the system's white and
            // black); one whose owner gave it colours of its own keeps them.
            // A closed drop-down list draws with the button colours: on a
            // dark input colour those are the input's too.
            setInputColours(w, c(6), c(7));
            w->setProperty(kThemeInputColours, true);
            if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) {
                // A spin box's up and down buttons too, or its arrows are
                // drawn in the light text of a dark form on light buttons.
                const bool darkInput = c(6).isValid() && c(6).lightness() < 128;
                const QPalette &system = SystemPalette();
                setColour(w, QPalette::Button, darkInput ? c(6) : system.color(QPalette::Button));
                setColour(w, QPalette::ButtonText, darkInput ? c(7) : system.color(QPalette::ButtonText));
            }
        } else if (isUntaggedList(w)) {
            // An untagged grid, list, tree or memo shows the theme's list
            // colours, so no window keeps a white list in Dark Mode; one
            // whose owner gave it colours of its own keeps them.
            setListColours(w, c(ThemeTagGrid), c(ThemeTagGrid + 1), c(ThemeTagGrid + 2));
        } else if (auto *flat = qobject_cast<QToolButton *>(w); flat && flat->autoRaise() && w->parentWidget()) {
            // A flat tool button shows what it sits on: its text reads as the
            // texts on that (the parent is themed before its children).
            const QPalette &under = w->parentWidget()->palette();
            setColour(w, QPalette::ButtonText, under.color(QPalette::WindowText));
            // Pointed at, pressed or open, the style draws a panel in a shade
            // of the button colour under the caption: on a dark ground that
            // is the ground's colour, so the light caption still reads on it.
            // A light caption on a ground its parent does not fill (a list's
            // dark rows) gets the dark panel colour of the frames.
            if (under.color(QPalette::Window).lightness() < 128)
                setColour(w, QPalette::Button, under.color(QPalette::Window));
            else if (under.color(QPalette::WindowText).lightness() >= 128)
                setColour(w, QPalette::Button, c(ThemeTagFramePanel));
            else if (w->property(kThemeFlatButton).toBool())
                setColour(w, QPalette::Button, SystemPalette().color(QPalette::Button));
            w->setProperty(kThemeFlatButton, true);
        }
        return;
    }

    if (inList(t, kContainerTags)) {
        if (auto *box = qobject_cast<QGroupBox *>(w)) {
            setBackground(box, c(t));
            setColour(box, QPalette::WindowText, c(t + 1));
        } else if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            setScrollBoxBackground(scroll, c(t));
        } else if (isShape(w)) {
            setBackground(w, c(t));
        } else if (qobject_cast<QStatusBar *>(w)) {
            setBackground(w, c(t));
        } else if (isContainer(w, true)) {
            setBackground(w, c(t));
            setColour(w, QPalette::WindowText, c(t + 1));
        }
        return;
    }

    if (inList(t, kLabelTags)) {
        if (qobject_cast<QLabel *>(w)) {
            setColour(w, QPalette::WindowText, c(t));
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            setColour(w, QPalette::WindowText, c(t));
            setColour(w, QPalette::ButtonText, c(t));
            // The box fills with the colour of what it sits on, in the role
            // it paints its background with (a check box's is Button).
            if (QWidget *parent = w->parentWidget()) {
                const QColor under = parent->palette().color(QPalette::Window);
                setBackground(w, under);
                setColour(w, w->backgroundRole(), under);
            }
        } else if (isShape(w)) {
            setBackground(w, c(t));
            setColour(w, QPalette::WindowText, c(t));
        } else if (qobject_cast<QToolButton *>(w)) {
            setColour(w, QPalette::ButtonText, c(t));
            // Pointed at, pressed or open, the style draws a panel in a shade
            // of the button colour under the caption: the colour of what the
            // button sits on, so that the caption still reads on it.
            if (QWidget *parent = w->parentWidget())
                setColour(w, QPalette::Button, parent->palette().color(QPalette::Window));
        }
        return;
    }

    if (inList(t, kInputTags)) {
        if (qobject_cast<QAbstractSpinBox *>(w)) {
            // Its up and down buttons in the input's colours, as a closed
            // drop-down list's, so that their arrows read on them.
            setInputColours(w, c(t), c(t + 1));
            setColour(w, QPalette::Button, c(t));
            setColour(w, QPalette::ButtonText, c(t + 1));
        } else if (qobject_cast<QLineEdit *>(w) || isMemo(w)) {
            setInputColours(w, c(t), c(t + 1));
        } else if (qobject_cast<QComboBox *>(w)) {
            // A closed drop-down list draws with the button colours.
            setInputColours(w, c(t), c(t + 1));
            setColour(w, QPalette::Button, c(t));
            setColour(w, QPalette::ButtonText, c(t + 1));
        }
        return;
    }

    if (inList(t, kButtonTags)) {
        if (qobject_cast<QPushButton *>(w)) {
            setColour(w, QPalette::Button, c(t));
            setColour(w, QPalette::ButtonText, c(t + 1));
        }
        return;
    }

    if (inList(t, kGridTags)) {
        if (auto *table = qobject_cast<QTableView *>(w)) {
            setInputColours(table, c(t), c(t + 1));
            for (QHeaderView *h : {table->horizontalHeader(), table->verticalHeader()})
                setHeadingColours(h, c(t + 2), c(t + 1));
        } else if (isPlainListBox(w)) {
            setInputColours(w, c(t), c(t + 1));
        } else if (isCheckList(w)) {
            auto *list = static_cast<QListWidget *>(w);
            setInputColours(list, c(t), c(t + 1));
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(ThemeHeaderItemRole).toBool())
                    list->item(i)->setBackground(c(t + 2));
        } else if (isMemo(w)) {
            setInputColours(w, c(t), c(t + 1));
        } else if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            setScrollBoxBackground(scroll, c(t));
        } else if (qobject_cast<QTreeView *>(w)) {
            setInputColours(w, c(t), c(t + 1));
        }
        return;
    }

    if (t == 100) {
        if (qobject_cast<QAbstractButton *>(w)) {
            setColour(w, QPalette::Button, c(100));
            setColour(w, QPalette::ButtonText, c(101));
        }
    }
}

QColor FollowThemeColour(const QColor &colour, int index, const QColor &design)
{
    if (index < 0 || index >= ThemeColourCount)
        return colour;
    if (ThemeList.size() < 2)
        BuildThemeList();
    const bool classic = &CurrentDespatchTheme() == ThemeList.at(1).get();
    const QColor own = classic && design.isValid() ? design : ThemeColour(index);
    if (!colour.isValid() || (design.isValid() && design.rgb() == colour.rgb()))
        return own;
    for (const auto &theme : ThemeList)
        if (ColorToQColor(theme->colours[size_t(index)]).rgb() == colour.rgb())
            return own;
    return colour;
}

QColor ThemeListColour(const QColor &colour, int index)
{
    if (CurrentTheme != 0 || !colour.isValid())
        return colour;
    const QRgb rgb = colour.rgb() & 0xFFFFFFu;
    const bool paper = rgb == 0xFFFFFFu || rgb == 0xFFFBF0u;
    const bool ink = rgb == 0x000000u;
    if ((index == ThemeTagGrid && paper) || (index == ThemeTagGrid + 1 && ink))
        return ThemeColour(index);
    return colour;
}

QColor ThemeRowShade(const QColor &classic)
{
    if (CurrentTheme != 0 || !classic.isValid())
        return classic;
    float h = 0, s = 0, l = 0;
    classic.getHslF(&h, &s, &l);
    if (h < 0 || s < 0.05f)
        return ThemeColour(ThemeTagGrid);
    // Dark enough for light text at 4.5:1 whatever the hue, saturated
    // enough that the kinds still tell apart.
    return QColor::fromHslF(h, std::max(s, 0.5f), 0.22f);
}

QColor ThemeMarkColour(const QColor &colour, const QColor &ground)
{
    // The least contrast of a mark against its row (a graphic, not a text).
    constexpr double least = 3.0;
    if (CurrentTheme != 0)
        return colour;
    return ShadeReadingOn(ground, colour, least);
}

QColor ThemeHeaderFontColour(int tag)
{
    switch (tag) {
    case 77: return ThemeColour(97);
    case 80: return ThemeColour(98);
    case 83: return ThemeColour(99);
    default: return ThemeColour(78);
    }
}

QString ThemeKey()
{
    return WorkstationKey() + QStringLiteral("\\themes");
}

std::optional<int> StoredThemeChoice()
{
    TRegistry reg(RegistryRoot);
    if (reg.OpenKey(ThemeKey(), false))
        if (const auto v = reg.TryReadInteger(QStringLiteral("GlobalTheme")); v && (*v == 0 || *v == 1))
            return *v;
    return std::nullopt;
}

int ReadThemeChoice()
{
    return StoredThemeChoice().value_or(1);
}

bool WriteThemeChoice(int theme)
{
    TRegistry reg(RegistryRoot);
    return reg.OpenKey(ThemeKey(), true) && reg.WriteInteger(QStringLiteral("GlobalTheme"), theme);
}

namespace {

// Every message box (questions, errors, About) takes the theme in force as
// it is made: the boxes' one routine lives in the platform layer, below the
// themes, and is handed the dressing here when the program starts.
[[maybe_unused]] const bool MessageBoxesThemed = [] {
    SetMessageBoxDresser([](QMessageBox *box) { ApplyTheme(box); });
    return true;
}();

// So does every file dialog (open, save): the application's colours alone
// leave its column headings in the workstation's light button colour.
[[maybe_unused]] const bool FileDialogsThemed = [] {
    SetFileDialogDresser([](QFileDialog *dialog) { ApplyTheme(dialog); });
    return true;
}();

// And the progress window of a file the server sends.
[[maybe_unused]] const bool DownloadWindowsThemed = [] {
    SetDownloadWindowDresser([](QWidget *window) { ApplyTheme(window); });
    return true;
}();

} // namespace

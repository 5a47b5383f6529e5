#include "core/Globals.h"
#include "core/Themes.h"
#include "CaptionInk.h"
#include "LabelText.h"
#include "Readability.h"
#include "platform/Colour.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QColor text(QWidget *w) { return w->palette().color(QPalette::WindowText); }
QColor back(QWidget *w) { return w->palette().color(QPalette::Window); }
QColor base(QWidget *w) { return w->palette().color(QPalette::Base); }
QColor inputText(QWidget *w) { return w->palette().color(QPalette::Text); }

const QColor white("#FFFFFF");
const QColor black("#000000");

// A small window: form > panel(tag 12) > label(14), label(50), check box(14),
// memo(77), memo(14), edit(6), button(69), grid(80), label(2).
struct Window {
    QWidget form;
    QFrame *panel = new QFrame(&form);
    QLabel *label14 = new QLabel("a", panel);
    QLabel *label50 = new QLabel("b", panel);
    QCheckBox *check = new QCheckBox("c", panel);
    QPlainTextEdit *memo77 = new QPlainTextEdit(panel);
    QPlainTextEdit *memo14 = new QPlainTextEdit(panel);
    QLineEdit *edit = new QLineEdit(panel);
    QPushButton *button = new QPushButton("d", panel);
    QTableWidget *grid = new QTableWidget(2, 2, panel);
    QLabel *label2 = new QLabel("e", panel);
    QGroupBox *group57 = new QGroupBox("g", &form);
    QWidget *plainPanel = new QWidget(&form);
    Window()
    {
        SetTag(panel, 12);
        SetTag(label14, 14);
        SetTag(label50, 50);
        SetTag(check, 14);
        SetTag(memo77, 77);
        SetTag(memo14, 14);
        SetTag(edit, 6);
        SetTag(button, 69);
        SetTag(grid, 80);
        SetTag(label2, 2);
        SetTag(group57, 57);
    }
};

} // namespace

TEST(Themes, TablesHoldEveryColour)
{
    BuildThemeList();
    ASSERT_EQ(ThemeList.size(), 2);
    for (const auto &theme : ThemeList)
        for (int i = 0; i < ThemeColourCount; ++i)
            EXPECT_NE(theme->colours[i], clNone) << theme->Name.toStdString() << " colour " << i;
    EXPECT_EQ(ColorToQColor(ThemeList[0]->colours[0]), QColor("#4F5E6B"));
    EXPECT_EQ(ColorToQColor(ThemeList[1]->colours[21]), QColor("#F2C100"));
    EXPECT_EQ(ColorToQColor(ThemeList[0]->colours[108]), QColor("#787878"));
    EXPECT_EQ(ColorToQColor(ThemeList[1]->colours[107]), QColor("#B9B9B9"));
}

TEST(Themes, ApplyThemeColoursByTagAndKind)
{
    BuildThemeList();
    struct Case { int theme; QColor label14; QColor window; QColor panel12; };
    const Case cases[] = {{0, white, QColor("#4F5E6B"), QColor("#3A454E")},
                          {1, black, QColor("#C2DBF5"), QColor("#C2DBF5")}};
    for (const Case &c : cases) {
        CurrentTheme = c.theme;
        Window w;
        ApplyTheme(&w.form);
        SCOPED_TRACE(c.theme);
        EXPECT_EQ(back(&w.form), c.window);
        EXPECT_EQ(back(w.plainPanel), c.window);   // untagged layout widget shows the form
        EXPECT_FALSE(w.plainPanel->autoFillBackground());
        EXPECT_EQ(back(w.panel), c.panel12);
        EXPECT_EQ(text(w.label14), c.label14);
        EXPECT_FALSE(w.label14->autoFillBackground());   // labels keep their background
        EXPECT_EQ(text(w.label50), black);
        EXPECT_EQ(text(w.check), c.label14);
        EXPECT_EQ(back(w.check), c.panel12);             // check box takes its parent's background
        EXPECT_EQ(base(w.memo77), ThemeColour(77));
        EXPECT_EQ(inputText(w.memo77), ThemeColour(78));
        EXPECT_FALSE(w.memo14->testAttribute(Qt::WA_SetPalette));   // no memo rule among labels
        EXPECT_FALSE(w.label2->testAttribute(Qt::WA_SetPalette));   // text-colour tags: left alone
        EXPECT_EQ(base(w.edit), ThemeColour(6));
        EXPECT_EQ(inputText(w.edit), ThemeColour(7));
        EXPECT_EQ(w.button->palette().color(QPalette::Button), black);
        EXPECT_EQ(base(w.grid), ThemeColour(80));
        EXPECT_EQ(w.grid->horizontalHeader()->palette().color(QPalette::Button), ThemeColour(82));
    }
    CurrentTheme = 1;
    Window w;
    ApplyTheme(&w.form);
    EXPECT_EQ(back(w.group57), QApplication::palette().color(QPalette::Button));
}

// Lists no Tag names take the theme's list colours, so no window keeps a
// white list in Dark Mode; a list its owner coloured keeps its colours.
TEST(Themes, UntaggedListsTakeTheThemesListColours)
{
    BuildThemeList();
    const int before = CurrentTheme;
    QWidget form;
    auto *table = new QTableWidget(2, 2, &form);
    auto *list = new QListWidget(&form);
    auto *memo = new QPlainTextEdit(&form);
    auto *owned = new QListWidget(&form);
    QPalette red = owned->palette();
    red.setColor(QPalette::Base, Qt::red);
    owned->setPalette(red);
    for (int theme : {0, 1, 0}) {
        SCOPED_TRACE(theme);
        CurrentTheme = theme;
        ApplyTheme(&form);
        for (QWidget *w : std::initializer_list<QWidget *>{table, list, memo}) {
            EXPECT_EQ(base(w), ThemeColour(77));
            EXPECT_EQ(inputText(w), ThemeColour(78));
        }
        EXPECT_EQ(table->horizontalHeader()->palette().color(QPalette::Button), ThemeColour(79));
        EXPECT_EQ(table->horizontalHeader()->palette().color(QPalette::ButtonText), ThemeColour(78));
        EXPECT_EQ(base(owned), QColor(Qt::red));
    }
    CurrentTheme = before;
}

namespace {

// A grid and a memo of the program's own classes (drawn by a class of its
// own, as the day chart or the asset lists).
class TOwnGrid : public QTreeWidget
{
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
};

class TOwnMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
};

} // namespace

// A list is a list whatever class draws it: a grid or memo of the program's
// own class is no panel and takes the theme's list colours too.
TEST(Themes, ListsOfTheProgramsOwnClassesTakeTheListColours)
{
    BuildThemeList();
    const int before = CurrentTheme;
    QWidget form;
    auto *grid = new TOwnGrid(&form);
    auto *memo = new TOwnMemo(&form);
    ASSERT_STREQ(grid->metaObject()->className(), "TOwnGrid");
    for (int theme : {0, 1, 0}) {
        SCOPED_TRACE(theme);
        CurrentTheme = theme;
        ApplyTheme(&form);
        for (QWidget *w : std::initializer_list<QWidget *>{grid, memo}) {
            EXPECT_EQ(base(w), ThemeColour(77));
            EXPECT_EQ(inputText(w), ThemeColour(78));
        }
        EXPECT_EQ(grid->header()->palette().color(QPalette::Button), ThemeColour(79));
    }
    CurrentTheme = before;
}

// A site's list colour follows the theme where it is the Classic lists' own.
TEST(Themes, SiteListColoursInTheDarkTheme)
{
    BuildThemeList();
    const int before = CurrentTheme;
    const struct {
        int theme;
        QColor colour;
        int index;
        QColor shown;
    } cases[] = {
        {0, Qt::white, 77, QColor("#2D2F32")},
        {0, QColor(255, 251, 240), 77, QColor("#2D2F32")},
        {0, Qt::black, 78, Qt::white},
        {0, Qt::red, 77, Qt::red},          // a colour that tells a state
        {0, Qt::white, 78, Qt::white},      // white text stays white
        {1, Qt::white, 77, Qt::white},
        {1, Qt::black, 78, Qt::black},
    };
    for (const auto &c : cases) {
        CurrentTheme = c.theme;
        EXPECT_EQ(ThemeListColour(c.colour, c.index), c.shown) << c.theme << " " << c.colour.name().toStdString();
    }
    CurrentTheme = before;
}

// A flat tool button without a colour role of its own (the driver details'
// copy and SMS buttons beside a number) is written in the colour of the texts
// of what it sits on, in either theme.
TEST(Themes, FlatToolButtonsReadOnWhatTheySitOn)
{
    BuildThemeList();
    for (int theme : {0, 1}) {
        SCOPED_TRACE(theme);
        CurrentTheme = theme;
        QWidget form;
        QWidget *plain = new QWidget(&form);
        QFrame *panel = new QFrame(&form);
        SetTag(panel, 12);
        auto flat = [](QWidget *parent) {
            auto *b = new QToolButton(parent);
            b->setText(QStringLiteral("C"));
            b->setAutoRaise(true);
            return b;
        };
        QToolButton *onForm = flat(&form), *onPlain = flat(plain), *onPanel = flat(panel);
        auto *raised = new QToolButton(&form);
        ApplyTheme(&form);
        EXPECT_EQ(onForm->palette().color(QPalette::ButtonText), ThemeColour(14));
        EXPECT_EQ(onPlain->palette().color(QPalette::ButtonText), ThemeColour(14));
        EXPECT_EQ(onPanel->palette().color(QPalette::ButtonText), ThemeColour(13));
        EXPECT_FALSE(raised->testAttribute(Qt::WA_SetPalette)) << "a raised button draws its own face";
    }
    CurrentTheme = 1;
}

// A spin box's up and down arrows stand out from the buttons they are drawn
// on in either theme (in Dark Mode they were light grey on white: "Hours :"
// of Driver Hours, "Max distance :" of Recommend Job), whether the box has a
// tag of its own or sits untagged on its form.
TEST(Themes, SpinBoxArrowsReadOnTheirButtons)
{
    BuildThemeList();
    for (int theme : {0, 1}) {
        SCOPED_TRACE(theme);
        CurrentTheme = theme;
        QWidget form;
        form.resize(200, 80);
        auto *tagged = new QSpinBox(&form);
        SetTag(tagged, 6);
        auto *untagged = new QSpinBox(&form);
        for (QSpinBox *box : {tagged, untagged}) {
            box->setRange(1, 24);
            box->setValue(10);
            box->resize(80, 24);
        }
        untagged->move(0, 40);
        ApplyTheme(&form);
        form.show();
        QCoreApplication::processEvents();
        for (QSpinBox *box : {tagged, untagged}) {
            SCOPED_TRACE(box == tagged ? "tagged" : "untagged");
            // The buttons' strip at the right, less the box's frame.
            const QImage image = box->grab().toImage();
            QStyleOptionSpinBox option;
            option.initFrom(box);
            option.rect = box->rect();
            option.subControls = QStyle::SC_All;
            option.buttonSymbols = box->buttonSymbols();
            option.frame = true;
            const QRect up = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
            const QRect down = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, box);
            // The buttons inside their edges.
            const QRect strip = (up | down).adjusted(2, 2, -2, -2) & image.rect();
            ASSERT_FALSE(strip.isEmpty());
            QHash<QRgb, int> counts;
            for (int y = strip.top(); y <= strip.bottom(); ++y)
                for (int x = strip.left(); x <= strip.right(); ++x)
                    ++counts[image.pixel(x, y)];
            QRgb face = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(face, 0))
                    face = it.key();
            const double lf = CaptionInkLuminance(QColor(face));
            int arrow = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                const double l = CaptionInkLuminance(QColor(it.key()));
                if ((std::max(l, lf) + 0.05) / (std::min(l, lf) + 0.05) >= 3.0)
                    arrow += it.value();
            }
            EXPECT_GE(arrow, 6) << "face " << QColor(face).name().toStdString();
        }
    }
    CurrentTheme = 1;
}

TEST(Themes, HeaderFontColourAndRange)
{
    BuildThemeList();
    for (int theme : {0, 1}) {
        CurrentTheme = theme;
        EXPECT_EQ(ThemeHeaderFontColour(80), white);
        EXPECT_EQ(ThemeHeaderFontColour(77), white);
        EXPECT_EQ(ThemeHeaderFontColour(5), ThemeColour(78));
    }
    CurrentTheme = 7;   // out of range: Classic
    EXPECT_EQ(ThemeColour(0), QColor("#C2DBF5"));
    EXPECT_FALSE(ThemeColour(109).isValid());
    EXPECT_FALSE(ThemeColour(-1).isValid());
    CurrentTheme = 1;
}

TEST(Themes, CheckListHeaderItems)
{
    BuildThemeList();
    CurrentTheme = 0;
    QListWidget list;
    list.setProperty("checkList", true);
    SetTag(&list, 83);
    list.addItem("Header");
    list.item(0)->setData(ThemeHeaderItemRole, true);
    list.addItem("Row");
    ApplyTheme(&list);
    EXPECT_EQ(list.item(0)->background().color(), QColor("#36414A"));
    EXPECT_EQ(list.item(1)->background().style(), Qt::NoBrush);
    EXPECT_EQ(base(&list), ThemeColour(83));
    CurrentTheme = 1;
}

// A themed window's labels show their texts as typed, whether the label
// was there when the window was themed or came later; a label that chose
// markup keeps it.
TEST(Themes, LabelsShowTheirTextsAsTyped)
{
    QWidget window;
    auto *early = new QLabel(&window);
    auto *chosen = new QLabel(&window);
    chosen->setTextFormat(Qt::RichText);
    ApplyTheme(&window);
    auto *late = new QLabel(&window);
    late->move(0, 40);
    chosen->move(0, 80);
    const QString server = QStringLiteral("<b>Smith</b> & <i>Sons</i>");
    for (QLabel *l : {early, chosen, late})
        l->setText(server);
    window.resize(300, 120);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ShowsTextAsTyped(early));
    EXPECT_TRUE(ShowsTextAsTyped(late));
    EXPECT_FALSE(ShowsTextAsTyped(chosen)) << "the control: markup shown as markup";
    // A label of another window made and shown without a theme of its own.
    QLabel alone;
    alone.setText(server);
    alone.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ShowsTextAsTyped(&alone));
}

// What the application draws in its own colours, where no window's theme
// reaches: a list's scroll bar, a button's menu, a drop-down list dropped
// for the first time after its window took the theme, a control's tool
// tip. The switch goes Classic, Dark Mode and back to Classic; in each
// theme the readability check reads them (in Dark Mode none may stay
// light), and Classic shows the workstation's own colours again.
TEST(Themes, MenusScrollBarsFirstDroppedListsAndTipsFollowTheTheme)
{
    const int before = CurrentTheme;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListWidget;
    for (int i = 0; i < 200; ++i)
        list->addItem(QStringLiteral("Job 1004%1").arg(i));
    layout->addWidget(list);
    auto *rows = new QToolButton;
    rows->setText(QStringLiteral("Rows"));
    auto *menu = new QMenu(rows);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->addAction(QStringLiteral("Allocate"));
    menu->addAction(QStringLiteral("Pre-allocate"));
    rows->setMenu(menu);
    rows->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(rows);
    auto *mail = new QLabel(QStringLiteral("2 unread"));
    mail->setToolTip(QStringLiteral("You have 2 unread E-Mails"));
    layout->addWidget(mail);
    window.resize(420, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPalette system = SystemPalette();
    for (int theme : {1, 0, 1}) {
        SCOPED_TRACE(theme == 0 ? "Dark Mode" : "Classic");
        CurrentTheme = theme;
        ApplyTheme(&window);
        // A drop-down list of a window opened in this theme, never dropped:
        // the check drops it for the first time.
        auto *codes = new QComboBox;
        codes->addItems({QStringLiteral("DLA - Delivery attempted"), QStringLiteral("DLD - Delivered")});
        layout->addWidget(codes);
        ApplyTheme(&window);
        QCoreApplication::processEvents();
        ASSERT_FALSE(codes->findChild<QAbstractItemView *>()) << "the list is dropped by the check, not before";
        const QStringList found = ReadabilityFindings(&window);
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
        if (theme == 1) {
            EXPECT_EQ(QApplication::palette(menu).color(QPalette::Base), system.color(QPalette::Base));
            EXPECT_EQ(list->verticalScrollBar()->palette().color(QPalette::Button), system.color(QPalette::Button));
            EXPECT_EQ(codes->view()->palette().color(QPalette::Base), system.color(QPalette::Base));
        }
        delete codes;
    }
    CurrentTheme = before;
    ApplyTheme(&window);
}

#include "ThemesTest.moc"

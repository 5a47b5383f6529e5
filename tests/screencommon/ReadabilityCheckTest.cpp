// The readability check itself on small windows: grid headings cut by their
// columns, and check boxes inside a scroll area filled in a colour their
// captions do not read on; and the theme and grid helpers that mend them.
#include "PaintedPixels.h"
#include "Readability.h"

#include "core/CellInks.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "frames/joblist/ElidedLabel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QStringList Matching(const QStringList &findings, const QString &piece)
{
    QStringList found;
    for (const QString &f : findings)
        if (f.contains(piece))
            found << f;
    return found;
}

// A line of text ends where a fill begins (an hours bar reaching past the
// text): the fill is read on its own, and the last glyph's stroke, which
// reaches a column or two into it, is not read as the fill's ink.
TEST(ReadabilityCheckTest, AFillBesideTextLeavesOutTheGlyphReachingIntoIt)
{
    const QColor ground(0xff, 0xfb, 0xf0), fill(0xd7, 0xfe, 0xcb);
    QImage image(70, 9, QImage::Format_RGB32);
    image.fill(ground);
    for (int x = 40; x < 70; ++x)
        for (int y = 0; y < 9; ++y)
            image.setPixelColor(x, y, fill);
    // A glyph's last stroke: three columns of ink into the fill, a soft
    // pixel beside it, in the top rows only (most of each column is fill).
    for (int x = 38; x <= 42; ++x)
        for (int y = 0; y < 3; ++y)
            image.setPixelColor(x, y, Qt::black);
    image.setPixelColor(43, 0, QColor(0x89, 0xa1, 0x81));
    const QList<QRect> parts = readability::Parts(image, QRect(0, 0, 70, 9));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_GE(parts[0].width(), 20);
    for (int x = parts[0].left(); x <= parts[0].right(); ++x)
        for (int y = parts[0].top(); y <= parts[0].bottom(); ++y)
            EXPECT_EQ(image.pixelColor(x, y), fill) << "at " << x << "," << y;
}

TEST(ReadabilityCheckTest, GridHeadingsCutByTheirColumns)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Job No"), QStringLiteral("Required"), QStringLiteral(" ")});
    auto view = std::make_unique<QTableView>();
    view->setModel(&model);
    view->resize(500, 200);
    view->setColumnWidth(0, 20);
    view->setColumnWidth(1, 200);
    view->setColumnWidth(2, 30);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    QStringList findings = ReadabilityFindings(view.get());
    EXPECT_EQ(Matching(findings, QStringLiteral("heading \"Job No\" of column 0")).size(), 1) << findings.join('\n').toStdString();
    EXPECT_TRUE(Matching(findings, QStringLiteral("\"Required\"")).isEmpty());
    EXPECT_TRUE(Matching(findings, QStringLiteral("column 2")).isEmpty()) << "a column without a caption";

    // Columns the despatcher sizes may cut their captions.
    view->horizontalHeader()->setProperty(ElidesTextProperty, true);
    EXPECT_TRUE(Matching(ReadabilityFindings(view.get()), QStringLiteral("heading")).isEmpty());
    view->horizontalHeader()->setProperty(ElidesTextProperty, QVariant());

    // Widening to the headings mends it; wide and captionless columns stay.
    WidenToHeadings(view.get());
    EXPECT_EQ(view->columnWidth(0), HeadingWidth(view->horizontalHeader(), 0));
    EXPECT_GT(view->columnWidth(0), 20);
    EXPECT_EQ(view->columnWidth(1), 200);
    EXPECT_EQ(view->columnWidth(2), 30);
    EXPECT_TRUE(Matching(ReadabilityFindings(view.get()), QStringLiteral("heading")).isEmpty());

    // A selected row bolds the headings of a header that highlights its
    // sections: a column just wide enough for the plain caption cuts it.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    ASSERT_TRUE(view->horizontalHeader()->highlightSections());
    view->selectRow(0);
    EXPECT_EQ(Matching(ReadabilityFindings(view.get()), QStringLiteral("heading \"Job No\"")).size(), 1);
    view->horizontalHeader()->setHighlightSections(false);
    EXPECT_TRUE(Matching(ReadabilityFindings(view.get()), QStringLiteral("heading")).isEmpty());
    view->clearSelection();

    // An owner-drawn header's own padding counts.
    view->horizontalHeader()->setProperty(HeadingPaddingProperty, 40);
    EXPECT_EQ(Matching(ReadabilityFindings(view.get()), QStringLiteral("heading \"Job No\"")).size(), 1);
}

// A label that says it shortens its text (a value column too narrow for a
// long e-mail address) must show the cut with an ellipsis: a plain label
// that is merely clipped at its edge is a finding; one that elides is not.
TEST(ReadabilityCheckTest, LabelsThatSayTheyShortenTheirText)
{
    const QString longText = QStringLiteral("WHITECARD,FORKLIFT,DG,HEIGHTS,CONFINED");
    QWidget window;
    auto *plain = new QLabel(longText, &window);
    plain->setObjectName(QStringLiteral("plain"));
    plain->setProperty(ElidesTextProperty, true);
    plain->setGeometry(4, 4, 80, 20);
    auto *elided = new TElidedLabel(longText, &window);
    elided->setObjectName(QStringLiteral("elided"));
    elided->setProperty(ElidesTextProperty, true);
    elided->setGeometry(4, 30, 80, 20);
    auto *fits = new QLabel(QStringLiteral("5"), &window);
    fits->setObjectName(QStringLiteral("fits"));
    fits->setProperty(ElidesTextProperty, true);
    fits->setGeometry(4, 56, 80, 20);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList findings = ReadabilityFindings(&window);
    EXPECT_EQ(Matching(findings, QStringLiteral("/plain (QLabel) \"WHITECARD")).size(), 1) << findings.join('\n').toStdString();
    EXPECT_TRUE(Matching(findings, QStringLiteral("/elided")).isEmpty()) << findings.join('\n').toStdString();
    EXPECT_TRUE(Matching(findings, QStringLiteral("/fits")).isEmpty()) << findings.join('\n').toStdString();
}

// A heading strip whose buttons need more than the strip's width: the last
// button keeps its own width but the strip cuts it at its edge ("Messag").
// What scrolls in a scroll area is cut by design.
TEST(ReadabilityCheckTest, TextsCutByThePanelTheySitIn)
{
    QWidget window;
    auto *strip = new QWidget(&window);
    strip->setObjectName(QStringLiteral("strip"));
    strip->setGeometry(0, 0, 120, 30);
    auto *first = new QPushButton(QStringLiteral("Copy"), strip);
    first->setObjectName(QStringLiteral("first"));
    first->setGeometry(0, 2, 80, 24);
    auto *last = new QPushButton(QStringLiteral("Message"), strip);
    last->setObjectName(QStringLiteral("last"));
    last->setGeometry(82, 2, 80, 24);
    auto *area = new QScrollArea(&window);
    area->setGeometry(0, 40, 100, 60);
    auto *inside = new QWidget;
    inside->resize(300, 40);
    auto *scrolled = new QPushButton(QStringLiteral("Far right"), inside);
    scrolled->setObjectName(QStringLiteral("scrolled"));
    scrolled->setGeometry(150, 2, 100, 24);
    area->setWidget(inside);
    // A scroll area that never scrolls sideways cuts what is past its edge.
    auto *fixedArea = new QScrollArea(&window);
    fixedArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixedArea->setGeometry(100, 40, 100, 60);
    auto *fixedInside = new QWidget;
    fixedInside->resize(300, 40);
    auto *unreachable = new QPushButton(QStringLiteral("Far right"), fixedInside);
    unreachable->setObjectName(QStringLiteral("unreachable"));
    unreachable->setGeometry(60, 2, 100, 24);
    fixedArea->setWidget(fixedInside);
    // A strip that slides its boxes in and out of view itself.
    auto *slides = new QWidget(&window);
    slides->setProperty(ScrollsChildrenProperty, true);
    slides->setGeometry(0, 100, 120, 30);
    auto *peeking = new QPushButton(QStringLiteral("Previous"), slides);
    peeking->setObjectName(QStringLiteral("peeking"));
    peeking->setGeometry(-60, 2, 100, 24);
    window.resize(200, 140);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QStringList findings = ReadabilityFindings(&window);
    EXPECT_EQ(Matching(findings, QStringLiteral("/last (QPushButton) \"Message\" needs")).size(), 1)
        << findings.join('\n').toStdString();
    EXPECT_TRUE(Matching(findings, QStringLiteral("/first")).isEmpty()) << findings.join('\n').toStdString();
    EXPECT_TRUE(Matching(findings, QStringLiteral("/scrolled")).isEmpty()) << findings.join('\n').toStdString();
    EXPECT_EQ(Matching(findings, QStringLiteral("/unreachable (QPushButton) \"Far right\" needs")).size(), 1)
        << findings.join('\n').toStdString();
    EXPECT_TRUE(Matching(findings, QStringLiteral("/peeking")).isEmpty()) << findings.join('\n').toStdString();
}

TEST(ReadabilityCheckTest, CheckBoxesInAScrollAreaOnAThemedPanel)
{
    const int before = CurrentTheme;
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    auto *layout = new QVBoxLayout(window.get());
    auto *scroll = new QScrollArea(window.get());
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto *panel = new QWidget;
    auto *inner = new QVBoxLayout(panel);
    auto *box = new QCheckBox(QStringLiteral("Show All Drivers"), panel);
    inner->addWidget(box);
    scroll->setWidget(panel);

    // White captions on a box that fills in the default button grey.
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    box->setPalette(p);
    box->setAutoFillBackground(true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(Matching(ReadabilityFindings(window.get()), QStringLiteral("\"Show All Drivers\" draws #ffffff")).size(), 1)
        << "what scrolls in a scroll area is read";

    // Through the theme: a dark panel with white captions, the box filled in
    // the panel's colour in the role it paints its background with.
    SetTag(panel, ThemeTagFramePanel);
    SetTag(box, ThemeTagFrameText);
    for (int theme : {0, 1}) {
        CurrentTheme = theme;
        ApplyTheme(window.get());
        EXPECT_EQ(box->palette().color(box->backgroundRole()), ThemeColour(ThemeTagFramePanel)) << theme;
        EXPECT_TRUE(ReadabilityFindings(window.get()).isEmpty()) << theme << ": "
                                                                  << ReadabilityFindings(window.get()).join('\n').toStdString();
    }
    CurrentTheme = before;
}

// A window that paints its own background, as the log-in window paints its
// gradient, under a flat button with white text.
class PaintedWindow : public QWidget {
public:
    QColor top, bottom;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(rect(), g);
    }
};

TEST(ReadabilityCheckTest, BackgroundsAParentPaintsItself)
{
    const struct {
        QColor top, bottom;
        bool readable;
    } cases[] = {
        {QColor(12, 44, 96), QColor(30, 96, 160), true},     // dark blue gradient
        {QColor(194, 219, 245), QColor(230, 240, 250), false}, // pale: white does not read
    };
    for (const auto &c : cases) {
        auto window = std::make_unique<PaintedWindow>();
        window->top = c.top;
        window->bottom = c.bottom;
        window->resize(200, 100);
        // A palette window colour that says nothing of what is painted.
        QPalette p = window->palette();
        p.setColor(QPalette::Window, QColor(194, 219, 245));
        window->setPalette(p);
        auto *button = new QToolButton(window.get());
        button->setText(QStringLiteral("Settings"));
        button->setAutoRaise(true);
        QPalette bp = button->palette();
        bp.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(bp);
        button->setGeometry(20, 30, 100, 26);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QStringList found = Matching(ReadabilityFindings(window.get()), QStringLiteral("\"Settings\" draws"));
        EXPECT_EQ(found.isEmpty(), c.readable) << c.top.name().toStdString() << ": " << found.join('\n').toStdString();
    }
}


// The size a window asks for: what it was shown at, and the least its
// contents let it take, whatever the test made of it since.
TEST(ReadabilityCheckTest, TheSizeAWindowAsksFor)
{
    auto window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(window.get());
    auto *stops = new QLabel(QStringLiteral("Stops"));
    stops->setMinimumWidth(1700);   // contents that cannot shrink to the screen
    layout->addWidget(stops);
    window->resize(1740, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QStringList findings = ReadabilityFindings(window.get());
    EXPECT_EQ(Matching(findings, QStringLiteral("cannot be smaller than")).size(), 1) << findings.join('\n').toStdString();
    EXPECT_EQ(Matching(findings, QStringLiteral("asks for")).size(), 1) << findings.join('\n').toStdString();

    // Made smaller after it was shown, as a test may: what it asked for
    // when shown still counts.
    delete stops;
    layout->addWidget(new QLabel(QStringLiteral("Stops")));
    window->layout()->activate();
    window->resize(1500, 600);
    QCoreApplication::processEvents();
    ASSERT_LE(window->frameGeometry().width(), 1600);
    findings = ReadabilityFindings(window.get());
    EXPECT_TRUE(Matching(findings, QStringLiteral("cannot be smaller than")).isEmpty());
    EXPECT_EQ(Matching(findings, QStringLiteral("asks for")).size(), 1) << findings.join('\n').toStdString();

    // Shown again at its design size, placed within the screen: nothing.
    window->hide();
    window->resize(1740, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(Matching(ReadabilityFindings(window.get()), QStringLiteral("screen")).isEmpty())
        << ReadabilityFindings(window.get()).join('\n').toStdString();
}

TEST(ReadabilityCheckTest, TabCaptionsOnTheirTabs)
{
    auto tabs = std::make_unique<QTabWidget>();
    tabs->addTab(new QWidget, QStringLiteral("Job"));
    tabs->addTab(new QWidget, QStringLiteral("Notes"));
    tabs->resize(400, 200);
    tabs->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabs.get()));
    EXPECT_TRUE(Matching(ReadabilityFindings(tabs.get()), QStringLiteral("tab ")).isEmpty());

    // Captions in the colour the tabs are painted in, as a theme that
    // colours the window's texts but not its tabs leaves them.
    QTabBar *bar = tabs->tabBar();
    QPalette p = bar->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Button));
    bar->setPalette(p);
    tabs->update();
    QStringList findings = ReadabilityFindings(tabs.get());
    EXPECT_EQ(Matching(findings, QStringLiteral("tab \"Job\" draws")).size(), 1) << findings.join('\n').toStdString();
    EXPECT_EQ(Matching(findings, QStringLiteral("tab \"Notes\" draws")).size(), 1);
}

// A tab widget's pages are read like any panel, their texts on the pane as
// the style paints it (in a shade of the button colour, which no window
// colour tells); in the dark theme the pane takes the window's colour.
TEST(ReadabilityCheckTest, TextsOnATabWidgetsPages)
{
    const int themeBefore = CurrentTheme;
    auto window = std::make_unique<QWidget>();
    auto *tabs = new QTabWidget(window.get());
    tabs->setGeometry(0, 0, 400, 200);
    auto *page = new QWidget;
    auto *label = new QLabel(QStringLiteral("Driver Number"), page);
    label->setGeometry(8, 8, 200, 20);
    auto *box = new QCheckBox(QStringLiteral("Move Job"), page);
    box->setGeometry(8, 40, 200, 20);
    auto *crowded = new QLabel(QStringLiteral("Add Driver"), page);
    crowded->setGeometry(150, 8, 100, 20);
    tabs->addTab(page, QStringLiteral("Split"));
    window->resize(400, 200);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Texts in white on the light pane, as a window colour under them tells
    // otherwise: the ground as painted decides.
    QPalette p = window->palette();
    p.setColor(QPalette::Window, QColor(0x4F5E6B));
    p.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    QStringList findings = ReadabilityFindings(window.get());
    EXPECT_EQ(Matching(findings, QStringLiteral("\"Driver Number\" draws #ffffff")).size(), 1)
        << findings.join('\n').toStdString();
    EXPECT_EQ(Matching(findings, QStringLiteral("\"Move Job\" draws #ffffff")).size(), 1);
    EXPECT_EQ(Matching(findings, QStringLiteral("overlaps")).size(), 1) << "the pages' widgets are walked";

    // The theme gives the pane its window colour in the dark theme, and
    // leaves the style's pane in Classic.
    crowded->move(250, 8);
    window->setPalette(QPalette());
    for (int theme : {0, 1}) {
        CurrentTheme = theme;
        ApplyTheme(window.get());
        window->update();
        findings = ReadabilityFindings(window.get());
        EXPECT_TRUE(findings.isEmpty()) << theme << findings.join('\n').toStdString();
    }
    const QImage classic = window->grab().toImage();
    EXPECT_GT(classic.pixelColor(300, 150).lightness(), 200) << "Classic keeps the light pane";
    CurrentTheme = themeBefore;
}

// A delegate that paints its cells: dark red text on red rows, or black on
// a blue band under the text, telling the check nothing or something else.
class PaintingDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    QColor row, ink, band;
    bool tellsInks = false;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->fillRect(option.rect, row);
        QRect text = option.rect;
        if (band.isValid()) {
            text = option.rect.adjusted(0, option.rect.height() / 2, 0, 0);
            p->fillRect(text, band);
        }
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(ink);
        p->drawText(text.adjusted(3, 0, 0, 0), Qt::AlignVCenter, index.data().toString());
    }
    QList<TCellInk> CellInks(const QModelIndex &index) const override
    {
        if (!tellsInks)
            return {};
        return {TCellInk{index.data().toString(), Qt::black, Qt::white, QStringLiteral("plain")}};
    }
};

TEST(ReadabilityCheckTest, CellsADelegatePaintsItself)
{
    const struct {
        const char *what;
        QColor row, ink, band;
        bool tellsInks;
        bool readable;
    } cases[] = {
        {"black on white", Qt::white, Qt::black, QColor(), false, true},
        {"dark red on red", QColor(255, 0, 0), QColor(139, 0, 0), QColor(), false, false},
        {"dark red on red, telling black on white", QColor(255, 0, 0), QColor(139, 0, 0), QColor(), true, false},
        {"black on a blue band", Qt::white, Qt::black, QColor(0, 0, 255), false, false},
        {"white on a blue band", QColor(0, 0, 255), Qt::white, QColor(0, 0, 200), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(3, 2);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 2; ++col)
                model.setItem(r, col, new QStandardItem(QStringLiteral("10045%1").arg(r)));
        auto view = std::make_unique<QTableView>();
        view->setModel(&model);
        auto *delegate = new PaintingDelegate(view.get());
        delegate->row = c.row;
        delegate->ink = c.ink;
        delegate->band = c.band;
        delegate->tellsInks = c.tellsInks;
        view->setItemDelegate(delegate);
        view->verticalHeader()->setDefaultSectionSize(c.band.isValid() ? 40 : 22);
        view->resize(400, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        const QStringList found = Matching(ReadabilityFindings(view.get()), QStringLiteral("painted) draws"));
        EXPECT_EQ(found.isEmpty(), c.readable) << found.join('\n').toStdString();
    }
}

// A grid that paints its cells in a colour of its own whatever the theme:
// white (a list left light in the dark theme), a late row's red (a colour
// that tells a state) or the theme's grid colour.
class GroundDelegate : public QStyledItemDelegate
{
public:
    std::function<QColor()> ground;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QColor back = ground();
        p->fillRect(option.rect, back);
        p->setPen(LegibleOn(back, Qt::white));
        p->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignVCenter, index.data().toString());
    }
};

TEST(ReadabilityCheckTest, LightGroundsInTheDarkTheme)
{
    const int before = CurrentTheme;
    const struct {
        const char *what;
        std::function<QColor()> ground;
        bool light;   // in the dark theme
    } cases[] = {
        {"white cells", [] { return QColor(Qt::white); }, true},
        {"cream cells", [] { return QColor(255, 251, 240); }, true},
        {"the Classic window blue", [] { return QColor(0xC2, 0xDB, 0xF5); }, true},
        {"a late row's red", [] { return QColor(255, 0, 0); }, false},
        {"a pale yellow highlight", [] { return QColor(255, 255, 224); }, false},
        {"the theme's grid colour", [] { return ThemeColour(ThemeTagGrid); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(12, 2);
        for (int r = 0; r < 12; ++r)
            for (int col = 0; col < 2; ++col)
                model.setItem(r, col, new QStandardItem(QStringLiteral("10045%1").arg(r)));
        auto view = std::make_unique<QTableView>();
        view->setModel(&model);
        SetTag(view.get(), ThemeTagGrid);
        auto *delegate = new GroundDelegate(view.get());
        delegate->ground = c.ground;
        view->setItemDelegate(delegate);
        view->resize(300, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        for (int theme : {1, 0}) {
            UseThemeEverywhere(theme);
            const QStringList found = Matching(ReadabilityFindings(view.get()), QStringLiteral("a light ground"));
            EXPECT_EQ(found.size(), theme == 0 && c.light ? 1 : 0) << theme << ": " << found.join('\n').toStdString();
        }
    }

    // A scroll box whose ground is left white behind dark buttons, as the
    // driver list's grouped view was; and the same box given the theme.
    auto scroll = std::make_unique<QScrollArea>();
    auto *panel = new QWidget;
    auto *inner = new QVBoxLayout(panel);
    for (const char *caption : {"58 Sebastian Ali", "007 Isla Rossi"}) {
        auto *button = new QPushButton(QString::fromLatin1(caption));
        QPalette bp = button->palette();
        bp.setColor(QPalette::Button, QColor(0x2D, 0x2F, 0x32));
        bp.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(bp);
        inner->addWidget(button);
    }
    inner->addStretch();
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    QPalette white = scroll->viewport()->palette();
    white.setColor(QPalette::Window, Qt::white);
    scroll->viewport()->setPalette(white);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->resize(300, 300);
    scroll->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scroll.get()));
    CurrentTheme = 0;
    QStringList found = Matching(ReadabilityFindings(scroll.get()), QStringLiteral("#ffffff over most of it"));
    EXPECT_EQ(found.size(), 1) << ReadabilityFindings(scroll.get()).join('\n').toStdString();
    SetTag(scroll.get(), ThemeTagGrid);
    UseThemeEverywhere(0);
    EXPECT_TRUE(Matching(ReadabilityFindings(scroll.get()), QStringLiteral("a light ground")).isEmpty())
        << ReadabilityFindings(scroll.get()).join('\n').toStdString();
    UseThemeEverywhere(before);
}

// A status light as the driver list draws it: a lit disc in a black ring.
QIcon Light(const QColor &colour)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawEllipse(1, 1, 13, 13);
    return QIcon(pm);
}

// Cells whose icon is a light, dimmed in the dark theme or not.
class LightsModel : public QStandardItemModel
{
public:
    bool dimsInDark = false;
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == 0) {
            const QColor lit = index.row() % 2 ? QColor(0, 170, 0) : QColor(230, 0, 0);
            return Light(dimsInDark && CurrentTheme == 0 ? lit.darker(170) : lit);
        }
        return QStandardItemModel::data(index, role);
    }
};

TEST(ReadabilityCheckTest, StatusLightsDimmedInTheDarkTheme)
{
    for (bool dims : {false, true}) {
        SCOPED_TRACE(dims ? "dimmed" : "lit alike");
        LightsModel model(4, 2);
        model.dimsInDark = dims;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 2; ++col)
                model.setItem(r, col, new QStandardItem(QStringLiteral("%1").arg(r + 1)));
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *view = new QTableView;
        view->setModel(&model);
        layout->addWidget(view);
        // A button showing a light as its icon, as the driver buttons do.
        auto *button = new QPushButton(QStringLiteral("58 Sebastian Ali"));
        button->setIcon(Light(QColor(240, 220, 0)));
        layout->addWidget(button);
        window->resize(300, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QStringList all = ReadabilityFindingsInBothThemes(window.get(), [&](const QString &label) {
            if (dims)
                button->setIcon(Light(label == QLatin1String("dark") ? QColor(240, 220, 0).darker(170)
                                                                     : QColor(240, 220, 0)));
        });
        const QStringList found = Matching(all, QStringLiteral("status light dimmed"));
        EXPECT_EQ(found.size(), dims ? 5 : 0) << all.join('\n').toStdString();
        EXPECT_TRUE(Matching(found, QStringLiteral("[classic]")).isEmpty());
    }
}

// A cell of two lines on a strong blue, the first line's feet filling a
// pixel row of their own (the foot of "112" in a narrow column), and below
// that row the tail of a glyph ("Q") that hangs under the line; or, below
// the row, a second line of text in a dark blue that does not read.
class FootDelegate : public QStyledItemDelegate
{
public:
    bool lineBelow = false;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const QColor tail(0x00, 0x40, 0x80);
        p->fillRect(r, QColor(0x00, 0x80, 0xff));
        p->setPen(Qt::black);
        p->drawText(QRect(r.left() + 3, r.top(), r.width() - 3, 16), Qt::AlignVCenter, index.data().toString());
        p->fillRect(QRect(r.left(), r.top() + 16, r.width(), 1), Qt::black);
        p->fillRect(QRect(r.right() - 3, r.top() + 17, 2, 2), tail);
        if (lineBelow) {
            p->setPen(tail);
            p->drawText(QRect(r.left() + 3, r.top() + 22, r.width() - 3, 16), Qt::AlignVCenter,
                        index.data().toString());
        }
    }
};

TEST(ReadabilityCheckTest, AGlyphsTailUnderItsLineIsNoTextOfItsOwn)
{
    const struct {
        const char *what;
        bool lineBelow;
        bool found;
    } cases[] = {
        {"a tail under the line", false, false},
        {"a dark line of text under it", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("112 Q")));
        auto view = std::make_unique<QTableView>();
        view->setModel(&model);
        auto *delegate = new FootDelegate(view.get());
        delegate->lineBelow = c.lineBelow;
        view->setItemDelegate(delegate);
        view->verticalHeader()->setDefaultSectionSize(60);
        view->setColumnWidth(0, 90);
        view->resize(200, 120);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        const QStringList all = ReadabilityFindings(view.get());
        const QStringList found = Matching(all, QStringLiteral("painted) draws"));
        EXPECT_EQ(found.isEmpty(), !c.found) << all.join('\n').toStdString();
    }
}

// A right-aligned figure at the end of its cell, as a thin glyph paints it:
// a soft edge of light grey, then its dark stem (or a light one, a figure
// that does not read).
class FigureDelegate : public QStyledItemDelegate
{
public:
    bool light = false;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QRect r = option.rect;
        const QColor soft(0xc7, 0xc7, 0xc7);
        p->fillRect(r, Qt::white);
        const int top = r.top() + (r.height() - 12) / 2;
        p->fillRect(QRect(r.right() - 8, top, 2, 12), soft);
        p->fillRect(QRect(r.right() - 6, top, 3, 12), light ? soft : Qt::black);
    }
};

// The last column in view, cut by the view's right edge between a figure's
// soft edge and its stem, shows only the soft edge: no ink of its own to
// read (which columns stand cut depends on the rows and widths of the
// moment). The figure whole in view is read, and a light one found.
TEST(ReadabilityCheckTest, AColumnTheViewsEdgeCutsIsNotReadByWhatShowsOfIt)
{
    const struct {
        const char *what;
        bool cut;
        bool light;
        bool found;
    } cases[] = {
        {"a figure cut between its soft edge and its stem", true, false, false},
        {"the figure in view", false, false, false},
        {"a light figure in view", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(1, 2);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("100221")));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("    1")));
        auto view = std::make_unique<QTableView>();
        view->setModel(&model);
        auto *delegate = new FigureDelegate(view.get());
        delegate->light = c.light;
        view->setItemDelegate(delegate);
        view->setShowGrid(false); // the cells take their columns' whole width
        view->horizontalHeader()->setMinimumSectionSize(10);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->resize(300, 120);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        constexpr int figureColumn = 40;
        view->setColumnWidth(1, figureColumn);
        const int port = view->viewport()->width();
        // Cut: the view's last pixel column is the soft edge's second.
        view->setColumnWidth(0, c.cut ? port + 7 - figureColumn : 60);
        QCoreApplication::processEvents();
        ASSERT_EQ(view->viewport()->width(), port);
        const QStringList all = ReadabilityFindings(view.get());
        const QStringList found = Matching(all, QStringLiteral("painted) draws"));
        EXPECT_EQ(found.isEmpty(), !c.found) << all.join('\n').toStdString();
    }
}

// A cell that draws its share of the work as a bar along its foot, under
// its text, in colours of its own; or a fill under its text from the left
// (an hours bar), which is the text's ground and read with the text.
class BarDelegate : public QStyledItemDelegate
{
public:
    QColor ground, bar;
    bool underText = false;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        p->fillRect(r, ground);
        const int share = r.width() * 40 / 100;
        if (underText)
            p->fillRect(QRect(r.left(), r.top(), share, r.height()), bar);
        else
            p->fillRect(QRect(r.left(), r.bottom() - 7, share, 8), bar);
        p->setPen(LegibleOn(ground, Qt::white));
        p->drawText(r.adjusted(4, 0, 0, underText ? 0 : -8), Qt::AlignCenter, index.data().toString());
    }
};

TEST(ReadabilityCheckTest, BarsAlongACellAgainstTheirGround)
{
    const struct {
        const char *what;
        QColor ground, bar;
        bool underText;
        bool found;
    } cases[] = {
        {"navy on a dark grey", QColor(0x2d, 0x2f, 0x32), QColor(0, 0, 128), false, true},
        {"navy on white", Qt::white, QColor(0, 0, 128), false, false},
        {"a light blue on a dark grey", QColor(0x2d, 0x2f, 0x32), QColor(128, 170, 255), false, false},
        {"a pale grey on white", Qt::white, QColor(230, 230, 230), false, true},
        {"a fill under the text", Qt::white, QColor(230, 230, 230), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(2, 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                model.setItem(r, col, new QStandardItem(QStringLiteral("23.08")));
        auto view = std::make_unique<QTableView>();
        view->setModel(&model);
        auto *delegate = new BarDelegate(view.get());
        delegate->ground = c.ground;
        delegate->bar = c.bar;
        delegate->underText = c.underText;
        view->setItemDelegate(delegate);
        view->verticalHeader()->setDefaultSectionSize(32);
        view->setColumnWidth(0, 90);
        view->setColumnWidth(1, 90);
        view->resize(260, 120);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        const QStringList all = ReadabilityFindings(view.get());
        const QStringList found = Matching(all, QStringLiteral("draws a bar of"));
        EXPECT_EQ(found.size(), c.found ? 1 : 0) << all.join('\n').toStdString();
    }
}

// A progress bar's chunk on its groove as the style paints them, the chunk
// given its colour by a style sheet (the project overview's lime).
TEST(ReadabilityCheckTest, ProgressBarChunkOnItsGroove)
{
    const int before = CurrentTheme;
    const struct {
        const char *what;
        const char *sheet;
        int theme;
        const char *found;   // a piece of the finding, or none
    } cases[] = {
        {"lime on a white groove", "QProgressBar { background: white; } QProgressBar::chunk { background: lime; }", 1,
         "shows its chunk #00ff00 on its groove #ffffff"},
        {"lime on a slate groove", "QProgressBar { background: #36414a; } QProgressBar::chunk { background: lime; }",
         1, nullptr},
        {"a white groove in the dark theme",
         "QProgressBar { background: white; } QProgressBar::chunk { background: lime; }", 0,
         "groove painted on #ffffff, a light ground"},
        {"lime on a dark groove in the dark theme",
         "QProgressBar { background: #2d2f32; } QProgressBar::chunk { background: lime; }", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UseThemeEverywhere(c.theme);
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *bar = new QProgressBar;
        bar->setRange(0, 100);
        bar->setValue(30);
        bar->setTextVisible(false);
        bar->setStyleSheet(QString::fromLatin1(c.sheet));
        layout->addWidget(bar);
        window->resize(380, 60);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QStringList all = ReadabilityFindings(window.get());
        const QStringList found = Matching(all, QStringLiteral("progress bar"));
        if (c.found) {
            ASSERT_EQ(found.size(), 1) << all.join('\n').toStdString();
            EXPECT_TRUE(found[0].contains(QString::fromLatin1(c.found))) << found[0].toStdString();
        } else {
            EXPECT_TRUE(found.isEmpty()) << all.join('\n').toStdString();
        }
    }
    UseThemeEverywhere(before);
}

// In the dark theme an input box painted white (a style sheet's colour no
// palette tells) did not take the theme; the theme's own ground, and a
// strong colour that tells a state (a required field's yellow), did.
TEST(ReadabilityCheckTest, InputBoxesLeftLightInTheDarkTheme)
{
    const int before = CurrentTheme;
    const struct {
        const char *what;
        const char *sheet;
        bool light;   // in the dark theme
    } cases[] = {
        {"white", "background: white; color: black;", true},
        {"a light grey", "background: #e8e8e8; color: black;", true},
        {"the theme's own", "", false},
        {"a required field's yellow", "background: #ffff00; color: black;", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *edit = new QLineEdit(QStringLiteral("Richmond"));
        edit->setObjectName(QStringLiteral("suburb"));
        auto *spin = new QSpinBox;
        spin->setValue(10);
        layout->addWidget(edit);
        layout->addWidget(spin);
        window->resize(260, 90);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (int theme : {1, 0}) {
            UseThemeEverywhere(theme);
            edit->setStyleSheet(QString::fromLatin1(c.sheet));
            spin->setStyleSheet(QString::fromLatin1(c.sheet));
            const QStringList all = ReadabilityFindings(window.get());
            const QStringList found = Matching(all, QStringLiteral("an input box painted on"));
            EXPECT_EQ(found.size(), theme == 0 && c.light ? 2 : 0) << theme << ": " << all.join('\n').toStdString();
        }
    }
    UseThemeEverywhere(before);
}

} // namespace

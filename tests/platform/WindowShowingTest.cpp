// How windows come onto the screen: placed within the screen's available
// area and shrunk to it, kept in front of the stay-on-top window they were
// opened from, and brought back from the task bar by a second open.
#include "Readability.h"

#include "platform/WindowPlace.h"
#include "platform/WindowShowing.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A window with a little content, as the program's windows are laid out.
std::unique_ptr<QWidget> LaidOutWindow(Qt::WindowFlags flags = Qt::Window)
{
    auto w = std::make_unique<QWidget>(nullptr, flags);
    auto *layout = new QVBoxLayout(w.get());
    layout->addWidget(new QLabel(QStringLiteral("Stops")));
    return w;
}

TEST(WindowShowingTest, FittedInsideTheArea)
{
    const QRect area(0, 0, 1600, 1000);
    const struct {
        const char *what;
        QRect frame;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"fits where it is", {100, 100, 800, 600}, {0, 0}, {100, 100, 800, 600}},
        {"wider than the screen", {0, 0, 1744, 977}, {0, 0}, {0, 0, 1600, 977}},
        {"against the bottom edge", {300, 900, 400, 300}, {0, 0}, {300, 700, 400, 300}},
        {"past the right edge", {1500, 10, 400, 300}, {0, 0}, {1200, 10, 400, 300}},
        {"above the top: the title bar comes back", {50, -28, 400, 300}, {0, 0}, {50, 0, 400, 300}},
        {"larger both ways", {-20, -20, 2000, 1200}, {0, 0}, {0, 0, 1600, 1000}},
        {"contents that cannot shrink stay their size", {0, 0, 1800, 500}, {1700, 400}, {0, 0, 1700, 500}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FittedInside(c.frame, c.minimum, area), c.fitted) << c.what;
    // An area that does not start at the origin (a task bar on the left).
    EXPECT_EQ(FittedInside({0, 0, 500, 500}, {0, 0}, {60, 0, 1540, 1000}), QRect(60, 0, 500, 500));
}

// A window's own area placed so that its frame, as the window manager will
// draw it, is centred on its owner's frame and on the screen.
TEST(WindowShowingTest, CentredPlaceCentresTheFrameOnTheOwner)
{
    const QRect area(0, 0, 1600, 1000);
    const QSize size(891, 548);
    const struct {
        const char *what;
        QRect owner;
        QMargins frame;
        QRect place;
    } cases[] = {
        {"no frame", {0, 0, 1600, 1000}, {}, {354, 226, 891, 548}},
        {"a title bar and borders", {0, 0, 1600, 1000}, {1, 19, 1, 1}, {354, 235, 891, 548}},
        {"a larger frame", {0, 0, 1600, 1000}, {4, 28, 4, 4}, {354, 238, 891, 548}},
        {"an owner off to the right", {600, 100, 800, 500}, {1, 19, 1, 1}, {554, 85, 891, 548}},
        {"an owner at the screen's right edge: kept on it", {1300, 300, 300, 400}, {1, 19, 1, 1},
         {708, 235, 891, 548}},
        {"an owner at the top: the title bar on the screen", {100, 0, 400, 100}, {1, 19, 1, 1},
         {1, 19, 891, 548}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect place = CentredPlace(c.owner, size, c.frame, area);
        EXPECT_EQ(place, c.place);
        const QRect framed = place.marginsAdded(c.frame);
        EXPECT_TRUE(area.contains(framed));
    }
}

// A dialog nothing placed comes up with its frame centred on its parent's
// window, whatever other windows are open (the toolkit, left to itself,
// guesses a dialog's frame from the other windows on the screen: with a
// window manager the same dialog came up a title bar lower once a floating
// window was open; the arithmetic is CentredPlace's, above). Moved and shown
// again, a dialog comes up where it was.
TEST(WindowShowingTest, ADialogNothingPlacedComesUpCentredOnItsParentEveryTime)
{
    InstallWindowShowing();
    // A main window framed without sides, as a window manager draws one
    // maximised: the toolkit sees no frame on it.
    auto main = LaidOutWindow(Qt::Window | Qt::FramelessWindowHint);
    main->setGeometry(Area());
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto floating = LaidOutWindow();
    floating->setGeometry(QRect(Area().topLeft() + QPoint(60, 500), QSize(300, 200)));
    QRect first;
    for (const bool floatingOpen : {false, true, false}) {
        SCOPED_TRACE(floatingOpen ? "a floating window open" : "the main window alone");
        floating->setVisible(floatingOpen);
        QCoreApplication::processEvents();
        QDialog dialog(main.get());
        new QLabel(QStringLiteral("Change Job Times"), &dialog);
        dialog.resize(891, 548);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        const QRect framed = dialog.frameGeometry();
        const QPoint off = framed.center() - main->frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 1) << "at " << framed.x() << "," << framed.y();
        if (first.isNull())
            first = framed;
        EXPECT_EQ(framed, first) << "at " << framed.x() << "," << framed.y() << ", first at " << first.x() << ","
                                 << first.y();
        // Moved and shown again, it stays where it was.
        dialog.hide();
        const QPoint moved = dialog.pos() + QPoint(40, 30);
        dialog.move(moved);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.pos(), moved);
    }
}

TEST(WindowShowingTest, AWindowLargerThanTheScreenIsShrunkToItWhenShown)
{
    auto w = LaidOutWindow();
    w->resize(1740, 945);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_LE(w->frameGeometry().width(), Area().width());
    EXPECT_LE(w->frameGeometry().height(), Area().height());
    EXPECT_TRUE(Area().contains(w->frameGeometry())) << "placed within the screen";
    EXPECT_EQ(w->property(AskedSizeProperty).toSize(), QSize(1740, 945)) << "what it asked for is kept";
    ExpectReadable(w.get(), QStringLiteral("window-larger-than-screen"));
}

TEST(WindowShowingTest, ADialogPutAgainstTheBottomEdgeComesUpInside)
{
    auto d = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(d.get());
    layout->addWidget(new QLabel(QStringLiteral("Ready Time")));
    d->resize(300, 200);
    d->move(400, Area().bottom() - 40);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    QCoreApplication::processEvents();   // the second look, after the window's own show handling
    EXPECT_TRUE(Area().contains(d->frameGeometry())) << d->frameGeometry().y();
    ExpectReadable(d.get(), QStringLiteral("dialog-at-bottom-edge"));
}

// The opener is the active window; what it opens, a dialog or a window,
// parented or not, comes up in front of it exactly when it stays on top.
TEST(WindowShowingTest, WhatAStayOnTopWindowOpensStaysInFrontOfIt)
{
    const struct {
        const char *what;
        bool openerOnTop;
        bool dialog;
        bool parented;
        bool mainParentOnTop = false;   // parented to the main window instead, staying on top itself
    } cases[] = {
        {"a dialog from a stay-on-top window", true, true, false},
        {"a parented dialog from a stay-on-top window", true, true, true},
        {"a window from a stay-on-top window", true, false, false},
        {"a dialog from an ordinary window", false, true, false},
        {"a stay-on-top dialog of the main window from a stay-on-top window", true, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto main = LaidOutWindow();
        main->show();
        auto opener = LaidOutWindow(c.openerOnTop ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window);
        opener->show();
        opener->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opener.get()));
        QWidget *parent = c.mainParentOnTop ? main.get() : c.parented ? opener.get() : nullptr;
        Qt::WindowFlags flags = c.dialog ? Qt::Dialog : Qt::Window;
        if (c.mainParentOnTop)
            flags |= Qt::WindowStaysOnTopHint;
        auto opened = std::make_unique<QWidget>(parent, flags);
        new QLabel(QStringLiteral("Message Driver"), opened.get());
        opened->resize(300, 200);
        opened->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.get()));
        EXPECT_EQ(opened->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.openerOnTop);
        EXPECT_EQ(opened->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), c.openerOnTop)
            << "the window system is told";
        if (c.openerOnTop && c.dialog)
            EXPECT_EQ(opened->windowHandle()->transientParent(), opener->windowHandle()) << "it belongs to its opener";
        if (c.openerOnTop)
            EXPECT_TRUE(QTest::qWaitForWindowActive(opened.get())) << "raised and active";
        opened.reset();
        opener.reset();
        main.reset();
    }
}

// A window of its own opened from another (Driver Hours, Recommend Job and
// Driver Modifications from the heading's Tools menu) comes up centred on
// it, not in the screen's top left corner over the heading's buttons; one
// put in its place by its own code stays there.
TEST(WindowShowingTest, AWindowNothingPlacedComesUpCentredOnItsOpener)
{
    InstallWindowShowing();
    const struct {
        const char *what;
        bool placed;
    } cases[] = {
        {"a window nothing placed", false},
        {"a window put in its place", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto opener = LaidOutWindow();
        opener->setGeometry(QRect(Area().topLeft() + QPoint(300, 200), QSize(900, 700)));
        opener->show();
        opener->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opener.get()));
        auto opened = LaidOutWindow();
        opened->resize(400, 300);
        const QPoint put = Area().topLeft() + QPoint(40, 30);
        if (c.placed)
            opened->move(put);
        opened->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.get()));
        QCoreApplication::processEvents();
        if (c.placed) {
            EXPECT_EQ(opened->pos(), put);
        } else {
            const QPoint offset = opened->frameGeometry().center() - opener->frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 20) << "opened at " << opened->frameGeometry().x() << ","
                                                    << opened->frameGeometry().y();
            EXPECT_FALSE(opened->frameGeometry().contains(Area().topLeft() + QPoint(10, 10)))
                << "clear of the screen's top left corner";
        }
        opened.reset();
        opener.reset();
    }
}

// A dialog opened from a stay-on-top window (Set Suburb from Driver
// Details) shows its suggestion list, a frameless stay-on-top tool window
// that shows without taking the keyboard. The list belongs to the dialog,
// even while the stay-on-top window is the active one, so it comes up in
// front of the dialog; and the dialog keeps the keyboard.
TEST(WindowShowingTest, ADialogsListComesUpInFrontOfTheDialogAndLeavesItActive)
{
    for (const bool openerActive : {false, true}) {
        SCOPED_TRACE(openerActive ? "the stay-on-top window active as the list shows" : "the dialog active");
        auto opener = LaidOutWindow(Qt::Window | Qt::WindowStaysOnTopHint);
        opener->show();
        opener->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opener.get()));
        QDialog dialog;
        new QLabel(QStringLiteral("Suburb Name / Postcode"), &dialog);
        dialog.resize(400, 180);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        if (openerActive) {
            opener->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(opener.get()));
        }
        auto *list = new QWidget(&dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        list->setAttribute(Qt::WA_ShowWithoutActivating);
        new QLabel(QStringLiteral("Richmond 3121"), list);
        list->resize(207, 141);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(list->windowHandle()->transientParent(), dialog.windowHandle()) << "it belongs to its dialog";
        EXPECT_TRUE(list->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_NE(QApplication::activeWindow(), list) << "the list does not take the keyboard";
        EXPECT_FALSE(list->isActiveWindow());
    }
}

// A modal dialog opened from an ordinary window (the main window's job
// details) while a stay-on-top window of the program is open (Job Search)
// comes up above it, active, and takes the keys typed; once it closes the
// stay-on-top window is on top again. A window that is not modal, or a
// modal one with no stay-on-top window open, is left as it was.
TEST(WindowShowingTest, AModalDialogComesUpAboveTheStayOnTopWindowsAndTakesTheKeys)
{
    const struct {
        const char *what;
        bool stayOnTopOpen;
        bool modal;
        bool onTop;
    } cases[] = {
        {"modal, a stay-on-top window open", true, true, true},
        {"modal, no stay-on-top window open", false, true, false},
        {"not modal, a stay-on-top window open", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto main = LaidOutWindow();
        main->resize(900, 700);
        main->show();
        auto search = LaidOutWindow(Qt::Window | Qt::WindowStaysOnTopHint);
        search->setWindowTitle(QStringLiteral("Search for a Job In Despatch"));
        search->resize(600, 300);
        if (c.stayOnTopOpen)
            search->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get())) << "opened from the main window";

        QDialog dialog(main.get());
        auto *box = new QLineEdit(&dialog);
        dialog.resize(300, 120);
        bool seen = false;
        auto look = [&] {
            seen = true;
            EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
            EXPECT_EQ(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), c.onTop)
                << "the window system is told";
            if (!c.modal)
                return;
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }))
                << "raised and active";
            box->setFocus();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0930"));
            EXPECT_EQ(box->text(), QStringLiteral("0930")) << "the keys reach the dialog";
            dialog.accept();
        };
        if (c.modal) {
            QTimer::singleShot(0, &dialog, look);
            EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        } else {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents();
            look();
            dialog.close();
        }
        EXPECT_TRUE(seen);
        QCoreApplication::processEvents();
        if (c.stayOnTopOpen) {
            EXPECT_TRUE(search->isVisible());
            EXPECT_TRUE(search->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << "on top again";
        }
    }
}

// A modal dialog belongs to the window it is opened from (a floating list's,
// not its parent the main window): as it closes that window is active again.
// A second dialog the same action opens at once (Set Time after Set POD)
// keeps the activation and the keys while it is open, the first one's
// hand-back notwithstanding, and hands it back to that same window in turn.
TEST(WindowShowingTest, ADialogHandsTheKeyboardBackToItsOpenerButNotFromTheNextDialog)
{
    InstallWindowShowing();
    auto main = LaidOutWindow();
    main->resize(900, 700);
    main->show();
    auto list = LaidOutWindow();
    list->setWindowTitle(QStringLiteral("Allocated Work"));
    list->resize(500, 300);
    list->show();
    list->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == list.get(); }));

    QDialog first(main.get()), second(main.get());
    for (QDialog *d : {&first, &second}) {
        d->resize(300, 120);
        new QLineEdit(d);
    }
    QString typed;
    QTimer::singleShot(0, &first, [&] { first.accept(); });
    ASSERT_EQ(first.exec(), QDialog::Accepted);
    QTimer::singleShot(0, &second, [&] {
        auto *box = second.findChild<QLineEdit *>();
        // Whatever the first dialog's close asked for has been carried out.
        QTest::qWait(200);
        EXPECT_EQ(QApplication::activeWindow(), &second) << "the first dialog's hand-back took the keyboard";
        box->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0930"));
        typed = box->text();
        second.accept();
    });
    ASSERT_EQ(second.exec(), QDialog::Accepted);
    EXPECT_EQ(typed, QStringLiteral("0930")) << "the keys reach the second dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == list.get(); }))
        << "the list's window has the keyboard back";
}

TEST(WindowShowingTest, ASecondOpenBringsAMinimisedWindowBack)
{
    auto w = LaidOutWindow(Qt::Window | Qt::WindowStaysOnTopHint);
    w->resize(400, 300);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());
    BringToFront(w.get());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // A maximised window comes back maximised.
    w->showMaximized();
    w->setWindowState(w->windowState() | Qt::WindowMinimized);
    BringToFront(w.get());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isMaximized());
    w->showNormal();
    ExpectReadable(w.get(), QStringLiteral("brought-to-front"));
}

// A window that comes up where it was last left, opened (a new window each
// time, as the program's dialogs are), moved, closed and opened again five
// times, comes up where it was left every time: its own area and its frame
// stay put, and the place kept is its own area, the one put back.
TEST(WindowShowingTest, AWindowOpenedAgainComesUpWhereItWasLeftEveryTime)
{
    InstallWindowShowing();
    const QPoint left = Area().topLeft() + QPoint(145, 143);
    QRect own, frame;
    for (int open = 0; open < 6; ++open) {
        SCOPED_TRACE(open);
        auto w = LaidOutWindow(Qt::Dialog);
        w->setObjectName(QStringLiteral("FPlaceKept"));
        w->resize(400, 300);
        PlaceAsLastLeft(w.get());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        if (open == 0) {
            // The despatcher drags it to his place.
            w->setGeometry(QRect(left, w->size()));
            QCoreApplication::processEvents();
            own = w->geometry();
            frame = w->frameGeometry();
            ASSERT_NE(frame.topLeft(), own.topLeft()) << "the window has a frame round its own area";
        } else {
            EXPECT_EQ(w->geometry(), own);
            EXPECT_EQ(w->frameGeometry(), frame);
            EXPECT_EQ(WindowPlaceOf(w.get()), own) << "the place kept is the window's own area";
        }
        w->close();
    }
}

// Each window that keeps its place in its registry key writes and reads the
// same kind of place: written from where it is, read back and put, it is
// where it was, whatever frame the window manager gives it.
TEST(WindowShowingTest, APlaceWrittenAndPutBackIsWhereTheWindowWas)
{
    auto w = LaidOutWindow(Qt::Window);
    w->setGeometry(QRect(Area().topLeft() + QPoint(200, 150), QSize(420, 280)));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    const QRect own = w->geometry();
    const QRect frame = w->frameGeometry();
    for (int open = 0; open < 5; ++open) {
        const QRect kept = WindowPlaceOf(w.get());
        w->hide();
        auto again = LaidOutWindow(Qt::Window);
        PutWindowAt(again.get(), kept);
        again->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
        QCoreApplication::processEvents();
        EXPECT_EQ(again->geometry(), own);
        EXPECT_EQ(again->frameGeometry(), frame);
        w = std::move(again);
    }
}

} // namespace

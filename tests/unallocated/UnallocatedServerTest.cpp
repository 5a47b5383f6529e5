// The unallocated list in the main window after a demo log-in, against the
// test server: the demo day sorted by service area with a row opened and
// its toolbar (grabbed), a typed driver and Enter, F2 with a cancelled
// set-time dialog, allocation (the job leaves by push, the selection stays
// on a neighbour), bulk allocation in both modes, give back, area move,
// quick event, a driver dropped on a job, and no drag while a request waits.
#include "LoggedRequests.h"
#include "Readability.h"
#include "PaintedPixels.h"
#include "MainWindowFixture.h"

#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/TDListComms.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/UnallocatedRules.h"
#include "shell/TFLaunch.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "core/UserPermissions.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QFrame>
#include <QLabel>
#include <QComboBox>
#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <iostream>

namespace {

class UnallocatedServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        TFrameUnallocated::RegisterFrame();
        PrefManualAlloc = true;
        // The workstation works every channel.
        for (auto &c : MyChannelServAreas)
            for (bool &b : c)
                b = true;
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        // No test starts while a list is still filling.
        ASSERT_TRUE(WaitForPushedLists());
        frame = window->findChild<TFrameUnallocated *>();
        ASSERT_TRUE(frame);
        ASSERT_FALSE(frame->unallocatedList.empty()) << "the layout's unallocated frame fills from the pushed list";
        QApplication::setActiveWindow(window);
    }
    void TearDown() override
    {
        CloseMainWindow();
        ScreenServices.clear();
        PrefManualAlloc = PrefShowAddr = PrefConfirmTimesOnAlloc = false;
        MyChannels.fill(false);
        DespatchBusy = false;
        Pref24Hour = true;
        ServerClockOffset = 0;
        MainWindowServerTest::TearDown();
    }
    // Grid row of the first shown job matching `pred` (0 none).
    template <class P>
    int FindRow(P pred) const
    {
        for (size_t i = 0; i < frame->unallocatedList.size(); ++i) {
            const SJob &r = frame->unallocatedList[i];
            if (!r.group)
                if (const TListJob *j = r.JobOf(); j && pred(*j))
                    return int(i) + 1;
        }
        return 0;
    }
    // A driver with a record, by its display number.
    static TdriverDetails *SomeDriver(int skip = 0)
    {
        for (int d = 1; d < 100; ++d)
            if (TdriverDetails *dd = DriverListHandler->GetDriverDetails(d))
                if (skip-- == 0)
                    return dd;
        return nullptr;
    }
    // A driver who holds allocated work (passes the allocation checks).
    static TdriverDetails *AllocatedDriver(int skip)
    {
        QList<int> seen;
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->drno > 0 && r->time_a > 0 && !seen.contains(r->drno))
                seen << r->drno;
        std::sort(seen.begin(), seen.end());
        return skip < seen.size() ? DriverListHandler->GetDriverDetails(seen[skip]) : nullptr;
    }
    void Select(int gridRow)
    {
        frame->JobList->setFocus();
        frame->SetSelectedRow(gridRow);
        frame->JobListClick();
        QCoreApplication::processEvents();
    }
    bool Key(QChar ch, quint16 code = 0)
    {
        frame->JobList->setFocus();
        return TFrameUnallocated::UnallocatedKeypress(frame, ch, code, Qt::NoModifier);
    }
    QList<TestServer::Logged> Sent(const QString &part) const
    {
        return LoggedHolding(*server, QStringLiteral("despatch"), part);
    }

    // A click on a tick box's or a radio button's own mark.
    static void ClickMark(QAbstractButton *b)
    {
        QStyleOptionButton o;
        o.initFrom(b);
        const bool radio = qobject_cast<QRadioButton *>(b) != nullptr;
        const QRect mark = b->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &o, b);
        QTest::mouseClick(b, Qt::LeftButton, {}, mark.center());
    }
    // The options panel open and the ready-time filter ticked by the mouse.
    void OpenReadyTimeFilter()
    {
        if (frame->OptionsPanel->width() == 0)
            QTest::mouseClick(frame->SpeedButton2, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return frame->OptionsPanel->width() > 0 && frame->readytimefilter->isVisible(); }));
        if (!frame->ReadyTimeFilterEnabled->isChecked())
            ClickMark(frame->ReadyTimeFilterEnabled);
        ASSERT_TRUE(frame->ReadyTimeFilterEnabled->isChecked());
        ASSERT_TRUE(frame->readytimefilter->isEnabled());
    }
    // How the despatcher is done with the filter's box.
    enum class TDone { Enter, Tab, ClickOnTheList };
    static const char *DoneName(TDone how)
    {
        return how == TDone::Enter ? "Enter" : how == TDone::Tab ? "Tab" : "a click on the list";
    }
    // Clicks in the filter's box, types `text` over what it holds and is
    // done with it `how`.
    void TypeReadyTime(const QString &text, TDone how)
    {
        QLineEdit *box = frame->readytimefilter;
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        else
            QTest::keyClicks(box, text);
        ASSERT_EQ(box->text(), text);
        switch (how) {
        case TDone::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case TDone::Tab:
            QTest::keyClick(box, Qt::Key_Tab);
            break;
        case TDone::ClickOnTheList: {
            // A row other than the chosen one.
            const int row = frame->SelectedRow() == 1 ? 1 : 0;
            const QRect r = frame->JobList->visualRect(frame->model->index(row, 0));
            QTest::mouseClick(frame->JobList->viewport(), Qt::LeftButton, {}, r.center());
            break;
        }
        }
        QCoreApplication::processEvents();
    }
    // A job's ready time of day, to the millisecond (as the filter compares).
    static qint64 DayMs(const TListJob &j) { return qint64(std::llround(TimeOf(j.time) * 86400000.0)); }
    // The ready times of the rows shown, in milliseconds of their day,
    // earliest first.
    std::vector<qint64> ShownReadyTimes() const
    {
        std::vector<qint64> times;
        for (const TJobKey &k : ShownKeys())
            if (const TListJob *j = JobOfKey(k.book, k.bday))
                times.push_back(DayMs(*j));
        std::sort(times.begin(), times.end());
        return times;
    }
    std::vector<TJobKey> ShownKeys() const
    {
        std::vector<TJobKey> out;
        for (const SJob &r : frame->unallocatedList)
            if (!r.group)
                out.push_back(r.Key());
        return out;
    }
    // What the rows say of a filter at `limitMs`: every shown job is ready by
    // it, and a job ready after it that the other rules show is held back.
    void ExpectFilteredAt(qint64 limitMs, const std::string &how)
    {
        int shown = 0;
        for (const TJobKey &k : ShownKeys())
            if (const TListJob *j = JobOfKey(k.book, k.bday)) {
                ++shown;
                EXPECT_LE(DayMs(*j), limitMs) << how << ": job " << k.book << " ready later is shown";
            }
        EXPECT_GT(shown, 0) << how;
        TUnallocVisibility unfiltered = frame->Visibility();
        unfiltered.readyFilter = false;
        int heldForIt = 0;
        for (const TJobKey &k : frame->unallocatedList.Held(SectionHeld))
            if (const TListJob *j = JobOfKey(k.book, k.bday); j && DayMs(*j) > limitMs)
                heldForIt += UnallocVisible(*j, unfiltered, ServerNow()) ? 1 : 0;
        EXPECT_GT(heldForIt, 0) << how << ": no job ready later was held back";
    }

    TFrameUnallocated *frame = nullptr;
};

TEST_F(UnallocatedServerTest, DemoDaySortedByServiceAreaWithARowOpened)
{
    PrefShowAddr = true;
    EXPECT_EQ(frame->sortorder, 1);
    EXPECT_TRUE(frame->unallocatedList.front().group) << "grouped by service area";
    EXPECT_TRUE(frame->UnallocHeading->text().startsWith(QStringLiteral("        Unallocated Work by Service Area: ")));
    const int row = FindRow([](const TListJob &) { return true; });
    ASSERT_GT(row, 0);
    Select(row);
    EXPECT_EQ(frame->JobList->rowHeight(row - 1), ExpandedRowHeight);
    EXPECT_TRUE(frame->ControlPanel->isVisible());
    EXPECT_EQ(frame->ControlPanel->width(), 328) << "the quick event button is on in the demo layout";
    EXPECT_EQ(frame->lastJob, frame->unallocatedList[size_t(row - 1)].Key());
    QTest::qWait(50);
    window->grab().save(QStringLiteral(GRAB_DIR "/unallocated-demo.png"));
    ExpectReadable(window, QStringLiteral("unallocated_demo"));
}

namespace {

// The strongest contrast any pixel of the button's face, as the toolbar
// paints it, has with the band under it: its letters' ink.
double StrongestInk(QToolButton *b, const QColor &band)
{
    const QImage img = b->parentWidget()->grab(b->geometry()).toImage();
    double best = 1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            best = std::max(best, ContrastRatio(QColor(img.pixel(x, y)), band));
    return best;
}

} // namespace

// The row toolbar's "A" on a job that has no driver: the job goes to the
// driver it is pre-allocated to, so the button is off, looks off, and its
// hint says what it needs; once a typed driver number and Enter have
// pre-allocated the job, a click on it allocates the job to that driver.
TEST_F(UnallocatedServerTest, TheAllocateButtonSaysWhatAJobWithNoDriverNeeds)
{
    TdriverDetails *d = AllocatedDriver(0);
    ASSERT_TRUE(d);
    const int drno = d->drNumber;
    const int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    Select(row);
    ASSERT_TRUE(frame->ControlPanel->isVisible());
    QToolButton *allocate = frame->SpeedButton1;
    ASSERT_TRUE(allocate->isVisible());
    EXPECT_FALSE(allocate->isEnabled());
    for (QToolButton *b : {frame->SpeedButton1, frame->SpeedButton4}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_TRUE(b->toolTip().contains(QStringLiteral("type the driver's number and press Enter")))
            << b->toolTip().toStdString();
        EXPECT_TRUE(b->toolTip().contains(QStringLiteral("choose a driver"))) << b->toolTip().toStdString();
    }
    // pointed at, the hint shows although the button is off
    {
        const QPoint at = allocate->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, allocate->mapToGlobal(at));
        QCoreApplication::sendEvent(allocate, &help);
        EXPECT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("no driver yet"))) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
    // its letter is drawn dimmer than a button that works ("V")
    QTest::qWait(20);
    const QColor band = frame->ControlPanel->palette().color(QPalette::Window);
    EXPECT_LT(StrongestInk(allocate, band), 0.75 * StrongestInk(frame->SpeedButton6, band));
    ExpectReadable(window, QStringLiteral("unallocated_no_driver_toolbar"));

    // a click on it does nothing
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    QTest::mouseClick(allocate, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(Sent(QStringLiteral("\"confirm")).isEmpty());

    // the driver's number and Enter: the button works and allocates
    frame->JobList->setFocus();
    QTest::keyClicks(frame->JobList, d->despno.str());
    QTest::keyClick(frame->JobList, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(key.book, key.bday);
        return j && j->drno == drno;
    }));
    const int again = frame->unallocatedList.IndexOf(key.book, key.bday) + 1;
    ASSERT_GT(again, 0);
    Select(again);
    ASSERT_TRUE(frame->ControlPanel->isVisible());
    EXPECT_TRUE(allocate->isEnabled());
    EXPECT_EQ(allocate->toolTip(), QStringLiteral("Allocate"));
    QTest::mouseClick(allocate, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(key.book, key.bday);
        return j && j->drno == drno && j->time_a > 0;
    })) << "allocated to the typed driver";
}

// The row toolbar pointed at, in each theme: just after the switch (the
// toolbar still open on its job) and opened on another job after it. A
// button pointed at shows a panel in its button colour under its letters,
// which the letters read on (they once drew white on the light panel of
// the theme before the switch, or of Classic's window).
TEST_F(UnallocatedServerTest, TheRowToolbarPointedAtReadsInEachThemeAfterASwitch)
{
    int first = 0, second = 0;
    for (size_t i = 0; i < frame->unallocatedList.size() && !second; ++i)
        if (!frame->unallocatedList[i].group && frame->unallocatedList[i].JobOf())
            (first ? second : first) = int(i) + 1;
    ASSERT_GT(second, 0) << "two jobs to open";
    Select(first);
    ASSERT_TRUE(frame->ControlPanel->isVisible());
    // The strongest contrast of the pointed-at button's pixels with the
    // colour most of it is painted in: its letters on its panel.
    auto pointedAtInk = [&](QToolButton *b) {
        QTest::mouseMove(b, b->rect().center());
        EXPECT_TRUE(WaitFor([&] { return b->underMouse(); }));
        QTest::qWait(20);
        const QImage img = b->grab().toImage();
        QTest::mouseMove(frame->JobList->viewport(), QPoint(2, 2));
        const QColor ground = readability::MostPainted(img, img.rect());
        double best = 1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                best = std::max(best, ContrastRatio(QColor(img.pixel(x, y)), ground));
        return best;
    };
    for (int theme : {0, 1, 0}) {
        SCOPED_TRACE(theme ? "Classic" : "Dark Mode");
        UseThemeEverywhere(theme);
        ASSERT_TRUE(frame->ControlPanel->isVisible());
        EXPECT_GE(pointedAtInk(frame->SpeedButton6), 3.0) << "still open on its job";
        Select(frame->SelectedRow() == first ? second : first);
        ASSERT_TRUE(frame->ControlPanel->isVisible());
        EXPECT_GE(pointedAtInk(frame->SpeedButton6), 3.0) << "opened on another job";
    }
    // The check in both themes, the toolbar opened on another job after
    // each switch.
    int turn = 0;
    const QStringList findings = ReadabilityFindingsInBothThemes(window, [&](const QString &) {
        Select(turn++ % 2 ? first : second);
        QTest::qWait(20);
    });
    for (const QString &f : findings)
        ADD_FAILURE() << f.toStdString();
}

// An opened pre-allocated job on a multi-driver site: its Serv cell shows
// the service and the driver whole side by side ("STD 0030", never
// "S… 0030"), the column widening to them, in both themes.
TEST_F(UnallocatedServerTest, AnOpenedPreallocatedJobsServiceAndDriverShowWhole)
{
    PrefShowAddr = true;
    PrefAllowMultiDriver = true;
    const int row = FindRow([](const TListJob &j) { return j.drno > 0 && !j.despno.str().isEmpty(); });
    ASSERT_GT(row, 0) << "the demo day has pre-allocated jobs";
    int serv = -1;
    for (int c = 0; c < frame->model->columnCount(); ++c)
        if (frame->model->ColumnId(c) == 8)
            serv = c;
    ASSERT_GE(serv, 0);
    // the column as the site designs it, the columns applied as the
    // frame's settings apply them
    for (TColumnInfo &c : frame->columns)
        if (c.id == 8)
            c.width = 40;
    frame->FixActiveColumns();
    Select(row);
    ASSERT_EQ(frame->JobList->rowHeight(row - 1), ExpandedRowHeight);
    const TListJob *job = frame->unallocatedList[size_t(row - 1)].JobOf();
    ASSERT_TRUE(job);
    TRowState state;
    state.expanded = true;
    state.selected = true;
    const TCellStyle st = UnallocCellStyle(job, 8, state, frame->PaintOptions(), frame->PaintNow());
    ASSERT_FALSE(st.rightText.isEmpty()) << "the driver beside the service";
    QFont font = frame->JobList->font();
    font.setBold(st.bold);
    const QFontMetrics fm(font);
    const int room = TextWidthBesideRight(fm, frame->JobList->columnWidth(serv) - 4, st.rightText);
    EXPECT_LE(fm.horizontalAdvance(st.text), room)
        << st.text.toStdString() << " beside " << st.rightText.toStdString() << " in a column of "
        << frame->JobList->columnWidth(serv);
    ExpectReadable(window, QStringLiteral("unallocated_preallocated_opened"));
    PrefAllowMultiDriver = false;
}

TEST_F(UnallocatedServerTest, TypedDriverAndEnterPreallocates)
{
    const int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    TdriverDetails *d = SomeDriver();
    ASSERT_TRUE(d);
    Select(row);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    for (QChar c : d->despno.str())
        EXPECT_TRUE(Key(c));
    EXPECT_EQ(frame->DriverNumberEntry->text(), d->despno.str());
    EXPECT_TRUE(Key(QLatin1Char('\r')));
    EXPECT_TRUE(frame->DriverNumberEntry->text().isEmpty());
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(key.book, key.bday);
        return j && j->drno == d->drNumber;
    })) << "the pre-allocation comes back by push";
    EXPECT_FALSE(Sent(QStringLiteral("\"preallocate\"")).isEmpty());
}

// As a despatcher does it, with keys typed in the list: a driver number and
// Enter pre-allocate the job, and F2 then gives it to that driver (on the
// server and in the lists). F2 on a job that has no driver gives it to
// nobody: nothing is sent and the job stays where it is.
TEST_F(UnallocatedServerTest, TypedDriverEnterAndF2AllocateToThatDriver)
{
    TdriverDetails *d = AllocatedDriver(0);
    ASSERT_TRUE(d);
    const int drno = d->drNumber;
    const QString despno = d->despno.str();
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    const auto stored = [&](const TJobKey &k) {
        const auto rows = server->query(
            QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(k.book).arg(k.bday));
        return rows.isEmpty() ? QString() : rows.first().first();
    };

    // F2 on a job without a driver.
    int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    Select(row);
    server->clearRequests();
    QTest::keyClick(frame->JobList, Qt::Key_F2);
    QTest::qWait(100);
    EXPECT_TRUE(Sent(QStringLiteral("\"confirm")).isEmpty()) << "a job without a driver is given to nobody";
    EXPECT_GE(frame->unallocatedList.IndexOf(key.book, key.bday), 0);
    EXPECT_FALSE(stored(key).contains(QStringLiteral(" atime=\"2")));

    // The driver's number, Enter, then F2.
    row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    key = frame->unallocatedList[size_t(row - 1)].Key();
    Select(row);
    QTest::keyClicks(frame->JobList, despno);
    EXPECT_EQ(frame->DriverNumberEntry->text(), despno);
    QTest::keyClick(frame->JobList, Qt::Key_Return);
    EXPECT_TRUE(frame->DriverNumberEntry->text().isEmpty());
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(key.book, key.bday);
        return j && j->drno == drno;
    })) << "Enter pre-allocates the job to the typed driver";
    row = frame->unallocatedList.IndexOf(key.book, key.bday) + 1;
    ASSERT_GT(row, 0);
    Select(row);
    QTest::keyClick(frame->JobList, Qt::Key_F2);
    ASSERT_TRUE(WaitFor([&] {
        const TListJob *j = JobListHandler->GetJob(key.book, key.bday);
        return j && j->drno == drno && j->time_a > 0;
    })) << "F2 allocates it to that driver";
    EXPECT_TRUE(WaitFor([&] { return frame->unallocatedList.IndexOf(key.book, key.bday) < 0; }));
    const QString xml = stored(key);
    EXPECT_TRUE(xml.contains(QStringLiteral("allocatedTo=\"%1\"").arg(drno))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(" atime=\"2"))) << xml.toStdString();
}

TEST_F(UnallocatedServerTest, F2WithSetTimeCancelledSendsNothingThenAllocates)
{
    const int row = FindRow([](const TListJob &j) { return j.drno > 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    TListJob *job = JobListHandler->GetJob(key.book, key.bday);
    ASSERT_TRUE(job);
    Select(row);
    // The set-time dialog comes first for a job whose booking flags hold "T".
    PrefConfirmTimesOnAlloc = true;
    job->bflags = QStringLiteral("T");
    int asked = 0;
    ScreenServices.onShowSetTime = [&](TListJob *, TDateTime &, TDateTime &, bool) {
        ++asked;
        return false;
    };
    server->clearRequests();
    QChar ch(0);
    quint16 code = 0x71;
    frame->JobList->setFocus();
    EXPECT_TRUE(TFrameUnallocated::UnallocatedKeypress(frame, ch, code, Qt::NoModifier));
    EXPECT_EQ(code, 0) << "the key is consumed";
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(Sent(QStringLiteral("\"confirm")).isEmpty()) << "cancelled: nothing sent";
    // Now allocate: the job leaves the list by push; the selection stays on a neighbour.
    PrefConfirmTimesOnAlloc = false;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    const int before = int(frame->unallocatedList.size());
    code = 0x71;
    EXPECT_TRUE(TFrameUnallocated::UnallocatedKeypress(frame, ch, code, Qt::NoModifier));
    ASSERT_TRUE(WaitFor([&] { return frame->unallocatedList.IndexOf(key.book, key.bday) < 0; }));
    EXPECT_LT(int(frame->unallocatedList.size()), before);
    EXPECT_GT(frame->SelectedRow(), 0);
    // The page follows the choice to that neighbour: the next F2 acts on the
    // job the despatcher reads.
    const SJob *chosen = frame->GetCurrentJob();
    ASSERT_TRUE(chosen && !chosen->group);
    EXPECT_EQ(window->selectedBook, chosen->book);
    EXPECT_EQ(window->selectedBday, chosen->bday);
}

TEST_F(UnallocatedServerTest, BulkAllocationInBothModes)
{
    for (bool combined : {true, false}) {
        UseNewBulkAlloc = combined;
        TdriverDetails *d = AllocatedDriver(combined ? 0 : 1);
        ASSERT_TRUE(d);
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Yes;
        // Two unassigned jobs pre-allocated to the driver.
        std::vector<TJobKey> keys;
        for (size_t i = 0; i < frame->unallocatedList.size() && keys.size() < 2; ++i) {
            const SJob &r = frame->unallocatedList[i];
            const TListJob *j = r.JobOf();
            if (!r.group && j && j->drno == 0)
                keys.push_back(r.Key());
        }
        ASSERT_EQ(keys.size(), 2u);
        for (const TJobKey &k : keys)
            ASSERT_TRUE(DCPreallocate(d->drNumber, JobListHandler->GetJob(k.book, k.bday)));
        ASSERT_TRUE(WaitFor([&] {
            for (const TJobKey &k : keys) {
                const TListJob *j = JobListHandler->GetJob(k.book, k.bday);
                if (!j || j->drno != d->drNumber)
                    return false;
            }
            return true;
        }));
        server->clearRequests();
        Select(frame->unallocatedList.IndexOf(keys[0].book, keys[0].bday) + 1);
        frame->SpeedButton5Click();
        ASSERT_TRUE(WaitFor([&] {
            for (const TJobKey &k : keys)
                if (frame->unallocatedList.IndexOf(k.book, k.bday) >= 0)
                    return false;
            return true;
        })) << (combined ? "combined" : "one by one") << " msgs: " << answers.texts().join("|").toStdString();
        if (combined) {
            const auto sent = Sent(QStringLiteral("bulkconfirm"));
            ASSERT_EQ(sent.size(), 1);
            // One parent and a child per job pre-allocated to the driver (the demo may hold more).
            EXPECT_GE(sent[0].text.count(QStringLiteral("<job ")), 3) << sent[0].text.toStdString();
            for (const TJobKey &k : keys)
                EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<job book=\"%1\" bday=\"").arg(k.book)));
        } else {
            EXPECT_TRUE(Sent(QStringLiteral("bulkconfirm")).isEmpty());
            EXPECT_GE(Sent(QStringLiteral("\"confirm")).size(), 2);
        }
    }
}

TEST_F(UnallocatedServerTest, BulkRefusalIsShownAndKept)
{
    UseNewBulkAlloc = true;
    PrefForceAllocation = false;
    TdriverDetails *d = SomeDriver(4);
    ASSERT_TRUE(d);
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    const int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    ASSERT_TRUE(DCPreallocate(d->drNumber, JobListHandler->GetJob(key.book, key.bday)));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(key.book, key.bday)->drno == d->drNumber; }));
    // The server refuses a child that is not pre-allocated to the driver sent.
    server->query(QStringLiteral("UPDATE bookings SET xml=replace(xml, 'allocatedTo=\"%1\"', 'allocatedTo=\"9999\"')"
                                 " WHERE book=%2")
                      .arg(d->drNumber)
                      .arg(key.book));
    Select(frame->unallocatedList.IndexOf(key.book, key.bday) + 1);
    answers.clear();
    frame->SpeedButton5Click();
    ASSERT_TRUE(WaitFor([&] { return answers.count() > 0; }));
    EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Failed to bulk allocate"))) << answers.last().text.toStdString();
    EXPECT_TRUE(DCLastError.contains(QString::number(key.book)));
    EXPECT_GE(frame->unallocatedList.IndexOf(key.book, key.bday), 0) << "nothing changed";
}

TEST_F(UnallocatedServerTest, GiveBackAreaMoveAndQuickEvent)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    int row = FindRow([](const TListJob &) { return true; });
    ASSERT_GT(row, 0);
    TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    Select(row);
    ASSERT_EQ(frame->lastJob, key);
    // Quick event: stored per job with the day number.
    frame->quickeventCodeBtnClick();
    const auto stored = server->query(QStringLiteral("SELECT book, bday, code, name FROM eventcodes"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0], QString::number(key.book));
    EXPECT_EQ(stored[0][1], QString::number(key.bday));
    EXPECT_EQ(stored[0][2], QStringLiteral("CC"));
    // Area move through the toolbar menu.
    const int area = JobListHandler->GetJob(key.book, key.bday)->sa == 2 ? 3 : 2;
    frame->SwitchArea(area);
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(key.book, key.bday)->servarea == area; }));
    // Give back: confirmed, the job is cancelled and leaves the list.
    row = frame->unallocatedList.IndexOf(key.book, key.bday) + 1;
    Select(row);
    answers.push(MsgResult::Yes);   // give back
    answers.fallback = MsgResult::Ok;  // the cancel's own question
    frame->SpeedButton9Click();
    EXPECT_TRUE(answers.texts().join(QLatin1Char('\n')).contains(QStringLiteral("give this job back")));
    ASSERT_TRUE(WaitFor([&] { return frame->unallocatedList.IndexOf(key.book, key.bday) < 0; }));
}

TEST_F(UnallocatedServerTest, DriverDroppedOnAJobAndNoDragWhileBusy)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    const int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    TdriverDetails *d = SomeDriver(5);
    ASSERT_TRUE(d);
    Select(row);
    TDragDrop drop;
    drop.drv = d;
    EXPECT_TRUE(frame->AcceptsDrop(&drop));
    const QRect cell = frame->JobList->visualRect(frame->model->index(row - 1, 1));
    frame->DropAt(&drop, cell.center());
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(key.book, key.bday)->drno == d->drNumber; }));
    EXPECT_FALSE(DespatchBusy) << "released after the drop";
    // An asset dropped on a job row joins the job.
    ASSERT_FALSE(AllAssets.isEmpty()) << "the demo reference data has assets";
    {
        TDragDrop asset;
        asset.fromAsset = true;
        asset.asset = AllAssets.first().get();
        server->clearRequests();
        frame->DropAt(&asset, cell.center());
        EXPECT_FALSE(Sent(QStringLiteral("<asset")).isEmpty());
        // On the heading or outside the cells nothing is sent.
        server->clearRequests();
        frame->DropAt(&asset, QPoint(-5, -5));
        EXPECT_TRUE(Sent(QStringLiteral("<asset")).isEmpty());
    }
    // A row of this list is never accepted back; no drag while a request waits.
    TDragDrop own;
    own.fromUnalloc = true;
    EXPECT_FALSE(frame->AcceptsDrop(&own));
    Select(frame->unallocatedList.IndexOf(key.book, key.bday) + 1);
    ASSERT_TRUE(frame->ControlPanel->isVisible());
    EXPECT_TRUE(frame->CanStartDrag());
    DespatchBusy = true;
    EXPECT_FALSE(frame->CanStartDrag());
    DespatchBusy = false;
}

TEST_F(UnallocatedServerTest, RefusedQuickEventAndBulkAlertAreShown)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    const int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    Select(row);
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse element=\"eventcode\" command=\"set\" reason=\"Event codes are closed\"/>")));
    frame->quickeventCodeBtnClick();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
    EXPECT_TRUE(answers.last().text.contains(QStringLiteral("Event codes are closed")));
    // A combined bulk allocation answered with an ALERT shows it.
    UseNewBulkAlloc = true;
    TdriverDetails *d = AllocatedDriver(0);
    ASSERT_TRUE(d);
    answers.fallback = MsgResult::Yes;
    ASSERT_TRUE(DCPreallocate(d->drNumber, JobListHandler->GetJob(key.book, key.bday)));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(key.book, key.bday)->drno == d->drNumber; }));
    ASSERT_TRUE(server->control(QStringLiteral(
        "<annotate element=\"job\" command=\"bulkconfirm\" name=\"ALERT\" value=\"Call the customer first\"/>")));
    Select(frame->unallocatedList.IndexOf(key.book, key.bday) + 1);
    answers.clear();
    frame->SpeedButton5Click();
    EXPECT_TRUE(answers.texts().contains(QStringLiteral("Call the customer first"))) << answers.texts().join("|").toStdString();
}

TEST_F(UnallocatedServerTest, ScrollChannelsStepsThroughTheCheckedChannels)
{
    if (PrefDespatchChannel.count() < 2)
        GTEST_SKIP() << "the demo site has fewer than two channels";
    for (int i = 0; i < PrefDespatchChannel.count() && i <= 200; ++i)
        MyChannels[size_t(i)] = true;
    frame->JobList->setFocus();
    frame->ScrollChannels->setChecked(true);
    EXPECT_TRUE(frame->ChannelSelect->isVisibleTo(frame));
    EXPECT_EQ(frame->ChannelSelect->count(), std::min(PrefDespatchChannel.count(), 201));
    EXPECT_EQ(frame->ChannelSelect->currentIndex(), 0);
    const int n = frame->ChannelSelect->count();
    QChar ch(0);
    quint16 code = 0x76;  // F7 on the first entry selects the last
    frame->JobList->setFocus();
    TFrameUnallocated::UnallocatedKeypress(frame, ch, code, Qt::NoModifier);
    EXPECT_EQ(frame->ChannelSelect->currentIndex(), n - 1);
    code = 0x77;  // F8 on the last selects the first
    TFrameUnallocated::UnallocatedKeypress(frame, ch, code, Qt::NoModifier);
    EXPECT_EQ(frame->ChannelSelect->currentIndex(), 0);
    // Every shown job is on the chosen channel.
    for (const SJob &r : frame->unallocatedList) {
        if (const TListJob *j = r.JobOf(); j && !r.group) {
            EXPECT_TRUE(frame->GetChannelsSelected(j->company, j->sa - 1)) << j->book;
        }
    }
    // Unchecking the last channel leaves a surplus entry: the chooser is rebuilt.
    MyChannels[size_t(n - 1)] = false;
    frame->RefigureChannelSelect();
    EXPECT_EQ(frame->ChannelSelect->count(), n - 1);
    frame->ScrollChannels->setChecked(false);
    EXPECT_FALSE(frame->ChannelSelect->isVisibleTo(frame));
}

TEST_F(UnallocatedServerTest, GuardsOfBulkOverrideAndSplit)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Yes;
    const int row = FindRow([](const TListJob &j) { return j.drno == 0; });
    ASSERT_GT(row, 0);
    const TJobKey key = frame->unallocatedList[size_t(row - 1)].Key();
    Select(row);
    // "B" follows PrefNoBulkAlloc.
    PrefNoBulkAlloc = true;
    EXPECT_FALSE(Key(QLatin1Char('B')));
    PrefNoBulkAlloc = false;
    EXPECT_TRUE(Key(QLatin1Char('b')));
    // A split dialog answering 0 stops the pre-allocation of a dropped driver.
    TListJob *job = JobListHandler->GetJob(key.book, key.bday);
    ASSERT_TRUE(job);
    job->extra[1] = QStringLiteral("WAIT");
    PrefAllowMultiDriver = true;
    int asked = 0;
    ScreenServices.onSplitJobDialog = [&](QPoint, TListJob *, int &, bool &, const QString &text, int) {
        ++asked;
        EXPECT_EQ(text.size(), 4) << "the driver as four digits";
        return 0;
    };
    TdriverDetails *d = AllocatedDriver(0);
    ASSERT_TRUE(d);
    TDragDrop drop;
    drop.drv = d;
    server->clearRequests();
    frame->DropAt(&drop, frame->JobList->visualRect(frame->model->index(row - 1, 1)).center());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Sent(QStringLiteral("\"preallocate\"")).isEmpty()) << "cancelled split: no pre-allocation";
    PrefAllowMultiDriver = false;
    // With the override disabled for this despatcher, "O" sends nothing.
    if (!JobListHandler->GetJob(key.book, key.bday))
        return;
    const QStringList admins = PrefAdminUsers;
    const TUserPermissionList mine = MyPermissionSets;
    PrefAdminUsers.clear();
    auto set = std::make_shared<TUserPermissions>();
    set->username = OperatorName;
    auto grant = std::make_shared<TAvailableUserPermissions>();
    grant->permissionName = QStringLiteral("disableOverrideAllocateBtn");
    grant->allowed = true;
    set->permissions << grant;
    MyPermissionSets = {set};
    ASSERT_TRUE(DCPreallocate(d->drNumber, JobListHandler->GetJob(key.book, key.bday)));
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(key.book, key.bday)->drno == d->drNumber; }));
    Select(frame->unallocatedList.IndexOf(key.book, key.bday) + 1);
    EXPECT_FALSE(frame->SpeedButton4->isVisible()) << "the override buttons are hidden";
    EXPECT_FALSE(frame->SpeedButton14->isVisible());
    server->clearRequests();
    EXPECT_TRUE(Key(QLatin1Char('O')));
    frame->SpeedButton4Click();
    EXPECT_TRUE(Sent(QStringLiteral("\"override\"")).isEmpty());
    PrefAdminUsers = admins;
    MyPermissionSets = mine;
}

TEST_F(UnallocatedServerTest, ExportPutsAllocatedRowsUnderTheHeading)
{
    // Items: Driver, Job No., Customer.
    for (int i = 0; i < frame->excelColumns->count(); ++i)
        frame->excelColumns->item(i)->setCheckState(i <= 2 ? Qt::Checked : Qt::Unchecked);
    TSheetWriter sheet;
    frame->BuildExportSheet(sheet);
    const int unalloc = int(std::count_if(frame->unallocatedList.begin(), frame->unallocatedList.end(),
                                          [](const SJob &r) { return !r.group; }));
    const int first = 4 + unalloc;
    ASSERT_FALSE(sheet.Text(first, 1).isEmpty()) << "an allocated row follows the unallocated ones";
    EXPECT_TRUE(sheet.Text(first + 1, 1).isEmpty()) << "then an empty row";
    // Column A: the driver's number and name; B the job number under "Job No.".
    EXPECT_EQ(sheet.Text(3, 2), QStringLiteral("Job No."));
    const int book = sheet.Text(first, 2).toInt();
    const TListJob *j = nullptr;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->book == book)
            j = r.get();
    ASSERT_TRUE(j) << sheet.Text(first, 2).toStdString();
    EXPECT_GT(j->time_a, 0);
    const TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno);
    ASSERT_TRUE(d);
    EXPECT_TRUE(sheet.Text(first, 1).startsWith(d->despno.str() + QLatin1Char(' ')));
    EXPECT_EQ(sheet.Text(first, 3), j->client.str());
    // Without "Driver" the allocated rows still sit under their headings.
    frame->excelColumns->item(0)->setCheckState(Qt::Unchecked);
    TSheetWriter plain;
    frame->BuildExportSheet(plain);
    EXPECT_EQ(plain.Text(3, 1), QStringLiteral("Job No."));
    EXPECT_EQ(plain.Text(first, 1).toInt(), book);
}

TEST_F(UnallocatedServerTest, FloatingWindowSavesNothingMainWindowSaves)
{
    // Kind 1: "Unallocated work" with the same frame; it takes over the focus hook.
    TFLaunch *w = window->OpenFloatingWindow(1, true);
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    auto *floating = qobject_cast<TFrameUnallocated *>(w->frame.data());
    ASSERT_TRUE(floating);
    EXPECT_EQ(window->unallocatedData, floating);
    ASSERT_TRUE(WaitFor([&] { return floating->unallocatedList.size() == frame->unallocatedList.size(); }));
    floating->OptionFontSize->setValue(15);
    const QString floatingKey = floating->RegistryKey();
    w->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->unallocatedData, nullptr) << "closing any unallocated frame clears the hook";
    {
        TFrameSettingsReader r(floatingKey);
        EXPECT_FALSE(r.Int(QStringLiteral("size")).has_value()) << "a floating frame saves nothing";
    }
    frame->OptionFontSize->setValue(12);
    TFrameUnallocated::UnallocatedDestroy(frame);
    TFrameSettingsReader r(frame->RegistryKey());
    EXPECT_EQ(r.Int(QStringLiteral("size")).value_or(0), 12) << "the main window's frame saves";
}

// The ready-time filter takes a time as the despatcher types it: "1030"
// as well as "10:30", read once he is done with the box (Enter, Tab or a
// click on the list), written back in the workstation's form, and the rows
// built again by it; emptied, it lets every job back.
TEST_F(UnallocatedServerTest, TheReadyTimeFilterTakesATypedTimeOnEnterAndOnLeavingItsBox)
{
    ASSERT_NO_FATAL_FAILURE(OpenReadyTimeFilter());
    // A minute among the demo's ready times: jobs are ready before and after it.
    const std::vector<qint64> times = ShownReadyTimes();
    ASSERT_GE(times.size(), 4u);
    const int minute = int(times[times.size() / 2] / 60000);
    const qint64 limitMs = qint64(minute) * 60000;
    ASSERT_LT(times.front(), limitMs) << "no job ready before the middle job's minute";
    ASSERT_GT(times.back(), limitMs);
    const int h = minute / 60, m = minute % 60;
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    const QString digits = two(h) + two(m);               // "1030"
    const QString written = two(h) + u':' + two(m);       // "10:30"
    const QString twelve = QStringLiteral("%1:%2 %3").arg(h % 12 == 0 ? 12 : h % 12).arg(two(m)).arg(h < 12 ? "am" : "pm");
    const int all = int(ShownKeys().size());

    struct TCase {
        QString typed;
        TDone how;
        bool twentyFour;
        QString shows;
    };
    const TCase cases[] = {
        {digits, TDone::Enter, true, written},
        {digits, TDone::Tab, true, written},
        {digits, TDone::ClickOnTheList, true, written},
        {QString::number(h) + u':' + two(m), TDone::Enter, true, written},
        {digits, TDone::Enter, false, twelve},
    };
    for (const TCase &c : cases) {
        const std::string name = c.typed.toStdString() + " and " + DoneName(c.how) + (c.twentyFour ? "" : ", 12-hour");
        Pref24Hour = c.twentyFour;
        ScriptedMessageAnswerer answers;
        ASSERT_NO_FATAL_FAILURE(TypeReadyTime(c.typed, c.how));
        EXPECT_EQ(answers.count(), 0) << name << ": " << answers.texts().join(u'|').toStdString();
        EXPECT_EQ(frame->readytimefilter->text(), c.shows) << name;
        ExpectFilteredAt(limitMs, name);
        // Emptied, the filter lets every job back.
        ASSERT_NO_FATAL_FAILURE(TypeReadyTime(QString(), TDone::Enter));
        EXPECT_EQ(answers.count(), 0) << name;
        EXPECT_EQ(int(ShownKeys().size()), all) << name << ": emptied, the filter kept jobs back";
    }
    Pref24Hour = true;
    // The panel scrolled back to its start (Tab on from the box shows the
    // wide tick box after it), the filter set.
    if (auto *panel = qobject_cast<QScrollArea *>(frame->OptionsPanel))
        panel->horizontalScrollBar()->setValue(0);
    ASSERT_NO_FATAL_FAILURE(TypeReadyTime(digits, TDone::Enter));
    EXPECT_EQ(frame->readytimefilter->text(), written);
    ExpectReadable(window, QStringLiteral("unallocated_ready_time_filter"));
}

// Every message box shown in a window of its own and answered with a click
// on its button, as on the despatcher's desktop: the console's window is
// active again only once the box has gone and the window manager gives it
// back (here: when the test does).
class TBoxInItsOwnWindow
{
public:
    TBoxInItsOwnWindow()
    {
        m_previous = SetMessageAnswerer([this](const MessageRequest &r) {
            texts << r.text;
            const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
            box->show();
            box->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
            QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
            EXPECT_FALSE(box->isVisible());
            return MsgResult::Ok;
        });
    }
    ~TBoxInItsOwnWindow() { SetMessageAnswerer(m_previous); }
    TBoxInItsOwnWindow(const TBoxInItsOwnWindow &) = delete;
    TBoxInItsOwnWindow &operator=(const TBoxInItsOwnWindow &) = delete;
    QStringList texts;

private:
    MessageAnswerer m_previous;
};

// A text that is no time is said ("Unknown time format. Try hh:nn"), the box
// keeps the focus with its text chosen, and the rows stay as the last time
// read left them; the Return that answered the message, coming up in the
// box again, says nothing more. A click on the list that left the box goes
// no further, the message answered at once or in a window of its own.
TEST_F(UnallocatedServerTest, AReadyTimeThatIsNoTimeIsSaidAndChangesNoRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenReadyTimeFilter());
    const std::vector<qint64> times = ShownReadyTimes();
    ASSERT_GE(times.size(), 4u);
    const int minute = int(times[times.size() / 2] / 60000);
    const QString digits = QStringLiteral("%1%2").arg(minute / 60, 2, 10, QChar(u'0')).arg(minute % 60, 2, 10, QChar(u'0'));
    {
        ScriptedMessageAnswerer none;
        ASSERT_NO_FATAL_FAILURE(TypeReadyTime(digits, TDone::Enter));
        ASSERT_EQ(none.count(), 0);
    }
    const std::vector<TJobKey> filtered = ShownKeys();
    for (const QString bad : {QStringLiteral("2500"), QStringLiteral("10:3x"), QStringLiteral("soon")})
        for (const TDone how : {TDone::Enter, TDone::Tab, TDone::ClickOnTheList}) {
            const std::string name = bad.toStdString() + " and " + DoneName(how);
            ScriptedMessageAnswerer answers;
            const int chosen = frame->SelectedRow();
            ASSERT_NO_FATAL_FAILURE(TypeReadyTime(bad, how));
            EXPECT_EQ(frame->SelectedRow(), chosen) << name << ": the click the box refused chose a row";
            ASSERT_EQ(answers.count(), 1) << name << ": " << answers.texts().join(u'|').toStdString();
            EXPECT_EQ(answers.last().text, QStringLiteral("Unknown time format. Try hh:nn")) << name;
            EXPECT_EQ(frame->readytimefilter->text(), bad) << name;
            EXPECT_TRUE(frame->readytimefilter->hasFocus()) << name;
            EXPECT_EQ(frame->readytimefilter->selectedText(), bad) << name;
            EXPECT_EQ(ShownKeys(), filtered) << name << ": the rows changed";
            QTest::keyRelease(frame->readytimefilter, Qt::Key_Return);
            EXPECT_EQ(answers.count(), 1) << name << ": the answer's Return said it again";
        }
    {
        TBoxInItsOwnWindow answered;
        const int chosen = frame->SelectedRow();
        ASSERT_NO_FATAL_FAILURE(TypeReadyTime(QStringLiteral("soon"), TDone::ClickOnTheList));
        EXPECT_EQ(answered.texts, QStringList{QStringLiteral("Unknown time format. Try hh:nn")});
        EXPECT_EQ(frame->SelectedRow(), chosen) << "the click the box refused, answered in a window of its own, chose a row";
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(frame->readytimefilter->hasFocus());
        EXPECT_EQ(ShownKeys(), filtered);
    }
}

// With "All jobs for a date" the picker reads "Current Work" while today or
// an earlier day is picked (the list holds every day's work up to today)
// and the date of a later day.
TEST_F(UnallocatedServerTest, ThePickerReadsCurrentWorkForTodayAndEarlierDaysAndALaterDaysDate)
{
    if (frame->OptionsPanel->width() == 0)
        QTest::mouseClick(frame->SpeedButton2, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return frame->OptionsPanel->width() > 0 && frame->ShowAdvanced->isVisible(); }));
    if (!frame->ShowAdvanced->isChecked())
        ClickMark(frame->ShowAdvanced);
    ASSERT_TRUE(frame->RadioButton5->isEnabled());
    ClickMark(frame->RadioButton5);
    ASSERT_TRUE(frame->RadioButton5->isChecked());
    QDateEdit *picker = frame->DateTimePicker1;
    ASSERT_TRUE(picker->isVisible());
    const QDate today = ToQDate(ServerToday());
    auto dateText = [picker](QDate d) { return picker->locale().toString(d, picker->displayFormat()); };

    EXPECT_EQ(picker->date(), today);
    EXPECT_EQ(picker->text(), QStringLiteral("Current Work")) << "today";
    ExpectReadable(window, QStringLiteral("unallocated_current_work"));

    QTest::mouseClick(frame->SpeedButton8, Qt::LeftButton);
    EXPECT_EQ(picker->date(), today.addDays(1));
    EXPECT_EQ(picker->text(), dateText(today.addDays(1))) << "a later day";
    ExpectReadable(window, QStringLiteral("unallocated_later_day"));

    QTest::mouseClick(frame->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(picker->date(), today);
    EXPECT_EQ(picker->text(), QStringLiteral("Current Work")) << "back to today";
    QTest::mouseClick(frame->SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(picker->date(), today) << "a day before today was picked";
    EXPECT_EQ(picker->text(), QStringLiteral("Current Work")) << "a day before today was picked";

    // Over midnight the day picked is an earlier day: the minute's re-check
    // keeps it "Current Work", and the next day's button then picks the new
    // today's next day.
    ServerClockOffset = 1.0;
    frame->TimedRefreshAdvancedWork();
    ASSERT_TRUE(WaitFor([&] { return !frame->AdvancedPassRunning(); }));
    EXPECT_EQ(picker->date(), today) << "the re-check changed the day picked";
    EXPECT_EQ(picker->text(), QStringLiteral("Current Work")) << "yesterday, over midnight";
    QTest::mouseClick(frame->SpeedButton8, Qt::LeftButton);
    EXPECT_EQ(picker->text(), QStringLiteral("Current Work")) << "the new today";
    QTest::mouseClick(frame->SpeedButton8, Qt::LeftButton);
    EXPECT_EQ(picker->date(), today.addDays(2));
    EXPECT_EQ(picker->text(), dateText(today.addDays(2))) << "the new today's next day";
}

}  // namespace

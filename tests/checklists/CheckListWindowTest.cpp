// The despatcher check list on the demo site after a demo log-in: its rows
// against the job list handler, the groups, the floating "Confirm" button,
// the confirmation against the test server (request, note, refusal, the row
// leaving on the pushed change) and the readability check with grabs.
#include "DemoSeeds.h"
#include "Readability.h"
#include "MainWindowFixture.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "core/ShellServices.h"
#include "model/TJobListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/checklists/TFDespatcherCheckList.h"
#include "shell/FrameRegister.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

class CheckListWindowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ShellServices.onShowDespatcherCheckList = nullptr;  // opened by the test
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        RegisterCheckListScreens();
        SetMessageAnswerer([this](const MessageRequest &r) {
            shown << r.text;
            return MsgResult::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageAnswerer(nullptr);
        delete TFDespatcherCheckList::Instance();
        ShellServices.onShowDespatcherCheckList = nullptr;
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    TFDespatcherCheckList *Open()
    {
        ShellServices.ShowDespatcherCheckList();
        TFDespatcherCheckList *w = TFDespatcherCheckList::Instance();
        if (w)
            (void)QTest::qWaitForWindowExposed(w);
        return w;
    }
    static void Click(TFDespatcherCheckList *w, int row)
    {
        const QRect r = w->JobList->visualRect(w->model->index(row, 2));
        QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {}, r.center());
    }
    static int FirstJobRow(TFDespatcherCheckList *w, int from = 0)
    {
        for (int i = from; i < w->rows.Count(); ++i)
            if (!w->rows.At(i)->group)
                return i;
        return -1;
    }
    QStringList shown;
};

} // namespace

TEST_F(CheckListWindowTest, ListsTheQualifyingJobsGroupedAndPlacesConfirm)
{
    TFDespatcherCheckList *w = Open();
    ASSERT_NE(w, nullptr);
    ShellServices.ShowDespatcherCheckList();  // no second window
    EXPECT_EQ(TFDespatcherCheckList::Instance(), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Despatcher Check List"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // 933 x 579, wider where the columns widened to their headings need it.
    EXPECT_GE(w->width(), 933);
    EXPECT_EQ(w->height(), 579);
    EXPECT_TRUE(w->RadioButton1->isChecked());
    // The clients' names and the despatch notes whole: the columns' design
    // widths showed "Acme ..." and "Check the p...".
    EXPECT_EQ(CutCells(w->JobList, CheckListClientColumn), QStringList());
    EXPECT_EQ(CutCells(w->JobList, CheckListNoteColumn).join(QStringLiteral(" | ")).toStdString(), "");
    // Each line of a Serv cell (a service, the driver beside it) whole, as
    // painted: 4 pixels in, the driver a space after the service ("ST...").
    {
        const QFontMetrics fm(w->JobList->font());
        const auto need = [&](const QString &text, const QString &right) {
            return 4 + fm.horizontalAdvance(text) + (right.isEmpty() ? 0 : fm.horizontalAdvance(QLatin1Char(' ') + right));
        };
        for (int i = 0; i < w->rows.Count(); ++i) {
            const TCheckListRow *r = w->rows.At(i);
            if (r->group || !r->job)
                continue;
            const TCellStyle st = CheckListCellStyle(CheckListServColumn, *r->job);
            EXPECT_LE(need(st.text, st.rightText), w->JobList->columnWidth(CheckListServColumn)) << st.text.toStdString();
            for (int l = 0; l < st.lines.size(); ++l)
                EXPECT_LE(need(st.lines[l], l < st.rightLines.size() ? st.rightLines[l] : QString()),
                          w->JobList->columnWidth(CheckListServColumn))
                    << st.lines[l].toStdString();
        }
    }

    // Every qualifying active job once, under its driver's group row.
    int expected = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        if (QualifiesForCheckList(*r))
            ++expected;
    ASSERT_GE(expected, 4);
    int jobs = 0, groups = 0, lastDriver = -1;
    for (int i = 0; i < w->rows.Count(); ++i) {
        const TCheckListRow *r = w->rows.At(i);
        if (r->group) {
            ++groups;
            EXPECT_GT(r->drno, lastDriver);
            lastDriver = r->drno;
            EXPECT_EQ(w->JobList->rowHeight(i), 18);
            ASSERT_LT(i + 1, w->rows.Count());
            EXPECT_FALSE(w->rows.At(i + 1)->group);
        } else {
            ++jobs;
            EXPECT_EQ(r->job->drno, lastDriver);
            EXPECT_EQ(w->JobList->rowHeight(i), 69);
        }
    }
    EXPECT_EQ(jobs, expected);
    EXPECT_GE(groups, 3);
    // Group captions: display number and name; none for a driver the list does not hold.
    for (const auto &r : w->rows.Rows())
        if (r->group && r->dd) {
            EXPECT_EQ(CheckListGroupText(r->dd), r->dd->despno.str() + QLatin1Char(' ') + r->dd->drname.str());
        }
    EXPECT_EQ(CheckListGroupText(nullptr), QString());

    // A group row: no Confirm, the main window's selection cleared.
    Click(w, 0);
    EXPECT_FALSE(w->btnConfirm->isVisible());
    EXPECT_EQ(window->selectedBook, 0);
    // A job row: shown in the main window, Confirm at the row's lower left.
    const int row = FirstJobRow(w);
    Click(w, row);
    ASSERT_TRUE(w->btnConfirm->isVisible());
    EXPECT_EQ(window->selectedBook, w->rows.At(row)->job->book);
    auto placed = [&](int r) {
        const QRect cell = w->JobList->visualRect(w->model->index(r, 0));
        return QPoint(cell.left() + 3, cell.top() + 69 - 21 - 2);
    };
    EXPECT_EQ(w->btnConfirm->pos(), placed(row));
    EXPECT_EQ(w->btnConfirm->size(), QSize(55, 21));
    // At the size it opens with, every column shows whole: the last
    // ("Despatch Note") ends inside the grid, nothing to scroll to.
    const int lastColumn = w->model->columnCount() - 1;
    EXPECT_LE(w->JobList->columnViewportPosition(lastColumn) + w->JobList->columnWidth(lastColumn),
              w->JobList->viewport()->width());
    EXPECT_EQ(w->JobList->horizontalScrollBar()->maximum(), 0);
    ExpectReadable(w, QStringLiteral("despatcher-check-list"));

    // It follows the row when the grid scrolls.
    const int last = FirstJobRow(w, w->rows.Count() - 2);
    ASSERT_GT(last, row);
    Click(w, row);
    w->JobList->verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->btnConfirm->pos(), placed(row));
    w->JobList->verticalScrollBar()->setValue(0);

    // Time order: no group rows; back to driver order.
    QTest::mouseClick(w->RadioButton2, Qt::LeftButton);
    EXPECT_FALSE(w->RadioButton1->isChecked());
    for (const auto &r : w->rows.Rows())
        EXPECT_FALSE(r->group);
    EXPECT_EQ(w->rows.Count(), expected);
    QTest::mouseClick(w->RadioButton1, Qt::LeftButton);
    EXPECT_FALSE(w->RadioButton2->isChecked());
    EXPECT_EQ(w->rows.Count(), expected + groups);

    // Closing removes its listener; the next opening builds a fresh list.
    const int listeners = JobListHandler->ListenerCount();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFDespatcherCheckList::Instance(), nullptr);
    EXPECT_EQ(JobListHandler->ListenerCount(), listeners - 1);
}

TEST_F(CheckListWindowTest, ConfirmClearsTheMarkFilesTheNoteAndTheRowLeaves)
{
    TFDespatcherCheckList *w = Open();
    ASSERT_NE(w, nullptr);
    // A refusal: reported, no note, the row stays.
    int row = FirstJobRow(w);
    ASSERT_GE(row, 0);
    const int book = w->rows.At(row)->job->book, bday = w->rows.At(row)->job->bday;
    const int driver = w->rows.At(row)->job->drno;
    server->clearRequests();
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse element=\"job\" command=\"mask\" reason=\"Job is locked\"/>")));
    Click(w, row);
    QTest::mouseClick(w->btnConfirm, Qt::LeftButton);
    EXPECT_FALSE(w->btnConfirm->isVisible());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("The job could not be checked off.\rJob is locked"));
    EXPECT_TRUE(server->requests(QStringLiteral("notes")).isEmpty());
    EXPECT_EQ(w->rows.FindJob(book, bday), row);

    // Confirmed: the request as sent, the note, and the row leaves on the push.
    shown.clear();
    server->clearRequests();
    Click(w, row);
    QTest::mouseClick(w->btnConfirm, Qt::LeftButton);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    const auto sent = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(sent.size(), 1);
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(sent[0].text.toUtf8().constData()));
    const pugi::xml_node job = d.document_element().child("job");
    QStringList attrs;
    for (pugi::xml_attribute a : job.attributes())
        attrs << QStringLiteral("%1=%2").arg(a.name(), a.value());
    EXPECT_EQ(attrs, (QStringList{"command=mask", QStringLiteral("book=%1").arg(book),
                                  "bday=" + DayNumberToDateAttr(bday), QStringLiteral("driver=%1").arg(driver),
                                  "optr=" + OperatorName, "mask=clear", "mode=despatchchecklist"}));
    const auto notes = server->requests(QStringLiteral("notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].text.contains(
        QStringLiteral("Despatcher %1 checked job off despatcher check list").arg(OperatorName)));
    ASSERT_TRUE(WaitFor([&] { return w->rows.FindJob(book, bday) < 0; }, 10000));
    const TListJob *live = JobListHandler->GetJob(book, bday);
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->bflags.str().contains(QLatin1Char('D')));
    // Pressed twice: the button is gone after the first press.
    EXPECT_FALSE(w->btnConfirm->isVisible());
}

// The mark cleared but its note refused: the job is checked off (its row
// leaves), and the note not filed is said with the server's reason.
TEST_F(CheckListWindowTest, ConfirmWithItsNoteRefusedSaysTheNoteWasNotAdded)
{
    TFDespatcherCheckList *w = Open();
    ASSERT_NE(w, nullptr);
    const int row = FirstJobRow(w);
    ASSERT_GE(row, 0);
    const int book = w->rows.At(row)->job->book, bday = w->rows.At(row)->job->bday;
    server->clearRequests();
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"notes\" element=\"notes\" command=\"add\" reason=\"Notes are read-only\"/>")));
    Click(w, row);
    QTest::mouseClick(w->btnConfirm, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Job %1 was checked off but its note was not added.\r\nNotes are read-only")
                                     .arg(book)});
    EXPECT_EQ(server->requests(QStringLiteral("notes")).size(), 1);
    EXPECT_TRUE(WaitFor([&] { return w->rows.FindJob(book, bday) < 0; }, 10000));
}

// A switch to Dark Mode and back gives the list the colours it opened with:
// its cream ground, under its rows and below the last one (the theme gave the
// list the plain list white after the window had taken its own colours).
TEST_F(CheckListWindowTest, ASwitchToDarkModeAndBackGivesTheColoursItOpenedWith)
{
    ASSERT_EQ(CurrentTheme, 1);
    TFDespatcherCheckList *w = Open();
    ASSERT_NE(w, nullptr);
    const QPalette opened = w->JobList->palette();
    auto switchTo = [](int theme) {
        CurrentTheme = theme;
        for (QWidget *top : QApplication::topLevelWidgets())
            FollowTheme(top);
        QCoreApplication::processEvents();
    };
    switchTo(0);
    EXPECT_LT(w->JobList->palette().color(QPalette::Base).lightness(), 128) << "dark in Dark Mode";
    switchTo(1);
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
        EXPECT_EQ(w->JobList->palette().color(role).name().toStdString(), opened.color(role).name().toStdString())
            << "role " << int(role);
    // The list's ground below its last row, as painted.
    const QImage painted = w->JobList->viewport()->grab().toImage();
    const int below = w->JobList->verticalHeader()->length() + 2;
    if (below < painted.height() - 2)
        EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() - 2).name().toStdString(),
                  opened.color(QPalette::Base).name().toStdString());
}

// The shared job-list view without a server: entries in sections, in-place
// sorting with exact reversal, orders without comparisons, groups, keys
// that stop resolving, the selection keeper, the column chooser, per-frame
// settings with site defaults, button geometry, the group painter and the
// group rows' spans.
#include "AllocatedTestSupport.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "core/GridLook.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobEntries.h"
#include "frames/joblist/RowPlacement.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/SelectionKeeper.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTest>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

#include <cmath>
#include <functional>
#include <random>

namespace {

// Turns the rows into book numbers with -1 for a group row, so one vector comparison checks both
// the order of the jobs and where the group rows stand. The day is left out, which loses nothing
// here because the entries compared with it are put under TestDay.
std::vector<int> Books(const TJobRows &rows)
{
    std::vector<int> out;
    for (const SJob &r : rows)
        out.push_back(r.group ? -1 : r.book);
    return out;
}

// Gives the captions in row order, so the nth caption belongs to the nth -1 that Books returns for
// the same rows.
QStringList Captions(const TJobRows &rows)
{
    QStringList out;
    for (const SJob &r : rows)
        if (r.group)
            out << r.caption;
    return out;
}

// Order 1: by client (case-insensitive), 2: none, 3: by client only
// (many ties).
int TestCompare(const TListJob &a, const TListJob &b, int key)
{
    // Key 2 answers before a client is read, which lets a test sort by an order that has nothing
    // to say about two rows.
    if (key == 2)
        return NoComparison;
    // Ignoring case makes "b" and "B" a tie, which leaves their order to the sort's own tie-break
    // by book.
    const int c = a.client.str().compare(b.client.str(), Qt::CaseInsensitive);
    // QString::compare promises only the sign of its result, so it is brought down to exactly -1,
    // 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The value decides which rows belong together, and the caption is what the group row shows. The
// value keeps the job's own spelling, so "acme" and "ACME" share a group only because group values
// are compared without case. No value at all, as for key 2, means no group rows.
std::optional<TGroupValue> TestGroup(const TListJob &job, int key)
{
    if (key == 2)
        return std::nullopt;
    return TGroupValue{job.client.str(), QStringLiteral("Client ") + job.client.str()};
}

// The fixture's handler holds the jobs, while a TJobEntries holds keys whose jobs are looked up
// when they are needed. A test therefore does two things: it pushes the job with Add and lists its
// key with Put.
class JobEntriesTest : public HandlerTest
{
protected:
    void Add(int book, const char *client)
    {
        // The client goes into the row's attribute text as it stands, so it must not contain a
        // quote or other markup characters. Pushing a book that is already there gives that job a
        // new client, which the random test further down relies on.
        PushRow(*handler, 0, JobRow(book, std::string("client=\"") + client + "\""), false);
    }
};

TEST_F(JobEntriesTest, SectionsHoldOneEntryPerKey)
{
    TJobEntries e;
    // Put returns the key's place among the shown rows, or -1 when the section it went to is not
    // shown. That is why the first two keys give 0 and 1 and the two held ones give -1.
    EXPECT_EQ(e.Put(3001, TestDay, SectionShown), 0);
    EXPECT_EQ(e.Put(3002, TestDay, SectionShown), 1);
    EXPECT_EQ(e.Put(3003, TestDay, SectionHeld), -1);
    EXPECT_EQ(e.Put(3004, TestDay, SectionHeld), -1);
    EXPECT_EQ(e.SectionOf(3003, TestDay), SectionHeld);
    EXPECT_EQ(e.SectionOf(9999, TestDay), -1);

    // Moving between sections: the job never shows twice.
    EXPECT_EQ(e.Put(3001, TestDay, SectionHeld), -1);
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{3002}));
    EXPECT_EQ(e.Held(SectionHeld).size(), 3u);
    // A key that changes section joins the end of the new one: the held keys are now 3003, 3004
    // and 3001, in that order.
    EXPECT_EQ(e.Held(SectionHeld).back(), (TJobKey{3001, TestDay}));
    EXPECT_EQ(e.Put(3003, TestDay, SectionShown), 1) << "a row entering the shown rows goes last";
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{3002, 3003}));
    EXPECT_EQ(e.Count(SectionHeld), 2);
    EXPECT_EQ(e.Put(3003, TestDay, SectionShown), 1) << "putting it where it is changes nothing";

    // Remove returns the row the key had, here 1 in {3002, 3003}. A held key and an unknown key
    // both give -1, so the result alone cannot tell them apart, and Has is asked for that.
    EXPECT_EQ(e.Remove(3003, TestDay), 1);
    EXPECT_EQ(e.Remove(3001, TestDay), -1);
    EXPECT_FALSE(e.Has(3001, TestDay));
    EXPECT_EQ(e.Remove(3001, TestDay), -1);
    e.Clear();
    EXPECT_TRUE(e.empty());
    EXPECT_EQ(e.Count(SectionHeld), 0);
}

// A key's tag stays with its entry while it stays shown (the totals of
// the run-sheet builder keep their share's place in it) and goes with it.
TEST_F(JobEntriesTest, ATagStaysWithItsEntryWhileItIsShown)
{
    // Two sections are shown here, so that a move between shown sections, which keeps the tag, can
    // be told from a move to held work, which drops it.
    TJobEntries e({SectionShown, 2});
    // A step acts on the same entries as the steps before it and expects the state they left, so
    // the steps cannot be reordered or dropped on their own.
    struct TStep {
        const char *what;
        std::function<void()> act;
        int tag;  // of 3001 after the step
    };
    // Two steps look alike but check different things: a tag set while the key is held is not
    // taken at all, and a tag set while it is shown is lost with Remove or Clear, so putting the
    // key back starts again from -1.
    const TStep steps[] = {
        {"no entry", [] {}, -1},
        {"put, never tagged", [&] { e.Put(3001, TestDay, SectionShown); }, -1},
        {"tagged", [&] { e.SetTag(3001, TestDay, 7); }, 7},
        {"put where it is", [&] { e.Put(3001, TestDay, SectionShown); }, 7},
        {"to another shown section", [&] { e.Put(3001, TestDay, 2); }, 7},
        {"others come and go", [&] { e.Put(3002, TestDay, SectionShown); e.SetTag(3002, TestDay, 1); e.Remove(3002, TestDay); }, 7},
        {"to a held section", [&] { e.Put(3001, TestDay, SectionHeld); }, -1},
        {"tagged while held, back to shown", [&] { e.SetTag(3001, TestDay, 4); e.Put(3001, TestDay, SectionShown); }, -1},
        {"tagged, all tags cleared", [&] { e.SetTag(3001, TestDay, 5); e.ClearTags(); }, -1},
        {"tagged, removed", [&] { e.SetTag(3001, TestDay, 5); e.Remove(3001, TestDay); }, -1},
        {"a key without entry takes no tag", [&] { e.SetTag(3001, TestDay, 9); }, -1},
        {"put again after a tag and a clear", [&] { e.Put(3001, TestDay, SectionShown); e.SetTag(3001, TestDay, 3); e.Clear(); e.Put(3001, TestDay, SectionShown); }, -1},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(e.TagOf(3001, TestDay), step.tag);
    }
    EXPECT_EQ(e.TagOf(3002, TestDay), -1);
    EXPECT_FALSE(e.Has(3002, TestDay)) << "SetTag makes no entry";
}

// The count of shown jobs the lists head their rows with is kept as
// entries come, move and go: it is the job rows among the display rows
// after every kind of change, group rows and held work not counted.
TEST_F(JobEntriesTest, TheShownJobsAreCountedAsEntriesComeAndGo)
{
    // 3002 and 3004 share client "a", so sorting five jobs gives a group of two among groups of
    // one. 3005 waits in the handler until the order is kept, so that its Put has to find a place
    // among sorted rows.
    Add(3001, "b");
    Add(3002, "a");
    Add(3003, "c");
    Add(3004, "a");
    Add(3005, "d");
    TJobEntries e({SectionShown, 2});
    // One order object serves Sort, KeepInOrder and Take. The entries must be kept in the same
    // order they were last sorted by, or a row placed later would be looked for in the wrong
    // place.
    TRowOrder order;
    order.key = 1;
    order.compare = TestCompare;
    order.groupOf = TestGroup;
    // The expected count runs 3, 3, 4, 4, 3, 3, 3 and then 4 when 3005 is placed. Moving 3004
    // between the shown sections leaves it at 4, because the job is still listed once, and the
    // group rows of the sort add nothing.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"shown rows come", [&] { for (int b : {3001, 3002, 3003}) e.Put(b, TestDay, SectionShown); }},
        {"held work comes", [&] { e.Put(3004, TestDay, SectionHeld); }},
        {"held to shown", [&] { e.Put(3004, TestDay, SectionShown); }},
        {"shown to another shown section", [&] { e.Put(3004, TestDay, 2); }},
        {"shown to held", [&] { e.Put(3002, TestDay, SectionHeld); }},
        {"put where it is", [&] { e.Put(3001, TestDay, SectionShown); e.Put(3002, TestDay, SectionHeld); }},
        {"sorted with group rows", [&] { e.Sort(order.key, false, order.compare, order.groupOf); }},
        {"kept in order, one placed", [&] { e.KeepInOrder(order); e.Put(3005, TestDay, SectionShown); }},
        {"one taken out in place", [&] { e.Take(3003, TestDay, order); }},
        {"a shown one removed", [&] { e.Remove(3001, TestDay); }},
        {"a held one removed", [&] { e.Remove(3002, TestDay); }},
        {"one never listed removed", [&] { e.Remove(3999, TestDay); }},
        {"emptied", [&] { e.Clear(); }},
        {"filled again", [&] { e.Put(3001, TestDay, SectionShown); e.Put(3002, TestDay, 2); }},
    };
    for (const auto &[what, act] : steps) {
        SCOPED_TRACE(what);
        act();
        // The job rows are counted afresh after the step, so a kept count that drifts is reported
        // at the step that caused it and not at the end.
        int jobRows = 0;
        for (const SJob &r : e)
            jobRows += r.group ? 0 : 1;
        EXPECT_EQ(e.ShownJobs(), jobRows);
    }
    // Pins the last count to a number, so the comparison above cannot pass merely because both
    // sides are zero.
    EXPECT_EQ(e.ShownJobs(), 2);
}

// A grid that compares only the rows the entries say changed since it last
// took them shows the entries' rows exactly, through every kind of change:
// rows placed as they come, go and change while kept in order, held work,
// whole sorts, rows dropped with the order no longer kept, and emptying.
TEST_F(JobEntriesTest, AGridComparingOnlyTheChangedRowsShowsTheRows)
{
    const char *clients[] = {"a", "b", "c", "d", "e"};
    // The seed is fixed and the standard fixes this generator's output, so a failure at a given
    // step can be repeated.
    std::mt19937 rng(87);
    for (int b = 0; b < 80; ++b)
        Add(3000 + b, clients[rng() % 5]);
    // The entries are declared before the model, which keeps a pointer to their rows, so they are
    // destroyed after it.
    TJobEntries e;
    TJobListModel model(&e.RawRows(), [](int, const SJob &r) { return r.caption; });
    // With its own copy of the rows the model can tell what changed. Without it, it would read the
    // live rows and have no earlier state to compare them with.
    model.KeepOwnRows();
    TRowOrder order;
    order.key = 1;
    order.compare = TestCompare;
    order.groupOf = TestGroup;
    int resets = 0, applied = 0;
    for (int step = 0; step < 600; ++step) {
        const int book = 3000 + int(rng() % 80);
        // Of ten draws, three show a job, one holds it, two remove it and two change it. A whole
        // sort comes about once in 40 steps and a Clear about once in 200, so rows have time to
        // build up between them.
        switch (rng() % 10) {
        case 0: case 1: case 2: e.Put(book, TestDay, SectionShown); break;
        case 3: e.Put(book, TestDay, SectionHeld); break;
        case 4: case 5: e.Remove(book, TestDay); break;
        case 6: case 7:
            Add(book, clients[rng() % 5]);  // the job's values change
            // Pushing the new client changes only the handler's job. Touch tells the entries that
            // the row under this key now reads differently, and it comes after the push so that
            // the new client is the one it is placed by.
            e.Touch(book, TestDay);
            break;
        case 8:
            if (rng() % 4 == 0) {
                e.Sort(order.key, false, order.compare, order.groupOf);
                // From here a Put or Touch places its row in the sorted list, until something ends
                // the kept order.
                e.KeepInOrder(order);
            }
            break;
        default:
            if (rng() % 20 == 0)
                e.Clear();
            break;
        }
        if (rng() % 3 == 0)
            continue;  // several changes before the grid looks
        // The head and tail are the runs of rows at either end that are unchanged since the last
        // RowsSeen, and the model compares just what lies between them. If they were reported too
        // long, a changed row would be skipped and the row comparison below would fail.
        const TJobEntries::TRowsAlike alike = e.AlikeSinceSeen();
        const bool reset = model.ApplyRows(64, alike.head, alike.tail);
        // Starts a new span of changes, so it has to follow ApplyRows directly. Called before
        // AlikeSinceSeen, it would hide changes the model has not taken yet.
        e.RowsSeen();
        resets += reset ? 1 : 0;
        applied += reset ? 0 : 1;
        const TJobRows &rows = e.RawRows();
        // This must stop the test, because the loop below reads both lists by the same index.
        ASSERT_EQ(model.rowCount(), int(rows.size())) << "step " << step;
        for (int i = 0; i < model.rowCount(); ++i) {
            const SJob &a = *model.RowAt(i), &b = rows[size_t(i)];
            ASSERT_TRUE(a.book == b.book && a.bday == b.bday && a.group == b.group && a.caption == b.caption)
                << "step " << step << ", row " << i;
        }
    }
    // About 400 of the 600 steps reach the model, since a third of them are skipped, which leaves
    // ample room above 100 unless resets have taken over.
    EXPECT_GT(applied, 100) << "the rows were brought up to date by edits, not only by resets";
}

TEST_F(JobEntriesTest, SortsInPlaceAndReversesExactly)
{
    // Ties on the client: the view breaks them by book, so the reversed list
    // is the mirror of the normal one.
    Add(3005, "b");
    Add(3001, "B");
    Add(3003, "a");
    Add(3002, "c");
    Add(3004, "A");
    TJobEntries e;
    for (int b : {3005, 3001, 3003, 3002, 3004})
        e.Put(b, TestDay, SectionShown);
    e.Sort(3, false, &TestCompare, {});
    const std::vector<int> normal = Books(e.Rows());
    // The clients fall into a/A (3003, 3004), b/B (3001, 3005) and c (3002), with ties in book
    // order although 3005 was put first.
    EXPECT_EQ(normal, (std::vector<int>{3003, 3004, 3001, 3005, 3002}));
    e.Sort(3, true, &TestCompare, {});
    std::vector<int> reversed = Books(e.Rows());
    // Turning the reversed list round checks the ties too. A sort that reversed the clients but
    // kept ties in book order would give 3002, 3001, 3005, 3003, 3004, which is not the mirror.
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, normal);
}

TEST_F(JobEntriesTest, OrderWithoutComparisonsKeepsTheLastOrder)
{
    Add(3001, "c");
    Add(3002, "a");
    Add(3003, "b");
    TJobEntries e;
    for (int b : {3001, 3002, 3003})
        e.Put(b, TestDay, SectionShown);
    e.Sort(1, false, &TestCompare, {});
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{3002, 3003, 3001}));
    // Client "a" with the lowest book would come first in the order just used, so finding 3000
    // last shows that key 2 compared nothing.
    Add(3000, "a");
    e.Put(3000, TestDay, SectionShown);
    e.Sort(2, false, &TestCompare, &TestGroup);
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{3002, 3003, 3001, 3000})) << "new rows at the end, no groups";
    // Key -1 stands for no order, and asking for it in reverse does not turn the rows round.
    e.Sort(-1, true, &TestCompare, {});
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{3002, 3003, 3001, 3000}));
}

TEST_F(JobEntriesTest, GroupRowsByValueWithTheirCaptions)
{
    Add(3001, "acme");
    Add(3002, "ACME");
    Add(3003, "zeta");
    TJobEntries e;
    for (int b : {3003, 3002, 3001})
        e.Put(b, TestDay, SectionShown);
    e.Sort(1, false, &TestCompare, &TestGroup);
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{-1, 3001, 3002, -1, 3003}));
    // The two spellings make one group, captioned by its first row. The tie-break puts 3001 first,
    // so the caption reads "acme" and not "ACME".
    EXPECT_EQ(Captions(e.Rows()), (QStringList{"Client acme", "Client zeta"}));
    // GroupCount takes the index of a group row and counts the jobs under it: two below row 0 and
    // one below row 3.
    EXPECT_EQ(GroupCount(e.Rows(), 0), 2);
    EXPECT_EQ(GroupCount(e.Rows(), 3), 1);
    // Groups never enter a comparison: sorting again rebuilds them.
    e.Sort(1, true, &TestCompare, &TestGroup);
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{-1, 3003, -1, 3002, 3001}));
    // Row numbers count the group rows: in {-1, 3003, -1, 3002, 3001} book 3002 stands at 3.
    // Remove below reports 1 for 3003 by the same count.
    EXPECT_EQ(e.IndexOf(3002, TestDay), 3);
    EXPECT_EQ(e.Remove(3003, TestDay), 1);
}

TEST_F(JobEntriesTest, KeyThatStopsResolvingIsNoJob)
{
    Add(3001, "b");
    Add(3002, "a");
    Add(3003, "c");
    TJobEntries e;
    for (int b : {3001, 3002, 3003})
        e.Put(b, TestDay, SectionShown);
    // The handler drops the job but the entries are not told, so the key stays listed with no job
    // behind it.
    PushRow(*handler, 1, JobRow(3002, ""), false);
    ASSERT_EQ(handler->GetJob(3002, TestDay), nullptr);
    e.Sort(1, false, &TestCompare, &TestGroup);
    // 3002 had client "a" and would have led the list. Without a job there is no client to compare
    // or group by, so it follows the last group without a group row of its own.
    EXPECT_EQ(Books(e.Rows()), (std::vector<int>{-1, 3001, -1, 3003, 3002})) << "gone jobs last, ungrouped";
    EXPECT_EQ(e.Rows().back().JobOf(), nullptr);
    TJobListModel model(&e.Rows(), [](int, const SJob &row) {
        // JobOf gives null both for a group row and for a job that is gone, so a text function has
        // to check it before reading a value.
        const TListJob *j = row.JobOf();
        return j ? j->client.str() : QString();
    });
    model.Reset({{"Client", "Client", 4, true, 50}});
    EXPECT_EQ(model.data(model.index(4, 0), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("b"));
    // ColumnOf turns a column's id into its position in the grid, and gives -1 for an id that is
    // not among the columns.
    EXPECT_EQ(model.ColumnOf(4), 0);
    EXPECT_EQ(model.ColumnOf(7), -1);
}

TEST(SelectionKeeperTest, FindsRowsAgainByKey)
{
    TJobRows rows = {MakeJobRow(1, 5), MakeJobRow(2, 5), MakeJobRow(3, 5)};
    TSelectionKeeper k;
    // Grid rows count from 1 below the heading, so 2 and 3 note the second and third jobs as the
    // selected and the opened one.
    k.Note(rows, 2, 3);
    EXPECT_EQ(k.selected.key, (TJobKey{2, 5}));
    SJob g;
    g.group = true;
    g.caption = QStringLiteral("North");
    rows.insert(rows.begin(), g);
    // The rows are now North, 3, 2, 1. Book 2 at index 2 is grid row 3 and book 3 at index 1 is
    // grid row 2, so both noted rows have to be found by key.
    std::swap(rows[1], rows[3]);
    EXPECT_EQ(k.SelectedNow(rows), 3);
    EXPECT_EQ(k.OpenedNow(rows), 2);
    rows.erase(rows.begin() + 2);
    EXPECT_EQ(k.SelectedNow(rows), 0) << "a job gone is found nowhere";
    EXPECT_FALSE(NoteRow(rows, 0).valid) << "grid row 0 is the heading";
    EXPECT_FALSE(NoteRow(rows, 9).valid);
    // A group row has no job to be found by, so it is noted as a group row and looked for as one.
    const TNotedRow gr = NoteRow(rows, 1);
    EXPECT_TRUE(gr.group);
    EXPECT_EQ(FindNotedRow(rows, gr), 1);
}

TEST(ColumnChooserTest, WidthsOnPressAndItemsBySlot)
{
    std::vector<TColumnInfo> columns = {{"Job Number", "Job", 3, true, 50},
                                        {"Client", "Client", 4, false, 60},
                                        {"Ready Time", "Ready", 2, true, 40},
                                        {"", "", -1, false, 0}};
    // The active list holds slots 0 and 2, so position 1 in the grid is slot 2 of the full list.
    // Widths have to be carried back by id and not by position.
    std::vector<TColumnInfo> active = ActiveColumns(columns);
    ASSERT_EQ(active.size(), 2u);
    TJobRows rows;
    TJobListModel model(&rows, [](int, const SJob &) { return QString(); });
    model.Reset(active);
    QTableView view;
    view.setModel(&model);
    QPushButton button(QStringLiteral("Columns"));
    int changes = 0;
    bool ready = false;
    // The chooser is given pointers to both column lists, which must outlive it. The first
    // callback reports a change, and the second says whether the frame is ready to take one.
    TColumnChooser chooser(&button, &view, &columns, &active, [&] { ++changes; }, [&] { return ready; });
    view.setColumnWidth(1, 123);
    emit button.pressed();
    EXPECT_EQ(columns[2].width, 123) << "the width of the shown column of id 2";
    // A hidden column has no section in the grid to read a width from, so it keeps the width it
    // had.
    EXPECT_EQ(columns[1].width, 60);
    chooser.Fill();
    const auto acts = chooser.Menu()->actions();
    // Four slots give three items, because the slot without a name or id is left out.
    ASSERT_EQ(acts.size(), 3);
    EXPECT_EQ(acts[1]->text(), QStringLiteral("Client"));
    EXPECT_FALSE(acts[1]->isChecked());
    acts[1]->trigger();
    EXPECT_EQ(changes, 0) << "ignored while the frame is being created";
    ready = true;
    // The menu is filled again so that its items show the columns' own state, and the actions are
    // fetched anew because those from the first Fill may be gone.
    chooser.Fill();
    chooser.Menu()->actions()[1]->trigger();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(columns[1].enabled);
    EXPECT_EQ(ActiveColumns(columns).size(), 3u);
}

TEST(FrameSettingsTest, SiteDefaultOnlyForMissingValuesThroughControls)
{
    TempRegistry temp;
    // The suffix and the options list are globals shared with other tests, so they are set up here
    // and emptied again at the end.
    RegistrySuffix = QStringLiteral("\\T");
    OptionsList.clear();
    OptionsList.append({QStringLiteral("test.size"), TString(QStringLiteral("12"))});
    OptionsList.append({QStringLiteral("test.flag"), TString(QStringLiteral("true"))});
    OptionsList.append({QStringLiteral("test.colenabled4"), TString(QStringLiteral("true"))});
    const QString key = FrameSettingsKey(QStringLiteral("frmTest"), QStringLiteral("FrameTest1"));
    EXPECT_EQ(key, QStringLiteral("\\Software\\Calvane\\Despatch\\T\\frmTestFrameTest1"));
    {
        // The writer has its own scope so that it has closed the key before the reader opens it.
        TFrameSettingsWriter w(key);
        ASSERT_TRUE(w.Opened());
        w.Int(QStringLiteral("other"), 9);
        w.Bool(QStringLiteral("enabled3"), false);
        w.Text(QStringLiteral("text"), QStringLiteral("10:30"));
    }
    TFrameSettingsReader r(key);
    ASSERT_TRUE(r.Opened());
    QSpinBox spin;
    spin.setRange(7, 20);
    // The value is set before the handler is connected, so the handler counts just the restore. It
    // differs from the site default of 12, because a spin box sends no signal when its value stays
    // the same.
    spin.setValue(9);
    int handled = 0;
    QObject::connect(&spin, &QSpinBox::valueChanged, [&](int) { ++handled; });
    r.Restore(&spin, QStringLiteral("size"), QStringLiteral("test.size"));
    EXPECT_EQ(spin.value(), 12) << "missing value: the site default";
    EXPECT_EQ(handled, 1) << "restored through the control";
    QCheckBox box;
    r.Restore(&box, QStringLiteral("flag"), QStringLiteral("test.flag"));
    EXPECT_TRUE(box.isChecked());
    QLineEdit edit;
    r.Restore(&edit, QStringLiteral("text"));
    EXPECT_EQ(edit.text(), QStringLiteral("10:30"));
    // Three values compete here: the stored 9, the site default 12 and the fallback 1.
    EXPECT_EQ(r.IntOr(QStringLiteral("other"), QStringLiteral("test.size"), 1), 9) << "a stored value wins";
    std::vector<TColumnInfo> columns = {{"A", "A", 3, true, 10}, {"B", "B", 4, false, 10}, {"", "", -1, false, 0}};
    // The column's id completes both names. Column 3 finds the stored "enabled3" and goes off.
    // Column 4 has nothing stored, so the option "test.colenabled4" turns it on. Both columns
    // start with the opposite setting, so neither result can come from leaving them alone.
    r.RestoreColumns(columns, QStringLiteral("test.colenabled"));
    EXPECT_FALSE(columns[0].enabled);
    EXPECT_TRUE(columns[1].enabled);

    // A key that cannot open reads nothing and consults no site default.
    SetRegistryReadOnly(HKEY_CURRENT_USER, true);
    TFrameSettingsReader none(FrameSettingsKey(QStringLiteral("frmTest"), QStringLiteral("FrameTest2")));
    EXPECT_FALSE(none.Opened());
    // The result is empty rather than the fallback 9 or the site default 12, so a caller can tell
    // an unreadable key from a missing value and leave its control as it is.
    EXPECT_FALSE(none.IntOr(QStringLiteral("size"), QStringLiteral("test.size"), 9).has_value());
    SetRegistryReadOnly(HKEY_CURRENT_USER, false);
    OptionsList.clear();
    RegistrySuffix.clear();
}

TEST(JobListStyleTest, SuggestedButtonsAndColours)
{
    EXPECT_EQ(SuggestedButtonWidth(9), 32);
    EXPECT_EQ(SuggestedButtonWidth(7), 24);
    EXPECT_EQ(SuggestedButtonWidth(20), 71);
    const auto r = SuggestedButtonRects(10, 100, 18, 32, true);
    // Built from two corner points, a QRect includes both, so this button is 32 wide and 16 high,
    // one pixel inside the 18-pixel row at the top and bottom.
    EXPECT_EQ(r[0], QRect(QPoint(11, 101), QPoint(42, 116)));
    EXPECT_EQ(r[1].left(), 10 + 32 + 3);
    EXPECT_EQ(r[2].left(), 10 + 64 + 6);
    EXPECT_EQ(SuggestedButtonRects(10, 100, 18, 32, false)[0].bottom(), 115);
    EXPECT_FALSE(OptionalColour(clNone).isValid());
    // The number holds red in its lowest byte, the reverse of QRgb, so 0x0000FF is red and must
    // not come out blue.
    EXPECT_EQ(OptionalColour(0x0000FF), QColor(255, 0, 0));
}

TEST(JobListStyleTest, GroupCellPaintsBandCountAndLine)
{
    QImage img(200, 18, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter has its own scope so that it has finished with the image before the pixels
        // are read.
        QPainter p(&img);
        PaintGroupCell(&p, QRect(0, 0, 200, 18), 200, QFont(), {QColor(10, 200, 10), Qt::black},
                       QStringLiteral("North"), 3);
    }
    EXPECT_EQ(QColor(img.pixel(150, 2)), QColor(10, 200, 10));
    // The last pixel row of an 18-pixel cell is 17, so the line is at 14. The point above it, at
    // row 2 and to the right of the short caption, shows the bare band.
    EXPECT_EQ(QColor(img.pixel(100, 14)), QColor(Qt::black)) << "the line 3 pixels above the bottom";
}

TEST(JobGridTest, HeadingDividerDoubleClickFitsTheColumn)
{
    const QString client = QStringLiteral("Acme Industrial Supplies Pty Ltd");
    TJobRows rows(3);
    TJobListModel model(&rows, [&](int id, const SJob &) { return id == 4 ? client : QStringLiteral("1001"); });
    QTableView grid;
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    QHeaderView *header = SetUpJobGrid(
        &grid, &model, QColor(54, 65, 74), [](int id) { return QString::number(id); }, [] { return 3; },
        {font, 18, 18, false});
    model.Reset({{QStringLiteral("Job Number"), QStringLiteral("Job No"), 3, true, 40},
                 {QStringLiteral("Client"), QStringLiteral("Client"), 4, true, 40}});
    grid.setColumnWidth(0, 40);
    grid.setColumnWidth(1, 40);
    grid.resize(600, 200);
    grid.show();
    // The header's section positions are read next, and they are right only once the shown grid
    // has been laid out.
    QCoreApplication::processEvents();
    // The divider at the client column's right edge.
    const QPoint divider(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, divider);
    // At least the text's own width is asked for and not an exact figure, since the cell may add
    // margins.
    EXPECT_GE(grid.columnWidth(1), QFontMetrics(grid.font()).horizontalAdvance(client)) << "the whole client";
    EXPECT_EQ(grid.columnWidth(0), 40);
}

TEST(JobListStyleTest, RowTextStaysReadableOnItsBackground)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05), which for white on black is 1.05 / 0.05 =
    // 21.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0xFF0000), QColor(0x804040)), 1.9, 0.1);
    struct Case {
        const char *what;
        QColor background, text, drawn;
    };
    // Red on maroon has a ratio of about 1.9, below the 3.0 asked for, and white on maroon has
    // about 7.7. Red on the pale row has about 3.2, just enough to be kept, while white there has
    // about 1.2 and gives way to black.
    const Case cases[] = {
        {"red on maroon (a late row)", QColor(0x804040), QColor(0xFF0000), Qt::white},
        {"dark theme's white on a pale row colour", QColor(0xFFE0E0), Qt::white, Qt::black},
        {"readable pair kept", QColor(0xFFE0E0), QColor(0xFF0000), QColor(0xFF0000)},
        {"theme text on the theme's grid", QColor(0x2D2F32), Qt::white, Qt::white},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReadableText(c.background, c.text), c.drawn) << c.what;
        EXPECT_GE(ContrastRatio(c.background, ReadableText(c.background, c.text)), 3.0) << c.what;
    }
}

// The contrast of a colour read from the channel table is the contrast the
// formula gives, for colours of 8 bits a channel and of finer ones alike.
TEST(JobListStyleTest, ContrastFromTheChannelTableIsTheFormulas)
{
    // Works out the luminance directly from the floating-point channels, without the table, so
    // that it can stand as an independent reference.
    auto formula = [](const QColor &c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    auto ratio = [&](const QColor &a, const QColor &b) {
        const double la = formula(a), lb = formula(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // The comparison is exact on purpose: the table has to hold the very doubles the formula gives
    // for v / 255.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(LinearChannel(v), LinearChannelOf(v / 255.0)) << v;
    // The 64-bit colour is the telling one. Its blue is 257 * 7 + 1 = 1800, one step above the
    // 16-bit form of the 8-bit value 7, so rounding it to a table entry would change the contrast.
    const QColor colours[] = {QColor(0x804040), QColor(0xFF0000), Qt::white, Qt::black, QColor(0x2D2F32),
                              QColor(0xFFE0E0).darker(170), QColor(0x3DA5F5).lighter(130),
                              QColor::fromRgba64(12345, 54321, 257 * 7 + 1), QColor::fromHsv(200, 120, 90)};
    for (const QColor &a : colours)
        for (const QColor &b : colours)
            EXPECT_EQ(ContrastRatio(a, b), ratio(a, b)) << qPrintable(a.name()) << " " << qPrintable(b.name());
}

// A model that keeps its own rows hears of the rows that came and went and
// takes every value of the list's rows (a pick, a group's caption), wherever
// in the list they changed; the same rows again are no edit.
TEST(JobListModelTest, AppliedRowsTakeEveryValueOfTheList)
{
    // Six groups of a heading and 100 jobs make 606 rows, with the headings at multiples of 101.
    // The cases below use that: rows 202 and 505 are the headings of G2 and G5.
    auto longList = [] {
        TJobRows rows;
        for (int g = 0; g < 6; ++g) {
            SJob head;
            head.group = true;
            head.caption = QStringLiteral("G%1 (100)").arg(g);
            rows.push_back(head);
            for (int i = 0; i < 100; ++i)
                rows.push_back(MakeJobRow(1000 + g * 100 + i, TestDay));
        }
        return rows;
    };
    auto move = [](TJobRows &rows, size_t from, size_t to) {
        // The row is copied before the erase, which would leave a reference to it pointing
        // elsewhere. The target index counts in the list after the removal.
        const SJob r = rows[from];
        rows.erase(rows.begin() + long(from));
        rows.insert(rows.begin() + long(to), r);
    };
    struct Case {
        const char *name;
        std::function<void(TJobRows &)> change;
        int edits;  // rows that come and go (a group row whose caption changes is one out and one in)
    };
    // A move counts as one row out and one in, and so does a new caption, so the case with both
    // expects 4. Moving a row from 250 to 420 does not shift row 505. A pick or mark counts
    // nothing, yet it still has to reach the model's copy.
    const Case cases[] = {
        {"nothing", [](TJobRows &) {}, 0},
        {"the first row picked", [](TJobRows &r) { r.front().selected = true; }, 0},
        {"the last row picked", [](TJobRows &r) { r.back().selected = true; }, 0},
        {"a row in the middle marked", [](TJobRows &r) { r[300].visible = true; }, 0},
        {"a group's count", [](TJobRows &r) { r[202].caption = QStringLiteral("G2 (99)"); }, 2},
        {"a row moved, a pick far above it and a count far below",
         [&](TJobRows &r) {
             move(r, 250, 420);
             r[3].selected = true;
             r[505].caption = QStringLiteral("G5 (101)");
         },
         4},
        {"a row moved beside a pick", [&](TJobRows &r) { move(r, 250, 120); r[121].selected = true; }, 2},
        {"a row taken out, the one after picked", [](TJobRows &r) { r.erase(r.begin() + 40); r[40].selected = true; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TJobRows rows = longList();
        TJobListModel model(&rows, [](int, const SJob &r) { return r.caption; });
        model.KeepOwnRows();
        // The list changes after the model has copied it, and the signals are connected before
        // ApplyRows, so the counts cover just the edits that ApplyRows makes.
        c.change(rows);
        int came = 0, went = 0, resets = 0;
        // Qt gives the first and last row of the range, both included, hence the + 1.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int a, int b) { came += b - a + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int a, int b) { went += b - a + 1; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        EXPECT_FALSE(model.ApplyRows());
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(came + went, c.edits);
        ASSERT_EQ(model.rowCount(), int(rows.size()));
        for (int i = 0; i < model.rowCount(); ++i) {
            const SJob &a = *model.RowAt(i), &b = rows[size_t(i)];
            ASSERT_TRUE(a.book == b.book && a.bday == b.bday && a.group == b.group && a.caption == b.caption
                        && a.selected == b.selected && a.visible == b.visible)
                << "row " << i;
        }
    }
}

TEST(JobListStyleTest, TextBesideARightNumberNeverReachesIt)
{
    // A narrow service cell: the code is cut before the number, whatever its length.
    const QRect line(4, 0, 60, 18);
    for (const QString &code : {QStringLiteral("EX"), QStringLiteral("EXPRESS-OVERNIGHT")}) {
        // The second image has the number without the code, so a pixel that differs between the
        // two can only come from the code.
        QImage both(80, 18, QImage::Format_RGB32), numberOnly(80, 18, QImage::Format_RGB32);
        both.fill(Qt::white);
        numberOnly.fill(Qt::white);
        int numberLeft = 0;
        {
            QPainter p(&both);
            DrawTextBesideRight(&p, line, Qt::AlignVCenter, code, QStringLiteral("0006"));
            QPainter q(&numberOnly);
            DrawTextBesideRight(&q, line, Qt::AlignVCenter, QString(), QStringLiteral("0006"));
            // QRect::right() is the last pixel inside the rectangle, 63 here, so 1 is added before
            // the number's width is taken off.
            numberLeft = line.right() + 1 - q.fontMetrics().horizontalAdvance(QStringLiteral("0006"));
        }
        bool codeDrawn = false;
        for (int x = 0; x < both.width(); ++x)
            for (int y = 0; y < both.height(); ++y)
                if (both.pixel(x, y) != numberOnly.pixel(x, y)) {
                    codeDrawn = true;
                    EXPECT_LT(x, numberLeft) << code.toStdString() << " drawn into the number at x " << x;
                }
        // Without this check, a painter that left the code out altogether would pass the one
        // above.
        EXPECT_TRUE(codeDrawn) << code.toStdString();
    }
}

TEST(JobListStyleTest, GroupCaptionTooWideIsElidedAsDrawTextWould)
{
    // The painter lays each text out once and draws it from the layout: the
    // text stands and ends where drawing the elided text directly puts it,
    // inside the band.
    const QString caption = QStringLiteral("Harbour Engineering Pty Ltd (Port Melbourne)");
    const TGroupStyle style{QColor(200, 220, 250), Qt::black};
    for (int width : {60, 120, 400}) {
        QImage painted(420, 18, QImage::Format_RGB32), direct(420, 18, QImage::Format_RGB32);
        painted.fill(Qt::white);
        direct.fill(Qt::white);
        for (int pass = 0; pass < 2; ++pass) {  // the second paint comes from the kept layout
            QPainter p(&painted);
            PaintGroupCell(&p, QRect(0, 0, width, 18), width, QFont(), style, caption, 12);
        }
        {
            QPainter p(&direct);
            p.fillRect(QRect(0, 0, width, 18), style.background);
            QFont f;
            f.setBold(true);
            p.setFont(f);
            p.setPen(style.text);
            const QRect tr(4, 0, width - 4, 18);
            p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(caption + QStringLiteral("  (12)"), Qt::ElideRight, tr.width()));
            p.setPen(Qt::black);
            p.drawLine(4, 15, width - 2, 15);
        }
        // Text ink: dark pixels above the line; its right end and its top row.
        auto ink = [](const QImage &img) {
            int right = -1, top = 99;
            for (int x = 0; x < img.width(); ++x)
                for (int y = 0; y < 14; ++y)
                    if (qGray(img.pixel(x, y)) < 128) {
                        right = x;
                        top = std::min(top, y);
                    }
            return std::pair(right, top);
        };
        // One pixel of difference is allowed, as text drawn from a layout and text drawn directly
        // may round their positions differently.
        EXPECT_NEAR(ink(painted).first, ink(direct).first, 1) << "band " << width;
        EXPECT_NEAR(ink(painted).second, ink(direct).second, 1) << "band " << width;
        EXPECT_LT(ink(painted).first, width) << "band " << width;
    }
}

TEST(JobListViewTest, GroupSpansFollowTheGroupRows)
{
    QStandardItemModel items(60, 3);
    QTableView grid;
    grid.setModel(&items);
    // The same object serves the whole test, because each Apply has to undo the spans set by the
    // one before as well as add new ones.
    TGroupSpans spans;
    TJobRows rows(60);
    // A row without a span reports 1 in Qt. Checking all 60 rows therefore finds a span left
    // behind on a row that is no longer a group row as well as one that is missing.
    auto check = [&](const char *when) {
        const int cols = items.columnCount();
        for (int r = 0; r < int(rows.size()); ++r)
            EXPECT_EQ(grid.columnSpan(r, 0), rows[size_t(r)].group && cols > 1 ? cols : 1)
                << when << ", row " << r;
    };
    for (int r : {0, 7, 20})
        rows[size_t(r)].group = true;
    spans.Apply(&grid, rows);
    check("first");
    rows[7].group = false;  // one group row moves
    rows[9].group = true;
    spans.Apply(&grid, rows);
    check("one moved");
    for (size_t r = 0; r < rows.size(); ++r)  // most rows change
        rows[r].group = r % 2 == 1;
    spans.Apply(&grid, rows);
    check("most moved");
    // The group rows stay the same and just the column count changes, so comparing rows alone
    // would leave the spans at 3 columns instead of 5.
    items.setColumnCount(5);  // a column shown more
    spans.Apply(&grid, rows);
    check("five columns");
    items.setColumnCount(1);  // one column: no spans
    spans.Apply(&grid, rows);
    check("one column");
}

}  // namespace

// The builder's observer of the job list handler: which pushed rows it holds
// and lists (added on a manifest, taken off it, allocated and boxed, added
// twice, removed, cleared), and the stop editor's saving rules.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "core/Preferences.h"
#include "model/RunSheetRecords.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/runsheets/TFrsStopEdit.h"
#include "screens/runsheets/TFrunSheetBuilder.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class RunSheetObserver : public ::testing::Test {
protected:
    void SetUp() override
    {
        handler = std::make_unique<TJobListHandler>();
        JobListHandler = handler.get();
        FirstBookNo = 2000;
        std::copy(std::begin(PrefManifestServArea), std::end(PrefManifestServArea), saved.begin());
        PrefManifestServArea[0] = true;
        w = std::make_unique<TFrunSheetBuilder>();
        w->filter.areaVisible.fill(false);
        w->filter.areaVisible[1] = true;
        w->filter.today = Today();
        w->filter.pickerDay = Today();
    }
    void TearDown() override
    {
        w.reset();
        JobListHandler = nullptr;
        handler.reset();
        std::copy(saved.begin(), saved.end(), std::begin(PrefManifestServArea));
    }
    void Push(int func, const std::string &attrs, double ready = 0.375)
    {
        static const char *types[] = {"Insert", "Delete", "Clear"};
        const std::string text = std::string("<item type=\"") + types[func] + "\" list=\"joblist\"><job bday=\""
            + std::to_string(DayNumber(Today())) + "\" ready=\"" + DateTimeToAttr(Today() + ready).toStdString()
            + "\" " + attrs + "/></item>";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str()));
        handler->JobListPushHandler(func, doc.document_element());
    }
    int Section(int book) const { return w->jobs.SectionOf(book, DayNumber(Today())); }

    std::unique_ptr<TJobListHandler> handler;
    std::unique_ptr<TFrunSheetBuilder> w;
    std::array<bool, 101> saved{};
};

TEST_F(RunSheetObserver, HoldsAndListsAsJobsChange)
{
    // Added while on a manifest: not held; taken off it: held and listed.
    Push(0, "book='1080' sa='1' manid='501'");
    EXPECT_EQ(Section(1080), -1);
    Push(0, "book='1080' sa='1'");
    EXPECT_EQ(Section(1080), SectionShown);
    // Back on a manifest: gone.
    Push(0, "book='1080' sa='1' manid='700'");
    EXPECT_EQ(Section(1080), -1);

    // Allocated, box "P": an addition takes only the filter test; the next
    // change takes the display test too and leaves the list.
    Push(0, "book='1081' sa='1' driver='3' timea='" + DateTimeToAttr(Today() + 0.3).toStdString() + "' box='P'");
    EXPECT_EQ(Section(1081), SectionShown);
    Push(0, "book='1081' sa='1' driver='3' timea='" + DateTimeToAttr(Today() + 0.3).toStdString()
                + "' box='P' pcs='2'");
    EXPECT_EQ(Section(1081), -1);

    // A job of an area the filter leaves out is held, not listed.
    Push(0, "book='1082' sa='1'");
    Push(0, "book='1083' sa='1'");
    w->filter.areaVisible[1] = false;
    Push(0, "book='1083' sa='1' pcs='4'");
    EXPECT_EQ(Section(1083), SectionHeld);
    w->filter.areaVisible[1] = true;
    w->ApplyFilters();
    EXPECT_EQ(Section(1083), SectionShown);

    // The same job added twice is listed once.
    w->RunSheetJobListEvent(0, 1082, DayNumber(Today()), handler->GetJob(1082, DayNumber(Today())));
    EXPECT_EQ(w->jobs.size(), 2u);
    // The totals follow at the end of the event-loop turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->UTotalStops->text(), QStringLiteral("2"));

    Push(1, "book='1082'");
    EXPECT_EQ(Section(1082), -1);
    // A clear empties both lists; the replay of a new observer does not
    // list anything twice.
    w->RunSheetJobListEvent(2, 0, 0, nullptr);
    EXPECT_TRUE(w->jobs.empty());
    EXPECT_EQ(w->jobs.Count(SectionHeld), 0);
    handler->AddJobListHandler([](int, void *, int, int, TListJob *) { return true; }, nullptr, true);
    EXPECT_TRUE(w->jobs.empty());
}

// A burst of pushed changes (additions, changes of time and size, a job
// put on a manifest, a removal) sorts the list once, at the end of the
// event-loop turn, and leaves the rows, their order and the totals as a
// builder that refreshed after every change has them.
TEST_F(RunSheetObserver, ABurstOfChangesSortsOnceWithTheSameRowsAndTotals)
{
    auto reference = std::make_unique<TFrunSheetBuilder>();
    reference->filter = w->filter;
    // Times shared by several jobs, so that the order's ties matter too.
    std::vector<std::pair<std::string, double>> changes;
    for (int i = 0; i < 40; ++i)
        changes.push_back({"book='" + std::to_string(3000 + i) + "' sa='1' pcs='" + std::to_string(1 + i % 5)
                               + "' wgt='" + std::to_string(10 * i) + "'",
                           0.30 + (i * 7 % 13) / 100.0});
    for (int i = 0; i < 40; i += 3)
        changes.push_back({"book='" + std::to_string(3000 + i) + "' sa='1' pcs='9'", 0.25 + (i % 4) / 100.0});
    changes.push_back({"book='3004' sa='1' manid='900'", 0.3});
    const int before = w->refreshes;
    for (const auto &[c, ready] : changes) {
        Push(0, c, ready);
        reference->RefreshUnallocated();
    }
    Push(1, "book='3007'");
    reference->RefreshUnallocated();
    EXPECT_EQ(w->refreshes, before) << "no sort inside the burst";
    QCoreApplication::processEvents();
    EXPECT_EQ(w->refreshes, before + 1) << "one sort for the whole burst";

    const auto keys = [](const TFrunSheetBuilder &b) {
        std::vector<std::pair<int, int>> out;
        for (const TListJob *j : b.ListedJobs())
            out.push_back({j->book, j->bday});
        return out;
    };
    ASSERT_EQ(keys(*w).size(), 38u);
    EXPECT_EQ(keys(*w), keys(*reference));
    for (auto get : {&TFrunSheetBuilder::UTotalPieces, &TFrunSheetBuilder::UTotalWeight,
                     &TFrunSheetBuilder::UTotalStops, &TFrunSheetBuilder::UTotalVol})
        EXPECT_EQ(((*w).*get)->text(), ((*reference).*get)->text());
    // A reading of the rows inside a burst sees them sorted.
    Push(0, "book='3001' sa='1'", 0.01);
    ASSERT_NE(w->JobAtRow(1), nullptr);
    EXPECT_EQ(w->JobAtRow(1)->book, 3001);
}

// Once sorted, each change is put in its place and the totals follow it:
// after every change (to the order's keys, pieces, weights and volumes, a
// job's figures growing past 16 bits and back, into and out of the shown
// areas, removals, a volume of no whole thousandths)
// the rows, their order and the totals are those of a builder that sorts
// and totals its whole list every time.
TEST_F(RunSheetObserver, ChangesAfterASortArePlacedWithTheSameRowsAndTotals)
{
    auto reference = std::make_unique<TFrunSheetBuilder>();
    reference->filter = w->filter;
    const auto job = [](int i, int sa, int pcs, const char *vol, int dead = -1) {
        return "book='" + std::to_string(4000 + i) + "' sa='" + std::to_string(sa) + "' pcs='" + std::to_string(pcs)
            + "' wgt='" + std::to_string(3 * i) + "' dwgt='" + std::to_string(dead >= 0 ? dead : 700 * i)
            + "' vol='" + vol + "'";
    };
    for (int i = 0; i < 30; ++i)
        Push(0, job(i, 1, 1 + i % 4, i % 3 ? "0.125" : "1.5"), 0.30 + (i * 7 % 11) / 100.0);
    QCoreApplication::processEvents();
    const auto keys = [](const TFrunSheetBuilder &b) {
        std::vector<std::pair<int, int>> out;
        for (const TListJob *j : b.ListedJobs())
            out.push_back({j->book, j->bday});
        return out;
    };
    // Besides plain volumes, near the end: the biggest a job's share holds,
    // one past it and one of no whole thousandths (the totals then add up
    // the rows while such a job is listed).
    const char *vols[] = {"0", "0.001", "2147483.647", "0.3", "0.0001", "3000000.5", "2.75"};
    for (int step = 0; step < 80; ++step) {
        const int i = step * 7 % 34;
        if (step % 9 == 4)
            Push(1, "book='" + std::to_string(4000 + i) + "'");
        else
            Push(0, job(i, step % 6 == 5 ? 2 : 1, step % 7 == 2 ? 65536 + step : step % 5,
                        vols[step % 5 == 4 && step > 60 ? 4 : step >= 70 ? 2 + step % 3 * 2 : step % 4],
                        step % 4 == 1 ? 65535 + step % 3 : -1),
                 0.20 + (step * 5 % 17) / 100.0);
        QCoreApplication::processEvents();
        reference->RefreshUnallocated();
        ASSERT_EQ(keys(*w), keys(*reference)) << "step " << step;
        for (auto get : {&TFrunSheetBuilder::UTotalPieces, &TFrunSheetBuilder::UTotalWeight,
                         &TFrunSheetBuilder::UTotalDWeight, &TFrunSheetBuilder::UTotalStops,
                         &TFrunSheetBuilder::UTotalVol, &TFrunSheetBuilder::utotalChargeQty})
            ASSERT_EQ(((*w).*get)->text(), ((*reference).*get)->text()) << "step " << step;
    }
}

// Rows with many ties: texts differing only in case, shared numbers and
// ready times, contact marks; a few areas.
void PushTiedJobs(const std::function<void(const std::string &, double)> &push, int count, int firstBook)
{
    std::mt19937 rng(11);
    const char *texts[] = {"Acme", "ACME", "blue", "", "Blue2"};
    const char *marks[] = {"", "c", "d", "cd", "xd"};
    const char *vols[] = {"0", "0.5", "1.25", "0.125"};
    auto text = [&] { return std::string(texts[rng() % 5]); };
    for (int i = 0; i < count; ++i) {
        const std::string attrs = "book='" + std::to_string(firstBook + i) + "' sa='" + std::to_string(1 + rng() % 3)
            + "' client='" + text() + "' userno='" + text() + "' cref1='" + text() + "' cref2='" + text()
            + "' froms='" + text() + "' tos='" + text() + "' serv='" + text() + "' driver='"
            + std::to_string(rng() % 3) + "' pcs='" + std::to_string(rng() % 4) + "' wgt='"
            + std::to_string(rng() % 3 * 10) + "' dwgt='" + std::to_string(rng() % 3 * 500) + "' vol='"
            + vols[rng() % 4] + "' qty='" + std::to_string(rng() % 3) + "' bflags='" + marks[rng() % 5]
            + "' timeb='" + DateTimeToAttr(Today() + 0.25 + (rng() % 3) / 24.0).toStdString() + "'";
        push(attrs, 0.30 + (rng() % 4) / 48.0);
    }
}

// Every order of the list sorts by its keys exactly as by its comparison,
// ties and a job that has left the lists included.
TEST_F(RunSheetObserver, EveryOrderSortsByItsKeysAsByItsComparison)
{
    PushTiedJobs([this](const std::string &a, double ready) { Push(0, a, ready); }, 90, 5000);
    TJobRows rows;
    for (int i = 0; i < 90; ++i)
        rows.push_back(MakeJobRow(5000 + i, DayNumber(Today())));
    rows.push_back(MakeJobRow(9999, DayNumber(Today())));
    // The list's orders: 0..16 its columns, 17 the default.
    const TJobCompare compare = [](const TListJob &a, const TListJob &b, int k) {
        return CompareRunSheetJobs(a, b, k == 17 ? -1 : k);
    };
    const TJobSortKey keyOf = [](const TListJob &j, int k, TSortKey &key) {
        return RunSheetSortKey(j, k == 17 ? -1 : k, key);
    };
    std::mt19937 rng(5);
    for (int order = 0; order <= 17; ++order) {
        std::shuffle(rows.begin(), rows.end(), rng);
        TJobRows byCompare = rows, byKey = rows;
        SortRows(byCompare, order, false, compare);
        SortRowsKeyed(byKey, order, false, keyOf, compare);
        std::vector<int> a, b;
        for (size_t i = 0; i < rows.size(); ++i) {
            a.push_back(byCompare[i].book);
            b.push_back(byKey[i].book);
        }
        EXPECT_EQ(b, a) << "order " << order;
        EXPECT_EQ(a.back(), 9999) << "order " << order;
    }
}

// A replay from an empty list and a filter change keep the totals as the
// jobs come: the same totals as adding up every listed row afresh, also
// when a volume of no whole thousandths makes the list add them up.
TEST_F(RunSheetObserver, ReplayAndFilterChangeTotalAsEveryRowAddedUp)
{
    w->filter.areaVisible[2] = true;
    PushTiedJobs([this](const std::string &a, double ready) { Push(0, a, ready); }, 60, 6000);
    const auto totals = [this] {
        std::vector<QString> out;
        for (auto get : {&TFrunSheetBuilder::UTotalPieces, &TFrunSheetBuilder::UTotalWeight,
                         &TFrunSheetBuilder::UTotalDWeight, &TFrunSheetBuilder::UTotalStops,
                         &TFrunSheetBuilder::UTotalVol, &TFrunSheetBuilder::utotalChargeQty})
            out.push_back(((*w).*get)->text());
        return out;
    };
    const auto keys = [this] {
        std::vector<int> out;
        for (const TListJob *j : w->ListedJobs())
            out.push_back(j->book);
        return out;
    };
    for (const char *odd : {"", "0.0001"}) {
        if (*odd)
            Push(0, std::string("book='6003' sa='1' pcs='4' vol='") + odd + "'");
        w->RunSheetJobListEvent(2, 0, 0, nullptr);
        w->RunSheetJobListEvent(3, 0, 0, nullptr);
        for (const auto &r : handler->_activeJobList)
            w->RunSheetJobListEvent(0, r->book, r->bday, r.get());
        w->RunSheetJobListEvent(4, 0, 0, nullptr);
        const std::vector<QString> replayed = totals();
        const std::vector<int> listed = keys();
        ASSERT_FALSE(listed.empty());
        EXPECT_NE(replayed[3], QStringLiteral("60")) << "area 3 is not listed";
        w->RefreshUnallocated();
        EXPECT_EQ(replayed, totals()) << "volume " << odd;
        EXPECT_EQ(listed, keys()) << "volume " << odd;

        w->filter.areaVisible[2] = false;
        w->ApplyFilters();
        const std::vector<QString> filtered = totals();
        EXPECT_NE(filtered, replayed);
        w->RefreshUnallocated();
        EXPECT_EQ(filtered, totals()) << "volume " << odd;
        w->filter.areaVisible[2] = true;
        w->ApplyFilters();
        EXPECT_EQ(replayed, totals()) << "volume " << odd;
        EXPECT_EQ(listed, keys()) << "volume " << odd;
    }
}

TEST(RunSheetStopEditor, PostcodeCheckedBeforeAnythingIsStored)
{
    struct Case {
        const char *postcode;
        bool saved;
        int stored;
    };
    const Case cases[] = {{"3000", true, 3000}, {" 3001 ", true, 3001}, {"", true, 0}, {"30a0", false, 77}};
    for (const Case &c : cases) {
        TrsStop stop;
        stop.id = 9;
        stop.postcode = 77;
        stop.address1 = QStringLiteral("old");
        ScriptedMessageAnswerer answers;
        TFrsStopEdit d(&stop);
        EXPECT_EQ(d.seID->text(), QStringLiteral("9"));
        EXPECT_EQ(d.sePcode->text(), QStringLiteral("77"));
        d.seAdd1->setText(QStringLiteral("new"));
        d.sePcode->setText(QString::fromLatin1(c.postcode));
        QTest::mouseClick(d.SLoadEdit, Qt::LeftButton);
        EXPECT_EQ(d.result() == QDialog::Accepted, c.saved) << c.postcode;
        EXPECT_EQ(stop.postcode, c.stored) << c.postcode;
        EXPECT_EQ(stop.address1, c.saved ? QStringLiteral("new") : QStringLiteral("old")) << c.postcode;
        EXPECT_EQ(answers.count(), c.saved ? 0 : 1) << c.postcode;
    }
}

} // namespace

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

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <memory>
#include <string>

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
    void Push(int func, const std::string &attrs)
    {
        static const char *types[] = {"Insert", "Delete", "Clear"};
        const std::string text = std::string("<item type=\"") + types[func] + "\" list=\"joblist\"><job bday=\""
            + std::to_string(DayNumber(Today())) + "\" ready=\"" + DateTimeToAttr(Today() + 0.375).toStdString()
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

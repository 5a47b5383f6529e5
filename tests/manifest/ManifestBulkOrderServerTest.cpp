// The manifest builder's bulk actions against the demo site: the jobs they
// count and send are the available grid's rows, in its order.
#include "ManifestBuilderFixture.h"
#include "ModalDialogRun.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/TFNewAutoManifest.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// "Add All" and "Create Manifest" send the available jobs in the grid's
// order as the grid shows them, its sort included: the start's order
// (service area, then time), a heading clicked, and while "Refresh
// Manifest List" is still filling the lists a slice at a time (the action
// works on the whole list, sorted, as the grid then shows it). The server
// is scripted to refuse, so no job moves.
TEST_F(ManifestBuilderServerTest, BulkActionsSendTheJobsInTheGridsOrderAsShown)
{
    ManTrackRtnJobs = false;
    TFManifestBuilder *w = Open();
    ASSERT_TRUE(w);
    w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
    w->ComboBox1Select();
    ASSERT_GE(w->lists.visibleManifestJobs.size(), 3u);
    const int savedLimit = PrefManAddAllLimit;
    const qint64 savedSlice = TManifestBuilderLists::FillSliceNs;
    PrefManAddAllLimit = -1;
    QStringList shown;
    SetMessageAnswerer([&](const MessageRequest &r) {
        shown << r.text;
        return MsgResult::Ok;
    });
    QHeaderView *header = w->AvailableJobs->horizontalHeader();
    const auto columnOf = [&](const QString &caption) {
        for (int c = 0; c < w->availableModel->columnCount(); ++c)
            if (w->availableModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == caption)
                return c;
        return -1;
    };
    const int jobNo = columnOf(QStringLiteral("Job No"));
    ASSERT_GE(jobNo, 0);
    // The job numbers down the grid, as it shows them once the turn is over.
    const auto gridBooks = [&] {
        QCoreApplication::processEvents();
        QList<int> books;
        for (int r = 0; r < w->availableModel->rowCount(); ++r)
            if (const int b = w->availableModel->index(r, jobNo).data().toInt(); b > 0)
                books << b;
        return books;
    };
    enum Setup { AsOpened, Heading, Refilling };
    struct Case {
        const char *name;
        Setup setup;
        const char *heading;  // Heading: the column clicked
        bool create;          // "Create Manifest", else "Add All"
    };
    const Case cases[] = {
        {"Add All, as opened", AsOpened, "", false},
        {"Add All, by customer", Heading, "Cust", false},
        {"Add All, by destination", Heading, "To", false},
        {"Add All, while the list refills", Refilling, "", false},
        {"Create Manifest, by customer", Heading, "Cust", true},
        {"Create Manifest, by job number", Heading, "Job No", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup == Heading) {
            const int col = columnOf(QString::fromLatin1(c.heading));
            ASSERT_GE(col, 0);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
        } else if (c.setup == Refilling) {
            // One job a slice: the refill is under way when the action runs.
            TManifestBuilderLists::FillSliceNs = 0;
            w->SpeedButton1Click();
            ASSERT_TRUE(w->lists.Filling());
            w->ComboBox1->setCurrentIndex(ChooserIndex(*w, 5320));
        }
        server->clearRequests();
        shown.clear();
        if (c.create) {
            ASSERT_TRUE(server->control(QStringLiteral(
                "<refuse element=\"manifest\" command=\"calculateManifest\" status=\"FAILED\" reason=\"held\"/>")));
            DialogRun<TFNewAutoManifest> run([&](TFNewAutoManifest &d) {
                QTest::keyClicks(d.ManifestName, QStringLiteral("Order"));
                QTest::mouseClick(d.OK, Qt::LeftButton);
            });
            w->RunAction(QStringLiteral("Create Manifest"));
        } else {
            ASSERT_TRUE(server->control(QStringLiteral(
                "<reply module=\"despatch\"><qiv><job command=\"manifestmanifest\" STATUS=\"ERROR\" "
                "reason=\"held\"/></qiv></reply>")));
            w->RunAction(QStringLiteral("Add All"));
        }
        TManifestBuilderLists::FillSliceNs = savedSlice;
        const QList<int> grid = gridBooks();
        ASSERT_GE(grid.size(), 3);
        const QString sent = LastSent(c.create ? QStringLiteral("calculateManifest") : QStringLiteral("manifestmanifest"));
        EXPECT_EQ(SentBooks(sent), grid);
        if (!c.create) {
            // The question counted the jobs sent.
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown[0], QStringLiteral("Are you sure you want to add %1 jobs to the current manifest?")
                                    .arg(grid.size()));
        }
    }
    w->HeaderClick(-1);
    PrefManAddAllLimit = savedLimit;
    TManifestBuilderLists::FillSliceNs = savedSlice;
    SetMessageAnswerer(nullptr);
}

} // namespace

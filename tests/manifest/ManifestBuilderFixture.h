#pragma once
// The manifest builder on the demo site after a demo log-in, opened through
// its entry, shared by the builder's server test files.
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"

#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "model/TJobListHandler.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/TFManifestBuilder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTest>

#include <memory>
#include <vector>

class ManifestBuilderServerTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterManifestBuilder();
        RegisterJobFilterEditor();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        if (TFManifestBuilder *w = TFManifestBuilder::Instance())
            w->close();
        QCoreApplication::processEvents();
        MainWindowServerTest::TearDown();
    }
    TFManifestBuilder *Open()
    {
        ScreenServices.ShowManifestBuilder();
        TFManifestBuilder *w = TFManifestBuilder::Instance();
        EXPECT_TRUE(w);
        // The day's jobs are in the builder's lists in slices, and shown
        // with their totals at the end of the turn after the last (on a
        // loaded machine the wait can look between the two).
        EXPECT_TRUE(!w || WaitFor([&] { return !w->lists.Filling() && !w->UTotalStops->text().isEmpty(); }));
        return w;
    }
    int ChooserIndex(TFManifestBuilder &w, int manid)
    {
        return w.ComboBox1->findData(manid);
    }
    // Enter on the available jobs' row `gridRow` (the job book/bday) puts it
    // on the chosen manifest `manid`: true once the manifest holds it.
    bool EnterOnManifest(TFManifestBuilder &w, int manid, int gridRow, int book, int bday)
    {
        w.AvailableJobs->setFocus();
        w.AvailableJobs->setCurrentIndex(w.availableModel->index(gridRow, 1));
        QTest::keyClick(w.AvailableJobs, Qt::Key_Return);
        return WaitFor([&] {
            const TListManifest *m = w.lists.FindManifest(manid);
            return m && m->IndexOf(book, bday) >= 0;
        });
    }
    // The last request to "despatch" that holds part.
    QString LastSent(const QString &part)
    {
        return LastRequestHolding(*server, QStringLiteral("despatch"), part);
    }
    int Sent(const QString &part)
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), part);
    }
    // Three live jobs: one returned to sender (`rbk`) with a lower-case
    // "rbk" note naming the original job (the number ends the note), and the
    // return (`back`), as the pushed list holds them once the server stored
    // them.
    std::shared_ptr<TListJob> rbk, back;
    void MakeReturnPair()
    {
        std::vector<const TListJob *> rows;
        for (const auto &r : JobListHandler->_activeJobList)
            if (r->time_a == 0 && r->manid == 0 && (r->servarea == 1 || r->servarea == 3) && !QString(r->caller).isEmpty())
                rows.push_back(r.get());
        ASSERT_GE(rows.size(), 3u);
        const int original = rows[0]->book;
        rbk = CopyListJob(*rows[1]);
        back = CopyListJob(*rows[2]);
        server->query(QStringLiteral("UPDATE bookings SET xml = replace(xml, '</booking>', '<note code=\"rbk\">Original Job: %1</note></booking>') WHERE book=%2")
                          .arg(original)
                          .arg(rbk->book));
        server->query(QStringLiteral("UPDATE bookings SET xml = replace(xml, 'caller=\"%1\"', 'caller=\"%2rtn\"') WHERE book=%3")
                          .arg(QString(back->caller))
                          .arg(original)
                          .arg(back->book));
        // Any manifest command stores and pushes the rows again.
        DCManifestDeliveryWindow(rbk.get(), 0, 0);
        DCManifestDeliveryWindow(back.get(), 0, 0);
        ASSERT_TRUE(WaitFor([&] {
            const TListJob *k = JobListHandler->GetJob(rbk->book, rbk->bday);
            const TListJob *r = JobListHandler->GetJob(back->book, back->bday);
            return k && r && k->noteList.contains(QStringLiteral("rbk")) && QString(r->caller).endsWith(QLatin1String("rtn"));
        }));
    }
    // The builder's own row of the returned job.
    const TListJob *Tracked(TFManifestBuilder &w)
    {
        for (const auto &j : w.lists.manifestJobs)
            if (j->book == rbk->book && j->bday == rbk->bday)
                return j.get();
        return nullptr;
    }
};

// The order of the `book` attributes in a request text.
inline QList<int> SentBooks(const QString &text)
{
    QList<int> books;
    static const QRegularExpression book(QStringLiteral("book=\"(\\d+)\""));
    for (auto it = book.globalMatch(text); it.hasNext();)
        books << it.next().captured(1).toInt();
    return books;
}

// The test server's hub router ("manifest optimiseHubManifest") in both its
// forms, spoken to directly: the multi-vehicle form makes one manifest per
// driver over the walk of the jobs' stops, the single form re-sequences one
// manifest from its start and stores the start and finish; refusals change
// nothing.
#include "ServerFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Each test sends a hand-written manifest element to the despatch module and then reads the
// database with SQL, so the reply and the stored result are checked separately. Suburb rows get
// known coordinates first, because the expected orders rest on them. Jobs that carry no manifest
// id yet are then turned into stops of the request. Afterwards the id and sequence the router
// wrote are read out of each job's stored XML. The tests change stored suburbs, jobs and
// manifests, so they select their jobs and take their counts afresh.
class HubOptimiseServer : public ServerTest {
protected:
    QString Send(const QString &manifest)
    {
        return server->request(QStringLiteral("despatch"), QStringLiteral("<qiv>%1</qiv>").arg(manifest));
    }
    // Suburbs placed west to east on one line (code, lat, lon).
    QList<QStringList> Suburbs(int n)
    {
        // Each row arrives with one cell, the code, and leaves with three: code, latitude,
        // longitude. Fewer than n rows can come back, which is why callers assert the size before
        // indexing.
        auto rows = server->query(
            QStringLiteral("SELECT code FROM suburbs WHERE company=0 AND code>0 ORDER BY code LIMIT %1").arg(n));
        for (int i = 0; i < rows.size(); ++i) {
            // Latitude is the same for every suburb, so only longitude decides the order: i=0
            // gives 151.00 and i=4 gives 151.04. The texts are appended to the row so that tests
            // can send exactly what was stored.
            rows[i] << QStringLiteral("-33.9") << QString::number(151.0 + 0.01 * i, 'f', 2);
            server->query(QStringLiteral("UPDATE suburbs SET lat=%1, long=%2 WHERE company=0 AND code=%3")
                              .arg(rows[i][1], rows[i][2], rows[i][0]));
        }
        return rows;
    }
    // Stored jobs on no manifest (book, bday).
    QList<QStringList> FreeJobs(int n)
    {
        // Being free is judged by the text of the job's XML: a job with a manid attribute is
        // passed over, whatever its value. Sorting by day and then book keeps the choice
        // repeatable for a given database state.
        return server->query(QStringLiteral("SELECT book, bday FROM bookings WHERE xml NOT LIKE '%manid=%' ORDER BY"
                                            " bday DESC, book LIMIT %1")
                                 .arg(n));
    }
    // The stored manifest and sequence of a job.
    QPair<int, int> Placed(const QStringList &job)
    {
        const auto rows =
            server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(job[0], job[1]));
        // A job that is not stored and a job without the attributes both give -1, so -1 means "not
        // placed" to the callers.
        if (rows.isEmpty())
            return {-1, -1};
        auto value = [&](const char *name) {
            // The leading space in the pattern ties the match to a whole attribute name; without
            // it "manid" could match the tail of a longer name.
            const auto m = QRegularExpression(QStringLiteral(" %1=\"(-?\\d+)\"").arg(QLatin1String(name)))
                               .match(rows[0][0]);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        return {value("manid"), value("manseq")};
    }
    // Builds one stop of a job. The tests pass stopno 0 for a pick-up and 1 for a delivery, and a
    // job with both is sent as two elements with the same book and bday. Weight, pieces and
    // company are fixed, so only the suburb tells the stops apart.
    static QString Job(const QStringList &job, const QString &subno, int stopno)
    {
        return QStringLiteral("<job book=\"%1\" bday=\"%2\" weight=\"5\" pieces=\"1\" company=\"0\" subno=\"%3\""
                              " stopid=\"0\" stopno=\"%4\"/>")
            .arg(job[0], job[1], subno)
            .arg(stopno);
    }
};

TEST_F(HubOptimiseServer, MultiVehicleMakesOneManifestPerDriverInWalkOrder)
{
    const auto subs = Suburbs(5);
    const auto jobs = FreeJobs(5);
    ASSERT_EQ(subs.size(), 5);
    ASSERT_EQ(jobs.size(), 5);
    // Jobs sent east to west with a pick-up at the far west for the first:
    // the walk starts at that pick-up, so the west goes to the first driver.
    QString children = Job(jobs[0], subs[0][0], 0) + Job(jobs[0], subs[4][0], 1);
    // Job 1 goes to subs[3] and job 4 to subs[0], so the order sent is the reverse of the expected
    // walk and an unsorted result cannot pass.
    for (int i = 1; i < 5; ++i)
        children += Job(jobs[i], subs[4 - i][0], 1);
    // The description holds escaped line breaks, one of them at the end; the check of the stored
    // row expects the inner one kept and the last one dropped.
    const QString reply = Send(QStringLiteral("<manifest command=\"optimiseHubManifest\" multivehicle=\"true\""
                                              " manifestdate=\"20261214\" manifesttime=\"073000\" optr=\"sarah\""
                                              " manifestdescription=\"Hub run&#10;Second line&#10;\" user=\"sarah\""
                                              " cust=\"X\">%1<driver driver=\"1\"/><driver driver=\"3\"/></manifest>")
                                   .arg(children));
    ASSERT_TRUE(reply.contains(QLatin1String("STATUS=\"SUCCESS\""))) << reply.toStdString();
    // The pattern relies on the reply's attribute order: manifestid comes first, and jobs directly
    // follows driver.
    const auto made = QRegularExpression(QStringLiteral("<manifest manifestid=\"(\\d+)\"[^>]* driver=\"(\\d+)\" "
                                                        "jobs=\"(\\d+)\""))
                          .globalMatch(reply);
    QList<QStringList> manifests;
    for (auto it = made; it.hasNext();) {
        const auto m = it.next();
        manifests.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    ASSERT_EQ(manifests.size(), 2);
    EXPECT_EQ(manifests[0][1], QStringLiteral("1"));
    EXPECT_EQ(manifests[0][2], QStringLiteral("3")) << "five jobs over two drivers: the first run is one longer";
    EXPECT_EQ(manifests[1][1], QStringLiteral("3"));
    EXPECT_EQ(manifests[1][2], QStringLiteral("2"));

    // The day column is the date less 19000000, so 20261214 is stored as 1261214. The coalesce
    // turns a null allocation time into empty text, which shows that the new manifest has a driver
    // but is not allocated.
    const auto stored = server->query(QStringLiteral("SELECT driver, description, starttime, day, coalesce(a_time,'')"
                                                     " FROM manifests WHERE id=%1")
                                          .arg(manifests[0][0]));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], (QStringList{QStringLiteral("1"), QStringLiteral("Hub run\nSecond line"),
                                      QStringLiteral("20261214073000"), QStringLiteral("1261214"), QString()}));
    // West to east: the job picked up in the west first, then the jobs by
    // their delivery suburbs; the first job's delivery (east) comes last.
    const int first = manifests[0][0].toInt(), second = manifests[1][0].toInt();
    // The list is indexed by job, not by walk. The walk meets jobs 0, 4, 3, 2, 1, and job 0 counts
    // at its pick-up only. The first three go to driver 1 as sequences 0, 1, 2, and jobs 2 and 1
    // go to driver 3 as 0 and 1.
    const QList<QPair<int, int>> expected = {{first, 0}, {second, 1}, {second, 0}, {first, 2}, {first, 1}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Placed(jobs[i]), expected[i]) << "job " << i;
}

TEST_F(HubOptimiseServer, SingleManifestResequencesFromTheStartAndStoresIt)
{
    const auto subs = Suburbs(3);
    const auto jobs = FreeJobs(3);
    ASSERT_EQ(subs.size(), 3);
    ASSERT_EQ(jobs.size(), 3);
    // The start is the easternmost suburb while the jobs are sent west to east, so the expected
    // order is the reverse of the one sent. Manifest 5323 has to exist in the test database
    // already.
    const QString reply =
        Send(QStringLiteral("<manifest command=\"optimiseHubManifest\" user=\"sarah\" manifestid=\"5323\""
                            " manifestno=\"1063\" date=\"1261214\" company=\"0\" startsuburb=\"0\" finishsuburb=\"0\""
                            " manifestdate=\"20261214\" manifesttime=\"081500\" lat=\"%1\" long=\"%2\""
                            " finishlat=\"-33.5\" finishlong=\"151.5\" cust=\"X\">%3%4%5</manifest>")
                 .arg(subs[2][1], subs[2][2])
                 .arg(Job(jobs[0], subs[0][0], 1), Job(jobs[1], subs[1][0], 1), Job(jobs[2], subs[2][0], 1)));
    ASSERT_TRUE(reply.contains(QLatin1String("STATUS=\"SUCCESS\""))) << reply.toStdString();
    // From the eastern start: east, middle, west.
    EXPECT_EQ(Placed(jobs[2]), qMakePair(5323, 0));
    EXPECT_EQ(Placed(jobs[1]), qMakePair(5323, 1));
    EXPECT_EQ(Placed(jobs[0]), qMakePair(5323, 2));
    const auto stored = server->query(
        QStringLiteral("SELECT startlat, startlon, finishlat, finishlon, starttime FROM manifests WHERE id=5323"));
    ASSERT_EQ(stored.size(), 1);
    // The start is compared as numbers, so another spelling of the same value passes; the finish
    // and the start time below must match as text.
    EXPECT_DOUBLE_EQ(stored[0][0].toDouble(), subs[2][1].toDouble());
    EXPECT_DOUBLE_EQ(stored[0][1].toDouble(), subs[2][2].toDouble());
    EXPECT_EQ(stored[0].mid(2), (QStringList{QStringLiteral("-33.5"), QStringLiteral("151.5"),
                                             QStringLiteral("20261214081500")}));
}

TEST_F(HubOptimiseServer, RefusalsChangeNothing)
{
    const auto jobs = FreeJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const QString job = Job(jobs[0], QStringLiteral("1"), 1);
    // Completed with a job and a driver, this template is a request the server accepts, so each
    // case below spoils one thing only.
    const QString multi = QStringLiteral("<manifest command=\"optimiseHubManifest\" multivehicle=\"true\""
                                         " manifestdate=\"20261214\" manifesttime=\"073000\" user=\"sarah\">%1</manifest>");
    // The placeholders are the manifest id, the start latitude and the children. A latitude of "0"
    // is enough to count as no start, although a longitude is given.
    const QString single = QStringLiteral("<manifest command=\"optimiseHubManifest\" manifestid=\"%1\" lat=\"%2\""
                                          " long=\"151.2\" finishlat=\"-33.9\" finishlong=\"151.2\">%3</manifest>");
    struct Case {
        const char *name;
        QString request;
        QString reason;
    };
    const Case cases[] = {
        {"no jobs", multi.arg(QStringLiteral("<driver driver=\"1\"/>")), QStringLiteral("No jobs")},
        {"no drivers", multi.arg(job), QStringLiteral("No drivers")},
        {"unknown driver", multi.arg(job + QStringLiteral("<driver driver=\"9998\"/>")),
         QStringLiteral("Driver 9998 not found")},
        {"unknown job", multi.arg(QStringLiteral("<job book=\"999999\" bday=\"1261214\" subno=\"1\" stopno=\"1\"/>"
                                                 "<driver driver=\"1\"/>")),
         QStringLiteral("Job 999999 not found")},
        {"unknown manifest", single.arg(QStringLiteral("99"), QStringLiteral("-33.9"), job),
         QStringLiteral("Manifest 99 not found")},
        {"no start", single.arg(QStringLiteral("5322"), QStringLiteral("0"), job), QStringLiteral("No start location")},
    };
    // Taken before the refusals and compared at the end, because manifests made by other tests may
    // already be stored.
    const int manifests = server->query(QStringLiteral("SELECT count(*) FROM manifests"))[0][0].toInt();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString reply = Send(c.request);
        EXPECT_TRUE(reply.contains(QLatin1String("STATUS=\"FAILED\""))) << reply.toStdString();
        EXPECT_TRUE(reply.contains(QStringLiteral("REASON=\"%1\"").arg(c.reason))) << reply.toStdString();
    }
    // A scripted refusal answers a request that would succeed.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"manifest\" command=\"optimiseHubManifest\""
                                               " status=\"FAILED\" reason=\"Router down\"/>")));
    // The job and driver are both valid here, so the failure can only come from the scripted
    // refusal.
    const QString scripted = Send(multi.arg(job + QStringLiteral("<driver driver=\"1\"/>")));
    EXPECT_TRUE(scripted.contains(QLatin1String("STATUS=\"FAILED\""))) << scripted.toStdString();
    EXPECT_EQ(server->query(QStringLiteral("SELECT count(*) FROM manifests"))[0][0].toInt(), manifests);
    // FreeJobs chose this job for having no manid, so -1 shows that none of the requests above
    // wrote to it.
    EXPECT_EQ(Placed(jobs[0]).first, -1);
}

} // namespace

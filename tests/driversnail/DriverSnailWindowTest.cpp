// The trail map window against the demo site with its page in a headless
// browser through the map-page bridge: the project's map script holds the
// trail's points and colours and the queued dots after its polls; a second opening for another driver
// loads that driver's jobs; the view the page reports is stored.
#include "DemoLogin.h"
#include "GuiWait.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/driversnail/TFDriverSnail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class DriverSnailWindowTest : public LoggedInServerTest
{
protected:
    void TearDown() override
    {
        if (FDriverSnail)
            FDriverSnail->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LoggedInServerTest::TearDown();
    }
    QVariant Js(const QString &script, int ms = 10000)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        FDriverSnail->EdgeBrowser1->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                                          [answer](const QVariant &v) { *answer = v; });
        WaitFor([&] { return answer->has_value(); }, ms);
        return answer->value_or(QVariant());
    }
    // The map script's model once `ready` holds of it (JSON), or the last seen.
    QJsonObject ModelWhen(const std::function<bool(const QJsonObject &)> &ready, int ms = 30000)
    {
        QJsonObject last;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const QString text =
                Js(QStringLiteral("typeof mapModel === 'undefined' ? '{}' : JSON.stringify(mapModel)")).toString();
            last = QJsonDocument::fromJson(text.toUtf8()).object();
            if (ready(last))
                break;
            QTest::qWait(200);
        }
        return last;
    }
    static std::vector<TLocation> Trail(int n)
    {
        std::vector<TLocation> points;
        const TDateTime start = Today() + EncodeTime(9, 0);
        for (int i = 0; i < n; ++i) {
            TLocation p;
            p.lat = -37.81 + i * 0.002;
            p.lon = 144.96 + (i % 2) * 0.003;
            p.stamp = start + i * EncodeTime(0, 1);
            p.speed = 30;
            p.direction = 90;
            points.push_back(p);
        }
        return points;
    }
};

} // namespace

TEST_F(DriverSnailWindowTest, MapScriptDrawsTheTrailAndTheDots)
{
    server->clearRequests();
    ShowDriverSnailWindow(1, Today(), QStringLiteral("  Driver 1 Chloe Murphy 5/03/2026"), Trail(12));
    ASSERT_TRUE(FDriverSnail);
    TFDriverSnail *w = FDriverSnail;
    EXPECT_EQ(w->Heading->text(), QStringLiteral("  Driver 1 Chloe Murphy 5/03/2026"));
    EXPECT_GE(w->Port(), TFDriverSnail::BasePort);
    // The day's jobs of driver 0001 were searched on link 1.
    bool searched = false;
    for (const auto &r : server->requests(QStringLiteral("qivpisam")))
        searched |= r.text.contains(QStringLiteral("d_driv value=\"0001\""));
    EXPECT_TRUE(searched);
    const QJsonObject m = ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 12; });
    ASSERT_EQ(m.value(QStringLiteral("trail")).toArray().size(), 12);
    EXPECT_EQ(m.value(QStringLiteral("trail")).toArray().at(0).toObject().value(QStringLiteral("colour")).toString(),
              QStringLiteral("orange"));
    EXPECT_EQ(m.value(QStringLiteral("options")).toObject().value(QStringLiteral("speedunits")).toString(),
              QStringLiteral("kph"));
    // A queued dot reaches the page with a later poll.
    w->Queue(QStringLiteral("plotDot('t', {lat:-37.800000,lon:144.960000,title:'<h2>Message</h2>',name:' ',color:'red'});"));
    const QJsonObject d = ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("dots")).toObject().size() == 1; });
    ASSERT_EQ(d.value(QStringLiteral("dots")).toObject().size(), 1);
    EXPECT_EQ(d.value(QStringLiteral("dots")).toObject().value(QStringLiteral("t")).toObject().value(QStringLiteral("color")).toString(),
              QStringLiteral("red"));
    EXPECT_EQ(d.value(QStringLiteral("errors")).toInt(), 0) << d.value(QStringLiteral("lastError")).toString().toStdString();
    // The page's polls store the view.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(TFDriverSnail::RegistryKey(), false));
    EXPECT_TRUE(reg.TryReadInteger(QStringLiteral("zoom")).has_value());
    SaveGrab(w, QStringLiteral("driver-trail-map"), 500);
    ExpectReadable(w, QStringLiteral("driver-trail-map"));
}

TEST_F(DriverSnailWindowTest, ASecondOpeningForAnotherDriverLoadsItsJobs)
{
    ShowDriverSnailWindow(1, Today(), QStringLiteral("first"), Trail(3));
    TFDriverSnail *w = FDriverSnail;
    ASSERT_TRUE(w);
    ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 3; });
    server->clearRequests();
    ShowDriverSnailWindow(7, Today(), QStringLiteral("second"), Trail(5));
    EXPECT_EQ(FDriverSnail.data(), w);
    EXPECT_EQ(w->Heading->text(), QStringLiteral("second"));
    bool searched = false;
    for (const auto &r : server->requests(QStringLiteral("qivpisam")))
        searched |= r.text.contains(QStringLiteral("d_driv value=\"0007\""));
    EXPECT_TRUE(searched);
    const QJsonObject m = ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 5; });
    EXPECT_EQ(m.value(QStringLiteral("trail")).toArray().size(), 5);
    // The same driver and day again: no new search.
    server->clearRequests();
    ShowDriverSnailWindow(7, Today(), QStringLiteral("third"), Trail(4));
    EXPECT_TRUE(server->requests(QStringLiteral("qivpisam")).isEmpty());
}

TEST_F(DriverSnailWindowTest, ShowMsgsPutsTheDaysMessagesOnTheTrail)
{
    const QDateTime at(QDate::currentDate(), QTime(9, 4, 30));
    const int day = DayNumber(FromQDate(QDate::currentDate()));
    server->query(QStringLiteral("DELETE FROM mobmess WHERE drno = 1 AND day = %1").arg(day));
    server->query(QStringLiteral("INSERT INTO mobmess(drno, day, stamp, book, bday, fromdrno, optr, message)"
                                 " VALUES(1, %1, '%2', 0, 0, 1, '', 'Running late / sorry')")
                      .arg(day)
                      .arg(at.toString(QStringLiteral("ddMMyyyyhhmmss"))));
    // A message far from the trail gets no dot.
    server->query(QStringLiteral("INSERT INTO mobmess(drno, day, stamp, book, bday, fromdrno, optr, message)"
                                 " VALUES(1, %1, '%2', 1010, 0, 0, 'sarah', 'later')")
                      .arg(day)
                      .arg(at.addSecs(3 * 3600).toString(QStringLiteral("ddMMyyyyhhmmss"))));
    ShowDriverSnailWindow(1, Today(), QStringLiteral("msgs"), Trail(12));
    ASSERT_TRUE(FDriverSnail);
    ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 12; });
    QTest::mouseClick(FDriverSnail->ShowMsg, Qt::LeftButton);
    const QJsonObject m = ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("dots")).toObject().size() >= 1; });
    const QJsonObject dots = m.value(QStringLiteral("dots")).toObject();
    ASSERT_EQ(dots.size(), 1);
    const QString title = dots.keys().at(0);
    EXPECT_TRUE(title.startsWith(QStringLiteral("<b>Dr Message</b><br><b>Time</b> 09:04:30<br>Running late   sorry")))
        << title.toStdString();
    EXPECT_NEAR(dots.value(title).toObject().value(QStringLiteral("lat")).toDouble(), -37.81 + 2 * 0.002, 1e-9);
}

// The day's messages and the day's jobs the server did not give are said
// with why (the trail drawn all the same); answered without STATUS or
// without the messages' section, the day has none, unsaid.
TEST_F(DriverSnailWindowTest, MessagesOrJobsNotReadAreSaid)
{
    ShowDriverSnailWindow(1, Today(), QStringLiteral("read"), Trail(4));
    ASSERT_TRUE(FDriverSnail);
    ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 4; });
    const QString messages = QStringLiteral("The driver's messages of the day could not be read.\r\n");
    const struct {
        const char *control;
        QString said;
    } forms[] = {
        {"<refuse module=\"despatch\" element=\"mobmess\" command=\"list\" reason=\"Log busy\"/>",
         messages + "Log busy"},
        {"<refuse module=\"despatch\" element=\"mobmess\" command=\"list\" reason=\"Log busy\" form=\"commanderror\"/>",
         messages + "Log busy"},
        {"<close module=\"despatch\" when=\"before\"/>", messages + "no reply from the server"},
        {"<refuse module=\"despatch\" element=\"mobmess\" command=\"list\" form=\"nostatus\"/>", {}},
        {"<refuse module=\"despatch\" element=\"mobmess\" command=\"list\" form=\"nosection\"/>", {}},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.control);
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QString::fromLatin1(f.control)));
        server->clearRequests();
        QTest::mouseClick(FDriverSnail->ShowMsg, Qt::LeftButton);
        EXPECT_EQ(server->requests(QStringLiteral("despatch")).size(), 1);
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), f.said.toStdString());
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    // Another driver's jobs, their first page refused.
    const QString jobs = QStringLiteral("The driver's completed jobs of the day could not be read.\r\n");
    const struct {
        int driver;
        const char *control;
        QString said;
    } searches[] = {
        {7, "<refuse module=\"qivpisam\" element=\"docket\" status=\"FAILURE\" reason=\"Dockets busy\"/>",
         jobs + "Dockets busy"},
        {8, "<close module=\"qivpisam\" when=\"before\"/>", jobs + "no reply from the server"},
        {9, "<refuse module=\"qivpisam\" element=\"docket\" status=\"Not found\"/>", {}},
    };
    for (const auto &s : searches) {
        SCOPED_TRACE(s.control);
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QString::fromLatin1(s.control)));
        ShowDriverSnailWindow(s.driver, Today(), QStringLiteral("jobs"), Trail(3));
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')).toStdString(), s.said.toStdString());
        const QJsonObject m =
            ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 3; });
        EXPECT_EQ(m.value(QStringLiteral("trail")).toArray().size(), 3) << "the trail is drawn all the same";
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
}

// Print prints the page shown, with the trail the map script drew on it.
TEST_F(DriverSnailWindowTest, PrintPrintsThePageShown)
{
    ShowDriverSnailWindow(1, Today(), QStringLiteral("print"), Trail(6));
    ASSERT_TRUE(FDriverSnail);
    ModelWhen([](const QJsonObject &o) { return o.value(QStringLiteral("trail")).toArray().size() == 6; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("trail.pdf"));
    // A PDF at screen resolution: the browser's page is drawn onto the
    // printer as an image at the printer's resolution, which at 1200 dpi takes
    // half a minute and more on a busy machine; the print path is the same.
    auto *printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    std::optional<bool> result;
    FDriverSnail->PrintTo(printer, [&](bool ok) { result = ok; });
    // the print's own end; the limit only stops a print that never ends
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }, 120000));
    EXPECT_TRUE(*result);
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 1000);
}

// The scanner layer: frames of every depth and format turned into images,
// and SANE's "test" backend through a private configuration: the devices
// listed, a page scanned in colour at 150 dpi at each depth, a failing
// device, a scan cancelled from its progress dialog, no backend at all, and
// devices looked up and pages scanned again and again beside drivers of the
// workstation's usual set.
#include "SaneTestConfig.h"

#include "GuiWait.h"
#include "ModalDialogRun.h"

#include "platform/InputPrompt.h"
#include "platform/Scanner.h"

#include <QFile>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QPushButton>

#include <cstring>

namespace {

TScanFrame Frame(TScanFrame::Format format, int depth, int width, int bytesPerLine, const QByteArray &data)
{
    TScanFrame f;
    f.format = format;
    f.depth = depth;
    f.pixelsPerLine = width;
    f.bytesPerLine = bytesPerLine;
    f.lines = -1;
    f.data = data;
    return f;
}

QByteArray Words(std::initializer_list<quint16> words)
{
    QByteArray out;
    for (quint16 w : words)
        out.append(reinterpret_cast<const char *>(&w), 2);
    return out;
}

TEST(ScanFrames, EveryDepthAndFormatBecomesAnImage)
{
    struct Case {
        const char *what;
        QList<TScanFrame> frames;
        QList<QRgb> pixels;   // first line, left to right
        bool grey;
    } cases[] = {
        {"grey 1 bit: 1 is black", {Frame(TScanFrame::Gray, 1, 3, 1, QByteArray("\xA0", 1))},
         {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 0, 0)}, true},
        {"grey 8 bit", {Frame(TScanFrame::Gray, 8, 2, 2, QByteArray("\x10\xF0", 2))},
         {qRgb(16, 16, 16), qRgb(240, 240, 240)}, true},
        {"grey 16 bit", {Frame(TScanFrame::Gray, 16, 2, 4, Words({0x1234, 0xFF00}))},
         {qRgb(0x12, 0x12, 0x12), qRgb(0xFF, 0xFF, 0xFF)}, true},
        {"colour 8 bit", {Frame(TScanFrame::Rgb, 8, 2, 6, QByteArray("\x01\x02\x03\xFA\xFB\xFC", 6))},
         {qRgb(1, 2, 3), qRgb(250, 251, 252)}, false},
        {"colour 16 bit", {Frame(TScanFrame::Rgb, 16, 1, 6, Words({0x0100, 0x8000, 0xFFFF}))},
         {qRgb(1, 0x80, 0xFF)}, false},
        {"colour 1 bit", {Frame(TScanFrame::Rgb, 1, 2, 1, QByteArray("\xA4", 1))},   // 101 001
         {qRgb(255, 0, 255), qRgb(0, 0, 255)}, false},
        {"three passes",
         {Frame(TScanFrame::Red, 8, 1, 1, QByteArray("\x0A", 1)), Frame(TScanFrame::Green, 8, 1, 1, QByteArray("\x0B", 1)),
          Frame(TScanFrame::Blue, 8, 1, 1, QByteArray("\x0C", 1))},
         {qRgb(10, 11, 12)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage img = ScanFramesToImage(c.frames);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), c.pixels.size());
        EXPECT_EQ(img.height(), 1);
        EXPECT_EQ(img.isGrayscale(), c.grey);
        for (int x = 0; x < c.pixels.size(); ++x)
            EXPECT_EQ(img.pixel(x, 0), c.pixels[x]) << x;
    }
    // frames that do not fit together give nothing
    EXPECT_TRUE(ScanFramesToImage({}).isNull());
    EXPECT_TRUE(ScanFramesToImage({Frame(TScanFrame::Rgb, 8, 4, 12, QByteArray(6, 'x'))}).isNull());
    EXPECT_TRUE(ScanFramesToImage({Frame(TScanFrame::Red, 8, 1, 1, "a"), Frame(TScanFrame::Green, 8, 1, 1, "b")}).isNull());
    EXPECT_TRUE(ScanFramesToImage({Frame(TScanFrame::Gray, 4, 2, 1, "a")}).isNull());
}

TEST(Scanner, TestBackendDevicesAndTheChoiceAmongThem)
{
    SaneTestConfig config(SaneTestConfig::Colour(2));
    const QList<TScanDevice> devices = ScannerDevices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].name, QStringLiteral("test:0"));
    EXPECT_EQ(devices[1].name, QStringLiteral("test:1"));
    QString device;
    {
        ScriptedInputAnswerer answers{devices[1].label()};
        ASSERT_TRUE(ChooseScanner(devices, device));
        ASSERT_EQ(answers.requests().size(), 1);
        EXPECT_EQ(answers.requests()[0].items, (QStringList{devices[0].label(), devices[1].label()}));
        EXPECT_EQ(answers.requests()[0].value, devices[0].label());
    }
    EXPECT_EQ(device, QStringLiteral("test:1"));
    {
        ScriptedInputAnswerer answers{std::nullopt};
        EXPECT_FALSE(ChooseScanner(devices, device));
    }
    // one device is taken without asking
    ScriptedInputAnswerer none;
    EXPECT_TRUE(ChooseScanner({devices[0]}, device));
    EXPECT_EQ(device, QStringLiteral("test:0"));
    EXPECT_TRUE(none.requests().isEmpty());
}

TEST(Scanner, NoBackendMeansNoDevice)
{
    SaneTestConfig config(QByteArray(), false);
    QString why;
    EXPECT_TRUE(ScannerDevices(&why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    QString device;
    EXPECT_FALSE(ChooseScanner({}, device));
}

// A driver that frees its device list at sane_exit and frees it again at the
// next session's look-up (s9036, shipped with SANE's backends) ended the
// program with a double free on the second look-up while every driver was
// kept loaded between sessions.
TEST(Scanner, LookingAgainAfterADriverThatFreesItsListAtExit)
{
    const QStringList folders{QStringLiteral("/usr/lib/x86_64-linux-gnu/sane"), QStringLiteral("/usr/lib/sane"),
                              QStringLiteral("/usr/lib64/sane")};
    bool present = false;
    for (const QString &f : folders)
        present = present || QFile::exists(f + QStringLiteral("/libsane-s9036.so.1"));
    if (!present)
        GTEST_SKIP() << "SANE's s9036 driver is not installed";
    SaneTestConfig config(SaneTestConfig::Colour(1), true, "s9036\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ScannerDevices().size(), 1) << "look-up " << i + 1;
}

// Look-ups on worker threads while the main thread looks too: one SANE
// session at a time, each answering the devices; the answer reaches a
// watcher on the main thread.
TEST(Scanner, LookUpsOnWorkerThreadsBesideTheMainThread)
{
    SaneTestConfig config(SaneTestConfig::Colour(2));
    std::vector<QFuture<TScannerSearch>> searches;
    for (int i = 0; i < 4; ++i)
        searches.push_back(FindScanners());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ScannerDevices().size(), 2);
    QFutureWatcher<TScannerSearch> watch;
    bool heard = false;
    QObject::connect(&watch, &QFutureWatcherBase::finished, [&] { heard = true; });
    watch.setFuture(FindScanners());
    ASSERT_TRUE(WaitFor([&] { return heard; }, 30000));
    EXPECT_EQ(watch.result().devices.size(), 2);
    for (QFuture<TScannerSearch> &f : searches) {
        f.waitForFinished();
        const TScannerSearch found = f.result();
        ASSERT_EQ(found.devices.size(), 2);
        EXPECT_EQ(found.devices[1].name, QStringLiteral("test:1"));
        EXPECT_TRUE(found.why.isEmpty());
    }
}

// Workstation drivers (of SANE's usual set) that keep state in memory which
// a new start of SANE does not expect: kept loaded while SANE ended and
// started again, the next look-up crashed the program. With them, devices
// are looked up and a page scanned in turn, as a window opened again and
// again does.
TEST(Scanner, LookedUpAgainAndAgainWithTheWorkstationsDrivers)
{
    SaneTestConfig config(SaneTestConfig::Colour(1), true,
                          "abaton\nagfafocus\napple\nbh\ncoolscan\ndmc\nepson2\nmicrotek\nnec\nricoh\n"
                          "s9036\nsp15c\ntamarack\n");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QList<TScanDevice> devices = ScannerDevices();
        ASSERT_FALSE(devices.isEmpty());
        EXPECT_EQ(devices[0].name, QStringLiteral("test:0"));
        QImage page;
        QString why;
        ASSERT_TRUE(ScanPage(QStringLiteral("test:0"), page, nullptr, &why)) << why.toStdString();
        EXPECT_FALSE(page.isNull());
    }
}

// Each window that looks for scanners (the signature dialog, the pricing
// summary) lists them in a session of its own. SANE's drivers are written for
// a session that ends their life: kept loaded past sane_exit, the "tamarack"
// driver frees its device list there and again at the next listing (a
// double free that aborted the console when a second such window opened).
TEST(Scanner, DevicesListedInSessionAfterSession)
{
    if (!SaneTestConfig::SystemDriver(QStringLiteral("tamarack")))
        GTEST_SKIP() << "the system's SANE has no tamarack driver";
    SaneTestConfig config(SaneTestConfig::Colour(1));
    SaneTestConfig::Backends("tamarack\ntest\n");
    for (int session = 0; session < 3; ++session) {
        const QList<TScanDevice> devices = ScannerDevices();
        ASSERT_EQ(devices.size(), 1) << "session " << session;
        EXPECT_EQ(devices[0].name, QStringLiteral("test:0"));
    }
}

TEST(Scanner, PageScannedInColourAt150DpiAtEveryDepth)
{
    for (int depth : {1, 8, 16}) {
        SCOPED_TRACE(depth);
        SaneTestConfig config(SaneTestConfig::Colour(1, depth));
        QImage page;
        QString why;
        ASSERT_TRUE(ScanPage(QStringLiteral("test:0"), page, nullptr, &why)) << why.toStdString();
        // 20 mm at 150 dpi
        EXPECT_NEAR(page.width(), 118, 1);
        EXPECT_NEAR(page.height(), 118, 1);
        EXPECT_FALSE(page.isGrayscale());
        bool coloured = false;
        for (int y = 0; y < page.height() && !coloured; y += 7)
            for (int x = 0; x < page.width() && !coloured; x += 3) {
                const QRgb p = page.pixel(x, y);
                coloured = qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
            }
        EXPECT_TRUE(coloured);
    }
}

TEST(Scanner, FailingDeviceAndCancelledScanGiveNoPage)
{
    {
        SaneTestConfig config(SaneTestConfig::Colour(1, 8, "read-status-code \"SANE_STATUS_IO_ERROR\"\n"));
        QImage page;
        QString why;
        EXPECT_FALSE(ScanPage(QStringLiteral("test:0"), page, nullptr, &why));
        EXPECT_EQ(why, QStringLiteral("Error during device I/O"));
        EXPECT_TRUE(page.isNull());
    }
    // The largest page the test driver makes, at its longest pause after
    // each 30 lines: the page takes eight seconds, so Cancel always comes
    // first, however busy the machine (a shorter page could end before the
    // click and be scanned whole).
    SaneTestConfig slow(SaneTestConfig::Colour(1, 8, "read-limit true\nread-limit-size 64\nread-delay true\n"
                                                     "read-delay-duration 200000\nbr_x 200.0\nbr_y 200.0\n"));
    DialogRun<QProgressDialog> cancel([](QProgressDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Scan Image"));
        QPushButton *button = d.findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QImage page;
    QString why;
    EXPECT_FALSE(ScanPage(QStringLiteral("test:0"), page, nullptr, &why));
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(why, QStringLiteral("Operation was canceled"));
}

} // namespace

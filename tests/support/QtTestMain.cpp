// Shared main for test programs: a QApplication (headless under the offscreen
// platform) so that widgets, timers and sockets work inside the tests. A
// message box that no test answerer handles is a test failure, never a hang.
// Workstation settings and data files go to a temporary folder of the test run
// unless the environment names one, so no test touches the real ones. The
// offscreen screen is the demo's, 1600x1000. In a bundle of test programs
// (TestPrograms.h) "--test-program=<name>" runs that program's tests, under
// its name as the application's.
#include "Readability.h"
#include "TestPrograms.h"
#include "platform/MessageDialog.h"
#include "platform/TickBoxEdges.h"
#include "platform/WindowShowing.h"
#ifdef TEST_SANDBOX_AS_PROGRAM
#include "app/Entry.h"
#endif

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The offscreen platform's screen made the size of the demo workstation's
// (DemoScreenSize of Readability.h), so windows lay out and maximise as there.
void UseDemoScreen(const QTemporaryDir &scratch)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString config = scratch.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QStringLiteral("{\"screens\": [{\"name\": \"demo\", \"x\": 0, \"y\": 0, \"width\": %1, "
                           "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                .arg(DemoScreenSize.width())
                .arg(DemoScreenSize.height())
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
}
} // namespace

// Each test begins with a console that shows its boxes: a test before it
// may have closed its console, after which none is shown.
class TConsoleOpenEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { SetConsoleClosed(false); }
};

int main(int argc, char **argv)
{
    const std::string program = TakeTestProgramArgument(argc, argv);
    QTemporaryDir scratch;
    UseDemoScreen(scratch);
    if (qEnvironmentVariableIsEmpty("DESPATCH_HEADLESS"))
        qputenv("DESPATCH_HEADLESS", "1");
    // The job details frame's browser (Qt WebEngine) headless: no sandbox,
    // which Chromium refuses as root, no GPU, Qt Quick painting in software
    // so that widget grabs show the page.
#ifdef TEST_SANDBOX_AS_PROGRAM
    // This program leaves the sandbox to the console's own start-up, as a
    // despatcher's shell would: nothing set, nothing inherited.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging");
    AllowBrowserForSuperUser();
#else
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-logging");
#endif
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("DESPATCH_REGISTRY_DIR"))
        qputenv("DESPATCH_REGISTRY_DIR", (scratch.path() + "/registry").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("DESPATCH_DATA_DIR"))
        qputenv("DESPATCH_DATA_DIR", (scratch.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    if (!program.empty())
        QCoreApplication::setApplicationName(QString::fromStdString(program));
    // The program's style, as the program itself sets it.
    InstallTickBoxEdges();
    // Windows come onto the screen as in the program; the check sees each
    // window's size as placed.
    WatchShownSizes();
    InstallWindowShowing();
    SetUnansweredMessageHandler([](const MessageRequest &r) {
        ADD_FAILURE() << "Unanswered message box: [" << r.caption.toStdString() << "] "
                      << r.text.toStdString();
    });
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TConsoleOpenEachTest);
    if (!SelectTestProgram(program, argv[0]))
        return 1;
    return RUN_ALL_TESTS();
}

// Main of the job details tests: as the shared test main, with Qt WebEngine
// made to run headless (no sandbox, which Chromium refuses as root, no GPU)
// and the shared OpenGL contexts it needs set before the application exists.
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DESPATCH_HEADLESS"))
        qputenv("DESPATCH_HEADLESS", "1");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The browser paints through Qt Quick; its software back end lets a
    // widget grab show the page.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-logging");
    QTemporaryDir scratch;
    if (qEnvironmentVariableIsEmpty("DESPATCH_REGISTRY_DIR"))
        qputenv("DESPATCH_REGISTRY_DIR", (scratch.path() + "/registry").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("DESPATCH_DATA_DIR"))
        qputenv("DESPATCH_DATA_DIR", (scratch.path() + "/data").toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    SetUnansweredMessageHandler([](const MessageRequest &r) {
        ADD_FAILURE() << "Unanswered message box: [" << r.caption.toStdString() << "] "
                      << r.text.toStdString();
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Shared main for test programs: a QApplication (headless under the offscreen
// platform) so that widgets, timers and sockets work inside the tests. A
// message box that no test answerer handles is a test failure, never a hang.
#include "platform/MessageDialog.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DESPATCH_HEADLESS"))
        qputenv("DESPATCH_HEADLESS", "1");
    QApplication app(argc, argv);
    SetUnansweredMessageHandler([](const MessageRequest &r) {
        ADD_FAILURE() << "Unanswered message box: [" << r.caption.toStdString() << "] "
                      << r.text.toStdString();
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

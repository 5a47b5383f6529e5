// The operators' chat through the test server: the demo main window (its
// layout has a chat frame) as console A, a second console's list link as B.
// A's line reaches A and B; two quick lines from B pop up on A one after the
// other; "Left Chat" reaches B when A's main window closes.
#include "MainWindowFixture.h"
#include "Readability.h"

#include "frames/messages/TFrameChat.h"
#include "platform/MessageDialog.h"

#include <QLineEdit>
#include <QCheckBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ChatServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetChatForTest();
        previous = SetMessageAnswerer([this](const MessageRequest &m) {
            ++depth;
            deepest = std::max(deepest, depth);
            boxes << m.text;
            // The box's own event loop: lines may arrive meanwhile (a test
            // sends them while the box is open).
            if (whileBoxOpen)
                whileBoxOpen();
            else
                QTest::qWait(50);
            --depth;
            return MsgResult::Ok;
        });
        TFrameChat::RegisterFrame();
        MakeMainWindow();
        ShowMainWindow(DemoScreenSize.width(), DemoScreenSize.height());
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_EQ(ChatFrames().size(), 1u);
        frame = ChatFrames().front();
        // Console B.
        other = std::make_unique<TDListComms>();
        other->StartComms();
        ASSERT_TRUE(WaitFor([this] { return other->HasTask() && !other->CommsStarting; }));
        other->RegisterList(QStringLiteral("chat"),
                            [this](int kind, pugi::xml_node item, int) {
                                if (kind == 0)
                                    atB << QString::fromUtf8(item.first_child().attribute("from").value()) + ": " +
                                               QString::fromUtf8(item.first_child().attribute("message").value());
                            },
                            true);
        ASSERT_TRUE(WaitFor([this] { return other->ListReplayed(QStringLiteral("chat")); }));
    }
    void TearDown() override
    {
        if (other) {
            other->FinishComms();
            other.reset();
        }
        CloseMainWindow();
        ResetChatForTest();
        SetMessageAnswerer(previous);
        MainWindowServerTest::TearDown();
    }
    void FromB(const QString &text)
    {
        other->WriteRequest(QStringLiteral("<client2zenk type=\"chatmsg\" from=\"tom\" to=\"*\" message=\"%1\"/>").arg(text));
    }
    QStringList Lines() const
    {
        QStringList out;
        for (const auto &c : ChatMessages())
            out << c->optr + QStringLiteral(": ") + c->msg;
        return out;
    }

    QPointer<TFrameChat> frame;
    std::unique_ptr<TDListComms> other;
    QStringList atB, boxes;
    std::function<void()> whileBoxOpen;
    int depth = 0, deepest = 0;
    MessageAnswerer previous;
};

TEST_F(ChatServerTest, ALineReachesBothConsolesAndBsLinesPopUpOneAfterTheOther)
{
    // A announced itself when the list first refreshed.
    const QString entered = OperatorName + QStringLiteral(": Entered Chat");
    ASSERT_TRUE(WaitFor([&] { return Lines().contains(entered); }));
    atB.clear();
    frame->window()->activateWindow();
    frame->Edit1->setFocus();
    QTest::keyClicks(frame->Edit1, QStringLiteral("Truck 4 is back"));
    QTest::keyClick(frame->Edit1, Qt::Key_Return);
    const QString line = OperatorName + QStringLiteral(": Truck 4 is back");
    EXPECT_TRUE(WaitFor([&] { return Lines().contains(line) && atB.contains(line); }));
    EXPECT_TRUE(boxes.isEmpty());  // one's own line never pops up

    frame->Popup->setChecked(true);
    // The second line reaches A while the first one's box is open there,
    // however quickly or slowly the two travel.
    whileBoxOpen = [&] {
        if (boxes.size() != 1)
            return;
        FromB(QStringLiteral("50% done"));
        EXPECT_TRUE(WaitFor([&] { return Lines().contains(QStringLiteral("tom: 50% done")); }));
        QCoreApplication::processEvents();  // a box for it would open now
    };
    FromB(QStringLiteral("Who has the van?"));
    EXPECT_TRUE(WaitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes, (QStringList{"Message From: tom\r\rWho has the van?", "Message From: tom\r\r50% done"}));
    EXPECT_EQ(deepest, 1);
    whileBoxOpen = nullptr;
    EXPECT_EQ(frame->MsgList->model()->rowCount(), int(ChatMessages().size()));
    frame->SpeedButton2Click();
    SaveGrab(frame->window(), QStringLiteral("chat-frame-with-options"));
    ExpectReadable(frame, "chat-frame-demo");
}

TEST_F(ChatServerTest, LeftChatReachesTheOtherConsoleWhenTheMainWindowCloses)
{
    atB.clear();
    window->close();
    CloseMainWindow();
    const QString left = OperatorName + QStringLiteral(": Left Chat");
    EXPECT_TRUE(WaitFor([&] { return atB.contains(left); }));
    EXPECT_TRUE(ChatFrames().empty());
}

} // namespace

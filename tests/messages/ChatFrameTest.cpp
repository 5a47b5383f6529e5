// The operators' chat without a server: chat frames set up as the main
// window would, fed by the list handler, their requests caught where the
// list-push link would take them. Announcements, the pop-up rules, the
// lines as shown, closing frames and frames set up late.
#include "Readability.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "frames/messages/TFrameChat.h"
#include "platform/MessageDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

class ChatFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChatForTest();
        OperatorName = QStringLiteral("sarah");
        InstallWriter();
        previous = SetMessageAnswerer([this](const MessageRequest &m) {
            boxes << m.text;
            return MsgResult::Ok;
        });
    }
    void InstallWriter()
    {
        SetChatRequestWriter([this](const QString &request) {
            pugi::xml_document doc;
            doc.load_string(request.toUtf8().constData());
            const pugi::xml_node r = doc.document_element();
            EXPECT_STREQ(r.name(), "client2zenk");
            EXPECT_STREQ(r.attribute("type").value(), "chatmsg");
            EXPECT_STREQ(r.attribute("to").value(), "*");
            sent << QString::fromUtf8(r.attribute("message").value());
            senders << QString::fromUtf8(r.attribute("from").value());
        });
    }
    void TearDown() override
    {
        frames.clear();
        ResetChatForTest();
        SetMessageAnswerer(previous);
        OperatorName.clear();
    }
    TFrameChat *AddFrame()
    {
        auto f = std::make_unique<TFrameChat>();
        f->setObjectName(QStringLiteral("FrameChat%1").arg(frames.size() + 1));
        f->resize(420, 200);
        f->InitChatFrame();
        frames.push_back(std::move(f));
        return frames.back().get();
    }
    static void Line(const QString &from, const QString &message)
    {
        pugi::xml_document doc;
        pugi::xml_node item = doc.append_child("item");
        pugi::xml_node chat = item.append_child("chat");
        chat.append_attribute("from") = from.toUtf8().constData();
        chat.append_attribute("message") = message.toUtf8().constData();
        ChatListHandler(0, item, 0);
    }
    static void RefreshStarts() { ChatListHandler(3, pugi::xml_node(), 0); }

    std::vector<std::unique_ptr<TFrameChat>> frames;
    QStringList sent, senders, boxes;
    MessageAnswerer previous;
    TempRegistry registry;
};

TEST_F(ChatFrameTest, EnteringIsAnnouncedOncePerRunByALoneFrameLeavingAlways)
{
    struct Case {
        const char *optr;
        int frames;
        QStringList entering;  // sent at the refresh start
    };
    const Case cases[] = {
        {"sarah", 1, {"Entered Chat"}},
        {"ZENK", 1, {}},
        {"sarah", 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.optr + std::to_string(c.frames));
        frames.clear();
        ResetChatForTest();
        InstallWriter();
        sent.clear();
        senders.clear();
        OperatorName = QString::fromLatin1(c.optr);
        for (int i = 0; i < c.frames; ++i)
            AddFrame();
        RefreshStarts();
        EXPECT_EQ(sent, c.entering);
        // A second refresh (a reconnection) announces nothing.
        RefreshStarts();
        EXPECT_EQ(sent, c.entering);
        if (!c.entering.isEmpty()) {
            EXPECT_EQ(senders.value(0), QString::fromLatin1(c.optr));
        }
        sent.clear();
        // Leaving: only when exactly one frame is left.
        frames.back()->CloseChatFrame();
        EXPECT_EQ(sent, c.frames == 1 ? QStringList{QStringLiteral("Left Chat")} : QStringList{});
    }
}

TEST_F(ChatFrameTest, OnlyTheFirstFramesPopupBoxDecidesAndBoxesWaitForTheHandler)
{
    struct Case {
        const char *from;
        const char *message;
        bool firstTicked, secondTicked;
        const char *box;  // empty: none
    };
    const Case cases[] = {
        {"tom", "hello", true, false, "Message From: tom\r\rhello"},
        {"SARAH", "my own line", true, true, ""},
        {"tom", "ENTERED CHAT", true, true, ""},
        {"tom", "Left Chat", true, false, "Message From: tom\r\rLeft Chat"},
        {"tom", "hello", false, true, ""},
        {"tom", "100% sure, %s %d", true, false, "Message From: tom\r\r100% sure, %s %d"},
    };
    TFrameChat *first = AddFrame();
    TFrameChat *second = AddFrame();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        boxes.clear();
        first->Popup->setChecked(c.firstTicked);
        second->Popup->setChecked(c.secondTicked);
        Line(QString::fromLatin1(c.from), QString::fromLatin1(c.message));
        // Nothing shows while the handler runs.
        EXPECT_TRUE(boxes.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, *c.box ? QStringList{QString::fromLatin1(c.box)} : QStringList{});
    }
    // Two quick lines: two boxes, one after the other, in order.
    boxes.clear();
    first->Popup->setChecked(true);
    int depth = 0, deepest = 0;
    SetMessageAnswerer([&](const MessageRequest &m) {
        ++depth;
        deepest = std::max(deepest, depth);
        boxes << m.text;
        QCoreApplication::processEvents();  // a box runs the event loop
        --depth;
        return MsgResult::Ok;
    });
    Line(QStringLiteral("tom"), QStringLiteral("one"));
    Line(QStringLiteral("tom"), QStringLiteral("two"));
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, (QStringList{"Message From: tom\r\rone", "Message From: tom\r\rtwo"}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(ChatFrameTest, LinesShownInEveryFrameWithTheLastCurrent)
{
    TFrameChat *f = AddFrame();
    f->show();
    Line(QStringLiteral("a-sender-of-twenty-one"), QStringLiteral("first"));
    Line(QStringLiteral("sarah"), QStringLiteral("second"));
    QAbstractItemModel *m = f->MsgList->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(f->MsgList->currentIndex().row(), 1);
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("a-sender-of-twenty-o"));
    EXPECT_EQ(m->index(0, 0).data().toString(), FormatDateTime(QStringLiteral("hh:nn"), ChatMessages()[0]->time));
    EXPECT_EQ(m->index(1, 2).data().toString(), QStringLiteral("second"));
    // Another operator's name bold, one's own regular.
    EXPECT_TRUE(m->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->index(1, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("optr"));
    // A line without a child: empty sender and text.
    pugi::xml_document doc;
    ChatListHandler(0, doc.append_child("item"), 0);
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(2, 2).data().toString(), QString());
    // A frame set up late shows every line.
    TFrameChat *late = AddFrame();
    EXPECT_EQ(late->MsgList->model()->rowCount(), 3);
    f->SpeedButton2Click();
    EXPECT_EQ(f->OptionsPanel->width(), f->optionsPanelWidth);
    ExpectReadable(f, "chat-frame");
}

// A line longer than the frame shows is cut at the frame's edge; pointed
// at, it shows whole in a tooltip (wrapping, however long); a line that
// shows whole has none.
TEST_F(ChatFrameTest, ALongLineShowsWholeInItsTooltip)
{
    TFrameChat *f = AddFrame();
    f->resize(300, 200);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    const QString longLine = QStringLiteral("Driver 30 is stuck in traffic on the Monash at Warrigal Road, can someone "
                                            "take his 14:30 pick-up at Dandenong South for Acme Engineering");
    Line(QStringLiteral("tom"), longLine);
    Line(QStringLiteral("tom"), QStringLiteral("ok"));
    QCoreApplication::processEvents();
    QWidget *viewport = f->MsgList->viewport();
    auto tipAt = [&](int row) {
        // the tooltip before goes first (it fades out after a moment)
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000))
            ADD_FAILURE() << "the tooltip before did not go";
        const QModelIndex cell = f->MsgList->model()->index(row, 2);
        const QRect r = f->MsgList->visualRect(cell).intersected(viewport->rect());
        const QPoint at(r.left() + 10, r.center().y());
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        QCoreApplication::processEvents();
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString tip = tipAt(0);
    // The line's own text, broken at blanks into lines of a tool tip's
    // width: no markup (a tool tip shows plain text, and would show it).
    EXPECT_FALSE(tip.contains(QLatin1Char('<'))) << tip.toStdString();
    EXPECT_EQ(QString(tip).replace(QLatin1Char('\n'), QLatin1Char(' ')), longLine) << tip.toStdString();
    const QStringList lines = tip.split(QLatin1Char('\n'));
    EXPECT_GE(lines.size(), 2) << tip.toStdString();
    const QFontMetrics tipFont(QToolTip::font());
    for (const QString &line : lines)
        EXPECT_LE(tipFont.horizontalAdvance(line), 420) << line.toStdString();
    EXPECT_EQ(tipAt(1), QString()) << "a line shown whole";
    ExpectReadable(f, QStringLiteral("chat-long-line"));
    QToolTip::hideText();
}

TEST_F(ChatFrameTest, EnterSendsTheTrimmedLineEvenEmptyAndAClosedFrameIsLeftAlone)
{
    TFrameChat *f = AddFrame();
    TFrameChat *g = AddFrame();
    f->show();
    QTest::keyClicks(f->Edit1, QStringLiteral("  on my way  "));
    QTest::keyClick(f->Edit1, Qt::Key_Return);
    QTest::keyClick(f->Edit1, Qt::Key_Return);
    EXPECT_EQ(sent, (QStringList{"on my way", ""}));
    EXPECT_TRUE(f->Edit1->text().isEmpty());
    // The first frame closes and goes; the next line reaches the other one.
    f->CloseChatFrame();
    frames.erase(frames.begin());
    Line(QStringLiteral("tom"), QStringLiteral("after"));
    EXPECT_EQ(g->MsgList->model()->rowCount(), 1);
    EXPECT_EQ(ChatFrames().size(), 1u);
}

} // namespace

// Every reply the request link reads is bounded, against a scripted peer over
// loopback that answers as a hostile or faulty server would: the request's
// time-out bounds the whole reply however its bytes drip; a header or a body
// larger than any real answer is refused as too large without the link taking
// it; and what is left of an earlier reply is never read as the next one's.
// After each, the next request on the same link object gets its own answer.
// A reference to no character in a reply does not cut the text after it.
#include "RequestPeer.h"
#include "GuiWait.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <poll.h>

#include <atomic>
#include <memory>

namespace {

// A reply of getconfig answering `result`.
QByteArray ConfigBody(const QByteArray &result)
{
    return "<qiv><getconfig result=\"" + result + "\"/></qiv>";
}

// More than the sockets between the peer and the link ever hold (the
// kernel's buffers of the two ends and the link's own socket buffer): a link
// that stopped reading a reply left the rest of such a stream unsent, while
// one that read it all took every byte.
constexpr qint64 kStream = qint64(160) << 20;
constexpr qint64 kBuffered = qint64(40) << 20;

class ReplyBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(peer.port(), 0);
        link = std::make_unique<TFQivP>();
    }
    void TearDown() override { link.reset(); }

    void Ask(const QByteArray &minor)
    {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = link->xml.document_element().append_child("getconfig");
        e.append_attribute("major") = "first";
        e.append_attribute("minor") = minor.constData();
    }
    // A getconfig request answered (within `timeout` seconds): its result,
    // or "<failed>", or "<not XML>".
    std::string Config(const QByteArray &minor, int timeout = 10)
    {
        Ask(minor);
        if (!link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, timeout))
            return "<failed>";
        if (!link->xmlActive)
            return "<not XML>";
        return link->xml.document_element().child("getconfig").attribute("result").value();
    }
    // The next request is answered plainly with `result`.
    void ThenAnswer(const QByteArray &result)
    {
        peer.Then([result](RequestPeer::Conn &c) { c.Send(RequestPeer::Reply(ConfigBody(result))); });
    }
    // Whether bytes no request asked for wait on the link's connection
    // (within `ms`), watched without running the event loop.
    bool StrayWaiting(int ms)
    {
        if (!link->TCPSocket || link->TCPSocket->bytesAvailable() > 0)
            return link->TCPSocket != nullptr;
        pollfd p{int(link->TCPSocket->socketDescriptor()), POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }

    RequestPeer peer;
    PointedAtPeer pointed{peer};
    std::unique_ptr<TFQivP> link;
};

// The time-out bounds the whole reply from the moment the request was
// written, not only the wait for its first byte: a reply that has begun and
// is still coming when it ends is no reply, whether its bytes drip steadily
// or pause between them. Each reply here takes the peer far longer than the
// request's second to send, so none can be had whole within it.
TEST_F(ReplyBoundsTest, TheTimeOutBoundsTheWholeReplyHoweverItDrips)
{
    const QByteArray dripped = RequestPeer::Reply(ConfigBody("dripped" + QByteArray(160, ' ')));
    const struct {
        const char *name;
        RequestPeer::Script script;
    } cases[] = {
        {"a byte every 50 ms", [dripped](RequestPeer::Conn &c) { c.Drip(dripped, 50); }},
        {"all but its last byte at once, that one 6 s later",
         [dripped](RequestPeer::Conn &c) {
             c.Send(dripped.left(dripped.size() - 1)) && c.Pause(6000) && c.Send(dripped.right(1));
         }},
        // Each blank line ends a header of nothing, read past as what is left
        // of an earlier reply: they do not hold the request past its time-out.
        {"a blank line every 10 ms", [](RequestPeer::Conn &c) { c.Drip(QByteArray(2000, '\n'), 10); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        peer.Then(k.script);
        EXPECT_EQ(Config("bookno", 1), "<failed>");
        EXPECT_EQ(link->FailureReason().toStdString(), "");
        EXPECT_FALSE(link->busy);
        EXPECT_FALSE(DespatchBusy);
        // The next request on the same link gets its own answer, not the
        // dripping one's rest.
        ThenAnswer("next");
        EXPECT_EQ(Config("bookno"), "next");
    }
}

// A reply larger than any real answer is refused as soon as it is seen to be
// ("the reply is too large", the reason the one judgement gives), its bytes
// not taken: the link reads no more than the sockets hold of a stream far
// larger, and drops the connection, so that the next request on the same
// link gets its own answer and never the rest of the huge one.
TEST_F(ReplyBoundsTest, AReplyLargerThanAnyRealAnswerIsRefusedWithoutTakingIt)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const struct {
        const char *name;
        QByteArray head;  // sent first
        QByteArray piece; // then this again and again
        int outType;
    } cases[] = {
        {"endless header lines", "QivP/1.0 200 OK\n", "X-Padding: " + QByteArray(52, 'a') + "\n", 1},
        {"one endless header line", "QivP/1.0 200 OK\nX-Padding: ", QByteArray(64, 'a'), 1},
        {"a body of 2^40 bytes", "QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n", "<qiv>" + QByteArray(59, 'x'),
         1},
        {"a text body a byte over 64 MB", "QivP/1.0 200 OK\nContent-Length: 67108865\n\n", QByteArray(64, 'x'), 1},
        {"a file body a byte over 1 GB", "QivP/1.0 200 OK\nContent-Length: 1073741825\n\n", QByteArray(64, 'x'), 4},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto flooded = std::make_shared<std::atomic<qint64>>(0);
        peer.Then([k, flooded](RequestPeer::Conn &c) {
            if (c.Send(k.head))
                *flooded = c.Flood(k.piece, kStream);
        });
        Ask("bookno");
        link->globalFilename = files.filePath(QStringLiteral("reply.bin"));
        const TReplyJudgement j =
            SendAndJudge(*link, QStringLiteral("qivpconfig"), 10, 1, k.outType, TReplyContract::RefusalOnly);
        EXPECT_FALSE(j);
        EXPECT_EQ(j.reason.toStdString(), "the reply is too large");
        EXPECT_EQ(link->FailureReason().toStdString(), "the reply is too large");
        EXPECT_FALSE(link->busy);
        EXPECT_FALSE(DespatchBusy);
        // The peer's stream ends once the link has dropped the connection.
        ASSERT_TRUE(WaitFor([&] { return peer.allDone(); }, 30000));
        EXPECT_LT(flooded->load(), kBuffered) << "the link took " << flooded->load() << " bytes of the reply";
        link->globalFilename.clear();
        ThenAnswer("next");
        EXPECT_EQ(Config("bookno"), "next");
        EXPECT_EQ(link->FailureReason().toStdString(), "");
    }
}

// Why a request failed is said as what happened to it (FailedRequestReason,
// the one way every sender says it): a reply too large as such, and that
// reason never told for a later request of the same link that failed
// otherwise (refused on a busy link, unanswered, answered with what is not
// XML). A request with no link got no reply.
TEST_F(ReplyBoundsTest, AFailedRequestIsSaidAsWhatHappenedToIt)
{
    const QByteArray tooLarge = "QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n<qiv>";
    const struct {
        const char *name;
        RequestPeer::Script script; // empty: the peer closes without a reply
        bool busy;                  // the link waits for another request: nothing is sent
        const char *reason;
    } cases[] = {
        {"a reply too large", [tooLarge](RequestPeer::Conn &c) { c.Send(tooLarge); }, false, "the reply is too large"},
        {"a busy link", {}, true, "the link to the server is busy"},
        {"no reply", {}, false, "no reply from the server"},
        {"a reply that is not XML", [](RequestPeer::Conn &c) { c.Send(RequestPeer::Reply("Service restarting")); },
         false, "no reply from the server"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each after a reply too large on the same link.
        peer.Then([tooLarge](RequestPeer::Conn &c) { c.Send(tooLarge); });
        EXPECT_EQ(Config("bookno"), "<failed>");
        ASSERT_EQ(FailedRequestReason(link.get()).toStdString(), "the reply is too large");
        if (k.script)
            peer.Then(k.script);
        link->busy = k.busy;
        const std::string got = Config("bookno");
        EXPECT_TRUE(got == "<failed>" || got == "<not XML>") << got;
        EXPECT_EQ(FailedRequestReason(link.get()).toStdString(), k.reason);
        link->busy = false;
        ASSERT_TRUE(WaitFor([&] { return peer.allDone(); }, 30000));
        // A request answered afterwards leaves no failure of an earlier one.
        ThenAnswer("next");
        EXPECT_EQ(Config("bookno"), "next");
        EXPECT_EQ(FailedRequestReason(link.get()).toStdString(), "no reply from the server");
    }
    EXPECT_EQ(FailedRequestReason(nullptr).toStdString(), "no reply from the server");
}

// A file reply (an image, a PDF, the distance grid) is written as it comes
// and may be larger than a reply read into memory: one a byte over the
// bound of text is read whole into its file.
TEST_F(ReplyBoundsTest, AFileReplyMayBeLargerThanATextOne)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    constexpr qint64 kSize = (qint64(64) << 20) + 1;
    peer.Then([](RequestPeer::Conn &c) {
        if (c.Send("QivP/1.0 200 OK\nContent-Length: " + QByteArray::number(kSize) + "\n\n"))
            c.Flood(QByteArray(64, 'x'), kSize);
    });
    Ask("bookno");
    link->globalFilename = files.filePath(QStringLiteral("reply.bin"));
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpconfig"), 1, 4, 60));
    EXPECT_EQ(QFileInfo(link->globalFilename).size(), kSize);
    link->globalFilename.clear();
    ThenAnswer("next");
    EXPECT_EQ(Config("bookno"), "next");
}

// A header line is bounded by its characters, not its line end: one of
// 16,384 characters is taken whether it ends in CR LF or LF alone, and
// whether its CR and LF come together or apart; one character more is
// refused as too large. Each line is an unknown header line of the reply
// whose answer follows it.
TEST_F(ReplyBoundsTest, AHeaderLineIsBoundedByItsCharactersNotItsLineEnd)
{
    const auto line = [](int characters) { return "X-Padding: " + QByteArray(characters - 11, 'a'); };
    const QByteArray body = ConfigBody("taken");
    const QByteArray rest = "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const struct {
        const char *name;
        QByteArray first; // sent at once
        QByteArray then;  // sent 200 ms later (empty: nothing)
        const char *result;
    } cases[] = {
        {"16,384 characters and CR LF", "QivP/1.0 200 OK\r\n" + line(16384) + "\r\n" + rest, {}, "taken"},
        {"16,384 characters and LF", "QivP/1.0 200 OK\n" + line(16384) + "\n" + rest, {}, "taken"},
        {"16,384 characters, their CR and LF apart", "QivP/1.0 200 OK\r\n" + line(16384) + "\r",
         "\n" + rest, "taken"},
        {"16,385 characters and CR LF", "QivP/1.0 200 OK\r\n" + line(16385) + "\r\n" + rest, {}, "<failed>"},
        {"16,385 characters and LF", "QivP/1.0 200 OK\n" + line(16385) + "\n" + rest, {}, "<failed>"},
        {"16,385 characters, their CR and LF apart", "QivP/1.0 200 OK\r\n" + line(16385) + "\r",
         "\n" + rest, "<failed>"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray first = k.first, then = k.then;
        peer.Then([first, then](RequestPeer::Conn &c) {
            c.Send(first) && (then.isEmpty() || (c.Pause(200) && c.Send(then)));
        });
        EXPECT_EQ(Config("bookno"), k.result);
        EXPECT_EQ(link->FailureReason().toStdString(),
                  std::string(k.result) == "taken" ? "" : "the reply is too large");
        ASSERT_TRUE(WaitFor([&] { return peer.allDone(); }));
        ThenAnswer("next");
        EXPECT_EQ(Config("bookno"), "next");
    }
}

namespace {

// The bytes of a reply of `size` body bytes (a getconfig document, so that
// read into memory it is an answer too).
QByteArray ReplyOfSize(qsizetype size)
{
    const QByteArray head = "<qiv><getconfig result=\"file\"/><!-- ", tail = " --></qiv>";
    return RequestPeer::Reply(head + QByteArray(size - head.size() - tail.size(), 'x') + tail);
}

} // namespace

// A reply written to a file (the distance grid is hundreds of megabytes) may
// take longer than the request's time-out: each byte that comes earns the
// time it takes at the least rate (here made 1 KB a second, so that a few
// kilobytes are a slow file). A file whose bytes keep to it comes whole,
// however long past the time-out; one that drips far slower, or stalls, is
// refused once its bytes so far have used their time, whatever size it
// announced. A reply read into memory keeps the whole-reply bound.
TEST_F(ReplyBoundsTest, AFileReplysDeadlineGrowsWithItsBytes)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    link->SetLeastFileReplyRate(1024);
    const QByteArray reply = ReplyOfSize(16 * 1024);
    const qsizetype half = reply.size() / 2;
    // A gigabyte announced, two kilobytes sent, then nothing.
    const QByteArray stalled = "QivP/1.0 200 OK\nContent-Length: 1073741824\n\n" + QByteArray(2048, 'x');
    const struct {
        const char *name;
        int outType;
        RequestPeer::Script script;
        bool whole; // the reply read whole
    } cases[] = {
        // Half at once (8 KB: 8 s earned), the rest 2 s later, past the
        // request's second.
        {"a file, its second half 2 s after its first", 4,
         [reply, half](RequestPeer::Conn &c) { c.Send(reply.left(half)) && c.Pause(2000) && c.Send(reply.mid(half)); },
         true},
        // A kilobyte every 100 ms: ten times the least rate, for 1.6 s.
        {"a file coming steadily above the least rate", 2,
         [reply](RequestPeer::Conn &c) {
             for (qsizetype at = 0; at < reply.size(); at += 1024)
                 if (!(c.Send(reply.mid(at, 1024)) && c.Pause(100)))
                     return;
         },
         true},
        {"the same reply read into memory, its second half 2 s after its first", 1,
         [reply, half](RequestPeer::Conn &c) { c.Send(reply.left(half)) && c.Pause(2000) && c.Send(reply.mid(half)); },
         false},
        // Its header at once, then a byte of its body every 50 ms: a
        // fiftieth of the least rate.
        {"a file dripping far slower than the least rate", 4,
         [reply](RequestPeer::Conn &c) {
             const qsizetype body = reply.indexOf("\n\n") + 2;
             c.Send(reply.left(body)) && c.Drip(reply.mid(body), 50);
         },
         false},
        {"a file of a gigabyte announced that stalls after 2 KB", 4,
         [stalled](RequestPeer::Conn &c) { c.Send(stalled) && c.Pause(60000); }, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        peer.Then(k.script);
        Ask("bookno");
        link->globalFilename = files.filePath(QStringLiteral("reply.bin"));
        QFile::remove(link->globalFilename);
        QElapsedTimer took;
        took.start();
        const bool read = link->MessageQiv(QStringLiteral("qivpconfig"), 1, k.outType, 1);
        EXPECT_EQ(read, k.whole);
        // A file whose body stopped short says so; a text reply read into
        // memory has no reason beyond none in time.
        EXPECT_EQ(link->FailureReason().toStdString(),
                  !k.whole && k.outType != 1 ? "the download was cut short" : "");
        EXPECT_FALSE(link->busy);
        EXPECT_FALSE(DespatchBusy);
        if (k.whole && k.outType != 1) {
            EXPECT_EQ(QFileInfo(link->globalFilename).size(), 16 * 1024);
        }
        if (!k.whole) {
            // Refused within the time its bytes earned, not the hours the
            // announced size would.
            EXPECT_LT(took.elapsed(), 10000);
        }
        link->globalFilename.clear();
        ThenAnswer("next");
        EXPECT_EQ(Config("bookno"), "next");
    }
}

// A reply whose stated length falls short of its body: the body is read to
// that length, and its rest comes only after the next request was written,
// holding a blank line (so that it looks like a header of its own). The rest
// is no answer of the next request, which reads past it and gets its own.
TEST_F(ReplyBoundsTest, TheRestOfAShortStatedReplyIsNeverTakenForTheNext)
{
    const QByteArray first = ConfigBody("first");
    const qsizetype cut = first.indexOf("</qiv>");
    const struct {
        const char *name;
        QByteArray rest; // what follows the stated length
    } cases[] = {
        {"the end of the document and a blank line", "</qiv>\n\n"},
        {"a blank line at once", "\n\n</qiv>"},
        {"lines that look like a header's", "</qiv>\nContent-Type: text/xml\r\n\r\n"},
        {"two blocks of text", "</qiv>\n\n<qiv><getconfig result=\"late\"/></qiv>\n\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The first reply says it is `cut` bytes long.
        peer.Then([&](RequestPeer::Conn &c) {
            c.Send("QivP/1.0 200 OK\nContent-Length: " + QByteArray::number(cut) + "\n\n" + first.left(cut));
        });
        // Its rest comes once the next request has come, ahead of that one's answer.
        const QByteArray rest = k.rest;
        peer.Then([rest](RequestPeer::Conn &c) {
            c.Send(rest) && c.Send(RequestPeer::Reply(ConfigBody("second")));
        });
        EXPECT_EQ(Config("bookno"), "<not XML>");
        EXPECT_EQ(Config("bookno"), "second");
        // In step after it.
        ThenAnswer("third");
        EXPECT_EQ(Config("bookno"), "third");
        ASSERT_TRUE(WaitFor([&] { return peer.allDone(); }));
    }
}

// Bytes that come on an idle connection, after a reply was read whole, are
// owed to no request (here the same answer again and again, without end, as
// a faulty server might send it): the next request
// drops that connection, reading none of it, and goes on a new one, where
// it gets its own answer.
TEST_F(ReplyBoundsTest, AStreamOnAnIdleConnectionIsDroppedNotRead)
{
    auto flooded = std::make_shared<std::atomic<qint64>>(0);
    peer.Then([flooded](RequestPeer::Conn &c) {
        if (c.Send(RequestPeer::Reply(ConfigBody("first"))))
            *flooded = c.Flood(RequestPeer::Reply(ConfigBody("stray")), kStream);
    });
    EXPECT_EQ(Config("bookno"), "first");
    ASSERT_TRUE(StrayWaiting(10000)) << "the stream never came";
    ThenAnswer("second");
    EXPECT_EQ(Config("bookno"), "second");
    ASSERT_TRUE(WaitFor([&] { return peer.allDone(); }, 30000));
    EXPECT_LT(flooded->load(), kBuffered) << "the link read " << flooded->load() << " bytes owed to no request";
    ASSERT_EQ(peer.requests(), 2);
    EXPECT_NE(peer.connectionOf(1), peer.connectionOf(0));
}

} // namespace

// A reference to character 0 in a server-held file (not XML, as a faulty
// tool writes it) is read as U+FFFD, as other references to no character
// are, in an attribute value or a text: nothing after it is cut (which a
// save would then write back cut). Where the parser takes it as the text it
// is (a comment, CDATA, "&#X0;") it stays so, and a real reference reads as
// its character.
TEST_F(ReplyBoundsTest, AReferenceToNoCharacterDoesNotCutTheTextAfterIt)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char *name;
        const char *stored;   // the template's attribute or text as the file holds it
        bool text;            // in the element's text, else in its "text" attribute
        std::string read;
    } cases[] = {
        {"an attribute", "A&#0;tail", false, "A" + fffd + "tail"},
        {"a text", "A&#0;tail", true, "A" + fffd + "tail"},
        {"hexadecimal, several", "&#x00;B&#x0;&#0000;C", false, fffd + "B" + fffd + fffd + "C"},
        {"a number that wraps to 0", "A&#4294967296;tail", true, "A" + fffd + "tail"},
        {"beside a real one", "&#65;&#0;&#x42;", true, "A" + fffd + "B"},
        {"no reference to the parser", "A&#X0;tail", true, "A&#X0;tail"},
        {"CDATA", "<![CDATA[A&#0;tail]]>", true, "A&#0;tail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray element = c.text ? QByteArray("<template title=\"T\">") + c.stored + "</template>"
                                          : QByteArray("<template title=\"T\" text=\"") + c.stored + "\"/>";
        const QByteArray body = "<qiv><xmlload filename=\"t.xml\" STATUS=\"SUCCESS\"><qiv><!--kept &#0; as it is-->"
                                + element + "<after/></qiv></xmlload></qiv>";
        peer.Then([body](RequestPeer::Conn &c) { c.Send(RequestPeer::Reply(body)); });
        pugi::xml_document holder;
        pugi::xml_node copy = holder.append_child("reply");
        ASSERT_TRUE(link->LoadFile(QStringLiteral("t.xml"), copy, QString()));
        const pugi::xml_node root = copy.child("xmlload").child("qiv");
        const pugi::xml_node t = root.child("template");
        EXPECT_EQ(std::string(c.text ? t.first_child().value() : t.attribute("text").value()), c.read);
        EXPECT_STREQ(t.attribute("title").value(), "T");
        EXPECT_TRUE(root.child("after")) << "the elements after it are read";
        EXPECT_STREQ(root.first_child().value(), "kept &#0; as it is");
    }
}

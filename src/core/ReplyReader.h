#pragma once
// The reading of one request's reply from the request link's connection, as
// its bytes come: each time the connection tells of bytes (or of its end,
// or the reply's deadline comes) the link hands the reader what the
// connection holds, and the reader takes as much of the reply as is there,
// header lines and body alike, whatever event loop runs then (the link's
// own wait, or a modal dialog's opened meanwhile). So a reply comes on
// while a dialog stays open, and what the connection holds unread stays
// within its bounded buffer.
//
// A reply is read as the request link reads it (see TFQivP.h): header lines
// up to an empty one, "Content-Length: " and its digits, then the body: a
// text reply parsed into the link's document, a file reply written beside
// its file under a name of its own and given the file's name once whole,
// the reply of a mixed upload read past. A header that names neither a
// length nor the protocol is the rest of an earlier reply, and is read
// past; so is a reply the request's own check finds answering another
// request. Everything is bounded: the request's time-out bounds the whole
// reply from the moment the request was written (a file's body earns more
// time as its bytes come at the least rate), and a header or a body larger
// than any real answer is refused ("the reply is too large"), unread.
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>

class QTcpSocket;
class QTemporaryFile;
class TDownloadProgress;

class TReplyReader
{
public:
    // What the request asks of its reply.
    struct Terms
    {
        int outType = 1;
        // The reply of a server-held file's read keeps its comments and
        // processing instructions.
        bool keepsComments = false;
        // The request's check of its reply, or none.
        TReplyIsAnswer isAnswer;
        // The file a file reply is written to.
        QString file;
        // A file reply's least rate, in bytes a second (above 0).
        qint64 leastRate = 1;
        // When the reply must have come whole (a file's body earns more).
        QDeadlineTimer deadline;
    };
    // Where a text reply goes: the link's document and its text.
    struct Into
    {
        pugi::xml_document &xml;
        bool &xmlActive;
        QByteArray &text;
    };
    enum class State { Reading, Read, Failed };

    TReplyReader(QTcpSocket &socket, Terms terms, Into into);
    ~TReplyReader();
    TReplyReader(const TReplyReader &) = delete;
    TReplyReader &operator=(const TReplyReader &) = delete;

    // Takes what the connection holds of the reply; at the deadline, or
    // once the connection is gone, the reply ends as it stands (read whole,
    // or failed). Nothing once it has ended.
    void Take();
    // Ends a reply still being read: failed with `reason` ("the download was
    // cancelled", "the console is closing"), its connection to be dropped,
    // what it wrote gone.
    void End(const QString &reason);

    State state() const { return m_state; }
    bool Ended() const { return m_state != State::Reading; }
    // Why it failed, where more is known than that no reply came; empty
    // otherwise (see TFQivP::FailureReason).
    const QString &Failure() const { return m_failure; }
    // Whether the connection must be dropped (out of step, or ended); a
    // reply read whole, or refused once read, leaves it in step.
    bool DropsConnection() const { return m_drop; }
    // After a file reply read whole: the file written.
    const QString &Written() const { return m_written; }
    // When the reply must have come (it moves on as a file's bytes come).
    QDeadlineTimer Deadline() const { return m_deadline; }
    // Follows a file reply's bytes (the link's progress window), or none.
    void SetProgress(TDownloadProgress *progress) { m_progress = progress; }

private:
    enum class Step { Head, Body };
    // What the body is taken into.
    enum class Sink { Text, File, Skip };

    // Takes whole header lines; true once the header has ended (and the
    // body begun), false to wait for more bytes.
    bool TakeHead();
    // The header's end: its length read, the body begun (or the reply
    // failed, or read past).
    void HeaderEnded();
    // Takes the body's bytes; true once the body came whole.
    bool TakeBody();
    // The body came whole: the reply read, read past or refused.
    void BodyEnded();
    // The connection is gone or the deadline passed with nothing more to
    // take: the reply ends as it stands.
    void RunOut();
    void Fail(const QString &reason, bool drop);
    void Succeed();

    QTcpSocket &m_socket;
    Terms m_terms;
    Into m_into;
    State m_state = State::Reading;
    Step m_step = Step::Head;
    QString m_failure;
    bool m_drop = false;
    QString m_written;
    QDeadlineTimer m_deadline;
    TDownloadProgress *m_progress = nullptr;

    // The header so far: its lines joined, the bytes it took.
    QByteArray m_head;
    qint64 m_headTaken = 0;
    // A reply or a stray was read past: the time-out now holds even while
    // bytes keep coming.
    bool m_readPast = false;

    // The body.
    Sink m_sink = Sink::Skip;
    qint64 m_length = 0;
    qint64 m_have = 0;
    QDeadlineTimer m_floor;
    std::unique_ptr<QTemporaryFile> m_file;
    QByteArray m_chunk;
    // The file's name could not be written: the body is read past.
    bool m_noFile = false;
    // The file took less than it was given.
    bool m_unwritten = false;
    // A '<' came among the text's bytes.
    bool m_markup = false;
    // What the request sent, for a file reply that is the server's refusal.
    TSentSections m_sent;
};

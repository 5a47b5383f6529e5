#include "core/ReplyReader.h"

#include "core/NulReferences.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"
#include "platform/Cp1252.h"
#include "platform/DownloadProgress.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The bounds of a reply. No real answer comes near them; past them a reply is
// refused as too large, before its bytes are taken, and the connection is
// dropped so that its rest is never read as the next reply.
//
// A reply's header is a few short lines (the status, Content-Length): a line
// of more than 16,384 characters (its line end, CR LF or LF, not counted),
// or a header past 64 KB (line ends counted), is no server's.
constexpr qint64 kMaxHeaderLine = 16384;
constexpr qint64 kMaxHeader = qint64(64) << 10;
// A reply read into memory (a document, or text that is not one). The
// largest real answers are a company's whole suburb list (at most 25,000
// suburbs of a few hundred bytes each: under 10 MB), the server-held files
// (settings, layouts, zones and rosters, well under that) and the pages of a
// keyed record search (300 records each); the day's job lists do not come as
// replies but on the list-push link, in frames of at most 128,000 bytes. A
// server's error text of some megabytes is read whole. 64 MB is several times
// the largest of these, and a reply just under it still takes no more than a
// few hundred megabytes (the text, its decoding and the parsed document).
constexpr qint64 kMaxTextReply = qint64(64) << 20;
// A reply written to a file (output types 2 to 6: images, PDFs, binary data)
// is written as it comes and never held whole. The largest is the suburb
// distance grid: for 25,000 suburbs 312,487,500 entries of 2 bytes (625 MB).
// 1 GB leaves room above it.
constexpr qint64 kMaxFileReply = qint64(1) << 30;
// Room taken at once for a reply body of a stated length: a length the bytes
// never reach takes no more than this before they come.
constexpr qint64 kBodyRoom = qint64(64) << 20;
// A file's bytes are written in pieces of at most this.
constexpr qint64 kFilePiece = qint64(1) << 20;

bool ToFile(int outType)
{
    return outType >= 2 && outType <= 6;
}

bool SameName(const char *a, const char *b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// A reply body of Windows-1252 text read into `doc` with the parser's
// `options`: false (and the document empty) when it is not one XML document
// of its own. A body without a '<' holds no element and is not parsed at
// all; another is decoded once, into a buffer the document owns, and parsed
// where it lies. One root element, and nothing after a NUL but more NULs and
// blanks: the parser stops at a NUL, and would leave unread whatever follows
// it (a second answer, say, that refuses what the first says was done).
bool ParseReplyBody(pugi::xml_document &doc, const QByteArray &body, unsigned options)
{
    doc.reset();
    const char *const data = body.constData();
    const qsizetype size = body.size();
    if (size == 0 || !std::memchr(data, '<', size_t(size)))
        return false;
    if (const auto *nul = static_cast<const char *>(std::memchr(data, '\0', size_t(size))))
        for (const char *p = nul; p < data + size; ++p)
            if (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
                return false;
    const bool ascii = IsAscii(data, size);
    const qsizetype utf8Size = ascii ? size : Cp1252Utf8Size(data, size);
    void *const buffer = pugi::get_memory_allocation_function()(size_t(utf8Size));
    if (!buffer)
        return false;
    if (ascii)
        std::memcpy(buffer, data, size_t(size));
    else
        Cp1252ToUtf8(data, size, static_cast<char *>(buffer));
    const size_t mended = MendNulReferences(static_cast<char *>(buffer), size_t(utf8Size));
    const pugi::xml_parse_result parsed = doc.load_buffer_inplace_own(buffer, mended, options, pugi::encoding_utf8);
    if (parsed && SoleRootElement(doc))
        return true;
    doc.reset();
    return false;
}

// Gives a whole reply's temporary file the name of the file it was written
// for, replacing a file of that name at once (a rename over it); false, and
// the temporary file left to go, when it cannot (the name a folder's, say).
bool TakeName(QTemporaryFile &file, const QString &name)
{
    // Its name taken while it is open: a file made without one gets it now.
    const QString temporary = file.fileName();
    if (temporary.isEmpty() || !file.flush())
        return false;
    // Readable as a file the console saves is: the owner's to write.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(name).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

// A file reply's body that is the server's answer in place of the file: an
// XML document of the root "qiv" (read into memory as a text reply would
// be, within a text reply's bound) that refuses the request it answers, by a file request's
// own terms: a section sent comes back with a status other than "SUCCESS",
// or with command "ERROR" (RefusalOnly: the file request reads nothing else
// of a reply). The refusal's reason, the server's own; none for the bytes of
// a file, which are no such document, nor for a file that is XML (an
// attached document) and refuses nothing.
std::optional<QString> FileReplyRefusal(QFile &file, qint64 length, const TSentSections &sent)
{
    if (length > kMaxTextReply || !file.flush() || !file.seek(0))
        return std::nullopt;
    // The cheap look first: a file's bytes seldom begin as a document does.
    char start[64];
    const qint64 peeked = file.peek(start, sizeof start);
    qint64 i = 0;
    while (i < peeked && std::isspace(static_cast<unsigned char>(start[i])))
        ++i;
    if (i >= peeked || start[i] != '<')
        return std::nullopt;
    const QByteArray text = file.readAll();
    pugi::xml_document reply;
    if (!ParseReplyBody(reply, text, pugi::parse_default) || !SameName(reply.document_element().name(), "qiv"))
        return std::nullopt;
    const TReplyJudgement judged = JudgeReply(sent, reply, true, false, TReplyContract::RefusalOnly);
    if (judged)
        return std::nullopt;
    return judged.reason;
}

} // namespace

TReplyReader::TReplyReader(QTcpSocket &socket, Terms terms, Into into)
    : m_socket(socket), m_terms(std::move(terms)), m_into(into), m_deadline(m_terms.deadline)
{
    // What the request sent, for a file reply that is the server's answer
    // in place of the file: read while the document is still the request.
    if (ToFile(m_terms.outType))
        m_sent = RequestSent(m_into.xml.document_element());
}

TReplyReader::~TReplyReader() = default;

void TReplyReader::Take()
{
    while (m_state == State::Reading) {
        if (m_step == Step::Head) {
            if (!TakeHead())
                break;
        } else {
            if (!TakeBody())
                break;
            BodyEnded();
        }
    }
    // All that came has been taken: a reply still short of its end runs out
    // once the connection is gone or its time is up.
    if (m_state == State::Reading
        && (m_socket.state() != QAbstractSocket::ConnectedState || m_deadline.hasExpired()))
        RunOut();
}

void TReplyReader::End(const QString &reason)
{
    if (m_state == State::Reading)
        Fail(reason, true);
}

bool TReplyReader::TakeHead()
{
    for (;;) {
        // After a reply or a stray read past, the time-out holds even while
        // bytes keep coming.
        if (m_readPast && m_headTaken == 0 && m_deadline.hasExpired()) {
            Fail(QString(), true);
            return false;
        }
        if (!m_socket.canReadLine()) {
            // A line ends within its own bound (its characters and CR LF)
            // and the header's: as many bytes without a line feed are more.
            const qint64 room = qMin(kMaxHeaderLine + 2, kMaxHeader - m_headTaken);
            if (room <= 0 || m_socket.bytesAvailable() >= room) {
                Trace(__FILE__, __LINE__, QStringLiteral("Refused a reply: its header is too large"), 2);
                Fail(ReplyTooLargeReason(), true);
            }
            return false;
        }
        // The most a line takes: its characters, CR, LF, and the NUL
        // readLine adds.
        char line[kMaxHeaderLine + 3];
        qint64 size = m_socket.readLine(line, sizeof line);
        if (size <= 0) {
            Fail(QString(), true);
            return false;
        }
        const bool ended = line[size - 1] == '\n';
        m_headTaken += size;
        --size;
        if (size > 0 && line[size - 1] == '\r')
            --size;
        // A line longer than any header's, or one character over ended by
        // LF alone, or past the header's bound.
        if (!ended || m_headTaken > kMaxHeader || size > kMaxHeaderLine) {
            Trace(__FILE__, __LINE__, QStringLiteral("Refused a reply: its header is too large"), 2);
            Fail(ReplyTooLargeReason(), true);
            return false;
        }
        if (size == 0) {
            HeaderEnded();
            return m_state == State::Reading;
        }
        m_head.append(line, size);
    }
}

void TReplyReader::HeaderEnded()
{
    const QByteArray head = std::exchange(m_head, QByteArray());
    m_headTaken = 0;
    // Content-Length: the digits after the first "Content-Length: ". A header
    // without one that does not name the protocol either is no reply's: it
    // is the rest of an earlier reply (one whose stated length fell short,
    // its rest come after this request was written), read past; this
    // request's own reply follows it, within the same time-out.
    const qsizetype at = head.indexOf("Content-Length: ");
    if (at < 0 && !head.contains("QivP/")) {
        Trace(__FILE__, __LINE__, QStringLiteral("Dropped %1 bytes that answered no request").arg(head.size()), 2);
        m_readPast = true;
        return;
    }
    const bool toFile = ToFile(m_terms.outType);
    const qint64 maxBody = toFile ? kMaxFileReply : kMaxTextReply;
    qint64 length = 0;
    if (at >= 0) {
        for (qsizetype i = at + 16; i < head.size() && head.at(i) >= '0' && head.at(i) <= '9'; ++i) {
            length = length * 10 + (head.at(i) - '0');
            if (length > maxBody) {
                Trace(__FILE__, __LINE__, QStringLiteral("Refused a reply: its body is too large"), 2);
                Fail(ReplyTooLargeReason(), true);
                return;
            }
        }
    }
    // No body: a failed request.
    if (length <= 0) {
        m_socket.readAll();
        Fail(QString(), false);
        return;
    }
    m_step = Step::Body;
    m_length = length;
    m_have = 0;
    m_floor = m_deadline;
    m_into.text.clear();
    if (m_terms.outType == 1) {
        m_sink = Sink::Text;
        m_markup = false;
        m_into.text.reserve(qsizetype(qMin(length, kBodyRoom)));
    } else if (toFile) {
        m_into.xml.reset();
        m_into.xmlActive = false;
        if (m_progress)
            m_progress->Tell(0, length);
        // Its bytes earn their time as they come (the least rate). They are
        // written beside the file under a name of their own (the file's, and
        // an ending of its own), which takes the file's name only once the
        // body came whole: a reply that does not leaves no file (the
        // temporary one goes with the reply), and a file of that name stays
        // as it was. Not synced to the disk first: a reply is fetched again
        // more cheaply than a sync of every signature a page shows costs.
        m_file = std::make_unique<QTemporaryFile>(m_terms.file + QStringLiteral(".XXXXXX"));
        if (m_file->open()) {
            m_sink = Sink::File;
        } else {
            // No file to write into: the bytes are read past so the
            // connection stays in step, and the request fails, so the
            // caller does not take a file of that name for the reply.
            m_file.reset();
            m_noFile = true;
            m_sink = Sink::Skip;
        }
    } else {
        // Replies to mixed uploads are not read into the document; their
        // bytes are read past so the connection stays in step.
        m_sink = Sink::Skip;
    }
}

bool TReplyReader::TakeBody()
{
    const bool earns = m_sink == Sink::File || m_noFile;
    while (m_have < m_length) {
        const qint64 take = qMin(m_length - m_have, m_socket.bytesAvailable());
        if (take <= 0)
            return false;
        qint64 got;
        if (m_sink == Sink::Text) {
            QByteArray &into = m_into.text;
            const qint64 have = m_have;
            if (have + take > into.capacity())
                into.reserve(qsizetype(qMax(have + take, 2 * qint64(into.capacity()))));
            into.resize(qsizetype(have + take));
            got = m_socket.read(into.data() + have, take);
            into.resize(qsizetype(have + qMax<qint64>(got, 0)));
            // Each piece is looked through for a '<' while it is still in the
            // cache: a large body that is not XML (a server's error text) is
            // not read through again to find it holds none.
            if (got > 0 && !m_markup)
                m_markup = std::memchr(into.constData() + have, '<', size_t(got)) != nullptr;
        } else if (m_sink == Sink::File) {
            m_chunk.resize(qsizetype(qMin(take, kFilePiece)));
            got = m_socket.read(m_chunk.data(), m_chunk.size());
            if (got > 0 && m_file->write(m_chunk.constData(), got) != got) {
                // A short write sets no error of the file's: the disk full,
                // or the file past what may be written.
                m_unwritten = true;
                Fail(FileNotWrittenReason(), true);
                return false;
            }
        } else {
            got = m_socket.skip(take);
        }
        if (got <= 0) {
            RunOut();
            return false;
        }
        m_have += got;
        if (m_progress)
            m_progress->Tell(m_have, m_length);
        // Each byte come adds the time it takes at the least rate (bytes up
        // to 1 GB: the nanoseconds stay far within 64 bits).
        if (earns && m_terms.leastRate > 0)
            m_deadline = QDeadlineTimer::addNSecs(m_floor, m_have * 1000000000 / m_terms.leastRate);
    }
    return true;
}

void TReplyReader::BodyEnded()
{
    switch (m_sink) {
    case Sink::Text: {
        // A server-held file comes with what a save writes back: its comments
        // and processing instructions too. Other replies are read without
        // them (the screens take a section's first child for its first
        // element); the parse costs the same either way.
        const unsigned options = m_terms.keepsComments ? pugi::parse_default | pugi::parse_comments | pugi::parse_pi
                                                       : pugi::parse_default;
        m_into.xmlActive = m_markup && ParseReplyBody(m_into.xml, m_into.text, options);
        if (!m_markup)
            m_into.xml.reset();
        // Another request's answer (a late copy of an earlier reply, come
        // after this request was written) is no answer of this one: it is
        // dropped, and this request's own reply is waited for.
        if (m_into.xmlActive && m_terms.isAnswer && !m_terms.isAnswer(m_into.xml)) {
            Trace(__FILE__, __LINE__, QStringLiteral("Dropped a reply that answered another request"), 2);
            m_into.xml.reset();
            m_into.text.clear();
            m_readPast = true;
            m_step = Step::Head;
            return;
        }
        Succeed();
        return;
    }
    case Sink::File: {
        // The body was read whole: the connection is in step whether or not
        // the file takes its name. A body that is the server's refusal, by
        // the request's own terms, is no file.
        if (const std::optional<QString> refusal = FileReplyRefusal(*m_file, m_length, m_sent)) {
            Fail(*refusal, false);
            return;
        }
        if (!TakeName(*m_file, m_terms.file)) {
            Fail(FileNotWrittenReason(), false);
            return;
        }
        m_file.reset();
        m_written = m_terms.file;
        Succeed();
        return;
    }
    case Sink::Skip:
        if (m_noFile) {
            Fail(FileNotWrittenReason(), false);
            return;
        }
        m_into.xml.reset();
        m_into.xmlActive = true;
        Succeed();
        return;
    }
}

void TReplyReader::RunOut()
{
    if (m_step == Step::Head) {
        Fail(QString(), true);
        return;
    }
    // A body that stops short (the server gone, or too slow to earn more
    // time) or that came but could not be written is said so; a text reply
    // cut short is no reply.
    QString reason;
    if (m_sink == Sink::File)
        reason = m_unwritten || m_file->error() != QFileDevice::NoError ? FileNotWrittenReason()
                                                                         : DownloadCutShortReason();
    else if (m_noFile)
        reason = FileNotWrittenReason();
    Fail(reason, true);
}

void TReplyReader::Fail(const QString &reason, bool drop)
{
    m_state = State::Failed;
    m_failure = reason;
    m_drop = drop;
    // What was written of a file goes with it.
    m_file.reset();
}

void TReplyReader::Succeed()
{
    m_state = State::Read;
}

#include "core/TFQivP.h"

#include "core/Globals.h"
#include "core/NulReferences.h"
#include "core/ShellServices.h"
#include "core/Trace.h"
#include "core/ReplyJudgement.h"
#include "core/XmlHelpers.h"
#include "platform/Cp1252.h"
#include "platform/DownloadProgress.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <sys/socket.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

TFQivP *FQivP = nullptr;
TFQivP *FQivPService = nullptr;
TFQivP *FQivPDriver = nullptr;

const char *const QivPServiceAccount = "kp7";

namespace {

// Content types: the text of the header for each index, and the extension of
// a file reply of that type.
constexpr std::array<const char *, 10> kTypeText = {"",
                                                    "text/xml",
                                                    "image/gif",
                                                    "image/jpg",
                                                    "binary/data",
                                                    "binary/data",
                                                    "binary/data",
                                                    "mixed/xml+gif",
                                                    "mixed/xml+jpg",
                                                    "mixed/xml+pdf"};
constexpr std::array<const char *, 10> kTypeExtension = {"", "", ".gif", ".jpg", ".bin", ".pdf", ".bmp", "", "", ""};

constexpr int kPollMs = 100;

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
// A file reply's bytes may take longer than the request's time-out: the
// distance grid of a large site is hundreds of megabytes, which no office
// link brings within 600 seconds. Its deadline grows with its bytes as they
// come, each adding the time it takes at this least rate, so that a reply
// of L bytes coming at least that fast has the time-out and L / rate; one
// that drips slower, or stalls, runs out of the time its bytes so far
// earned (a stall after the header at once, a stall after B bytes B / rate
// later) and is refused, however large the size it announced.
//
// 16,000 bytes a second (128 kbit/s) is half what the slowest office link
// still in service, ADSL at the far end of its reach (256 kbit/s), gives:
// the other half leaves room for the line's own framing (ATM cells take a
// tenth and more of it), for the list-push link and other workstations on
// the same line, and for the server's other work. At that rate the grid of
// 625 MB takes about 11 hours, and a 1 MB photo a minute; a faster link
// takes what it takes and is never refused.
constexpr qint64 kLeastFileReplyRate = 16000;
// The most the connection holds of a reply that the link has not taken yet.
// The link takes a reply's body as it comes, wherever the event loop runs
// (ReadBody); its header, and a reply that comes before the link looks for
// it, wait in the connection's buffer, which a modal dialog opened in the
// link's wait (its own event loop) would otherwise let grow by all the
// server sends. Past this the connection reads no more until the link takes
// some (the server's sending is held by the network meanwhile). It holds a
// header whole (64 KB at most) and reads a fast link's bytes in large steps.
constexpr qint64 kReadBufferBytes = qint64(1) << 20;
// Room taken at once for a reply body of a stated length: a length the bytes
// never reach takes no more than this before they come.
constexpr qint64 kBodyRoom = qint64(64) << 20;

const char *TypeText(int index)
{
    return kTypeText[size_t(index >= 1 && index <= 9 ? index : 1)];
}

bool IsMixed(int type)
{
    return type >= 7 && type <= 9;
}

bool IsBinary(int type)
{
    return type == 4 || type == 5;
}

bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// DespatchBusy is one flag shared by every link: it stays set while any link
// waits, so a nested request on another link does not clear it for the outer
// one. Only waits on the main thread count: the flag guards the despatcher's
// drags, and links of worker threads must not race on it.
int gWaiting = 0;

class WaitingGuard
{
public:
    WaitingGuard()
        : m_counts(OnMainThread())
    {
        if (!m_counts)
            return;
        ++gWaiting;
        DespatchBusy = true;
    }
    ~WaitingGuard()
    {
        if (!m_counts)
            return;
        --gWaiting;
        DespatchBusy = gWaiting > 0;
    }
    WaitingGuard(const WaitingGuard &) = delete;
    WaitingGuard &operator=(const WaitingGuard &) = delete;

private:
    const bool m_counts;
};

bool SameText(const char *a, const char *b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

QByteArray LinkUtf8(const QString &s)
{
    return s.toUtf8();
}

// The saved document, collected as it is written, with every carriage
// return as a character reference.
class WireWriter : public pugi::xml_writer
{
public:
    QByteArray text;

    void write(const void *data, size_t size) override
    {
        const char *p = static_cast<const char *>(data);
        const char *const end = p + size;
        while (p < end) {
            const auto *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
            if (!cr) {
                text.append(p, end - p);
                break;
            }
            text.append(p, cr - p);
            text.append("&#13;", 5);
            p = cr + 1;
        }
    }
};

// Writes to the connection. While nothing waits in the socket's own buffer
// the bytes go straight to the kernel: a write through that buffer arms the
// socket's write notifier and the flush disarms it, and each of the two
// wakes the event loop once more, so that the wait for the reply would run
// a pass for nothing. What the kernel does not take at once goes through the
// socket as before. False when the connection failed.
bool SendBytes(QTcpSocket &socket, const char *data, qint64 size)
{
    qint64 sent = 0;
    const qintptr fd = socket.socketDescriptor();
    if (fd >= 0 && socket.bytesToWrite() == 0) {
        while (sent < size) {
            const ssize_t n = ::send(int(fd), data + sent, size_t(size - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                return false;
            }
        }
    }
    return sent == size || socket.write(data + sent, size - sent) == size - sent;
}

bool SendBytes(QTcpSocket &socket, const QByteArray &bytes)
{
    return SendBytes(socket, bytes.constData(), bytes.size());
}

// The document as wire text: Windows-1252, no declaration, ended by CR LF.
// A carriage return inside element text goes as a character reference: an
// XML reader turns a raw one into a line feed, and texts such as the SMS
// formats rely on their carriage returns surviving a save and a reload. So
// does a character the code page cannot hold, in text and attribute values
// ("&#x4E2D;"): the server stores it and gives it back unchanged.
QByteArray DocumentText(const pugi::xml_document &doc)
{
    WireWriter out;
    out.text.reserve(512);
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // Plain ASCII is already Windows-1252.
    QByteArray text = IsAscii(out.text.constData(), out.text.size())
                          ? std::move(out.text)
                          : XmlToCp1252(out.text.constData(), out.text.size());
    if (!text.isEmpty())
        text += "\r\n";
    return text;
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
    if (!ParseReplyBody(reply, text, pugi::parse_default) || !SameText(reply.document_element().name(), "qiv"))
        return std::nullopt;
    const TReplyJudgement judged = JudgeReply(sent, reply, true, false, TReplyContract::RefusalOnly);
    if (judged)
        return std::nullopt;
    return judged.reason;
}

} // namespace

bool TFQivP::ParseReply(pugi::xml_document &doc, const QByteArray &body, bool markup) const
{
    if (!markup) {
        doc.reset();
        return false;
    }
    // A server-held file comes with what a save writes back: its comments and
    // processing instructions too. Other replies are read without them (the
    // screens take a section's first child for its first element); the
    // parse costs the same either way.
    return ParseReplyBody(doc, body,
                          m_readsFile ? pugi::parse_default | pugi::parse_comments | pugi::parse_pi
                                      : pugi::parse_default);
}

bool TFQivP::RequestsFile() const
{
    if (module.compare(QLatin1String("qivpsmallfiles"), Qt::CaseInsensitive) != 0)
        return false;
    for (pugi::xml_node c = xml.document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return std::strcmp(c.name(), "xmlload") == 0 || std::strcmp(c.name(), "xml") == 0;
    return false;
}

TDespatchBusyHold::TDespatchBusyHold()
    : m_counts(OnMainThread())
{
    if (!m_counts)
        return;
    ++gWaiting;
    DespatchBusy = true;
}

TDespatchBusyHold::~TDespatchBusyHold()
{
    if (!m_counts)
        return;
    --gWaiting;
    DespatchBusy = gWaiting > 0;
}

TFQivP::TFQivP()
    : m_leastFileRate(kLeastFileReplyRate), m_alive(std::make_shared<bool>(true))
{
    busy = false;
    InitXML(QStringLiteral("qiv"));
}

TFQivP::~TFQivP()
{
    *m_alive = false;
    delete TCPSocket;
}

bool TFQivP::InitXML(const QString &rootnode)
{
    xml.reset();
    xml.append_child(LinkUtf8(rootnode).constData());
    xmlActive = true;
    return true;
}

bool TFQivP::Connected() const
{
    return TCPSocket && TCPSocket->state() == QAbstractSocket::ConnectedState;
}

void TFQivP::Disconnect()
{
    // Aborting also discards whatever was buffered.
    if (TCPSocket)
        TCPSocket->abort();
}

void TFQivP::DropConnection()
{
    Disconnect();
}

bool TFQivP::TryConnect(const QString &host, quint16 port, int version)
{
    const QHostAddress literal(host);
    QHostAddress address;
    const auto wanted = version == 4 ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
    if (!literal.isNull()) {
        if (literal.protocol() != wanted)
            return false;
        address = literal;
    } else {
        const QHostInfo info = QHostInfo::fromName(host);
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == wanted) {
                address = a;
                break;
            }
        }
        if (address.isNull())
            return false;
    }
    // The console's address belongs to the main thread: a link of a worker
    // thread (reading on a connection of its own) leaves it alone.
    if (OnMainThread()) {
        ServerAddress = address.toString();
        ServerIPVersion = version;
    }
    TCPSocket->abort();
    TCPSocket->connectToHost(address, port);
    if (!TCPSocket->waitForConnected(15000))
        return false;
    // Requests go out whole, without waiting for the last one's
    // acknowledgement. Only a connected socket takes the option.
    TCPSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void TFQivP::Connect(const QString &server, int port)
{
    Trace(__FILE__, __LINE__, QStringLiteral("Connect"), 2);
    bool ok = true;
    const int p = port != 0 ? port : QivPPort.trimmed().toInt(&ok);
    const QString host = server.isEmpty() ? ServerAddress : server;
    // Message boxes and the reconnect dialog belong to the main thread: a link
    // of a worker thread that cannot connect only fails its request.
    const bool mainThread = OnMainThread();
    if (host.trimmed().isEmpty() || !ok || p <= 0 || p > 65535) {
        if (mainThread)
            ShowErrorMessage(QStringLiteral("Server or Port not specified, could not connect to qivp"));
        return;
    }
    if (!TCPSocket) {
        TCPSocket = new QTcpSocket;
        // What the connection holds unread stays bounded whatever runs
        // meanwhile (see kReadBufferBytes).
        TCPSocket->setReadBufferSize(kReadBufferBytes);
    }
    Disconnect();
    const QString name = host.trimmed();
    if (TryConnect(name, quint16(p), 4) || TryConnect(name, quint16(p), 6))
        return;
    if (!mainThread || !ShellServices.listReconnect())
        return;
    if (!TryConnect(name, quint16(p), 4))
        TryConnect(name, quint16(p), 6);
}

bool TFQivP::MessageQiv(const QString &mod, int in, int out, int timeout)
{
    return MessageQiv(mod, in, out, timeout, TPQivPCallBack(), nullptr);
}

bool TFQivP::MessageQiv(const QString &mod, int in, int out, int timeout, TPQivPCallBack CallBackProcedure,
                        void *Data)
{
    // The shared name is read once, as the request starts: what another
    // window does to it while this one waits does not change this request's
    // file. A file reply read leaves it naming the file written.
    if (busy)
        return false;
    const std::shared_ptr<bool> alive = m_alive;
    QString written;
    const bool result = Send(mod, in, out, timeout, std::move(CallBackProcedure), Data, globalFilename, &written);
    if (*alive && result && !written.isEmpty())
        globalFilename = written;
    return result;
}

bool TFQivP::MessageQivFile(const QString &mod, int out, int timeout, QString &file, const QString &what)
{
    if (busy)
        return false;
    const std::shared_ptr<bool> alive = m_alive;
    m_what = what;
    QString written;
    const bool result = Send(mod, 1, out, timeout, TPQivPCallBack(), nullptr, file, &written);
    if (!*alive)
        return false;
    m_what.clear();
    if (result)
        file = written;
    return result;
}

namespace {
// EndWaitingRequests' count: a request that began waiting before its latest
// call ends.
int gWaitsEnded = 0;

// Each request waiting on the main thread, outermost first: one begun while
// another waits (another window's, on a link of its own) runs inside the
// other's wait, and comes after it here. A wait is ended at once by dropping
// its connection, wherever the event loop runs then (a modal dialog's own
// loop too): its link sees the connection gone when its wait goes on, and
// tells why (WaitEnded).
struct MainWait
{
    std::weak_ptr<bool> alive;
    TFQivP *link = nullptr;
    // A file reply's progress, once its wait began; null for a text request.
    std::weak_ptr<TDownloadProgress> progress;
};
std::vector<MainWait> gMainWaits;

// Keeps a wait's place in gMainWaits: what it added goes as it returns,
// whether or not its link is still there.
class MainWaitPlace
{
public:
    MainWaitPlace()
        : m_depth(gMainWaits.size())
    {
    }
    ~MainWaitPlace() { gMainWaits.resize(m_depth); }
    MainWaitPlace(const MainWaitPlace &) = delete;
    MainWaitPlace &operator=(const MainWaitPlace &) = delete;
    size_t depth() const { return m_depth; }

private:
    const size_t m_depth;
};

// Drops the connection of each wait from `depth` on (only file replies'
// with `filesOnly`), whose links are still there.
void DropWaitsFrom(size_t depth, bool filesOnly)
{
    // Copied first: dropping a connection runs no event loop, but the list
    // must not change under the walk all the same.
    const std::vector<MainWait> waits = gMainWaits;
    for (size_t i = depth; i < waits.size(); ++i) {
        const std::shared_ptr<bool> alive = waits[i].alive.lock();
        if (!alive || !*alive || (filesOnly && i > depth && waits[i].progress.expired()))
            continue;
        waits[i].link->Disconnect();
    }
}
} // namespace

void TFQivP::EndWaitingRequests()
{
    ++gWaitsEnded;
    DropWaitsFrom(0, false);
}

bool TFQivP::Send(const QString &mod, int in, int out, int timeout, TPQivPCallBack CallBackProcedure, void *Data,
                  const QString &file, QString *written)
{
    if (busy)
        return false;
    busy = true;
    inType = in;
    outType = out;
    module = mod;
    m_readsFile = RequestsFile();
    if (!IsBinary(inType)) {
        sendbuf.clear();
        hasSendbuf = false;
    }
    callback = std::move(CallBackProcedure);
    callBackData = Data;
    m_failure.clear();
    m_file = file;
    m_written.clear();

    if (Connected())
        DropStrayReply();
    if (!Connected())
        Connect();
    if (!Connected()) {
        busy = false;
        return false;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const bool result = Transact(timeout);
    if (*alive) {
        busy = false;
        if (written)
            *written = m_written;
        m_file.clear();
        m_written.clear();
    }
    return result;
}

bool TFQivP::MessageQivAnswering(const TReplyIsAnswer &isAnswer, const QString &mod, int in, int out, int timeout,
                                 QString *failure)
{
    // A link waiting for another request keeps that request's check.
    if (busy)
        return false;
    const std::shared_ptr<bool> alive = m_alive;
    m_isAnswer = isAnswer;
    const bool result = MessageQiv(mod, in, out, timeout);
    if (*alive) {
        m_isAnswer = nullptr;
        if (failure)
            *failure = m_failure;
    }
    return result;
}

void TFQivP::DropStrayReply()
{
    // Nothing is owed on an idle connection: whatever it holds is left of an
    // earlier reply (one the server sent twice, or sent after its request
    // gave up, or whose stated length fell short) and would be taken for this
    // request's answer, and more of it may follow. The connection is dropped
    // (which drops what it holds) and the request goes on a new one, where
    // nothing of an earlier reply can come; a connection the server closed
    // meanwhile is found here and opened again too.
    const qint64 held = TCPSocket->bytesAvailable();
    // Most often nothing waits, which a look into the socket tells without a
    // wait.
    if (const qintptr fd = TCPSocket->socketDescriptor(); fd >= 0) {
        char byte;
        if (::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)
            && held == 0)
            return;
    }
    Trace(__FILE__, __LINE__,
          QStringLiteral("Dropped an idle connection that was closed or held bytes no request asked for (%1 read)")
              .arg(held),
          2);
    DropConnection();
}

void TFQivP::BuildRequestHeader(QByteArray &header, QByteArray &body, qint64 extra, const QByteArray &text)
{
    qint64 length;
    if (IsMixed(inType))
        length = text.size() + extra;
    else if (IsBinary(inType))
        length = send_buflen + extra;
    else
        length = text.size() + 1 + extra;

    // One buffer, sized once: the header is short and built per request.
    const char *const contentType = TypeText(inType);
    const char *const responseType = TypeText(outType);
    const QByteArray moduleText = ToCp1252(module);
    const QByteArray session = authid.isEmpty() ? QByteArray() : ToCp1252(authid);
    char digits[24];
    const auto [digitsEnd, error] = std::to_chars(digits, digits + sizeof digits, length);
    header.clear();
    header.reserve(160 + moduleText.size() + session.size() + text.size());
    header.append("POST /").append(moduleText).append(" QivP/1.0\nContent-Type: ").append(contentType);
    header.append("\nContent-Length: ").append(digits, digitsEnd - digits);
    header.append("\nResponse-Type: ").append(responseType).append('\n');
    if (!session.isEmpty())
        header.append("Session-ID: ").append(session).append('\n');
    header.append("Connection: persistent\n\n");

    // A plain request's text follows in the same buffer (no copy of its own).
    if (IsMixed(inType)) {
        body = text;
    } else if (IsBinary(inType)) {
        body.clear();
    } else {
        header.append(text).append('\n');
        body.clear();
    }
}

bool TFQivP::Poll()
{
    const std::shared_ptr<bool> alive = m_alive;
    // One pass of the event loop, waiting for the next event: the socket's
    // news, anything else that happens meanwhile, or at the latest the poll
    // timer. The timer is made once per link, on the thread that waits, and
    // held here too: the link may be destroyed while events are handled.
    if (!m_pollTimer) {
        m_pollTimer = std::make_shared<QTimer>();
        m_pollTimer->setSingleShot(true);
    }
    const std::shared_ptr<QTimer> timer = m_pollTimer;
    timer->start(kPollMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    timer->stop();
    // A file reply the despatcher cancelled meanwhile (or the console's
    // close) ends the wait as the link's going does.
    return *alive && !WaitEnded();
}

TFQivP::Wait TFQivP::WaitForData(qint64 bytes, qint64 lineRoom)
{
    for (;;) {
        const qint64 have = TCPSocket->bytesAvailable();
        if (lineRoom > 0 ? TCPSocket->canReadLine() : have >= bytes)
            return Wait::Ready;
        // Without a line's end, all that is buffered belongs to the line.
        if (lineRoom > 0 && have >= lineRoom)
            return Wait::TooLarge;
        if (TCPSocket->state() != QAbstractSocket::ConnectedState || m_deadline.hasExpired())
            return Wait::Failed;
        if (!Poll())
            return Wait::Failed;
    }
}

bool TFQivP::ReadBody(qint64 length, QByteArray *into, QIODevice *file, qint64 leastRate, bool *unwritten,
                      bool *markup)
{
    if (into) {
        into->clear();
        into->reserve(qsizetype(qMin(length, kBodyRoom)));
    }
    // The body is taken wherever the event loop runs while it comes: in this
    // wait, and in a modal dialog's loop opened meanwhile (a message box, a
    // window another window opened), where the socket tells of its bytes as
    // they come. So a reply comes on however long the dialog stays, and the
    // socket holds no more than its bounded buffer meanwhile.
    // The deadline the body's bytes earn from: the request's own.
    BodyRead body{.length = length, .into = into, .file = file, .leastRate = leastRate, .floor = m_deadline};
    const std::shared_ptr<bool> alive = m_alive;
    m_body = &body;
    const QMetaObject::Connection told =
        QObject::connect(TCPSocket, &QIODevice::readyRead, TCPSocket, [this] { TakeBody(); });
    const auto done = qScopeGuard([&] {
        if (unwritten)
            *unwritten = body.unwritten;
        if (markup)
            *markup = body.markup;
        if (!*alive)
            return;
        QObject::disconnect(told);
        m_body = nullptr;
    });
    for (;;) {
        TakeBody();
        if (body.failed)
            return false;
        if (body.have >= length)
            return true;
        if (TCPSocket->bytesAvailable() > 0)
            continue;
        // The bytes come while the loop runs: TakeBody may take the rest in
        // this very pass.
        if (TCPSocket->state() != QAbstractSocket::ConnectedState || m_deadline.hasExpired() || !Poll()) {
            if (!*alive)
                return false;
            // What came just before the wait gave up.
            TakeBody();
            return !body.failed && body.have >= length;
        }
    }
}

void TFQivP::TakeBody()
{
    BodyRead *const body = m_body;
    if (!body || body->failed || !TCPSocket)
        return;
    while (body->have < body->length) {
        const qint64 take = qMin(body->length - body->have, TCPSocket->bytesAvailable());
        if (take <= 0)
            return;
        qint64 got;
        if (body->into) {
            QByteArray &into = *body->into;
            const qint64 have = body->have;
            if (have + take > into.capacity())
                into.reserve(qsizetype(qMax(have + take, 2 * qint64(into.capacity()))));
            into.resize(qsizetype(have + take));
            got = TCPSocket->read(into.data() + have, take);
            into.resize(qsizetype(have + qMax<qint64>(got, 0)));
            if (got > 0 && !body->markup)
                body->markup = std::memchr(into.constData() + have, '<', size_t(got)) != nullptr;
        } else if (body->file) {
            body->chunk.resize(qsizetype(qMin<qint64>(take, 1 << 20)));
            got = TCPSocket->read(body->chunk.data(), body->chunk.size());
            if (got > 0 && body->file->write(body->chunk.constData(), got) != got) {
                // A short write sets no error of the file's: the disk full,
                // or the file past what may be written.
                body->failed = body->unwritten = true;
                return;
            }
        } else {
            got = TCPSocket->skip(take);
        }
        if (got <= 0) {
            body->failed = true;
            return;
        }
        body->have += got;
        if (m_progress)
            m_progress->Tell(body->have, body->length);
        // Each byte come adds the time it takes at the least rate (bytes
        // up to 1 GB: the nanoseconds stay far within 64 bits).
        if (body->leastRate > 0)
            m_deadline = QDeadlineTimer::addNSecs(body->floor, body->have * 1000000000 / body->leastRate);
    }
}

TFQivP::Wait TFQivP::ReadHead(QByteArray &head)
{
    head.clear();
    head.reserve(256);
    qint64 taken = 0;
    // The most a line takes: its characters, CR, LF, and the NUL readLine adds.
    char line[kMaxHeaderLine + 3];
    for (;;) {
        // Most replies arrive whole: a line already at hand needs no wait.
        if (!TCPSocket->canReadLine()) {
            // A line ends within its own bound (its characters and CR LF)
            // and the header's: as many bytes without a line feed are more.
            const qint64 room = qMin(kMaxHeaderLine + 2, kMaxHeader - taken);
            if (room <= 0)
                return Wait::TooLarge;
            const Wait w = WaitForData(0, room);
            if (w != Wait::Ready)
                return w;
        }
        qint64 size = TCPSocket->readLine(line, sizeof line);
        if (size <= 0)
            return Wait::Failed;
        if (line[size - 1] != '\n')
            return Wait::TooLarge; // a line longer than any header's
        taken += size;
        if (taken > kMaxHeader)
            return Wait::TooLarge;
        --size;
        if (size > 0 && line[size - 1] == '\r')
            --size;
        if (size > kMaxHeaderLine)
            return Wait::TooLarge; // a character over, ended by LF alone
        if (size == 0)
            return Wait::Ready;
        head.append(line, size);
    }
}

void TFQivP::SetLeastFileReplyRate(qint64 bytesPerSecond)
{
    m_leastFileRate = bytesPerSecond > 0 ? bytesPerSecond : kLeastFileReplyRate;
}

bool TFQivP::RefuseTooLarge(const char *what)
{
    Trace(__FILE__, __LINE__, QStringLiteral("Refused a reply: its %1 is too large").arg(QLatin1String(what)), 2);
    m_failure = ReplyTooLargeReason();
    DropConnection();
    return false;
}

bool TFQivP::Transact(int timeout)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The caller's window, frame or dialog, closed while the reply is
    // waited for, is deleted once the caller has returned, not under it.
    const TLoopWait loopWait;
    m_endReason.clear();
    m_mainThreadWait = OnMainThread();
    if (m_mainThreadWait)
        m_endMark = gWaitsEnded;
    std::optional<MainWaitPlace> place;
    if (m_mainThreadWait) {
        m_outerWaits = place.emplace().depth();
        gMainWaits.push_back({m_alive, this, {}});
    }
    const bool read = Exchange(timeout);
    if (!*alive)
        return false;
    if (!read) {
        // A request ended (a file reply cancelled, the console closing):
        // its rest is never read, and the next request goes on a new
        // connection. Its connection may have been dropped at once, before
        // its wait went on.
        if (WaitEnded()) {
            DropConnection();
            m_failure = m_endReason;
        }
        m_progress.reset();
        return false;
    }
    // The progress goes with the wait.
    m_progress.reset();
    // 9. The callback, while the link is still busy.
    if (callback)
        callback(callBackData, nullptr);
    return true;
}

bool TFQivP::WaitEnded()
{
    if (!m_endReason.isEmpty())
        return true;
    if (!m_mainThreadWait)
        return false;
    // The console's close comes first: it closes the progress window too,
    // which is no Cancel of the despatcher's.
    if (m_endMark != gWaitsEnded)
        m_endReason = ConsoleClosingReason();
    else if (m_progress && m_progress->Cancelled())
        m_endReason = DownloadCancelledReason();
    // A download this one runs inside was cancelled: it can end only once
    // this one has, so this one ends too (a text request runs on: it is
    // another window's, and bounded by its own time-out).
    const bool file = outType >= 2 && outType <= 6;
    for (size_t i = 0; file && m_endReason.isEmpty() && i < m_outerWaits && i < gMainWaits.size(); ++i)
        if (const std::shared_ptr<TDownloadProgress> outer = gMainWaits[i].progress.lock();
            outer && outer->Cancelled())
            m_endReason = DownloadCancelledReason();
    return !m_endReason.isEmpty();
}

bool TFQivP::Exchange(int timeout)
{
    Trace(__FILE__, __LINE__, QStringLiteral("Transact ") + module, 3);
    const std::shared_ptr<bool> alive = m_alive;

    // 1. The request.
    const QByteArray text = IsBinary(inType) ? QByteArray() : DocumentText(xml);
    std::optional<QFile> mixedFile;
    qint64 extra = 0;
    if (IsMixed(inType)) {
        QFile &file = mixedFile.emplace(m_file);
        extra = qMax<qint64>(file.size(), 0);
        if (!file.open(QIODevice::ReadOnly))
            return false;
    }
    QByteArray header, body;
    BuildRequestHeader(header, body, extra, text);

    // 2. Write.
    bool written;
    if (IsMixed(inType)) {
        // Exactly the measured size goes out, so the length sent stays true
        // for a file that changes meanwhile; one that shrank leaves the
        // request short, and the connection is dropped below.
        written = SendBytes(*TCPSocket, header + body);
        for (qint64 left = extra; written && left > 0;) {
            const QByteArray chunk = mixedFile->read(qMin<qint64>(left, 1 << 16));
            written = chunk.size() > 0 && SendBytes(*TCPSocket, chunk);
            left -= chunk.size();
        }
        mixedFile->close();
    } else if (IsBinary(inType) && hasSendbuf) {
        written = SendBytes(*TCPSocket, header)
                  && SendBytes(*TCPSocket, sendbuf.left(send_buflen));
    } else {
        written = SendBytes(*TCPSocket, header);  // the text included
    }
    if (!written) {
        // A request cut short would leave the connection out of step.
        DropConnection();
        return false;
    }
    TCPSocket->flush();

    // 3. Wait, polling every 100 ms and keeping the event loop running. The
    // time-out bounds the whole reply, header and body, from now: a reply
    // still coming at its end (however steadily its bytes drip) is none;
    // only a file reply's body earns more time as its bytes come
    // (kLeastFileReplyRate). A pass may end early (any event ends it): the
    // time-out is counted on the clock, in whole poll periods.
    WaitingGuard waiting;
    m_deadline = QDeadlineTimer(qint64(qMax(1, timeout * 10)) * kPollMs);
    // The first reply read is the request's answer, unless the request must
    // be answered by what it sent and the reply answers another request:
    // then the next one, within the same time-out.
    const TReplyIsAnswer isAnswer = m_isAnswer;
    // The bound of this reply's body: a file's, or one read into memory.
    const bool toFile = outType >= 2 && outType <= 6;
    // A file the despatcher waits for shows its progress once it has taken a
    // second, with Cancel (read in WaitEnded, after each pass of the loop).
    if (toFile && m_mainThreadWait) {
        m_progress = std::make_shared<TDownloadProgress>(m_what);
        if (m_outerWaits < gMainWaits.size())
            gMainWaits[m_outerWaits].progress = m_progress;
        // Cancel drops the connection at once, this download's and those
        // begun inside its wait, wherever the event loop runs then.
        const size_t depth = m_outerWaits;
        m_progress->SetOnCancel([depth] { DropWaitsFrom(depth, true); });
    }
    const qint64 maxBody = toFile ? kMaxFileReply : kMaxTextReply;
    QByteArray head;
    bool readPast = false; // a reply or a stray was read past
    for (;;) {
        while (TCPSocket->bytesAvailable() == 0) {
            if (TCPSocket->state() != QAbstractSocket::ConnectedState) {
                DropConnection();
                return false;
            }
            if (m_deadline.hasExpired())
                break;
            if (!Poll())
                return false;
        }
        // 4. Time-out: close the connection, so that a late reply cannot be taken
        // as the answer to the next request (which reconnects). After a reply
        // or a stray read past, the time-out holds even while bytes keep
        // coming.
        if (TCPSocket->bytesAvailable() == 0 || (readPast && m_deadline.hasExpired())) {
            DropConnection();
            return false;
        }

        // 5. Header lines up to an empty line, joined without separators.
        if (const Wait w = ReadHead(head); w != Wait::Ready) {
            if (!*alive)
                return false;
            if (w == Wait::TooLarge)
                return RefuseTooLarge("header");
            DropConnection();
            return false;
        }

        // 6. Content-Length: the digits after the first "Content-Length: ".
        // A header without one that does not name the protocol either is no
        // reply's: it is the rest of an earlier reply (one whose stated length
        // fell short, its rest come after this request was written), read
        // past; this request's own reply follows it, within the same time-out.
        const qsizetype at = head.indexOf("Content-Length: ");
        if (at < 0 && !head.contains("QivP/")) {
            Trace(__FILE__, __LINE__,
                  QStringLiteral("Dropped %1 bytes that answered no request").arg(head.size()), 2);
            readPast = true;
            continue;
        }
        qint64 length = 0;
        if (at >= 0) {
            for (qsizetype i = at + 16; i < head.size() && head.at(i) >= '0' && head.at(i) <= '9'; ++i) {
                length = length * 10 + (head.at(i) - '0');
                if (length > maxBody)
                    return RefuseTooLarge("body");
            }
        }
        // 7. No body: a failed request.
        if (length <= 0) {
            TCPSocket->readAll();
            return false;
        }

        // 8. The body.
        m_replyText.clear();
        if (outType == 1) {
            bool markup = false;
            if (!ReadBody(length, &m_replyText, nullptr, 0, nullptr, &markup)) {
                if (*alive)
                    DropConnection();
                return false;
            }
            xmlActive = ParseReply(xml, m_replyText, markup);
            // Another request's answer (a late copy of an earlier reply, come
            // after this request was written) is no answer of this one: it is
            // dropped, and this request's own reply is waited for.
            if (xmlActive && isAnswer && !isAnswer(xml)) {
                Trace(__FILE__, __LINE__, QStringLiteral("Dropped a reply that answered another request"), 2);
                xml.reset();
                m_replyText.clear();
                readPast = true;
                continue;
            }
        } else if (toFile) {
            // What the request sent, for a reply that is the server's answer
            // in place of the file (below).
            const TSentSections sent = RequestSent(xml.document_element());
            xml.reset();
            xmlActive = false;
            if (m_progress)
                m_progress->Tell(0, length);
            // Its bytes earn their time as they come (kLeastFileReplyRate).
            // They are written beside the file under a name of their own (the
            // file's, and an ending of its own), which takes the file's name
            // only once the body came whole: a reply that does not leaves no
            // file (the temporary one goes with the request), and a file of
            // that name stays as it was. Not synced to the disk first: a
            // reply is fetched again more cheaply than a sync of every
            // signature a page shows costs.
            //
            // A body that stops short, or that cannot be written, fails the
            // request with that reason (a cancel or the console's close, read
            // in Transact, says its own instead).
            const QString target = ReplyFileName();
            QTemporaryFile out(target + QStringLiteral(".XXXXXX"));
            if (!out.open()) {
                // No file to write into: skip the bytes so the connection
                // stays in step, and fail, so the caller does not take a file
                // of that name for the reply.
                m_failure = FileNotWrittenReason();
                if (ReadBody(length, nullptr, nullptr, m_leastFileRate) || !*alive)
                    return false;
                DropConnection();
                return false;
            }
            bool unwritten = false;
            if (!ReadBody(length, nullptr, &out, m_leastFileRate, &unwritten)) {
                if (!*alive)
                    return false;
                m_failure = unwritten || out.error() != QFileDevice::NoError ? FileNotWrittenReason()
                                                                             : DownloadCutShortReason();
                DropConnection();
                return false;
            }
            // The body was read whole: the connection is in step whether or
            // not the file takes its name. A body that is the server's
            // refusal, by the request's own terms, is no file.
            if (const std::optional<QString> refusal = FileReplyRefusal(out, length, sent)) {
                m_failure = *refusal;
                return false;
            }
            if (!TakeName(out, target)) {
                m_failure = FileNotWrittenReason();
                return false;
            }
            m_written = target;
        } else {
            // Replies to mixed uploads are not read into the document; their
            // bytes are consumed so the connection stays in step.
            if (!ReadBody(length, nullptr)) {
                if (*alive)
                    DropConnection();
                return false;
            }
            xml.reset();
            xmlActive = true;
        }
        break;
    }
    return true;
}

QString TFQivP::ReplyFileName() const
{
    if (!m_file.trimmed().isEmpty())
        return m_file;
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("qivp-") + name
                                           + QString::fromLatin1(kTypeExtension[size_t(outType)]));
}

pugi::xml_node TFQivP::GetFirstNode(const QString &name, pugi::xml_node node)
{
    pugi::xml_node qiv = node;
    while (qiv && !(qiv.type() == pugi::node_element && SameText(qiv.name(), "qiv")))
        qiv = qiv.next_sibling();
    if (!qiv)
        return pugi::xml_node();
    const QByteArray wanted = LinkUtf8(name);
    for (pugi::xml_node c = qiv.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !SameText(c.name(), wanted.constData()))
            continue;
        if (GetAttrText(c, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
            return pugi::xml_node();
        return c;
    }
    return pugi::xml_node();
}

bool TFQivP::ErrorText(const QString &node, const QString &command, const QString &Error)
{
    const QByteArray wanted = LinkUtf8(node);
    pugi::xml_node n = xml.document_element().first_child();
    while (n && !(n.type() == pugi::node_element && SameText(n.name(), wanted.constData())))
        n = n.next_sibling();
    for (; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (GetAttrText(n, "command").compare(command, Qt::CaseInsensitive) == 0
            && GetAttrText(n, "status").compare(QLatin1String("FAILURE"), Qt::CaseInsensitive) == 0) {
            ShowErrorMessage(Error + QLatin1Char('\r') + GetAttrText(n, "error"));
            return true;
        }
    }
    return false;
}

QString TFQivP::XmlText() const
{
    if (xmlActive && xml.document_element()) {
        std::ostringstream out;
        xml.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        const std::string s = out.str();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return FromCp1252(m_replyText);
}

// ---- Log-in, configuration strings, notes, server-held files ----

bool TFQivP::Login(const QString &username, const QString &password, QString &reason)
{
    Trace(__FILE__, __LINE__, QStringLiteral("Login"), 2);
    InitXML(QStringLiteral("authenticate"));
    pugi::xml_node root = xml.document_element();
    SetAttrText(root, "user", username);
    SetAttrText(root, "password", password);
    SetAttr(root, "scope", QStringLiteral("24 hours"));
    authid.clear();
    if (!MessageQiv(QStringLiteral("authenticate"), 1, 1, 60)) {
        ShowErrorMessage(QStringLiteral("Failed authentication"));
        return false;
    }
    const pugi::xml_node reply = xml.first_child();
    if (!reply) {
        ShowErrorMessage(QStringLiteral("Unknown message [") + XmlText() + QLatin1Char(']'));
        return false;
    }
    if (GetAttrText(reply, "status").compare(QLatin1String("fail"), Qt::CaseInsensitive) == 0) {
        reason = GetAttrText(reply, "reason");
        return false;
    }
    authid = GetAttrText(reply, "id");
    return true;
}

QString TFQivP::QivGetConfigString(const QString &major, const QString &minor)
{
    InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = xml.document_element().append_child("getconfig");
    SetAttrText(e, "major", major);
    SetAttrText(e, "minor", minor);
    MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 60);
    for (pugi::xml_node n = xml.document_element(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && SameText(n.name(), "getconfig"))
            return GetAttrText(n, "result");
    return QString();
}

bool TFQivP::SendNote(int book, int bday, const QString &code, const QString &optr, double created, int driver,
                      const QString &text)
{
    // A link waiting for another request keeps that request's document:
    // nothing is built over it, and the note is refused at once.
    if (busy) {
        noteRefusal = LinkBusyReason();
        return false;
    }
    InitXML(QStringLiteral("notes"));
    pugi::xml_node root = xml.document_element();
    pugi::xml_node version = root.append_child("version");
    SetAttr(version, "version", "1.0");
    SetAttr(version, "id", "");
    pugi::xml_node n = root.append_child("notes");
    SetAttr(n, "command", driver > 0 ? "adddrivernote" : "add");
    SetAttrInt(n, "number", book);
    SetAttr(n, "date", DayNumberToDateAttr(bday));
    SetAttr(n, "time", DateTimeToAttr(created));
    SetAttrText(n, "optr", optr);
    SetAttrText(n, "code", code);
    if (driver > 0)
        SetAttrInt(n, "driver", driver);
    SetAttrText(n, "note", text);
    noteRefusal.clear();
    // Stored when the "notes" section comes back and refuses nothing: a
    // command "ERROR", or a lower-case `status` other than the module's own
    // "ok" (or "SUCCESS"), is a refusal, and so is a refusal word in an
    // upper-case STATUS beside it; a section without status took the note;
    // no section is a refusal.
    const TReplyJudgement j = SendAndJudge(*this, QStringLiteral("notes"), 60, 1, 1,
                                           TReplyTerms(TReplyContract::Section, "ok").ReadFrom("status"));
    if (!j)
        noteRefusal = j.reason;
    return j.ok;
}

QString NoteRefusalOf(const TFQivP *link)
{
    return link ? link->noteRefusal : NoReplyReason();
}

bool TFQivP::SaveFile(const QString &filename, pugi::xml_node data, QString *why)
{
    TFQivP *link = FQivP ? FQivP : this;
    // The element may live in the link's own request document, which the
    // reset below empties: copy it first.
    pugi::xml_document copy;
    if (data)
        copy.append_copy(data);
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node save = link->xml.document_element().append_child("xmlsave");
    SetAttrText(save, "filename", filename);
    if (copy.first_child())
        save.append_copy(copy.first_child());
    // Stored unless the server refuses it: a reply that came is taken as the
    // file stored, whatever STATUS it gives or leaves out; a STATUS with
    // another word, a command "ERROR" or no reply is said with its reason.
    const TReplyJudgement j =
        SendAndJudge(*link, QStringLiteral("qivpsmallfiles"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j && why)
        *why = j.reason;
    return j.ok;
}

bool TFQivP::LoadFile(const QString &filename, pugi::xml_node data, const QString &rootname, QString *failure)
{
    TFQivP *link = FQivP ? FQivP : this;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node load = link->xml.document_element().append_child("xmlload");
    SetAttrText(load, "filename", filename);
    if (!rootname.isEmpty())
        SetAttr(load, "rootname", rootname);
    if (failure)
        failure->clear();
    if (!link->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 60)) {
        if (failure)
            *failure = FailedRequestReason(link);
        return false;
    }
    const pugi::xml_node reply = GetFirstNode(QStringLiteral("xmlload"), link->xml.document_element());
    if (!reply)
        return false;
    if (data)
        data.append_copy(reply);
    return true;
}

bool TFQivP::SendFile(const QString &filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    // The size as 16 characters, right-aligned ("%16d"), then the bytes.
    sendbuf = QByteArray::number(bytes.size()).rightJustified(16, ' ') + bytes;
    hasSendbuf = true;
    send_buflen = int(sendbuf.size());
    const std::shared_ptr<bool> alive = m_alive;
    const bool ok = MessageQiv(QStringLiteral("qivpsavebinaryfiles"), 4, 1, 60);
    if (*alive) {
        sendbuf.clear();
        hasSendbuf = false;
        send_buflen = 0;
    }
    return ok;
}

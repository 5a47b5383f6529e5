#include "core/TFQivP.h"

#include "core/Globals.h"
#include "core/NulReferences.h"
#include "core/ReplyReader.h"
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
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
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
// The link takes a reply as it comes, wherever the event loop runs (its
// reader, core/ReplyReader.h); a reply that comes before the link looks for
// it waits in the connection's buffer. Past this the connection reads no
// more until the link takes some (the server's sending is held by the
// network meanwhile). It holds a header whole (64 KB at most) and reads a
// fast link's bytes in large steps.
constexpr qint64 kReadBufferBytes = qint64(1) << 20;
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

// One more request (or hold) keeps DespatchBusy set; one less clears it
// when it was the last.
void CountWaiting()
{
    ++gWaiting;
    DespatchBusy = true;
}

void UncountWaiting()
{
    --gWaiting;
    DespatchBusy = gWaiting > 0;
}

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

} // namespace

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
    if (m_counts)
        CountWaiting();
}

TDespatchBusyHold::~TDespatchBusyHold()
{
    if (m_counts)
        UncountWaiting();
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
        // The reply waited for is read as its bytes come, and ends as the
        // connection does, in whatever event loop runs then.
        QObject::connect(TCPSocket, &QIODevice::readyRead, TCPSocket, [this] { TakeReply(); });
        QObject::connect(TCPSocket, &QAbstractSocket::disconnected, TCPSocket, [this] { TakeReply(); });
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

// One request's wait for its reply. It lives while its caller waits (its
// Exchange holds it) and while the link serves it; a wait elsewhere (the
// list of the main thread's waits, a Cancel) reaches it only while both do.
struct TFQivP::Waiting
{
    Waiting(TFQivP &link, TReplyReader::Terms terms)
        : link(&link), alive(link.m_alive), reader(*link.TCPSocket, std::move(terms),
                                                   {link.xml, link.xmlActive, link.m_replyText}),
          counts(OnMainThread())
    {
        if (counts)
            CountWaiting();
    }
    ~Waiting() { Uncount(); }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;

    // DespatchBusy no longer held for this wait.
    void Uncount()
    {
        if (counts)
            UncountWaiting();
        counts = false;
    }

    TFQivP *link;
    std::weak_ptr<bool> alive;
    TReplyReader reader;
    // A file reply's progress while the despatcher waits for it.
    std::shared_ptr<TDownloadProgress> progress;
    bool counts;
    // A reply read whole, kept aside for its caller (who may be held in a
    // modal dialog's loop) while the link serves other requests: its
    // document, whether it is one, its text.
    pugi::xml_document reply;
    bool replyActive = false;
    QByteArray replyText;
};

std::vector<std::weak_ptr<TFQivP::Waiting>> &TFQivP::MainWaits()
{
    // Each request waiting on the main thread, outermost first: one begun
    // while another waits (another window's, on a link of its own, or on the
    // same link once the other's reply ended) runs inside the other's wait,
    // and comes after it here. The console's close ends them all at once,
    // wherever the event loop runs then (a modal dialog's own loop too).
    static std::vector<std::weak_ptr<Waiting>> waits;
    return waits;
}

void TFQivP::EndWaitingRequests()
{
    // Copied first: ending a wait runs no event loop, but the list must not
    // change under the walk all the same.
    const std::vector<std::weak_ptr<Waiting>> waits = MainWaits();
    for (const std::weak_ptr<Waiting> &w : waits)
        EndWait(w, ConsoleClosingReason());
}

void TFQivP::EndWait(const std::weak_ptr<Waiting> &waiting, const QString &reason)
{
    const std::shared_ptr<Waiting> w = waiting.lock();
    const std::shared_ptr<bool> alive = w ? w->alive.lock() : nullptr;
    if (!w || !alive || !*alive || w->reader.Ended())
        return;
    w->reader.End(reason);
    w->link->Conclude(*w);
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
    const bool result = Transact(timeout, CallBackProcedure, Data);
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
    return *alive;
}

void TFQivP::TakeReply()
{
    // Held here: the reply may end, and the link let it go, while it reads.
    const std::shared_ptr<Waiting> w = m_waiting;
    if (!w || w->reader.Ended() || !TCPSocket)
        return;
    w->reader.Take();
    if (w->reader.Ended())
        Conclude(*w);
    else
        ArmDeadline(w->reader.Deadline());
}

void TFQivP::ArmDeadline(const QDeadlineTimer &deadline)
{
    if (!m_deadlineTimer) {
        m_deadlineTimer = std::make_shared<QTimer>();
        m_deadlineTimer->setSingleShot(true);
        QObject::connect(m_deadlineTimer.get(), &QTimer::timeout, m_deadlineTimer.get(), [this] { TakeReply(); });
    }
    // A millisecond past it, so that the deadline has passed when it fires.
    const qint64 left = deadline.remainingTime();
    const qint64 wait = left < 0 ? 0 : qMin<qint64>(left + 1, std::numeric_limits<int>::max());
    m_deadlineTimer->start(int(wait));
}

void TFQivP::Conclude(Waiting &w)
{
    if (m_deadlineTimer)
        m_deadlineTimer->stop();
    // Its window goes as the reply ends, wherever its caller stands.
    w.progress.reset();
    if (w.reader.state() == TReplyReader::State::Read) {
        // Kept aside for the caller, who may be held in another loop (a modal
        // dialog opened meanwhile): the link is free for another request at
        // once, the dialog's own among them, and the caller gets the reply
        // back as its wait goes on. DespatchBusy stays held until then.
        if (m_waiting.get() != &w)
            return;
        w.reply = std::move(xml);
        xml.reset();
        w.replyActive = xmlActive;
        w.replyText = std::move(m_replyText);
        m_replyText.clear();
        m_waiting.reset();
        busy = false;
        return;
    }
    // A failed reply frees the link at once: its connection dropped where
    // the reply left it out of step (a request ended, cut short, too large,
    // too late: its rest is never read, and the next request goes on a new
    // connection), the link idle again even while its caller still waits
    // in a modal dialog's loop opened meanwhile.
    if (w.reader.DropsConnection())
        DropConnection();
    m_failure = w.reader.Failure();
    if (m_waiting.get() == &w) {
        m_waiting.reset();
        busy = false;
    }
    w.Uncount();
}

void TFQivP::SetLeastFileReplyRate(qint64 bytesPerSecond)
{
    m_leastFileRate = bytesPerSecond > 0 ? bytesPerSecond : kLeastFileReplyRate;
}

bool TFQivP::Transact(int timeout, const TPQivPCallBack &callback, void *callBackData)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The caller's window, frame or dialog, closed while the reply is
    // waited for, is deleted once the caller has returned, not under it.
    const TLoopWait loopWait;
    const bool read = Exchange(timeout);
    if (!*alive || !read)
        return false;
    // 9. The request's own callback (a request the link made while this
    // one's caller still waited brought its own), while the link is still
    // busy.
    if (callback)
        callback(callBackData, nullptr);
    return true;
}

bool TFQivP::Exchange(int timeout)
{
    Trace(__FILE__, __LINE__, QStringLiteral("Transact ") + module, 3);
    const std::shared_ptr<bool> alive = m_alive;
    // What this request alone brought for its reply: the link is free once
    // the reply has been read, and a request made then, while this one's
    // caller still waits, brings its own or none.
    TReplyIsAnswer isAnswer = std::exchange(m_isAnswer, nullptr);
    const QString what = std::exchange(m_what, QString());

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

    // 3. Wait, keeping the event loop running, while the reply is read as it
    // comes (its reader, TakeReply). The time-out bounds the whole reply,
    // header and body, from now: a reply still coming at its end (however
    // steadily its bytes drip) is none; only a file reply's body earns more
    // time as its bytes come (kLeastFileReplyRate).
    const bool toFile = outType >= 2 && outType <= 6;
    TReplyReader::Terms terms;
    terms.outType = outType;
    terms.keepsComments = m_readsFile;
    // The first reply read is the request's answer, unless the request must
    // be answered by what it sent and the reply answers another request:
    // then the next one, within the same time-out.
    terms.isAnswer = std::move(isAnswer);
    if (toFile)
        terms.file = ReplyFileName();
    terms.leastRate = m_leastFileRate;
    terms.deadline = QDeadlineTimer(qint64(qMax(1, timeout * 10)) * kPollMs);
    const auto waiting = std::make_shared<Waiting>(*this, std::move(terms));
    const bool mainThread = OnMainThread();
    // A file the despatcher waits for shows its progress once it has taken a
    // second, with Cancel, which ends the reply at once, wherever the event
    // loop runs then.
    if (toFile && mainThread) {
        waiting->progress = std::make_shared<TDownloadProgress>(what);
        waiting->reader.SetProgress(waiting->progress.get());
        const std::weak_ptr<Waiting> cancelled = waiting;
        waiting->progress->SetOnCancel([cancelled] { EndWait(cancelled, DownloadCancelledReason()); });
    }
    // Its place among the main thread's waits, gone as it returns.
    std::vector<std::weak_ptr<Waiting>> &waits = MainWaits();
    const size_t depth = waits.size();
    if (mainThread)
        waits.push_back(waiting);
    const auto placed = qScopeGuard([&waits, depth, mainThread] {
        if (mainThread && waits.size() > depth)
            waits.resize(depth);
    });
    m_waiting = waiting;
    for (;;) {
        TakeReply();
        if (waiting->reader.Ended())
            break;
        if (!Poll())
            return false;
    }
    if (waiting->reader.state() != TReplyReader::State::Read) {
        // Its own reason, whatever a request the link took meanwhile said.
        m_failure = waiting->reader.Failure();
        return false;
    }
    // The reply back in the link for its caller (and the callback), whatever
    // another request on the link did meanwhile.
    xml = std::move(waiting->reply);
    xmlActive = waiting->replyActive;
    m_replyText = std::move(waiting->replyText);
    m_failure.clear();
    busy = true;
    m_written = waiting->reader.Written();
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

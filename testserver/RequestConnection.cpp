/*
 * Reads requests off one socket and answers them one after another. Incoming bytes gather in
 * m_buffer; takeRequest cuts one whole request from it, and process logs it, runs its module and
 * builds the reply bytes, which writeReply sends at once or after a delay, or startDrip in
 * portions. m_busy is the gate between these: while a delayed or dripped reply is pending no
 * further request is taken, and finish must run to open it again. Scripted faults may replace,
 * cut, repeat or hold back a reply.
 */
#include "RequestConnection.h"

#include "Exchange.h"
#include "ModuleTable.h"
#include "NoStatusReplies.h"
#include "ServerContext.h"
#include "TestControl.h"
#include "Xml.h"

#include <QTimer>

#include <memory>
#include <utility>

namespace {

constexpr int kMaxHeaderLine = 16384;
constexpr qint64 kMaxBody = 512 * 1024 * 1024;

// End of the root element of XML text at the start of a mixed body, so the
// file bytes that follow can be told apart; -1 when no element closes.
qsizetype XmlEnd(const QByteArray &b)
{
    // In "<a><b/></a>" followed by file bytes, depth goes 1, 1, 0, and the result is 11, the index
    // just past the last '>'.
    int depth = 0;
    bool seenRoot = false;
    qsizetype i = 0;
    const qsizetype n = b.size();
    while (i < n) {
        if (b[i] != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA are skipped whole before the general '!' case below, since they may
        // contain '<' or '>' that are not markup.
        if (b.mid(i, 4) == "<!--") {
            const qsizetype e = b.indexOf("-->", i + 4);
            if (e < 0)
                return -1;
            i = e + 3;
            continue;
        }
        if (b.mid(i, 9) == "<![CDATA[") {
            const qsizetype e = b.indexOf("]]>", i + 9);
            if (e < 0)
                return -1;
            i = e + 3;
            continue;
        }
        // Without this skip "<?xml ...?>" would count as an opening tag, and depth would never
        // come back to 0.
        if (i + 1 < n && (b[i + 1] == '?' || b[i + 1] == '!')) {
            const qsizetype e = b.indexOf('>', i);
            if (e < 0)
                return -1;
            i = e + 1;
            continue;
        }
        const bool closing = i + 1 < n && b[i + 1] == '/';
        // Find the end of the tag, skipping quoted attribute values.
        qsizetype j = i + 1;
        // A '>' inside a quoted attribute value does not end the tag; `quote` holds the character
        // that must close the value.
        char quote = 0;
        while (j < n) {
            const char c = b[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++j;
        }
        if (j >= n)
            return -1;
        const bool selfClosing = b[j - 1] == '/';
        if (closing)
            --depth;
        else if (!selfClosing)
            ++depth;
        seenRoot = true;
        i = j + 1;
        if (seenRoot && depth == 0)
            return i;
    }
    return -1;
}

// Compares the name with its colon in any letter case, and the first match wins. A missing header
// and an empty one both give an empty result.
QByteArray HeaderValue(const QList<QByteArray> &lines, const char *name)
{
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &l : lines)
        if (l.size() >= prefix.size() && qstrnicmp(l.constData(), prefix.constData(), prefix.size()) == 0)
            return l.mid(prefix.size()).trimmed();
    return {};
}

} // namespace

// Defined here because m_own needs the complete Session type to delete it, and the header only
// declares that type.
RequestConnection::~RequestConnection() = default;

RequestConnection::RequestConnection(QTcpSocket *socket, ServerContext &server, Modules &modules)
    : m_socket(socket)
    , m_server(server)
    , m_modules(modules)
{
    connect(socket, &QTcpSocket::readyRead, this, &RequestConnection::readAvailable);
    // The socket deletes itself after the disconnect. RequestServer makes it the parent of this
    // object, so the connection goes with it.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void RequestConnection::readAvailable()
{
    m_buffer.append(m_socket->readAll());
    // One read may bring several requests. When process sets m_busy the loop stops and the rest
    // stays in m_buffer.
    while (!m_busy && takeRequest()) {
    }
}

// Parses from the start of m_buffer on each call and removes nothing until header and body are
// both there, so an incomplete request is simply parsed again when more bytes arrive. False means
// either incomplete or aborted.
bool RequestConnection::takeRequest()
{
    // Header: lines up to an empty line.
    QList<QByteArray> lines;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', pos);
        if (lf < 0) {
            if (m_buffer.size() - pos > kMaxHeaderLine)
                m_socket->abort();
            return false;
        }
        QByteArray line = m_buffer.mid(pos, lf - pos);
        pos = lf + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kMaxHeaderLine) {
            m_socket->abort();
            return false;
        }
        if (line.isEmpty()) {
            if (lines.isEmpty())
                continue; // stray blank line between requests
            break;
        }
        lines.append(line);
    }
    bool ok = false;
    const qint64 length = HeaderValue(lines, "Content-Length").toLongLong(&ok);
    // No Content-Length gives length 0, a request without a body; a value that is not a number, is
    // negative or exceeds kMaxBody ends the connection.
    if ((!ok && !HeaderValue(lines, "Content-Length").isEmpty()) || length < 0 || length > kMaxBody) {
        m_socket->abort();
        return false;
    }
    if (m_buffer.size() - pos < length)
        return false;

    Request request;
    // The second word of the first line, less its leading slashes, names the module: "/jobs" gives
    // "jobs".
    const QList<QByteArray> first = lines.first().split(' ');
    QByteArray path = first.size() > 1 ? first.at(1) : QByteArray();
    while (path.startsWith('/'))
        path.remove(0, 1);
    request.module = QString::fromLatin1(path);
    request.sessionId = QString::fromLatin1(HeaderValue(lines, "Session-ID"));
    request.contentType = ContentTypeIndex(QString::fromLatin1(HeaderValue(lines, "Content-Type")));
    if (request.contentType == 0)
        request.contentType = 1;
    request.responseType = ContentTypeIndex(QString::fromLatin1(HeaderValue(lines, "Response-Type")));
    if (request.responseType == 0)
        request.responseType = 1;
    request.body = m_buffer.mid(pos, length);
    m_buffer.remove(0, pos + length);

    const QByteArray &body = request.body;
    if (request.contentType == 4) {
        // "binary/data": the body is the upload itself, or XML text when the
        // console sends a document with that header.
        request.fileBytes = body;
        if (body.trimmed().startsWith('<'))
            request.xmlText = body;
    } else if (request.contentType >= 7) {
        // When no element closes, the whole body counts as XML text and there are no file bytes.
        // Otherwise just one line break after the XML is dropped, as further ones belong to the
        // file.
        qsizetype end = XmlEnd(body);
        if (end < 0)
            end = body.size();
        request.xmlText = body.left(end);
        if (body.mid(end, 2) == "\r\n")
            end += 2;
        else if (body.mid(end, 1) == "\n")
            end += 1;
        request.fileBytes = body.mid(end);
    } else {
        request.xmlText = body;
    }
    if (!request.xmlText.isEmpty())
        request.xmlOk = xml::Parse(request.xmlText, request.doc);
    // Null when no open session has this id. m_own, by contrast, is made at the first request and
    // kept for the connection's lifetime.
    request.session = m_server.session(request.sessionId);
    if (!m_own)
        m_own = std::make_unique<Session>();
    request.connection = m_own.get();

    process(request);
    return true;
}

void RequestConnection::process(Request &request)
{
    m_server.log.append(request);

    Reply reply;
    // Both are taken before the module runs, so a fault or delay that its handler scripts applies
    // to a later request.
    std::optional<Fault> fault = m_server.control.takeReplyFault(request.module);
    const double delay = m_server.control.takeDelay(request.module);

    // Under the other reply faults the module is not run, so the request changes nothing;
    // CloseMiddle needs the real reply in order to cut it.
    if (!fault || fault->kind == Fault::CloseMiddle) {
        if (Module *module = m_modules.find(request.module))
            module->handle(m_server, request, reply);
        else
            ErrorReply(request, reply, QStringLiteral("unknown module \"%1\"").arg(request.module));
    }

    if (reply.closeConnection && !fault) {
        // Emptying the buffer makes the loop in readAvailable end instead of taking requests that
        // were already received.
        m_buffer.clear();
        m_socket->abort();
        return;
    }

    QByteArray body;
    QByteArray type = ContentTypeText(1).toLatin1();
    if (fault && fault->kind == Fault::Reply) {
        body = fault->body;
    } else if (fault && fault->kind == Fault::NonXml) {
        body = fault->body;
        type = "text/plain";
    } else if (reply.isRaw) {
        body = reply.raw;
    } else if (reply.isFile) {
        body = reply.file;
        type = ContentTypeText(request.responseType).toLatin1();
    } else if (request.responseType >= 2 && request.responseType <= 6) {
        // A file was asked for but the module has none to give: an empty
        // reply, which the console takes as a failed request.
        body.clear();
    } else {
        DropDoneStatus(m_server, request.module, reply.doc);
        body = xml::Render(reply.doc);
    }

    QByteArray bytes;
    // Raw supplies the header as well as the body; the other kinds get the normal header around
    // theirs.
    if (fault && fault->kind == Fault::Raw) {
        bytes = fault->body;
    } else {
        bytes = "QivP/1.0 200 OK\n";
        bytes += "Content-Type: " + type + "\n";
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\n";
        bytes += "Connection: persistent\n\n";
        // Content-Length still gives the full size: for a body of 1000 bytes it says 1000 and 500
        // follow.
        if (fault && fault->kind == Fault::CloseMiddle)
            bytes += body.left(body.size() / 2);
        else
            bytes += body;
    }

    // A reply sent slowly: its header and the first bytes of its body at once,
    // the rest at a rate, or held until a test releases it.
    QStringList sections;
    for (pugi::xml_node n = request.doc.document_element().first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            sections << QString::fromUtf8(n.name());
    // A dripped reply returns here, so neither the delay nor a "twice" fault applies to it.
    if (const std::optional<Fault> drip = m_server.control.takeDrip(request.module, sections)) {
        startDrip(bytes, *drip);
        return;
    }

    // A reply sent twice: the copy follows at once, later, or just before the
    // connection's next reply.
    const std::optional<Fault> twice = m_server.control.takeTwice(request.module);
    // Captures by value, because the request and the locals of process are gone when a delayed
    // send runs.
    auto send = [this, bytes, fault, twice] {
        if (!m_copy.isEmpty() && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->write(std::exchange(m_copy, QByteArray()));
        writeReply(bytes, fault);
        if (!twice)
            return;
        // `next` takes precedence over `seconds`; a positive time such as 0.5 sends the copy after
        // 500 ms, without holding up other requests.
        if (twice->next)
            m_copy = bytes;
        else if (twice->seconds <= 0)
            writeReply(bytes, fault);
        else
            QTimer::singleShot(int(twice->seconds * 1000), this, [this, bytes, fault] { writeReply(bytes, fault); });
    };
    if (delay > 0) {
        m_busy = true;
        QTimer::singleShot(int(delay * 1000), this, [this, send] {
            send();
            finish();
        });
        return;
    }
    send();
}

// CloseBefore aborts with nothing of this reply written. CloseMiddle uses disconnectFromHost,
// which lets the written half go out first, where abort would discard it.
void RequestConnection::writeReply(const QByteArray &bytes, const std::optional<Fault> &fault)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (fault && fault->kind == Fault::CloseBefore) {
        m_socket->abort();
        return;
    }
    m_socket->write(bytes);
    if (fault && fault->kind == Fault::CloseMiddle) {
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
}

void RequestConnection::startDrip(const QByteArray &bytes, const Fault &drip)
{
    m_busy = true;
    const qsizetype headEnd = bytes.indexOf("\n\n");
    // The header always goes out whole: with 90 bytes of header and `first` 10, 100 bytes are sent
    // now. Raw bytes without a blank line have no header part, so just `first` bytes go.
    const qsizetype head = headEnd < 0 ? 0 : headEnd + 2;
    const qsizetype now = qsizetype(qMin<qint64>(bytes.size(), head + drip.first));
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(bytes.left(now));
    // The rest goes from a timer of the connection's, ten times a second,
    // until it is sent, the console has closed the connection or a test
    // dropped it; the requests that came meanwhile are read after it.
    auto *timer = new QTimer(this);
    // Counter values at the start; a later difference means a release or drop asked for during
    // this reply, so earlier ones have no effect.
    const int mark = m_server.control.releases();
    const int dropMark = m_server.control.drops();
    auto sent = std::make_shared<qsizetype>(now);
    QObject::connect(timer, &QTimer::timeout, this, [this, timer, bytes, sent, mark, dropMark, rate = drip.rate] {
        // A drop asked since the reply began: the connection closes where
        // the reply stands, as a server gone.
        if (m_server.control.drops() != dropMark && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->abort();
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            // deleteLater, because this code runs inside the timer's own signal.
            timer->deleteLater();
            timer->stop();
            finish();
            return;
        }
        qsizetype take = 0;
        // A rate of 0 or less holds the rest until a release, then sends it all. Otherwise each
        // tick sends a tenth of the rate: 500 gives 50 bytes, and 5 is raised to 1 so that the
        // reply still advances.
        if (rate <= 0)
            take = m_server.control.releases() != mark ? bytes.size() - *sent : 0;
        else
            take = qsizetype(qMin<qint64>(bytes.size() - *sent, qMax<qint64>(1, rate / 10)));
        if (take > 0) {
            m_socket->write(bytes.mid(*sent, take));
            *sent += take;
        }
        if (*sent >= bytes.size()) {
            timer->stop();
            timer->deleteLater();
            finish();
        }
    });
    timer->start(100);
}

// Reads again by itself, since requests already in m_buffer cause no new readyRead. The zero timer
// lets the calling handler return first.
void RequestConnection::finish()
{
    m_busy = false;
    // Requests that arrived while the late answer was pending.
    QTimer::singleShot(0, this, [this] {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            readAvailable();
    });
}

/*
 * Carries out one request and reply over a socket that lives only for the call. RunHeartbeat
 * connects, sends the text HeartbeatRequestText builds, reads the header for the body's length,
 * reads that many bytes and takes two attributes from the reply's XML. It uses blocking waits, so
 * the calling thread needs no event loop, and it shares nothing with other threads but the atomic
 * `stop` flag.
 */
#include "shell/Heartbeat.h"

#include "core/XmlHelpers.h"
#include "platform/Cp1252.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>

#include <pugixml.hpp>

#include <sstream>

namespace {

bool Stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Waits until the socket has data, in slices; false at the deadline, on a
// closed connection or when stopped.
bool WaitData(QTcpSocket &s, QElapsedTimer &clock, int limitMs, const std::atomic<bool> *stop)
{
    while (s.bytesAvailable() == 0) {
        if (Stopped(stop) || clock.elapsed() >= limitMs || s.state() != QAbstractSocket::ConnectedState)
            return false;
        // The slice shrinks near the deadline: with a limit of 10000 ms and 9900 gone, it waits
        // 100 ms, not 200.
        s.waitForReadyRead(int(std::min<qint64>(200, limitMs - clock.elapsed())));
    }
    return true;
}

} // namespace

QByteArray HeartbeatRequestText(const THeartbeatInputs &in)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    root.append_child("version");
    pugi::xml_node t = root.append_child("timecheck");
    t.append_attribute("command") = "TIMECHECK";
    t.append_attribute("user") = in.user.toUtf8().constData();
    t.append_attribute("ip") = in.ip.toUtf8().constData();
    std::ostringstream os;
    doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
    // pugixml writes UTF-8, so the text is converted before its size is taken; an accented letter
    // of two bytes becomes one, and a length counted earlier would be too large.
    const QByteArray xml = ToCp1252(QString::fromStdString(os.str()));
    QByteArray text;
    text += "POST /despatch QivP/1.0\n";
    text += "Content-Type: text/xml\n";
    // The extra 1 counts the line feed added after the XML: 80 bytes of XML are announced as 81.
    text += "Content-Length: " + QByteArray::number(xml.size() + 1) + "\n";
    text += "Response-Type: text/xml\n";
    text += "Session-ID: " + ToCp1252(in.session) + "\n";
    text += "Connection: persistent\n";
    text += "\n";
    text += xml;
    text += "\n";
    return text;
}

std::optional<THeartbeatResult> RunHeartbeat(const THeartbeatInputs &in, const std::atomic<bool> *stop)
{
    QTcpSocket s;
    QHostAddress address(in.server);
    if (address.isNull())
        s.connectToHost(in.server, quint16(in.port),  QIODevice::ReadWrite,
                        in.ipVersion == 6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
    else
        s.connectToHost(address, quint16(in.port));
    QElapsedTimer clock;
    clock.start();
    while (s.state() != QAbstractSocket::ConnectedState) {
        if (Stopped(stop) || clock.elapsed() > HeartbeatFirstDataMs || s.state() == QAbstractSocket::UnconnectedState)
            return std::nullopt;
        s.waitForConnected(200);
    }
    const QByteArray request = HeartbeatRequestText(in);
    if (s.write(request) != request.size())
        return std::nullopt;
    // write() only queues the bytes. They must have left before the clock restarts, so that
    // sending does not use up the time allowed for the reply.
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(1000) || Stopped(stop))
            return std::nullopt;

    clock.restart();
    if (!WaitData(s, clock, HeartbeatFirstDataMs, stop))
        return std::nullopt;
    // Header and body share this one clock: a header that took 4 s leaves the body 6 s of
    // HeartbeatRestMs.
    clock.restart();
    // Header lines up to an empty one.
    QByteArray header;
    QByteArray line;
    for (;;) {
        if (s.canReadLine()) {
            line = s.readLine();
            if (line.endsWith('\n'))
                line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                break;
            header += line;
            header += '\n';
            if (header.size() > 65536)
                return std::nullopt;
            continue;
        }
        // Bounds a single line that never ends, as the check above bounds many short ones.
        if (s.bytesAvailable() > 65536)
            return std::nullopt;
        s.waitForReadyRead(200);
        // A closed connection is no failure while a complete line is still buffered; the next turn
        // reads it.
        if (Stopped(stop) || clock.elapsed() >= HeartbeatRestMs
            || (s.state() != QAbstractSocket::ConnectedState && !s.canReadLine()))
            return std::nullopt;
    }
    const qsizetype at = header.indexOf("Content-Length: ");
    if (at < 0)
        return std::nullopt;
    // 16 is the length of "Content-Length: " with its space. No digits there leaves `digits`
    // empty, so the conversion fails and the beat gives no result.
    qsizetype p = at + 16;
    QByteArray digits;
    while (p < header.size() && header[p] >= '0' && header[p] <= '9')
        digits += header[p++];
    bool ok = false;
    const qint64 length = digits.toLongLong(&ok);
    if (!ok || length <= 0 || length > HeartbeatMaxBody)
        return std::nullopt;
    QByteArray body;
    while (body.size() < length) {
        // Asks only for the bytes still missing, so the body never grows past the announced
        // length.
        body += s.read(length - body.size());
        if (body.size() >= length)
            break;
        s.waitForReadyRead(200);
        if (Stopped(stop) || clock.elapsed() >= HeartbeatRestMs
            || (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0))
            return std::nullopt;
    }
    s.disconnectFromHost();
    const QByteArray utf8 = FromCp1252(body).toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())) || !doc.document_element())
        return std::nullopt;
    pugi::xml_node first = doc.document_element().first_child();
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    // A well-formed reply whose root holds no element still counts as a beat, with both values 0.
    THeartbeatResult r;
    if (first) {
        r.serverTime = GetAttrDateTime(first, "timecheck");
        r.newMail = GetAttrInt(first, "newmail");
    }
    return r;
}

QString FindWorkstationIP()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        if (i.flags() & QNetworkInterface::IsLoopBack)
            continue;
        // The system's order of interfaces decides, and IPv4 and IPv6 addresses are taken alike.
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (!a.isNull() && !a.isLoopback())
                return a.toString();
        }
    }
    return QString();
}

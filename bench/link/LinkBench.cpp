// Request round trips over loopback against the test server: the link's
// MessageQiv (build the document, send, wait, parse the reply, find the
// section) against a bare TCP client that writes the very same request bytes
// and reads the reply, in the same run. Prints both and their ratio.
//
//   link_bench [round trips]
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <cstdio>

namespace {

struct Case
{
    const char *name;
    QString module;
    std::function<void(TFQivP &)> build; // fills the request document
    QString section;                    // reply section to find
};

// The bytes the link sends for the current document of `link`.
QByteArray RequestBytes(TFQivP &link, const QString &module, TestServer &server)
{
    server.clearRequests();
    link.MessageQiv(module, 1, 1, 60);
    const auto sent = server.requests();
    const QByteArray body = sent.isEmpty() ? QByteArray() : sent.last().body;
    QByteArray head = "POST /" + module.toLatin1() + " QivP/1.0\n";
    head += "Content-Type: text/xml\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\n";
    head += "Response-Type: text/xml\n";
    head += "Connection: persistent\n\n";
    return head + body;
}

// One bare round trip: write, then read the header and Content-Length bytes.
bool BareRoundTrip(QTcpSocket &s, const QByteArray &request, QByteArray &buffer)
{
    s.write(request);
    buffer.clear();
    qsizetype headerEnd = -1;
    qint64 length = -1;
    for (;;) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(10000))
            return false;
        buffer += s.readAll();
        if (headerEnd < 0) {
            headerEnd = buffer.indexOf("\n\n");
            if (headerEnd < 0)
                continue;
            const qsizetype at = buffer.indexOf("Content-Length: ");
            length = 0;
            for (qsizetype i = at + 16; at >= 0 && i < headerEnd && buffer[i] >= '0' && buffer[i] <= '9'; ++i)
                length = length * 10 + (buffer[i] - '0');
            headerEnd += 2;
        }
        if (buffer.size() - headerEnd >= length)
            return true;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;

    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the test server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    ServerAddress = server.address();
    QivPPort = QString::number(server.requestPort());
    TFQivP link;
    FQivP = &link;

    // A server-held file of about 60 KB for the large reply.
    {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("qiv");
        for (int i = 0; i < 600; ++i) {
            pugi::xml_node r = root.append_child("suburb");
            SetAttrInt(r, "id", i);
            SetAttr(r, "name", QStringLiteral("Suburb number %1 of the demo site").arg(i));
            SetAttr(r, "postcode", QStringLiteral("4%1").arg(i, 3, 10, QLatin1Char('0')));
        }
        if (!link.SaveFile(QStringLiteral("bench.xml"), root)) {
            std::fprintf(stderr, "cannot store the benchmark file\n");
            return 1;
        }
    }

    const Case cases[] = {
        {"small reply (configuration string)", QStringLiteral("qivpconfig"),
         [](TFQivP &l) {
             l.InitXML(QStringLiteral("qiv"));
             pugi::xml_node e = l.xml.document_element().append_child("getconfig");
             SetAttrText(e, "major", QStringLiteral("first"));
             SetAttrText(e, "minor", QStringLiteral("bookno"));
         },
         QString()},
        {"60 KB reply (server-held file)", QStringLiteral("qivpsmallfiles"),
         [](TFQivP &l) {
             l.InitXML(QStringLiteral("qiv"));
             SetAttrText(l.xml.document_element().append_child("xmlload"), "filename", QStringLiteral("bench.xml"));
         },
         QStringLiteral("xmlload")},
    };

    std::printf("Request round trips over loopback, %d per case\n", rounds);
    for (const Case &c : cases) {
        c.build(link);
        const QByteArray request = RequestBytes(link, c.module, server);

        // Warm up both paths.
        QTcpSocket bare;
        bare.connectToHost(server.address(), server.requestPort());
        if (!bare.waitForConnected(5000))
            return 1;
        bare.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray buffer;
        for (int i = 0; i < 50; ++i) {
            BareRoundTrip(bare, request, buffer);
            c.build(link);
            link.MessageQiv(c.module, 1, 1, 60);
        }

        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rounds; ++i) {
            if (!BareRoundTrip(bare, request, buffer)) {
                std::fprintf(stderr, "bare round trip failed\n");
                return 1;
            }
        }
        const double bareUs = double(t.nsecsElapsed()) / 1000.0 / rounds;

        t.restart();
        for (int i = 0; i < rounds; ++i) {
            c.build(link);
            if (!link.MessageQiv(c.module, 1, 1, 60)) {
                std::fprintf(stderr, "link round trip failed\n");
                return 1;
            }
            if (!c.section.isEmpty() && !TFQivP::GetFirstNode(c.section, link.xml.document_element())) {
                std::fprintf(stderr, "reply section missing\n");
                return 1;
            }
        }
        const double linkUs = double(t.nsecsElapsed()) / 1000.0 / rounds;

        std::printf("%-36s request %5lld bytes, reply %6lld bytes\n", c.name, static_cast<long long>(request.size()),
                    static_cast<long long>(buffer.size()));
        std::printf("  bare TCP ping-pong : %9.1f us per round trip\n", bareUs);
        std::printf("  TFQivP::MessageQiv : %9.1f us per round trip\n", linkUs);
        std::printf("  ratio link / bare  : %9.2f\n", linkUs / bareUs);
    }
    FQivP = nullptr;
    return 0;
}

// Request round trips over loopback against the test server: the link's
// MessageQiv (send the document, wait, parse the reply, find the section)
// against a bare TCP client that sends the very same request, reads the
// reply and parses its body with pugixml (the least any client must do), in
// the same run. Both sides make their request the same way each round trip:
// the case builds the request document, and the bare side saves it as the
// request's bytes (checked once to be the bytes the link sends), as the link
// does. The two run in interleaved blocks of 100 round trips (which side goes
// first alternates), so that a change of the machine's load touches both
// alike; the measure is the median of the per-block ratios, with the best
// block of each side beside it.
//
// A last case reads a 10 MB reply body that is not XML (a server's error
// text, the size of a large file): the link against a bare client that reads
// the same bytes and nothing more, in interleaved blocks of a few round
// trips; and a 10 MB file reply, written by the link to a file of its
// request's own against the bare client writing the bytes it read beside
// its file and renaming them over it. LINK_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds
// to each of the link's round trips of those cases (to show their goals can
// fail).
//
//   link_bench [blocks per case] [case name to run alone, e.g. "small"]
#include "BenchGoals.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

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

// The request bytes of a document as the link frames them: the document
// saved without formatting or declaration, CR LF and LF, after the header.
// (ASCII documents without carriage returns only: what the cases build.)
class ByteWriter : public pugi::xml_writer
{
public:
    QByteArray *out = nullptr;
    void write(const void *data, size_t size) override
    {
        out->append(static_cast<const char *>(data), qsizetype(size));
    }
};

void RequestOf(const pugi::xml_document &doc, const QByteArray &module, QByteArray &body, QByteArray &out)
{
    body.clear();
    ByteWriter w;
    w.out = &body;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    body += "\r\n\n";
    out.clear();
    out += "POST /" + module + " QivP/1.0\nContent-Type: text/xml\nContent-Length: ";
    out += QByteArray::number(body.size());
    out += "\nResponse-Type: text/xml\nConnection: persistent\n\n";
    out += body;
}

// One bare round trip: write, read the header and Content-Length bytes, and
// parse the body. False when the exchange fails or the body is not XML.
bool BareRoundTrip(QTcpSocket &s, const QByteArray &request, QByteArray &buffer, pugi::xml_document &doc)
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
            break;
    }
    return length > 0 && doc.load_buffer(buffer.constData() + headerEnd, size_t(length)) && doc.document_element();
}

// One bare round trip that reads the reply's bytes and nothing more: write,
// read the header, then Content-Length bytes into a buffer of their own.
// False when the exchange fails.
bool BareRead(QTcpSocket &s, const QByteArray &request, QByteArray &head, QByteArray &body)
{
    s.write(request);
    head.clear();
    qint64 length = -1;
    while (length < 0) {
        if (!s.canReadLine() && !s.waitForReadyRead(10000))
            return false;
        while (s.canReadLine()) {
            const QByteArray line = s.readLine();
            if (line == "\n" || line == "\r\n") {
                const qsizetype at = head.indexOf("Content-Length: ");
                length = at < 0 ? 0 : head.mid(at + 16).split('\n').first().trimmed().toLongLong();
                break;
            }
            head += line;
        }
    }
    body = QByteArray(length, Qt::Uninitialized);
    qint64 have = 0;
    while (have < length) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(10000))
            return false;
        have += s.read(body.data() + have, length - have);
    }
    return length > 0;
}

void BusyWait(double ms)
{
    QElapsedTimer t;
    t.start();
    while (double(t.nsecsElapsed()) / 1e6 < ms) {
    }
}

// Runs `blocks` interleaved blocks of the two sides (which goes first
// alternates) and collects each side's time per round trip and their ratio;
// false (said) when a round trip failed.
bool Interleave(const char *name, int blocks, const std::function<double()> &bareBlock,
                const std::function<double()> &linkBlock, std::vector<double> &bare, std::vector<double> &link,
                std::vector<double> &ratios)
{
    for (int b = 0; b < blocks; ++b) {
        double x, y;
        if (b % 2 == 0) {
            x = bareBlock();
            y = linkBlock();
        } else {
            y = linkBlock();
            x = bareBlock();
        }
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "%s: a %s round trip failed\n", name, x < 0 ? "bare" : "link");
            return false;
        }
        bare.push_back(x);
        link.push_back(y);
        ratios.push_back(y / x);
    }
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Prints a large reply's case, in ms per round trip: its heading (with the
// busy wait planted, if any), each side's best and median block, and the
// block ratios' median and range; that median.
double PrintLargeCase(const QString &heading, double plantMs, const char *bareName, const char *linkName,
                      const std::vector<double> &bareMs, const std::vector<double> &linkMs,
                      const std::vector<double> &ratios)
{
    const double ratio = Median(ratios);
    std::printf("%s%s\n", qPrintable(heading),
                plantMs > 0 ? qPrintable(QStringLiteral(", %1 ms busy wait planted per link round trip").arg(plantMs))
                            : "");
    std::printf("  %-22s : best block %8.1f ms, median %8.1f ms per round trip\n", bareName,
                *std::min_element(bareMs.begin(), bareMs.end()), Median(bareMs));
    std::printf("  %-22s : best block %8.1f ms, median %8.1f ms per round trip\n", linkName,
                *std::min_element(linkMs.begin(), linkMs.end()), Median(linkMs));
    std::printf("  link / bare            : median of block ratios %.3f (from %.3f to %.3f)\n", ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return ratio;
}

constexpr int kBlock = 100;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int blocks = argc > 1 ? std::max(3, atoi(argv[1])) : 20;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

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
        for (int i = 0; i < 800; ++i) {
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
        {"small request", QStringLiteral("qivpconfig"),
         [](TFQivP &l) {
             l.InitXML(QStringLiteral("qiv"));
             pugi::xml_node e = l.xml.document_element().append_child("getconfig");
             SetAttrText(e, "major", QStringLiteral("first"));
             SetAttrText(e, "minor", QStringLiteral("bookno"));
         },
         QString()},
        {"60 KB reply", QStringLiteral("qivpsmallfiles"),
         [](TFQivP &l) {
             l.InitXML(QStringLiteral("qiv"));
             SetAttrText(l.xml.document_element().append_child("xmlload"), "filename", QStringLiteral("bench.xml"));
         },
         QStringLiteral("xmlload")},
    };

    std::printf("Request round trips over loopback: %d interleaved blocks of %d per side and case\n", blocks,
                kBlock);
    BenchGoals goals;
    for (const Case &c : cases) {
        if (!only.isEmpty() && !QString::fromLatin1(c.name).startsWith(only))
            continue;
        c.build(link);
        const QByteArray request = RequestBytes(link, c.module, server);

        QTcpSocket bare;
        bare.connectToHost(server.address(), server.requestPort());
        if (!bare.waitForConnected(5000))
            return 1;
        bare.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray buffer;
        pugi::xml_document parsed;
        const QByteArray moduleBytes = c.module.toLatin1();
        QByteArray madeBody, made;
        c.build(link);
        RequestOf(link.xml, moduleBytes, madeBody, made);
        if (made != request) {
            std::fprintf(stderr, "%s: the bare side would not send what the link sends\n", c.name);
            return 2;
        }

        auto bareBlock = [&]() -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kBlock; ++i) {
                c.build(link);
                RequestOf(link.xml, moduleBytes, madeBody, made);
                if (!BareRoundTrip(bare, made, buffer, parsed))
                    return -1;
            }
            return double(t.nsecsElapsed()) / 1000.0 / kBlock;
        };
        auto linkBlock = [&]() -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kBlock; ++i) {
                c.build(link);
                if (!link.MessageQiv(c.module, 1, 1, 60) || !link.xml.document_element())
                    return -1;
                if (!c.section.isEmpty() && !TFQivP::GetFirstNode(c.section, link.xml.document_element()))
                    return -1;
            }
            return double(t.nsecsElapsed()) / 1000.0 / kBlock;
        };

        // Warm up both paths.
        if (bareBlock() < 0 || linkBlock() < 0) {
            std::fprintf(stderr, "%s: a warm-up round trip failed\n", c.name);
            return 1;
        }
        std::vector<double> bareUs, linkUs, ratios;
        if (!Interleave(c.name, blocks, bareBlock, linkBlock, bareUs, linkUs, ratios))
            return 1;
        const double ratio = Median(ratios);
        std::printf("%-14s request %5lld bytes, reply %6lld bytes\n", c.name, static_cast<long long>(request.size()),
                    static_cast<long long>(buffer.size()));
        std::printf("  bare ping-pong + parse : best block %8.1f us, median %8.1f us per round trip\n",
                    *std::min_element(bareUs.begin(), bareUs.end()), Median(bareUs));
        std::printf("  TFQivP::MessageQiv     : best block %8.1f us, median %8.1f us per round trip\n",
                    *std::min_element(linkUs.begin(), linkUs.end()), Median(linkUs));
        std::printf("  link / bare            : median of block ratios %.3f (from %.3f to %.3f)\n", ratio,
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        goals.atMost(std::string(c.name) + ", link / (ping-pong + parse)", ratio, 1.1);
    }

    // A 10 MB reply body that is not XML, read by the link (MessageQiv: the
    // reply is read, found not to be XML and kept as text) and by the bare
    // client. The server answers every such request with it.
    if (only.isEmpty() || QStringLiteral("10 MB").startsWith(only)) {
        constexpr int kBigBlock = 4;
        const int bigBlocks = std::max(6, blocks / 2);
        const double plantMs = std::clamp(qEnvironmentVariable("LINK_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0);
        QString text;
        const QString line = QStringLiteral("Zoë's request could not be served: the service's error log follows, "
                                            "line after line & page after page\n");
        while (text.size() < 10 * 1024 * 1024)
            text += line;
        text.truncate(10 * 1024 * 1024);
        const int trips = (bigBlocks + 1) * kBigBlock * 2;
        if (!server.control(QStringLiteral("<nonxml module=\"qivpconfig\" count=\"%1\" body=\"%2\"/>")
                                .arg(trips)
                                .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("&#10;"))))) {
            std::fprintf(stderr, "10 MB body: cannot script the reply\n");
            return 1;
        }
        const QByteArray expected = ToCp1252(text);
        auto build = [&link]() {
            link.InitXML(QStringLiteral("qiv"));
            pugi::xml_node e = link.xml.document_element().append_child("getconfig");
            SetAttrText(e, "major", QStringLiteral("first"));
            SetAttrText(e, "minor", QStringLiteral("bookno"));
        };
        QTcpSocket bare;
        bare.connectToHost(server.address(), server.requestPort());
        if (!bare.waitForConnected(5000))
            return 1;
        bare.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray madeBody, made, head, body;
        auto bareBlock = [&]() -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kBigBlock; ++i) {
                build();
                RequestOf(link.xml, "qivpconfig", madeBody, made);
                if (!BareRead(bare, made, head, body) || body.size() != expected.size())
                    return -1;
            }
            return double(t.nsecsElapsed()) / 1e6 / kBigBlock;
        };
        auto linkBlock = [&]() -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kBigBlock; ++i) {
                build();
                if (!link.MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 60) || link.xmlActive)
                    return -1;
                if (plantMs > 0)
                    BusyWait(plantMs);
            }
            return double(t.nsecsElapsed()) / 1e6 / kBigBlock;
        };
        if (bareBlock() < 0 || linkBlock() < 0) {
            std::fprintf(stderr, "10 MB body: a warm-up round trip failed\n");
            return 1;
        }
        if (link.XmlText() != text) {
            std::fprintf(stderr, "10 MB body: the link did not keep the text\n");
            return 1;
        }
        std::vector<double> bareMs, linkMs, ratios;
        if (!Interleave("10 MB body", bigBlocks, bareBlock, linkBlock, bareMs, linkMs, ratios))
            return 1;
        const double ratio = PrintLargeCase(
            QStringLiteral("10 MB body     not XML, %1 interleaved blocks of %2 per side").arg(bigBlocks).arg(kBigBlock),
            plantMs, "bare read of the bytes", "TFQivP::MessageQiv", bareMs, linkMs, ratios);
        goals.atMost("10 MB body not XML, link / bare read", ratio, 1.2);
    }

    // A 10 MB file reply (a large photo or PDF, a share of the distance
    // grid): the link writes it to a file of its request's own
    // (MessageQivFile: the body written as it comes beside the file, its
    // progress told of each chunk, the file given its name once whole); the
    // bare client reads the same bytes, writes them beside its file and
    // renames them over it (the least a client that leaves no partial file
    // does). The server answers every such request with the same body.
    if (only.isEmpty() || QStringLiteral("10 MB file").startsWith(only)) {
        constexpr int kFileBlock = 4;
        const int fileBlocks = std::max(6, blocks / 2);
        const double plantMs = std::clamp(qEnvironmentVariable("LINK_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0);
        QTemporaryDir files;
        QString text;
        const QString line = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.\n");
        while (text.size() < 10 * 1024 * 1024)
            text += line;
        text.truncate(10 * 1024 * 1024);
        const int trips = (fileBlocks + 1) * kFileBlock * 2;
        if (!files.isValid()
            || !server.control(QStringLiteral("<nonxml module=\"qivpbinaryfiles\" count=\"%1\" body=\"%2\"/>")
                                   .arg(trips)
                                   .arg(QString(text).replace(QLatin1Char('\n'), QLatin1String("&#10;"))))) {
            std::fprintf(stderr, "10 MB file: cannot script the reply\n");
            return 1;
        }
        const QByteArray expected = text.toLatin1();
        auto build = [&link]() {
            link.InitXML(QStringLiteral("qiv"));
            SetAttrText(link.xml.document_element().append_child("loadimage"), "filename", QStringLiteral("big.bin"));
        };
        QTcpSocket bare;
        bare.connectToHost(server.address(), server.requestPort());
        if (!bare.waitForConnected(5000))
            return 1;
        bare.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QString bareFile = files.filePath(QStringLiteral("bare.bin"));
        const QString linkFile = files.filePath(QStringLiteral("link.bin"));
        QByteArray madeBody, made, head, body;
        auto bareBlock = [&]() -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kFileBlock; ++i) {
                build();
                RequestOf(link.xml, "qivpbinaryfiles", madeBody, made);
                if (!BareRead(bare, made, head, body) || body.size() != expected.size())
                    return -1;
                // Beside the file, then renamed over it, as a client that
                // leaves no partial file must.
                QFile out(bareFile + QStringLiteral(".part"));
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(body) != body.size())
                    return -1;
                out.close();
                if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(bareFile).constData()))
                    return -1;
            }
            return double(t.nsecsElapsed()) / 1e6 / kFileBlock;
        };
        auto linkBlock = [&]() -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kFileBlock; ++i) {
                build();
                QString file = linkFile;
                if (!link.MessageQivFile(QStringLiteral("qivpbinaryfiles"), 4, 60, file))
                    return -1;
                if (plantMs > 0)
                    BusyWait(plantMs);
            }
            return double(t.nsecsElapsed()) / 1e6 / kFileBlock;
        };
        if (bareBlock() < 0 || linkBlock() < 0) {
            std::fprintf(stderr, "10 MB file: a warm-up round trip failed\n");
            return 1;
        }
        QFile written(linkFile);
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != expected) {
            std::fprintf(stderr, "10 MB file: the link did not write the file whole\n");
            return 1;
        }
        std::vector<double> bareMs, linkMs, ratios;
        if (!Interleave("10 MB file", fileBlocks, bareBlock, linkBlock, bareMs, linkMs, ratios))
            return 1;
        const double ratio = PrintLargeCase(
            QStringLiteral("10 MB file     reply, %1 interleaved blocks of %2 per side").arg(fileBlocks).arg(kFileBlock),
            plantMs, "bare read and write", "TFQivP::MessageQivFile", bareMs, linkMs, ratios);
        goals.atMost("10 MB file reply, link / bare read and write", ratio, 1.2);
    }
    FQivP = nullptr;
    return goals.print();
}

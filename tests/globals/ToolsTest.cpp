#include "core/Globals.h"
#include "core/Tools.h"
#include "platform/MailHandOff.h"
#include "platform/MessageDialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <numbers>
#include <gtest/gtest.h>

TEST(Tools, CompassDirectionTable)
{
    // The rows sit on both sides of each sector edge: 22 is still North and 23 is North East, 336
    // is North West and 337 North again. The rows for -10 and 720 expect North, which is also what
    // wrapping them to 350 and 0 gives.
    const std::pair<int, const char *> cases[] = {
        {0, "North"},        {22, "North"},       {23, "North East"}, {67, "North East"},
        {68, "East"},        {112, "East"},       {113, "South East"}, {157, "South East"},
        {158, "South"},      {202, "South"},      {203, "South West"}, {247, "South West"},
        {248, "West"},       {292, "West"},       {293, "North West"}, {336, "North West"},
        {337, "North"},      {360, "North"},      {-10, "North"},      {720, "North"}};
    for (const auto &[bearing, name] : cases)
        EXPECT_EQ(CompassDirection(bearing), name) << bearing;
}

TEST(Tools, GreatCircleDistanceKilometresMilesAndEqualPoints)
{
    // The flag chooses the unit of the result: kilometres when false, miles when true.
    UsaSettings = false;
    EXPECT_NEAR(GreatCircleDistance(-33.8688, 151.2093, -37.8136, 144.9631), 713.4, 0.1);
    EXPECT_NEAR(GreatCircleDistance(-33.8688, 151.2093, -33.8688, 151.2093), 0.0, 1e-9);
    // Points whose cosine sum rounds above 1 still give a number, not NaN.
    for (double lat : {-37.8136, 12.3456789, 89.9999, 0.0001}) {
        const double d = GreatCircleDistance(lat, 144.9631, lat, 144.9631);
        EXPECT_FALSE(std::isnan(d)) << lat;
        // The tolerance is wider than the 1e-9 above because an arc cosine near 1 magnifies
        // rounding: a sum short of 1 by 1.1e-16 gives about 1.5e-8 radians, or roughly 1e-4 km on
        // this radius.
        EXPECT_NEAR(d, 0.0, 1e-3) << lat;
    }
    // Opposite points on the equator are half a circumference apart, about 20015 km, which pins
    // the earth radius at 6371 km.
    EXPECT_NEAR(GreatCircleDistance(0, 0, 0, 180), std::numbers::pi * 6371.0, 1e-6);
    UsaSettings = true;
    EXPECT_NEAR(GreatCircleDistance(-33.8688, 151.2093, -37.8136, 144.9631), 443.0, 0.1);
    UsaSettings = false;
}

TEST(Tools, BasisUnitAndStopTimeTexts)
{
    struct Case { const char *code; const char *au; const char *us; };
    // Only D, KM and W change with the setting. Codes are matched in upper case, so "w" gives an
    // empty text like an unknown code.
    const Case cases[] = {{"$", "val", "val"},   {"D", "km", "mi"},     {"KM", "km", "mi"},
                          {"G", "gms", "gms"},   {"H", "min", "min"},   {"M", "min", "min"},
                          {"T", "min", "min"},   {"P", "pcs", "pcs"},   {"V", "vol", "vol"},
                          {"W", "kgs", "lbs"},   {"w", "", ""},         {"E", "", ""},
                          {"F", "", ""},         {"", "", ""}};
    for (const Case &c : cases) {
        UsaSettings = false;
        EXPECT_EQ(BasisUnitText(c.code), c.au) << c.code;
        UsaSettings = true;
        EXPECT_EQ(BasisUnitText(c.code), c.us) << c.code;
    }
    UsaSettings = false;

    // Arrive and leave codes match in mixed case, with or without their PU or DRP ending. A code
    // with no caption, such as "pod", comes back unchanged.
    const std::pair<const char *, const char *> stops[] = {
        {"arrive", "Arrive Stop"}, {"ArrivePU", "Arrive Stop"}, {"ARRIVEDRP", "Arrive Stop"},
        {"leave", "Leave Stop"},   {"LeavePu", "Leave Stop"},   {"leavedrp", "Leave Stop"},
        {"Accept", "Accept Job"},  {"complete", "Complete Job"}, {"pod", "pod"}, {"", ""}};
    for (const auto &[code, caption] : stops)
        EXPECT_EQ(StopTimeTypeText(code), caption) << code;
}

TEST(Tools, LatLongText)
{
    EXPECT_EQ(LatLongText("Stop", -33.8688, 151.2093), "Stop -33.868800 151.209300");
    // A zero in either coordinate counts as no position and empties the whole text, the label
    // included.
    EXPECT_EQ(LatLongText("Stop", 0, 151.2093), "");
    EXPECT_EQ(LatLongText("Stop", -33.8688, 0), "");
}

TEST(Tools, ProxyText)
{
    QString host;
    int port = 0;
    EXPECT_TRUE(ParseProxyText("http=proxyhost:8080 https=proxyhost:8443", "http", host, port));
    EXPECT_EQ(host, "proxyhost");
    EXPECT_EQ(port, 8080);
    // With the https entry first, a search that merely looked for "http" would stop at the wrong
    // entry and return secure:8443.
    EXPECT_TRUE(ParseProxyText("https=secure:8443 http=plain:3128", "http", host, port));
    EXPECT_EQ(host, "plain");
    EXPECT_EQ(port, 3128);
    EXPECT_TRUE(ParseProxyText("http=proxyhost:8080", "http", host, port));
    EXPECT_EQ(port, 8080);
    EXPECT_FALSE(ParseProxyText("https=proxyhost:8443", "http", host, port));
    // An entry needs a numeric port to count, so a missing port and a word in its place both fail.
    EXPECT_FALSE(ParseProxyText("http=proxyhost", "http", host, port));
    EXPECT_FALSE(ParseProxyText("http=proxyhost:port", "http", host, port));
}

TEST(Tools, SystemProxyFollowsTheEnvironment)
{
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://proxy.example:3128");
    // Starting from a filled-in proxy shows that the call overwrites the old host and port, and
    // below that it clears them when the variable is gone.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, "old", 1);
    ApplySystemProxy(proxy);
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), "proxy.example");
    EXPECT_EQ(proxy.port(), 3128);
    qunsetenv("http_proxy");
    ApplySystemProxy(proxy);
    EXPECT_EQ(proxy.type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(proxy.hostName(), "");
    if (!saved.isEmpty())
        qputenv("http_proxy", saved);
}

TEST(Tools, AnimateFormWidthNarrowsAndWidens)
{
    QWidget w;
    w.resize(833, 200);
    // The current width decides the direction: 833 goes to 503, and 503 goes back to 833. The
    // width is read straight after the call, so the change must be finished when the function
    // returns.
    AnimateFormWidth(&w, 503, 833);
    EXPECT_EQ(w.width(), 503);
    AnimateFormWidth(&w, 503, 833);   // already narrow: widens
    EXPECT_EQ(w.width(), 833);
    // Passes as long as a null widget does not crash the call.
    AnimateFormWidth(nullptr, 1, 2);
}

TEST(Tools, ProgramFolderWritableLeavesNothingBehind)
{
    const QDir dir(QCoreApplication::applicationDirPath());
    // Compares names beginning with "$" before and after, so a probe file of that pattern left in
    // the program folder fails the test.
    const QStringList before = dir.entryList({"$*"});
    EXPECT_TRUE(ProgramFolderWritable());
    EXPECT_EQ(dir.entryList({"$*"}), before);
}

TEST(Tools, SendMapiMailHandsOverAndReportsFailures)
{
    QList<MailMessage> sent;
    int result = 0;
    // The handler holds references to the locals sent and result, so assigning result changes its
    // next answer. The previous handler must be back before those locals go out of scope.
    MailHandler previous = SetMailHandler([&](const MailMessage &m) {
        sent.append(m);
        return result;
    });
    {
        ScriptedMessageAnswerer answerer;
        EXPECT_EQ(SendMapiMail("Job 12", "Body", "", "ops@example.com", "", "cust@example.com", ""), 0);
        EXPECT_EQ(answerer.count(), 0);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].senderName, "ops@example.com");      // name falls back to the address
        EXPECT_EQ(sent[0].recipientName, "cust@example.com");

        for (int code : {-1, 1}) {
            result = code;
            EXPECT_EQ(SendMapiMail("s", "b", "", "", "", "", ""), code);
            EXPECT_EQ(answerer.last().kind, MsgKind::Error);
            EXPECT_EQ(answerer.last().buttons, MsgButtons::Ok);
            // The error text already ends in a full stop and the message adds another, hence the
            // two dots in the literals below.
            EXPECT_EQ(answerer.last().text, "Error Sending Mail: " + MapiErrorText(code) + ".");
        }
        // No mail program on the workstation is said as such, not as an unknown error.
        EXPECT_EQ(answerer.messages().at(0).text,
                  "Error Sending Mail: There is no mail program on this workstation to take the message; "
                  "no message was sent..");
        EXPECT_EQ(answerer.messages().at(1).text,
                  "Error Sending Mail: The user canceled the process; no message was sent..");
    }
    SetMailHandler(previous);
    EXPECT_EQ(MapiErrorText(0), "MAPISendMail successfully sent the message.");
    EXPECT_EQ(MapiErrorText(4), "MAPISendMail failed with an unknown error code.");
    EXPECT_EQ(MapiErrorText(21).left(20), "A recipient matched ");
}

namespace {

// A JPEG of width w and height h carrying the EXIF orientation `orientation`.
QByteArray jpegWithOrientation(int w, int h, int orientation)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // The lengths are given explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);             // big-endian header, first IFD at 8
    tiff += QByteArray("\0\x01", 2);                     // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);   // orientation, SHORT, count 1
    // The value field is four bytes wide and a big-endian SHORT fills its first two, so the
    // orientation is followed by two bytes of padding.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray("\0\0", 2);
    tiff += QByteArray("\0\0\0\0", 4);                   // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
    const int len = app1.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(len >> 8);
    segment += char(len & 0xFF);
    segment += app1;
    // The segment goes directly after the two-byte start-of-image marker.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

TEST(Tools, LoadImageOrientedTurnsPhotosUpright)
{
    QTemporaryDir dir;
    const QString turned = dir.filePath("turned.jpg");
    const QString plain = dir.filePath("plain.jpg");
    {
        // The inner scope closes the file, so its bytes are on disk before the image is loaded.
        QFile f(turned);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpegWithOrientation(40, 20, 6));
    }
    ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(plain));

    QLabel label;
    LoadImageOriented(turned, &label);
    // Orientation 6 asks for a quarter turn, so the stored 40 by 20 is shown as 20 by 40.
    EXPECT_EQ(label.pixmap().size(), QSize(20, 40));   // turned a quarter
    LoadImageOriented(plain, &label);
    EXPECT_EQ(label.pixmap().size(), QSize(40, 20));
    LoadImageOriented(dir.filePath("missing.jpg"), &label);   // unreadable: unchanged
    EXPECT_EQ(label.pixmap().size(), QSize(40, 20));
}

// The full driver record against the demo site: opened from the driver
// details window's button, its labels, the additional-information grid, the
// two photos (the later entry wins, the secondary one turned by its
// orientation tag), replacing a photo (upload first, then the old one's
// delete; every refusal keeps the photo) and the driver's device from the
// device service on the web port. The orientation table and the small
// system number are checked on their own.
#include "DriverDetailsFixture.h"
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "core/ConfigLists.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/WebHosts.h"
#include "model/TdriverDetails.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/driverdetails/TFDriverFullDetails.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <pugixml.hpp>

// Google Test finds this printer by argument-dependent lookup, so it must sit in the namespace
// that holds QString, which these macros open when Qt is built with one. With it, a failed
// comparison prints readable quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The test server's device-service account (testserver/web/DeviceService.cpp).
const char *const ServiceUser = "dsv";
const char *const ServicePassword = "dsv20461";
// Shared by Posts() and by the server controls that fail, delay or replace a reply, so the
// requests counted are those the controls act on.
const char *const ListPath = "/ios/maintain/list.php";

// Encodes in memory. JPEG is lossy even at this quality, so tests compare decoded pixels through
// Near() and not for equality.
QByteArray JpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The JPEG with an EXIF block whose orientation tag (274) holds `orientation`.
QByteArray WithOrientation(const QByteArray &jpeg, int orientation)
{
    // The lengths are passed explicitly here and below because the literals contain zero bytes, at
    // which a plain C string would end.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                      // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);    // 274, SHORT, count 1
    // The two-byte value goes high byte first, to match the big-endian header. The two zero bytes
    // after it fill the entry's four-byte value field.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');                          // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker. Here the tiff part is
    // 26 bytes and the payload 32, so the length is 34, written as 0x00 0x22.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    // The first two bytes of a JPEG are its start marker. The new segment goes straight after
    // them, and the rest of the picture follows unchanged.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// Four coloured quarters of different sizes: every turn and mirror differs.
QImage Quarters()
{
    // Twice as wide as high, so a quarter turn also shows in the size: 64x32 becomes 32x64.
    QImage image(64, 32, QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // The lower half adds 2 to the index and the right half adds 1. Pixel (40, 20) gives 2 + 1 =
    // 3, yellow; the top-left quarter is red, the top-right green and the bottom-left blue.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, colours[(y >= 16 ? 2 : 0) + (x >= 32 ? 1 : 0)]);
    return image;
}

// The orientation table: the turn (clockwise) and the mirror applied after it.
QImage ByTheTable(const QImage &source, int orientation)
{
    struct Turn {
        int degrees;
        bool mirror;
    };
    // Orientation 1 and values outside the table keep this default, so the picture comes back as
    // it was.
    Turn t{0, false};
    switch (orientation) {
    case 2: t = {0, true}; break;
    case 3: t = {180, false}; break;
    case 4: t = {180, true}; break;
    case 5: t = {90, true}; break;
    case 6: t = {90, false}; break;
    case 7: t = {270, true}; break;
    case 8: t = {270, false}; break;
    default: break;
    }
    // The turn must come before the mirror. For 5, a clockwise quarter turn puts red top-right and
    // the left-right mirror brings it back top-left, with blue now top-right. Mirroring first
    // would give the result of 7 instead.
    QImage out = source.transformed(QTransform().rotate(t.degrees));
    return t.mirror ? out.mirrored(true, false) : out;
}

// The tolerance absorbs JPEG colour drift. Any two of the four quarter colours differ by 255 in at
// least one channel, so a wrong quarter still fails.
bool Near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 && qAbs(a.blue() - b.blue()) < 60;
}

// Reads an attribute from the root element or, if the root lacks it, from the root's first child;
// it looks no deeper. A missing attribute gives "<absent>", which keeps it apart from one that is
// present but empty.
QString Attr(const QString &text, const char *name)
{
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    pugi::xml_node n = doc.document_element();
    // pugixml's null nodes and attributes can be queried without harm, so text without a root or a
    // child falls through to "<absent>".
    if (n && !n.attribute(name))
        n = n.first_child();
    const pugi::xml_attribute a = n.attribute(name);
    return a ? QString::fromUtf8(a.value()) : QStringLiteral("<absent>");
}

// Adds the device service to the driver details fixture. The host, the credentials and
// DisableMobile live outside the fixture object, so a test may change them freely but TearDown has
// to put them back for the next one.
class DriverFullDetailsServerTest : public DriverDetailsServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function leaves just that function. The wrapper stops
        // this SetUp as well, before it uses a server that may not have started.
        ASSERT_NO_FATAL_FAILURE(DriverDetailsServerTest::SetUp());
        WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
        SetCredentials(QString::fromLatin1(ServiceUser), QString::fromLatin1(ServicePassword));
    }
    void TearDown() override
    {
        // Google Test runs TearDown after a failed test body too, so a case that stopped halfway
        // does not pass its setting on to the next test.
        DisableMobile = false;
        WebServiceHost.clear();
        SetCredentials(QString(), QString());
        DriverDetailsServerTest::TearDown();
    }
    // Empty text is written as a value, not skipped; the cases without a user or a password depend
    // on that. The assertion leaves this function alone, so a caller carries on after a failure.
    static void SetCredentials(const QString &user, const QString &password)
    {
        TRegistry reg(RegistryRoot);
        ASSERT_TRUE(reg.OpenKey(WorkstationKey(), true));
        reg.WriteString(QStringLiteral("DeviceServiceUser"), user);
        reg.WriteString(QStringLiteral("DeviceServicePassword"), password);
    }
    // The record of a driver as its entry fills it, shown (not modal, so
    // the test stays the outermost event loop) until the device lookup is
    // done, then driven and closed.
    void Record(int drno, const std::function<void(TFDriverFullDetails &)> &drive, bool waitForDevice = true)
    {
        // Each call builds its own window and destroys it on return, so nothing that `drive` keeps
        // may refer to the window afterwards.
        TFDriverFullDetails w(drno);
        w.FormShow();
        w.show();
        // If this or the wait below fails, Record returns without calling `drive`, and the test
        // that called it continues.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (waitForDevice) {
            // The counter also rises when a lookup fails or finds no device, so the failure cases
            // can wait on it. With DisableMobile it stays at 0, and such a caller must pass false
            // for waitForDevice or the wait runs out.
            ASSERT_TRUE(WaitFor([&] { return w.mobileLoads > 0; }));
        }
        drive(w);
        w.close();
    }
    QList<TestServer::Logged> Posts()
    {
        return WebRequestsTo(*server, QLatin1String(ListPath));
    }
    // The order is that of the expected lists: the unit id, the version, the release and the
    // configuration's name.
    static QStringList DeviceLabels(const TFDriverFullDetails &w)
    {
        return {w.DriverPhoneType->text(), w.DriverPhoneVersion->text(), w.DriverPhoneRelease->text(),
                w.DriverPhoneConfig->text()};
    }
};

} // namespace

TEST(DriverFullDetailsRules, SystemNumberOnlyWhenItAddsToTheShownNumber)
{
    // The expected text is drNumber padded to four digits. It is blank if it equals drno or if
    // despnono is 0: "42" gives "0042", "0003" gives nothing, and "12" with despnono 0 gives
    // nothing although "0012" would differ. The case with 5 and 7 shows that the digits come from
    // drNumber.
    struct Case {
        const char *drno;
        int despnono, drNumber;
        const char *expected;
    } const cases[] = {
        {"0001", 1, 1, ""},       // the same text as the number shown
        {"42", 42, 42, "0042"},
        {"7", 5, 7, "0007"},
        {"0003", 0, 3, ""},       // no display number
        {"12", 0, 12, ""},
    };
    for (const Case &c : cases) {
        TdriverDetails dd;
        dd.drno = c.drno;
        dd.despnono = c.despnono;
        dd.drNumber = c.drNumber;
        EXPECT_EQ(TFDriverFullDetails::SystemNumberText(dd), QLatin1String(c.expected)) << c.drno;
    }
}

TEST(DriverFullDetailsRules, OrientationTagTurnsAndMirrorsThePhotoByTheTable)
{
    QTemporaryDir dir;
    const QImage source = Quarters();
    // One encoding serves all the files, so they differ in nothing but the tag.
    const QByteArray plain = JpegBytes(source);
    // 0 and 9: values outside the table change nothing; -1: no tag at all.
    for (int orientation : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(orientation);
        const QString file = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(orientation < 0 ? plain : WithOrientation(plain, orientation));
        // Closing writes out what is still buffered; the file is read back by name on the next
        // line.
        f.close();
        const QImage shown = TFDriverFullDetails::OrientedImage(file);
        const QImage expected = ByTheTable(source, orientation);
        // Fatal, because the sample points below are computed from the expected size and could lie
        // outside a picture of another shape.
        ASSERT_EQ(shown.size(), expected.size());
        // The middle of each quarter of the result.
        for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
            // In an unturned 64x32 picture (0.25, 0.75) is pixel (16, 24); in a turned 32x64 one
            // it is (8, 48). Both lie well inside a quarter, away from the edges where JPEG blurs
            // the colours.
            const QPoint p(int(at.x() * expected.width()), int(at.y() * expected.height()));
            EXPECT_TRUE(Near(shown.pixelColor(p), expected.pixelColor(p)))
                << p.x() << "," << p.y() << " " << shown.pixelColor(p).name().toStdString() << " expected "
                << expected.pixelColor(p).name().toStdString();
        }
    }
    // 6 is a quarter turn clockwise: the top-left quarter ends top-right.
    const QImage six = ByTheTable(source, 6);
    // These lines test the reference function itself with fixed values, so a mistake made both
    // there and in the window's code would still be noticed.
    EXPECT_EQ(six.size(), QSize(32, 64));
    EXPECT_EQ(six.pixelColor(24, 8), QColor(Qt::red));
    // A file that does not exist gives a null image.
    EXPECT_TRUE(TFDriverFullDetails::OrientedImage(dir.filePath(QStringLiteral("none.jpg"))).isNull());
}

TEST_F(DriverFullDetailsServerTest, ShowsTheRecordItsAdditionalInformationPhotosAndDevice)
{
    const QString folder = TFDriverFullDetails::PhotoFolder();
    // Must stop the test before the removal below: QDir takes an empty path as the current
    // directory, which would then be deleted with all it holds.
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Qiv.exe.") + ClientCode + QLatin1Char('/')));
    // Photos kept from an earlier run would satisfy the file checks further down, so the folder
    // has to be gone before the window loads anything.
    QDir(folder).removeRecursively();
    Record(3, [&](TFDriverFullDetails &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Drivers Full Details"));
        EXPECT_EQ(w.drNumber->text(), QStringLiteral("0003"));
        // Blank because driver 3 is already shown as "0003", the same text as the padded number.
        EXPECT_EQ(w.drSystemNo->text(), QString());
        EXPECT_EQ(w.drName->text(), QString(DriverListHandler->GetDriverDetails(3)->drname));
        EXPECT_EQ(w.drBName->text(), QStringLiteral("Olivia Chen Transport"));
        EXPECT_EQ(w.DriverMobile->text(), QStringLiteral("0403 051 087"));
        EXPECT_EQ(w.DriverMake->text(), QStringLiteral("Isuzu"));
        EXPECT_EQ(w.drFinished->text(), DateTextBlank(DriverListHandler->GetDriverDetails(3)->drfinish));
        // Without this, the comparison above would also pass if both sides were blank.
        EXPECT_FALSE(w.drFinished->text().isEmpty());

        // The grid: headings then their lines, in the server's order.
        struct Line {
            bool title;
            const char *a, *b;
        } const lines[] = {
            {true, "Licences and Tickets", ""},
            {false, "Forklift", "LF-20931, expires 03/2028"},
            {false, "Dangerous Goods", "DG-4471 (classes 2, 3 and 8), expires 11/2027"},
            {false, "White Card", "WC-88310"},
            {true, "Emergency Contact", ""},
            {false, "Name", "Daniel Chen (partner)"},
            {false, "Phone", "0411 222 333"},
            {true, "Induction", ""},
            {false, "Acme Warehousing",
             "Completed 14/02/2025 - site rules, forklift lanes, loading dock 3 procedures and after-hours gate codes"},
            {false, "Port Melbourne", "Completed 02/09/2025"},
        };
        // Fatal, as is the row count check, because the loop below indexes both by the expected
        // lines.
        ASSERT_EQ(w.ol.size(), std::size(lines));
        QAbstractItemModel *m = w.grid->model();
        ASSERT_EQ(m->rowCount(), int(std::size(lines)));
        const QFont heading = TDriverAddInfoModel::HeadingFont(w.grid->font());
        EXPECT_TRUE(heading.bold());
        EXPECT_DOUBLE_EQ(heading.pointSizeF(), w.grid->font().pointSizeF() + 1);
        for (int r = 0; r < int(std::size(lines)); ++r) {
            SCOPED_TRACE(r);
            const Line &l = lines[r];
            EXPECT_EQ(w.ol[size_t(r)].title, l.title);
            if (l.title) {
                EXPECT_EQ(m->index(r, 0).data().toString(), QLatin1String(l.a));
                // A heading has its text in column 0 and spans all three columns. An ordinary line
                // leaves column 0 empty, as an indent, and puts its name and text in columns 1 and
                // 2.
                EXPECT_EQ(w.grid->columnSpan(r, 0), 3);
                EXPECT_EQ(m->index(r, 0).data(Qt::FontRole).value<QFont>(), heading);
            } else {
                EXPECT_EQ(m->index(r, 0).data().toString(), QString());
                EXPECT_EQ(m->index(r, 1).data().toString(), QLatin1String(l.a));
                EXPECT_EQ(m->index(r, 2).data().toString(), QLatin1String(l.b));
                EXPECT_EQ(w.grid->columnSpan(r, 0), 1);
                // No font of its own means that the view draws the line in the grid's font.
                EXPECT_FALSE(m->index(r, 1).data(Qt::FontRole).isValid());
            }
        }
        EXPECT_EQ(w.grid->columnWidth(0), 100);

        // Photos: the later of the two main photos; the secondary one is
        // stored turned and shown upright (orientation 6).
        EXPECT_EQ(w.drPhoto_id, 16402);
        EXPECT_EQ(w.drSecondaryPhoto_id, 16401);
        EXPECT_EQ(w.drSecondaryPhoto_filename, QStringLiteral("3_driversecondaryphoto.jpg"));
        // Index 0 is the main photo and 1 the secondary. Orientation 6 swaps width and height, so
        // the secondary one would measure 300x240 if its tag were ignored.
        EXPECT_EQ(w.photos[0].size(), QSize(240, 300));
        EXPECT_EQ(w.photos[1].size(), QSize(240, 300));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("3_driverphoto.jpg")));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("3_driversecondaryphoto.jpg")));
        EXPECT_FALSE(w.Image1->pixmap().isNull());
        EXPECT_FALSE(w.Image2->pixmap().isNull());

        // The device of driver 3 on the service.
        EXPECT_EQ(DeviceLabels(w), (QStringList{QStringLiteral("IOS-4F21A0"), QStringLiteral("4.2.1"),
                                                QStringLiteral("Store"), IosConfigNameByFile(QStringLiteral("driver_standard.cfg"))}));
        // The check above gets its expected name from the same lookup function; this one pins the
        // text itself, so an empty or wrong lookup cannot pass.
        EXPECT_EQ(w.DriverPhoneConfig->text(), QStringLiteral("Standard Driver"));
        SaveGrab(&w, QStringLiteral("driver-full-details"));
        ExpectReadable(&w, QStringLiteral("driver-full-details"));
    });
    const auto info = Sent(QStringLiteral("qivpsmallfiles"), QStringLiteral("driveraddinfo"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(Attr(info[0].text, "drno"), QStringLiteral("3"));
    const auto posts = Posts();
    ASSERT_EQ(posts.size(), 1);
    // The list is compared in order, so company has to be sent before drno.
    EXPECT_EQ(posts[0].fields, (QList<QPair<QString, QString>>{{"company", "7"}, {"drno", "3"}}));
}

TEST_F(DriverFullDetailsServerTest, TheDetailsWindowsButtonOpensTheRecordOfItsDriver)
{
    // Keeps the device lookup out of this test, which is about the button, the dialog and its
    // stored size.
    DisableMobile = true;
    TFDriverDetails *details = Open(3);
    ASSERT_TRUE(details);
    int drno = 0;
    size_t lines = 0;
    QSize size;
    {
        // Has to be in place before the click below, because opening a modal window blocks that
        // click until the window closes. The values are copied out here since the window is gone
        // by the time they are checked.
        DialogRun<TFDriverFullDetails> run([&](TFDriverFullDetails &w) {
            drno = w.drno;
            lines = w.ol.size();
            EXPECT_TRUE(w.isModal());
            w.resize(1100, 700);
            // Lets the resize take effect. The size is then read back and not assumed to be
            // 1100x700, as the window system may adjust it.
            QCoreApplication::processEvents();
            size = w.size();
            // Closing is part of the script: without it the click that opened the dialog would not
            // return.
            QTest::mouseClick(w.CloseButton, Qt::LeftButton);
        });
        QTest::mouseClick(details->BtnCompleteInfo, Qt::LeftButton);
    }
    EXPECT_EQ(drno, 3);
    EXPECT_EQ(lines, 10u);
    // The window's size is kept for the next showing.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                                QStringLiteral("\\FDriverFullDetails"),
                            false));
    // A missing value becomes 0 and fails the comparison.
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("FDriverFullDetailsWidth")).value_or(0), size.width());
    EXPECT_EQ(reg.TryReadInteger(QStringLiteral("FDriverFullDetailsHeight")).value_or(0), size.height());
    // The window is built but not shown, so the stored size has to be applied by the constructor.
    EXPECT_EQ(TFDriverFullDetails(3).size(), size);
}

TEST_F(DriverFullDetailsServerTest, ReplacingAPhotoUploadsFirstAndDeletesTheOldOneOnlyThen)
{
    QTemporaryDir dir;
    // Smaller than the stored 240x300 photos, so the size check after an upload proves that the
    // new picture is the one shown.
    QImage face(120, 150, QImage::Format_RGB32);
    face.fill(QColor(30, 120, 60));
    const QByteArray jpeg = JpegBytes(face);
    // Pads a valid JPEG with zero bytes up to exactly `size`; a smaller size leaves it whole.
    // Decoders ignore bytes after the end of the picture, so the padded file still opens. The file
    // is closed when the lambda returns, before the window reads it.
    auto make = [&](const QString &name, qint64 size) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        QByteArray bytes = jpeg;
        if (size > bytes.size())
            bytes += QByteArray(int(size - bytes.size()), '\0');
        f.write(bytes);
        return f.fileName();
    };
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QString uploaded = QStringLiteral("File uploaded successfully");
    struct Case {
        int button;           // 0 main, 1 secondary
        QString chosen;       // empty: the dialog is cancelled
        QString box;          // the one box shown (empty: none)
        bool sent;            // an upload reached the server
        int deleted;          // the id deleted after it (0: none)
        const char *refusal = nullptr;
    };
    // The size limit is inclusive: 5000000 bytes are sent and 5000001 refused. photo.png holds
    // JPEG data, so its name alone gets it refused, while .JPG and .jpeg are accepted. The order
    // matters because one window runs all the cases: the refusals come first and must leave 16402
    // in place for Largest.JPG to delete.
    const Case cases[] = {
        {0, QString(), QString(), false, 0},
        {0, make(QStringLiteral("photo.png"), 100), QStringLiteral("You must select a JPG file"), false, 0},
        {0, missing, QStringLiteral("Failed to open file\r") + missing, false, 0},
        {0, make(QStringLiteral("big.jpg"), 5000001),
         QStringLiteral("Maximum file size is 5 meg,\r\rPlease scale the image smaller to be below this limit"), false,
         0},
        {0, make(QStringLiteral("refused.jpg"), 0), QStringLiteral("Failed to send file\rrefused.jpg\r\ndisk full"), true, 0,
         "disk full"},
        {0, make(QStringLiteral("Largest.JPG"), 5000000), uploaded, true, 16402},
        {1, make(QStringLiteral("second.jpeg"), 0), uploaded, true, 16401},
    };
    Record(3, [&](TFDriverFullDetails &w) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.chosen.toStdString());
            if (c.refusal) {
                // Set just before the click it is meant for. The cases after it expect their
                // uploads to be taken, so the refusal must not last beyond one upload.
                ASSERT_TRUE(server->control(
                    QStringLiteral("<refuse module=\"adddriverdocument\" element=\"sig\" reason=\"%1\"/>").arg(c.refusal)));
            }
            const int before[2] = {w.drPhoto_id, w.drSecondaryPhoto_id};
            // Leaves only this case's exchanges in the log, which is read as an ordered list
            // below.
            server->clearRequests();
            QStringList boxes;
            bool ownDisabled = false, otherEnabled = false;
            QPushButton *own = c.button == 0 ? w.Button2 : w.Button3;
            QPushButton *other = c.button == 0 ? w.Button3 : w.Button2;
            // The answerer runs while the click is still being handled, the one moment when the
            // button states during the work can be sampled. It refers to locals of this pass, so
            // the previous answerer is put back before they go out of scope.
            const MessageAnswerer previous = SetMessageAnswerer([&](const MessageRequest &m) {
                boxes << m.text;
                ownDisabled = !own->isEnabled();
                otherEnabled = other->isEnabled();
                return MsgResult::Ok;
            });
            ScriptedFileAnswerer files;
            // An empty optional stands for a cancelled file dialog.
            files.push(c.chosen.isEmpty() ? std::optional<QString>() : std::optional<QString>(c.chosen));
            QTest::mouseClick(own, Qt::LeftButton);
            SetMessageAnswerer(previous);
            EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
            // A cancelled choice shows no box, so the button states were not sampled.
            if (!boxes.isEmpty()) {
                EXPECT_TRUE(ownDisabled);
                EXPECT_TRUE(otherEnabled);
            }
            EXPECT_TRUE(own->isEnabled());
            // The exchanges in order: the upload, then (only after a taken
            // upload) the old photo's delete.
            QStringList order;
            for (const auto &l : server->requests()) {
                if (l.module == QLatin1String("adddriverdocument")) {
                    order << QStringLiteral("upload");
                    EXPECT_EQ(l.contentType, 8);
                    EXPECT_EQ(Attr(l.text, "filename"),
                              c.button == 0 ? QStringLiteral("3_driverphoto.jpg") : QStringLiteral("3_driversecondaryphoto.jpg"));
                    EXPECT_EQ(Attr(l.text, "drno"), QStringLiteral("3"));
                    EXPECT_EQ(Attr(l.text, "photo"), QStringLiteral("true"));
                    // The stored name comes before the driver.
                    const qsizetype name = l.text.indexOf(QLatin1String(" filename=")), driver = l.text.indexOf(QLatin1String(" drno="));
                    EXPECT_GE(name, 0);
                    EXPECT_LT(name, driver);
                } else if (l.text.contains(QLatin1String("driverfiledelete"))) {
                    order << QStringLiteral("delete ") + Attr(l.text, "id");
                }
            }
            QStringList expected;
            if (c.sent)
                expected << QStringLiteral("upload");
            if (c.deleted)
                expected << QStringLiteral("delete %1").arg(c.deleted);
            EXPECT_EQ(order, expected);
            const int now = c.button == 0 ? w.drPhoto_id : w.drSecondaryPhoto_id;
            if (c.deleted) {
                // 16402 is the higher of the two original ids, so a greater one must belong to the
                // newly stored photo.
                EXPECT_GT(now, 16402);
                EXPECT_EQ(w.photos[c.button].size(), face.size());
                EXPECT_TRUE(server->query(QStringLiteral("SELECT id FROM driverdocs WHERE id = %1").arg(c.deleted)).isEmpty());
            } else {
                EXPECT_EQ(now, before[c.button]);
                // After a refusal the window keeps its id and the row is still in the database.
                EXPECT_EQ(server->query(QStringLiteral("SELECT id FROM driverdocs WHERE id = %1").arg(before[c.button])).size(), 1);
            }
        }
    });
    // A driver without a main photo: the upload alone, no delete.
    server->clearRequests();
    Record(2, [&](TFDriverFullDetails &w) {
        // An id of 0 means that there is no photo, and so nothing to delete after the upload.
        EXPECT_EQ(w.drPhoto_id, 0);
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        ScriptedFileAnswerer files{make(QStringLiteral("first.jpg"), 0)};
        QTest::mouseClick(w.Button2, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{uploaded});
        EXPECT_GT(w.drPhoto_id, 0);
    });
    EXPECT_EQ(server->requests(QStringLiteral("adddriverdocument")).size(), 1);
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("driverfiledelete")).isEmpty());
}

TEST_F(DriverFullDetailsServerTest, DeviceDetailsFromTheServiceAndItsFailures)
{
    // The window gives this one text for each failure below, be it a 503, a refused password or
    // missing credentials, so it says little about the real cause.
    const QString failed = QStringLiteral("Could not resolve host for http://127.0.0.1:%1, request failed, could not load "
                                          "mobile information")
                               .arg(server->webPort());
    const QStringList none{QString(), QString(), QString(), QString()};
    const QStringList alans{QStringLiteral("IOS-4F21A0"), QStringLiteral("4.2.1"), QStringLiteral("Store"),
                            QStringLiteral("Standard Driver")};
    struct Case {
        const char *name;
        int drno;
        std::function<void()> setUp;
        QStringList labels;
        QString box;
        int posts;
    };
    const QString path = QString::fromLatin1(ListPath);
    // A failed request is tried once more, so a lasting failure makes two posts and still one box.
    // Missing credentials fail before anything is sent: a box but no post. A reply that is not
    // XML, or a driver without a device, leaves the labels blank without a box.
    const Case cases[] = {
        {"filled", 3, [] {}, alans, QString(), 1},
        {"driver without a device", 1, [] {}, none, QString(), 1},
        {"disabled", 3, [] { DisableMobile = true; }, none, QString(), 0},
        {"one failure is tried again", 3,
         [&] { server->control(QStringLiteral("<webfail path=\"%1\" how=\"503\"/>").arg(path)); }, alans, QString(), 2},
        {"both attempts fail", 3,
         [&] { server->control(QStringLiteral("<webfail path=\"%1\" how=\"503\" count=\"2\"/>").arg(path)); }, none,
         failed, 2},
        {"refused password", 3, [] { SetCredentials(QString::fromLatin1(ServiceUser), QStringLiteral("wrong")); },
         none, failed, 2},
        {"no user", 3, [] { SetCredentials(QString(), QString::fromLatin1(ServicePassword)); }, none, failed, 0},
        {"no password", 3, [] { SetCredentials(QString::fromLatin1(ServiceUser), QString()); }, none, failed, 0},
        // A reply without the XML declaration keeps its root.
        {"no declaration", 3,
         [&] {
             // The device of driver 12 is passed over, and of the two for driver 3 the first one
             // wins, so X-3b must not appear.
             server->control(QStringLiteral("<webreply path=\"%1\"><devices><device driverNumber=\"12\" unitid=\"X-12\"/>"
                                            "<device driverNumber=\"3\" unitid=\"X-3\" version=\"5.0\" flavor=\"Beta\" "
                                            "configfile=\"driver_freight.cfg\"/><device driverNumber=\"3\" "
                                            "unitid=\"X-3b\"/></devices></webreply>")
                                 .arg(path));
         },
         {QStringLiteral("X-3"), QStringLiteral("5.0"), QStringLiteral("Beta"),
          IosConfigNameByFile(QStringLiteral("driver_freight.cfg"))},
         QString(), 1},
        {"not XML", 3,
         [&] { server->control(QStringLiteral("<webreply path=\"%1\">service down</webreply>").arg(path)); }, none,
         QString(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults come first and then the case's own setup, so that a leftover server
        // control, a wrong password or DisableMobile from the case before cannot reach this one.
        server->control(QStringLiteral("<reset/>"));
        SetCredentials(QString::fromLatin1(ServiceUser), QString::fromLatin1(ServicePassword));
        DisableMobile = false;
        c.setUp();
        // Comes after the setup, so the posts counted at the end belong to this case.
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        Record(c.drno, [&](TFDriverFullDetails &w) {
            if (DisableMobile) {
                // The lookup's time has come (its timer has fired, however
                // late): it looked nothing up.
                ASSERT_TRUE(WaitFor([&] { return !w.loadMobileDetailsTimer->isActive(); }));
                EXPECT_EQ(w.mobileLoads, 0);
            }
            EXPECT_EQ(DeviceLabels(w), c.labels);
            // The flag has to be cleared after a failure too; while it is set, the timer merely
            // restarts itself and no further lookup would begin.
            EXPECT_FALSE(w.loadingMobileInfoFlag);
        }, !DisableMobile);
        EXPECT_EQ(answers.texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(Posts().size(), c.posts);
    }
}

TEST_F(DriverFullDetailsServerTest, OneDeviceRequestAtATime)
{
    Record(3, [&](TFDriverFullDetails &w) {
        // The lookup made on opening has finished with one post, the starting point for the counts
        // below.
        ASSERT_EQ(Posts().size(), 1);
        // A slow answer; the timer fires while the request waits: it only
        // starts itself again, and the next request follows the answer.
        server->control(QStringLiteral("<webdelay path=\"%1\" ms=\"600\"/>").arg(QLatin1String(ListPath)));
        // Starting values that the checks below reject, so the test fails if the step in between
        // did not run.
        int postsMeanwhile = -1;
        bool flagMeanwhile = false;
        // The timer fires once the server holds the second request, which
        // it answers 600 ms after it came.
        StepWhen meanwhile([&] { return Posts().size() >= 2; }, [&] {
            flagMeanwhile = w.loadingMobileInfoFlag;
            w.loadMobileDetailsTimerTimer();
            postsMeanwhile = int(Posts().size());
        });
        // Returns once the delayed answer is in, but handles events while it waits; that is how
        // the step above can call the same handler a second time inside this call.
        w.loadMobileDetailsTimerTimer();
        EXPECT_TRUE(flagMeanwhile);
        // The inner call sent nothing: the two posts are the one made on opening and the one still
        // waiting.
        EXPECT_EQ(postsMeanwhile, 2);
        EXPECT_EQ(w.mobileLoads, 2);
        // The inner call left the timer running. It fires after the answer and makes the third
        // lookup, which in turn leaves the timer stopped.
        EXPECT_TRUE(w.loadMobileDetailsTimer->isActive());
        EXPECT_TRUE(WaitFor([&] { return w.mobileLoads == 3; }));
        EXPECT_EQ(Posts().size(), 3);
        EXPECT_FALSE(w.loadMobileDetailsTimer->isActive());
    });
}

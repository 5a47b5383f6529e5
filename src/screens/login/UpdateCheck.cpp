/*
 * Asks an update server for a newer version and, on request, downloads it, replaces the program's
 * file and starts the new one. VersionCheck reads the settings into Server, fetches version.xml
 * without blocking and keeps a newer offer in LastOffer. UpdateClick later walks the files of
 * LastOffer, fetching each through the modal TFFileDownload and checking it before SwapProgram
 * moves the program in. The check therefore has to come before the update, which works from that
 * shared state. The ".old" file left by a swap tells the next start that an update took place.
 */
#include "screens/login/UpdateCheck.h"

#include "core/Globals.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "screens/login/TFLogin.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include "platform/MessageDialog.h"
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <pugixml.hpp>

namespace {

bool NameIs(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A missing attribute reads as an empty string, because pugixml hands back an empty value for it.
QString Attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// Surrounding blanks are dropped before the conversion: " 12 " gives 12, while "1.2" or a missing
// attribute gives 0.
int Number(const pugi::xml_node &n, const char *name)
{
    bool ok = false;
    const int v = Attr(n, name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// Finds the first application named Qiv, then its first platform that suits the build, and
// collects that platform's files. Each early return leaves found false, even when the version
// numbers have already been filled in, so callers have to test found first.
TVersionOffer ReadVersionFile(const QByteArray &text, bool cpu64)
{
    TVersionOffer offer;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return offer;
    pugi::xml_node n = FirstElement(doc);
    // The version wrapper is optional: without it the search starts at the top element itself and
    // goes on through its siblings.
    if (n && NameIs(n, "version"))
        n = FirstElement(n);
    for (; n; n = n.next_sibling())
        if (n.type() == pugi::node_element && NameIs(n, "application")
            && Attr(n, "name").compare(QLatin1String("Qiv"), Qt::CaseInsensitive) == 0)
            break;
    if (!n)
        return offer;
    offer.major = Number(n, "major");
    offer.minor = Number(n, "minor");
    offer.build = Number(n, "build");
    offer.description = Attr(n, "description");
    pugi::xml_node platform = n.first_child();
    // The comparison works both ways: a 64-bit build takes the first platform with cpu "64", a
    // 32-bit build the first one with any other value or no cpu attribute at all.
    for (; platform; platform = platform.next_sibling())
        if (platform.type() == pugi::node_element && (Attr(platform, "cpu") == QLatin1String("64")) == cpu64)
            break;
    if (!platform)
        return offer;
    for (pugi::xml_node f = platform.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element)
            continue;
        TQivdownloadfile file;
        file.filename = Attr(f, "filename");
        if (f.attribute("actualfilename"))
            file.actualfilename = Attr(f, "actualfilename");
        file.filesize = Attr(f, "filesize").trimmed().toLongLong();
        offer.files.append(file);
    }
    offer.found = true;
    return offer;
}

// A lower field counts only when those above it are equal: 2.1.0 is newer than 2.0.900, and an
// identical version is not newer.
bool OfferIsNewer(const TVersionOffer &offer, const TFileVersion &running)
{
    if (offer.major != running.major)
        return offer.major > running.major;
    if (offer.minor != running.minor)
        return offer.minor > running.minor;
    return offer.build > running.release;
}

// The precisions pad with zeros, so 3, 4 and 7 give "Version 3.04.007 available".
QString OfferText(const TVersionOffer &offer)
{
    return QString::asprintf("Version %d.%.2d.%.3d available", offer.major, offer.minor, offer.build);
}

// At 01:02:03 the count is 3723, so version.xml becomes "/version.xml?3723" and the address of a
// file changes from one second to the next.
QString UpdatePath(const QString &file, int secondsSinceMidnight)
{
    return QStringLiteral("/%1?%2").arg(file).arg(secondsSinceMidnight);
}

std::function<QString()> UpdateProgramPath = [] { return QCoreApplication::applicationFilePath(); };
std::function<bool(const QString &, const QStringList &, const QString &)> StartUpdatedProgram =
    [](const QString &program, const QStringList &arguments, const QString &folder) {
        // A detached process outlives this one, which lets the new program go on after the old one
        // ends.
        return QProcess::startDetached(program, arguments, folder);
    };

namespace {

// The update server of the last check, and what it offered.
struct TUpdateServer {
    // Filled by VersionCheck and read by UpdateRequest, so downloads go to the same server as the
    // check that offered them.
    QString server;
    QString user;
    QString password;
} Server;
// Emptied at the start of a check and set only when a newer version was found.
TVersionOffer LastOffer;

const char *const DownloadFailedText = "Update failed, update file was not downloaded correctly";
const char *const ReplaceFailedText = "Update failed, the program could not be replaced";

QNetworkRequest UpdateRequest(const QString &file)
{
    const QTime t = LocalNow().time();
    const QUrl url(QStringLiteral("http://") + Server.server
                   + UpdatePath(file, t.hour() * 3600 + t.minute() * 60 + t.second()));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization",
                         "Basic " + (Server.user + QLatin1Char(':') + Server.password).toUtf8().toBase64());
    return request;
}

} // namespace

TFFileDownload::TFFileDownload(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FFileDownload"));
    setFixedSize(411, 202);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 160));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto label = [this](const QString &text, const QRect &at, int points) {
        auto *l = new QLabel(text, this);
        l->setGeometry(at);
        QFont f(QStringLiteral("Tahoma"));
        f.setPointSize(points);
        f.setBold(true);
        l->setFont(f);
        l->setWordWrap(true);
        return l;
    };
    Label1 = label(QStringLiteral("Downloading Updates"), QRect(16, 12, 380, 26), 14);
    Label2 = label(QString(), QRect(16, 48, 380, 20), 9);
    Label3 = label(QStringLiteral("In this update"), QRect(16, 84, 380, 20), 9);
    Label4 = label(QString(), QRect(16, 106, 380, 84), 9);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFFileDownload::Timer1Timer);
    // Measures silence, not total time: each chunk received restarts it. When it expires, the
    // abort makes the reply emit finished with an error, so cleanup goes through the same handler
    // as other failures.
    m_stall = new QTimer(this);
    m_stall->setInterval(60000);
    m_stall->setSingleShot(true);
    connect(m_stall, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
}

TFFileDownload::~TFFileDownload()
{
    // The file has no Qt parent, so it is deleted by hand; it is still null if the window closes
    // before Timer1 fires.
    delete m_file;
}

void TFFileDownload::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // The download starts from a timer, not from here, so that the window can be painted first.
    Timer1->start();
}

// The total is the size announced in the version file, not the one the reply reports: 1500000 of
// 6000000 bytes shows "Downloaded 1.5mb of 6.0mb".
void TFFileDownload::IdHTTPWork(qint64 received)
{
    Label2->setText(QString::asprintf("Downloaded %.1fmb of %.1fmb", double(received) / 1000000.0,
                                      double(filesize) / 1000000.0));
}

// Opens the ".part" file, sends the request and leaves the rest to the reply's signals, which
// append the data and finally close the dialog with accept or reject.
void TFFileDownload::Timer1Timer()
{
    Timer1->stop();
    m_file = new QFile(QDir::current().filePath(filename + QStringLiteral(".part")));
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reject();
        return;
    }
    auto *manager = new QNetworkAccessManager(this);
    QNetworkProxy proxy;
    ApplySystemProxy(proxy);
    manager->setProxy(proxy);
    m_reply = manager->get(UpdateRequest(filename));
    m_stall->start();
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Writing each chunk as it arrives keeps the whole download from piling up in memory.
        m_file->write(m_reply->readAll());
        m_stall->start();
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) { IdHTTPWork(received); });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        m_stall->stop();
        // Picks up data still buffered in the reply. The file is then closed, which flushes it,
        // before accept lets the caller measure its size.
        m_file->write(m_reply->readAll());
        m_file->close();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Having no network error is not enough: a reply with another status, such as 204, counts
        // as failed too.
        const bool ok = m_reply->error() == QNetworkReply::NoError && status == 200;
        m_reply->deleteLater();
        // Cleared so that the stall handler can't abort a reply that is already due for deletion.
        m_reply = nullptr;
        if (ok) {
            accept();
        } else {
            QFile::remove(m_file->fileName());
            reject();
        }
    });
}

// Blocks in exec until the download ends. An empty description also clears the "In this update"
// heading, which would otherwise stand over nothing.
bool DownloadFile(const QString &fileName, qint64 fileSize, const QString &description)
{
    TFFileDownload window(QApplication::activeWindow());
    window.filename = fileName;
    window.filesize = fileSize;
    if (description.isEmpty()) {
        window.Label3->clear();
        window.Label4->clear();
    } else {
        window.Label4->setText(description);
    }
    window.Label2->setText(QStringLiteral("Downloading ") + QFileInfo(UpdateProgramPath()).fileName());
    return window.exec() == QDialog::Accepted;
}

namespace {

// The names come from the version file and are joined to the current folder, so anything that
// could lead out of it, such as "../qiv" or "a\b", is refused.
bool IsBareName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool IsElf(const QString &path)
{
    QFile f(path);
    // The literal is split because the hex escape would otherwise take the E as a further digit. A
    // file shorter than four bytes yields fewer bytes and does not match.
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("\x7f" "ELF", 4);
}

// Moves the new program in: a copy beside the old one under a temporary name
// (works across file systems) with the old one's permissions, the old one to
// "<program>.old", the copy to the program's name; any failure puts the old
// program back.
bool SwapProgram(const QString &downloaded, const QString &program)
{
    const QString temp = program + QStringLiteral(".new");
    const QString old = program + QStringLiteral(".old");
    // QFile::copy does not overwrite, so a copy left by an interrupted attempt would make this one
    // fail.
    QFile::remove(temp);
    if (!QFile::copy(downloaded, temp))
        return false;
    // A freshly downloaded file normally lacks the execute permission, without which the new
    // program could not be started.
    QFile::setPermissions(temp, QFile::permissions(program));
    // QFile::rename does not replace an existing file either, so an earlier backup has to go
    // first.
    QFile::remove(old);
    if (!QFile::rename(program, old)) {
        QFile::remove(temp);
        return false;
    }
    if (!QFile::rename(temp, program)) {
        QFile::rename(old, program);
        QFile::remove(temp);
        return false;
    }
    QFile::remove(downloaded);
    return true;
}

// Handles the files in order and stops at the first that fails. Only when all have been fetched
// and checked is the program itself replaced and started and the log-in window closed.
void UpdateClick(TFLogin *window)
{
    window->btnUpdate->setEnabled(false);
    const QString program = UpdateProgramPath();
    const QString programName = QFileInfo(program).fileName();
    QString executable;
    for (const TQivdownloadfile &file : LastOffer.files) {
        if (!IsBareName(file.filename)) {
            ShowErrorMessage(QString::fromLatin1(DownloadFailedText));
            window->btnUpdate->hide();
            return;
        }
        if (!DownloadFile(file.filename, file.filesize, LastOffer.description)) {
            window->btnUpdate->hide();
            return;
        }
        const QString part = QDir::current().filePath(file.filename + QStringLiteral(".part"));
        const qint64 size = QFileInfo(part).size();
        const bool isProgram = file.actualfilename.compare(programName, Qt::CaseInsensitive) == 0;
        // A missing or empty file fails at once. An announced size of 0 means unknown and skips
        // the comparison; with 5000 announced, 4999 bytes are refused. The program's own file must
        // also begin with the ELF mark.
        if (size < 1 || (file.filesize > 0 && size != file.filesize) || (isProgram && !IsElf(part))) {
            QFile::remove(part);
            ShowErrorMessage(QString::fromLatin1(DownloadFailedText));
            window->btnUpdate->hide();
            return;
        }
        const QString saved = QDir::current().filePath(file.filename);
        // Makes room for the rename, which would fail if a file from an earlier download still had
        // this name.
        QFile::remove(saved);
        QFile::rename(part, saved);
        if (isProgram && executable.isEmpty())
            executable = saved;
    }
    window->btnUpdate->hide();
    // An offer may hold only other files; they stay in the current folder and the running program
    // is left as it is.
    if (executable.isEmpty())
        return;
    if (!SwapProgram(executable, program)) {
        ShowErrorMessage(QString::fromLatin1(ReplaceFailedText));
        return;
    }
    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name, which is passed separately, so the new program
    // gets just the user's arguments.
    if (!arguments.isEmpty())
        arguments.removeFirst();
    StartUpdatedProgram(program, arguments, QDir::currentPath());
    window->reject();
}

// Either reports a finished update or sends the request for version.xml and returns at once; the
// reply handler does the rest. The button stays hidden unless a newer version was found.
void VersionCheck(TFLogin *window)
{
    window->versionLabel->clear();
    LastOffer = TVersionOffer();
    const QString old = UpdateProgramPath() + QStringLiteral(".old");
    if (QFileInfo::exists(old)) {
        window->versionLabel->setText(QFile::remove(old) ? QStringLiteral("UPDATE SUCCESSFUL")
                                                         : QStringLiteral("Failed to delete old version"));
        window->versionLabel->show();
        return;
    }
    window->versionLabel->hide();
    window->btnUpdate->hide();

    TRegistry reg(RegistryRoot);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Zenk")))
        return;
    const QString server = reg.ReadString(QStringLiteral("UpdateServer")).trimmed();
    const QString user = reg.ReadString(QStringLiteral("UpdateUser"));
    const QString password = reg.ReadString(QStringLiteral("UpdatePassword"));
    if (server.isEmpty())
        return;
    // Has to be set before UpdateRequest runs, as that builds both the address and the
    // authorization from it.
    Server = {server, user, password};

    // The request belongs to the window: closing it abandons the check.
    auto *manager = new QNetworkAccessManager(window);
    QNetworkProxy proxy;
    ApplySystemProxy(proxy);
    manager->setProxy(proxy);
    QNetworkReply *reply = manager->get(UpdateRequest(QStringLiteral("version.xml")));
    QPointer<TFLogin> self(window);
    // With the window as context object, the connection goes away when the window is destroyed.
    QObject::connect(reply, &QNetworkReply::finished, window, [self, reply, manager] {
        reply->deleteLater();
        manager->deleteLater();
        if (!self || reply->error() != QNetworkReply::NoError)
            return;
        // The pointer size tells whether this is the 64-bit build, and so which platform entry
        // applies.
        const TVersionOffer offer = ReadVersionFile(reply->readAll(), QT_POINTER_SIZE == 8);
        if (!offer.found || !OfferIsNewer(offer, ProgramFileVersion()))
            return;
        // Stored before the button can appear, because UpdateClick takes its files from here.
        LastOffer = offer;
        self->versionLabel->setText(OfferText(offer));
        self->versionLabel->show();
        self->btnUpdate->setVisible(ProgramFolderWritable());
    });
}

} // namespace

void RegisterVersionCheck()
{
    TFLogin::VersionCheckHandler = VersionCheck;
    TFLogin::UpdateHandler = UpdateClick;
}

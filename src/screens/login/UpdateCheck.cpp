#include "screens/login/UpdateCheck.h"

#include "core/Globals.h"
#include "core/Tools.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "screens/login/TFLogin.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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

QString Attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

int Number(const pugi::xml_node &n, const char *name)
{
    bool ok = false;
    const int v = Attr(n, name).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The first element of a node's children (skipping declarations, comments
// and text), or its first child when it has no element.
pugi::xml_node FirstNode(const pugi::xml_node &parent)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return pugi::xml_node();
}

} // namespace

TVersionOffer ReadVersionFile(const QByteArray &text, bool cpu64)
{
    TVersionOffer offer;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return offer;
    pugi::xml_node n = FirstNode(doc);
    if (n && NameIs(n, "version"))
        n = FirstNode(n);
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

bool OfferIsNewer(const TVersionOffer &offer, const TFileVersion &running)
{
    if (offer.major != running.major)
        return offer.major > running.major;
    if (offer.minor != running.minor)
        return offer.minor > running.minor;
    return offer.build > running.release;
}

QString OfferText(const TVersionOffer &offer)
{
    return QString::asprintf("Version %d.%.2d.%.3d available", offer.major, offer.minor, offer.build);
}

QString UpdatePath(const QString &file, int secondsSinceMidnight)
{
    return QStringLiteral("/%1?%2").arg(file).arg(secondsSinceMidnight);
}

namespace {

void VersionCheck(TFLogin *window)
{
    window->versionLabel->clear();
    const QString old = QCoreApplication::applicationFilePath() + QStringLiteral(".old");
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

    // The request belongs to the window: closing it abandons the check.
    auto *manager = new QNetworkAccessManager(window);
    QNetworkProxy proxy;
    ApplySystemProxy(proxy);
    manager->setProxy(proxy);
    const QTime t = LocalNow().time();
    const QUrl url(QStringLiteral("http://") + server
                   + UpdatePath(QStringLiteral("version.xml"), t.hour() * 3600 + t.minute() * 60 + t.second()));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    QNetworkReply *reply = manager->get(request);
    QPointer<TFLogin> self(window);
    QObject::connect(reply, &QNetworkReply::finished, window, [self, reply, manager] {
        reply->deleteLater();
        manager->deleteLater();
        if (!self || reply->error() != QNetworkReply::NoError)
            return;
        const TVersionOffer offer = ReadVersionFile(reply->readAll(), QT_POINTER_SIZE == 8);
        if (!offer.found || !OfferIsNewer(offer, ProgramFileVersion()))
            return;
        self->versionLabel->setText(OfferText(offer));
        self->versionLabel->show();
        self->btnUpdate->setVisible(ProgramFolderWritable());
    });
}

} // namespace

void RegisterVersionCheck()
{
    TFLogin::VersionCheckHandler = VersionCheck;
}

#include "core/Tools.h"

#include "core/GeoPoint.h"
#include "core/Globals.h"
#include "platform/LoopWait.h"
#include "platform/MailHandOff.h"
#include "platform/MessageDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPixmap>
#include <QTemporaryFile>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

QString CompassDirection(int bearing)
{
    if (bearing >= 23 && bearing <= 67)
        return QStringLiteral("North East");
    if (bearing >= 68 && bearing <= 112)
        return QStringLiteral("East");
    if (bearing >= 113 && bearing <= 157)
        return QStringLiteral("South East");
    if (bearing >= 158 && bearing <= 202)
        return QStringLiteral("South");
    if (bearing >= 203 && bearing <= 247)
        return QStringLiteral("South West");
    if (bearing >= 248 && bearing <= 292)
        return QStringLiteral("West");
    if (bearing >= 293 && bearing <= 336)
        return QStringLiteral("North West");
    return QStringLiteral("North");
}

double GreatCircleDistance(double lat1, double long1, double lat2, double long2)
{
    return GreatCircleDistance(TGeoPoint(lat1, long1), TGeoPoint(lat2, long2));
}

QString BasisUnitText(const QString &code)
{
    if (code.isEmpty())
        return QString();
    switch (code.at(0).unicode()) {
    case '$': return QStringLiteral("val");
    case 'D':
    case 'K': return UsaSettings ? QStringLiteral("mi") : QStringLiteral("km");
    case 'G': return QStringLiteral("gms");
    case 'H':
    case 'M':
    case 'T': return QStringLiteral("min");
    case 'P': return QStringLiteral("pcs");
    case 'V': return QStringLiteral("vol");
    case 'W': return UsaSettings ? QStringLiteral("lbs") : QStringLiteral("kgs");
    default: return QString();
    }
}

QString StopTimeTypeText(const QString &code)
{
    const QString c = code.toLower();
    if (c == QLatin1String("arrive") || c == QLatin1String("arrivepu") || c == QLatin1String("arrivedrp"))
        return QStringLiteral("Arrive Stop");
    if (c == QLatin1String("leave") || c == QLatin1String("leavepu") || c == QLatin1String("leavedrp"))
        return QStringLiteral("Leave Stop");
    if (c == QLatin1String("accept"))
        return QStringLiteral("Accept Job");
    if (c == QLatin1String("complete"))
        return QStringLiteral("Complete Job");
    return code;
}

QString LatLongText(const QString &label, double latitude, double longitude)
{
    if (latitude == 0 || longitude == 0)
        return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(label, QString::number(latitude, 'f', 6), QString::number(longitude, 'f', 6));
}

void AnimateFormWidth(QWidget *window, int narrow, int wide)
{
    if (!window)
        return;
    auto step = [window](int width) {
        window->resize(width, window->height());
        RunPendingEvents();
    };
    if (narrow < window->width()) {
        while (window->width() > narrow) {
            const int before = window->width();
            step(before > narrow + 10 ? before - 10 : before - 1);
            if (window->width() >= before)   // the window refuses to shrink further
                break;
        }
    } else {
        while (window->width() < wide) {
            const int before = window->width();
            step(before < wide - 10 ? before + 10 : before + 1);
            if (window->width() <= before)   // the window refuses to grow further
                break;
        }
    }
}

bool ProgramFolderWritable()
{
    QTemporaryFile probe(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("$XXXXXX")));
    probe.setAutoRemove(false);
    if (!probe.open())
        return false;
    const QString name = probe.fileName();
    probe.close();
    return QFile::remove(name);
}

bool ParseProxyText(const QString &proxyText, const QString &scheme, QString &host, int &port)
{
    const QString key = scheme + QLatin1Char('=');
    const int at = proxyText.indexOf(key);
    if (at < 0)
        return false;
    const QString rest = proxyText.mid(at + key.size());
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString afterColon = rest.mid(colon + 1);
    const int blankAt = afterColon.indexOf(QLatin1Char(' '));
    bool ok = false;
    const int value = (blankAt < 0 ? afterColon : afterColon.left(blankAt)).toInt(&ok);
    if (!ok)
        return false;
    host = rest.left(colon);
    port = value;
    return true;
}

bool GetSystemProxy(const QString &scheme, QString &host, int &port)
{
    // The workstation's proxy settings as one text, one "scheme=host:port" per
    // scheme that has a named proxy.
    QStringList parts;
    for (const char *s : {"http", "https", "ftp"}) {
        const QNetworkProxyQuery query(QUrl(QStringLiteral("%1://despatch.invalid/").arg(QLatin1String(s))));
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
        for (const QNetworkProxy &p : proxies) {
            if (p.type() == QNetworkProxy::HttpProxy && !p.hostName().isEmpty()) {
                parts << QStringLiteral("%1=%2:%3").arg(QLatin1String(s), p.hostName()).arg(p.port());
                break;
            }
        }
    }
    if (parts.isEmpty())
        return false;
    return ParseProxyText(parts.join(QLatin1Char(' ')), scheme, host, port);
}

void ApplySystemProxy(QNetworkProxy &proxy)
{
    proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    QString host;
    int port = 0;
    if (GetSystemProxy(QStringLiteral("http"), host, port))
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port));
}

QString MapiErrorText(int code)
{
    switch (code) {
    // Not a code of the Windows mail interface: the workstation has no mail
    // program to take the message (the hand-off's own code), said as such.
    case -1: return QStringLiteral("There is no mail program on this workstation to take the message; no message was sent.");
    case 0: return QStringLiteral("MAPISendMail successfully sent the message.");
    case 1: return QStringLiteral("The user canceled the process; no message was sent.");
    case 2: return QStringLiteral("One or more unspecified errors occurred; no message was sent.");
    case 3:
        return QStringLiteral("There was no default logon, and the user failed to log on successfully "
                              "when the logon dialog box was displayed. No message was sent.");
    case 5: return QStringLiteral("There was insufficient memory to proceed. No message was sent.");
    case 9: return QStringLiteral("There were too many file attachments; no message was sent.");
    case 10: return QStringLiteral("There were too many recipients; no message was sent.");
    case 11: return QStringLiteral("The specified attachment was not found; no message was sent.");
    case 12: return QStringLiteral("The specified attachment could not be opened; no message was sent.");
    case 14: return QStringLiteral("A recipient did not appear in the address list; no message was sent.");
    case 15:
        return QStringLiteral("The type of a recipient was not MAPI_TO, MAPI_CC, or MAPI_BCC. "
                              "No message was sent.");
    case 18: return QStringLiteral("The text in the message was too large to sent; the message was not sent.");
    case 21:
        return QStringLiteral("A recipient matched more than one of the recipient descriptor structures "
                              "and MAPI_DIALOG was not set. No message was sent.");
    default: return QStringLiteral("MAPISendMail failed with an unknown error code.");
    }
}

int SendMapiMail(const QString &subject, const QString &body, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName,
                 const QString &recipientAddress, const QString &attachmentPath)
{
    MailMessage m;
    m.subject = subject;
    m.body = body;
    if (!senderAddress.trimmed().isEmpty()) {
        m.senderAddress = senderAddress;
        m.senderName = senderName.isEmpty() ? senderAddress : senderName;
    }
    if (!recipientAddress.trimmed().isEmpty()) {
        m.recipientAddress = recipientAddress;
        m.recipientName = recipientName.isEmpty() ? recipientAddress : recipientName;
    }
    m.attachmentPath = attachmentPath;
    const int result = HandOffMail(m);
    if (result != 0)
        MessageDialog(MsgKind::Error,
                      QStringLiteral("Error Sending Mail: ") + MapiErrorText(result) + QLatin1Char('.'));
    return result;
}

void LoadImageOriented(const QString &fileName, QLabel *control)
{
    if (!control)
        return;
    QImageReader reader(fileName);
    reader.setAutoTransform(true);   // turns the picture by its EXIF orientation
    const QImage image = reader.read();
    if (image.isNull())
        return;
    control->setPixmap(QPixmap::fromImage(image));
}

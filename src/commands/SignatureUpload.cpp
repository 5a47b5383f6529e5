#include "commands/SignatureUpload.h"

#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

#include <QFile>
#include <QFileInfo>

TUploadResult UploadSignatureFile(const TSignatureUpload &sig, const QString &filename)
{
    return UploadSigFile(FQivP, QStringLiteral("addsig"), [&sig](pugi::xml_node root) {
        SetAttr(root, "remoteId", sig.remoteId.trimmed());
        SetAttr(root, "remoteDay", DateToAttr(sig.remoteDay));
        SetAttrInt(root, "stop", sig.stop);
        SetAttrInt(root, "realstopno", sig.realstopno);
        SetAttr(root, "name", sig.name.trimmed());
        if (!sig.timestamp.isEmpty())
            SetAttr(root, "timestamp", sig.timestamp);
    }, filename);
}

TUploadResult UploadSigFile(TFQivP *link, const QString &module, const std::function<void(pugi::xml_node)> &fill,
                            const QString &filename, const QString &storedName, TSigNameOrder order)
{
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowErrorMessage(QStringLiteral("Failed to open file") + QLatin1Char('\r') + filename);
        return TUploadResult::Refused;
    }
    const qint64 size = qMax<qint64>(0, f.size());
    f.close();
    const QString ext = QFileInfo(filename).suffix().toLower();
    const bool photo = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
    const bool pdf = ext == QLatin1String("pdf");
    if (!photo && !pdf && ext != QLatin1String("gif")) {
        ShowErrorMessage(QStringLiteral("You must select either a JPG, PDF or a GIF file"));
        return TUploadResult::Refused;
    }
    if (size > MaxSignatureFileSize) {
        ShowErrorMessage(QStringLiteral("Maximum file size is 5 meg,") + QStringLiteral("\r\r") +
                         QStringLiteral("Please scale the image smaller to be below this limit"));
        return TUploadResult::Refused;
    }
    if (!link)
        return TUploadResult::Failed;
    link->InitXML(QStringLiteral("sig"));
    pugi::xml_node root = link->xml.document_element();
    const QString sentName = storedName.isEmpty() ? QFileInfo(filename).fileName().trimmed() : storedName;
    if (order == TSigNameOrder::BeforeFill)
        SetAttr(root, "filename", sentName);
    if (fill)
        fill(root);
    if (order == TSigNameOrder::AfterFill)
        SetAttr(root, "filename", sentName);
    if (photo)
        SetAttr(root, "photo", "true");
    else if (pdf)
        SetAttr(root, "pdf", "true");
    link->globalFilename = filename;
    const bool sent = link->MessageQiv(module, photo ? 8 : pdf ? 9 : 7, 1, 60);
    link->globalFilename.clear();
    if (!sent)
        return TUploadResult::Failed;
    pugi::xml_node reply;
    for (pugi::xml_node c = link->xml.document_element().first_child(); c && !reply; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            reply = c;
    const QString status = GetAttrText(reply, "STATUS");
    if (GetAttrText(reply, "command").compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0 ||
        (!status.isEmpty() && status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0))
        return TUploadResult::Failed;
    return TUploadResult::Sent;
}

bool UploadFileOrSayWhy(const TSignatureUpload &sig, const QString &filename)
{
    switch (UploadSignatureFile(sig, filename)) {
    case TUploadResult::Sent:
        return true;
    case TUploadResult::Refused:
        return false;
    case TUploadResult::Failed:
        break;
    }
    ShowErrorMessage(QStringLiteral("Failed to send file") + QLatin1Char('\r') + filename);
    return false;
}

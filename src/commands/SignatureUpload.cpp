/*
 * Checks a chosen file, writes a "sig" request for it on a link and turns the outcome into Sent,
 * Refused or Failed. UploadSigFile does the work, and UploadSignatureFile only supplies the module
 * and the stop's attributes. UploadFileOrSayWhy adds the box for a failed exchange. The request
 * lives in the link's own xml and globalFilename, so a link can carry one upload at a time.
 */
#include "commands/SignatureUpload.h"

#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"

#include <QFile>
#include <QFileInfo>

TUploadResult UploadSignatureFile(const TSignatureUpload &sig, const QString &filename, QString *why)
{
    // The lambda may hold `sig` by reference because UploadSigFile calls it before returning and
    // does not keep it.
    return UploadSigFile(FQivP, QStringLiteral("addsig"), [&sig](pugi::xml_node root) {
        SetAttr(root, "remoteId", sig.remoteId.trimmed());
        SetAttr(root, "remoteDay", DateToAttr(sig.remoteDay));
        SetAttrInt(root, "stop", sig.stop);
        SetAttrInt(root, "realstopno", sig.realstopno);
        SetAttr(root, "name", sig.name.trimmed());
        if (!sig.timestamp.isEmpty())
            SetAttr(root, "timestamp", sig.timestamp);
    }, filename, QString(), TSigNameOrder::AfterFill, why);
}

TUploadResult UploadSigFile(TFQivP *link, const QString &module, const std::function<void(pugi::xml_node)> &fill,
                            const QString &filename, const QString &storedName, TSigNameOrder order, QString *why)
{
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowErrorMessage(QStringLiteral("Failed to open file") + QLatin1Char('\r') + filename);
        return TUploadResult::Refused;
    }
    // Only the size is needed here, so the file is closed again at once; a negative size counts as
    // 0.
    const qint64 size = qMax<qint64>(0, f.size());
    f.close();
    // Only the part after the last dot counts: "scan.v2.JPG" gives "jpg" and passes as a photo.
    const QString ext = QFileInfo(filename).suffix().toLower();
    const bool photo = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
    const bool pdf = ext == QLatin1String("pdf");
    if (!photo && !pdf && ext != QLatin1String("gif")) {
        ShowErrorMessage(QStringLiteral("You must select either a JPG, PDF or a GIF file"));
        return TUploadResult::Refused;
    }
    // Exactly 5,000,000 bytes still passes; 5,000,001 is refused.
    if (size > MaxSignatureFileSize) {
        ShowErrorMessage(QStringLiteral("Maximum file size is 5 meg,") + QStringLiteral("\r\r") +
                         QStringLiteral("Please scale the image smaller to be below this limit"));
        return TUploadResult::Refused;
    }
    // From here on no box is shown: each failure goes back through `why`, which may be null.
    if (!link) {
        if (why)
            *why = NoReplyReason();
        return TUploadResult::Failed;
    }
    // A link waiting for another request must not have its request replaced.
    if (link->busy) {
        if (why)
            *why = LinkBusyReason();
        return TUploadResult::Failed;
    }
    link->InitXML(QStringLiteral("sig"));
    pugi::xml_node root = link->xml.document_element();
    // Trimming applies only to the file's own name; a given `storedName` is sent as it stands.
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
    // Set just before the exchange and cleared whatever its outcome, so that the path does not
    // linger on the link into a later request.
    link->globalFilename = filename;
    // Sent unless the server refuses it: its answer's STATUS is not read.
    const TReplyJudgement j = SendAndJudge(*link, SectionSent(root), module, 60, photo ? 8 : pdf ? 9 : 7, 1,
                                           TReplyContract::RefusalOnly);
    link->globalFilename.clear();
    if (!j) {
        if (why)
            *why = j.reason;
        return TUploadResult::Failed;
    }
    return TUploadResult::Sent;
}

bool UploadFileOrSayWhy(const TSignatureUpload &sig, const QString &filename)
{
    QString why;
    // Refused returns without a box, since the check has already shown one; Failed alone drops out
    // of the switch to the message below.
    switch (UploadSignatureFile(sig, filename, &why)) {
    case TUploadResult::Sent:
        return true;
    case TUploadResult::Refused:
        return false;
    case TUploadResult::Failed:
        break;
    }
    ShowErrorMessage(RefusalText(QStringLiteral("Failed to send file") + QLatin1Char('\r') + filename, why));
    return false;
}

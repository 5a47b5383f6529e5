#pragma once
// Attaching a file (a signature, photo or PDF) to one stop of a job on the
// server: module "addsig" on the main link, the XML root "sig" followed by
// the file's bytes. The job details frame (dropped attachments) and the
// signature dialog both upload through UploadSignatureFile.
#include "core/DateHelpers.h"

#include <QString>

#include <functional>
#include <pugixml.hpp>

class TFQivP;

struct TSignatureUpload {
    QString remoteId;        // the job number as given (sent whether or not it is a number)
    TDateTime remoteDay = 0; // the job day
    int stop = 1;            // the leg
    int realstopno = -1;     // -1 for leg 1, else leg - 1
    QString name;            // the printed name
    QString timestamp;       // ddmmyyyyhhnn; empty: not sent
};

enum class TUploadResult {
    Sent,     // the server took the file
    Refused,  // a check refused it (its box has been shown); nothing sent
    Failed,   // no link, a busy link, no reply, or the server refused it
              // (its "sig" section not "SUCCESS"): the caller tells, with `why`
};

// The largest file taken, in bytes.
constexpr qint64 MaxSignatureFileSize = 5000000;

// Checks the file in this order, each refusal showing its error box:
// "Failed to open file" (with the file's name), "You must select either a
// JPG, PDF or a GIF file" (extension in any case), and above 5,000,000
// bytes "Maximum file size is 5 meg," CR CR "Please scale the image smaller
// to be below this limit". Then sends it (input type 7 ".gif", 8 ".jpg" and
// ".jpeg" with `photo`, 9 ".pdf" with `pdf`); the link's globalFilename is
// cleared afterwards.
TUploadResult UploadSignatureFile(const TSignatureUpload &sig, const QString &filename, QString *why = nullptr);

// A document upload from a window: UploadSignatureFile, and when the
// exchange failed the box "Failed to send file" with the file's name and the
// reason. True
// when the server took the file.
bool UploadFileOrSayWhy(const TSignatureUpload &sig, const QString &filename);

// Where `filename` stands among the root's attributes: after those `fill`
// sets (signatures) or before them (driver documents and photos).
enum class TSigNameOrder { AfterFill, BeforeFill };

// The same checks and exchange for any module that takes the root "sig" and
// a file: `fill` sets the root's own attributes (`filename` goes before or
// after them as `order` says; the type flag comes last); the request goes
// over `link`, 60 seconds. `storedName`, when given, is the name the server
// stores the file under (else its own name). On Failed, `why` (when given)
// receives the reason (the server's, or a busy link, or no reply).
TUploadResult UploadSigFile(TFQivP *link, const QString &module, const std::function<void(pugi::xml_node)> &fill,
                            const QString &filename, const QString &storedName = QString(),
                            TSigNameOrder order = TSigNameOrder::AfterFill, QString *why = nullptr);

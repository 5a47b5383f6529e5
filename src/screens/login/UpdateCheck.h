#pragma once
// The version check of the log-in window. 100 ms after the window shows it
// asks the update server (workstation settings UpdateServer, UpdateUser and
// UpdatePassword under the workstation root's "\Software\Zenk"; no address,
// no check) for "/version.xml?<seconds since midnight>" with basic
// authentication through the system proxy, without making the log-in wait;
// a newer version is offered as "Version ... available", with the "Update"
// button when the program's folder is writable. A program file left as
// "<program>.old" by an update is reported ("UPDATE SUCCESSFUL") and deleted
// at the next start instead of checking.
#include "platform/ProgramVersion.h"

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <functional>

class QFile;
class QLabel;
class QNetworkReply;
class QTimer;
#include <QList>
#include <QString>

// One file of an offered version.
struct TQivdownloadfile {
    QString filename;
    QString actualfilename;
    QString description;
    qint64 filesize = 0;
};

// What a version file offers for this program.
struct TVersionOffer {
    bool found = false;   // an application "Qiv" with a platform for this build
    int major = 0;
    int minor = 0;
    int build = 0;
    QString description;
    QList<TQivdownloadfile> files;
};

// Reads a version file for this build (cpu64: the 64-bit build). Numbers that
// are empty or not numeric read 0. A declaration or comment before the first
// element is skipped.
TVersionOffer ReadVersionFile(const QByteArray &text, bool cpu64 = true);
// Newer by major, then minor, then build against the running release.
bool OfferIsNewer(const TVersionOffer &offer, const TFileVersion &running);
// "Version %d.%.2d.%.3d available".
QString OfferText(const TVersionOffer &offer);
// The update server's request path of a file at a given local time.
QString UpdatePath(const QString &file, int secondsSinceMidnight);

// The progress window of one download: borderless, white bold text on blue.
// Fetches "/<file>?..." from the update server into "<file>.part" in the
// current folder, 500 ms after it shows; a download that receives nothing for
// 60 s fails. Closes with OK when the file was fetched.
class TFFileDownload : public QDialog
{
    Q_OBJECT
public:
    explicit TFFileDownload(QWidget *parent = nullptr);
    ~TFFileDownload() override;
    QString filename;
    qint64 filesize = 0;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QTimer *Timer1 = nullptr;
    // "Downloaded %.1fmb of %.1fmb" (millions of bytes).
    void IdHTTPWork(qint64 received);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Timer1Timer();
    QFile *m_file = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_stall = nullptr;
};

// Shows the progress window for one file; true when the file was fetched.
bool DownloadFile(const QString &fileName, qint64 fileSize, const QString &description);

// Seams for tests: the running program's path and the start of the new one
// (program, arguments, working folder; true when it started).
extern std::function<QString()> UpdateProgramPath;
extern std::function<bool(const QString &, const QStringList &, const QString &)> StartUpdatedProgram;

// Installs the check as the log-in window's VersionCheckHandler and the
// update as its UpdateHandler.
void RegisterVersionCheck();

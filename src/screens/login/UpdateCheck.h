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

// Installs the check as the log-in window's VersionCheckHandler.
void RegisterVersionCheck();

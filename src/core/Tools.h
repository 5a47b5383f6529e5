#pragma once
// Small shared services: compass names, straight-line distances, unit labels,
// stop-time captions, position texts, the width animation of dialogs, the
// program-folder test, the system proxy, the mail hand-off and upright photos.
// (The trace call is in core/Trace.h.)
#include <QString>

class QLabel;
class QNetworkProxy;
class QWidget;

// Compass name of a bearing in whole degrees ("North", "North East", ...).
QString CompassDirection(int bearing);

// Great-circle distance in kilometres (miles on a United States site). Equal
// points give 0: rounding can push the cosine sum just past 1, so it is held
// to [-1, 1].
double GreatCircleDistance(double lat1, double long1, double lat2, double long2);

// Unit label of a rate basis code by its first character ("km", "kgs", "min" ...).
QString BasisUnitText(const QString &code);

// Caption of a stop-time event code ("Arrive Stop", "Leave Stop", ...).
QString StopTimeTypeText(const QString &code);

// "<label> <lat> <long>" with six decimals; empty when either coordinate is 0.
QString LatLongText(const QString &label, double latitude, double longitude);

// Moves the window's width towards `narrow` (when narrower than now) or `wide`
// in steps of 10 pixels (1 for the last few), processing pending events after
// each step so the change is seen as a movement.
void AnimateFormWidth(QWidget *window, int narrow, int wide);

// True when a file can be created in, and deleted from, the running program's folder.
bool ProgramFolderWritable();

// Reads "<scheme>=host:port" out of a proxy text such as
// "http=proxyhost:8080 https=proxyhost:8443".
bool ParseProxyText(const QString &proxyText, const QString &scheme, QString &host, int &port);
// The workstation's proxy for a scheme (from Qt's system proxy settings).
bool GetSystemProxy(const QString &scheme, QString &host, int &port);
// Clears the proxy, then sets the system's http proxy when there is one.
void ApplySystemProxy(QNetworkProxy &proxy);

// Opens the mail program with a prepared message for the user to finish and
// send. Returns 0 when handed over; any other result is also shown to the user
// in an error box "Error Sending Mail: <text>.".
int SendMapiMail(const QString &subject, const QString &body, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName,
                 const QString &recipientAddress, const QString &attachmentPath);
QString MapiErrorText(int code);

// Shows a photo upright by its EXIF orientation; a file that cannot be read
// leaves the control unchanged.
void LoadImageOriented(const QString &fileName, QLabel *control);

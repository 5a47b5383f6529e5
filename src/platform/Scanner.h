#pragma once
// The workstation's scanners through SANE: the local devices, and one page
// scanned to an image on a worker thread while a progress dialog (with
// Cancel) shows. The page is asked for in colour at 150 dpi where the device
// offers them; 1-, 8- and 16-bit grey and colour frames are converted.
#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

class QWidget;

struct TScanDevice {
    QString name;    // the SANE device name
    QString vendor;
    QString model;
    QString type;
    // "vendor model (name)", the text a device is chosen by.
    QString label() const;
};

// The local scanners; empty when there is none or SANE cannot start (the
// reason in `why`).
QList<TScanDevice> ScannerDevices(QString *why = nullptr);

// What a look-up found: the devices, and when none the reason.
struct TScannerSearch {
    QList<TScanDevice> devices;
    QString why;
};
// ScannerDevices on a thread of the global pool: a look-up loads every
// scanner driver the workstation has and asks each for its devices, which
// takes up to half a second. The window that asked watches the future
// (QFutureWatcher) and hears of the answer on its own thread; one that is
// gone by then hears nothing.
QFuture<TScannerSearch> FindScanners();

// Lets the despatcher pick one of several devices (the first preselected);
// one device is taken at once. False when there is none or the choice was
// cancelled.
bool ChooseScanner(const QList<TScanDevice> &devices, QString &device);

// Scans one page of `device`, showing a progress dialog over `parent` whose
// Cancel stops the scan. False (the reason in `why`) when the scan failed or
// was cancelled.
bool ScanPage(const QString &device, QImage &page, QWidget *parent = nullptr, QString *why = nullptr);

// Saves a scanned page as a JPEG file in the temporary folder that the
// caller removes when done; empty when it could not be written.
QString SaveScanAsTempJpeg(const QImage &page);

// One frame as the device sends it, and its conversion to an image.
struct TScanFrame {
    enum Format { Gray, Rgb, Red, Green, Blue };
    Format format = Gray;
    int depth = 8;           // 1, 8 or 16 bits per sample
    int pixelsPerLine = 0;
    int bytesPerLine = 0;
    int lines = 0;           // below 0: as many as the data holds
    QByteArray data;
};
// Grey frames become 8-bit grey images (1-bit: 1 is black), colour frames
// RGB images; 16-bit samples are in the host's byte order. The separate red,
// green and blue frames of a three-pass device are joined. A null image when
// the frames do not fit together.
QImage ScanFramesToImage(const QList<TScanFrame> &frames);

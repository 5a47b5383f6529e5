#pragma once
// "Drivers Full Details": one driver's record in full, modal. The personal,
// vehicle and business details come from the driver file; the additional
// information the site keeps per driver ("qivpsmallfiles" `driveraddinfo`)
// fills a grid of headings and name/value lines; the main and secondary
// photos are kept among the driver's files under reserved names and can be
// replaced; the driver's mobile device is read from the device service
// shortly after the window shows. Every server request goes over the main
// link, which pumps events while it waits.
#include "core/DateHelpers.h"
#include "core/DeviceService.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QImage>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class TdriverDetails;

// One line of the additional-information grid: a heading, or a name and value.
struct tlbl {
    bool title = false;
    QString t; // heading text
    QString l; // name
    QString v; // value
};

// The grid's lines: a heading spans the row in a bold font one point larger,
// a value line has its name in the second column and its value in the third.
class TDriverAddInfoModel : public QAbstractTableModel
{
public:
    explicit TDriverAddInfoModel(const std::vector<tlbl> &lines, QObject *parent = nullptr)
        : QAbstractTableModel(parent), lines(lines) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void Reset();
    // The font of a heading line drawn from the grid's font.
    static QFont HeadingFont(const QFont &gridFont);

private:
    const std::vector<tlbl> &lines;
};

class TFDriverFullDetails : public QDialog
{
    Q_OBJECT
public:
    explicit TFDriverFullDetails(int drno, QWidget *parent = nullptr);
    ~TFDriverFullDetails() override;

    // The small print beside the driver number: the driver's number as four
    // digits when he has a display number, empty when that reads as the
    // number already shown.
    static QString SystemNumberText(const TdriverDetails &dd);
    // A photo as it should stand: turned and mirrored by its EXIF
    // orientation; a null image when the file is no picture.
    static QImage OrientedImage(const QString &filename);
    // The folder the photos are saved in (with a trailing "/"), created when
    // missing; empty when the system names no data folder.
    static QString PhotoFolder();

    // Fills the window for its driver: labels, grid, photos; the device
    // follows 200 ms later.
    void FormShow();
    void refreshDriverPhoto();
    // Replaces photo type 0 (main) or 1 (secondary) with the file; false when
    // a check refused it or the server did not take it (a box said why).
    bool UploadDriverPhoto(const QString &filename, int photoType);
    void SetImagefromjpeg(const QString &filename, int photoType);
    void Button2Click(); // "Change Photo" of the main photo
    void Button3Click(); // "Change Photo" of the secondary photo
    void loadMobileDetailsTimerTimer();

    int drno = 0;
    std::vector<tlbl> ol;
    QString drPhoto_filename, drSecondaryPhoto_filename;
    int drPhoto_id = 0, drSecondaryPhoto_id = 0;
    TDateTime drPhoto_timestamp = 0, drSecondaryPhoto_timestamp = 0;
    bool loadingMobileInfoFlag = false;
    int mobileLoads = 0;  // device lookups finished (tests)
    QImage photos[2];     // the pictures shown (tests)

    QLabel *drNumber = nullptr, *drSystemNo = nullptr, *drName = nullptr;
    QLabel *DriverAddress = nullptr, *DriverMobile = nullptr, *DriverPhone = nullptr, *DriverEmail = nullptr;
    QLabel *dob = nullptr, *licence = nullptr, *lexpires = nullptr, *drStarted = nullptr, *drFinished = nullptr;
    QLabel *DriverPhoneType = nullptr, *DriverPhoneVersion = nullptr, *DriverPhoneRelease = nullptr,
           *DriverPhoneConfig = nullptr;
    QLabel *DriverMake = nullptr, *DriverModel = nullptr, *DriverYear = nullptr, *DriverRego = nullptr;
    QLabel *DriverEquipment = nullptr, *DriverType = nullptr, *DriverComms = nullptr;
    QLabel *drBName = nullptr, *drBPhone = nullptr, *drBFax = nullptr, *drBAddress = nullptr;
    QLabel *drTFN = nullptr, *drACN = nullptr, *drABN = nullptr;
    QLabel *Image1 = nullptr, *Image2 = nullptr;
    QPushButton *Button2 = nullptr, *Button3 = nullptr, *CloseButton = nullptr;
    QTableView *grid = nullptr;
    QTimer *loadMobileDetailsTimer = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void FillLabels();
    void ShowPhoto(int photoType);
    void ChangePhoto(int photoType);
    void SaveSize();
    TDriverAddInfoModel *model = nullptr;
    TDeviceService device;
    bool sizeSaved = false;
};

// Opens the full record of a driver modally.
void ShowDriverFullDetails(int drno);

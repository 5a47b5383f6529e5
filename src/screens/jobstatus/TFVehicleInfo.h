#pragma once
// The "Change Vehicle Info" dialog: a driver's truck and trailer
// registrations. Both boxes offer the asset search pop-up from entering the
// box to leaving it (trailers for the trailer box; the truck box is free text
// when the site does not validate registrations). OK sends the change; on
// success the driver lists hear of it ("drrego") and the driver record takes
// the new registrations. Any failure keeps the dialog open.
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TAsset;
class TDialogFields;
class TFAssetSearch;
class TdriverDetails;

class TFVehicleInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TFVehicleInfo(const TdriverDetails &driver, QWidget *parent = nullptr);
    ~TFVehicleInfo() override;

    QLabel *DespatchNumberCaption = nullptr;
    QLabel *DespatchNumber = nullptr;
    QLabel *DriverNumber = nullptr;
    QLabel *DriverName = nullptr;
    QLabel *DriverMobile = nullptr;
    QLabel *DriverPhone = nullptr;
    QLabel *DriverEmail = nullptr;
    QLabel *DriverAddress = nullptr;
    QLineEdit *Rego = nullptr;
    QLineEdit *TRego = nullptr;
    QPushButton *Button1 = nullptr;   // Ok
    QPushButton *Button2 = nullptr;   // Cancel

    // The open asset search pop-up, or none.
    TFAssetSearch *AssetSearch() const;
    TAsset *Selected() const { return selected; }

    // Top-left at pt, pulled 30 px inside the screen when within 10 px of its
    // right or bottom edge (done when shown).
    void PlaceAt(QPoint pt);

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EnterField(QLineEdit *field);
    void FieldChange(QLineEdit *field);
    bool LeaveField(QLineEdit *field);
    void FreeSearch();
    void OkClick();
    void place();

    int number = 0;
    QString despno;
    QString drcompany;
    QString drrego;
    QString drtrego;
    QPointer<TFAssetSearch> asearch;
    QLineEdit *searchField = nullptr;   // the box the pop-up belongs to
    TAsset *selected = nullptr;
    bool processExits = false;
    TDialogFields *fields = nullptr;
    std::optional<QPoint> placeAt_;
};

// Tells the driver lists of new registrations: an insert of list "drrego"
// (id the driver, subid 0) on list-push link 1 holding
// <drrego number=".." trego=".." rego=".."/>.
void PushDriverRego(int driver, const QString &rego, const QString &trego);

// Sends a driver's new registrations ("setvehicle"); on success tells the
// driver lists (PushDriverRego) and returns true. Anything but "SUCCESS"
// (a refusal, no reply, a busy link) is shown with the reason and returns
// false. The caller updates the driver record.
bool SendVehicleRequest(int driver, const QString &rego, const QString &trego);

// The asset pop-up of a registration box, from entering the box to leaving
// it (trailers for a trailer box; a truck box has none while the site does
// not validate registrations). `search` and `searchField` are the owner's
// pop-up and the box it belongs to.
using RegoPicked = std::function<void(QLineEdit *, TAsset *)>;
void RegoSearchEnter(QPointer<TFAssetSearch> &search, QLineEdit *&searchField, QLineEdit *field, bool trailer,
                     QWidget *owner, const RegoPicked &picked);
// The text changed: the highlight follows it; the asset highlighted, if any.
TAsset *RegoSearchFollow(QPointer<TFAssetSearch> &search, QLineEdit *searchField, QLineEdit *field);
// Leaving the box: a typed text becomes the highlighted asset's code when
// that code begins with it, else the box is emptied with a beep; the pop-up
// goes. The asset taken, if any.
TAsset *RegoSearchLeave(QPointer<TFAssetSearch> &search, QLineEdit *&searchField, QLineEdit *field);
void RegoSearchFree(QPointer<TFAssetSearch> &search, QLineEdit *&searchField);

// The dialog for `driver`; true only after the server took the change (the
// driver record, found again by number, then holds the new registrations).
bool ChangeVehicleInfo(TdriverDetails *driver, QPoint pt);

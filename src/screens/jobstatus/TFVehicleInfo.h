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
    bool Searches(QLineEdit *field) const;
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

// The dialog for `driver`; true only after the server took the change (the
// driver record, found again by number, then holds the new registrations).
bool ChangeVehicleInfo(TdriverDetails *driver, QPoint pt);

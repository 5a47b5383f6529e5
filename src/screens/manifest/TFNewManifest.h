#pragma once
// "New Manifest" / "Modify Manifest": the header of a manifest (name, date,
// driver, company, start and finish suburbs, charge job number, the
// don't-bill tick and the additional info). It sends nothing; the builder
// sends the request.
#include "core/Suburbs.h"
#include "screens/manifest/ManifestHeaderFields.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

struct TManifestHeader {
    QString name;
    int date = 0; // day number
    int company = 0;
    int startSuburb = 0, finishSuburb = 0;
    bool dontBill = false;
    int driver = 0;
    QString info;
    int chargeJob = 0;
};

class TFNewManifest : public QDialog, public TManifestHeaderFields {
    Q_OBJECT
public:
    explicit TFNewManifest(QWidget *parent = nullptr);
    void LoadForModify(const TManifestHeader &h);
    TManifestHeader Values(const TManifestHeader &was) const;
    void DriverExit();

    QLineEdit *Driver = nullptr;
    QLabel *lblDriver = nullptr, *lblWorked = nullptr;
    QLineEdit *ChargeJobNumber = nullptr;
    QCheckBox *dontbill = nullptr;
    QPlainTextEdit *additionalInfo = nullptr;
    QPushButton *OK = nullptr, *Cancel = nullptr;
    int selectedDriver = 0;
    bool isModify = false;

    void accept() override;
};

bool ShowNewManifestDialog(TManifestHeader &out);
bool ShowModifyManifestDialog(int manid, int manno, TManifestHeader &inOut);

#pragma once
// "New Manifest" / "Modify Manifest": the header of a manifest (name, date,
// driver, company, start and finish suburbs, charge job number, the
// don't-bill tick and the additional info). It sends nothing; the builder
// sends the request.
#include "core/Suburbs.h"

#include <QDialog>


class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TManifestSuburbField;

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

class TFNewManifest : public QDialog {
    Q_OBJECT
public:
    explicit TFNewManifest(QWidget *parent = nullptr);
    void LoadForModify(const TManifestHeader &h);
    TManifestHeader Values(const TManifestHeader &was) const;
    void DriverExit();
    void CompanyChange();
    // Leaving a suburb field: the pop-up's suburb is taken; leaving the start
    // fills an empty finish with it.
    void SuburbExit(bool start);

    QLineEdit *ManifestName = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *Driver = nullptr;
    QLabel *lblDriver = nullptr, *lblWorked = nullptr;
    QLabel *companyLabel = nullptr;
    QComboBox *Company = nullptr;
    QLineEdit *StartSuburb = nullptr, *FinishSuburb = nullptr;
    QLineEdit *ChargeJobNumber = nullptr;
    QCheckBox *dontbill = nullptr;
    QPlainTextEdit *additionalInfo = nullptr;
    QPushButton *OK = nullptr, *Cancel = nullptr;
    // The suburb fields with their pop-ups and chosen suburbs.
    TManifestSuburbField *start = nullptr, *finish = nullptr;
    int selectedDriver = 0;
    bool isModify = false;

    void accept() override;

};

bool ShowNewManifestDialog(TManifestHeader &out);
bool ShowModifyManifestDialog(int manid, int manno, TManifestHeader &inOut);

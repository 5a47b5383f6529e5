#pragma once
// "New Manifest" / "Modify Manifest": the header of a manifest (name, date,
// driver, company, start and finish suburbs, charge job number, the
// don't-bill tick and the additional info). It sends nothing; the builder
// sends the request.
#include "core/Suburbs.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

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
    // The suburb chooser of the suburb fields (the search pop-up); unset,
    // a typed suburb is looked up by its abbreviation only.
    static std::function<TSuburbPtr(QWidget *field, int company, const QString &text)> PickSuburb;

    explicit TFNewManifest(QWidget *parent = nullptr);
    void LoadForModify(const TManifestHeader &h);
    TManifestHeader Values(const TManifestHeader &was) const;
    void DriverExit();
    void CompanyChange();
    void SuburbExit(bool start, bool toCancel);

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
    TSuburbPtr selectedStart, selectedFinish;
    int selectedDriver = 0;
    bool isModify = false;

    void accept() override;

};

bool ShowNewManifestDialog(TManifestHeader &out);
bool ShowModifyManifestDialog(int manid, int manno, TManifestHeader &inOut);

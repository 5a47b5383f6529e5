#pragma once
// "New Automatic Manifest": the name, date, company, start and finish
// suburbs and the maximum weight under which the builder asks the server to
// make manifests of the jobs it shows. It sends nothing itself.
#include "screens/manifest/ManifestHeaderFields.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDialogFields;

struct TAutoManifest {
    QString name;
    int date = 0; // day number
    int company = 0;
    int startSuburb = 0, finishSuburb = 0;
    int maxWeight = 0;
};

// The maximum weight as the field keeps it: a whole number, 0 for anything
// else ("1500.5" gives 0), empty stays empty.
QString WholeWeightText(const QString &typed);

class TFNewAutoManifest : public QDialog, public TManifestHeaderFields {
    Q_OBJECT
public:
    TFNewAutoManifest(int jobs, QWidget *parent = nullptr);
    TAutoManifest Values() const;
    void accept() override;

    QLabel *status = nullptr;
    QLineEdit *maxWeight = nullptr;
    QPushButton *OK = nullptr, *Cancel = nullptr;

private:
    TDialogFields *m_fields = nullptr;
};

bool ShowAutoManifestDialog(int jobs, TAutoManifest &out);

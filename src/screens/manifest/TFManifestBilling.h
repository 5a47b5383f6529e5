#pragma once
// The "Manifest Billing" window: the manifests of a date range (by default
// only those without a billing docket) with their jobs; "Create Docket"
// raises a manifest's charge and pay docket.
#include "screens/manifest/ManifestStopsGrid.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

class TFManifestBilling : public QDialog {
    Q_OBJECT
public:
    explicit TFManifestBilling(QWidget *parent = nullptr);

    void RefreshList();
    void AddManifest(int index);
    void ClearManifest();
    void manListSelectCell(int row);
    void CreateDocketClick();

    THistoryManifests manifests;
    QList<std::shared_ptr<TListJob>> selectedManifestJobs;

    QDateEdit *startDate = nullptr, *finishDate = nullptr;
    QCheckBox *chkUnbilled = nullptr;
    QPushButton *btnRefresh = nullptr, *btnCreateDocket = nullptr;
    QTableWidget *manList = nullptr;
    QLabel *lblManifest = nullptr;
    TManifestStopsModel *stopsModel = nullptr;
    QTableView *manStops = nullptr;

private:
    void ShowStops(const THistoryManifest *m);
};

// The Create Docket window for a manifest: true with the docket's number
// (0: none made) and day (a date). Unfilled, it acts as Cancel.
using TShowManifestDocket = std::function<bool(const tman &manifest, int &doc, double &docday)>;
TShowManifestDocket &ManifestDocketEntry();

void ShowManifestBilling();

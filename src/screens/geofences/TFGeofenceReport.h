#pragma once
// The geofence report: for one day, each visit of a driver to a geofence
// (the server's "geofence" command), with a spreadsheet export.
#include <QDialog>

#include <vector>

using TDateTime = double;

class QDateEdit;
class QPushButton;
class QTableWidget;
class TSheetWriter;

struct TGeo {
    QString clno;
    QString name;
    TDateTime arrive = 0;
    TDateTime leave = 0;
    int drno = 0;
    QString drVehicleClass;
    int minutes = 0;
};

class TFGeofenceReport : public QDialog
{
public:
    explicit TFGeofenceReport(QWidget *parent = nullptr);

    QDateEdit *reportDate = nullptr;
    QPushButton *btnRun = nullptr;
    QPushButton *btnExport = nullptr;
    QTableWidget *grid = nullptr;
    std::vector<TGeo> items;

    void RunClick();
    void ExportClick();
    // The seven texts of a visit, as the grid and the export show them.
    static QStringList VisitTexts(const TGeo &g);
    // The export's sheet of the last run.
    void FillSheet(TSheetWriter &sheet) const;
    // Where the export is written (tests); empty: the temporary folder.
    QString exportFolder;
    QString lastExport;

private:
    void RefreshGrid();
};

void ShowGeofenceReport();
// Fills ScreenServices' geofence entries.
void RegisterGeofenceScreens();

#pragma once
// The "Manifest History" window: the manifests the server holds for one
// date with their jobs; un-allocates a manifest, prints it and its labels,
// exports it to a spreadsheet and opens the picture of its signed run sheet.
#include "screens/manifest/ManifestStopsGrid.h"

#include <QDialog>

#include <functional>

class QCalendarWidget;
class QPushButton;
class QTableWidget;
class TSheetWriter;

class TFManifestHistory : public QDialog {
    Q_OBJECT
public:
    explicit TFManifestHistory(QWidget *parent = nullptr);

    void toggleButtons(bool on);
    void AddManifest(int index);
    void ClearManifest();
    void LoadDate();
    void manListSelectCell(int row);
    void UnAllocateClick();
    void PrintManifestClick();
    void PrintLabelsClick();
    void ExcelExportClick();
    void OpenRunsheetClick();
    // The export's sheet of a manifest.
    static void FillExportSheet(TSheetWriter &sheet, const THistoryManifest &m);

    THistoryManifests manifests;
    QList<std::shared_ptr<TListJob>> selectedManifestJobs;

    QCalendarWidget *calendar = nullptr;
    QTableWidget *manList = nullptr;
    TManifestStopsModel *stopsModel = nullptr;
    QTableView *manStops = nullptr;
    QPushButton *btnLoad = nullptr, *btnExport = nullptr, *btnPrint = nullptr, *btnLabels = nullptr,
                *btnRunsheet = nullptr, *btnUnallocate = nullptr;

private:
    // The manifest of the selected row, or null.
    THistoryManifest *Selected() const;
    void ShowStops(const THistoryManifest *m);
};


void ShowManifestHistory();

#pragma once
// "Run Sheet Search": lists the run sheets the server holds (asked for when
// the dialog is made) and returns the one chosen with "Load".
#include "model/TRunSheet.h"

#include <QDialog>

#include <optional>
#include <vector>

class QPushButton;
class QStandardItemModel;
class QTableView;
class TDialogFields;

class TFrunSheetSearch : public QDialog {
    Q_OBJECT
public:
    explicit TFrunSheetSearch(QWidget *parent = nullptr);

    std::vector<TRunSheet> RSList;
    std::optional<TRunSheet> selectedRunSheet;

    QTableView *rsSGrid = nullptr;
    QPushButton *SLoadEdit = nullptr;

    // The text of a grid cell for a run sheet (columns 0..4).
    static QString CellText(const TRunSheet &rs, int column);

private:
    void Fill();
    void LoadClick();

    QStandardItemModel *model = nullptr;
    TDialogFields *fields = nullptr;
};

// Runs the search; the run sheet chosen with "Load", or none.
std::optional<TRunSheet> ShowRunSheetSearch();

#pragma once
// What the allocated, all-allocated and completed lists keep alike: their
// grid and its column tables, the window they show jobs in, the row last
// clicked, the grid's colours, and the steps of selecting and opening a
// grid row (grid row r >= 1 is display row r - 1).
#include "frames/joblist/JobListView.h"

#include <QColor>

#include <vector>

class QTableView;
class TFQivDespatch;

class TJobListFrameState
{
public:
    // Selects a grid row (0: none).
    void SetCurrentGridRow(int gridRow);
    // Opens a grid row to ExpandedRowHeight, or closes it to the row height.
    void ExpandRow(int gridRow, bool expand);

    QTableView *JobList = nullptr;
    TJobListModel *model = nullptr;
    std::vector<TColumnInfo> columns;
    std::vector<TColumnInfo> activecolumns;
    TFQivDespatch *parentForm = nullptr;
    int oldUnallocRow = -1;
    int currentDriver = 0;
    int lastBook = 0;  // the job of the row last clicked (0 none)
    int lastBday = 0;
    bool processExits = false;
    bool created = false;
    int defaultRowHeight = 18;
    QColor CLBackground = QColor(255, 251, 240);
    QColor CLText = Qt::black;
    QColor CLHeading;  // invalid: none
};

#pragma once
// The rows of one of the late jobs window's three grids, read from the
// window's engine under its lock.
#include "screens/latejobs/LateJobsEngine.h"

#include <QAbstractTableModel>

class TFLateJobs;

class TLateListModel : public QAbstractTableModel
{
public:
    TLateListModel(TFLateJobs *window, TLateList list);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows and columns as the engine and the window now have them, keeping
    // the current row by position.
    void Update();

private:
    TFLateJobs *m_window;
    TLateList m_list;
    int m_rows = 0;
    int m_columns = 0;
};

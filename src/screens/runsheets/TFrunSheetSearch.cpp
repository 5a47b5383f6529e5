/*
 * Fetches the run sheets while the dialog is built, shows them in a grid and hands back the one
 * picked. Fill adds one grid row for each entry of RSList, in the same order, and LoadClick uses
 * the current row's number as the index into RSList. Sorting or filtering the grid alone would
 * therefore load the wrong sheet. ShowRunSheetSearch runs the dialog and returns a copy of the
 * pick.
 */
#include "screens/runsheets/TFrunSheetSearch.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "core/Themes.h"
#include "screens/common/TDialogFields.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

TFrunSheetSearch::TFrunSheetSearch(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Run Sheet Search"));
    auto *lay = new QVBoxLayout(this);
    rsSGrid = new QTableView(this);
    rsSGrid->setObjectName(QStringLiteral("rsSGrid"));
    model = new QStandardItemModel(0, 5, this);
    model->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Driver"), QStringLiteral("Date"),
                                      QStringLiteral("Active"), QStringLiteral("Last Updated")});
    rsSGrid->setModel(model);
    rsSGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    rsSGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    rsSGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rsSGrid->verticalHeader()->hide();
    QFont bold = rsSGrid->horizontalHeader()->font();
    bold.setBold(true);
    rsSGrid->horizontalHeader()->setFont(bold);
    rsSGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rsSGrid->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(rsSGrid);
    SLoadEdit = new QPushButton(QStringLiteral("Load"), this);
    SLoadEdit->setObjectName(QStringLiteral("SLoadEdit"));
    // Keeps QDialog from making Load the button that Enter presses.
    SLoadEdit->setAutoDefault(false);
    lay->addWidget(SLoadEdit, 0, Qt::AlignRight);
    connect(SLoadEdit, &QPushButton::clicked, this, &TFrunSheetSearch::LoadClick);
    fields = new TDialogFields(this);
    resize(560, 360);
    ApplyTheme(this);
    // Without a connection object, or when the request fails, the grid keeps its headings and no
    // rows.
    if (FQivP && RequestRunSheetList(*FQivP, RSList))
        Fill();
}

QString TFrunSheetSearch::CellText(const TRunSheet &rs, int column)
{
    switch (column) {
    case 0: return QString::number(rs.ID);
    case 1: return rs.driver;
    case 2: return rs.date == 0 ? QString() : DateToAttr(rs.date);
    case 3: return rs.active ? QStringLiteral("ACTIVE") : QString();
    case 4: return FormatDateTime(QStringLiteral("dd/mm/yy hh:nn"), rs.lastUpdate);
    default: return {};
    }
}

void TFrunSheetSearch::Fill()
{
    // Removes the rows but keeps the headings, which clear() would take away too.
    model->setRowCount(0);
    for (const TRunSheet &rs : RSList) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 5; ++c)
            row << new QStandardItem(CellText(rs, c));
        model->appendRow(row);
    }
    // Selecting the row also makes it current, so Load works before the user has clicked a row.
    if (!RSList.empty())
        rsSGrid->selectRow(0);
}

void TFrunSheetSearch::LoadClick()
{
    const QModelIndex cur = rsSGrid->currentIndex();
    const int row = cur.isValid() ? cur.row() : -1;
    if (row >= 0 && row < int(RSList.size()))
        selectedRunSheet = RSList[size_t(row)];
    // Closes the dialog even when no row was current; selectedRunSheet then stays empty.
    accept();
}

std::optional<TRunSheet> ShowRunSheetSearch()
{
    TFrunSheetSearch dlg;
    // The result code is not needed: closing without Load leaves selectedRunSheet empty.
    dlg.exec();
    return dlg.selectedRunSheet;
}

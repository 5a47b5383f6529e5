/*
 * Shows manifests in a three-column grid, sorts them on a header click and gives back the id of
 * the one double-clicked. Sorting works on the window's own list of pointers and then refills the
 * grid, so grid row i shows manlist[i]; the double click depends on that match. The records
 * themselves stay the caller's and must outlive the window.
 */
#include "screens/manifest/TFManifestSearch.h"

#include "core/DateHelpers.h"
#include "core/Themes.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TFManifestSearch::TFManifestSearch(const QList<tman *> &manifests, QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), manlist(manifests)
{
    setWindowTitle(QStringLiteral("FManifestSearch"));
    resize(528, 411);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    devs = new QTableWidget(2, 3, this);
    devs->setObjectName(QStringLiteral("devs"));
    devs->setSelectionBehavior(QAbstractItemView::SelectRows);
    devs->setSelectionMode(QAbstractItemView::SingleSelection);
    devs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    devs->verticalHeader()->hide();
    devs->verticalHeader()->setDefaultSectionSize(18);
    devs->setColumnWidth(0, 127);
    devs->setColumnWidth(1, 254);
    devs->setColumnWidth(2, 142);
    l->addWidget(devs);
    connect(devs->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClick(c); });
    connect(devs, &QTableWidget::cellDoubleClicked, this, [this] { devsDblClick(); });
    ApplyTheme(this);
    ShowJobs();
}

void TFManifestSearch::ShowJobs()
{
    devs->clearContents();
    // One row is kept even for an empty list, which is why a double click has to be checked
    // against the list and not the grid.
    devs->setRowCount(std::max<qsizetype>(1, manlist.size()));
    devs->setHorizontalHeaderLabels({QStringLiteral("Man No"), QStringLiteral("Manifest"), QStringLiteral("Date")});
    for (qsizetype i = 0; i < manlist.size(); ++i) {
        const tman &m = *manlist[i];
        devs->setItem(int(i), 0, new QTableWidgetItem(QString::number(m.manno)));
        devs->setItem(int(i), 1, new QTableWidgetItem(m.manDescription));
        devs->setItem(int(i), 2, new QTableWidgetItem(DayNumberShortText(m.manDate)));
    }
}

// Column 1 sorts by description without regard to case, column 2 by date, anything else by number.
// Entries with equal keys may come out in any order, as std::sort does not keep their sequence.
void TFManifestSearch::ShowManifests()
{
    const int by = sortby;
    std::sort(manlist.begin(), manlist.end(), [by](const tman *a, const tman *b) {
        if (by == 1)
            return a->manDescription.compare(b->manDescription, Qt::CaseInsensitive) < 0;
        if (by == 2)
            return a->manDate < b->manDate;
        return a->manno < b->manno;
    });
    ShowJobs();
}

void TFManifestSearch::HeaderClick(int column)
{
    sortby = column;
    ShowManifests();
}

void TFManifestSearch::devsDblClick()
{
    const int row = devs->currentRow();
    if (row < 0 || row >= manlist.size()) {
        // The empty row of an empty list: nothing to choose, the pop-up stays.
        selected = nullptr;
        return;
    }
    selected = manlist[row];
    accept();
}

int ShowManifestSearch(const QList<tman *> &manifests)
{
    // Centred on the window it is opened from.
    TFManifestSearch dlg(manifests, QApplication::activeWindow());
    // selected points at one of the caller's records, so only its id leaves this function.
    if (dlg.exec() != QDialog::Accepted || !dlg.selected)
        return 0;
    return dlg.selected->manid;
}

// The late jobs window: the despatcher's settings, read when it opens and kept when it closes.
#include "screens/latejobs/TFLateJobs.h"
#include "screens/latejobs/TFLateJobsHelpers.h"

#include "core/Globals.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

using namespace LateJobsHelpers;

// Works in an order that matters: options and code grids first, then the column tables, then the
// visible columns made from them, and the grid widths last. Value names must match those
// SaveSettings writes.
void TFLateJobs::LoadSettings()
{
    // Read only: an open writes nothing (the settings are stored on close).
    // Without the key every value reads as absent and takes its default.
    TRegistry reg(HKEY_CURRENT_USER);
    reg.OpenKeyReadOnly(RegistryKey());
    // The fallback is taken only when the value is absent, so a stored 0 or false is kept as the
    // despatcher's choice.
    auto readInt = [&](const QString &name, int fallback) { return reg.TryReadInteger(name).value_or(fallback); };
    auto readBool = [&](const QString &name, bool fallback) { return reg.TryReadBool(name).value_or(fallback); };
    PutWindowAt(this, ReadWindowPlace(reg, WindowPlaceOf(this)));
    {
        // Keeps the amount box from signalling while its stored value goes in. The block ends at
        // the brace, so the controls below signal as usual.
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setValue(readInt(QStringLiteral("perc"), 80));  // the range limits it (100 under "%")
    }
    SpinEdit2->setValue(readInt(QStringLiteral("advmin"), 0));
    // Read back from the box rather than the registry, so it holds the value after the box's range
    // has limited it.
    AdvancedMinutesOff = SpinEdit2->value();
    OnlyMyJobs->setChecked(readBool(QStringLiteral("onlymyjobs"), false));
    AllJobsInPickup->setChecked(readBool(QStringLiteral("alljobsinpickup"), false));
    AllJobsInDelivery->setChecked(readBool(QStringLiteral("alljobsindelivery"), false));
    showArrived->setChecked(readBool(QStringLiteral("showarrived"), false));
    JobsInColour->setChecked(readBool(QStringLiteral("jobsincolour"), false));
    filterServiceCodes->setChecked(readBool(QStringLiteral("filterServiceCodes"), false));
    filterCustomerCodes->setChecked(readBool(QStringLiteral("filterCustomerCodes"), false));
    FilterOnlyLatePUPastReady->setChecked(readBool(QStringLiteral("filterOnlyLatePUPastReady"), false));
    filterLateReadyTimeMins->setValue(readInt(QStringLiteral("filterLateReadyTimeMins"), 0));
    modbtns->setChecked(readBool(QStringLiteral("ModButtons"), false));
    // Called by hand because setChecked emits no click, and no toggle either when the box already
    // has that state.
    modbtnsClick();
    auto readCodes = [&](QTableWidget *grid, const QString &count, const QString &cell) {
        // A count of zero or less leaves the grid with the rows it already has, instead of
        // emptying it.
        const int n = readInt(count, 0);
        if (n <= 0)
            return;
        // The rows must exist before the cells are filled: a QTableWidget ignores an item set
        // outside its rows.
        grid->setRowCount(n);
        for (int i = 0; i < n; ++i)
            SetCellText(grid, i, reg.ReadString(cell.arg(i)));
    };
    readCodes(ServCodes, QStringLiteral("ratecount"), QStringLiteral("rate%1"));
    readCodes(custCodes, QStringLiteral("custcount"), QStringLiteral("cust%1"));
    auto readTable = [&](TLateColumns &table, const QString &width, const QString &enabled, const QString &site) {
        for (TLateColumn &c : table) {
            // Values are named by column id, not position, so they still fit when other columns
            // are hidden or shown.
            c.width = readInt(width.arg(c.id), c.width);
            // Three levels decide: the despatcher's stored choice, then the site's option, then
            // the column's built-in default.
            if (const auto e = reg.TryReadBool(enabled.arg(c.id)))
                c.enabled = *e;
            else
                c.enabled = GetOptionBool(site.arg(c.id), c.enabled);
        }
    };
    readTable(PUcolumns, QStringLiteral("pucol%1"), QStringLiteral("puenabled%1"), QStringLiteral("pucolenabled%1"));
    readTable(Dropcolumns, QStringLiteral("dropcol%1"), QStringLiteral("dropenabled%1"),
              QStringLiteral("dropcolenabled%1"));
    // Has to follow readTable, which sets what is enabled, and come before readWidths, which goes
    // by the models' column counts.
    FixPickupColumns();
    FixDeliveryColumns();
    auto readWidths = [&](QTableView *grid, int columns, const QString &name) {
        for (int c = 0; c < columns; ++c)
            if (const auto w = reg.TryReadInteger(name.arg(c)))
                grid->setColumnWidth(c, *w);
    };
    readWidths(DriverJobs, DriverJobsColumns, QStringLiteral("drjobscol%1"));
    // These names go by position: "lpucol0" is the first column shown, whichever it is, while
    // "pucol%1" goes by id.
    readWidths(LatePUList, puModel->columnCount(), QStringLiteral("lpucol%1"));
    readWidths(LateDropList, dropModel->columnCount(), QStringLiteral("ldpcol%1"));
}

void TFLateJobs::SaveSettings()
{
    // Settings are written at most once per window. The flag is set before the key is opened, so a
    // failed open is not tried again.
    if (m_saved)
        return;
    m_saved = true;
    TRegistry reg(HKEY_CURRENT_USER);
    // The true lets the key be created, so a despatcher's first close can store settings.
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    WriteWindowPlace(reg, WindowPlaceOf(this));
    reg.WriteInteger(QStringLiteral("perc"), SpinEdit1->value());
    reg.WriteInteger(QStringLiteral("advmin"), SpinEdit2->value());
    reg.WriteInteger(QStringLiteral("filterLateReadyTimeMins"), filterLateReadyTimeMins->value());
    reg.WriteBool(QStringLiteral("onlymyjobs"), OnlyMyJobs->isChecked());
    reg.WriteBool(QStringLiteral("alljobsinpickup"), AllJobsInPickup->isChecked());
    reg.WriteBool(QStringLiteral("alljobsindelivery"), AllJobsInDelivery->isChecked());
    reg.WriteBool(QStringLiteral("showarrived"), showArrived->isChecked());
    reg.WriteBool(QStringLiteral("jobsincolour"), JobsInColour->isChecked());
    reg.WriteBool(QStringLiteral("filterServiceCodes"), filterServiceCodes->isChecked());
    reg.WriteBool(QStringLiteral("filterCustomerCodes"), filterCustomerCodes->isChecked());
    reg.WriteBool(QStringLiteral("filterOnlyLatePUPastReady"), FilterOnlyLatePUPastReady->isChecked());
    reg.WriteBool(QStringLiteral("ModButtons"), modbtns->isChecked());
    auto writeCodes = [&](QTableWidget *grid, const QString &count, const QString &cell) {
        int n = grid->rowCount();
        // A single blank row counts as no codes and is stored as 0. Blank rows among several are
        // kept: "A", "", "B" is stored as 3.
        if (n == 0 || (n == 1 && CellText(grid, 0).trimmed().isEmpty()))
            n = 0;
        // Cells of a longer earlier list stay in the registry but are not read: going from 5 codes
        // to 2 leaves "rate2" to "rate4" behind, and the count of 2 stops the reading at "rate1".
        reg.WriteInteger(count, n);
        for (int i = 0; i < n; ++i)
            reg.WriteString(cell.arg(i), CellText(grid, i));
    };
    writeCodes(ServCodes, QStringLiteral("ratecount"), QStringLiteral("rate%1"));
    writeCodes(custCodes, QStringLiteral("custcount"), QStringLiteral("cust%1"));
    auto writeWidths = [&](QTableView *grid, int columns, const QString &name) {
        for (int c = 0; c < columns; ++c)
            reg.WriteInteger(name.arg(c), grid->columnWidth(c));
    };
    // Counts the active columns only, since the grid's positions cover just those.
    writeWidths(LatePUList, int(activePUcolumns.size()), QStringLiteral("lpucol%1"));
    writeWidths(LateDropList, int(activeDropcolumns.size()), QStringLiteral("ldpcol%1"));
    writeWidths(DriverJobs, DriverJobsColumns, QStringLiteral("drjobscol%1"));
    // Goes through the full table, hidden columns too, so a column switched off keeps its width
    // for when it is shown again.
    for (const TLateColumn &c : PUcolumns) {
        reg.WriteInteger(QStringLiteral("pucol%1").arg(c.id), c.width);
        reg.WriteBool(QStringLiteral("puenabled%1").arg(c.id), c.enabled);
    }
    for (const TLateColumn &c : Dropcolumns) {
        reg.WriteInteger(QStringLiteral("dropcol%1").arg(c.id), c.width);
        reg.WriteBool(QStringLiteral("dropenabled%1").arg(c.id), c.enabled);
    }
}

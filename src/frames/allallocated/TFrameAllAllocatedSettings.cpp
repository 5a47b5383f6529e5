/*
 * Stores and restores the list's look under a settings key that differs between the main screen
 * and a separate window. LoadSettings and SaveSettings both get the key from RegistryKey and share
 * the value names, so a name changed in one has to change in the other. The window's place is kept
 * only off the main screen, and the two finished-job options only on it.
 */
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allallocated/TFrameAllAllocatedHelpers.h"
#include "platform/WindowPlace.h"

// ---------------------------------------------------------------------------
// Settings

bool TFrameAllAllocated::MainMode() const
{
    return parentForm && parentForm->IsOnMainScreen(const_cast<TFrameAllAllocated *>(this));
}

QString TFrameAllAllocated::RegistryKey() const
{
    return FrameSettingsKey(MainMode() ? QStringLiteral("frmAllAllocated") : QStringLiteral("Child.frmAllAllocated"),
                            objectName());
}

void TFrameAllAllocated::LoadSettings()
{
    const bool main = MainMode();
    TFrameSettingsReader reg(RegistryKey());
    if (!reg.Opened()) {
        // With no stored settings to open, the grid's present widths become the columns' widths; a
        // column with id -1 is left alone.
        for (size_t i = 0; i < activecolumns.size() && i < columns.size(); ++i)
            if (columns[i].id != -1)
                columns[i].width = JobList->columnWidth(int(i));
        return;
    }
    if (!main && hostForm) {
        // The window's present place fills in for values that are not stored, as each is read
        // separately. moveTop and moveLeft shift the rectangle and keep its size, where setTop or
        // setLeft would change its height or width.
        QRect g = WindowPlaceOf(hostForm);
        if (auto v = reg.Int(QStringLiteral("windowWidth")))
            g.setWidth(*v);
        if (auto v = reg.Int(QStringLiteral("windowHeight")))
            g.setHeight(*v);
        if (auto v = reg.Int(QStringLiteral("windowTop")))
            g.moveTop(*v);
        if (auto v = reg.Int(QStringLiteral("windowLeft")))
            g.moveLeft(*v);
        PutWindowAt(hostForm, g);
    }
    if (auto v = reg.Int(QStringLiteral("width")))
        JobList->resize(*v, JobList->height());
    if (auto v = reg.Int(QStringLiteral("height")))
        JobList->resize(JobList->width(), *v);
    reg.Restore(OptionFontSize, QStringLiteral("size"));
    reg.RestoreListColours(CLBackground, CLText, CLHeading);
    reg.Restore(ShowJobsByDate, QStringLiteral("showjobsbydate"));
    reg.Restore(HideIcons, QStringLiteral("hideicons"));
    if (main) {
        reg.Restore(HideFinishedJobs, QStringLiteral("hidefinishedjobs"));
        reg.Restore(ShowOnlyFinishedJobs, QStringLiteral("showonlyfinishedjobs"));
    }
    reg.Restore(ShowZoneColours, QStringLiteral("showzonecolours"), QStringLiteral("allocated.showzonecolours"));
    unstoredColumns.Read(reg, columns);
    reg.RestoreColumns(columns, QStringLiteral("alloc.colenabled"));
}

void TFrameAllAllocated::SaveSettings()
{
    const bool main = MainMode();
    TFrameSettingsWriter reg(RegistryKey());
    if (!reg.Opened())
        return;
    reg.GridSize(JobList);
    if (!main && hostForm) {
        const QRect place = WindowPlaceOf(hostForm);
        reg.Int(QStringLiteral("windowWidth"), place.width());
        reg.Int(QStringLiteral("windowHeight"), place.height());
        reg.Int(QStringLiteral("windowTop"), place.y());
        reg.Int(QStringLiteral("windowLeft"), place.x());
    }
    reg.Int(QStringLiteral("size"), OptionFontSize->value());
    reg.ListColours(CLBackground, CLText, CLHeading);
    reg.Bool(QStringLiteral("showjobsbydate"), ShowJobsByDate->isChecked());
    reg.Bool(QStringLiteral("hideicons"), HideIcons->isChecked());
    if (main) {
        reg.Bool(QStringLiteral("showonlyfinishedjobs"), ShowOnlyFinishedJobs->isChecked());
        reg.Bool(QStringLiteral("hidefinishedjobs"), HideFinishedJobs->isChecked());
    }
    reg.Bool(QStringLiteral("showzonecolours"), ShowZoneColours->isChecked());
    // Widths are read from the live grid, so a column the user has just dragged is saved as it
    // stands.
    reg.Columns(columns, activecolumns, [this](int s) { return JobList->columnWidth(s); });
}

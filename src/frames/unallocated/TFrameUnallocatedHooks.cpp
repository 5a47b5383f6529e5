/*
 * Ties the frame to the page that hosts it: builds its starting state, loads and saves its
 * settings, joins and leaves the job list events, and registers the callbacks. On creation the
 * defaults are set first, stored settings are laid over them, and only then does the frame
 * subscribe to job changes and sort its rows. Destruction saves the settings while the controls
 * still hold them, then undoes the subscription and the links from the page. The created flag
 * pairs each subscription with its removal.
 */
#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/TFrameUnallocatedHelpers.h"

// ---------------------------------------------------------------------------
// Creation, settings, closing

void TFrameUnallocated::LoadSettings()
{
    TFrameSettingsReader reg(RegistryKey());
    unstoredColumns.Set({});
    if (!reg.Opened()) {
        // Without stored settings the slider caption still has to be set, and the columns take the
        // grid's present widths so that FixActiveColumns has widths to apply later.
        TrackBar1Change();
        for (int s = 0; s < int(columns.size()) && s < model->columnCount(); ++s)
            if (columns[size_t(s)].id != -1)
                columns[size_t(s)].width = JobList->columnWidth(s);
        ShowAdvancedChange();
        return;
    }
    reg.Restore(ReadyTimeFilterEnabled, QStringLiteral("ReadyTimeFilterEnabled"));
    readytimefilter->setEnabled(ReadyTimeFilterEnabled->isChecked());
    reg.Restore(readytimefilter, QStringLiteral("ReadyTimeFilter1"));
    reg.Restore(OptionFontSize, QStringLiteral("size"), QStringLiteral("unalloc.detailsize"));
    reg.Restore(ShowAdvanced, QStringLiteral("advanced"), QStringLiteral("unalloc.showadvanced"));
    reg.Restore(OptionLargeTopbarFont, QStringLiteral("LargeTopbarFont"));
    reg.Restore(UseOldIcons, QStringLiteral("useoldicons"));
    reg.Restore(ShowUnknownAddresses, QStringLiteral("showunknownaddresses"));
    reg.Restore(HideIcons, QStringLiteral("hideicons"));
    reg.Restore(ScrollChannels, QStringLiteral("scrollchannels"));
    reg.Restore(ShowName, QStringLiteral("suburb"));
    reg.RestoreColour(QStringLiteral("bgcolor"), QStringLiteral("unalloc.bgcolor"), CLBackground,
                      [this](TColor c) { CLBackground = c; });
    reg.RestoreColour(QStringLiteral("advjobbkg"), QStringLiteral("unalloc.advjobbkg"), AdvJobBk,
                      [this](TColor c) { AdvJobBk = c; });
    reg.RestoreColour(QStringLiteral("permjobbkg"), QStringLiteral("unalloc.permjobbkg"), PermJobBk,
                      [this](TColor c) { PermJobBk = c; });
    reg.RestoreColour(QStringLiteral("txtcolor"), QStringLiteral("unalloc.txtcolor"), CLText,
                      [this](TColor c) { CLText = c; });
    reg.RestoreColour(QStringLiteral("headingcolor"), QStringLiteral("unalloc.headingcolor"), CLHeading,
                      [this](TColor c) { CLHeading = c; });
    // A stored option wins. Without one, a site option of 2 or 5 is taken, and other values, the
    // default 0 included, leave the radio buttons as they are.
    if (auto v = reg.Int(QStringLiteral("advanceoption"))) {
        if (*v == 5)
            DateTimePicker1->setDate(ToQDate(Today()));
        SetAdvanceOption(*v);
    } else {
        const int site = GetOptionInt(QStringLiteral("unalloc.advanceoption"), 0);
        if (site == 2 || site == 5)
            SetAdvanceOption(site);
    }
    reg.Restore(HideMapIcon, QStringLiteral("hidemapicon"));
    reg.Restore(NewJobSound, QStringLiteral("NewJobSound"));
    reg.Restore(CheckBox1, QStringLiteral("onlyadvanced"));
    reg.Restore(TrackBar1, QStringLiteral("advancenotice"), QStringLiteral("unalloc.advnotice"));
    // Called directly so that the caption of RadioButton2 fits the slider even when restoring did
    // not change its value.
    TrackBar1Change();
    reg.RestoreColumns(columns, QStringLiteral("unalloc.colenabled"));
    unstoredColumns.Read(reg, columns);
    // Items without a stored value keep the tick that UnallocatedCreate gave them.
    for (int i = 0; i < excelColumns->count(); ++i)
        if (auto v = reg.Bool(QStringLiteral("ExcelColumns%1").arg(i)))
            excelColumns->item(i)->setCheckState(*v ? Qt::Checked : Qt::Unchecked);
    // Must come after the restores above, since it enables and shows controls by the restored
    // boxes and radio buttons, and picks RadioButton2 when advanced work is on with neither button
    // chosen.
    ShowAdvancedChange();
}

// The key names must match those in LoadSettings, or a setting is written but not found again.
void TFrameUnallocated::SaveSettings()
{
    TFrameSettingsWriter reg(RegistryKey());
    if (!reg.Opened())
        return;
    reg.Int(QStringLiteral("width"), JobList->width());
    reg.Int(QStringLiteral("height"), JobList->height());
    reg.Int(QStringLiteral("size"), OptionFontSize->value());
    reg.Bool(QStringLiteral("LargeTopbarFont"), OptionLargeTopbarFont->isChecked());
    reg.Bool(QStringLiteral("advanced"), ShowAdvanced->isChecked());
    reg.Bool(QStringLiteral("useoldicons"), UseOldIcons->isChecked());
    reg.Bool(QStringLiteral("showunknownaddresses"), ShowUnknownAddresses->isChecked());
    reg.Bool(QStringLiteral("hideicons"), HideIcons->isChecked());
    reg.Bool(QStringLiteral("scrollchannels"), ScrollChannels->isChecked());
    reg.Bool(QStringLiteral("suburb"), ShowName->isChecked());
    reg.Int(QStringLiteral("bgcolor"), CLBackground);
    reg.Int(QStringLiteral("advjobbkg"), AdvJobBk);
    reg.Int(QStringLiteral("permjobbkg"), PermJobBk);
    reg.Int(QStringLiteral("txtcolor"), CLText);
    reg.Int(QStringLiteral("headingcolor"), CLHeading);
    reg.Int(QStringLiteral("advanceoption"), GetAdvanceOption());
    reg.Int(QStringLiteral("advancenotice"), TrackBar1->value());
    reg.Bool(QStringLiteral("onlyadvanced"), CheckBox1->isChecked());
    reg.Bool(QStringLiteral("hidemapicon"), HideMapIcon->isChecked());
    reg.Bool(QStringLiteral("NewJobSound"), NewJobSound->isChecked());
    reg.Bool(QStringLiteral("ReadyTimeFilterEnabled"), ReadyTimeFilterEnabled->isChecked());
    reg.Text(QStringLiteral("ReadyTimeFilter1"), readytimefilter->text());
    // The keys go by position, so a new item put in the middle of the list would shift the stored
    // ticks of the items after it.
    for (int i = 0; i < excelColumns->count(); ++i)
        reg.Bool(QStringLiteral("ExcelColumns%1").arg(i), excelColumns->item(i)->checkState() == Qt::Checked);
    reg.Columns(columns, activecolumns, [this](int s) { return JobList->columnWidth(s); });
}

bool TFrameUnallocated::UnallocatedCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return false;
    // Stays false until the whole set-up below is done.
    f->processExits = false;
    f->driverEnterMode = false;
    f->columns = UnallocColumnTable();
    ApplyTheme(f);
    f->dontUpdate = false;
    f->JobExpandedHeight = ExpandedRowHeight;
    f->hostForm = form;
    f->parentForm = PageWindowOf(form);
    f->chosenRule->SetPage(f->parentForm);
    f->unallocatedList.Clear();
    f->sortorder = 1;
    f->reverseSort = 0;
    f->optionsPanelWidth = 300;
    f->OptionsPanel->setFixedWidth(0);
    f->ControlPanel->hide();
    // These colours must be set before LoadSettings, which hands them to RestoreColour as the
    // current values.
    f->CLBackground = QColorToColor(f->JobList->palette().color(QPalette::Base));
    f->CLText = QColorToColor(f->JobList->palette().color(QPalette::Text));
    f->CLHeading = f->AdvJobBk = f->PermJobBk = clNone;
    // Signals are blocked so that this first date does not set off the picker's change handling
    // before the settings are loaded.
    f->DateTimePicker1->blockSignals(true);
    f->DateTimePicker1->setDate(ToQDate(Today()));
    f->DateTimePicker1->blockSignals(false);
    for (int i = 0; i < f->excelColumns->count(); ++i)
        f->excelColumns->item(i)->setCheckState(ExportItemDefault(i) ? Qt::Checked : Qt::Unchecked);
    f->LoadSettings();
    f->ThemeChanged();
    // Comes after LoadSettings because it builds the grid's columns from the restored column table
    // and its widths.
    f->FixActiveColumns();
    // The created flag keeps a second call from subscribing twice. The settings are already
    // loaded, which matters because the event handler sorts jobs into shown and held by the
    // channels and filters.
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameUnallocated::UnallocatedJobListEvent, f, true);
    f->created = true;
    if (f->parentForm) {
        // The page holds a plain pointer to the frame, which UnallocatedDestroy must clear again.
        f->parentForm->unallocatedData = f;
        f->parentForm->FocusUnallocated = &TFrameUnallocated::UnallocatedFocus;
    }
    f->RefreshJob->start();
    f->processExits = true;
    if (f->ScrollChannels->isChecked())
        f->ChannelSelectChange();
    f->SortMe();
    f->UpdateGrid(f->unallocatedList.empty() ? 0 : f->RowCount());
    return true;
}

bool TFrameUnallocated::UnallocatedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return false;
    // Saving comes first, while parentForm, the controls and the column widths are still as the
    // despatcher left them.
    if (ShouldSaveFrameSettings(f, f->parentForm))
        f->SaveSettings();
    if (f->parentForm) {
        f->parentForm->unallocatedData = nullptr;
        f->parentForm->FocusUnallocated = nullptr;
    }
    // The same function and object as in AddJobListHandler are passed, so that this very
    // subscription is removed.
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameUnallocated::UnallocatedJobListEvent, f);
    f->created = false;
    f->RefreshJob->stop();
    f->unallocatedList.Clear();
    f->lastJob = {};
    // The model is told only after the list is cleared, so the grid lets go of the old rows.
    f->model->RowsChanged();
    return true;
}

// ---------------------------------------------------------------------------
// Registration

const TCallbackRegister &TFrameUnallocated::Hooks()
{
    // Built once and kept for the life of the program, so the returned reference stays valid. The
    // designated initialisers must follow the order in which TCallbackRegister declares its
    // members.
    static const TCallbackRegister hooks{
        .pCreate = &UnallocatedCreate,
        .pDestroy = &UnallocatedDestroy,
        .pRefresh = &UnallocatedRefresh,
        .pKeypress = &UnallocatedKeypress,
        .pSelectJob = &UnallocatedSelectJob,
        .pFormMoved = &UnallocatedFormMoved,
        .pAllocateDateChange = &UnallocatedDateChange,
    };
    return hooks;
}

void TFrameUnallocated::RegisterFrame()
{
    // Only the address of the maker function is passed; no frame is built by this line itself.
    FrameRegistry.Register(QStringLiteral("unallocated"), &MakeWithHooks<TFrameUnallocated>);
}

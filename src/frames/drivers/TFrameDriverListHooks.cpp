/*
 * Runs the driver list frame from creation to closing and answers the shell's hooks.
 * InitDriverListFrame fills the frame, joins the driver and job observers and loads the options;
 * CloseDriverListFrame leaves the observers and may save the options. In between, hooks and
 * observers update the entries in `drivers`, their buttons and the vacant car lists. `selected` is
 * a position in `drivers` while selectedDr is a driver number, and DriverListSelectDriver brings
 * both up to date. `vacantDate` decides how a changed driver is judged vacant: above 0 by the jobs
 * of that day, otherwise by his present state.
 */
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"

// ---- creation and closing ------------------------------------------------

bool TFrameDriverList::InitDriverListFrame()
{
    ApplyTheme(this);
    // Stays false until InitDrivers has run, so code that tests it can tell set-up from normal
    // work.
    running = false;
    drivers.clear();
    selected = -1;
    // Starting sizes for the vacant car panel; LoadOptions may replace them with stored ones or
    // set them to 0.
    vcWidth = VacantCarPanel->width();
    vcHeight = VacantCarPanel->height();
    QSignalBlocker b1(LMDCheckBox2), b2(ShowDriverNameAsHint);
    LMDCheckBox2->setChecked(false);
    ShowDriverNameAsHint->setChecked(false);
    VacantCarPanel->setVisible(false);
    {
        QSignalBlocker bp(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    DriverGrid->show();
    ScrollBox1->hide();
    DriverList->hide();
    optionsPanelWidth = 202;
    OptionsPanel->setFixedWidth(0);
    OptionsPanel->hide();
    driversPanelWidth = 204;
    DriversPanel->setFixedWidth(0);
    DriversPanel->hide();
    CLDSelected = ColorToQColor(TColor(0xF0FBFF));  // red 255, green 251, blue 240
    {
        // Blocked so that these defaults set off no slots while `drivers` is still empty.
        QSignalBlocker a(ShowPreallocJobs), b(ShowName), c(HideVehicleGroup);
        ShowPreallocJobs->setChecked(false);
        ShowName->setChecked(false);
        HideVehicleGroup->setChecked(false);
    }
    QFont lf = DriverList->font();
    lf.setPointSize(detailFontSize->value());
    DriverList->setFont(lf);
    DriverList->verticalHeader()->setDefaultSectionSize(detailRowHeight->value());
    // The columns must be in place before LoadOptions, which writes stored widths and enabled
    // flags into them.
    columns = DriverListCatalogue(DlRevenueColumn, DlEarningsColumns);
    InitDrivers();
    running = true;
    // The observers join after InitDrivers, so a change reported straight away finds the entries
    // filled. They are static functions that cast the pointer passed here back to the frame, and
    // CloseDriverListFrame has to name the same function and pointer to leave.
    if (DriverListHandler)
        DriverListHandler->AddDriverListHandler(&TFrameDriverList::DriverChangedObserver, this);
    if (JobListHandler)
        JobListHandler->AddJobListHandler(&TFrameDriverList::JobListObserver, this, true);
    registered = true;
    LoadOptions();
    FixActiveColumns();
    RequestRefresh();
    ApplyTheme(this);
    LateJobCheck->start();
    return true;
}

// Looks for a setting in the registry first and, where a layout name is given, in the layout
// options next, with the present value as the default. The order matters for LMDCheckBox3, which
// must be read before the vacant car panel's size because that depends on it.
void TFrameDriverList::LoadOptions()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(OptionsKey(), true))
        return;
    // The first source that answers wins: the stored value, then the layout option if it has a
    // name, then the fallback if one is allowed. With none of these the box keeps its state and no
    // signal is sent.
    auto readBool = [&](const char *stored, const char *layout, QCheckBox *box, bool fallback, bool hasFallback) {
        bool v;
        if (auto s = reg.TryReadBool(QString::fromLatin1(stored)))
            v = *s;
        else if (layout)
            v = GetOptionBool(QString::fromLatin1(layout), box->isChecked());
        else if (hasFallback)
            v = fallback;
        else
            return;
        // setChecked is silent when the value does not change, so it is blocked and toggled is
        // emitted by hand, once in either case. unblock restores the state found here, which means
        // a box the caller has already blocked stays silent.
        QSignalBlocker block(box);
        box->setChecked(v);
        block.unblock();
        emit box->toggled(v);
    };
    auto readSpin = [&](const char *stored, const char *layout, QSpinBox *spin) {
        int v;
        if (auto s = reg.TryReadInteger(QString::fromLatin1(stored)))
            v = *s;
        else if (layout)
            v = GetOptionInt(QString::fromLatin1(layout), spin->value());
        else
            return;
        // setValue would limit the box by itself, but v is also what the signal carries, so both
        // must agree: in a range of 1 to 20, a stored 50 is set and reported as 20.
        v = std::clamp(v, spin->minimum(), spin->maximum());
        QSignalBlocker block(spin);
        spin->setValue(v);
        block.unblock();
        emit spin->valueChanged(v);
    };
    // 1
    if (auto s = reg.TryReadInteger(QStringLiteral("CLDSelected")))
        CLDSelected = ColorToQColor(*s);
    else
        CLDSelected = ColorToQColor(GetOptionInt(QStringLiteral("driverlist.cldselected"), QColorToColor(CLDSelected)));
    // 2, 3
    if (auto w = reg.TryReadInteger(QStringLiteral("width")))
        resize(*w, height());
    if (auto h = reg.TryReadInteger(QStringLiteral("height")))
        resize(width(), *h);
    readBool("vacantcars", "driverlist.vacantcars", LMDCheckBox2, false, false);
    readSpin("detailfontsize", nullptr, detailFontSize);
    readSpin("detailviewfontsize", nullptr, detailViewFontSize);
    readSpin("detailrowheight", nullptr, detailRowHeight);
    readBool("showhints", "driverlist.showhints", ShowDriverNameAsHint, false, false);
    readBool("loggedononly", "driverlist.loggedononly", LoggedOnDriversOnly, false, false);
    readBool("showDriverMapColour", nullptr, showDriverMapColour, false, true);
    readBool("highlightDriverMapColour", nullptr, HighlightDriverMapColour, false, true);
    readBool("showprealloc", "driverlist.showprealloc", ShowPreallocJobs, false, false);
    readBool("groupedShowSuburb", "driverlist.groupedShowSuburb", groupedShowSuburb, false, false);
    readBool("groupedShowGPSSuburb", "driverlist.groupedShowGPSSuburb", groupedShowGPSSuburb, false, false);
    readBool("groupedShowDestinationSuburb", "driverlist.groupedShowDestinationSuburb", groupedShowDestinationSuburb,
             false, false);
    readBool("groupedShowDestinationState", "driverlist.groupedShowDestinationState", groupedShowDestinationState,
             false, false);
    readBool("showname", "driverlist.showname", ShowName, false, false);
    readBool("hidevehicle", "driverlist.hidevehicle", HideVehicleGroup, false, false);
    readBool("onlymyvacant", "driverlist.onlymyvacant", OnlyMyVacantCars, false, false);
    readBool("vacantignoreadvanced", "driverlist.vacantignoreadvanced", VacantIgnoreAdvanced, false, false);
    // 21
    if (auto page = reg.TryReadInteger(QStringLiteral("driverdetailview"))) {
        SetPage(*page);
    } else {
        // Without a stored page number, a yes or no picks page 1 or page 0. Page 2 cannot come
        // from here, so DriverList and hidePayInfo are left as they were.
        bool detailed;
        if (auto s = reg.TryReadBool(QStringLiteral("detaileddrivers")))
            detailed = *s;
        else
            detailed = GetOptionBool(QStringLiteral("driverlist.detaileddrivers"), false);
        {
            QSignalBlocker bp(PageControl1);
            PageControl1->setCurrentIndex(detailed ? 1 : 0);
        }
        DriverGrid->setVisible(detailed);
        ScrollBox1->setVisible(!detailed);
    }
    readBool("showGPSSuburb", "driverlist.showgpssuburb", ShowGPSSuburb, false, false);
    readBool("vacantDriversFirst", "driverlist.vacantdriversfirst", VacantDriversFirst, false, false);
    readBool("vacantcarsBottom", nullptr, LMDCheckBox3, false, false);
    // 25, 26
    if (auto w = reg.TryReadInteger(QStringLiteral("vcwidth")))
        vcWidth = *w;
    else if (!LMDCheckBox3->isChecked())
        vcWidth = 0;
    // With no stored size, the one measured in InitDriverListFrame is kept if LMDCheckBox3 is
    // ticked and becomes 0 if it is not.
    if (auto h = reg.TryReadInteger(QStringLiteral("vcheight")))
        vcHeight = *h;
    else if (!LMDCheckBox3->isChecked())
        vcHeight = 0;
    // A width of 0 means there is none to apply, and the panel keeps its own.
    if (vcWidth > 0)
        VacantCarPanel->setFixedWidth(vcWidth);
    readSpin("fontsize", "driverlist.fontsize", FontSize);

    // column settings
    for (auto &c : columns) {
        // A negative id ends the column table; SaveOptions stops its own pass over the columns at
        // the same mark.
        if (c.id < 0)
            break;
        if (auto w = reg.TryReadInteger(QStringLiteral("DLcol%1").arg(c.id)))
            c.width = *w;
        // The enabled flag can also come from the layout options, with the catalogue's value as
        // the default, whereas a width not found in the registry simply stays as the catalogue has
        // it.
        if (auto e = reg.TryReadBool(QStringLiteral("DLenabled%1").arg(c.id)))
            c.enabled = *e;
        else
            c.enabled = GetOptionBool(QStringLiteral("DL.colenabled%1").arg(c.id), c.enabled);
    }
}

// Keeps the tab and the visible view in step: 0 shows ScrollBox1, 1 DriverGrid, and 2 DriverList
// together with hidePayInfo. The tab's signals are blocked because the views are switched right
// here. Any other number alters no view's visibility.
void TFrameDriverList::SetPage(int page)
{
    {
        QSignalBlocker bp(PageControl1);
        PageControl1->setCurrentIndex(page);
    }
    if (page == 0) {
        ScrollBox1->show();
        DriverGrid->hide();
        DriverList->hide();
        hidePayInfo->hide();
    } else if (page == 1) {
        DriverGrid->show();
        ScrollBox1->hide();
        DriverList->hide();
        hidePayInfo->hide();
    } else if (page == 2) {
        DriverList->show();
        hidePayInfo->show();
        ScrollBox1->hide();
        DriverGrid->hide();
    }
}

void TFrameDriverList::SaveOptions()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(OptionsKey(), true))
        return;
    // Check boxes are stored as the integers 0 and 1.
    auto wb = [&](const char *n, QCheckBox *b) { reg.WriteInteger(QString::fromLatin1(n), b->isChecked() ? 1 : 0); };
    reg.WriteInteger(QStringLiteral("width"), width());
    reg.WriteInteger(QStringLiteral("height"), height());
    wb("vacantcars", LMDCheckBox2);
    wb("showhints", ShowDriverNameAsHint);
    wb("loggedononly", LoggedOnDriversOnly);
    wb("showDriverMapColour", showDriverMapColour);
    wb("highlightDriverMapColour", HighlightDriverMapColour);
    reg.WriteInteger(QStringLiteral("driverdetailview"), PageControl1->currentIndex());
    wb("showprealloc", ShowPreallocJobs);
    wb("showname", ShowName);
    wb("hidevehicle", HideVehicleGroup);
    wb("vacantcarsBottom", LMDCheckBox3);
    wb("vacantDriversFirst", VacantDriversFirst);
    // While the panel is hidden the remembered size is written, so closing the frame with the
    // panel switched off does not lose it.
    reg.WriteInteger(QStringLiteral("vcwidth"), VacantCarPanel->isVisible() ? VacantCarPanel->width() : vcWidth);
    reg.WriteInteger(QStringLiteral("vcheight"), VacantCarPanel->isVisible() ? VacantCarPanel->height() : vcHeight);
    reg.WriteInteger(QStringLiteral("CLDSelected"), QColorToColor(CLDSelected));
    reg.WriteInteger(QStringLiteral("fontsize"), FontSize->value());
    wb("onlymyvacant", OnlyMyVacantCars);
    wb("showgpssuburb", ShowGPSSuburb);
    wb("vacantignoreadvanced", VacantIgnoreAdvanced);
    reg.WriteInteger(QStringLiteral("detailfontsize"), detailFontSize->value());
    reg.WriteInteger(QStringLiteral("detailrowheight"), detailRowHeight->value());
    reg.WriteInteger(QStringLiteral("detailviewfontsize"), detailViewFontSize->value());
    wb("groupedShowGPSSuburb", groupedShowGPSSuburb);
    wb("groupedShowDestinationSuburb", groupedShowDestinationSuburb);
    wb("groupedShowDestinationState", groupedShowDestinationState);
    wb("groupedShowSuburb", groupedShowSuburb);
    for (const auto &c : columns) {
        if (c.id < 0)
            break;
        reg.WriteInteger(QStringLiteral("DLcol%1").arg(c.id), c.width);
        reg.WriteInteger(QStringLiteral("DLenabled%1").arg(c.id), c.enabled ? 1 : 0);
    }
    // Must follow the loop above, since it overwrites the same names with the widths now on
    // screen. If the first visible column has id 5 and has been dragged to 120, DLcol5 first gets
    // the old width and then 120. The loop stops at the shorter of the two counts, so neither
    // model nor list is read past its end.
    for (int i = 0; i < rowModel->columnCount() && i < activecolumns.size(); ++i)
        reg.WriteInteger(QStringLiteral("DLcol%1").arg(activecolumns[i].id), DriverList->columnWidth(i));
}

bool TFrameDriverList::CloseDriverListFrame()
{
    // The flag is set before any other work, so a second call returns without saving or leaving
    // the observers again.
    if (closed)
        return true;
    closed = true;
    for (QTimer *t : {refreshTimer, RefreshDriverStatusTimer, RefreshDriverRanksTimer, LateJobCheck,
                      LaunchMessageDriver})
        t->stop();
    // JobListObserver calls into `vacant`, so it leaves before that object is replaced.
    if (registered && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFrameDriverList::JobListObserver, this);
    // An empty object rather than null: the driver observer is still joined at this point, and
    // DriverListDriverChanged uses `vacant` without testing it.
    vacant = std::make_unique<TVacantCars>();
    // A frame that is not on the main screen leaves the stored options as they are.
    if (FQivDespatch && FQivDespatch->IsOnMainScreen(this))
        SaveOptions();
    if (registered && DriverListHandler)
        DriverListHandler->RemoveDriverListHandler(&TFrameDriverList::DriverChangedObserver, this);
    registered = false;
    return true;
}

// obj is the frame pointer handed over in InitDriverListFrame. The scan is needed just while a day
// is loaded; with `vacantDate` at 0 the lists do not depend on advance jobs.
bool TFrameDriverList::JobListObserver(int, void *obj, int, int, TListJob *)
{
    auto *f = static_cast<TFrameDriverList *>(obj);
    if (f->vacantDate != 0)
        f->vacant->ScanAdvancedJobs();
    return true;
}

bool TFrameDriverList::DriverChangedObserver(void *obj, TdriverDetails *item, bool)
{
    return static_cast<TFrameDriverList *>(obj)->DriverListDriverChanged(item);
}

// ---- hooks ---------------------------------------------------------------

bool TFrameDriverList::DriverListKeyPress(QChar key)
{
    if (key == QLatin1Char('=')) {
        ScreenServices.ShowDriverDetails(FQivDespatch ? FQivDespatch->selectedDriver : 0);
        return true;
    }
    // An S typed into an edit field must remain text, so the focused widget is tested first;
    // inherits also accepts classes derived from those named. A running timer is not started
    // again, so holding the key down cannot put the launch off, yet the key still counts as used.
    if (key == QLatin1Char('s') || key == QLatin1Char('S')) {
        QWidget *focus = QApplication::focusWidget();
        const bool edit = focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") ||
                                    focus->inherits("QPlainTextEdit") || focus->inherits("QAbstractSpinBox"));
        if (!edit && FQivDespatch && FQivDespatch->selectedDriver > 0) {
            if (!LaunchMessageDriver->isActive())
                LaunchMessageDriver->start();
            return true;
        }
    }
    return false;
}

// Stopping the timer first makes one key press give one launch. The driver is read now and not at
// the key press, so a selection made during the delay is the one that counts.
void TFrameDriverList::LaunchMessageDriverTimer()
{
    LaunchMessageDriver->stop();
    ScreenServices.ShowMessageDriver(FQivDespatch ? FQivDespatch->selectedDriver : 0, QString(), 0);
}

// The result serves as tile entry, list row and value for `selected` alike. Entries without driver
// details are passed over, and -1 means that the driver is not shown.
int TFrameDriverList::RowOfDriver(int drno) const
{
    for (size_t i = 0; i < drivers.size(); ++i)
        if (drivers[i]->drv && drivers[i]->drv->drNumber == drno)
            return int(i);
    return -1;
}

bool TFrameDriverList::DriverListSelectDriver(int drno)
{
    // Every view marks the console's driver, the one the allocated list
    // shows, or none when he is not among the drivers shown (or there is
    // none): the driver marked before is marked no more.
    const int row = drno > 0 ? RowOfDriver(drno) : -1;
    LMDButton2->setVisible(row >= 0);
    LMDButton1->setVisible(row >= 0);
    // For driver 57 at position 3, `selected` becomes 3 and selectedDr 57. For a driver who is not
    // listed they become -1 and 0, which clears the mark in the views and on the buttons.
    selected = row;
    MarkDriver(row >= 0 ? drno : 0);
    DriverGrid->viewport()->update();
    DriverList->viewport()->update();
    return true;
}

// Goes one on and wraps at the end: with 5 drivers, 4 leads to 0, and so does -1, when none is
// selected. `selected` is not moved here; the shell is asked to select the driver, and
// DriverListSelectDriver does the marking.
void TFrameDriverList::frmDriverListSelectNextDriver()
{
    const int n = int(drivers.size());
    if (n < 2)
        return;
    if (selected < -1)
        selected = -1;
    int next = selected + 1;
    if (next >= n)
        next = 0;
    if (drivers[next]->drv)
        ShellServices.SelectDriver(drivers[next]->drv->drNumber);
}

// The mirror of the method above: with 5 drivers, both 0 and -1 lead to 4.
void TFrameDriverList::frmDriverListSelectPrevDriver()
{
    const int n = int(drivers.size());
    if (n < 2)
        return;
    if (selected < -1)
        selected = -1;
    int prev = selected - 1;
    if (prev < 0)
        prev = n - 1;
    if (drivers[prev]->drv)
        ShellServices.SelectDriver(drivers[prev]->drv->drNumber);
}

// Visible here means present in `drivers`, even if the entry is scrolled out of sight.
bool TFrameDriverList::DriverListVisibleDriver(int drno) const
{
    return RowOfDriver(drno) >= 0;
}

bool TFrameDriverList::DriverListAvailableRefresh()
{
    RequestRefresh();
    if (vacantDate > 0)
        vacant->ScanAdvancedJobs();
    return true;
}

void TFrameDriverList::VacantCarLoadDate(TDateTime day)
{
    vacant->VacantCarLoadDate(day);
    // The lists change their day only while the panel is switched on.
    const TVacantCarLists *lists = VacantLists();
    // Copies the day the lists really hold, which may differ from the one asked for; without lists
    // the requested day stands.
    vacantDate = lists ? lists->vacantDate : day;
}

bool TFrameDriverList::DriverListAllocateDateChange(TDateTime date)
{
    const TDateTime today = ServerDay();
    // Comparing whole days lets a time later today count as today: with today at 45000, 45000.9
    // takes this branch, while 45002.4 loads day 45002. In this branch, with VacantIgnoreAdvanced
    // off, a loaded day is cleared to 0, and nothing is reloaded if it was 0 already.
    if (std::floor(date) <= today) {
        if (VacantIgnoreAdvanced->isChecked())
            VacantCarLoadDate(std::floor(Now()));
        else if (vacantDate > 0)
            VacantCarLoadDate(0);
    } else
        VacantCarLoadDate(std::floor(date));
    const bool two = ShowPreallocJobs->isChecked();
    for (auto &c : drivers) {
        if (!c->drv || !c->btn)
            continue;
        // The icon is exchanged just when its number differs, but the caption is written afresh
        // for each button.
        const int img = GetImageIndexFromDriver(two, *c->drv);
        if (img != c->imageIndex) {
            c->imageIndex = img;
            c->btn->twoColourIcons = two;
            c->btn->glyph = img;
        }
        c->btn->setText(GetDriverButtonCaption(c->drv));
        c->btn->update();
    }
    return true;
}

bool TFrameDriverList::DriverListDriverChanged(TdriverDetails *d)
{
    if (!d)
        return true;
    const bool two = ShowPreallocJobs->isChecked();
    for (auto &c : drivers) {
        // Entries are matched by address, so d must be the very object the entry points to, not a
        // copy with the same driver number.
        if (c->drv != d)
            continue;
        c->imageIndex = GetImageIndexFromDriver(two, *d);
        if (c->btn) {
            c->btn->twoColourIcons = two;
            c->btn->glyph = c->imageIndex;
            c->btn->setText(GetDriverButtonCaption(d));
            c->btn->update();
        }
        break;
    }
    if (vacantDate > 0) {
        // With a day loaded, the driver is vacant unless the active list holds a job of his on
        // that day with time_a set. Both times are floored, so the hour plays no part.
        bool found = false;
        if (JobListHandler)
            for (const auto &j : JobListHandler->_activeJobList)
                if (j->time_a != 0 && j->drno == d->drNumber && std::floor(j->time) == std::floor(vacantDate)) {
                    found = true;
                    break;
                }
        if (found)
            vacant->RemoveAdvancedClear(d);
        else
            vacant->AdvancedClear(d);
    } else {
        // Code 6 counts as vacant whatever the driver's work; 0, 3, 5 and 8 do so if he has no
        // jobs, no allocated jobs and drMulti at 0. With one job, code 3 is therefore removed from
        // the list while code 6 is added. Other codes are removed.
        const int l = d->drloggedon;
        const bool free = d->drJobs == 0 && AllocatedOf(d->drNumber) == 0 && d->drMulti == 0;
        if (l == 6 || ((l == 0 || l == 3 || l == 5 || l == 8) && free))
            vacant->AddClear(d);
        else
            vacant->RemoveClear(d);
    }
    DriverList->viewport()->update();
    return true;
}

// Gathers a burst of requests into one pass. A running timer is left alone, because starting it
// again with every request could postpone the refresh without end.
void TFrameDriverList::RefreshDriverStatusInfo()
{
    if (!RefreshDriverStatusTimer->isActive())
        RefreshDriverStatusTimer->start();
}

void TFrameDriverList::RefreshDriverStatusTimerTimer()
{
    const bool two = ShowPreallocJobs->isChecked();
    for (auto &c : drivers) {
        if (!c->drv)
            continue;
        const int img = GetImageIndexFromDriver(two, *c->drv);
        if (img != c->imageIndex) {
            c->imageIndex = img;
            if (c->btn) {
                c->btn->twoColourIcons = two;
                c->btn->glyph = img;
                c->btn->update();
            }
        }
    }
    // The long list is rebuilt just while its page is showing; SetPage puts it on page 2.
    if (PageControl1->currentIndex() == 2)
        RefreshLongDriverList();
    RefreshDriverStatusTimer->stop();
}

// The list passed in is not used: ResetButtonColours asks the shell for the current compliance
// filter itself.
void TFrameDriverList::updateCompliant(const QList<int> &)
{
    RecursivebtnColourReset();
}

// Builds a button's look from scratch, first match winning: failed compliance, map colour as text,
// map colour as face, the BFM colour, then the plain theme text. With a filter on, drivers who
// pass it turn bold. If no driver belongs to the Tag, the face and bold flag are reset but the
// text colour stays.
void TFrameDriverList::ResetButtonColours(TDriverButton *b)
{
    const bool complianceOn = !ShellServices.currentCompliance().isEmpty();
    b->face = ThemeColour(TemplateTag);
    b->bold = false;
    TdriverDetails *d = DriverOf(b->Tag);
    if (d && complianceOn && !d->CheckCompliance()) {
        b->textColour = ClientIsState ? QColor(255, 0, 0) : ThemeColour(108);
    } else if (d) {
        b->bold = complianceOn;
        const TColor over = d->GetDriverOverRideColour();
        const QColor bfm = ColorToQColor(PrefDrvBFMFont);
        if (showDriverMapColour->isChecked() && over != clNone)
            b->textColour = ColorToQColor(over);
        else if (HighlightDriverMapColour->isChecked() && over != clNone) {
            b->face = ColorToQColor(over);
            b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
        } else if (d->isBFM && bfm.isValid()) {
            b->textColour = bfm;
            b->bold = true;
        } else
            b->textColour = ThemeColour(TemplateTag + 1);
    }
    if (d)
        b->glyph = GetImageIndexFromDriver(ShowPreallocJobs->isChecked(), *d);
    b->twoColourIcons = ShowPreallocJobs->isChecked();
    // Comes last because it replaces the face chosen above. The test for 0 keeps a button with Tag
    // 0 from being marked when no driver is selected.
    if (b->Tag == selectedDr && selectedDr > 0)
        MarkSelectedButton(b);
    b->update();
}

// Works on top of ResetButtonColours and relies on it having run. The face always takes the
// selection colour, so a highlighted map colour gives way to it, while the text colour chosen for
// that highlight is left in place.
void TFrameDriverList::MarkSelectedButton(TDriverButton *b)
{
    b->face = ThemeColour(TemplateTag + 4);
    if (TdriverDetails *d = DriverOf(b->Tag)) {
        const TColor over = d->GetDriverOverRideColour();
        if (showDriverMapColour->isChecked() && over != clNone)
            b->textColour = ColorToQColor(over);
        else if (!(HighlightDriverMapColour->isChecked() && over != clNone)) {
            if (d->isBFM && PrefDrvBFMFont != clNone) {
                b->textColour = ColorToQColor(PrefDrvBFMFont);
                b->bold = true;
            } else
                b->textColour = ThemeColour(TemplateTag + 5);
        }
    }
    b->update();
}

void TFrameDriverList::MarkDriver(int drno)
{
    if (drno == selectedDr)
        return;
    const int was = selectedDr;
    // Must be set before the loop, since ResetButtonColours compares each Tag with it. Going from
    // 12 to 57, button 12 falls back to its normal look and 57 gets the mark; the others are not
    // touched.
    selectedDr = drno;
    for (auto &c : drivers)
        if (TDriverButton *b = c->btn; b && (b->Tag == was || b->Tag == drno))
            ResetButtonColours(b);
}

// A flat pass over the buttons, needed when something that affects them all, such as the
// compliance filter, has changed.
void TFrameDriverList::RecursivebtnColourReset()
{
    for (auto &c : drivers)
        if (TDriverButton *b = c->btn)
            ResetButtonColours(b);
    PageControl1->update();
    RequestRefresh();
}

// ---- register ------------------------------------------------------------

const TCallbackRegister &TFrameDriverList::Hooks()
{
    // Built once, on the first call, and shared by all frames of this type, so the lambdas capture
    // nothing and find their frame through the object passed in. Designated initialisers must
    // follow the order in which TCallbackRegister declares its fields.
    static const TCallbackRegister hooks{
        .pCreate = [](QWidget *, QObject *o) { return HookFrame<TFrameDriverList>(o)->InitDriverListFrame(); },
        .pDestroy = [](QObject *o) { return HookFrame<TFrameDriverList>(o)->CloseDriverListFrame(); },
        .pKeypress = [](QObject *o, QChar &key, quint16 &, Qt::KeyboardModifiers) {
            return HookFrame<TFrameDriverList>(o)->DriverListKeyPress(key);
        },
        .pSelectDriver = [](QObject *o, int drno) { return HookFrame<TFrameDriverList>(o)->DriverListSelectDriver(drno); },
        .pDrivAvailableRefresh = [](QObject *o, int) { return HookFrame<TFrameDriverList>(o)->DriverListAvailableRefresh(); },
        .pAllocateDateChange = [](QObject *o, TDateTime d) {
            return HookFrame<TFrameDriverList>(o)->DriverListAllocateDateChange(d);
        },
        .pDriverStatusRefresh = [](QObject *o) {
            // The method returns nothing, so the hook supplies the true itself.
            HookFrame<TFrameDriverList>(o)->RefreshDriverStatusInfo();
            return true;
        },
    };
    return hooks;
}

void TFrameDriverList::Register()
{
    // Ties the name to the function that makes the frame with its hooks; a frame requested under
    // another name would not reach this one.
    FrameRegistry.Register(QStringLiteral("driverlist"), &MakeWithHooks<TFrameDriverList>);
}

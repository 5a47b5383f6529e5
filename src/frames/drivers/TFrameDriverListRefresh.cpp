/*
 * Rebuilds the driver rows, shows them in one of three views and runs the check for late jobs. A
 * request starts a timer whose firing leads to RefreshDrivers, which matches rows to drivers by
 * number, drops the rows it did not meet, sorts the rest and lays out the current page. The views
 * share the rows in drivers, and selected is an index into them, so code that reorders or erases
 * rows must point it at its driver again. RefreshDriversRunning keeps one rebuild from starting
 * inside another. The late-job check runs apart from this, in slices or in one go, and ends in
 * ShowLateness.
 */
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"

#include "core/TurnSlice.h"

// ---- refresh -------------------------------------------------------------

void TFrameDriverList::RequestRefresh()
{
    // A running timer is left alone, so a burst of requests ends in one rebuild and later requests
    // cannot push it back.
    if (!refreshTimer->isActive())
        refreshTimer->start();
}

// The rebuild a request left waiting, run at once. Inside a rebuild (its
// waits pump events) the timer stays on and rebuilds after it.
void TFrameDriverList::RunWaitingRefresh()
{
    if (refreshTimer->isActive() && !RefreshDriversRunning)
        refreshTimerTimer();
}

void TFrameDriverList::refreshTimerTimer()
{
    // Stopping first gives one rebuild per start of the timer. The 2000 ms set next holds for the
    // requests that follow, whatever interval led to this firing.
    refreshTimer->stop();
    refreshTimer->setInterval(2000);
    RefreshDrivers();
}

int TFrameDriverList::AllocatedOf(int drno) const
{
    // The answer is 0 without a job list or for a number outside the counter table, so callers may
    // pass a driver number unchecked.
    return JobListHandler && drno >= 0 && drno < DriverTableSize ? JobListHandler->driverCounters[drno].allocated : 0;
}

int TFrameDriverList::PreallocatedOf(int drno) const
{
    return JobListHandler && drno >= 0 && drno < DriverTableSize ? JobListHandler->driverCounters[drno].preAllocated
                                                                   : 0;
}

TListCounters TFrameDriverList::CountersOf(const TdriverDetails &d) const
{
    // c keeps its default values when there is no job list or the number is out of range.
    // DriverStartTimes is read under the same bound as the counters.
    TListCounters c;
    if (JobListHandler && d.drNumber >= 0 && d.drNumber < DriverTableSize) {
        const auto &k = JobListHandler->driverCounters[d.drNumber];
        c.allocated = k.allocated;
        c.pickedUp = k.pickedUp;
        c.completed = k.completed;
        c.firstAction = DriverStartTimes[d.drNumber];
    }
    return c;
}

int TFrameDriverList::GetImageIndexFromDriver(bool newimages, const TdriverDetails &d) const
{
    // True when compliance is not disabled by preference, a current compliance exists and this
    // driver fails its check; DriverImageIndex takes it as its last argument.
    const bool shift = !PrefDisableCompliance && !ShellServices.currentCompliance().isEmpty() && !d.CheckCompliance();
    return DriverImageIndex(newimages, d, PreallocatedOf(d.drNumber), AllocatedOf(d.drNumber), shift);
}

TCaptionOptions TFrameDriverList::CaptionOptions() const
{
    TCaptionOptions o;
    o.showName = ShowName->isChecked();
    o.showSuburb = groupedShowSuburb->isChecked();
    o.showGPSSuburb = groupedShowGPSSuburb->isChecked();
    o.showDestinationSub = groupedShowDestinationSuburb->isChecked();
    o.showDestinationState = groupedShowDestinationState->isChecked();
    return o;
}

TColourOptions TFrameDriverList::ColourOptions() const
{
    TColourOptions o;
    o.showDriverMapColour = showDriverMapColour->isChecked();
    o.highlightDriverMapColour = HighlightDriverMapColour->isChecked();
    o.complianceOn = !ShellServices.currentCompliance().isEmpty();
    o.bfmFont = ColorToQColor(PrefDrvBFMFont);
    return o;
}

QString TFrameDriverList::GetDriverButtonCaption(const TdriverDetails *d) const
{
    return DriverButtonCaption(d, CaptionOptions());
}

// Picks from one of two icon sets by the index kept in the rows. An index outside the chosen set
// gives an empty icon.
QIcon TFrameDriverList::DriverIcon(bool twoColour, int index)
{
    // Static, so the pixmaps are painted on the first call and shared by later calls and by other
    // frames.
    static QList<QIcon> one, two;
    if (one.isEmpty()) {
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < 6; ++i) {
                QPixmap pm(16, 16);
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(Variant(IconColour(i), v));
                p.setPen(Qt::black);
                p.drawEllipse(1, 1, 13, 13);
                one.append(QIcon(pm));
            }
        // pairs: log-on colour (red / green), work colour
        const QColor work[4][2] = {{QColor(192, 192, 192), QColor(192, 192, 192)},
                                   {QColor(0, 170, 0), QColor(0, 170, 0)},
                                   {QColor(240, 220, 0), QColor(0, 170, 0)},
                                   {QColor(240, 220, 0), QColor(240, 220, 0)}};
        // The loop order fixes the index as v * 8 + on * 4 + w. For example v 1, on 0, w 2 is icon
        // 10. Changing the nesting would give existing indexes other pictures. The single-colour
        // set above uses v * 6 + i in the same way.
        for (int v = 0; v < 2; ++v)
            for (int on = 0; on < 2; ++on)
                for (int w = 0; w < 4; ++w) {
                    QPixmap pm(24, 24);
                    pm.fill(Qt::transparent);
                    QPainter p(&pm);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::black);
                    p.setBrush(Variant(on ? QColor(0, 170, 0) : QColor(230, 0, 0), v));
                    p.drawEllipse(1, 1, 10, 21);
                    p.setBrush(Variant(work[w][0], v));
                    // Qt counts pie angles in sixteenths of a degree, anticlockwise from three
                    // o'clock. Starting at 90 and spanning 180 fills the left half; the second
                    // pie, from 270, fills the right half.
                    p.drawPie(12, 1, 11, 21, 90 * 16, 180 * 16);
                    p.setBrush(Variant(work[w][1], v));
                    p.drawPie(12, 1, 11, 21, 270 * 16, 180 * 16);
                    two.append(QIcon(pm));
                }
    }
    const QList<QIcon> &set = twoColour ? two : one;
    return index >= 0 && index < set.size() ? set[index] : QIcon();
}

void TFrameDriverList::InitDrivers()
{
    // Each button is a child of ScrollContent and not owned by its row, so it has to be deleted
    // here before the rows go.
    for (auto &c : drivers) {
        delete c->btn.data();
        c->btn = nullptr;
        c->drv = nullptr;
    }
    drivers.clear();
}

void TFrameDriverList::ClearGroupDecorations()
{
    // Headings and lines are made anew by each LayoutGrouped. The list must be emptied along with
    // them, because ThemeChanged walks it and would meet deleted widgets.
    for (int i = groupDecorations.size() - 1; i >= 0; --i)
        delete groupDecorations[i];
    groupDecorations.clear();
}

void TFrameDriverList::ApplyButtonStyle(TDriverButton *b, const TButtonMetrics &m)
{
    // RefreshDrivers compares these same values on the first button to decide whether a restyle is
    // due, so a setting added here needs adding to that test too.
    b->fontSize = FontSize->value();
    b->setFixedSize(m.width, m.height);
    b->twoColourIcons = ShowPreallocJobs->isChecked();
}

// Fills an empty row for driver d. The colour steps run from weakest to strongest: theme, driver
// colour as text, driver colour as face, then the BFM font colour, each overwriting the one
// before.
void TFrameDriverList::ApplyNewButton(TFrmDriverContainer &c, TdriverDetails *d, const TButtonMetrics &m)
{
    auto *b = new TDriverButton(ScrollContent);
    b->Tag = d->drNumber;
    b->face = ThemeColour(TemplateTag);
    b->textColour = ThemeColour(TemplateTag + 1);
    ApplyButtonStyle(b, m);
    b->move(24, 16);
    const TColor over = d->GetDriverOverRideColour();
    if (showDriverMapColour->isChecked() && over != clNone)
        b->textColour = ColorToQColor(over);
    if (HighlightDriverMapColour->isChecked() && over != clNone) {
        b->face = ColorToQColor(over);
        b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
    }
    if (d->isBFM && PrefDrvBFMFont != clNone) {
        b->textColour = ColorToQColor(PrefDrvBFMFont);
        b->bold = true;
    }
    // A selectedDr of 0 or less means no driver is marked. The mark goes on after the colours, so
    // that they do not overwrite it.
    if (b->Tag == selectedDr && selectedDr > 0)
        MarkSelectedButton(b);
    b->SetHint(ShowDriverNameAsHint->isChecked() ? d->drname.str() : QString());
    b->setText(GetDriverButtonCaption(d));
    // The button stays hidden until LayoutGrouped has given it a place. That method also takes the
    // hidden state as the sign of a button not yet shown.
    b->hide();
    b->setAcceptDrops(true);
    b->installEventFilter(this);
    // The connection ends when b is destroyed, so the captured pointer is not used after that.
    connect(b, &QAbstractButton::clicked, this, [this, b] {
        SelectDriverBtnClick(b, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    // The index is also kept in the row, so the next refresh can tell whether the picture changed.
    c.imageIndex = GetImageIndexFromDriver(ShowPreallocJobs->isChecked(), *d);
    b->glyph = c.imageIndex;
    c.drv = d;
    c.btn = b;
}

// Works by mark and sweep: clear the updated flag on each row, set it on rows whose driver is met
// in the chosen channels and zones, add rows for new drivers, then erase the rows still unmarked.
// Reusing rows keeps their buttons alive between refreshes.
void TFrameDriverList::RefreshDrivers()
{
    if (RefreshDriversRunning)
        return;
    RefreshDriversRunning = true;
    // Resets the flag on every way out, exceptions included. If it stayed set, no later refresh
    // would run.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{RefreshDriversRunning};
    ++RefreshCount;
    const int page = PageControl1->currentIndex();
    if (page == 0) {
        // Painting is held back while buttons are moved and headings replaced. It is turned on
        // again at the end under the same page value, read once at the start.
        ScrollContent->setUpdatesEnabled(false);
        ClearGroupDecorations();
    }
    const TButtonMetrics m = ButtonMetrics(FontSize->value(), ShowName->isChecked(), groupedShowSuburb->isChecked());
    const bool two = ShowPreallocJobs->isChecked();
    bool restyle = true;
    // The first button stands for all of them, since they are styled together. Resizing is skipped
    // when font size, width, height and icon kind already match.
    if (!drivers.empty() && drivers[0]->btn) {
        const TDriverButton *b = drivers[0]->btn;
        restyle = !(b->fontSize == FontSize->value() && b->width() == m.width && b->height() == m.height &&
                    b->twoColourIcons == two);
    }
    // The driver number is remembered because row indexes change below; 0 means no row was
    // selected.
    const int remembered = selected >= 0 && selected < int(drivers.size()) && drivers[selected]->drv
                               ? drivers[selected]->drv->drNumber
                               : 0;
    // Maps driver number to row, so matching a driver does not need a search through the rows.
    QHash<int, int> index;
    for (size_t i = 0; i < drivers.size(); ++i) {
        drivers[i]->updated = false;
        if (drivers[i]->drv)
            index.insert(drivers[i]->drv->drNumber, int(i));
    }
    const bool loggedOnOnly = LoggedOnDriversOnly->isChecked();
    // Caps the zone index at 50: with 60 zone names, zones 0 to 50 are read.
    const int zoneCount = qMin(ZoneNameList.count(), 51);
    if (DriverListHandler) {
        for (int i = 0; i < PrefDespatchChannel.count() && i <= 200; ++i) {
            if (!MyChannels[i])
                continue;
            const TRadioChannel *ch = PrefDespatchChannel.object(i).get();
            if (!ch)
                continue;
            for (int j = 0; j < zoneCount && j <= 50; ++j) {
                if (j >= ch->drzones.size() || !ch->drzones[j])
                    continue;
                for (TdriverDetails *d : DriverListHandler->channels[j]) {
                    if (!d)
                        continue;
                    // State 4 is the one left out when only logged-on drivers are wanted. A row
                    // skipped here stays unmarked and is erased below.
                    if (loggedOnOnly && d->drloggedon == 4)
                        continue;
                    if (PrefDriverOnlyValidStart && d->drstart == 0)
                        continue;
                    // A driver listed in several zones or channels is found here from the second
                    // time on, so it gets one row.
                    auto it = index.find(d->drNumber);
                    if (it != index.end()) {
                        TFrmDriverContainer &c = *drivers[*it];
                        TDriverButton *b = c.btn;
                        // Rows are matched by number, so the pointer is renewed in case another
                        // object now holds this driver.
                        c.drv = d;
                        if (b) {
                            // Back to the theme colours first; otherwise a driver colour that has
                            // since been removed or switched off would stay on the button.
                            b->face = ThemeColour(TemplateTag);
                            b->textColour = ThemeColour(TemplateTag + 1);
                            if (restyle)
                                ApplyButtonStyle(b, m);
                            const int img = GetImageIndexFromDriver(two, *d);
                            if (img != c.imageIndex) {
                                c.imageIndex = img;
                                b->glyph = img;
                            }
                            const QString cap = GetDriverButtonCaption(d);
                            if (cap.compare(b->text(), Qt::CaseInsensitive) != 0)
                                b->setText(cap);
                            const TColor over = d->GetDriverOverRideColour();
                            if (showDriverMapColour->isChecked() && over != clNone &&
                                ColorToQColor(over) != b->textColour)
                                b->textColour = ColorToQColor(over);
                            if (HighlightDriverMapColour->isChecked() && over != clNone) {
                                b->face = ColorToQColor(over);
                                b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
                            }
                            // The console's driver stays marked.
                            if (b->Tag == selectedDr && selectedDr > 0)
                                MarkSelectedButton(b);
                        }
                        c.updated = true;
                    } else {
                        auto c = std::make_unique<TFrmDriverContainer>();
                        c->updated = true;
                        ApplyNewButton(*c, d, m);
                        // Taken before the push, the size is the index the new row will get: with
                        // 5 rows it is 5.
                        index.insert(d->drNumber, int(drivers.size()));
                        drivers.push_back(std::move(c));
                        vacant->MyVacantDriversAdd(d);
                    }
                }
            }
        }
    }
    // remove rows not seen
    int keptSelected = remembered;
    // After an erase the next row slides into position i, so i moves on only when a row is kept.
    for (size_t i = 0; i < drivers.size();) {
        if (drivers[i]->updated) {
            ++i;
            continue;
        }
        const int drno = drivers[i]->drv ? drivers[i]->drv->drNumber : 0;
        // The selected driver is leaving the list. The index is cleared before the deselect call,
        // so it does not point at the row about to be erased.
        if (drno == remembered && remembered != 0) {
            keptSelected = 0;
            selected = -1;
            DriverListSelectDriver(0);
        }
        delete drivers[i]->btn.data();
        vacant->CheckMyVacantDrivers(drno);
        drivers.erase(drivers.begin() + long(i));
    }
    // order
    const TDateTime today = ServerDay();
    // drv can be dereferenced here because only rows marked in this pass are left, and marking
    // sets drv. VacantFirstOrder is read at compare time, so it must be set before the sort
    // starts.
    auto vacantFirst = [&](const std::unique_ptr<TFrmDriverContainer> &a, const std::unique_ptr<TFrmDriverContainer> &b) {
        return CompareVacantFirst(*a->drv, AllocatedOf(a->drv->drNumber), *b->drv, AllocatedOf(b->drv->drNumber),
                                  VacantFirstOrder, today) < 0;
    };
    if (page == 1) {
        VacantFirstOrder = VacantDriversFirst->isChecked();
        std::stable_sort(drivers.begin(), drivers.end(), vacantFirst);
    } else if (page == 2) {
        // No sort here for the long list: RefreshLongDriverList ends in DLSortMe, which applies
        // the chosen column.
        VacantFirstOrder = false;
    } else if (HideVehicleGroup->isChecked()) {
        std::stable_sort(drivers.begin(), drivers.end(), vacantFirst);
    } else {
        std::stable_sort(drivers.begin(), drivers.end(), [](const auto &a, const auto &b) {
            return CompareVehicleGroup(*a->drv, *b->drv) < 0;
        });
    }
    // the selection follows its driver
    if (keptSelected > 0)
        selected = RowOfDriver(keptSelected);
    // The layout comes after the sort because the views address drivers by row index.
    if (page == 0)
        LayoutGrouped();
    else if (page == 1)
        RefreshDetailedDriverList();
    else if (page == 2)
        RefreshLongDriverList();
    if (FQivDespatch)
        FQivDespatch->lastDriverCount = int(drivers.size());
    // Date 0 is passed unless advanced bookings are to be ignored. Then a whole day is passed,
    // floor dropping the time: 45000.75 becomes 45000.
    if (!VacantIgnoreAdvanced->isChecked())
        VacantCarLoadDate(0);
    else
        VacantCarLoadDate(FQivDespatch && FQivDespatch->currentAllocatedDate > 0
                              ? std::floor(FQivDespatch->currentAllocatedDate)
                              : std::floor(Now()));
    if (page == 0) {
        ScrollContent->setUpdatesEnabled(true);
        ScrollContent->update();
    } else
        DriverList->viewport()->update();
}

// Places the buttons and builds the headings and lines. GroupedLayout gets one class per row in
// row order, so the row in each item it returns indexes drivers directly.
void TFrameDriverList::LayoutGrouped()
{
    ScrollBox1->show();
    const TButtonMetrics m = ButtonMetrics(FontSize->value(), ShowName->isChecked(), groupedShowSuburb->isChecked());
    QList<QString> classes;
    for (auto &c : drivers)
        classes.append(c->drv ? c->drv->drclass.str() : QString());
    // A throwaway label supplies the font the headings will start from, so the measured height
    // fits them.
    QLabel probe;
    QFont hf = probe.font();
    hf.setBold(true);
    const int headingHeight = QFontMetrics(hf).height();
    const int boxWidth = ScrollBox1->viewport()->width();
    int range = 0;
    int widest = 0;   // the right edge of the widest button or heading
    const auto items = GroupedLayout(classes, HideVehicleGroup->isChecked(), m, ShowName->isChecked(),
                                     groupedShowSuburb->isChecked(), boxWidth, headingHeight, &range);
    for (const TGroupedItem &it : items) {
        if (it.row < 0) {
            auto *l = new QLabel(it.heading, ScrollContent);
            l->setFont(hf);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, ThemeColour(101));
            l->setPalette(pal);
            l->move(it.rect.topLeft());
            l->adjustSize();
            // QRect::right is one less than the true edge, hence the + 1: x 24 and width 100 give
            // right 123 and edge 124.
            widest = qMax(widest, l->geometry().right() + 1);
            l->show();
            l->raise();
            groupDecorations.append(l);
            auto *line = new QFrame(ScrollContent);
            // Starts at 10 and ends 5 short of the view's edge: in a box 600 wide the line is 585
            // long.
            line->setGeometry(10, it.lineY, qMax(0, boxWidth - 15), 1);
            // A line of its own colour in both themes: a shape the theme leaves.
            line->setProperty("shape", true);
            line->setAutoFillBackground(true);
            QPalette lp = line->palette();
            lp.setColor(QPalette::Window, QColor(79, 94, 107));
            line->setPalette(lp);
            line->show();
            groupDecorations.append(line);
            continue;
        }
        TDriverButton *b = drivers[it.row]->btn;
        if (!b)
            continue;
        b->move(it.rect.topLeft());
        widest = qMax(widest, b->geometry().right() + 1);
        // Only buttons not yet shown are reported to the vacant lists here; on later passes the
        // button is already visible.
        if (b->isHidden()) {
            b->show();
            vacant->MyVacantDriversAdd(drivers[it.row]->drv);
        }
    }
    // At least as wide as the view, and wider when a button sticks out: box 600 and widest 640
    // give 650, which lets the area scroll.
    ScrollContent->resize(qMax(1, qMax(boxWidth, widest + 10)), qMax(1, range));
    ThemeChanged();
}

void TFrameDriverList::ThemeChanged()
{
    QPalette sp = ScrollContent->palette();
    sp.setColor(QPalette::Window, ThemeColour(77));
    ScrollContent->setPalette(sp);
    // The cast picks out the headings. The lines are plain QFrames, so it yields null for them and
    // they keep their own colour.
    for (QWidget *w : groupDecorations)
        if (auto *heading = qobject_cast<QLabel *>(w)) {
            QPalette pal = heading->palette();
            pal.setColor(QPalette::WindowText, ThemeColour(101));
            heading->setPalette(pal);
        }
}

void TFrameDriverList::RefreshDetailedDriverList()
{
    const TGridSize g = DetailedGridSize(DriverGrid->font(), detailViewFontSize->value(),
                                         DriverGrid->viewport()->width(), int(drivers.size()));
    // The new size goes into the model before Reset, so the view reads the new number of rows and
    // columns.
    tileModel->cols = g.cols;
    tileModel->rows = g.rows;
    tileModel->Reset();
    DriverGrid->horizontalHeader()->setDefaultSectionSize(g.colWidth);
    DriverGrid->verticalHeader()->setDefaultSectionSize(g.rowHeight);
    DriverGrid->viewport()->update();
}

void TFrameDriverList::RefreshLongDriverList()
{
    rowModel->Reset();
    // The last active column is left out here and in the other width loops: with 5 columns, widths
    // 0 to 3 are set.
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        DriverList->setColumnWidth(i, activecolumns[i].width);
    DLSortMe();
}

void TFrameDriverList::FixActiveColumns()
{
    // Rebuilds the visible columns from the full list, so a width changed on screen must have been
    // stored in columns beforehand or it is lost.
    activecolumns = ActiveColumns(columns);
    rowModel->Reset();
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        DriverList->setColumnWidth(i, activecolumns[i].width);
    DriverList->viewport()->update();
}

// Copies the widths on screen back into both lists: columns, from which FixActiveColumns rebuilds,
// and activecolumns, from which the other methods set widths.
void TFrameDriverList::driverlist2columnsClick()
{
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        for (auto &c : columns)
            if (c.id == activecolumns[i].id)
                c.width = DriverList->columnWidth(i);
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        activecolumns[i].width = DriverList->columnWidth(i);
}

void TFrameDriverList::DLSortMe()
{
    if (SortIdSorts(dl_sortorder)) {
        // The sort moves rows under the selected index, so the driver number is kept and looked up
        // again afterwards.
        const int keep = selected >= 0 && selected < int(drivers.size()) && drivers[selected]->drv
                             ? drivers[selected]->drv->drNumber
                             : 0;
        const int id = dl_sortorder;
        const bool rev = dl_reverseSort == 1;
        std::stable_sort(drivers.begin(), drivers.end(), [&](const auto &a, const auto &b) {
            const TListCounters ca = a->drv ? CountersOf(*a->drv) : TListCounters();
            const TListCounters cb = b->drv ? CountersOf(*b->drv) : TListCounters();
            const int r = CompareForSort(id, a->drv, b->drv, ca, cb);
            // Negating r reverses the order yet leaves ties at 0, so equal rows keep their current
            // order in both directions.
            return rev ? -r < 0 : r < 0;
        });
        if (keep > 0)
            selected = RowOfDriver(keep);
    }
    rowModel->Reset();
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        DriverList->setColumnWidth(i, activecolumns[i].width);
    DriverList->viewport()->update();
}

void TFrameDriverList::SelectSortColumn(int column)
{
    // Stores the current widths first, because DLSortMe sets them again from activecolumns and
    // would undo a column the user has dragged.
    driverlist2columnsClick();
    // The last column and anything out of range give -1 instead of a sort id.
    const int id = column >= 0 && column + 1 < activecolumns.size() ? SortIdOfColumn(activecolumns[column].id) : -1;
    // Choosing the same column again flips the direction and another column starts forward:
    // reverse goes 0, 1, 0 over three clicks on a new one.
    if (id == dl_sortorder)
        dl_reverseSort = dl_reverseSort == 1 ? 0 : 1;
    else
        dl_reverseSort = 0;
    dl_sortorder = id;
    DLSortMe();
}

void TFrameDriverList::PageControl1Change(int page)
{
    if (page == 0) {
        QPalette p = ScrollBox1->palette();
        p.setColor(QPalette::Window, ThemeColour(77));
        ScrollBox1->setPalette(p);
        ScrollBox1->show();
        DriverGrid->hide();
        DriverList->hide();
    } else if (page == 1) {
        ScrollBox1->hide();
        DriverGrid->show();
        DriverList->hide();
    } else {
        ScrollBox1->hide();
        DriverGrid->hide();
        DriverList->show();
        // The long list is filled at once from the rows at hand; the rebuild requested below
        // follows when the timer fires.
        RefreshLongDriverList();
    }
    hidePayInfo->setVisible(page == 2);
    RequestRefresh();
}

// ---- late-job check ------------------------------------------------------

bool TFrameDriverList::LateJobCheckDue()
{
    // More than a test: it also sets the timer's pace, one second while the job list is busy and
    // one minute otherwise.
    if (!JobListHandler)
        return false;
    if (JobListHandler->busy) {
        LateJobCheck->setInterval(1000);
        return false;
    }
    LateJobCheck->setInterval(60000);
    return true;
}

void TFrameDriverList::TimedLateJobCheck()
{
    // A pass over every job, a slice a turn; a pass still under way goes on.
    if (latenessPass || !LateJobCheckDue())
        return;
    // Held in a member because the pass outlives this call; a non-null pointer marks it as under
    // way.
    latenessPass = std::make_unique<TDriverLatenessPass>(ServerNow(), vacantDate, PrefAllowMultiDriver);
    LateJobCheckSlice();
}

void TFrameDriverList::LateJobCheckSlice()
{
    // A queued turn can arrive after LateJobCheckTimer has dropped the pass, and then there is
    // nothing to go on with.
    if (!latenessPass)
        return;
    // While the job list is busy the pass is kept as it stands and tried again next turn.
    if (JobListHandler && JobListHandler->busy) {
        TTurnSlice::NextTurn(this, [this] { LateJobCheckSlice(); });
        return;
    }
    TTurnSlice slice(LateJobCheckSliceNs);
    if (!latenessPass->Run(slice)) {
        TTurnSlice::NextTurn(this, [this] { LateJobCheckSlice(); });
        return;
    }
    // Moved out before the results are shown, so the member is already null and the next timed
    // check can start a pass.
    const std::unique_ptr<TDriverLatenessPass> done = std::move(latenessPass);
    ShowLateness(*done);
}

void TFrameDriverList::LateJobCheckTimer()
{
    if (!LateJobCheckDue())
        return;
    // this pass counts at once what one under way would count later
    latenessPass.reset();
    TDriverLatenessPass pass(ServerNow(), vacantDate, PrefAllowMultiDriver);
    TTurnSlice whole(-1);
    pass.Run(whole);
    ShowLateness(pass);
}

void TFrameDriverList::ShowLateness(const TDriverLatenessPass &pass)
{
    // The results are applied before the repaints, which draw from them. The tile grid needs one
    // only when its page is in front.
    pass.Apply();
    vacant->Repaint();
    if (PageControl1->currentIndex() == 1)
        DriverGrid->viewport()->update();
}

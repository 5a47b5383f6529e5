/*
 * Turns clicks on the allocated list into an opened row, a job on the page and a strip of buttons,
 * and paints the cells to match. Grid rows count from 1 here while the model and the view count
 * from 0, hence the many conversions by one. oldUnallocRow holds the row last opened, and lastBook
 * with lastBday the job last chosen. An opened row has no flag of its own: its height says so, and
 * JobListClick and PaintCell both read it. Colours come from CellStyle, which PaintCell and
 * CellInks share.
 */
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedHelpers.h"
#include "platform/LoopWait.h"

#include "core/GridLook.h"
#include "core/Themes.h"

// ---------------------------------------------------------------------------
// Grid, selection and toolbar

int TFrameAllocated::CurrentGridRow() const
{
    // Changes still waiting for a re-sort are settled first, so the number read belongs to the
    // final order. Callers take 0 as no row chosen.
    settle.Settle();
    return GridRowOf(JobList);
}

// Takes the key and not a pointer, so the job is looked up at the moment it is shown. A frame
// without a parent form shows nothing.
void TFrameAllocated::ShowJobKey(int book, int bday, bool force)
{
    if (!parentForm)
        return;
    parentForm->ShowJob(JobOfKey(book, bday), force, false);
}

void TFrameAllocated::Recommend(int book, int bday)
{
    // Looked up again by key, since this runs after the page has changed and the job may no longer
    // be found; then nothing is recommended.
    if (TListJob *job = JobOfKey(book, bday))
        ScreenServices.RecommendForJob(job);
}

// Asks for the panel's own hidden flag. isVisible would also answer false whenever a window around
// the panel is not on screen.
bool TFrameAllocated::ToolbarShown() const { return !ControlPanel->isHidden(); }

// Handles three cases in turn: the row already opened is clicked again, another row is clicked, or
// no row is chosen. A group heading never ends in the first case; it goes on to the second, where
// it clears the page.
void TFrameAllocated::JobListClick()
{
    // Set while code changes the selection itself, as ChooseNoRow does, so that such a change does
    // not move the page.
    if (dontUpdate)
        return;
    const int cur = CurrentGridRow();
    const SJob *p = RowAt(cur);
    if (p && model->rowCount() > 0 && cur == oldUnallocRow) {
        // The view counts rows from 0: grid row 3 is asked for as row 2. A row that has lost its
        // opened height is opened again.
        if (JobList->rowHeight(cur - 1) != ExpandedHeight && !p->group && PrefShowAddr)
            ExpandRow(cur, true);
        const TListJob *j = p->group ? nullptr : p->JobOf();
        if (!ToolbarShown() && j && j->time_a > 0) {
            ShowToolbar(true, false);
            SetCurrentGridRow(cur);
        }
        if (!p->group) {
            // Copied out before the calls, so that Recommend does not read through p after
            // ShowJobKey has run.
            const int book = p->book, bday = p->bday;
            ShowJobKey(book, bday);
            Recommend(book, bday);
            return;
        }
    }
    if (cur > 0) {
        // The row opened before is closed first, which keeps one row open at a time.
        if (oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount())
            ExpandRow(oldUnallocRow, false);
        if (!p)
            return;
        const TListJob *j = p->group ? nullptr : p->JobOf();
        if (j) {
            const int book = p->book, bday = p->bday;
            const bool expand = PrefShowAddr && j->time_a > 0;
            if (expand)
                ExpandRow(cur, true);
            // Noted even when the row was not expanded, so that the next click on it is known as a
            // repeat.
            oldUnallocRow = cur;
            ShowJobKey(book, bday);
            Recommend(book, bday);
            // AllocatedSelectDriver compares this key with the job on the page, and clears the
            // page on a change of driver only if they still agree.
            lastBook = book;
            lastBday = bday;
            if (expand) {
                const QRect r = JobList->visualRect(model->index(cur - 1, 0));
                // An opened row that would reach below the view moves the list on a little. With
                // its top at 380 in a view 450 high it would end at 475, so the bar advances by 2
                // of its units.
                if (r.top() + ExpandedHeight > JobList->viewport()->height())
                    JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2);
            }
        } else {
            // A heading, or a row whose job is not found, leaves the page empty.
            if (parentForm)
                parentForm->ShowJob(nullptr, false, false);
            lastBook = lastBday = 0;
        }
        // The row is fetched afresh, because the calls above may have changed the rows that p and
        // j point into.
        const TListJob *again = RowAt(cur) && !RowAt(cur)->group ? RowAt(cur)->JobOf() : nullptr;
        if (again && again->time_a > 0)
            ShowToolbar(true, false);
        else if (ToolbarShown())
            ShowToolbar(false, false);
        return;
    }
    // No row is chosen any more: the opened row closes, its buttons go with it, and the page is
    // cleared.
    if (oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount()) {
        if (PrefShowAddr && JobList->rowHeight(oldUnallocRow - 1) == ExpandedHeight)
            ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    oldUnallocRow = -1;
    if (parentForm)
        parentForm->ShowJob(nullptr, false, false);
}

void TFrameAllocated::JobListDblClick()
{
    JobListRowDoubleClick(*this);
}

void TFrameAllocated::ShowToolbar(bool vis, bool loosefocus)
{
    // The option to hide the icons overrides every request, so callers need not test it.
    if (HideIcons->isChecked()) {
        ControlPanel->hide();
        return;
    }
    // A preference that gives no valid colour falls back to this blue. CellStyle and PaintCell use
    // the same fallback, so the strip and its row match.
    const QColor selColour = ColorToQColor(PrefSelectedJobColour).isValid() ? ColorToQColor(PrefSelectedJobColour)
                                                                           : QColor(0x3D, 0x94, 0xFF);
    // The panel carries two full sets of buttons, and one of them is shown according to the option
    // for old icons.
    if (vis) {
        const bool old = UseOldIcons->isChecked();
        for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton7,
                               SpeedButton8})
            b->setVisible(!old);
        for (QToolButton *b : {SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, SpeedButton15,
                               SpeedButton16, SpeedButton17})
            b->setVisible(old);
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        // Follows the driver panel's message button, which ShowDriverPanel shows only for a mobile
        // number of more than 6 characters.
        btnSMSJob->setVisible(!btnSMS->isHidden());
        PaintRowToolbar(ControlPanel, selColour);
    }
    // A result of 0 means there is no row to place the strip on, and the work ends here.
    const int sel = JobListToolbarRow(*this, vis, loosefocus);
    if (sel == 0)
        return;
    const SJob *r = RowAt(sel);
    if (!r || r->group) {
        ControlPanel->hide();
        return;
    }
    // Under the row as it stands: inside it when it is opened, else below
    // (or above) it.
    const QPoint at = RowStripPoint(JobList, sel, 0, ControlPanel->height(), ExpandedHeight, 3);
    // The left edge is held at 0 or more, so a list scrolled sideways cannot push the strip out of
    // its parent. It is moved before it is shown, so it does not appear at its old place first.
    ControlPanel->move(std::max(0, at.x()), at.y());
    ControlPanel->show();
    ControlPanel->raise();
    SetButtons(r->JobOf());
}

void TFrameAllocated::SetButtons(const TListJob *j)
{
    if (!j)
        return;
    // Splitting depends on drno2: at 0 or below the split button in use is enabled, while above 0
    // both are disabled unless AdvancedSplit is set.
    if (j->drno2 <= 0) {
        SplitButton()->setEnabled(true);
    } else if (!AdvancedSplit) {
        SpeedButton7->setEnabled(false);
        SpeedButton16->setEnabled(false);
    }
    // Showing the strip also counts as choosing the job, so the key is kept here as in
    // JobListClick.
    lastBook = j->book;
    lastBday = j->bday;
}

// These three answer with the button of the icon set in use, so callers need not know which set is
// on show.
QToolButton *TFrameAllocated::SplitButton() const { return UseOldIcons->isChecked() ? SpeedButton16 : SpeedButton7; }
QToolButton *TFrameAllocated::PickupButton() const { return UseOldIcons->isChecked() ? SpeedButton14 : SpeedButton5; }
QToolButton *TFrameAllocated::CompleteButton() const
{
    return UseOldIcons->isChecked() ? SpeedButton11 : SpeedButton1;
}

QPoint TFrameAllocated::ButtonPoint(QWidget *button) const
{
    return button->mapToGlobal(QPoint(0, 0));
}

// Slides the options panel open or shut. The width is the only record of its state: 0 means
// closed.
void TFrameAllocated::OptionsToggle()
{
    ShowToolbar(false, false);
    const bool open = OptionsPanel->width() != 0;
    const int target = open ? 0 : optionsPanelWidth;
    SpeedButton2->setChecked(!open);
    int w = OptionsPanel->width();
    while (w != target) {
        // The last step is cut to fit. Opening to 484 takes twelve steps of 40 to reach 480, and
        // the thirteenth adds 4.
        w = open ? std::max(0, w - 40) : std::min(target, w + 40);
        OptionsPanel->setFixedWidth(w);
        // Lets each width be drawn before the next. Other handlers can run here, in the middle of
        // the loop.
        RunPendingEvents();
        if (!created && !processExits)
            break;
    }
    OptionsPanel->setFixedWidth(target);
}

// ---------------------------------------------------------------------------
// Painting

TAllocatedCellStyle TFrameAllocated::CellStyle(const TListJob &job, int id, bool selected, bool expanded,
                                               bool active) const
{
    // The row rules give a first style from these values; the steps after them adjust it, and
    // their order matters because the text is fitted to the final background.
    TAllocatedCellInput in;
    in.columnId = id;
    in.grid = CLBackground;
    in.gridText = CLText;
    in.selected = selected;
    in.toolbarShown = ToolbarShown();
    in.showUnknown = ShowUnknownAddresses->isChecked();
    in.showZones = ShowZoneColours->isChecked();
    in.hideMapIcon = HideMapIcon->isChecked();
    in.preallocColour = PreAllocColour;
    TAllocatedCellStyle s = AllocatedCellStyle(job, in);
    // A row rule's white or cream shows the theme's list colour in Dark Mode.
    s.background = ThemeListColour(s.background, ThemeTagGrid);
    const QColor selColour = ColorToQColor(PrefSelectedJobColour).isValid()
        ? ColorToQColor(PrefSelectedJobColour)
        : QColor(0x3D, 0x94, 0xFF);
    // An opened row drops the colours of the row rules. It takes the selection colour with yellow
    // text while active, else the plain grid colours, and a job with time_a at 0 keeps the
    // pre-allocated colour if one is set.
    if (expanded) {
        s.background = active ? selColour : CLBackground;
        s.text = active ? QColor(255, 255, 0) : CLText;
        if (job.time_a == 0 && PreAllocColour.isValid())
            s.text = PreAllocColour;
        s.selectionLines = false;
    }
    s.text = ReadableText(s.background, s.text);
    // On the selected-job colour (an opened row's yellow, a selected row's
    // text under the toolbar) the text reads at 4.5:1: on the demo's blue
    // the yellow read at 3.5:1, the Dark Mode white at 3.8:1.
    if (s.background == selColour)
        s.text = LegibleVariant(s.background, s.text);
    return s;
}

// Lists the text and the colour pairs a cell would have in four row states, whatever state the row
// is in now. Headings give one entry, and cells with blank text give none.
QList<TCellInk> TFrameAllocated::CellInks(const QModelIndex &index) const
{
    QList<TCellInk> inks;
    const SJob *row = RowAt(index.row() + 1);
    if (!row)
        return inks;
    if (row->group) {
        const QColor band = CLHeading.isValid() ? CLHeading : CLBackground;
        inks.append({row->caption, ReadableText(band, CLText), band, QStringLiteral("group")});
        return inks;
    }
    const TListJob *job = row->JobOf();
    if (!job)
        return inks;
    const int id = model->ColumnId(index.column());
    const QString text = AllocatedJobText(id, job);
    if (text.trimmed().isEmpty())
        return inks;
    struct Variant {
        const char *name;
        bool selected, expanded, active;
    };
    static const Variant variants[] = {{"plain", false, false, false},
                                       {"selected", true, false, true},
                                       {"opened", false, true, false},
                                       {"opened and selected", true, true, true}};
    for (const Variant &v : variants) {
        const TAllocatedCellStyle s = CellStyle(*job, id, v.selected, v.expanded, v.active);
        inks.append({text, s.text, s.background, QString::fromLatin1(v.name)});
    }
    return inks;
}

// Paints one cell, or the band of a heading. The painter's state is saved at the start, so every
// way out has to restore it.
void TFrameAllocated::PaintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    p->save();
    const QRect rc = option.rect;
    const int gridRow = index.row() + 1;
    const SJob *row = RowAt(gridRow);
    QFont font = JobList->font();
    font.setBold(false);
    font.setItalic(false);
    if (row && row->group) {
        // Measured across the whole view and not the cell, so the caption has the full width
        // whichever column is being painted.
        const QRect band(0, rc.top(), JobList->viewport()->width(), rc.height());
        const QColor bandColour = CLHeading.isValid() ? CLHeading : CLBackground;
        p->fillRect(band, bandColour);
        font.setBold(true);
        p->setFont(font);
        p->setPen(ReadableText(bandColour, CLText));
        const QRect tr = band.adjusted(TextOffset, 0, 0, 0);
        p->drawText(tr, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(row->caption, Qt::ElideRight, tr.width()));
        p->setPen(Qt::black);
        p->drawLine(4, rc.bottom() - 3, band.right() - 1, rc.bottom() - 3);
        p->restore();
        return;
    }
    const TListJob *job = row ? row->JobOf() : nullptr;
    const int id = model->ColumnId(index.column());
    const bool selected = CurrentGridRow() == gridRow;
    // Read from the height alone, so a row of any other height is painted as closed.
    const bool expanded = JobList->rowHeight(index.row()) == ExpandedHeight;
    const QColor selColour = ColorToQColor(PrefSelectedJobColour).isValid() ? ColorToQColor(PrefSelectedJobColour)
                                                                           : QColor(0x3D, 0x94, 0xFF);
    if (!job) {
        p->fillRect(rc, selected && ToolbarShown() ? selColour : CLBackground);
        p->restore();
        return;
    }
    // Active needs the keyboard focus as well as the selection, so an opened row loses its
    // highlight when the focus leaves the list.
    const TAllocatedCellStyle s = CellStyle(*job, id, selected, expanded, selected && JobList->hasFocus());
    p->fillRect(rc, s.background);
    font.setBold(s.bold);
    font.setItalic(s.italic);
    p->setFont(font);
    p->setPen(s.text);
    // In an opened row the main line keeps the normal height at the top, and the rest is left for
    // the details drawn further down.
    const int lineH = expanded ? defaultRowHeight : rc.height();
    const QRect first(rc.left() + TextOffset, rc.top(), rc.width() - TextOffset, lineH);
    // Contact balls, measured from the grid's left edge.
    static const QColor balls[] = {QColor(0, 160, 0), QColor(0, 80, 220), QColor(220, 0, 0), QColor(), QColor(240, 220, 0)};
    for (int img : s.contactIcons) {
        // Icon numbers 0, 1 and 2 land at 1, 17 and 33, and 4 at 48. The number also indexes the
        // colours above, so it must stay within 0 to 4.
        const int x = img == 4 ? 48 : img * 16 + 1;
        // Keeps the ball 4 pixels below the line height, within 4 to 14: a line of 12 gives 8, a
        // line of 30 gives 14.
        const int d = std::max(4, std::min(14, lineH - 4));
        p->setBrush(ThemeMarkColour(balls[img], s.background));
        p->setPen(Qt::NoPen);
        p->drawEllipse(QRect(x + 1, rc.top() + (lineH - d) / 2, d, d));
    }
    p->setPen(s.text);
    QString text = AllocatedJobText(id, job);
    // A closed row has only one line, so its services are joined; an opened row lists the further
    // ones beneath.
    if (id == 6 && PrefListMultipleServices && !expanded)
        text = AllocatedServicesText(*job);
    QString number;
    if (id == 6 && PrefAllowMultiDriver && !job->extra[1].trimmed().isEmpty()) {
        text = text.trimmed();
        // Padded to four digits, so driver 42 reads 0042. It appears only when there is a second
        // service and despno is not blank.
        if (!job->despno.trimmed().isEmpty())
            number = QString::asprintf("%.4d", job->drno);
    }
    // Icons: project (Job No), notes/map/DG (Serv), as small marks.
    auto icon = [&](int x, const QColor &c, const QString &mark) {
        const QRect r(x, rc.top() + 2, 14, std::min(14, lineH - 4));
        p->fillRect(r, c);
        p->setPen(Qt::black);
        p->drawText(r, Qt::AlignCenter, mark);
        // Puts the cell's own pen back, since the text drawn after the marks uses it.
        p->setPen(s.text);
    };
    if (s.projectIcon)
        icon(rc.right() - 24, QColor(200, 170, 90), QStringLiteral("P"));
    int ix = rc.right() - 24;
    for (int img : s.serviceIcons) {
        icon(ix, img == 3 ? QColor(230, 230, 230) : img == 5 ? QColor(120, 180, 240) : QColor(250, 210, 0),
             img == 3 ? QStringLiteral("N") : img == 5 ? QStringLiteral("M") : QStringLiteral("!"));
        // Marks run from right to left: with the right edge at 200 they start at 176, then 152.
        ix -= 24;
    }
    DrawTextBesideRight(p, first, Qt::AlignVCenter, text, number);
    if (expanded) {
        // The detail lines use the list's plain font, without the bold or italic of the main line,
        // and their spacing comes from its height.
        QFont nf = JobList->font();
        p->setFont(nf);
        const int th = p->fontMetrics().height();
        if (id == 6) {
            const QStringList extras = ExtraServices(*job);
            // Counts from 1 because the first further service pairs with mdrno[1]. With a text
            // height of 15 the lines start 17 and 34 below the row's top.
            for (int i = 1; i <= int(extras.size()); ++i) {
                const QString &e = extras[i - 1];
                const QRect lr = CellTextLine(rc, rc.top() + i * (th + 2), th);
                QString lineNumber;
                if (PrefAllowMultiDriver) {
                    // A service without a driver number of its own shows the job's: with drno 42,
                    // an mdrno of 57 gives 0057 and one of 0 gives 0042.
                    const int d = job->mdrno[size_t(i)] > 0 && job->mdrno[size_t(i)] != job->drno
                        ? job->mdrno[size_t(i)] : job->drno;
                    lineNumber = QString::asprintf("%.4d", d);
                }
                DrawTextBesideRight(p, lr, 0, e, lineNumber);
            }
        } else if (id == 2) {
            int y = rc.top() + th;
            if (job->remotebook > 0) {
                p->drawText(CellTextLine(rc, y, th), Qt::AlignLeft, QStringLiteral("RJ# %1").arg(job->remotebook));
                // Moves down only when a line was drawn, so the sequence line takes its place when
                // there is no remote number.
                y += th;
            }
            if (job->manid > 0)
                p->drawText(CellTextLine(rc, y, th), Qt::AlignLeft,
                            QStringLiteral("Seq# %1").arg(qint64(job->manseq) + 1));
        } else if (id == 3 && !job->lineinfo.trimmed().isEmpty()) {
            p->drawText(CellTextLine(rc, rc.top() + th, th), Qt::AlignLeft, job->lineinfo.trimmed());
        } else if (id == 4 || id == 5) {
            DrawAddressBlock(p, rc, defaultRowHeight, PickupDeliveryBlock(*job, id));
        }
    }
    // Each cell draws its top and bottom edge, and the first and last columns add the sides, which
    // together frame the whole row.
    if (s.selectionLines && !expanded) {
        p->setPen(QApplication::palette().color(QPalette::Dark));
        p->drawLine(rc.left() - 1, rc.top(), rc.right() - 1, rc.top());
        p->drawLine(rc.left() - 1, rc.bottom() - 1, rc.right() - 1, rc.bottom() - 1);
        if (index.column() == 0)
            p->drawLine(rc.left(), rc.top(), rc.left(), rc.bottom() - 1);
        if (index.column() == model->columnCount() - 1)
            p->drawLine(rc.right(), rc.top(), rc.right(), rc.bottom() - 1);
    }
    p->restore();
}

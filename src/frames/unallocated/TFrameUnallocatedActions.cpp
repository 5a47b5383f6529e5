/*
 * Turns the despatcher's keys, clicks, drags and drops on the unallocated list into changes of the
 * chosen row and into commands on jobs. A click sets the chosen row and opens it, then ShowToolbar
 * places the button strip under it and notes the job's key in lastJob, which most strip buttons
 * act on; the keys mostly use the grid's current row instead. Commands hold a job by its key and
 * look it up again after a dialog or question, because the job may have left the list by then.
 * oldUnallocRow carries the last settled row from one click to the next, so it must change only
 * after the old row has been closed.
 */
#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/TFrameUnallocatedHelpers.h"
#include "platform/LoopWait.h"

// ---------------------------------------------------------------------------
// Keys: the typed driver number, selection moves and shortcuts

void TFrameUnallocated::ClearEntry()
{
    // The letter mode and the typed text end together; clearing the text alone would leave the
    // next letter going into the entry instead of acting as a shortcut.
    driverEnterMode = false;
    DriverNumberEntry->clear();
}

void TFrameUnallocated::AppendEntry(const QString &text)
{
    DriverNumberEntry->setText(DriverNumberEntry->text() + text);
}

// Answers whether an allocation may go ahead. False means the job was not found or the times
// dialog was refused, and callers must then send nothing.
bool TFrameUnallocated::ConfirmTimesFirst(int book, int bday)
{
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return false;
    // The dialog comes up only when the preference is on and the job's bflags hold a "T"; other
    // jobs pass straight through.
    if (PrefConfirmTimesOnAlloc && job->bflags.str().contains(QLatin1Char('T'))) {
        TDateTime from = 0, to = 0;
        if (!ScreenServices.ShowSetTime(job, from, to, false))
            return false;
    }
    // The job is looked up afresh because the pointer from before the dialog may no longer stand
    // for a listed job.
    return JobOfKey(book, bday) != nullptr;
}

// Handles one key for the list. True tells the caller the key was used; false lets it go on, which
// some handled keys do on purpose (F7 to F9, F12 and the full stop). The order of the tests
// matters: function keys first, then letters typed as part of a driver number, then the letter
// shortcuts.
bool TFrameUnallocated::UnallocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers shift)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    // While the ready-time box has the focus, or the grid lacks it, typing belongs to another
    // control and must not allocate anything.
    if (!f || f->readytimefilter->hasFocus() || !f->JobList->hasFocus())
        return false;
    // Any key reaching this point ends the memory of a dragged job, even a key that does nothing
    // further.
    f->draggedOut = {};
    const SJob *cur = f->GetCurrentJob();
    const bool hasRow = cur && !cur->group && cur->JobOf();
    // The key is copied out now because cur points into the list, which the dialogs and commands
    // below may change.
    const TJobKey k = hasRow ? cur->Key() : TJobKey{};
    // Blanks both of the caller's values, so that nothing further along acts on the same key
    // press.
    auto consume = [&] {
        key = QChar(0);
        fkey = 0;
    };
    if (fkey != 0) {
        const bool scroll = f->ScrollChannels->isChecked();
        const int n = f->ChannelSelect->count();
        if (fkey == 0x76 && scroll) {  // F7
            // F7 steps back and wraps: with 4 channels, entry 0 goes to 3 and entry 2 goes to 1.
            // ChannelSelectChange is called explicitly to apply the new channel.
            const int i = f->ChannelSelect->currentIndex();
            f->ChannelSelect->setCurrentIndex(i <= 0 ? n - 1 : i - 1);
            f->ChannelSelectChange();
            return false;
        }
        if (fkey == 0x77 && scroll) {  // F8
            // F8 steps forward and wraps: with 4 channels, entry 3 goes to 0. No selection (-1)
            // also starts at 0.
            const int i = f->ChannelSelect->currentIndex();
            f->ChannelSelect->setCurrentIndex(i < 0 || i >= n - 1 ? 0 : i + 1);
            f->ChannelSelectChange();
            return false;
        }
        if (fkey == 0x78 && scroll) {  // F9
            f->ChannelSelect->setFocus();
            f->ChannelSelect->showPopup();
            return false;
        }
        // The remaining function keys act on a job, so a heading, a group row or an empty list
        // ends here.
        if (!hasRow)
            return false;
        if (fkey == 0x71) {  // F2
            f->ClearEntry();
            // Refused times still consume the key: the despatcher has answered, and F2 must not
            // trigger anything else.
            if (!f->ConfirmTimesFirst(k.book, k.bday)) {
                consume();
                return true;
            }
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCConfirm(j, false);
            RunPendingEvents();
            consume();
            return true;
        }
        if (fkey == 0x74) {  // F5
            f->ClearEntry();
            QString why;
            if (TListJob *j = JobOfKey(k.book, k.bday))
                SayIfRefused(DCDeallocate(j, &why), k.book, QStringLiteral("de-allocated"), why);
            consume();
            return true;
        }
        // The menu opens only while its button is on screen, so with the strip hidden or the old
        // icons in use F12 goes on to the tests below.
        if (fkey == 0x7B && f->LMDButton1->isVisible()) {  // F12
            f->LMDButton1->showMenu();
            return false;
        }
        // A function key without a character has nothing to offer the character tests below.
        if (key.isNull())
            return false;
    }
    const QChar ch = key;
    // The full stop switches letter entry on and off. Typing ".", "a", "b" gives "AB", and a
    // second "." empties it. Switching on keeps digits already typed.
    if (ch == QLatin1Char('.')) {
        if (f->driverEnterMode)
            f->DriverNumberEntry->clear();
        f->driverEnterMode = !f->driverEnterMode;
        return false;
    }
    // This must come before the letter shortcuts; otherwise a "V" or "D" inside a driver's number
    // would open a dialog.
    const bool letter = (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'));
    if (letter && f->driverEnterMode) {
        f->AppendEntry(ch.toUpper());
        return true;
    }
    // Character 16 arrives from eventFilter, which makes it out of Ctrl+P. The key counts as used
    // even with no job row chosen.
    if (ch.unicode() == 16) {  // Ctrl+P
        QString why;
        if (hasRow)
            if (TListJob *j = JobOfKey(k.book, k.bday))
                SayIfRefused(DCSwitchArea(j, MaxServiceArea, &why), k.book, QStringLiteral("moved to the other service area"), why);
        return true;
    }
    if (ch == QLatin1Char('V') || ch == QLatin1Char('v')) {
        if (hasRow) {
            // The dialog is placed at the sixth column, or at the last one when fewer are shown:
            // with 4 columns the index is 3. The lower bound of 0 covers a grid with no columns.
            const int col = std::min(5, f->model->columnCount() - 1);
            const QRect r = f->JobList->visualRect(f->model->index(f->SelectedRow() - 1, std::max(0, col)));
            ScreenServices.ChangeVehicleType(f->JobList->viewport()->mapToGlobal(r.topLeft()), JobOfKey(k.book, k.bday));
            f->ClearEntry();
        }
        return true;
    }
    if (ch == QLatin1Char('D') || ch == QLatin1Char('d') || ch == QLatin1Char('N') || ch == QLatin1Char('n')) {
        if (!hasRow)
            return true;
        // The note editor is placed at column index 12, brought down to the last column in a
        // narrower grid.
        const int col = std::min(12, f->model->columnCount() - 1);
        const QRect r = f->JobList->visualRect(f->model->index(f->SelectedRow() - 1, std::max(0, col)));
        const QPoint p = f->JobList->viewport()->mapToGlobal(r.topLeft());
        TListJob *j = JobOfKey(k.book, k.bday);
        // With this preference "N" makes a job note while "D" still edits the despatch note;
        // without it both keys edit the despatch note.
        if (PrefNShortcutNoteMaitenance && (ch == QLatin1Char('N') || ch == QLatin1Char('n'))) {
            if (!j || j->book == 0) {
                ShowErrorMessage(QStringLiteral("No job selected"));
                return true;
            }
            std::unique_ptr<TNote> note = CommandServices.AddJobNote(k.book, j->CustName.str(), QString());
            // No note back from the dialog means there is nothing to store, and no message is
            // shown.
            if (note) {
                if (!FQivP || !FQivP->AddQivPNote(k.book, k.bday, note.get()))
                    ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(FQivP)));
                else if (f->parentForm)
                    f->parentForm->ShowJob(k.book, k.bday, true, false);
            }
            return true;
        }
        if (j)
            ScreenServices.EditDespatchNote(p, j);
        return true;
    }
    if (ch == QLatin1Char('O') || ch == QLatin1Char('o')) {
        // When overriding is disabled the key is still used up and the typed number cleared, but
        // nothing is sent.
        if (hasRow && !OverrideDisabled()) {
            if (!f->ConfirmTimesFirst(k.book, k.bday)) {
                consume();
                return true;
            }
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCConfirm(j, true);
        }
        f->ClearEntry();
        return true;
    }
    if (ch == QLatin1Char('M') || ch == QLatin1Char('m')) {
        // Asks whether the button itself is hidden within the strip, not whether the strip is on
        // screen, so "M" works with the strip closed as long as the button has not been hidden.
        if (!f->LMDSpeedButton4->isVisibleTo(f->ControlPanel))
            return false;
        f->LMDSpeedButton4Click();
        return true;
    }
    if (ch == QLatin1Char('J') || ch == QLatin1Char('j')) {
        ScreenServices.SearchJobs();
        return true;
    }
    if (ch == QLatin1Char('B') || ch == QLatin1Char('b')) {
        // Guarded by the bulk setting (the fee button's guard is not what this key is about).
        if (PrefNoBulkAlloc)
            return false;
        f->SpeedButton5Click();
        return true;
    }
    if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
        // Enter ends letter mode whether or not the number turns out to be usable.
        f->driverEnterMode = false;
        if (!hasRow) {
            f->DriverNumberEntry->clear();
            return true;
        }
        const QString text = f->DriverNumberEntry->text().trimmed();
        if (text.isEmpty())
            return true;
        // The driver list turns the typed text into a driver number; 0 means no such driver, and
        // the entry is then dropped without a message.
        const int drno = DriverListHandler ? DriverListHandler->GetDriverNumber(text) : 0;
        f->ClearEntry();
        if (drno == 0)
            return true;
        TdriverDetails *d = DriverListHandler->GetDriverDetails(drno);
        // A driver not marked visible is accepted only under the manual allocation preference;
        // otherwise the despatcher hears a beep and the row does not move on.
        if (d && (PrefManualAlloc || d->visible)) {
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCPreallocate(drno, j);
            // RowCount includes the heading, so with 5 rows it is 6 and the last grid row is 5:
            // the step is taken from rows 1 to 4 and never past the end. SetSelectedRow moves
            // without running the click handler.
            if (PrefAutoNextLinePreAlloc && f->SelectedRow() < f->RowCount() - 1)
                f->SetSelectedRow(f->SelectedRow() + 1);
        } else {
            Beep();
        }
        return true;
    }
    if (ch == QLatin1Char('\b')) {
        QString t = f->DriverNumberEntry->text();
        // Chopping an empty text does nothing, so backspace needs no test for an empty entry.
        t.chop(1);
        f->DriverNumberEntry->setText(t);
        return true;
    }
    // Digits are taken without letter mode, and so is "R", the one letter accepted that way; lower
    // case "r" is stored as a capital just below.
    if (ch.isDigit() || ch == QLatin1Char('R')) {
        f->AppendEntry(ch);
        return true;
    }
    if (ch == QLatin1Char('r')) {
        f->AppendEntry(QStringLiteral("R"));
        return true;
    }
    // Control must be the only modifier held. Both the letter and the control character 1 are
    // accepted for the same key.
    if ((ch == QLatin1Char('A') || ch == QLatin1Char('a') || ch.unicode() == 1) && shift == Qt::ControlModifier) {
        f->ShowAdvanced->setChecked(!f->ShowAdvanced->isChecked());
        return true;
    }
    // Works on the job the strip was last shown for, not on the current row, so it does nothing
    // until a strip has been shown.
    if ((ch == QLatin1Char('q') || ch == QLatin1Char('Q')) && shift == Qt::NoModifier && !f->lastJob.IsNone()) {
        if (TListJob *j = JobOfKey(f->lastJob.book, f->lastJob.bday)) {
            std::unique_ptr<TQivJob> q = j->CreateQivJob();
            // The window opens 100 pixels in from the grid's left edge and 145 above its middle:
            // in a grid 600 high that is 155 from the top.
            const QPoint pt = f->JobList->mapToGlobal(QPoint(100, f->JobList->height() / 2 - 145));
            ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
        }
        return true;
    }
    return false;
}

bool TFrameUnallocated::eventFilter(QObject *watched, QEvent *event)
{
    // The ready-time filter is read as Enter comes up, and only for an
    // Enter pressed in its box: the release of a Return that answered a
    // box (its message among them) is no Enter of the filter's.
    if (watched == readytimefilter && event->type() == QEvent::FocusOut)
        m_readyEnterDown = false;
    if (watched == readytimefilter && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (event->type() == QEvent::KeyPress)
                m_readyEnterDown = true;
            else if (!k->isAutoRepeat() && std::exchange(m_readyEnterDown, false))
                ReadyTimeFilterExit();
        }
        return QWidget::eventFilter(watched, event);
    }
    // A wider or narrower viewport changes the texts in view and the room for them, so the columns
    // without a kept width are fitted again.
    if (watched == JobList->viewport() && event->type() == QEvent::Resize)
        WidenUnstoredColumns();
    // Ctrl+A and Ctrl+P reach the hook with their character and the modifier.
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_A || k->key() == Qt::Key_P)) {
            QChar ch = k->key() == Qt::Key_A ? QLatin1Char('A') : QChar(16);
            // Code 0 makes the hook skip its function-key branch and go by the character. If the
            // hook declines, the event continues to the grid as usual.
            quint16 code = 0;
            if (UnallocatedKeypress(this, ch, code, Qt::ControlModifier))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Actions: clicks, drops, menus and the allocation commands

void TFrameUnallocated::JobListClick()
{
    // While the list itself is being changed, a selection move is not the despatcher's click and
    // must not open rows or change the page.
    if (dontUpdate)
        return;
    const int cur = SelectedRow();
    if (cur != oldUnallocRow)
        draggedOut = {};
    const SJob *row = GetCurrentJob();
    // Closes stray open rows. The previous row is left out because it is closed further down
    // together with the strip that belongs to it.
    for (int r = 1; r < RowCount(); ++r)
        if (r != cur && IsExpanded(r) && r != oldUnallocRow)
            ExpandRow(r, false);
    if (model->rowCount() > 0 && cur == oldUnallocRow && cur > 0) {
        if (row && !row->group && !IsExpanded(cur) && PrefShowAddr)
            ExpandRow(cur, true);
        if (!ControlPanel->isVisible() && row && !row->group)
            ShowToolbar(true, false);
        if (row && !row->group) {
            // The key is copied because showing the job may change the list; the job is looked up
            // again for each call that follows.
            const TJobKey k = row->Key();
            if (parentForm)
                parentForm->ShowJob(JobOfKey(k.book, k.bday), false, false);
            if (TListJob *j = JobOfKey(k.book, k.bday))
                ScreenServices.RecommendForJob(j);
        } else if (parentForm) {
            parentForm->ShowJob(nullptr, false, false);
        }
        return;
    }
    if (cur <= 0) {
        // The old row number may lie beyond a list that has since become shorter, so it is checked
        // against the present count before use.
        if (oldUnallocRow > 0 && oldUnallocRow < RowCount()) {
            if (PrefShowAddr && IsExpanded(oldUnallocRow))
                ShowToolbar(false, false);
            ExpandRow(oldUnallocRow, false);
        }
        // No grid row is numbered -1, so the next row chosen is treated as a new choice, even if
        // it is the same one as before.
        oldUnallocRow = -1;
        if (parentForm)
            parentForm->ShowJob(nullptr, false, false);
        return;
    }
    if (oldUnallocRow > 0 && oldUnallocRow < RowCount()) {
        if (IsExpanded(oldUnallocRow))
            ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    if (!row)
        return;
    // A group row has no job, so the page is cleared; it still becomes the settled row, and
    // ShowToolbar hides the strip for it.
    if (row->group) {
        if (parentForm)
            parentForm->ShowJob(nullptr, false, false);
    } else {
        const TJobKey k = row->Key();
        if (PrefShowAddr)
            ExpandRow(cur, true);
        if (parentForm)
            parentForm->ShowJob(JobOfKey(k.book, k.bday), false, false);
        if (TListJob *j = JobOfKey(k.book, k.bday))
            ScreenServices.RecommendForJob(j);
        if (PrefShowAddr) {
            // The grid scrolls by rows: its top row moves down by two.
            const QRect r = JobList->visualRect(model->index(cur - 1, 0));
            // Scrolls when the opened row would run past the bottom: a top at 380 and an opened
            // height of 150 end at 530, too far for a viewport of 500.
            if (r.top() + JobExpandedHeight > JobList->viewport()->height())
                JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2);
        }
    }
    // Set only now, since the tests above needed the previous row. The strip comes after the row
    // has opened because its place depends on the row's height.
    oldUnallocRow = cur;
    ShowToolbar(true, false);
}

// Switches the settled row between open and closed. It does nothing unless the click handler has
// already settled on this row, so a double click that has just moved the choice cannot close what
// was never opened.
void TFrameUnallocated::JobListDblClick()
{
    const int cur = SelectedRow();
    if (model->rowCount() < 1 || cur != oldUnallocRow || cur < 1)
        return;
    const SJob *row = GetCurrentJob();
    if (IsExpanded(cur)) {
        ShowToolbar(false, false);
        ExpandRow(cur, false);
        return;
    }
    if (PrefShowAddr && row && !row->group)
        ExpandRow(cur, true);
    // The strip and the page are brought back only when the strip was hidden; otherwise the click
    // handler has already shown the job.
    if (!ControlPanel->isVisible() && row) {
        ShowToolbar(true, false);
        const TJobKey k = row->Key();
        if (parentForm)
            parentForm->ShowJob(JobOfKey(k.book, k.bday), false, false);
        if (!row->group)
            if (TListJob *j = JobOfKey(k.book, k.bday))
                ScreenServices.RecommendForJob(j);
        if (parentForm)
            parentForm->setFocus();
    }
}

// Shows the strip for the current row or hides it. With loosefocus, hiding also closes the opened
// row unless the preference keeps addresses open. A request to show still ends hidden for the
// heading, a group row or a row without a job.
void TFrameUnallocated::ShowToolbar(bool vis, bool loosefocus)
{
    if (HideIcons->isChecked()) {
        ControlPanel->hide();
        return;
    }
    // Visibility is first set by preference for the whole strip; SetButtons then narrows it for
    // the job, so it has to run afterwards.
    if (vis) {
        const bool old = UseOldIcons->isChecked();
        for (QToolButton *b : {SpeedButton10, SpeedButton11, SpeedButton12, SpeedButton13, SpeedButton14, LMDButton2})
            b->setVisible(old);
        for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6, LMDButton1})
            b->setVisible(!old);
        btnSMSJob->setVisible(true);
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        btnChangeTime->setVisible(!PrefDisableMods);
        if (PrefNoBulkAlloc) {
            SpeedButton5->hide();
            SpeedButton12->hide();
        }
        quickeventCodeBtn->setVisible(UnallocQuickEventCode);
        if (UnallocQuickEventCode)
            quickeventCodeBtn->setToolTip(UnallocQuickEventCodeHint);
        // The strip is wider when the quick event button is shown: 328 pixels against 296.
        ControlPanel->setFixedWidth(UnallocQuickEventCode ? 328 : 296);
    }
    const int cur = SelectedRow();
    if (cur <= 0) {
        ControlPanel->hide();
        return;
    }
    if (!vis) {
        ControlPanel->hide();
        if (loosefocus && IsExpanded(cur) && !PrefLeaveAddressExpanded)
            ExpandRow(cur, false);
        return;
    }
    const SJob *row = GetCurrentJob();
    // Under the row as it stands: inside it when it is opened, else below
    // (or above) it.
    const QPoint at = RowStripPoint(JobList, cur, 0, ControlPanel->height(), JobExpandedHeight, 4);
    if (!row || row->group || !row->JobOf()) {
        ControlPanel->hide();
        return;
    }
    ControlPanel->move(at);
    ControlPanel->show();
    ControlPanel->raise();
    // From here the strip's buttons belong to this job. A key is kept rather than a pointer, so a
    // job that goes is simply not found.
    lastJob = row->Key();
    SetButtons(*row->JobOf());
    PaintRowToolbar(ControlPanel, Colour(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF)));
}

// Fits the strip to one job. Buttons needing a driver are hidden in the old icon set but only
// greyed in the new one, where their tooltips can explain why.
void TFrameUnallocated::SetButtons(const TListJob &j)
{
    const bool old = UseOldIcons->isChecked();
    const bool pre = j.drno > 0;
    if (old) {
        for (QToolButton *b : {SpeedButton10, SpeedButton13, SpeedButton14})
            b->setVisible(pre);
        SpeedButton12->setVisible(pre && !PrefNoBulkAlloc);
    } else {
        for (QToolButton *b : {SpeedButton1, SpeedButton4, SpeedButton3})
            b->setEnabled(pre);
        SpeedButton5->setEnabled(pre && !PrefNoBulkAlloc);
    }
    // A job goes to the driver it is pre-allocated to: without one the
    // allocate buttons say what they need first.
    const QString needsDriver =
        pre ? QString()
            : QStringLiteral("\nThe job has no driver yet: type the driver's number and press Enter, "
                             "or choose a driver and right-click the job.");
    SpeedButton1->setToolTip(QStringLiteral("Allocate") + needsDriver);
    SpeedButton4->setToolTip(QStringLiteral("Override Allocate (Don't send to data terminal)") + needsDriver);
    btnSMSJob->setEnabled(pre);
    if (PrefDisableMods) {
        LMDSpeedButton4->hide();
        btnChangeTime->hide();
    }
    // Giving back needs the preference, a remote id that is not blank, and no "l" in the job's
    // bflags.
    SpeedButton9->setVisible(PrefGiveBackButtonForRemoteJobs && !j.remoteId.str().trimmed().isEmpty()
                             && !j.bflags.str().contains(QLatin1Char('l')));
    // An open menu is left as it is, because clearing it would remove the entries under the
    // despatcher's pointer.
    if (!SAMenu->isVisible()) {
        SAMenu->clear();
        // Areas are offered from 1 up to the first blank name, at most 100, leaving out the job's
        // own. With areas 1 and 2 named, 3 blank and the job in 2, only area 1 is offered.
        for (int n = 1; n <= 100 && n < int(ServiceAreaNames.size()); ++n) {
            if (ServiceAreaNames[size_t(n)].trimmed().isEmpty())
                break;
            if (n == j.sa)
                continue;
            QAction *a = SAMenu->addAction(ServiceAreaNames[size_t(n)]);
            a->setToolTip(QString::number(n));
            connect(a, &QAction::triggered, this, [this, n] { SwitchArea(n); });
        }
    }
    // "disableOverrideAllocateBtn" hides both override buttons (and stops "O").
    if (OverrideDisabled()) {
        SpeedButton4->hide();
        SpeedButton14->hide();
    }
}

void TFrameUnallocated::SwitchArea(int area)
{
    if (lastJob.IsNone() || area <= 0)
        return;
    // The number is copied for the message, because lastJob can move to another job while the
    // command runs.
    const int book = lastJob.book;
    QString why;
    if (TListJob *j = JobOfKey(lastJob.book, lastJob.bday))
        SayIfRefused(DCSwitchArea(j, area, &why), book, QStringLiteral("moved to the other service area"), why);
}

void TFrameUnallocated::SpeedButton1Click()
{
    // Disabled for the length of the command, so a second click during the times dialog cannot
    // start another allocation.
    SpeedButton1->setEnabled(false);
    const TJobKey k = lastJob;
    if (!k.IsNone() && ConfirmTimesFirst(k.book, k.bday))
        if (TListJob *j = JobOfKey(k.book, k.bday))
            DCConfirm(j, false);
    SpeedButton1->setEnabled(true);
}

void TFrameUnallocated::SpeedButton4Click()
{
    // The key is copied before the dialog, so the allocation goes to the job whose button was
    // pressed even if the strip moves to another.
    const TJobKey k = lastJob;
    if (OverrideDisabled())
        return;
    if (!k.IsNone() && ConfirmTimesFirst(k.book, k.bday))
        if (TListJob *j = JobOfKey(k.book, k.bday))
            DCConfirm(j, true);
}

void TFrameUnallocated::SpeedButton3Click()
{
    SpeedButton3->setEnabled(false);
    const TJobKey k = lastJob;
    QString why;
    if (TListJob *j = k.IsNone() ? nullptr : JobOfKey(k.book, k.bday))
        SayIfRefused(DCDeallocate(j, &why), k.book, QStringLiteral("de-allocated"), why);
    SpeedButton3->setEnabled(true);
}

// Allocates the listed jobs pre-allocated to the current row's driver. It gathers their keys,
// checks each job, then either confirms them one by one or sends them in a single request. A
// current row without a job or driver ends it at once.
void TFrameUnallocated::SpeedButton5Click()
{
    SpeedButton5->setEnabled(false);
    const SJob *cur = GetCurrentJob();
    TListJob *first = cur && !cur->group ? cur->JobOf() : nullptr;
    if (!first || first->drno <= 0) {
        SpeedButton5->setEnabled(true);
        return;
    }
    const int d = first->drno;
    // Keys first: the checks may ask the despatcher and the lists may change.
    std::vector<TJobKey> keys;
    // Runs from the bottom row to the top; the unsigned index is tested before it is lowered, so
    // an empty list never enters the loop.
    for (size_t i = unallocatedList.size(); i-- > 0;) {
        const SJob &r = unallocatedList[i];
        if (r.group)
            continue;
        const TListJob *j = r.JobOf();
        if (j && j->drno == d)
            keys.push_back(r.Key());
    }
    std::vector<TJobKey> collected;
    for (const TJobKey &k : keys) {
        TListJob *j = JobOfKey(k.book, k.bday);
        // The driver is compared again because an earlier check may have given time for the job to
        // be moved to someone else.
        if (j && j->drno == d && CanAllocateJob(j))
            collected.push_back(k);
    }
    if (collected.empty()) {
        SpeedButton5->setEnabled(true);
        return;
    }
    if (!UseNewBulkAlloc) {
        // Each refusal is said by the confirmation itself.
        for (const TJobKey &k : collected)
            if (TListJob *j = JobOfKey(k.book, k.bday))
                DCConfirm(j, false);
        if (PrefAutoSelectDriverOnAllocate && parentForm)
            parentForm->SelectDriver(d);
        SpeedButton5->setEnabled(true);
        return;
    }
    TDCRequest r("job", PrefForceAllocation ? QStringLiteral("bulkconfirmoroverride") : QStringLiteral("bulkconfirm"));
    r.Optr().Time("time", ServerNow());
    // The job elements are hung under the last child of the request's root as it stands at this
    // point.
    pugi::xml_node parent = r.request().document_element().last_child();
    int sent = 0;
    for (const TJobKey &k : collected) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j)
            continue;  // gone meanwhile: not acted on
        pugi::xml_node c = parent.append_child("job");
        c.append_attribute("book") = j->book;
        // The day is written as eight digits: 5 March 2024 becomes 05032024.
        c.append_attribute("bday") = FormatDateTime(QStringLiteral("ddmmyyyy"), DayNumberToDate(j->bday)).toUtf8().constData();
        // Advanced jobs are sent with area 0 instead of their own service area.
        c.append_attribute("area") = j->advanced ? 0 : j->servarea;
        c.append_attribute("driver") = j->drno;
        c.append_attribute("time") = FormatDateTime(QStringLiteral("ddmmyyyyhhnn"), ServerNow()).toUtf8().constData();
        ++sent;
    }
    // If every job has gone meanwhile, no request is sent and the driver is not selected.
    if (sent > 0) {
        // Every failure is said: a refusal, a busy link or no reply.
        QString why;
        if (r.SendJudged(&why)) {
            if (parentForm)
                parentForm->SendMessageToDriver(nullptr, d);
            const QString alert = QString::fromUtf8(r.Section("job").attribute("ALERT").value());
            if (!alert.isEmpty())
                ShowInformationMessage(alert);
        } else {
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to bulk allocate"), why));
        }
        if (PrefAutoSelectDriverOnAllocate && parentForm)
            parentForm->SelectDriver(d);
    }
    SpeedButton5->setEnabled(true);
}

void TFrameUnallocated::SpeedButton6Click()
{
    if (TListJob *j = lastJob.IsNone() ? nullptr : JobOfKey(lastJob.book, lastJob.bday))
        ScreenServices.ChangeVehicleType(ControlPanel->mapToGlobal(SpeedButton6->pos()), j);
}

void TFrameUnallocated::SpeedButton9Click()
{
    const TJobKey k = lastJob;
    if (k.IsNone() || !JobOfKey(k.book, k.bday))
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to give this job back to the remote system?\r"
                                     "If the system that sent this job is not capable of handling this\r"
                                     "request the job will be cancelled.")))
        return;
    // The question may have stood open for some time, so the job is fetched again before it is
    // cancelled.
    TListJob *j = JobOfKey(k.book, k.bday);
    if (!j)
        return;
    QString why;
    bool declined = false;
    // When the command reports it was declined, that is not treated as a failure and no error is
    // shown.
    if (!DCCancelJob(j->book, DayNumberToDate(j->bday), 0, j->servarea, QStringLiteral("Given Back"), false, &declined,
                     &why)
        && !declined)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to Give Back Job"), why));
}

void TFrameUnallocated::LMDSpeedButton4Click()
{
    const TJobKey k = lastJob;
    TListJob *j = k.IsNone() ? nullptr : JobOfKey(k.book, k.bday);
    if (!j)
        return;
    // The page is shown again by key, as the job may have been replaced by its edited form.
    if (ScreenServices.ModifyListJob(j, false, false) && parentForm)
        parentForm->ShowJob(k.book, k.bday, true, false);
}

void TFrameUnallocated::btnChangeTimeClick()
{
    const QPoint p = OptionsPanel->mapToGlobal(btnChangeTime->pos());
    if (TListJob *j = lastJob.IsNone() ? nullptr : JobOfKey(lastJob.book, lastJob.bday))
        ScreenServices.ChangeReadyTimeV2(p.x(), p.y(), j);
}

void TFrameUnallocated::btnSMSJobClick()
{
    TListJob *j = lastJob.IsNone() ? nullptr : JobOfKey(lastJob.book, lastJob.bday);
    // A text goes to the job's driver, so a job without one has nobody to send to.
    if (!j || j->drno <= 0 || !DriverListHandler)
        return;
    TdriverDetails *d = DriverListHandler->GetDriverDetails(j->drno);
    if (!d)
        return;
    ScreenServices.SendSmsDialog(d->drNumber, d->drmobile.str(), j->GetJobSMSText(PrefSMSFormat, PrefSMSOnto),
                                 QStringLiteral("SMS Job %1").arg(j->book), j->book, j->bday);
}

void TFrameUnallocated::quickeventCodeBtnClick()
{
    const TJobKey k = lastJob;
    TListJob *j = k.IsNone() ? nullptr : JobOfKey(k.book, k.bday);
    if (!j)
        return;
    std::unique_ptr<TQivJob> q = j->CreateQivJob();
    // The day comes from the job's own timeB when timeC is set, and otherwise from the key.
    const int day = q && q->timeC > 0 ? DayNumber(q->timeB) : k.bday;
    TDCRequest r("eventcode", QStringLiteral("set"));
    r.Add("book", k.book).Add("bday", day).Add("code", QuickEventCode).Add("name", QuickEventType)
        .Add("msg", QuickEventDescription).Optr();
    // A refusal is said, with the server's reason (or that the link was busy
    // or no reply came); the answer's STATUS is not read.
    QString why;
    if (!r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly))
        ShowErrorMessage(RefusalText(QStringLiteral("The event code was not set on job %1.").arg(k.book), why));
    if (parentForm)
        parentForm->ShowJob(k.book, k.bday, true, false);
}

// Gives the row's job to the driver selected in the main window; without a selected driver or for
// a group row nothing happens.
void TFrameUnallocated::UnallocatedPreallocateJob(const SJob &row)
{
    if (row.group || !parentForm || parentForm->selectedDriver <= 0)
        return;
    if (TListJob *j = row.JobOf())
        DCPreallocate(parentForm->selectedDriver, j);
}

// First tries the driver buttons painted in column 11 of the current job, then the general right
// click, which pre-allocates the current row to the selected driver.
void TFrameUnallocated::MouseRelease(Qt::MouseButton button, const QPoint &pos)
{
    const QModelIndex i = JobList->indexAt(pos);
    const int gridRow = i.isValid() ? i.row() + 1 : -1;
    const int id = i.isValid() ? model->ColumnId(i.column()) : -1;
    const SJob *cur = GetCurrentJob();
    if (ControlPanel->isVisible() && cur && !cur->group && id == 11 && gridRow > 0) {
        const TJobKey k = cur->Key();
        for (int n = 0; n < 3; ++n) {
            // Button n stands for entry n + 1 of sd, so the first button reads sd[1]. A rectangle
            // with its left edge at 0 or less, or an entry without a driver, is passed over.
            const QRect r = (*painter.buttons)[size_t(n)];
            TListJob *j = JobOfKey(k.book, k.bday);
            if (!j || r.left() <= 0 || !r.contains(pos) || j->sd[size_t(n + 1)] <= 0)
                continue;
            const int drv = j->sd[size_t(n + 1)];
            if (button == Qt::LeftButton && parentForm)
                parentForm->SelectDriver(drv);
            else if (button == Qt::RightButton)
                DCPreallocate(drv, j);
            // Returning here keeps a right click on a driver button from also pre-allocating the
            // job to the selected driver.
            return;
        }
    }
    if (button == Qt::RightButton) {
        if (PrefDisableRightClickPreAlloc)
            return;
        if (cur && !cur->group)
            UnallocatedPreallocateJob(*cur);
    }
}

bool TFrameUnallocated::CanStartDrag() const
{
    // The strip being visible means a row has been settled by a click, so a drag cannot begin on a
    // list with nothing shown.
    return ControlPanel->isVisible() && !DespatchBusy && !PrefNoDragDrop && GetCurrentJob() != nullptr;
}

void TFrameUnallocated::StartDrag()
{
    const SJob *cur = GetCurrentJob();
    if (!cur || DespatchBusy || PrefNoDragDrop)
        return;
    auto *d = new TDragDrop;
    d->fromUnalloc = true;
    d->fromBox = false;
    d->fromRow = SelectedRow();
    // A group row can be dragged but carries no job.
    if (!cur->group)
        d->SetLj(cur->JobOf());
    // Must be set before the drag runs: exec returns only after the drop, and the job may leave
    // the list during it.
    draggedOut = cur->group ? TJobKey{} : cur->Key();
    auto *drag = new QDrag(JobList);
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(d);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

bool TFrameUnallocated::AcceptsDrop(const QMimeData *data) const
{
    const TDragDrop *d = AsDrag(data);
    // Refuses the list's own rows and drags marked as coming from a box.
    return d && !d->fromUnalloc && !d->fromBox;
}

// Decides by what is carried: a job with a driver is de-allocated wherever it lands, an asset goes
// to the job under the pointer, and a driver is pre-allocated to that job or offered a split.
void TFrameUnallocated::DropAt(const QMimeData *data, const QPoint &pos)
{
    const TDragDrop *s = AsDrag(data);
    if (!s || !JobListHandler)
        return;
    // Held until the method returns, on whichever path, so it covers the dialogs as well as the
    // commands.
    TDespatchBusyHold busy;
    if (s->HasLj()) {
        TListJob *j = s->lj(*JobListHandler);
        if (j && j->drno > 0) {
            const int book = j->book;
            QString why;
            SayIfRefused(DCDeallocate(j, &why), book, QStringLiteral("de-allocated"), why);
            return;
        }
    }
    auto rowAt = [&]() -> const SJob * {
        const QModelIndex i = JobList->indexAt(pos);
        if (!i.isValid())
            return nullptr;
        const SJob *r = model->RowAt(i.row());
        return r && !r->group ? r : nullptr;
    };
    if (s->fromAsset) {
        if (const SJob *r = rowAt())
            if (TListJob *j = r->JobOf()) {
                const int book = j->book;
                QString why;
                SayIfRefused(DCAddJobAsset(j, s->asset, &why), book, QStringLiteral("given the asset"), why);
            }
        return;
    }
    // A carried job that has no driver is already unallocated, so the drop ends here.
    if (s->HasLj())
        return;
    if (!s->drv)
        return;
    const SJob *r = rowAt();
    if (!r)
        return;
    const TJobKey k = r->Key();
    const int n = s->drv->drNumber;
    TListJob *j = JobOfKey(k.book, k.bday);
    if (!j)
        return;
    const QPoint at = JobList->mapToGlobal(QPoint(0, JobList->height()));
    // A job without a driver takes the dropped one. A job with a different driver is only offered
    // a split, where multiple drivers are allowed, and a drop of the same driver changes nothing.
    if (j->drno == 0) {
        if (PrefAllowMultiDriver && !j->extra[1].str().isEmpty()) {
            int perc = 0;
            bool flag = false;
            // The driver number is padded to four digits: 7 becomes 0007, while 12345 stays as it
            // is.
            const QString text = QString::asprintf("%.4d", n);
            const int answer = AdvancedSplit ? ScreenServices.AdvancedSplitDialog(at, j, perc, flag, text)
                                             : ScreenServices.SplitJobDialog(at, j, perc, flag, text, n);
            // A cancelled split dialog stops the pre-allocation.
            if (answer == 0)
                return;
        }
        if (TListJob *again = JobOfKey(k.book, k.bday))
            DCPreallocate(n, again);
    } else if (j->drno != n && PrefAllowMultiDriver) {
        int perc = 0;
        bool flag = false;
        if (AdvancedSplit)
            ScreenServices.AdvancedSplitDialog(at, j, perc, flag, QString());
        else
            ScreenServices.SplitJobDialog(at, j, perc, flag, QString(), 0);
    }
}

// Slides the options panel open or shut. Width 0 is what counts as closed.
void TFrameUnallocated::SpeedButton2Click()
{
    ShowToolbar(false, false);
    const bool open = OptionsPanel->width() == 0;
    SpeedButton2->setChecked(open);
    const int target = open ? optionsPanelWidth : 0;
    int w = OptionsPanel->width();
    while (w != target) {
        // Moves 40 pixels a step and is capped at the target so the loop ends: opening to 300 goes
        // 40, 80 and on to 280, then 300; closing goes 260 and on to 20, then 0.
        w = open ? std::min(target, w + 40) : std::max(0, w - 40);
        OptionsPanel->setFixedWidth(w);
        // Lets each step be painted while holding back user input, so a second click cannot start
        // another slide inside this one.
        RunPendingEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The advanced-work choices sit in this panel, so the list is brought into line with them once
    // it closes.
    if (!open)
        RefreshAdvancedWork();
}

void TFrameUnallocated::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
    // A resize can arrive before the controls exist, hence the null test. Showing the strip again
    // moves it to where its row now lies.
    if (ControlPanel && ControlPanel->isVisible())
        ShowToolbar(true, false);
}

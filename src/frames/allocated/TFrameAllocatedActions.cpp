/*
 * Turns keys, strip buttons, menu picks and drops on the allocated list into server requests and
 * dialogs. Key presses look mostly at the grid's current row, while the buttons work on the last
 * chosen job, found again from its key. The job handed to a request or dialog is usually a copy,
 * because a push may replace the rows while the call waits. Refusals are reported with the
 * server's reason, and after a pickup or proof of delivery the job is shown again by its key. A
 * drop is handled in a queued call, once the drag itself has ended.
 */
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedHelpers.h"

// ---------------------------------------------------------------------------
// Keys

bool TFrameAllocated::AllocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    // Keys count only while the grid itself has the focus, so typing in another control of the
    // frame never fires a shortcut.
    if (!f || !f->JobList->hasFocus())
        return false;
    // A driver or day heading leaves job null: the shortcuts that need a job then do nothing,
    // while driver entry and driver stepping still work.
    const SJob *cur = f->GetCurrentJob();
    const TListJob *job = cur && !cur->group ? cur->JobOf() : nullptr;
    const int book = job ? job->book : 0, bday = job ? job->bday : 0;
    // Drops a half-typed driver entry before another action, so that its characters are not joined
    // to the next entry and sent on by a later Enter.
    auto clearEntry = [f] {
        f->LMDPanelFill1->clear();
        f->driverEnterMode = false;
    };
    TFQivDespatch *main = f->parentForm;
    // Function keys come with a null character and their Windows virtual key code in fkey. A null
    // character with no code is turned away after this block.
    if (key.isNull() && fkey != 0) {
        switch (fkey) {
        case 0x76:  // F7
            // Stepping to another driver goes through a callback set on the main window. Without
            // one the key is left unhandled and the typed entry stays.
            if (main && main->selectPrevDriver) {
                clearEntry();
                main->selectPrevDriver(main->selectDriverData);
                return true;
            }
            return false;
        case 0x77:  // F8
            if (main && main->selectNextDriver) {
                clearEntry();
                main->selectNextDriver(main->selectDriverData);
                return true;
            }
            return false;
        case 0x71:  // F2
            // A time_a of 0 marks a job that is not yet confirmed to its driver, so F2 cannot
            // confirm the same job twice.
            if (job && job->time_a == 0) {
                clearEntry();
                auto copy = CopyOf(*job);
                DCConfirm(copy.get(), false);
                return true;
            }
            return false;
        case 0x74:  // F5
            if (job) {
                clearEntry();
                auto copy = CopyOf(*job);
                QString why;
                SayIfRefused(DCDeallocate(copy.get(), &why), copy->book, QStringLiteral("de-allocated"), why);
                return true;
            }
            return false;
        case 0x72:  // F3
            if (job) {
                clearEntry();
                return f->F3Complete(book, bday);
            }
            return false;
        case 0x7A:  // F11
            // The key splits only a job without a second driver. A job already shared goes through
            // the button, where SplitClick has a branch for it.
            if (job && job->drno2 == 0) {
                f->SplitClick();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (key.isNull())
        return false;
    const QChar c = key;
    // The full stop switches letter entry on and off. Switching on keeps what is already typed,
    // switching off clears it: 12, full stop, a, b gives 12AB, and a second full stop empties it.
    if (c == QLatin1Char('.')) {
        if (f->driverEnterMode)
            f->LMDPanelFill1->clear();
        f->driverEnterMode = !f->driverEnterMode;
        return false;
    }
    // Must stay ahead of the switch below: in letter entry a D or V is part of the driver's entry,
    // not a shortcut.
    if (c.isLetter() && c.unicode() < 128 && f->driverEnterMode) {
        f->LMDPanelFill1->setText(f->LMDPanelFill1->text() + c.toUpper());
        return true;
    }
    // The screen position of column id 6 in the current row, where the vehicle dialog opens. Grid
    // row 1 is view row 0, hence the minus 1; the max calls turn no current row, or a column that
    // is not found, into index 0.
    const QPoint cellPoint6 = [&] {
        const int col = ColumnOfId(f->model, 6);
        const QRect r = f->JobList->visualRect(f->model->index(std::max(0, f->CurrentGridRow() - 1), std::max(0, col)));
        return f->JobList->viewport()->mapToGlobal(r.topLeft());
    }();
    switch (c.unicode()) {
    case '=':
        ScreenServices.ShowDriverDetails(f->currentDriver);
        return true;
    case '^':
    case '/':
        if (job) {
            // With the strip shown, PickupClick offers the stops or asks about undoing a pickup.
            // Without it the first pickup is marked straight away, with no question.
            if (f->ToolbarShown())
                f->PickupClick();
            else {
                auto copy = CopyOf(*job);
                QString why;
                SayIfRefused(DCPickup(copy.get(), 0, &why), copy->book, QStringLiteral("marked picked up"), why);
            }
            clearEntry();
        }
        return true;
    case 'V':
    case 'v':
        if (job) {
            // Dialogs get a copy: a push may free the row while they wait.
            if (TListJob *live = JobOfKey(book, bday)) {
                auto copy = CopyOf(*live);
                ScreenServices.ChangeVehicleType(cellPoint6, copy.get());
            }
        }
        return true;
    case 'D':
    case 'd':
    case 'N':
    case 'n':
        if (job) {
            const int col = ColumnOfId(f->model, 12);
            const QRect r = f->JobList->visualRect(
                f->model->index(std::max(0, f->CurrentGridRow() - 1), std::max(0, col)));
            if (TListJob *live = JobOfKey(book, bday)) {
                auto copy = CopyOf(*live);
                ScreenServices.EditDespatchNote(f->JobList->viewport()->mapToGlobal(r.topLeft()), copy.get());
            }
        }
        return true;
    case 'c':
    case 'C': {
        const QPoint p = f->AllocHeading->mapToGlobal(QPoint(0, 0));
        ScreenServices.SetDriverClearSuburb(f->currentDriver, p.x(), p.y());
        return true;
    }
    case 'h':
    case 'H': {
        if (PrefAWDisableHShortcut && !f->btnDropBox->isHidden()) {
            f->btnDropBox->click();
        } else {
            const QPoint p = f->AllocHeading->mapToGlobal(QPoint(0, 0));
            ScreenServices.SetDriverHoldSuburb(f->currentDriver, p.x(), p.y());
        }
        return true;
    }
    case 'M':
    case 'm':
        // The key follows the button: while the fees button is hidden the key does nothing either.
        if (!f->LMDSpeedButton4->isHidden()) {
            f->FeesClick();
            return true;
        }
        return false;
    case 'J':
    case 'j':
        ScreenServices.SearchJobs();
        return true;
    case 's':
    case 'S':
        // The message goes to the job's own driver, who may differ from currentDriver when all
        // drivers are listed or the job is shared.
        if (job && job->drno > 0) {
            ScreenServices.ShowMessageDriver(job->drno, QString(), 0);
            return true;
        }
        return false;
    case '\r':
    case '\n': {
        const QString entry = f->LMDPanelFill1->text();
        // An entry that matches no driver gives 0 and leaves the driver as he is. The entry is
        // emptied in both cases.
        const int drno = DriverListHandler ? DriverListHandler->GetDriverNumber(entry) : 0;
        f->LMDPanelFill1->clear();
        if (drno != 0 && main)
            main->SelectDriver(drno);
        return true;
    }
    case '\b': {
        QString t = f->LMDPanelFill1->text();
        // Chopping an empty text leaves it empty, so a surplus backspace does no harm.
        t.chop(1);
        f->LMDPanelFill1->setText(t);
        return true;
    }
    case 'R':
    case 'r':
        // R goes into the entry even with letter entry off, so r, 1, 2 gives R12 without a full
        // stop first.
        f->LMDPanelFill1->setText(f->LMDPanelFill1->text() + QLatin1Char('R'));
        return true;
    default:
        // QChar::isDigit also accepts the digits of other scripts, so the range test keeps the
        // entry to 0 to 9.
        if (c.isDigit() && c.unicode() < 128) {
            f->LMDPanelFill1->setText(f->LMDPanelFill1->text() + c);
            return true;
        }
        return false;
    }
}

bool TFrameAllocated::F3Complete(int book, int bday)
{
    // A second F3 on the same job number is refused and clears the memory, so a third one goes
    // through again. With 500 completed last, F3 on 500 returns false and stores -1; the next F3
    // on 500 proceeds. The value is static, so all frames of this class share it.
    if (lastF3Book == book) {
        lastF3Book = -1;
        return false;
    }
    // The number is recorded from the callback and not here, so an F3 that never gets as far as
    // starting a completion does not block the next try.
    return CompleteJobOfKey(book, bday, [book] { lastF3Book = book; });
}

// ---------------------------------------------------------------------------
// Actions

void TFrameAllocated::CompleteClick()
{
    QToolButton *button = CompleteButton();
    button->setEnabled(false);
    // Enables the button again on each way out, early returns included. It stays disabled while
    // the question and the request run, so a second click cannot start another completion.
    struct Enable {
        QToolButton *b;
        ~Enable() { b->setEnabled(true); }
    } enable{button};
    TListJob *live = LastJob();
    if (!live || live->book == 0)
        return;
    auto copy = CopyOf(*live);
    // The question comes only when the preference is on and the job has no pickup time; any answer
    // but Yes leaves the job as it is.
    if (PrefCheckCompWhenJobNotPickedup && !(copy->time_p > 0)) {
        if (MessageDialog(MsgKind::Warning,
                          QStringLiteral("Job has NOT been marked as picked up, Are you sure you want to complete it?"),
                          MsgButtons::YesCancel)
            != MsgResult::Yes)
            return;
    }
    CompleteJobCopy(copy.get(), PrefAllowManualFinishJobs);
}

void TFrameAllocated::CompleteAllClick()
{
    if (MessageDialog(MsgKind::Warning, QStringLiteral("Are you sure you would like to complete all jobs for this driver?"),
                      MsgButtons::OkCancel)
            != MsgResult::Ok
        || allocatedList.empty())
        return;
    const int today = TodayDayNumber();
    std::unique_ptr<TDCRequest> r;
    QList<int> books;   // the job of each section sent, in order
    // Only the allocated rows are walked: the multi-driver and pre-allocated lists are not
    // touched. Headings, jobs gone from the job list and those CompleteAllSkips turns away are
    // passed over.
    for (const SJob &row : allocatedList) {
        if (row.group)
            continue;
        const TListJob *j = row.JobOf();
        if (!j || CompleteAllSkips(*j, today))
            continue;
        // The request is made with the first job that qualifies, so a null r afterwards means
        // there is nothing to send. Each later job opens a further section in the same request,
        // and one send covers them all.
        if (!r)
            r = std::make_unique<TDCRequest>("job", QStringLiteral("complete"));
        else
            r->Element("job", QStringLiteral("complete"));
        // Must be filled in step with the sections, because the replies are matched to job numbers
        // by position.
        books << j->book;
        r->Book(*j).BdayText(*j).Add("driver", j->drno).Optr();
        // With the override on, the section carries a base time for the server: the job's time_a
        // or its time, as the second preference says.
        if (PrefOverridePickupAndDropTimes) {
            r->Add("usetimes", "true");
            r->Time("basetime", PrefOverrideBasedOnAllocate ? j->time_a : j->time);
        }
    }
    if (!r)
        return;
    r->Send();
    // Every job the server refused is listed, with its reason (or a busy
    // link, or no reply for them all); the answers' STATUS is not read.
    TActionRefusals refusals(QStringLiteral("completed"));
    const QList<TReplyJudgement> each = r->JudgeEach(TReplyContract::RefusalOnly);
    // Judgement i belongs to section i and so to books[i]. Both sizes bound the loop, so differing
    // counts cannot read past either list.
    for (int i = 0; i < each.size() && i < books.size(); ++i)
        refusals.Note(each[i].ok, books[i], each[i].reason);
}

void TFrameAllocated::DeallocateClick()
{
    if (TListJob *live = LastJob()) {
        auto copy = CopyOf(*live);
        QString why;
        SayIfRefused(DCDeallocate(copy.get(), &why), copy->book, QStringLiteral("de-allocated"), why);
    }
}

void TFrameAllocated::PODClick()
{
    if (!LastJob())
        return;
    // The stops come from the job open in the main window, not from the list row.
    TQivJob *cj = parentForm ? parentForm->currentJob : nullptr;
    // Two stops are one pickup and one delivery, so there is nothing to choose and drop 0 is used.
    if (cj && cj->Stops.size() > 2) {
        PickupMenu->clear();
        for (size_t i = 1; i < cj->Stops.size(); ++i) {
            const TStop *s = cj->Stops[i].get();
            QString cap = s ? s->SSuburb : QString();
            if (s && s->SPostcode > 0)
                cap += QLatin1Char(' ') + QString::number(s->SPostcode);
            QAction *a = PickupMenu->addAction(cap);
            // Stop 0 is the pickup and drops count from 0 after it: stop 1 is drop 0, stop 3 is
            // drop 2.
            const int drop = int(i) - 1;
            connect(a, &QAction::triggered, this, [this, drop] {
                // Tested again when the entry is chosen, because the open job may have gone while
                // the menu was up.
                if (parentForm && parentForm->currentJob)
                    PODSteps(drop);
            });
        }
        // Two sets of buttons exist and the old-icons option picks one, so the menu is placed
        // under the button of the set in use.
        QWidget *b = UseOldIcons->isChecked() ? SpeedButton13 : SpeedButton4;
        PickupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        return;
    }
    PODSteps(0);
}

void TFrameAllocated::PODSteps(int drop)
{
    // The key is taken before any dialog opens. The choice in the list may move while the dialog
    // waits, and the steps at the end must still refer to the job that was signed for.
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    TDateTime t = 0;
    QString name;
    auto copy = CopyOf(*job);
    // The letter r among the job's flags selects the reference dialog in place of the delivery
    // details; both fill the same time and name.
    const bool ok = copy->bflags.str().contains(QLatin1Char('r'))
        ? ScreenServices.GetPodReference(copy.get(), drop, t, name)
        : ScreenServices.GetPodDetails(copy.get(), drop, t, name);
    if (!ok)
        return;
    QString why;
    // A blank name sends no proof of delivery, but the steps after it still run.
    if (!name.trimmed().isEmpty())
        SayIfRefused(DCSetPOD(copy.get(), drop, t, name, &why), copy->book,
                     QStringLiteral("given its proof of delivery"), why);
    if (PrefAutoQueryOnPOD)
        ScreenServices.RaisePodQuery(copy.get(), drop, t, name);
    ShowJobKey(book, bday, true);
    Recommend(book, bday);
}

void TFrameAllocated::PickupClick()
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    TQivJob *cj = parentForm ? parentForm->currentJob : nullptr;
    // Without an open job, or with a single delivery, there is only leg 0, and the button works as
    // a toggle: a job already picked up is un-picked up after a question, any other is marked
    // picked up.
    if (!cj || cj->Stops.size() <= 2) {
        auto copy = CopyOf(*job);
        if (copy->time_p > 0) {
            if (MessageDialog(MsgKind::Confirmation,
                              QStringLiteral("Job has already been marked as picked up. Would you like to un-pickup the job?"),
                              MsgButtons::YesNo)
                != MsgResult::Yes)
                return;
            QString why;
            SayIfRefused(DCUnpickup(copy.get(), 0, &why), copy->book, QStringLiteral("un-picked up"), why);
        } else {
            QString why;
            SayIfRefused(DCPickup(copy.get(), 0, &why), copy->book, QStringLiteral("marked picked up"), why);
        }
        ShowJobKey(book, bday, true);
        Recommend(book, bday);
        return;
    }
    PickupMenu->clear();
    const bool picked = job->time_p > 0;
    // The last stop is a delivery only, so it is left out: four stops give legs 0, 1 and 2.
    // Writing i + 1 on the left also keeps an empty list from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < cj->Stops.size(); ++i) {
        const TStop *s = cj->Stops[i].get();
        QString cap = s ? s->SSuburb : QString();
        if (s && s->SPostcode > 0)
            cap += QLatin1Char(' ') + QString::number(s->SPostcode);
        QAction *a = PickupMenu->addAction(cap);
        a->setCheckable(true);
        // The first stop is ticked from the list row's pickup time as well as from its own stop;
        // later stops have only their own mark.
        a->setChecked((i == 0 && picked) || (s && s->StopDone > 0));
        const int leg = int(i);
        // Leg and key are captured by value and the job is looked up again when the entry is
        // chosen, since its row may have been replaced or removed while the menu was open.
        connect(a, &QAction::triggered, this, [this, leg, book, bday] {
            if (!parentForm || !parentForm->currentJob)
                return;
            TListJob *j = JobOfKey(book, bday);
            if (!j)
                return;
            auto copy = CopyOf(*j);
            QString why;
            SayIfRefused(DCPickup(copy.get(), leg, &why), copy->book, QStringLiteral("marked picked up"), why);
            ShowJobKey(book, bday, true);
            Recommend(book, bday);
        });
    }
    QWidget *b = UseOldIcons->isChecked() ? SpeedButton13 : SpeedButton4;
    PickupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TFrameAllocated::ChangeVehicleClick()
{
    if (TListJob *job = LastJob()) {
        QWidget *b = UseOldIcons->isChecked() ? SpeedButton15 : SpeedButton6;
        auto copy = CopyOf(*job);
        ScreenServices.ChangeVehicleType(b->mapToGlobal(QPoint(0, 0)), copy.get());
    }
}

void TFrameAllocated::SplitClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    auto copy = CopyOf(*job);
    const QPoint pt = ButtonPoint(SplitButton());
    int percent = 0;
    bool move = false;
    // A job that already has a second driver gets the advanced dialog when that is enabled. From
    // here only a move is sent, and only with a driver chosen; otherwise the method ends without a
    // request.
    if (copy->drno2 > 0 && AdvancedSplit) {
        const int d = ScreenServices.AdvancedSplitDialog(pt, copy.get(), percent, move, QString());
        QString why;
        if (d > 0 && move)
            SayIfRefused(DCMoveJob(d, copy.get(), &why), copy->book, QStringLiteral("moved"), why);
        return;
    }
    SplitJobCopy(copy.get(), pt, true);
}

bool TFrameAllocated::MessageDriver(int book, int bday, int legno, QString *why)
{
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return false;
    // Text and driver are read before the send, so the row is not needed once the call has begun
    // to wait.
    const QString text = DirectMessageText(*job, legno);
    const int drno = job->drno;
    // With no text or no driver nothing is sent and why is left untouched. The callers show an
    // error only when why has text, so this case passes without a message.
    if (text.isEmpty() || drno <= 0)
        return false;
    const bool ok = DCSendMessage(drno, text, OperatorName, nullptr, why);
    // The shell hears of the message only after the server has taken it.
    if (ok)
        ShellServices.SendMessageToDriver(drno);
    return ok;
}

void TFrameAllocated::DirectDriverClick()
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    // Once a job with several deliveries is picked up, the despatcher chooses which one the
    // message is about. Before pickup the message is about leg 0, so no menu is needed.
    if (job->time_p > 0 && job->stops.size() > 2) {
        PickupMenu->clear();
        TQivJob *cj = parentForm ? parentForm->currentJob : nullptr;
        for (size_t i = 1; i < job->stops.size(); ++i) {
            const TListJobStop *s = job->stops[i].get();
            QAction *a = PickupMenu->addAction(s ? s->sub.str() : QString());
            a->setCheckable(true);
            a->setChecked(s && s->time_p > 0);
            // The leg is the stop's own index here, not one less as for a proof of delivery: stop
            // 2 is leg 2.
            const int leg = int(i);
            connect(a, &QAction::triggered, this, [this, leg, book, bday] {
                if (!parentForm || !parentForm->currentJob)
                    return;
                QString why;
                const bool ok = MessageDriver(book, bday, leg, &why);
                // A message the server did not take is always said.
                if (ok && optionDisplayDirectMsgresult->isChecked())
                    MessageDialog(MsgKind::Plain, QStringLiteral("Message sent"));
                else if (!ok && !why.isEmpty())
                    MessageDialog(MsgKind::Error,
                                  RefusalText(QStringLiteral("Failed to send direct message to driver, please try again"), why));
            });
        }
        (void)cj;
        QWidget *b = UseOldIcons->isChecked() ? SpeedButton13 : SpeedButton4;
        PickupMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        return;
    }
    QToolButton *b = UseOldIcons->isChecked() ? SpeedButton17 : SpeedButton8;
    // Disabled during the send, so a second click cannot send the same message twice.
    b->setEnabled(false);
    QString why;
    // Leg 0 before pickup, leg 1 after it, which is the only delivery left to choose on this path.
    const bool ok = MessageDriver(book, bday, job->time_p > 0 ? 1 : 0, &why);
    b->setEnabled(true);
    // A message the server did not take is always said.
    if (ok && optionDisplayDirectMsgresult->isChecked())
        MessageDialog(MsgKind::Information, QStringLiteral("Message sent"));
    else if (!ok && !why.isEmpty())
        MessageDialog(MsgKind::Error,
                      RefusalText(QStringLiteral("Failed to send direct message to driver, please try again"), why));
}

void TFrameAllocated::FutileClick()
{
    // The preference is tested here too, so the action stays off however the method is reached.
    if (!PrefEnableFutile)
        return;
    TListJob *job = LastJob();
    if (!job)
        return;
    MarkJobFutile(*job, ButtonPoint(SpeedButton18));
}

void TFrameAllocated::FeesClick()
{
    const int book = lastBook, bday = lastBday;
    TListJob *job = JobOfKey(book, bday);
    if (!job)
        return;
    auto copy = CopyOf(*job);
    // The page is shown again only when the dialog reports a change, and by key, because the row
    // may have been replaced meanwhile.
    if (ScreenServices.ModifyListJob(copy.get(), false, false) && parentForm)
        parentForm->ShowJob(book, bday, true, false);
}

void TFrameAllocated::SMSJobClick()
{
    TListJob *job = LastJob();
    // The text message goes to the driver whose list this is, not to the job's drno; both the job
    // and that driver must be found.
    const TdriverDetails *d = Driver(currentDriver);
    if (!job || !d)
        return;
    // With this preference the button opens the message window with an empty text, and the job's
    // details are not filled in.
    if (PrefAWSMSbtnOpensDriverMessage) {
        ScreenServices.ShowMessageDriver(d->drNumber, QString(), 0);
        return;
    }
    ScreenServices.SendSmsDialog(d->drNumber, d->drmobile, job->GetJobSMSText(PrefSMSFormat, PrefSMSOnto),
                                 QStringLiteral("SMS Job %1").arg(job->book), job->book, job->bday);
}

void TFrameAllocated::ChangeTimeClick()
{
    const QPoint p = btnChangeTime->mapToGlobal(QPoint(0, 0));
    if (TListJob *job = LastJob()) {
        auto copy = CopyOf(*job);
        ScreenServices.ChangeReadyTimeV2(p.x(), p.y(), copy.get());
    }
}

void TFrameAllocated::MessageDeviceClick() { ScreenServices.ShowMessageDriver(currentDriver, QString(), 0); }

void TFrameAllocated::SMSDriverClick()
{
    if (const TdriverDetails *d = Driver(currentDriver))
        ScreenServices.SendSmsDialog(d->drNumber, d->drmobile, QString(),
                                     QStringLiteral("SMS Driver ") + d->drname.str(), 0, 0);
}

void TFrameAllocated::DriverNameClick()
{
    // With all drivers listed the caption does not stand for one driver, so there is no position
    // to move to.
    if (ShowAllDrivers->isChecked())
        return;
    TdriverDetails *d = Driver(currentDriver);
    // A 0 in either coordinate counts as no known position, and the map stays where it is.
    if (d && d->drlat != 0 && d->drlong != 0)
        ScreenServices.MapMoveTo(d->drlat, d->drlong, d, true);
}

void TFrameAllocated::AlterVehicleClick()
{
    TdriverDetails *d = Driver(currentDriver);
    if (!d)
        return;
    if (ScreenServices.ChangeVehicleInfo(d, TrailerRego->mapToGlobal(QPoint(0, 0)))) {
        // The driver is looked up again after the dialog, as his record may have been replaced
        // while it was open.
        if (TdriverDetails *again = Driver(currentDriver)) {
            VehicleRego->setText(again->drrego);
            TrailerRego->setText(again->drtrego);
        }
    }
}

// ---------------------------------------------------------------------------
// Drag and drop

bool TFrameAllocated::StartDrag()
{
    if (!JobDragAllowed())
        return false;
    const SJob *r = GetCurrentJob();
    const TListJob *j = r && !r->group ? r->JobOf() : nullptr;
    // Only a confirmed job of the current driver can be dragged: pre-allocated work has no time_a,
    // and a job he shares as additional driver carries another drno.
    if (!j || !(j->time_a > 0) || j->drno != currentDriver)
        return false;
    auto *dd = new TDragDrop;
    // With both flags false the accept test in eventFilter turns this drag away, so a job cannot
    // be dropped back onto an allocated list.
    dd->fromUnalloc = false;
    dd->fromBox = false;
    dd->SetLj(j);
    dd->fromRow = CurrentGridRow();
    ExecJobDrag(JobList, dd);
    return true;
}

void TFrameAllocated::DropJob(bool fromBox, int book, int bday)
{
    TDespatchBusyHold busy;
    // The drop runs from a queued call, so the job may be gone by now, or the list may have no
    // single driver to give it to.
    TListJob *job = JobOfKey(book, bday);
    const int drno = currentDriver;
    if (!job || drno <= 0)
        return;
    if (!fromBox) {
        // A job from the unallocated list may be free or pre-allocated. For driver 12, a job with
        // drno 0 is pre-allocated and then confirmed, one with drno 12 is only confirmed, and one
        // with drno 7 is refused.
        if (job->drno != 0 && job->drno != drno) {
            // Refused: it is another driver's pre-allocated job.
            MessageDialog(MsgKind::Error, QStringLiteral("Job is preallocated to driver %1, ").arg(job->despno.str())
                                              + QLatin1Char('\r')
                                              + QStringLiteral("if you want to allocate it to this driver deallocate it first"));
            return;
        }
        if (job->drno == 0) {
            Trace(__FILE__, __LINE__, QStringLiteral("Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
            auto copy = CopyOf(*job);
            if (!DCPreallocate(drno, copy.get())) {
                Trace(__FILE__, __LINE__, QStringLiteral("FAILED Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
                return;
            }
            Trace(__FILE__, __LINE__, QStringLiteral("SUCCESS Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
            // The row is looked up again because it may have been replaced while the server
            // answered.
            job = JobOfKey(book, bday);
            if (!job)
                return;  // gone meanwhile: not confirmed
            // Set on the live row before it is copied, so that the confirmation below carries the
            // new driver.
            job->drno = drno;
        }
        Trace(__FILE__, __LINE__, QStringLiteral("Confirm Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
        auto copy = CopyOf(*job);
        DCConfirm(copy.get(), false);
        Trace(__FILE__, __LINE__, QStringLiteral("Confirm Drop job:drno:%1 job:%2").arg(drno).arg(book), 1);
        return;
    }
    // For a job from the box it is the second driver who decides: a job already promised to
    // another one is refused.
    if (job->drno2 > 0 && job->drno2 != drno) {
        MessageDialog(MsgKind::Error, QStringLiteral("Job is preallocated to driver %1, ").arg(job->despno2.str())
                                          + QLatin1Char('\r')
                                          + QStringLiteral("if you want to allocate it to this driver deallocate it first"));
        return;
    }
    int target = drno;
    if (!PrefNoSplitHub) {
        const QPoint pt = JobList->mapToGlobal(QPoint(0, 0));
        int percent = 0;
        bool move = false;
        auto copy = CopyOf(*job);
        if (AdvancedSplit) {
            // Dropped on the driver who already has the job, there is nothing to split, so it is
            // allocated without a dialog.
            if (drno == copy->drno) {
                QString why;
                SayIfRefused(DCBoxAllocate(drno, book, bday, false, 0, &why), book, QStringLiteral("allocated"), why);
                return;
            }
            target = ScreenServices.AdvancedSplitDialog(pt, copy.get(), percent, move, QString::number(drno), drno);
        } else if (lastBook) {
            const TdriverDetails *d = Driver(drno);
            target = ScreenServices.SplitJobDialog(pt, copy.get(), percent, move, d ? d->despno.str() : QString(), 0);
        }
        // A dialog that returns no driver ends the drop and sends nothing.
        if (target < 1)
            return;
    }
    QString why;
    SayIfRefused(DCBoxAllocate(target, book, bday, false, 0, &why), book, QStringLiteral("allocated"), why);
}

// ---------------------------------------------------------------------------
// Events

bool TFrameAllocated::eventFilter(QObject *watched, QEvent *event)
{
    // A plain label has no click signal, so the mouse release stands in for one; false lets the
    // label handle the event as usual.
    if (watched == DriverName && event->type() == QEvent::MouseButtonRelease) {
        DriverNameClick();
        return false;
    }
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const QString t = k->text();
        // F and Q are handled here and not in AllocatedKeypress. F takes the grid's current row, Q
        // the last chosen job, and the event goes on to the base class afterwards.
        if (t == QLatin1String("f") || t == QLatin1String("F")) {
            const SJob *r = GetCurrentJob();
            if (TListJob *j = r && !r->group ? r->JobOf() : nullptr) {
                auto copy = CopyOf(*j);
                ScreenServices.ShowGeocodeAddress(copy.get());
            }
        } else if (t == QLatin1String("q") || t == QLatin1String("Q")) {
            if (TListJob *job = LastJob()) {
                // The query job is built for this call alone and is destroyed when the block ends.
                std::unique_ptr<TQivJob> q = job->CreateQivJob();
                const QPoint pt = JobList->mapToGlobal(QPoint(100, JobList->height() / 2 - 145));
                ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
            }
        }
    }
    if (watched == JobList && event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Left hands the focus to the unallocated list, on release and only when the main window
        // has a callback for it.
        if (k->key() == Qt::Key_Left && parentForm && parentForm->FocusUnallocated) {
            parentForm->FocusUnallocated(parentForm->unallocatedData);
            return true;
        }
    }
    if (watched == JobList->viewport() && event->type() == QEvent::Resize)
        WidenUnstoredColumns();
    if (watched == JobList->viewport()) {
        static QPoint pressAt;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            pressAt = m->pos();
            break;
        }
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            // A drag starts only with the left button held, the strip shown and the pointer moved
            // by the platform's drag distance, so a slightly shaky click stays a click.
            if ((m->buttons() & Qt::LeftButton) && ToolbarShown()
                && (m->pos() - pressAt).manhattanLength() >= QApplication::startDragDistance()) {
                StartDrag();
                // The move is swallowed even when StartDrag declines, so the table does not take
                // it as a selection being stretched.
                return true;
            }
            break;
        }
        default:
            break;
        }
        auto accepts = [this](const QMimeData *data) {
            // Data from elsewhere casts to null and is refused, as are drags from an allocated
            // list and drops while no driver is chosen.
            const auto *dd = qobject_cast<const TDragDrop *>(data);
            return dd && (dd->fromUnalloc || dd->fromBox) && currentDriver > 0;
        };
        auto drop = [this](const QMimeData *data, QPoint) {
            const auto *dd = qobject_cast<const TDragDrop *>(data);
            if (!dd->HasLj())
                return false;
            // Flag and key are copied out because the drag's data may be gone when the queued call
            // runs. With this as context object, Qt discards the call if the frame is destroyed
            // first.
            const bool fromBox = dd->fromBox;
            const TMultijob key = dd->LjKey();
            // Run after the drag's own loop has returned.
            QMetaObject::invokeMethod(
                this, [this, fromBox, key] { DropJob(fromBox, key.book, key.bday); }, Qt::QueuedConnection);
            return true;
        };
        if (HandleListDragEvent(event, accepts, drop))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameAllocated::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    KeepFrameUsable(this);
    // Shown again so that the strip is placed for the new size.
    if (ToolbarShown())
        ShowToolbar(true, false);
}

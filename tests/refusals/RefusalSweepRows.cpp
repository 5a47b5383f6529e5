// The refusal sweep's rows for the manifest builder, Message All Drivers,
// the drop box, the pricing summary, permanents, driver modifications and
// the query handler, and the routines that start them.
#include "RefusalSweep.h"

#include <QAction>
#include <QTableWidget>

// Brings the builder up on manifest `manid` and tops it up until it holds at least `jobs` jobs.
// Null comes back when the window does not show, the lists stay filling, the chooser lacks the
// manifest, the available jobs run out or an added job does not arrive; the rows then end without
// calling `done`.
TFManifestBuilder *RefusalSweep::OpenBuilder(ScriptedMessageAnswerer &a, int manid, int jobs)
{
    ManTrackRtnJobs = false;
    // The fallback answer is reset here, so a caller that wants a question answered Yes has to set
    // it after this call, as OpenAllocated does.
    a.fallback = MsgResult::None;
    ScreenServices.ShowManifestBuilder();
    TFManifestBuilder *w = TFManifestBuilder::Instance();
    // The order of the tests matters: the chooser is searched for the manifest once the lists have
    // stopped filling, since an entry still to be loaded would look like a missing one.
    if (!w || !QTest::qWaitForWindowExposed(w) || !WaitFor([w] { return !w->lists.Filling(); })
        || w->ComboBox1->findData(manid) < 0)
        return nullptr;
    w->resize(1500, 860);
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findData(manid));
    // Called outright because setCurrentIndex signals no change when the manifest is already the
    // current entry; the selection has to run in that case too.
    w->ComboBox1Select();
    // One available job is added per pass. With `jobs` = 2 and an empty manifest the loop runs
    // twice; a manifest that already holds two is left as it is.
    while (w->CurrentManifest() && w->CurrentManifest()->jobs.size() < jobs) {
        if (w->lists.visibleManifestJobs.empty())
            return nullptr;
        // The key is copied before the key press: once the job is on the manifest, row 0 of the
        // available jobs may be another job, and the wait below still needs this one.
        const int book = w->lists.visibleManifestJobs[0]->book, bday = w->lists.visibleManifestJobs[0]->bday;
        w->AvailableJobs->setFocus();
        w->AvailableJobs->setCurrentIndex(w->availableModel->index(0, 1));
        QTest::keyClick(w->AvailableJobs, Qt::Key_Return);
        // The next pass reads the manifest's size and the first available row again, so it must
        // not start before this job has arrived; otherwise the same job could be entered twice.
        // The manifest is looked up afresh at each poll rather than kept as a pointer.
        if (!WaitFor([&] {
                const TListManifest *m = w->lists.FindManifest(manid);
                return m && m->IndexOf(book, bday) >= 0;
            }))
            return nullptr;
    }
    // Taken after the topping up, so that CheckManifestKept compares with the manifest as the
    // row's action finds it and not with the jobs added here.
    manifestJobs = ManifestJobs(manid);
    return w;
}

// The caption is matched against the button's object name, which is what findChild searches, not
// against the text it shows. A name that matches nothing gives null.
QPushButton *RefusalSweep::BuilderButton(TFManifestBuilder &w, const char *caption)
{
    return w.findChild<QPushButton *>(QString::fromLatin1(caption));
}

// Runs the options menu entry with this caption without opening the menu. The ampersand marking
// the shortcut letter is dropped from a copy of the text, so an entry "&Sort By Time" matches
// "Sort By Time". A caption that matches no entry triggers nothing.
void RefusalSweep::BuilderMenu(TFManifestBuilder &w, const QString &caption)
{
    for (QAction *action : w.OptionsMenu->actions())
        if (action->text().remove(QLatin1Char('&')) == caption)
            action->trigger();
}

// Writes a manifest as one string per job, in the manifest's own order: book 1010 at manseq 2
// becomes "1010@2". Comparing two such lists therefore shows an added, a removed, a moved or a
// renumbered job. A missing builder or manifest gives an empty list, the same as a manifest
// without jobs.
QStringList RefusalSweep::ManifestJobs(int manid)
{
    QStringList out;
    TFManifestBuilder *w = TFManifestBuilder::Instance();
    const TListManifest *m = w ? w->lists.FindManifest(manid) : nullptr;
    if (m)
        for (const auto &j : m->jobs)
            out << QStringLiteral("%1@%2").arg(j->book).arg(j->manseq);
    return out;
}

// Checks a refused action from two sides: the builder's manifest equals the list OpenBuilder kept,
// and the job list agrees with it on manifest and sequence. The second part catches a change made
// to the live jobs alone, which the builder's own copy would not show.
void RefusalSweep::CheckManifestKept(int manid)
{
    EXPECT_EQ(ManifestJobs(manid), manifestJobs);
    TFManifestBuilder *w = TFManifestBuilder::Instance();
    const TListManifest *m = w ? w->lists.FindManifest(manid) : nullptr;
    // An empty list above can also mean that the manifest is gone, so its presence is required
    // before its jobs are walked.
    ASSERT_TRUE(m);
    // Held over the whole loop because the pointers GetJob returns are read after the call. The
    // mutex is recursive, so code called from here may take it again on this thread.
    std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
    for (const auto &j : m->jobs) {
        const TListJob *live = JobListHandler->GetJob(j->book, j->bday);
        ASSERT_TRUE(live) << j->book;
        EXPECT_EQ(live->manid, manid) << j->book;
        EXPECT_EQ(live->manseq, j->manseq) << j->book;
    }
}

// Answers the allocation dialog with `driver`. With `answered` set, the row's failure is armed and
// the callback sees the dialog after OK; with a null one this is a plain allocation, which
// OpenAllocated uses as preparation. The handler is set up before the button that opens the dialog
// is clicked.
void RefusalSweep::AllocateManifest(TFManifestBuilder &w, int driver, const std::function<void(TFManifestAllocate &)> &answered)
{
    DialogRun<TFManifestAllocate> run([&](TFManifestAllocate &d) {
        TypeAndLeaveSettled(d.DriverNumber, QString::number(driver));
        // Armed after the driver number has been typed and has settled, so that what typing it
        // sets off is over before the failure is in force.
        if (answered)
            Arm();
        QTest::mouseClick(d.OK, Qt::LeftButton);
        if (answered)
            answered(d);
        // A refused allocation may leave the dialog open. It is cancelled after `answered` has
        // looked at it, not before.
        if (d.isVisible())
            QTest::mouseClick(d.Cancel, Qt::LeftButton);
    });
    QTest::mouseClick(BuilderButton(w, "Allocate Manifest"), Qt::LeftButton);
}

// Prepares the de-allocation: puts a job on manifest 5321, allocates it to driver 4 with nothing
// armed, then selects it on the allocated manifests page. This really changes what the server
// holds, and later rows build on it.
TFManifestBuilder *RefusalSweep::OpenAllocated(ScriptedMessageAnswerer &a)
{
    TFManifestBuilder *w = OpenBuilder(a, 5321, 1);
    if (!w)
        return nullptr;
    // Yes is in force for the allocation alone, so that a question it asks is agreed to; None is
    // put back straight after.
    a.fallback = MsgResult::Yes;
    AllocateManifest(*w, 4, nullptr);
    a.fallback = MsgResult::None;
    // The allocation reaches the job list after the dialog has closed, so the page is not loaded
    // until a job of the manifest shows driver 4 and an allocation time. The lock is taken anew at
    // each poll and is free in between, which lets another thread bring the update.
    if (!WaitFor([&] {
            std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
            for (const auto &j : JobListHandler->_activeJobList)
                if (j->manid == 5321 && j->drno == 4 && j->time_a != 0)
                    return true;
            return false;
        }))
        return nullptr;
    QTest::mouseClick(w->btnAllocated, Qt::LeftButton);
    QTest::mouseClick(w->btnLoad, Qt::LeftButton);
    // Table row r stands for aManifests[r]; both lengths are tested so that neither is read past
    // its end should they differ.
    for (int r = 0; r < w->activeManifests->rowCount() && size_t(r) < w->aManifests.size(); ++r)
        if (w->aManifests[size_t(r)]->man.manid == 5321)
            w->activeManifests->setCurrentCell(r, 0);
    // The builder's own selection decides, so a manifest that was not listed, or a row change that
    // did not take, gives null.
    return w->selectedManifest == 5321 ? w : nullptr;
}

// Sends one broadcast through the button given as a member pointer, which lets the message row and
// the SMS row share the routine. It ticks a single driver, keeps the two server counts for
// CheckAllDriversKept and closes the dialog after `done`.
void RefusalSweep::MessageAllDrivers(QPushButton *TFMessageAllDrivers::*button, const Done &done)
{
    SMSConfigured = true;
    // Both counts are read in one query into one string, so a single comparison covers stored
    // messages and queued ones.
    heldBefore = Held(QStringLiteral("SELECT (SELECT COUNT(*) FROM drivermessages), (SELECT COUNT(*) FROM outbox)"));
    DialogRun<TFMessageAllDrivers> run([&](TFMessageAllDrivers &d) {
        allDriverRow = -1;
        for (int i = 0; i < d.DriverList->count(); ++i) {
            const TdriverDetails *dr =
                DriverListHandler->GetDriverDetails(d.DriverList->item(i)->data(Qt::UserRole).toInt());
            // The first driver with a mobile of five or more characters is ticked and the others
            // are unticked. With mobiles of 0, 3 and 10 characters, row 2 is chosen. `dr` is
            // tested before its mobile is read because a list item may have no details.
            const bool pick = allDriverRow < 0 && dr && QString(dr->drmobile).trimmed().size() >= 5;
            d.DriverList->item(i)->setCheckState(pick ? Qt::Checked : Qt::Unchecked);
            if (pick)
                allDriverRow = i;
        }
        if (allDriverRow < 0)
            return;
        d.DriverMessage->setPlainText(QStringLiteral("Sweep broadcast"));
        Arm();
        QTest::mouseClick(d.*button, Qt::LeftButton);
        // `done` receives the dialog while it still exists and before Button2 closes it, as the
        // row's check reads its text and ticks.
        done(&d);
        if (d.isVisible())
            QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    ScreenServices.ShowMessageAllDrivers(QPoint(10, 10), 1);
    SMSConfigured = false;
}

// `w` has to be the dialog MessageAllDrivers passed to `done`, since the cast does not test its
// type. The text and the tick must survive a refusal so that the same message can be sent again.
void RefusalSweep::CheckAllDriversKept(QWidget *w)
{
    EXPECT_EQ(Held(QStringLiteral("SELECT (SELECT COUNT(*) FROM drivermessages), (SELECT COUNT(*) FROM outbox)")),
              heldBefore);
    auto *d = static_cast<TFMessageAllDrivers *>(w);
    EXPECT_EQ(d->DriverMessage->toPlainText(), QStringLiteral("Sweep broadcast"));
    EXPECT_EQ(d->DriverList->item(allDriverRow)->checkState(), Qt::Checked) << "not sent: still ticked";
}

// Clicks a row of the modifications list whose job is not the one on the page, so that the click
// has something to load, and waits for the message about the failed load.
void RefusalSweep::LoadDriverModJob(ScriptedMessageAnswerer &a, const Done &done)
{
    TFDriverMods *w = OpenDriverMods();
    // A load still running from opening the window could otherwise meet the armed failure in place
    // of the clicked row's load.
    if (!w || !WaitFor([&] { return !FQivP->busy && w->pendingJobNo < 1; }))
        return;
    QTreeWidgetItem *other = nullptr;
    for (int i = 0; i < w->ListView1->topLevelItemCount() && !other; ++i) {
        auto *item = static_cast<TDriverModItem *>(w->ListView1->topLevelItem(i));
        // The current job is passed over, as are rows without a job number; the loop ends at the
        // first row that fits.
        if (item->mod.doc > 0 && item->mod.doc != w->currentBook)
            other = item;
    }
    if (!other)
        return;
    listedBefore = w->ListView1->topLevelItemCount();
    Arm();
    // Item views take mouse events on their viewport, and visualItemRect is in the viewport's
    // coordinates.
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, w->ListView1->visualItemRect(other).center());
    // The click returns before the load has been answered, so `done` is held back until a message
    // has been raised or the wait runs out.
    WaitFor([&] { return a.count() > 0; });
    done(w);
}

// Drops driver 17 on job 1010 in the drop box. The channel hubs are narrowed to the first two for
// the drop and put back afterwards, whether or not the job was found.
void RefusalSweep::PreallocateBoxJob(const Done &done)
{
    auto *frame = window->findChild<TframeDropBox *>(QStringLiteral("frameDropBox1"));
    if (!frame)
        return;
    const std::vector<bool> hubs(std::begin(MyChannelHubs), std::end(MyChannelHubs));
    std::fill(std::begin(MyChannelHubs), std::end(MyChannelHubs), false);
    MyChannelHubs[0] = MyChannelHubs[1] = true;
    // The frame's rows are rebuilt under the narrowed hubs before they are searched.
    TframeDropBox::DropBoxRefresh(frame);
    // Day 0 stands for "not found". A group row is skipped even when its book matches, because it
    // is not a job.
    boxDay = 0;
    for (const SJob &r : frame->joblist)
        if (!r.group && r.book == 1010)
            boxDay = r.bday;
    // The job is looked up only when a day was found; otherwise the pointer is null and the drop
    // is skipped, but the hubs below are still restored.
    if (const TListJob *job = boxDay != 0 ? JobListHandler->GetJob(1010, boxDay) : nullptr) {
        boxDriver = job->drno;
        // Lives on the stack and is referred to by pointer, so it must outlast the DropAt call.
        TdriverDetails driver;
        driver.drNumber = 17;
        TDragDrop withDriver;
        withDriver.drv = &driver;
        const QRect cell = frame->BoxJobs->visualRect(frame->model->index(frame->joblist.IndexOf(1010, boxDay), 1));
        Arm();
        frame->DropAt(withDriver, cell.center());
        done(frame);
    }
    // Put back after `done`, so the frame still shows the narrowed box when `done` receives it;
    // the second refresh then brings its rows in line with the restored hubs.
    std::copy(hubs.begin(), hubs.end(), std::begin(MyChannelHubs));
    TframeDropBox::DropBoxRefresh(frame);
}

// Relies on the day and driver PreallocateBoxJob stored before the drop. The driver is compared
// with that earlier one, not with 0, so a job that already had a driver is judged rightly too.
void RefusalSweep::CheckBoxJobKept(QWidget *w)
{
    const TListJob *job = JobListHandler->GetJob(1010, boxDay);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->drno, boxDriver) << "the driver the server holds";
    EXPECT_GE(static_cast<TframeDropBox *>(w)->joblist.IndexOf(1010, boxDay), 0) << "still in its box";
}

void RefusalSweep::RepriceFirstRow(const Done &done)
{
    TFPricingSummaryPardo2 *w = PricingFirstRowOpened();
    if (!w)
        return;
    priceBook = w->filteredList[0]->book;
    // Joins the value in the window's row with the prices the server holds: a wtpu of 5 gives "5/"
    // followed by the prices. CheckPriceKept builds the string the same way, so the two must be
    // changed together.
    heldBefore = QString::number(w->filteredList[0]->wtpu) + QLatin1Char('/') + Prices(priceBook);
    Arm();
    w->ps_grid->setFocus();
    QTest::keyClick(w->ps_grid, Qt::Key_F1);
    done(w);
}

// Looks the job up by book among the finished jobs instead of taking the first row again, as the
// order may have changed. F1Refreshing must be down after a failure as well.
void RefusalSweep::CheckPriceKept()
{
    TFPricingSummaryPardo2 *w = PricingSummaryWindow();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->F1Refreshing);
    bool listed = false;
    for (const auto &r : w->finishedJobs)
        if (r->book == priceBook) {
            listed = true;
            EXPECT_EQ(QString::number(r->wtpu) + QLatin1Char('/') + Prices(priceBook), heldBefore);
        }
    // Without this the check would pass when the job had vanished, since the loop would have
    // compared nothing.
    EXPECT_TRUE(listed) << priceBook;
}

// Replies to a query whose sender, 987, is on no roster. The query is raised on the server first,
// so that the reply refers to a real id, and is then handed to the dialog directly.
void RefusalSweep::ReplyToUnknownDriver(const Done &done)
{
    if (!FindQueryJob() || DriverListHandler->GetDriverNumber(QStringLiteral("987")) != 0)
        return;
    const QString raised = server->request(
        QStringLiteral("testcontrol"), QStringLiteral("<qiv><queryraise driver=\"987\" book=\"%1\" bday=\"%2\" msg=\"Who am I\"/></qiv>")
                                           .arg(queryJob->book)
                                           .arg(DayNumberToDateAttr(DayNumber(queryJob->bday))));
    // An answer without a usable id converts to 0, which ends the row before the dialog opens.
    const int id = RequestAttr(raised, QStringLiteral("//queryraise"), QStringLiteral("id")).toInt();
    if (id <= 0)
        return;
    // The query as the pushed list brings it to the queries frame.
    TQuery query;
    query.id = id;
    query.fromoptr = QStringLiteral("Drv 987");
    query.jobno = queryJob->book;
    query.date = DayNumber(queryJob->bday);
    query.data = QStringLiteral("Who am I");
    query.time = Now();
    query.raised = 0;
    query.destination = 2;
    // Counted after the query was raised, so whatever raising it stored is already included and a
    // reply that was kept would show as a difference.
    heldBefore = Held(QStringLiteral("SELECT COUNT(*) FROM querymsgs WHERE id = %1").arg(id));
    queryId = id;
    DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
        d.query->setPlainText(QStringLiteral("Call the depot"));
        Arm();
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        done(&d);
        if (d.isVisible())
            QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    ScreenServices.ShowQueryHandler(100, 100, query);
}

// Rows that are tried with more than one failure are built first as named constants, and TooLarge
// and NoReply derive their variants from them. The order of the returned list matters: the
// manifest rows use up available jobs, and the last ones depend on what earlier ones left on the
// server.
std::vector<SweepRow> WindowActionRows()
{
    const SweepRow preallocate{"Drop box pre-allocation", "despatch", "job", "boxpreallocate", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.PreallocateBoxJob(done); },
         QStringLiteral("Job 1010 was not pre-allocated.\r\n") + kReason, true,
         [](RefusalSweep &t, QWidget *w) { t.CheckBoxJobKept(w); }};
    const SweepRow messageAll{"Message All Drivers Send", "zenkmobile", "broadcastmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.MessageAllDrivers(&TFMessageAllDrivers::Button1, done); },
         QStringLiteral("Message could not be sent to the drivers\r\n") + kReason, true,
         [](RefusalSweep &t, QWidget *w) { t.CheckAllDriversKept(w); }};
    const SweepRow smsAll{"Message All Drivers Send as SMS", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.MessageAllDrivers(&TFMessageAllDrivers::Button4, done); },
         QStringLiteral("SMS could not be sent to driver "), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckAllDriversKept(w); }, "status=\"FAILED\""};
    const SweepRow driverModJob{"Driver Modifications job page", "booking", "booking", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) { t.LoadDriverModJob(a, done); },
         QStringLiteral(" could not be loaded.\r\n") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             // After the failed load the page must be empty and its button disabled, so that no
             // modification can be acted on against a job that is not shown; the list itself stays
             // whole.
             EXPECT_FALSE(FDriverMods->driverModButton->isEnabled());
             EXPECT_TRUE(FDriverMods->pageHtml.isEmpty());
             EXPECT_EQ(FDriverMods->ListView1->topLevelItemCount(), t.listedBefore);
         }};
    return {
        // ---- Message All Drivers ----
        messageAll,
        TooLarge(messageAll, QStringLiteral("Message could not be sent to the drivers\r\nthe reply is too large"), {}),
        smsAll,
        TooLarge(smsAll, QStringLiteral("SMS could not be sent to the drivers\r\nthe reply is too large"), {}),

        // ---- Generate a Permanent ----
        {"Generate a Permanent", "despatch", "genpermanent", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             t.GeneratePermanent(a, [&](TFGeneratePermanent &d) {
                 done(&d);
                 if (d.isVisible())
                     d.reject();
             });
         },
         QStringLiteral("Permanent jobs were not generated.\r") + kReason, false,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM bookings")), t.heldBefore); },
         "status=\"LOCKED\""},

        // ---- Driver modifications: the job of a row ----
        driverModJob,
        TooLarge(driverModJob, QStringLiteral(" could not be loaded.\r\nthe reply is too large"), {}),

        // ---- Drop box: a driver dropped on a box job ----
        preallocate,
        NoReply(preallocate, QStringLiteral("Job 1010 was not pre-allocated.\r\nno reply from the server")),

        // ---- Pricing summary: F1 on a row ----
        {"Pricing summary F1", "despatch", "instantprice", "pardoprice", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.RepriceFirstRow(done); },
         QStringLiteral(" was not repriced with zero waiting time.\r\n") + kReason, true,
         [](RefusalSweep &t, QWidget *) { t.CheckPriceKept(); }},

        // ---- Query handler: a reply to a sender no roster knows ----
        {"Query handler reply to an unknown driver", "despatch", "query", "replyquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ReplyToUnknownDriver(done); },
         {}, true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM querymsgs WHERE id = %1").arg(t.queryId)), t.heldBefore);
             // The reply has two ways out, the query's messages on the server and the driver's
             // device. The count above covers the first and this the second.
             EXPECT_EQ(t.RequestsTo("zenkmobile"), 0) << "nothing for the driver's device";
             EXPECT_EQ(static_cast<TFQueryHandler *>(w)->query->toPlainText(), QStringLiteral("Call the depot"));
         }},

        // ---- Manifest builder (last: its jobs come from the available ones) ----
        {"Allocate Manifest", "despatch", "manifest", "allocateManifest", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFManifestBuilder *w = t.OpenBuilder(a);
             if (w)
                 t.AllocateManifest(*w, 2, [&](TFManifestAllocate &d) { done(&d); });
         },
         QStringLiteral("Failed to allocate manifest ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             // Driver 0 is a manifest without a driver, the state a de-allocation also leaves.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT driver FROM manifests WHERE id = 5322")), QStringLiteral("0"));
             EXPECT_GE(TFManifestBuilder::Instance()->ComboBox1->findData(5322), 0) << "the manifest stays in the chooser";
             t.CheckManifestKept();
         },
         "status=\"LOCKED\""},
        {"Sort By Time", "despatch", "job", "manifestforcesequence", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFManifestBuilder *w = t.OpenBuilder(a);
             if (!w)
                 return;
             // Armed after OpenBuilder, whose own additions to the manifest have to succeed.
             t.Arm();
             t.BuilderMenu(*w, QStringLiteral("Sort By Time"));
             done(w);
         },
         QStringLiteral("The manifest was not sorted by time"), true, [](RefusalSweep &t, QWidget *) { t.CheckManifestKept(); },
         "status=\"LOCKED\""},
        {"Add All", "despatch", "job", "manifestmanifest", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFManifestBuilder *w = t.OpenBuilder(a);
             // With no available job there would be nothing to add, so the row ends without
             // calling `done`.
             if (!w || w->lists.visibleManifestJobs.empty())
                 return;
             const int limit = PrefManAddAllLimit;
             PrefManAddAllLimit = -1;
             t.Arm();
             QTest::mouseClick(w->addAllbtn, Qt::LeftButton);
             // Put back before `done`, so that the changed limit covers the click alone.
             PrefManAddAllLimit = limit;
             done(w);
         },
         QStringLiteral("Failed to add jobs to the manifest\r\n") + kReason, true,
         [](RefusalSweep &t, QWidget *) { t.CheckManifestKept(); }, "count=\"999\""},
        {"Remove All Jobs", "despatch", "job", "manifestunmanifest", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFManifestBuilder *w = t.OpenBuilder(a);
             if (!w)
                 return;
             t.Arm();
             t.BuilderMenu(*w, QStringLiteral("Remove All Jobs"));
             done(w);
         },
         QStringLiteral("Failed to remove jobs from the manifest\r\n") + kReason, true,
         [](RefusalSweep &t, QWidget *) { t.CheckManifestKept(); }, "status=\"ERROR\" count=\"999\""},
        // Last of the builder's rows: it leaves the builder in its allocated
        // mode, and closes it.
        {"Deallocate Manifest", "despatch", "manifest", "deallocateManifest", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFManifestBuilder *w = t.OpenAllocated(a);
             if (!w)
                 return;
             // OpenAllocated leaves the fallback at None, so Yes is set again here for the
             // question the de-allocation may ask.
             a.fallback = MsgResult::Yes;
             t.Arm();
             QTest::mouseClick(t.BuilderButton(*w, "Deallocate Manifest"), Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to deallocate manifest ") + kReason, true,
         [](RefusalSweep &t, QWidget *w) {
             // Still driver 4, whom OpenAllocated gave it: the refusal must undo nothing of that
             // allocation.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT driver FROM manifests WHERE id = 5321")), QStringLiteral("4"));
             auto *b = static_cast<TFManifestBuilder *>(w);
             bool shown = false;
             for (const auto &m : b->aManifests)
                 shown = shown || m->man.manid == 5321;
             EXPECT_TRUE(shown) << "still among the allocated manifests";
         },
         "status=\"ERROR\""},

        // Done, without STATUS: the allocation and de-allocation read their
        // answer's presence and a refusing STATUS only (the last rows: they
        // change what the server holds).
        {"Allocate Manifest", "despatch", "manifest", "allocateManifest", Fail::NoStatus,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFManifestBuilder *w = t.OpenBuilder(a);
             if (w)
                 t.AllocateManifest(*w, 2, [&](TFManifestAllocate &d) { done(&d); });
         },
         QString(), false,
         [](RefusalSweep &t, QWidget *w) {
             // A null `w` counts as closed, the same as a hidden dialog.
             EXPECT_FALSE(w && w->isVisible()) << "the allocated manifest's dialog stayed open";
             EXPECT_EQ(t.Held(QStringLiteral("SELECT driver FROM manifests WHERE id = 5322")), QStringLiteral("2"));
         }},
        {"Deallocate Manifest", "despatch", "manifest", "deallocateManifest", Fail::NoStatus,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             // Manifest 5321, left allocated to driver 4 by the refused
             // de-allocation above, on the allocated manifests page.
             ManTrackRtnJobs = false;
             // The steps of OpenAllocated are repeated here without its allocation, because the
             // manifest has to be found as the earlier row left it.
             a.fallback = MsgResult::None;
             ScreenServices.ShowManifestBuilder();
             TFManifestBuilder *w = TFManifestBuilder::Instance();
             if (!w || !QTest::qWaitForWindowExposed(w) || !WaitFor([w] { return !w->lists.Filling(); }))
                 return;
             w->resize(1500, 860);
             QTest::mouseClick(w->btnAllocated, Qt::LeftButton);
             QTest::mouseClick(w->btnLoad, Qt::LeftButton);
             for (int r = 0; r < w->activeManifests->rowCount() && size_t(r) < w->aManifests.size(); ++r)
                 if (w->aManifests[size_t(r)]->man.manid == 5321)
                     w->activeManifests->setCurrentCell(r, 0);
             if (w->selectedManifest != 5321)
                 return;
             a.fallback = MsgResult::Yes;
             t.Arm();
             QTest::mouseClick(t.BuilderButton(*w, "Deallocate Manifest"), Qt::LeftButton);
             done(w);
         },
         QString(), false,
         [](RefusalSweep &t, QWidget *) {
             // Driver 0 shows that the server carried the de-allocation out, although its answer
             // had no STATUS.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT driver FROM manifests WHERE id = 5321")), QStringLiteral("0"));
         }},
    };
}

REFUSAL_SWEEP_ROWS(WindowActionRows)

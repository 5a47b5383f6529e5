// The sweep's rows of the driver windows (driver modifications, driver
// details and its pages, the full driver record, quick split); the query,
// message, check-list, SMS, e-mail, set-time, split, calendar and delay
// windows: RefusalSweepScreenRowsQueries.cpp; the late jobs window:
// RefusalSweepScreenRowsLateJobs.cpp.
#include "RefusalSweep.h"

// The rows of the driver windows.
std::vector<SweepRow> DriverWindowRows()
{
    // Only the driver modifications twin expects this text; the other no-reply twins below name
    // the wording of their own window.
    const QString noReply = QStringLiteral("No reply from the server");

    // The refused rows that also run with no reply at all: each is listed in
    // the table below, then its twin `NoReply(row, what the console shows)`.
    const SweepRow deleteMod{"Driver Modifications &Delete", "qivpisam", "drivmods", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             // The helper is given the button as a member pointer, so the Delete Selected row
             // below can share it with another button and 2 in place of 1.
             t.DeleteDriverMods(&TFDriverMods::DeleteButton, 1, a, done);
         },
         {}, true, [](RefusalSweep &t, QWidget *) { t.CheckDriverModsKept(); }};
    const SweepRow vehicleType{"Driver details vehicle type", "despatch", "job", "drivervehicle", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             // With fewer than two vehicle types there is no other type to change to, and the row
             // ends without calling done.
             if (!w || w->VehicleType->count() < 2)
                 return;
             // Picks an index that differs from the current one: from 0 it goes to 1, from 3 it
             // goes to 0. Choosing the type already shown would test no change.
             const int other = w->VehicleType->currentIndex() == 0 ? 1 : 0;
             w->VehicleType->setCurrentIndex(other);
             t.Arm();
             // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the
             // signal is sent by hand after the failure is armed.
             emit w->VehicleType->activated(other);
             done(w);
         },
         QStringLiteral("Could not update driver vehicle type on server"), true,
         [](RefusalSweep &t, QWidget *) {
             const QString held = t.Held(QStringLiteral("SELECT vehicle FROM drivers WHERE number = 2"));
             // The driver list must agree with the server, so a type changed locally before the
             // refusal has to be put back.
             EXPECT_EQ(QString(DriverListHandler->GetDriverDetails(2)->drclass), held);
             const int shown = FDriverDetails->VehicleType->currentIndex();
             // The box shows a position, not a code, so the position is looked up in
             // VehicleTypeList. A position outside the list gives an empty string, which fails the
             // comparison with a real code instead of reading past the end.
             EXPECT_EQ(shown >= 0 && shown < VehicleTypeList.count() ? QString(VehicleTypeList.object(shown)->code) : QString(), held);
         }};
    const SweepRow queryPda{"Driver details Query PDA", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             t.Arm();
             QTest::mouseClick(w->Button11, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Query could not be sent to driver 2's PDA"), true,
         [](RefusalSweep &t, QWidget *) {
             // No count is taken beforehand: the expected figure is a plain 0, so the test data
             // must hold no QUERYPDA message for driver 2.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 2 AND message = 'QUERYPDA'")),
                       QStringLiteral("0"));
         }};
    const SweepRow hoursAdd{"Driver hours Add", "despatch", "drhours", "add", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w)
                 return;
             // Both times are typed before arming; the start time is looked for again in the
             // check.
             QTest::keyClicks(w->hoursPage->dhStart, QStringLiteral("05:10"));
             QTest::keyClicks(w->hoursPage->dhFinish, QStringLiteral("05:40"));
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursAdd, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to add driver hours ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             // The page lists today's hours, so the server's records are counted for today only.
             // The pattern looks for the local date as eight digits, day, month and year, anywhere
             // in start. One row more in the list than on the server means the refused time was
             // shown as added.
             EXPECT_EQ(FDriverDetails->hoursPage->ListView2->topLevelItemCount(),
                       t.Held(QStringLiteral("SELECT COUNT(*) FROM drhours_records WHERE drno = 1 AND start LIKE '%' || "
                                             "strftime('%d%m%Y', 'now', 'localtime') || '%'")).toInt());
             // The typed start time must stay in its box for another try.
             EXPECT_EQ(FDriverDetails->hoursPage->dhStart->text(), QStringLiteral("05:10"));
         }};
    const SweepRow deleteFile{"Driver files Delete File", "despatch", "job", "driverfiledelete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             // There must be a file to delete; an empty list ends the row without done.
             if (!w || w->filesPage->lstFiles->topLevelItemCount() == 0)
                 return;
             w->filesPage->lstFiles->setCurrentItem(w->filesPage->lstFiles->topLevelItem(0));
             // The Yes is queued before the click because the question comes up while the click is
             // being handled.
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->filesPage->Button17, Qt::LeftButton);
             done(w);
         },
         {}, true, [](RefusalSweep &t, QWidget *) { t.CheckDriverFilesKept(); }};
    const SweepRow addFile{"Driver files Add File", "adddriverdocument", "sig", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             if (!w)
                 return;
             // The upload needs a real file on disk, so a small one is written to the test's own
             // folder.
             const QString path = t.dir.filePath(QStringLiteral("sweep.pdf"));
             QFile f(path);
             if (!f.open(QIODevice::WriteOnly))
                 return;
             f.write("%PDF-1.4 sweep");
             // Closed before the upload so that the content is flushed to disk when the window
             // reads it.
             f.close();
             // Stands in for the file dialog and answers with this path. It has to live until the
             // click below has been handled.
             ScriptedFileAnswerer files{path};
             t.Arm();
             QTest::mouseClick(w->filesPage->Button16, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to send file"), true, [](RefusalSweep &t, QWidget *) { t.CheckDriverFilesKept(); }};
    const SweepRow splitSave{"Quick split Save", "despatch", "quicksplit", "savequicksplit", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SaveQuickSplit(done); },
         QStringLiteral("The split was not saved: ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             // The split being saved gives work to driver 7, so that number in the stored split of
             // job 1018 would mean the refused save went through.
             EXPECT_FALSE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1018")).contains(QStringLiteral("drno=\"7\"")));
         }};
    const SweepRow mapColour{"Driver details map colour", "despatch", "job", "mapcolour", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ChangeMapColour(done); },
         QStringLiteral("Could not update driver colour on server"), true,
         [](RefusalSweep &t, QWidget *) { t.CheckMapColourKept(); }};

    const SweepRow equipmentSave{"Driver details equipment Save", "qivpsmallfiles", "xmlsave", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             // The same button starts the editing and later saves: this first click only opens the
             // list for changes, and it comes before arming so that it is not the one refused.
             QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
             if (w->equipmentlist->topLevelItemCount() == 0)
                 return;
             // A visible change for the check to find: after the refusal the first item must still
             // be unticked.
             w->equipmentlist->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
             t.Arm();
             QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
             done(w);
             // Cancel leaves the editing state, and comes after done because the check expects to
             // find the window still being edited.
             QTest::mouseClick(w->CancelEditEquipment, Qt::LeftButton);
         },
         QStringLiteral("Could not save the driver's equipment on the server"), true,
         [](RefusalSweep &, QWidget *) {
             // Still being edited, the despatcher's choice kept.
             EXPECT_EQ(FDriverDetails->editSaveEquipment->text(), QStringLiteral("Save"));
             EXPECT_EQ(FDriverDetails->equipmentlist->topLevelItem(0)->checkState(0), Qt::Unchecked);
         }};
    // Starts as a copy of the save row with a reply too large to accept; only its start is
    // replaced below.
    SweepRow equipmentUnread = TooLarge(equipmentSave, QStringLiteral("Could not save the driver's equipment on the server"));
    // The lambda keeps its own copy of the save row's start and calls it, then adds one step, so
    // both rows press the same buttons.
    equipmentUnread.start = [save = equipmentSave.start](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
        save(t, a, done);
        // The read goes before the save and is the request that fails here, so the sweep is told
        // to look for xmlload and not for the row's own xmlsave.
        t.sentMark = QStringLiteral("<xmlload");
    };

    const std::vector<SweepRow> rows = {
        // ---- Driver modifications ----
        deleteMod,
        {"Driver Modifications Delete Selected", "qivpisam", "drivmods", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             // The same steps as the Delete row with the other button, and the same check that the
             // modifications are kept.
             t.DeleteDriverMods(&TFDriverMods::DeleteSelected, 2, a, done);
         },
         {}, true, [](RefusalSweep &t, QWidget *) { t.CheckDriverModsKept(); }},
        NoReply(deleteMod, noReply),
        TooLarge(deleteMod, QStringLiteral("Failed to Delete this modification The reply is too large."), {}),

        // ---- Driver details and its pages ----
        vehicleType,
        NoReply(vehicleType, QStringLiteral("Could not update driver vehicle type on server")),
        queryPda,
        hoursAdd,
        deleteFile,
        NoReply(deleteFile, QStringLiteral("Failed to delete file no reply from the server")),
        addFile,

        // ---- Quick split ----
        splitSave,
        NoReply(splitSave, QStringLiteral("failed to send save message to server")),

        // ---- Driver details map colour ----
        mapColour,
        NoReply(mapColour, QStringLiteral("Could not update driver colour on server")),

        // ---- Driver details: the driver panel and the completed work ----
        {"Driver details Log Off/On", "despatch", "job", "logon", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             // A disabled button would swallow the click and send nothing, so the row stops here
             // instead.
             if (!w || !w->LoggOnOff->isEnabled())
                 return;
             // The caption is the state to compare: it must read the same after the refusal.
             t.heldBefore = w->LoggOnOff->text();
             t.Arm();
             QTest::mouseClick(w->LoggOnOff, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to log driver"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->LoggOnOff->text(), t.heldBefore);
             // Ties the caption to the driver list: it may read "Log On" only when drloggedon is
             // 4, and must read so then. Comparing the two results catches a caption and a list
             // that have drifted apart in either direction.
             EXPECT_EQ(FDriverDetails->LoggOnOff->text() == QStringLiteral("Log On"),
                       DriverListHandler->GetDriverDetails(2)->drloggedon == 4);
         }},
        {"Driver details pallet spaces", "qivpsmallfiles", "xmlsave", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             // Switched on before the window opens, so that the window is built with the pallet
             // spaces in use.
             PrefShowDriverPalletSpaces = true;
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             t.heldBefore = w->DriverPalletSpaces->text();
             // Answers the number prompt with 17. It is created before the click because the
             // prompt opens while the click is being handled.
             ScriptedInputAnswerer input({QStringLiteral("17")});
             t.Arm();
             QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
             done(w);
             PrefShowDriverPalletSpaces = false;
         },
         QStringLiteral("Could not save the driver's equipment on the server"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->DriverPalletSpaces->text(), t.heldBefore);
             // The number in the driver list must match the old caption too, so a value changed
             // only in memory is caught even when the label looks right.
             EXPECT_EQ(QString::number(DriverListHandler->GetDriverDetails(2)->palletSpaces), t.heldBefore);
         }},
        {"Driver details Delete job", "despatch", "job", "cancel", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenCompleted();
             if (!w)
                 return;
             // The reason is asked for the selected row.
             const auto asked = ScreenServices.onGetCancelReasonForListJob;
             // Replaces the question for a cancel reason with a fixed answer. Returning true means
             // a reason was given, so the cancel goes on to the server, where it is refused.
             ScreenServices.onGetCancelReasonForListJob = [](int, int, const TListJob *, QString &reason) {
                 reason = QStringLiteral("Customer");
                 return true;
             };
             t.Arm();
             QTest::mouseClick(w->btnDeleteJob, Qt::LeftButton);
             // The earlier hook is put back as soon as the click has been handled, so later rows
             // do not inherit the fixed reason.
             ScreenServices.onGetCancelReasonForListJob = asked;
             done(w);
         },
         QStringLiteral("Failed to cancel Job"), true, [](RefusalSweep &t, QWidget *) { t.CheckCompletedKept(); }},
        {"Driver details Uncomplete", "despatch", "job", "uncomplete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) { t.UncompleteFirstCompleted(a, done); },
         QStringLiteral("Failed to uncomplete Job"), true, [](RefusalSweep &t, QWidget *) { t.CheckCompletedKept(); }},
        {"Driver hours Delete", "despatch", "drhours", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w || w->hoursPage->ListView2->topLevelItemCount() == 0)
                 return;
             // Here completedRows holds the number of hours rows, not completed jobs. It is read
             // before the click so the check can tell whether a row vanished.
             t.completedRows = w->hoursPage->ListView2->topLevelItemCount();
             const QRect r = w->hoursPage->ListView2->visualItemRect(w->hoursPage->ListView2->topLevelItem(0));
             // Selects the first row with a real click at its centre; visualItemRect is in
             // viewport coordinates, so the viewport receives it.
             QTest::mouseClick(w->hoursPage->ListView2->viewport(), Qt::LeftButton, {}, r.center());
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursDelete, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to delete this time. \r") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             // The refused time must still be listed: with 3 rows before, a list of 2 would mean
             // the window removed it without the server's consent.
             EXPECT_EQ(FDriverDetails->hoursPage->ListView2->topLevelItemCount(), t.completedRows);
         }},

        // ---- Full driver record: the driver's photo ----
        {"Driver photo upload", "adddriverdocument", "sig", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.UploadPhoto(done); },
         QStringLiteral("Failed to send file"), true,
         [](RefusalSweep &t, QWidget *w) {
             // heldBefore is the id of the photo before the upload, and is compared twice: with
             // the id the window keeps and with the server's.
             EXPECT_EQ(QString::number(static_cast<TFDriverFullDetails *>(w)->drPhoto_id), t.heldBefore);
             // Sorting by id downwards and taking one row gives the newest photo of driver 3, so a
             // newly stored one would change the answer.
             EXPECT_EQ(t.Held(QStringLiteral("SELECT id FROM driverdocs WHERE drno = 3 AND filename = '3_driverphoto.jpg' "
                                             "ORDER BY id DESC LIMIT 1")),
                       t.heldBefore);
         }},

        equipmentSave,
        // Its read of the equipment file, which goes first, answered too large.
        equipmentUnread,

        // ---- Further no-reply cases of the driver windows ----
        NoReply(hoursAdd, QStringLiteral("Failed to add driver hours")),
        NoReply(addFile, QStringLiteral("Failed to send file")),
        NoReply(queryPda, QStringLiteral("Query could not be sent to driver 2's PDA")),
    };

    return rows;
}

REFUSAL_SWEEP_ROWS(DriverWindowRows)

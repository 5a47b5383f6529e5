// The sweep's rows of the driver windows (driver modifications, driver
// details and its pages, quick split), the query and message windows, the
// check list, SMS and e-mail, set time, the advanced split and the calendar
// (the late jobs window: RefusalSweepScreenRowsLateJobs.cpp).
#include "RefusalSweep.h"

// The rows of the driver, query, message, e-mail, set-time and late-jobs
// windows.
std::vector<SweepRow> DriverWindowRows()
{
    const QString noReply = QStringLiteral("No reply from the server");

    // The refused rows that also run with no reply at all: each is listed in
    // the table below, then its twin `NoReply(row, what the console shows)`.
    const SweepRow deleteMod{"Driver Modifications &Delete", "qivpisam", "drivmods", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             t.DeleteDriverMods(&TFDriverMods::DeleteButton, 1, a, done);
         },
         {}, true, [](RefusalSweep &t, QWidget *) { t.CheckDriverModsKept(); }};
    const SweepRow vehicleType{"Driver details vehicle type", "despatch", "job", "drivervehicle", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w || w->VehicleType->count() < 2)
                 return;
             const int other = w->VehicleType->currentIndex() == 0 ? 1 : 0;
             w->VehicleType->setCurrentIndex(other);
             t.Arm();
             emit w->VehicleType->activated(other);
             done(w);
         },
         QStringLiteral("Could not update driver vehicle type on server"), true,
         [](RefusalSweep &t, QWidget *) {
             const QString held = t.Held(QStringLiteral("SELECT vehicle FROM drivers WHERE number = 2"));
             EXPECT_EQ(QString(DriverListHandler->GetDriverDetails(2)->drclass), held);
             const int shown = FDriverDetails->VehicleType->currentIndex();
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
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 2 AND message = 'QUERYPDA'")),
                       QStringLiteral("0"));
         }};
    const SweepRow hoursAdd{"Driver hours Add", "despatch", "drhours", "add", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w)
                 return;
             QTest::keyClicks(w->hoursPage->dhStart, QStringLiteral("05:10"));
             QTest::keyClicks(w->hoursPage->dhFinish, QStringLiteral("05:40"));
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursAdd, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to add driver hours ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->hoursPage->ListView2->topLevelItemCount(),
                       t.Held(QStringLiteral("SELECT COUNT(*) FROM drhours_records WHERE drno = 1 AND start LIKE '%' || "
                                             "strftime('%d%m%Y', 'now', 'localtime') || '%'")).toInt());
             EXPECT_EQ(FDriverDetails->hoursPage->dhStart->text(), QStringLiteral("05:10"));
         }};
    const SweepRow deleteFile{"Driver files Delete File", "despatch", "job", "driverfiledelete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgFiles);
             if (!w || w->filesPage->lstFiles->topLevelItemCount() == 0)
                 return;
             w->filesPage->lstFiles->setCurrentItem(w->filesPage->lstFiles->topLevelItem(0));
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
             const QString path = t.dir.filePath(QStringLiteral("sweep.pdf"));
             QFile f(path);
             if (!f.open(QIODevice::WriteOnly))
                 return;
             f.write("%PDF-1.4 sweep");
             f.close();
             ScriptedFileAnswerer files{path};
             t.Arm();
             QTest::mouseClick(w->filesPage->Button16, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to send file"), true, [](RefusalSweep &t, QWidget *) { t.CheckDriverFilesKept(); }};
    const SweepRow splitSave{"Quick split Save", "despatch", "quicksplit", "savequicksplit", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             QWidget *w = t.OpenQuickSplit();
             TypeAndLeave(t.quickSplit->Edit1, DriverListHandler->GetDriverDetails(7)->GetDriverDisplayNumber());
             t.quickSplit->amount->setText(QStringLiteral("12.34"));
             QTest::mouseClick(t.quickSplit->SplitButton, Qt::LeftButton);
             t.Arm();
             QTest::mouseClick(t.quickSplit->SaveButton, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("The split was not saved: ") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_FALSE(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1018")).contains(QStringLiteral("drno=\"7\"")));
         }};
    const SweepRow querySend{"Query Job Send", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button1, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }};
    const SweepRow queryFwdClose{"Query Job Fwd and Close", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button5, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }};
    const SweepRow checkConfirm{"Check list Confirm", "despatch", "job", "mask", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ConfirmFirstCheck(done); },
         QStringLiteral("The job could not be checked off.\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) { t.CheckConfirmKept(); }};
    const SweepRow messageDriver{"Message Driver Send", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.MessageDriverSend(done); },
         QStringLiteral("Message could not be sent to the driver"), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckMessageKept(w); }};
    const SweepRow sendSms{"Send SMS", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendSms(done); },
         QStringLiteral("Failed to send SMS\r") + kReason, true, [](RefusalSweep &t, QWidget *w) { t.CheckSmsKept(w); }};
    const SweepRow mapColour{"Driver details map colour", "despatch", "job", "mapcolour", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.ChangeMapColour(done); },
         QStringLiteral("Could not update driver colour on server"), true,
         [](RefusalSweep &t, QWidget *) { t.CheckMapColourKept(); }};
    const SweepRow customerEmail{"Customer e-mail Send", "despatch", "email", "emailcustomer", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendCustomerEmail(done); },
         QStringLiteral("Failed to send e-mail\r") + kReason, true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore);
             EXPECT_TRUE(static_cast<TFSendEmail *>(w)->Memo1->toPlainText().contains(QStringLiteral("Sweep mail")));
         }};
    const SweepRow jobDetailsEmail{"Job details e-mail", "despatch", "email", "send", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendJobDetailsEmail(done); },
         QStringLiteral("Failed to send e-mail\r") + kReason, false,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }};

    const std::vector<SweepRow> rows = {
        // ---- Driver modifications ----
        deleteMod,
        {"Driver Modifications Delete Selected", "qivpisam", "drivmods", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             t.DeleteDriverMods(&TFDriverMods::DeleteSelected, 2, a, done);
         },
         {}, true, [](RefusalSweep &t, QWidget *) { t.CheckDriverModsKept(); }},
        NoReply(deleteMod, noReply),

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

        // ---- Query Job ----
        querySend,
        NoReply(querySend, QStringLiteral("Failed to send query")),
        {"Query Job Just Log", "despatch", "job", "logquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button3, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        {"Query Job Forward", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.QueryJobButton(&TFQueryJob::Button4, done); },
         {}, true, [](RefusalSweep &t, QWidget *w) { t.CheckQueryKept(w); }},
        queryFwdClose,
        NoReply(queryFwdClose, QStringLiteral("Failed to send query")),

        {"Query history Reinstate", "despatch", "job", "uncomplete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             // A job whose query history holds a deleted thread, closed again.
             const auto rows = t.server->query(QStringLiteral(
                 "SELECT q.book, q.bday, q.id FROM queries q JOIN querymsgs m ON m.id = q.id "
                 "WHERE m.msg LIKE '**** DELETED BY %' AND q.book > 0 LIMIT 1"));
             if (rows.isEmpty())
                 return;
             t.heldBefore = rows[0].at(2);
             t.server->query(QStringLiteral("UPDATE queries SET open = 0 WHERE id = %1").arg(t.heldBefore));
             DialogRun<TFQueryList> run([&](TFQueryList &w) {
                 w.MessageListClick(2);
                 t.Arm();
                 QTest::mouseClick(w.reinstateBtn, Qt::LeftButton);
                 done(&w);
                 w.accept();
             });
             ScreenServices.ShowQueryList(100, 100, rows[0].at(0).toInt(), DayNumberToDate(rows[0].at(1).toInt()));
         },
         QStringLiteral("Failed to reinstate query"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT open FROM queries WHERE id = %1").arg(t.heldBefore)), QStringLiteral("0"));
         }},

        // ---- Check list Confirm ----
        checkConfirm,
        NoReply(checkConfirm, QStringLiteral("The job could not be checked off.")),

        // ---- Message Driver ----
        messageDriver,
        NoReply(messageDriver, QStringLiteral("Message could not be sent to the driver")),

        // ---- SMS ----
        sendSms,
        NoReply(sendSms, QStringLiteral("Failed to send SMS")),

        // ---- Driver details map colour ----
        mapColour,
        NoReply(mapColour, QStringLiteral("Could not update driver colour on server")),

        // ---- Driver details: the driver panel and the completed work ----
        {"Driver details Log Off/On", "despatch", "job", "logon", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w || !w->LoggOnOff->isEnabled())
                 return;
             t.heldBefore = w->LoggOnOff->text();
             t.Arm();
             QTest::mouseClick(w->LoggOnOff, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to log driver"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->LoggOnOff->text(), t.heldBefore);
             EXPECT_EQ(FDriverDetails->LoggOnOff->text() == QStringLiteral("Log On"),
                       DriverListHandler->GetDriverDetails(2)->drloggedon == 4);
         }},
        {"Driver details pallet spaces", "qivpsmallfiles", "xmlsave", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             PrefShowDriverPalletSpaces = true;
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             t.heldBefore = w->DriverPalletSpaces->text();
             ScriptedInputAnswerer input({QStringLiteral("17")});
             t.Arm();
             QTest::mouseClick(w->SpeedButton8, Qt::LeftButton);
             done(w);
             PrefShowDriverPalletSpaces = false;
         },
         QStringLiteral("Could not save the driver's equipment on the server"), true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->DriverPalletSpaces->text(), t.heldBefore);
             EXPECT_EQ(QString::number(DriverListHandler->GetDriverDetails(2)->palletSpaces), t.heldBefore);
         }},
        {"Driver details Delete job", "despatch", "job", "cancel", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenCompleted();
             if (!w)
                 return;
             // The reason is asked for the selected row.
             const auto asked = ScreenServices.onGetCancelReasonForListJob;
             ScreenServices.onGetCancelReasonForListJob = [](int, int, const TListJob *, QString &reason) {
                 reason = QStringLiteral("Customer");
                 return true;
             };
             t.Arm();
             QTest::mouseClick(w->btnDeleteJob, Qt::LeftButton);
             ScreenServices.onGetCancelReasonForListJob = asked;
             done(w);
         },
         QStringLiteral("Failed to cancel Job"), true, [](RefusalSweep &t, QWidget *) { t.CheckCompletedKept(); }},
        {"Driver details Uncomplete", "despatch", "job", "uncomplete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TFDriverDetails *w = t.OpenCompleted();
             if (!w)
                 return;
             a.push(MsgResult::Yes);
             t.Arm();
             QTest::mouseClick(w->Button2, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to uncomplete Job"), true, [](RefusalSweep &t, QWidget *) { t.CheckCompletedKept(); }},
        {"Driver hours Delete", "despatch", "drhours", "delete", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(1, TFDriverDetails::pgHours);
             if (!w || w->hoursPage->ListView2->topLevelItemCount() == 0)
                 return;
             t.completedRows = w->hoursPage->ListView2->topLevelItemCount();
             const QRect r = w->hoursPage->ListView2->visualItemRect(w->hoursPage->ListView2->topLevelItem(0));
             QTest::mouseClick(w->hoursPage->ListView2->viewport(), Qt::LeftButton, {}, r.center());
             t.Arm();
             QTest::mouseClick(w->hoursPage->HoursDelete, Qt::LeftButton);
             done(w);
         },
         QStringLiteral("Failed to delete this time. \r") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(FDriverDetails->hoursPage->ListView2->topLevelItemCount(), t.completedRows);
         }},

        // ---- The extras reminder (queries) ----
        {"Query extras Send", "despatch", "job", "newquery", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.SendExtras(done); },
         {}, false,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(t.queryJob->book)),
                       t.heldBefore);
         }},

        // ---- Message Driver: Send & Delete ----
        {"Message Driver Send & Delete", "zenkmobile", "sendmessage", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM drivermessages WHERE driver = 1"));
             DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
                 d.DriverMessage->setPlainText(QStringLiteral("Sweep message"));
                 t.Arm();
                 d.SendDelButton->click();
                 done(&d);
                 if (d.isVisible())
                     d.CancelButton->click();
             });
             ScreenServices.ShowMessageDriver(1, QStringLiteral("Where is the parcel?"), 0);
         },
         QStringLiteral("Message could not be sent to the driver"), true,
         [](RefusalSweep &t, QWidget *w) { t.CheckMessageKept(w); }},

        // ---- Set time, advanced split, calendar ----
        {"Set time OK", "despatch", "pricepay", "update", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &a, const Done &done) {
             TListJob *row = JobListHandler->GetJob(1018, DayNumber(ServerToday()));
             if (!row)
                 return;
             t.heldBefore = t.Prices(1018);
             DialogRun<TFSetTime> run([&](TFSetTime &d) {
                 t.Arm();
                 QTest::mouseClick(d.okButton(), Qt::LeftButton);
                 WaitFor([&] { return a.count() > 0; });
                 done(&d);
                 QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
             });
             TDateTime from = 0, to = 0;
             ShowSetTime(row, from, to, true);
         },
         QStringLiteral("Failed to save job times.\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Prices(1018), t.heldBefore);
         }},
        {"Advanced split Ok", "despatch", "advancedsplit", "advancedsplit", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030"));
             DialogRun<TFDriverSplitJobAdvanced> run([&](TFDriverSplitJobAdvanced &d) {
                 t.Arm();
                 QTest::mouseClick(d.Button3, Qt::LeftButton);
                 done(&d);
                 if (d.isVisible())
                     QTest::mouseClick(d.Button4, Qt::LeftButton);
             });
             int percent = 0;
             bool move = false;
             ScreenServices.AdvancedSplitDialogByNumber(QPoint(20, 20), 1030, Today(), percent, move, QString(), 0);
         },
         {}, true,
         [](RefusalSweep &t, QWidget *) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT xml FROM advancedsplits WHERE book = 1030")), t.heldBefore);
         }},
        {"Calendar diary entry OK", "calendar", "add", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             t.heldBefore = t.Held(QStringLiteral("SELECT COUNT(*) FROM calendar"));
             DialogRun<TFDespatchCalendar> run([&](TFDespatchCalendar &w) {
                 {
                     DialogRun<TFShowCalOptions> entry([&](TFShowCalOptions &d) {
                         QTest::keyClicks(d.Edit2, QStringLiteral("Sweep entry"));
                         t.Arm();
                         QTest::mouseClick(d.OkButton, Qt::LeftButton);
                         done(&d);
                         if (d.isVisible())
                             d.reject();
                     });
                     const QRect r = w.CalGrid->visualRect(w.model->index(2, 3));
                     QTest::mouseClick(w.CalGrid->viewport(), Qt::LeftButton, {}, r.center());
                 }
                 w.accept();
             });
             ScreenServices.ShowCalendar();
         },
         QStringLiteral("The diary entry could not be saved."), true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM calendar")), t.heldBefore);
             EXPECT_EQ(static_cast<TFShowCalOptions *>(w)->Edit2->text(), QStringLiteral("Sweep entry"));
         }},

        // ---- E-mail ----
        customerEmail,
        NoReply(customerEmail, QStringLiteral("Failed to send e-mail")),
        jobDetailsEmail,
        NoReply(jobDetailsEmail, QStringLiteral("Failed to send e-mail\rno reply from the server")),

        // ---- Delay with the customer's SMS ----
        {"Delay Send SMS and Set Delay", "despatch", "sms", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.DelayWithSms(done); },
         QStringLiteral("Failed to send SMS\r") + kReason, true,
         [](RefusalSweep &t, QWidget *) { EXPECT_EQ(t.Held(QStringLiteral("SELECT COUNT(*) FROM outbox")), t.heldBefore); }},

        // ---- Full driver record: the driver's photo ----
        {"Driver photo upload", "adddriverdocument", "sig", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) { t.UploadPhoto(done); },
         QStringLiteral("Failed to send file"), true,
         [](RefusalSweep &t, QWidget *w) {
             EXPECT_EQ(QString::number(static_cast<TFDriverFullDetails *>(w)->drPhoto_id), t.heldBefore);
             EXPECT_EQ(t.Held(QStringLiteral("SELECT id FROM driverdocs WHERE drno = 3 AND filename = '3_driverphoto.jpg' "
                                             "ORDER BY id DESC LIMIT 1")),
                       t.heldBefore);
         }},

        {"Driver details equipment Save", "qivpsmallfiles", "xmlsave", "", Fail::Refuse,
         [](RefusalSweep &t, ScriptedMessageAnswerer &, const Done &done) {
             TFDriverDetails *w = t.OpenDriver(2);
             if (!w)
                 return;
             QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
             if (w->equipmentlist->topLevelItemCount() == 0)
                 return;
             w->equipmentlist->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
             t.Arm();
             QTest::mouseClick(w->editSaveEquipment, Qt::LeftButton);
             done(w);
             QTest::mouseClick(w->CancelEditEquipment, Qt::LeftButton);
         },
         QStringLiteral("Could not save the driver's equipment on the server"), true,
         [](RefusalSweep &, QWidget *) {
             // Still being edited, the despatcher's choice kept.
             EXPECT_EQ(FDriverDetails->editSaveEquipment->text(), QStringLiteral("Save"));
             EXPECT_EQ(FDriverDetails->equipmentlist->topLevelItem(0)->checkState(0), Qt::Unchecked);
         }},

        // ---- Further no-reply cases of the driver windows ----
        NoReply(hoursAdd, QStringLiteral("Failed to add driver hours")),
        NoReply(addFile, QStringLiteral("Failed to send file")),
        NoReply(queryPda, QStringLiteral("Query could not be sent to driver 2's PDA")),
    };

    return rows;
}

REFUSAL_SWEEP_ROWS(DriverWindowRows)

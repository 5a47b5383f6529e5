/*
 * Connects the dialogs to the rest of the program by storing one lambda in each ScreenServices
 * callback. A caller then opens a dialog through that table without including its header. The
 * lambdas capture nothing and pass their arguments straight on, so they depend on no object's
 * lifetime, and running the registration again only stores equivalent callbacks. It has to run
 * before the first use of these entries.
 */
#include "screens/messaging/MessagingScreens.h"

#include "commands/ScreenServices.h"
#include "screens/jobstatus/TFDespatchNote.h"
#include "screens/jobstatus/TFEventCodeEntry.h"
#include "screens/jobstatus/TFVehicle.h"
#include "screens/jobstatus/TFVehicleInfo.h"
#include "screens/messaging/TFDelayJob.h"
#include "screens/messaging/TFFrmJobDetailsEMail.h"
#include "screens/messaging/TFSendEmail.h"
#include "screens/messaging/TFSendSMS.h"
#include "screens/signature/TFAddSignature.h"

void RegisterMessagingScreens()
{
    ScreenServices.onSendSmsDialog = [](int driver, const QString &phone, const QString &text,
                                        const QString &description, int book, int bday) {
        return SendSmsDialog(driver, phone, text, description, book, bday);
    };
    ScreenServices.onEditDespatchNote = [](QPoint pt, TListJob *row) { EditDespatchNote(pt, row); };
    ScreenServices.onEditDespatchNoteForJob = [](QPoint pt, TQivJob *job) { EditDespatchNoteForJob(pt, job); };
    ScreenServices.onChangeVehicleType = [](QPoint pt, TListJob *row) { ChangeVehicleType(pt, row); };
    // The references are handed through, so the chosen minutes and reason land in the caller's own
    // variables; GetJobDelay writes them only when it returns true.
    ScreenServices.onGetJobDelay = [](int x, int y, TQivJob *job, int &minutes, QString &reason) {
        return GetJobDelay(x, y, job, minutes, reason);
    };
    ScreenServices.onChangeVehicleInfo = [](TdriverDetails *driver, QPoint pt) { return ChangeVehicleInfo(driver, pt); };
    ScreenServices.onSendEmailDialog = [](int driver, TDateTime bday, int book, const QString &text,
                                          TDateTime time) { return SendEmailDialog(driver, bday, book, text, time); };
    ScreenServices.onEmailJobDetails = [](int x, int y, int book, TDateTime bday, int driver) {
        EmailJobDetails(x, y, book, bday, driver);
    };
    ScreenServices.onEnterEventCode = [](TQivJob *job) { EnterEventCode(job); };
    ScreenServices.onShowAddSignature = [] { ShowAddSignature(); };
    ScreenServices.onShowAddSignatureForJob = [](int book, TDateTime day) { ShowAddSignatureForJob(book, day); };
}

#pragma once
// What the job-modify dialog gives the client sites' panel (TClientJobPanel):
// the variant, the edit session, the leg on view, the exits switch, the
// service lines' repricing and the two places of the dialog the panel builds
// into. TFJobMod implements it; the panel knows the dialog only through it,
// so the dialog includes the panel and never the reverse.
#include <QString>

class JobEditSession;
class QWidget;
class TStop;
struct JobModVariant;

class TJobModHost {
public:
    virtual ~TJobModHost() = default;

    // The dialog's variant (which client site's dialog it is).
    virtual const JobModVariant &variant() const = 0;
    // The job being edited; the panel reads and edits it in place.
    virtual JobEditSession &Session() = 0;
    // The first stop of the leg on view.
    virtual int currentLeg() const = 0;
    // Off while the dialog or the panel writes fields itself: their exits do nothing.
    virtual bool ProcessingExits() const = 0;
    virtual void SetProcessExits(bool on) = 0;
    // The service lines of `drp` into the dialog's lines.
    virtual void ShowServices(TStop *drp) = 0;
    // Asks the server to reprice the job (on the reprice timer's next turn).
    virtual void RunPrice() = 0;
    // `qty` written into line `line`'s quantity and taken as if typed and
    // left, on a line whose box takes no typing too.
    virtual void EnterLineQuantity(int line, const QString &qty) = 0;
    // The dialog itself: the route map's owner, which it widens.
    virtual QWidget *DialogWidget() = 0;
    // The job details box, where the Jov registrations go.
    virtual QWidget *JobDetailsBox() const = 0;
};

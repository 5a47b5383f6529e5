#pragma once
// Drives the job-modify dialog an entry opens:
//
//     JobModDialogDriver driver([&](TFJobMod &d) { ...; d.reject(); });
//     ScreenServices.ModifyListJob(row);
//
// `drive` runs once the dialog is shown and settled (inside its modal loop);
// the drive ends the dialog. A dialog left open is rejected and fails the
// test; one that never opened fails it too. TypeAndLeaveSettled (of
// FieldTyping.h), WaitClosed and WaitIdle are the drives' common steps.
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"

#include "FieldTyping.h"
#include "GuiWait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

class JobModDialogDriver {
public:
    using Drive = std::function<void(TFJobMod &)>;
    explicit JobModDialogDriver(Drive drive) : drive_(std::move(drive))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }
    ~JobModDialogDriver() { EXPECT_TRUE(ran_) << "the job-modify dialog never opened"; }

private:
    void Poll()
    {
        auto *d = qobject_cast<TFJobMod *>(FJobMod.data());
        if (ran_ || !d || !d->isVisible() || !d->Settled())
            return;
        ran_ = true;
        timer_.stop();
        drive_(*d);
        if (FJobMod && FJobMod->isVisible()) {
            ADD_FAILURE() << "the job-modify dialog was left open";
            static_cast<QDialog *>(FJobMod.data())->reject();
        }
    }
    Drive drive_;
    QTimer timer_;
    bool ran_ = false;
};

inline bool WaitClosed(QWidget &d, int ms = 15000)
{
    QPointer<QWidget> p(&d);
    return WaitFor([p] { return !p || !p->isVisible(); }, ms);
}

// The dialog done repricing and moving its boxes.
inline bool WaitIdle(TFJobMod &d)
{
    return WaitFor([&d] { return !d.runningPrice && !d.Animating(); }, 15000);
}

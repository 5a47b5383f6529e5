#include "screens/map/MapWarmUp.h"

#include "core/Globals.h"
#include "platform/DataFolders.h"

#include <QDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

TMapWarmUp *CurrentWarmUp = nullptr;

// One step of making the browser, on what the steps before it made.
void MakePart(TMapWarmUp::Step step, TMapBrowser &b)
{
    switch (step) {
    case TMapWarmUp::Step::Profile:
        b.profile = TMapWarmUp::MakeProfile();
        break;
    case TMapWarmUp::Step::Page:
        b.page = new QWebEnginePage(b.profile);
        break;
    case TMapWarmUp::Step::View:
        b.view = new QWebEngineView;
        b.view->setObjectName(QStringLiteral("EdgeBrowser1"));
        b.view->setPage(b.page);
        b.page->setParent(b.view);
        break;
    case TMapWarmUp::Step::Done:
        break;
    }
}

TMapWarmUp::Step After(TMapWarmUp::Step step)
{
    return step == TMapWarmUp::Step::Done ? step : TMapWarmUp::Step(int(step) + 1);
}

} // namespace

QWebEngineProfile *TMapWarmUp::MakeProfile()
{
    const QString folder = GetUserAppDataFolder();
    if (folder.isEmpty())
        return new QWebEngineProfile;
    auto *p = new QWebEngineProfile(QStringLiteral("livemap-") +
                                    (ClientCode.isEmpty() ? QStringLiteral("default") : ClientCode));
    p->setPersistentStoragePath(QDir(folder).filePath(QStringLiteral("Qiv.exe.") + ClientCode));
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return p;
}

TMapWarmUp::TMapWarmUp()
{
    if (!CurrentWarmUp)
        CurrentWarmUp = this;
}

TMapWarmUp::~TMapWarmUp()
{
    if (CurrentWarmUp == this)
        CurrentWarmUp = nullptr;
    // The view takes its page with it; a page not yet in a view goes before
    // its profile.
    delete view.data();
    delete page.data();
    delete profile.data();
}

TMapWarmUp *TMapWarmUp::Current()
{
    return CurrentWarmUp;
}

void TMapWarmUp::Start()
{
    if (started || taken)
        return;
    started = true;
    // Another warm-up already holds the map's browser: this one has nothing
    // to make.
    if (CurrentWarmUp != this) {
        next = Step::Done;
        return;
    }
    AwaitStartWhen();
}

// The first step waits for what it was told to wait for, looked at again
// each SettleCheckMs.
void TMapWarmUp::AwaitStartWhen()
{
    if (taken || next == Step::Done)
        return;
    if (!startWhen || startWhen()) {
        waiting = false;
        QueueStep();
        return;
    }
    waiting = true;
    QTimer::singleShot(SettleCheckMs, this, [this] { AwaitStartWhen(); });
}

// The next step in a turn of its own a short while after the last: what came
// meanwhile (the window's paint, the lists, the browser's own tasks) runs
// first, and no turn holds more than one step.
void TMapWarmUp::QueueStep()
{
    if (stepQueued || taken || next == Step::Done)
        return;
    stepQueued = true;
    QTimer::singleShot(StepGapMs, this, [this] {
        stepQueued = false;
        if (taken || next == Step::Done)
            return;
        RunNext();
        ++idleSteps;
        QueueStep();
    });
}

void TMapWarmUp::RunNext()
{
    const Step step = next;
    TMapBrowser b{profile.data(), page.data(), view.data()};
    const auto make = [step, &b] { MakePart(step, b); };
    if (runStep)
        runStep(step, make);
    else
        make();
    profile = b.profile;
    page = b.page;
    view = b.view;
    next = After(step);
}

TMapBrowser TMapWarmUp::Take()
{
    while (next != Step::Done)
        RunNext();
    TMapBrowser b{profile.data(), page.data(), view.data(), true};
    profile = nullptr;
    page = nullptr;
    view = nullptr;
    taken = true;
    if (CurrentWarmUp == this)
        CurrentWarmUp = nullptr;
    return b;
}

TMapBrowser TMapWarmUp::TakeOrMake()
{
    if (CurrentWarmUp) {
        TMapBrowser b = CurrentWarmUp->Take();
        // A browser lost meanwhile (nothing should destroy it) is made anew.
        if (b.profile && b.page && b.view)
            return b;
        delete b.view;
        delete b.page;
        delete b.profile;
    }
    TMapBrowser b;
    for (Step s = Step::Profile; s != Step::Done; s = After(s))
        MakePart(s, b);
    return b;
}

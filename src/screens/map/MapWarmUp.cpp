#include "screens/map/MapWarmUp.h"

#include "core/Globals.h"
#include "platform/DataFolders.h"
#include "screens/map/TFMapMain.h"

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
    case TMapWarmUp::Step::Window:
    case TMapWarmUp::Step::Hidden:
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
    // The window takes the browser with it.
    delete window.data();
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
    const auto make = [this, step, &b] {
        if (step == Step::Window)
            MakeWindow();
        else if (step == Step::Hidden)
            HideWindow();
        else
            MakePart(step, b);
    };
    if (runStep)
        runStep(step, make);
    else
        make();
    if (step != Step::Window && step != Step::Hidden) {
        profile = b.profile;
        page = b.page;
        view = b.view;
    }
    next = After(step);
}

// The map's window made around the warmed browser (which it takes) and shown
// off the screen: its drawing surfaces are made, laid out and drawn in the
// turns that follow, before the next step hides it.
void TMapWarmUp::MakeWindow()
{
    makingWindow = true;
    window = new TFMapMain(nullptr);
    makingWindow = false;
    window->ShowWarm();
}

void TMapWarmUp::HideWindow()
{
    if (window)
        window->EndWarmShow();
}

// A window other than the warm-up's own takes the browser: the warm-up makes
// no window of its own then.
TMapBrowser TMapWarmUp::Take()
{
    while (next != Step::Window && next != Step::Done)
        RunNext();
    next = Step::Done;
    TMapBrowser b{profile.data(), page.data(), view.data(), true};
    profile = nullptr;
    page = nullptr;
    view = nullptr;
    taken = true;
    if (CurrentWarmUp == this)
        CurrentWarmUp = nullptr;
    return b;
}

TFMapMain *TMapWarmUp::TakeWindow()
{
    TMapWarmUp *warm = CurrentWarmUp;
    if (!warm)
        return nullptr;
    while (warm->next != Step::Done)
        warm->RunNext();
    TFMapMain *w = warm->window.data();
    warm->window = nullptr;
    warm->taken = true;
    if (CurrentWarmUp == warm)
        CurrentWarmUp = nullptr;
    return w;
}

bool TMapWarmUp::MakingWindow()
{
    return CurrentWarmUp && CurrentWarmUp->makingWindow;
}

TMapBrowser TMapWarmUp::TakeOrMake()
{
    if (CurrentWarmUp && CurrentWarmUp->makingWindow) {
        // The warm-up's own window: the browser made so far is its.
        TMapWarmUp *warm = CurrentWarmUp;
        TMapBrowser b{warm->profile.data(), warm->page.data(), warm->view.data(), true};
        warm->profile = nullptr;
        warm->page = nullptr;
        warm->view = nullptr;
        if (b.profile && b.page && b.view)
            return b;
        delete b.view;
        delete b.page;
        delete b.profile;
        b = TMapBrowser();
        for (Step s = Step::Profile; s != Step::Window; s = After(s))
            MakePart(s, b);
        b.warmed = true;
        return b;
    }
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
    for (Step s = Step::Profile; s != Step::Window; s = After(s))
        MakePart(s, b);
    return b;
}

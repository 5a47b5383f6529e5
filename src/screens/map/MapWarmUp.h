#pragma once
// The live map's browser started ahead of its window. Making the browser of
// the Driver Map (its own profile, a page on it and the view that shows the
// page) is part of the window's first open; a warm-up makes these while the despatcher has not yet asked for the
// map: once the main window's day has loaded and settled (startWhen), one
// step in a turn of the event loop of its own, a short while after the last,
// so that what came meanwhile runs between them. The first step (the web
// engine's own start) is one call that cannot be split; it falls after the
// day's load, not inside it. The browser's drawing surface belongs to the
// window it is first shown in (a view moved to another window builds it
// anew), so the last steps make the map's whole window around the browser
// and show it once off the screen, then hide it again: its first open only
// shows it. The window reads nothing of the day until it is opened
// (its stored view, settings, jobs and drivers are read then) and is no live
// map until then (FMapMain stays unset); its local page server listens from
// its making, serving nothing until the window asks for its page. The
// despatcher's first open takes the window (TakeWindow); taken before or
// while the steps are under way, the steps left run at once. The warmed
// browser loads nothing until the window is opened; what is never taken is
// destroyed with the warm-up. One warm-up at a time.
#include <QObject>
#include <QPointer>

#include <functional>

class QWebEngineProfile;
class QWebEnginePage;
class QWebEngineView;
class TFMapMain;

// The live map's browser: its profile (which must outlive the page), the
// page and the view showing it. Whoever holds it owns all three: the page is
// the view's child, the view and the profile have no parent.
struct TMapBrowser {
    QWebEngineProfile *profile = nullptr;
    QWebEnginePage *page = nullptr;
    QWebEngineView *view = nullptr;
    bool warmed = false;   // made by a warm-up ahead of the window
};

class TMapWarmUp : public QObject
{
public:
    TMapWarmUp();
    // What the window did not take is destroyed.
    ~TMapWarmUp() override;
    TMapWarmUp(const TMapWarmUp &) = delete;
    TMapWarmUp &operator=(const TMapWarmUp &) = delete;

    // Its steps in order.
    enum class Step { Profile, Page, View, Window, Hidden, Done };

    // What the first step waits for (unset: nothing), looked at every
    // SettleCheckMs: the program's day to have loaded and settled, so that
    // no step falls inside it. Set before Start.
    std::function<bool()> startWhen;
    // Begins the steps once startWhen holds: each in a turn of the event
    // loop of its own, StepGapMs after the last. Once only.
    void Start();
    // Started and waiting for startWhen.
    bool Waiting() const { return waiting; }
    Step Next() const { return next; }
    bool Started() const { return started; }
    bool Finished() const { return next == Step::Done; }
    // The despatcher's first open took the window (or a window the browser;
    // neither is held here any longer).
    bool Taken() const { return taken; }
    // The steps run in turns of their own (not those run for a window that
    // took the browser mid-way).
    int IdleSteps() const { return idleSteps; }

    // How each step is run: by default simply called; a measurement wraps it
    // (timing it, or adding a known cost). Set before Start.
    std::function<void(Step, const std::function<void()> &)> runStep;

    // The warm-up under way or finished whose browser is still held; none
    // when there is no warm-up or its browser was taken.
    static TMapWarmUp *Current();
    // For the map's first open: the warmed window, its steps left run now,
    // shown once off the screen and hidden again; none when no warm-up holds
    // one.
    static TFMapMain *TakeWindow();
    // A warm-up is making the map's window (what the window would tell the
    // despatcher it tells at its open).
    static bool MakingWindow();
    // For the map's window: the warmed browser when a warm-up holds one (to
    // the window the warm-up makes, or, that window lost, the steps left run
    // now), else a browser made here and now.
    static TMapBrowser TakeOrMake();
    // The live map's profile: its browser data under the data folder, per
    // client; its cookies (the page's key among them) stay in memory.
    static QWebEngineProfile *MakeProfile();

private:
    void RunNext();
    void QueueStep();
    void AwaitStartWhen();
    static constexpr int StepGapMs = 50;
    static constexpr int SettleCheckMs = 250;
    TMapBrowser Take();
    void MakeWindow();
    void HideWindow();

    Step next = Step::Profile;
    bool started = false;
    bool taken = false;
    bool stepQueued = false;
    bool waiting = false;
    int idleSteps = 0;
    // The Window step is making the window: the browser goes to it.
    bool makingWindow = false;
    QPointer<QWebEngineProfile> profile;
    QPointer<QWebEnginePage> page;
    QPointer<QWebEngineView> view;
    QPointer<TFMapMain> window;
};

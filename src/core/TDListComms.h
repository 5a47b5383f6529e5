#pragma once
// The list-push link: one background connection to the server's list port
// that subscribes named lists and hands their insert, delete, clear and
// refresh events, one at a time and in arrival order, to the handlers
// registered for each list. Handlers always run on the main thread.
//
// Handler protocol (func): 0 insert, 1 delete, 2 clear, 3 refresh begins,
// 4 refresh complete (also sent by the console itself when a list is dropped,
// then with an empty item). id is always 0.
#include "core/TurnSlice.h"
#include <QObject>
#include <QString>

#include "core/ReconnectBackoff.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using TListCommsHandler = std::function<void(int func, pugi::xml_node item, int id)>;

class ListCommsTask;
class QSocketNotifier;
class QTimer;

class TDListComms : public QObject
{
    Q_OBJECT
public:
    explicit TDListComms(QObject *parent = nullptr); // DataModuleCreate
    ~TDListComms() override;                         // DataModuleDestroy

    // Connects to ServerAddress:FIPMPort (IPv6 when ServerIPVersion is 6) on
    // a background task; on connection every registered list is subscribed
    // and (except "drmsg") fully refreshed.
    void StartComms();
    // Tells every registration that its list is done (event 4), unsubscribes
    // them, stops the task and joins its thread.
    void FinishComms();

    void RegisterList(const QString &listname, TListCommsHandler handler, bool refreshme);
    void UnregisterList(const QString &listname);
    void InsertListItem(const QString &listname, int id, int subid, const QString &content);
    void DeleteListItem(const QString &listname, int id, int subid);
    // Hands one request text to the task, which writes it as one frame.
    // Dropped while a start is in progress or when no task runs.
    void WriteRequest(const QString &str);

    bool CommsStarting = false;
    // Longest time a server frame may take from its first byte to its last,
    // whether the data stops or keeps coming; a frame that takes longer (its
    // length did not match what followed) drops the connection, and so does a
    // negative length: the task reconnects and the lists are replayed. A whole
    // frame that holds no readable list item is skipped.
    int ReadTimeoutMs = 10000;

    // The pause before each reconnection of the task (see ReconnectBackoff).
    // Takes effect at the next StartComms.
    void SetReconnectSchedule(ReconnectBackoff::Schedule schedule) { reconnectPause->SetSchedule(schedule); }
    // The pause's state, which a module that replaces this one continues
    // (AdoptReconnectPause), so that a link re-created after a loss still
    // waits, and longer each time, before it connects again.
    std::shared_ptr<ReconnectBackoff> ReconnectPause() const { return reconnectPause; }
    void AdoptReconnectPause(std::shared_ptr<ReconnectBackoff> pause)
    {
        if (pause)
            reconnectPause = std::move(pause);
    }
    // Reconnections since the pause last started afresh (for tests and diagnostics).
    int ReconnectStreak() const { return reconnectPause->Streak(); }

    // Number of registrations (for diagnostics and tests).
    int RegistrationCount() const { return int(handlers.size()); }
    bool HasTask() const { return FListCommsTask != nullptr; }
    // Whether the list is registered and the server has ended the replay
    // last asked for or begun ("refreshed" after "refreshing"); a list
    // subscribed without a replay counts once subscribed. For tests and
    // diagnostics: a caller that relies on a list's whole content waits for it.
    bool ListReplayed(const QString &listname) const;
    // Whether a task runs and every registered list is replayed, as above.
    bool AllListsReplayed() const;
    // Whether pushed frames of any module wait for a later turn of the event
    // loop (a replay or a burst being handed over in slices): what they
    // change is about to change again.
    static bool Behind() { return s_behind > 0; }

    // Largest server frame that is delivered; longer frames are read off and
    // dropped (within the read time-out too).
    static constexpr int MaxFrame = 128000;
    // Messages the task may queue for the main thread before it waits.
    static constexpr int QueueLimit = 10000;
    // Frame text the task may have read, parsed and queued for the main
    // thread, not yet handled, before it waits (and stops reading).
    static constexpr qsizetype QueuedTextLimit = 32 * 1024 * 1024;
    // The longest the main thread hands pushed frames to the handlers in one
    // turn of its event loop while a list of the module replays (counted
    // with the turn's other slices, core/TurnSlice.h) before other events
    // get their turn: few enough turns that the replay takes little longer
    // than handing its rows over at once. Less where the painting and the
    // lists' re-sorts that follow a turn's hand-over took long in recent
    // turns (TTurnSlice::WithinTurn), so that a replay's turns stay well
    // within 50 ms on a slower machine too.
    static constexpr int DrainSliceMs = 20;
    // The longest for live changes (every list replayed): a burst of them
    // that waited while the machine held the thread up is handed over in a
    // frame's share of a turn, as other work done in slices is; less where
    // the turns' painting and re-sorts took long (within
    // TTurnSlice::FrameGoalNs).
    static constexpr int LiveSliceMs = int(TTurnSlice::WorkNs / 1'000'000);

private:
    struct Registration {
        QString name;
        TListCommsHandler handler;
        std::uint64_t serial = 0;
        bool replayed = false;
        // Registered with a replay after the start, while the connection
        // was still being made: the connection replays it, whatever the list.
        bool replayOnConnect = false;
    };

    Q_INVOKABLE void Drain();
    void SetBehind(bool behind);
    // The rest of a replay waits for the next turn of the event loop.
    void ResumeLater();
    void OnConnected();
    void OnLost(std::uint64_t generation);
    // A frame handed over in part: a bulk frame's items go to their handlers
    // in the turn's slices too, so that a big frame waits for the next turn
    // part-way as a queue of frames does.
    struct TPartialFrame;
    // Hands the rest of the frame in hand to the handlers while `slice`
    // lasts (at least one item); the frame is done (and dropped) once its
    // last item is. False when this module went meanwhile.
    bool HandOver(class TTurnSlice &slice);
    // Hands the items of a frame (parsed by the task) from `next` on to their
    // handlers, while `slice` lasts (at least one item): `next` is left at
    // the first item not handed over, null when none is left; `last` is the
    // frame's last item (null: every sibling). A frame whose root is neither
    // "bulk" nor an item of a known type is skipped, as the task skips one
    // that is not XML. False when this module went meanwhile.
    bool ProcessListComm(pugi::xml_node &next, pugi::xml_node last, class TTurnSlice &slice);
    void MarkReplayed(const QString &list, bool replayed);

    std::unique_ptr<TPartialFrame> m_partial;
    std::vector<Registration> handlers;
    std::uint64_t handlersVersion = 0; // counts the changes of `handlers`
    std::unique_ptr<ListCommsTask> FListCommsTask;
    std::shared_ptr<ReconnectBackoff> reconnectPause = std::make_shared<ReconnectBackoff>();
    std::uint64_t generation = 0;   // of the running task; 0 when none
    std::uint64_t nextGeneration = 0;
    std::uint64_t nextSerial = 0;
    bool draining = false;
    bool m_behind = false;           // frames of this module wait for a later turn
    static inline int s_behind = 0;  // modules behind
    QTimer *m_resume = nullptr;
    // The task's threads wake the main thread by writing this descriptor.
    int notifyFd = -1;
    QSocketNotifier *m_notifier = nullptr;

    friend class ListCommsTask;
};

// The four modules, created by the program entry after a successful log-in.
extern TDListComms *DListComms1;
extern TDListComms *DListComms2;
extern TDListComms *DListComms3;
extern TDListComms *DListComms4;

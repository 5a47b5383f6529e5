#pragma once
// The local map page server of a map window: an HTTP server on 127.0.0.1,
// on the first port from the window's base port that can be opened, running
// on a thread of its own. It serves the window's page ("/zoomap.php"), the
// poll ("/updates.php", which reports the page's view and takes the next
// batch of the window's command queue), the project's map script when no
// script host is configured, and marker clicks on any other path.
//
// One lock guards the command queue, the last view and the page values;
// nothing under it waits for the main thread. What a request causes on the
// window (a view to store, a click, the activity indicator, the page's
// script caption) is posted to the main thread with the window as context.
// Stop() (and the destructor) stops the server and joins its thread before
// the queue goes.
//
// Only the window's own page is answered: the page URL carries a key made
// for this server (128 random bits, parameter "pagekey") and every request
// but the map script's files must carry it, in its query or (for scripts
// from a script host, which do not add it) in the cookie the page sets, sent
// by the browser for requests of the page's own origin only ("Sec-Fetch-Site:
// same-origin"); a request without it, with an
// Origin other than the server's own, of another method than GET, or with a
// request target longer than PageRequestLimit is refused. The key is taken
// off the parameters before anyone reads them.
#include "frames/mapbridge/TMapCommandQueue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QTimer;
class TMapHttpServer;

// The view the page last reported (or the window restored).
struct TMapView {
    static constexpr int MinZoom = 0;
    static constexpr int MaxZoom = 22;
    double lat = 0;
    double lng = 0;
    int zoom = 4;

    // Finite, latitude -90..90, longitude -180..180, zoom within the map's.
    bool InRange() const;
    bool operator==(const TMapView &) const = default;
};

// Values of the page that the main thread copies for the server thread.
struct TMapPageValues {
    int iconSize = 28;
    QString channelName;
    QString scriptBase;   // "http://host" or "https://host" of the map scripts; empty: this server
};

class TMapPageServer
{
public:
    struct Config {
        quint16 basePort = 8552;
        // Builds the page (server thread, no lock held) from copies of the
        // view and the page values; `scriptBase` is already filled.
        std::function<QByteArray(const TMapView &, const TMapPageValues &)> page;
        // The poll answer: the queue's batch of at most `batchLimit`
        // commands, escaped or not...
        int batchLimit = 1000;
        bool escape = true;
        // ...or the window's own, built under the lock from the queue.
        std::function<QByteArray(std::deque<QString> &queue)> pollAnswer;
        // Or the window answers both the page and the poll itself: one
        // handler given the path ("/zoomap.php" or "/updates.php", lower
        // case), the query's raw "name=value" parameters in order, the queue
        // and the page values (`scriptBase` filled). It runs on the server
        // thread under the lock, so it reads no widget and waits for
        // nothing; the bridge's view and `viewTaken` are then unused.
        std::function<QByteArray(const QString &path, const QStringList &params, std::deque<QString> &queue,
                                 const TMapPageValues &values)>
            handler;
        // Marker clicks are read (else other paths only get an empty reply).
        bool clicks = true;
        // Posted to the main thread (context: the window). `viewTaken` gets
        // a view that differs from the last one reported, at most once a
        // second (a later change within the second follows when it is up).
        std::function<void()> pageServed;
        std::function<void(const TMapView &)> viewTaken;
        std::function<void(const QStringList &params)> click;
        std::function<void()> activity;
        // One further path of the window's own (its parameters posted to the
        // main thread; the reply is empty), matched without regard to case.
        QString extraPath;
        std::function<void(const QStringList &params)> extra;
    };

    TMapPageServer(QObject *window, Config config);
    ~TMapPageServer();
    TMapPageServer(const TMapPageServer &) = delete;
    TMapPageServer &operator=(const TMapPageServer &) = delete;

    // Listens on the first port from the base port to 65535 that can be
    // opened; false (and no server) when none can.
    bool Start();
    // Stops the server and joins its thread; the queue stays readable.
    void Stop();
    bool Running() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    // "http://127.0.0.1:<port>/zoomap.php?apikey=<key>&pagekey=<page key>"
    QString PageUrl(const QString &mapKey) const;
    // The key every request of the page carries.
    QString PageKey() const { return m_pageKey; }
    static constexpr const char *PageKeyName = "pagekey";
    // The longest request target (path and query) answered.
    static constexpr int PageRequestLimit = 4096;
    // The base of the map scripts this server serves itself.
    QString OwnScriptBase() const;

    // ---- The queue (any thread) ----
    void Queue(const QString &command);
    void Queue(const QStringList &commands);
    // Every command of `commands`, in order; `commands` is left empty.
    void Queue(TMapCommandQueue &commands);
    int QueueLength() const;
    QStringList QueuedCommands() const;   // a copy, in order (tests)
    void ClearQueue();

    // ---- The view and the page values ----
    TMapView View() const;
    void SetView(const TMapView &view);
    void SetPageValues(const TMapPageValues &values);
    TMapPageValues PageValues() const;

    // Runs `f` under the lock the window's handler runs under: the main
    // thread's way to change what the handler reads (keep it short; it
    // waits for nothing).
    void WithLock(const std::function<void()> &f);

    // Reply texts (shared with the other map windows and tests).
    static QByteArray Batch(std::deque<QString> &queue, int limit, bool escape);
    // Applies one poll's parameters to the view, each value read once: a
    // value that is "null", no number, not finite or out of range is
    // ignored. True when a value was taken.
    static bool ApplyPollParameters(const QStringList &params, TMapView &view);
    // A view the page reported (server thread, the lock held: the bridge's
    // poll or the window's handler). A view other than the last reported is
    // handed to `viewTaken` on the main thread, at most once a second.
    void ReportView(const TMapView &view);
    // The project's map script (served as "/gmap/<name>.js").
    static QByteArray MapScript();

private:
    friend class TMapHttpServer;
    QByteArray AnswerPoll(const QStringList &params);
    // Whether the bridge answers the poll from its own queue (no handler or
    // poll answer of the window's).
    bool OwnPoll() const;
    QByteArray AnswerPage();
    QByteArray AnswerByHandler(const QString &path, const QStringList &params);
    void DeliverView();

    QPointer<QObject> m_window;
    Config m_config;
    mutable QMutex m_lock;
    // The queue: the bridge's own when it answers the poll itself, else the
    // one handed to the window's handler or poll answer.
    TMapCommandQueue m_commands;
    std::deque<QString> m_queue;
    // The batch a poll is answering (server thread only).
    TMapCommandQueue m_batch;
    TMapView m_view;
    TMapPageValues m_values;
    // The view reporting (under the lock): the last reported, the one the
    // main thread is still to hand on, and whether a hand-on is on its way.
    std::optional<TMapView> m_reported;
    TMapView m_toDeliver;
    bool m_deliveryDue = false;
    // Main thread: when the last view was handed on; the wait for the next.
    QElapsedTimer m_lastDelivery;
    std::unique_ptr<QTimer> m_deliveryTimer;
    const QString m_pageKey;
    quint16 m_port = 0;
    QThread *m_thread = nullptr;
    TMapHttpServer *m_server = nullptr;
    // Taken by the server as it is destroyed on its thread and by Stop() after
    // the join: Qt's join waits on a futex that ThreadSanitizer cannot see,
    // this lock states the same order in a form it can.
    std::mutex m_serverEnd;
};

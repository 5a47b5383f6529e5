#pragma once
// The progress of a file the server sends while the console waits for it (the
// day's distance grid, the company image, a PDF, an attachment): a small
// window with the bytes come of the size the server announced and Cancel.
//
// The request link follows each file reply it waits for on the main thread
// with one TDownloadProgress. Nothing shows for a reply that ends within
// about a second; one still coming then brings the window up, which reads the
// bytes come ten times a second while it shows, and goes when the reply ends,
// not before: it is a window of its own, which no other window's going takes
// with it. It comes up over the middle of the window the despatcher works in
// without taking the focus, and stays on top of the console's other windows:
// a modal one opened while it shows (a message box, the log-in) neither
// keeps the despatcher's clicks from its Cancel nor is covered by it (it
// moves clear). Cancel runs the
// link's hook at once (SetOnCancel: the reply ended there and then,
// wherever the event loop runs, a modal dialog's too, and the follower with
// it). Closing the window, or Escape, is Cancel too. The follower's end
// takes the window out of sight at once; the window itself is deleted once
// the event it ended in (its own Cancel's click) is done with it.
//
// Like message boxes (platform/MessageDialog.h), the window is answered in
// tests: an installed answerer (ScriptedDownloadAnswerer) is asked instead
// whenever a window would come up, and may cancel; or a test drives the
// window itself ("DownloadProgress", its button "DownloadCancel").
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

struct DownloadState {
    QString what;        // what comes ("the distance grid"); empty: a file
    qint64 received = 0; // the bytes come so far
    qint64 total = -1;   // the size the server announced; -1 until its header came
};

class TDownloadProgress
{
public:
    // Begins following a download of `what`; nothing shows yet.
    explicit TDownloadProgress(const QString &what);
    // Closes the window (the download ended, whichever way).
    ~TDownloadProgress();
    TDownloadProgress(const TDownloadProgress &) = delete;
    TDownloadProgress &operator=(const TDownloadProgress &) = delete;

    // The bytes come so far of the size announced (-1 while unknown). Only
    // kept here: the window reads them at its own pace, so telling of every
    // chunk read costs nothing more.
    void Tell(qint64 received, qint64 total)
    {
        m_state.received = received;
        m_state.total = total;
    }
    // Run once, as the download is cancelled (the link ends its reply there).
    void SetOnCancel(std::function<void()> hook) { m_onCancel = std::move(hook); }
    // The window while it shows; null before it came up, after the download
    // ended, and while an answerer answers in its place.
    QDialog *Window() const;
    const DownloadState &State() const { return m_state; }

    // How long a download runs before its window comes up, and how often the
    // window reads the bytes come.
    static constexpr int ShowAfterMs = 1000;
    static constexpr int RefreshMs = 100;

private:
    void Due();
    void Refresh();
    void Cancel();
    // Keeps the window out of reach of no modal window: it is made the
    // transient of the modal one in front, whose modality then spares it.
    void FollowModal();

    DownloadState m_state;
    bool m_cancelled = false;
    bool m_due = false;
    std::function<void()> m_onCancel;
    std::unique_ptr<QTimer> m_timer;
    QPointer<QDialog> m_window;
    QLabel *m_bytes = nullptr;
    QProgressBar *m_bar = nullptr;
};

// Whether `window` is a download's progress window (the console's own
// shortcuts work from it).
bool IsDownloadWindow(const QWidget *window);

// What the window says of a state's bytes: "Waiting for the server..." until
// the size is known, then "1.2 MB of 625.0 MB" (bytes below a kilobyte).
QString DownloadBytesText(const DownloadState &state);
// The window's heading: "Downloading the distance grid from the server".
QString DownloadHeading(const DownloadState &state);

// Dresses every download window as it is made: the colour theme in force,
// which lives above this layer and installs itself here (core/Themes.cpp).
using DownloadWindowDresser = std::function<void(QWidget *)>;
void SetDownloadWindowDresser(DownloadWindowDresser dresser);

// Asked in place of each window that would come up, with the download's
// state then: true cancels the download, false lets it go on unseen.
using DownloadAnswerer = std::function<bool(const DownloadState &)>;
// Installs (or with an empty function removes) the answerer; returns the
// previous one.
DownloadAnswerer SetDownloadAnswerer(DownloadAnswerer answerer);

// Test answerer: installed for its lifetime; records the state of each
// download whose window would have come up, and cancels it or lets it go on
// as `cancel` says.
class ScriptedDownloadAnswerer
{
public:
    explicit ScriptedDownloadAnswerer(bool cancel = true);
    ~ScriptedDownloadAnswerer();
    ScriptedDownloadAnswerer(const ScriptedDownloadAnswerer &) = delete;
    ScriptedDownloadAnswerer &operator=(const ScriptedDownloadAnswerer &) = delete;

    bool cancel;
    const QList<DownloadState> &asked() const { return m_asked; }

private:
    QList<DownloadState> m_asked;
    DownloadAnswerer m_previous;
};

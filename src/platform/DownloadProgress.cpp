#include "platform/DownloadProgress.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Function-local: set while other units are still being initialised.
DownloadWindowDresser &WindowDresser()
{
    static DownloadWindowDresser dresser;
    return dresser;
}

DownloadAnswerer &CurrentAnswerer()
{
    static DownloadAnswerer answerer;
    return answerer;
}

// Tells its window's download of each modal window that blocks the window
// (Qt tells a window so as the modal one shows).
class TModalFollower : public QObject
{
public:
    TModalFollower(QObject *parent, std::function<void()> follow)
        : QObject(parent), m_follow(std::move(follow))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            m_follow();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_follow;
};

// A size in the unit that suits it: bytes below a kilobyte, then kilobytes,
// megabytes and gigabytes with one decimal.
QString SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// The share of the bar a state fills, in thousandths.
int Thousandths(const DownloadState &state)
{
    if (state.total <= 0)
        return 0;
    return int(qBound(qint64(0), state.received * 1000 / state.total, qint64(1000)));
}

} // namespace

bool IsDownloadWindow(const QWidget *window)
{
    return window && window->objectName() == QLatin1String("DownloadProgress") && qobject_cast<const QDialog *>(window);
}

QString DownloadBytesText(const DownloadState &state)
{
    if (state.total < 0)
        return QStringLiteral("Waiting for the server...");
    return QStringLiteral("%1 of %2").arg(SizeText(state.received), SizeText(state.total));
}

QString DownloadHeading(const DownloadState &state)
{
    return QStringLiteral("Downloading %1 from the server")
        .arg(state.what.isEmpty() ? QStringLiteral("a file") : state.what);
}

TDownloadProgress::TDownloadProgress(const QString &what)
    : m_timer(std::make_unique<QTimer>())
{
    m_state.what = what;
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (m_due)
            Refresh();
        else
            Due();
    });
    m_timer->start(ShowAfterMs);
}

TDownloadProgress::~TDownloadProgress()
{
    m_timer->stop();
    // Out of sight at once; deleted once the event it ends in (its own
    // Cancel's click, say) is done with it. Its signals reach nothing of
    // this follower any more: they were made with the follower's timer.
    if (QDialog *window = m_window.data()) {
        window->hide();
        window->deleteLater();
    }
}

QDialog *TDownloadProgress::Window() const
{
    return m_window.data();
}

void TDownloadProgress::Due()
{
    m_due = true;
    if (const DownloadAnswerer &answer = CurrentAnswerer()) {
        // The answerer may install another one: called from a copy.
        const DownloadAnswerer ask = answer;
        if (ask(m_state))
            Cancel();
        return;
    }
    // A program without widgets (a benchmark, a tool) shows nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // A window of its own, owned by the download alone: the window it came
    // up over may go (a message box answered, a floating list closed) while
    // the reply runs on, and its Cancel must stay. It stays in sight over
    // the other windows (a floating list opened, the maximised main window
    // clicked), comes up without taking the focus from the window the
    // despatcher types in (a Space or Enter there would press Cancel), and
    // is kept within reach of the despatcher when a modal window opens
    // (FollowModal).
    QWidget *over = QApplication::activeModalWidget();
    if (!over)
        over = QApplication::activeWindow();
    auto *window = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("DownloadProgress"));
    window->setWindowTitle(QStringLiteral("Downloading"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(window);
    auto *heading = new QLabel(DownloadHeading(m_state), window);
    heading->setObjectName(QStringLiteral("DownloadHeading"));
    m_bar = new QProgressBar(window);
    m_bar->setObjectName(QStringLiteral("DownloadBar"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bytes = new QLabel(window);
    m_bytes->setObjectName(QStringLiteral("DownloadBytes"));
    // Room for the widest figures, so the window keeps its size as they grow.
    const QFontMetrics metrics(m_bytes->font());
    m_bytes->setMinimumWidth(
        qMax(metrics.horizontalAdvance(QStringLiteral("1023.9 MB of 1023.9 MB")),
             metrics.horizontalAdvance(DownloadBytesText(DownloadState{}))));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), window);
    cancel->setObjectName(QStringLiteral("DownloadCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    layout->addWidget(heading);
    layout->addWidget(m_bar);
    layout->addWidget(m_bytes);
    layout->addLayout(buttons);
    heading->setMinimumWidth(qMax(heading->sizeHint().width(), 320));
    // Cancel, Escape and the window's close box all cancel.
    QObject::connect(cancel, &QPushButton::clicked, m_timer.get(), [this] { Cancel(); });
    QObject::connect(window, &QDialog::rejected, m_timer.get(), [this] { Cancel(); });
    // A modal window opened while the reply runs (a message box, a dialog)
    // would keep the despatcher's clicks from Cancel: the window follows
    // the modal one in front as soon as it shows, and when the focus moves
    // from one to another.
    window->installEventFilter(new TModalFollower(m_timer.get(), [this] { FollowModal(); }));
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_timer.get(), [this] { FollowModal(); });
    m_window = window;
    Refresh();
    if (const DownloadWindowDresser &dress = WindowDresser())
        dress(window);
    // Over the middle of the window the despatcher worked in.
    window->adjustSize();
    if (over) {
        const QRect area = over->frameGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->winId();
    FollowModal();
    window->show();
}

void TDownloadProgress::Cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_onCancel) {
        // The hook may end the download, and with it this follower.
        const std::function<void()> hook = m_onCancel;
        hook();
    }
}

void TDownloadProgress::FollowModal()
{
    QWidget *window = m_window.data();
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!handle)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    QWindow *front = modal && modal != window ? modal->windowHandle() : nullptr;
    if (handle->transientParent() == front)
        return;
    // A modal window that hangs off this one (opened while this was the
    // active window: a parentless dialog takes the active window for its
    // transient) would make the two each other's transient, which no window
    // may be: that one hangs off what this one hung off instead.
    for (QWindow *w = front; w; w = w->transientParent())
        if (w->transientParent() == handle) {
            w->setTransientParent(handle->transientParent());
            break;
        }
    handle->setTransientParent(front);
    if (!front)
        return;
    // Kept in sight, it would cover the modal window's buttons: it stands
    // clear of it, below it (or above it when the screen has no room
    // below), as near as it can.
    const QRect modalArea = modal->frameGeometry();
    const QRect own = window->frameGeometry();
    if (!own.intersects(modalArea))
        return;
    const QScreen *screen = modal->screen() ? modal->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    constexpr int gap = 8;
    QPoint place(modalArea.center().x() - own.width() / 2, modalArea.bottom() + 1 + gap);
    if (room.isValid() && place.y() + own.height() > room.bottom() + 1)
        place.setY(modalArea.top() - gap - own.height());
    if (room.isValid()) {
        place.setX(qBound(room.left(), place.x(), qMax(room.left(), room.right() + 1 - own.width())));
        place.setY(qBound(room.top(), place.y(), qMax(room.top(), room.bottom() + 1 - own.height())));
    }
    window->move(place + (window->pos() - own.topLeft()));
}

void TDownloadProgress::Refresh()
{
    if (!m_window)
        return;
    m_bar->setValue(Thousandths(m_state));
    m_bytes->setText(DownloadBytesText(m_state));
    FollowModal();
    m_timer->start(RefreshMs);
}

void SetDownloadWindowDresser(DownloadWindowDresser dresser)
{
    WindowDresser() = std::move(dresser);
}

DownloadAnswerer SetDownloadAnswerer(DownloadAnswerer answerer)
{
    DownloadAnswerer previous = std::move(CurrentAnswerer());
    CurrentAnswerer() = std::move(answerer);
    return previous;
}

ScriptedDownloadAnswerer::ScriptedDownloadAnswerer(bool cancelIt)
    : cancel(cancelIt)
{
    m_previous = SetDownloadAnswerer([this](const DownloadState &state) {
        m_asked.append(state);
        return cancel;
    });
}

ScriptedDownloadAnswerer::~ScriptedDownloadAnswerer()
{
    SetDownloadAnswerer(std::move(m_previous));
}

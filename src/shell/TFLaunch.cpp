#include "shell/TFLaunch.h"

#include "core/XmlHelpers.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "platform/WindowShowing.h"
#include "shell/AlignLayout.h"
#include "shell/FrameRegister.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

TFLaunch::TFLaunch(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("FLaunch"));
    resize(418, 317);
    AlignLayoutOf(this);
    qApp->installEventFilter(this);
}

TFLaunch::~TFLaunch()
{
    qApp->removeEventFilter(this);
    // Deleted without its close (by its owner, a test): the main window
    // must not delete it again.
    if (FQivDespatch)
        FQivDespatch->windowList.removeAll(this);
}

QString TFLaunch::RegistryKey()
{
    return TFQivDespatch::UserKey() + QStringLiteral("\\fLaunch");
}

void TFLaunch::SetFrame(QWidget *f)
{
    frame = f;
    if (!f)
        return;
    if (f->parentWidget() != this)
        f->setParent(this);
    f->setProperty("layoutAlign", int(alClient));
    AlignLayoutOf(this)->setAlign(f, alClient);
}

void TFLaunch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    registryStr.clear();
    if (callback && callback->pCreate)
        callback->pCreate(this, frame);
    const TFloatingKind *k = FindFloatingKind(kind);
    setWindowTitle(k ? QString::fromLatin1(k->caption) : QString());
    ShowCaptionOnTitleBar();
    registryStr = k ? QString::fromLatin1(k->registryPrefix) : QString();
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(RegistryKey(), true)) {
        const auto w = reg.TryReadInteger(registryStr + QStringLiteral("Width"));
        const auto h = reg.TryReadInteger(registryStr + QStringLiteral("Height"));
        const auto t = reg.TryReadInteger(registryStr + QStringLiteral("Top"));
        const auto l = reg.TryReadInteger(registryStr + QStringLiteral("Left"));
        // A size stored without a place keeps the window where it came up
        // (centred on the window it was opened from), centred at its size.
        const QRect now = geometry();
        const int width = w.value_or(now.width()), height = h.value_or(now.height());
        const QPoint centre = now.topLeft() + QPoint(now.width() / 2, now.height() / 2);
        PutWindowAt(this, QRect(l.value_or(centre.x() - width / 2), t.value_or(centre.y() - height / 2), width,
                                height));
        reg.CloseKey();
    }
    if (!TFQivDespatch::checkWindowVisibility(geometry())) {
        if (const QScreen *s = QGuiApplication::primaryScreen()) {
            const QRect sg = s->geometry();
            move((sg.width() - width()) / 2, (sg.height() - height()) / 2);
        }
    }
}

void TFLaunch::ShowCaptionOnTitleBar()
{
    // A kind without a caption shows a title bar without words: given an
    // empty title, the window system would show the program's name there.
    if (windowTitle().isEmpty())
        if (QWindow *handle = windowHandle())
            handle->setTitle(QStringLiteral(" "));
}

bool TFLaunch::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    // A window made again (its flags changed) takes the title anew.
    if (event->type() == QEvent::WinIdChange)
        ShowCaptionOnTitleBar();
    return done;
}

void TFLaunch::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (m_closed)
        return;
    m_closed = true;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // An exit request closes every window on its way out without saving.
    if (!TFQivDespatch::Stopping && reg.OpenKey(RegistryKey(), true)) {
        const QRect place = WindowPlaceOf(this);
        reg.WriteInteger(registryStr + QStringLiteral("Width"), place.width());
        reg.WriteInteger(registryStr + QStringLiteral("Height"), place.height());
        reg.WriteInteger(registryStr + QStringLiteral("Top"), place.y());
        reg.WriteInteger(registryStr + QStringLiteral("Left"), place.x());
        reg.CloseKey();
    }
    TFQivDespatch *main = FQivDespatch;
    if (callback) {
        if (kind == 4 && main && main->selectDriverData == callback->obj)
            main->ClearDriverTarget();
        if (callback->pDestroy)
            callback->pDestroy(callback->obj);
        // The frame goes with this window, so its register leaves the main
        // window's list in any case; the register itself goes with the
        // window: a hook of the frame may be waiting (its request) and
        // return into itself and what it holds.
        if (main) {
            auto &list = main->registerList;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->get() == callback) {
                    m_closedRegister = std::move(*it);
                    list.erase(it);
                    break;
                }
        }
    }
    callback = nullptr;
    if (main)
        main->windowList.removeAll(this);
    hide();
    deleteLater();
}

bool TFLaunch::eventFilter(QObject *watched, QEvent *event)
{
    if (!processKeys || !callback || !callback->pKeypress)
        return QWidget::eventFilter(watched, event);
    const bool took = m_keys.Feed(watched, event, [this](TFrameKeyFeed::TKeyStep step, const QKeyEvent &key) {
        if (step == TFrameKeyFeed::TKeyStep::Release) {
            QChar ch(0);
            quint16 code = WindowsKeyCode(key.key());
            ++keysForwarded;
            callback->pKeypress(callback->obj, ch, code, key.modifiers());
            return false;
        }
        QChar ch;
        if (!FrameCharacter(key, ch))
            return false;
        quint16 code = 0;
        ++keysForwarded;
        // A character the frame took (a driver number's digit, Enter, a key
        // of its own) goes no further, as in the main window: a list's grid
        // would take it for the first letter of a row and choose that row,
        // under the job the frame acts on.
        return callback->pKeypress(callback->obj, ch, code, Qt::NoModifier) || ch.isNull();
    });
    return took || QWidget::eventFilter(watched, event);
}

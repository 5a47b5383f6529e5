#pragma once
// A floating frame window: a plain resizable window hosting one work frame,
// driven through the frame's register like the main window's own frames. Its
// caption and the registry prefix of its saved place come from its kind
// (FloatingKindTable in FrameRegister.h); a kind without a caption has a
// title bar without words. Opened through
// TFQivDespatch::OpenFloatingWindow, which adds it to the main window's
// windowList and its register to registerList.
//
// With processKeys it hands the keys typed in it to the frame's key hook
// (FrameKeyFeed.h): a character on its press, the key's code on its
// release, each key once.
//
// Closing saves its place, calls the frame's pDestroy, removes the register
// and the window from the main window's lists and frees the window with its
// frame and register (deferred: once a wait running then has returned).
#include "core/SharedRecords.h"
#include "shell/FrameKeyFeed.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class TFLaunch : public QWidget
{
    Q_OBJECT
public:
    explicit TFLaunch(QWidget *parent = nullptr);
    ~TFLaunch() override;

    QString registryStr;
    int kind = 0;
    QPointer<QWidget> frame;
    bool processKeys = false;
    TCallbackRegister *callback = nullptr;  // held in the main window's registerList

    // Parents the frame to this window, filling it.
    void SetFrame(QWidget *f);
    // "\Software\Calvane\Despatch" + RegistrySuffix + "\fLaunch".
    static QString RegistryKey();
    // Keys that reached the frame's key hook (tests).
    int keysForwarded = 0;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowCaptionOnTitleBar();

    bool m_shown = false;
    bool m_closed = false;
    // The frame's register once the window closed, deleted with it.
    std::unique_ptr<TCallbackRegister> m_closedRegister;
    TFrameKeyFeed m_keys{this};
};

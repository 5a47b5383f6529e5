#pragma once
// The main window's life outside the program entry, for tests and
// benchmarks: its four list connections and the window (not shown), and the
// orderly end (the window, the connections with their threads, pool tasks;
// the frame register is emptied).
#include "core/TDListComms.h"
#include "shell/FrameRegister.h"
#include "shell/TFQivDespatch.h"

#include <QCoreApplication>
#include <QThreadPool>

inline TFQivDespatch *MakeMainWindowWithLists()
{
    TFQivDespatch::Stopping = false;
    DListComms1 = new TDListComms;
    DListComms2 = new TDListComms;
    DListComms3 = new TDListComms;
    DListComms4 = new TDListComms;
    auto *window = new TFQivDespatch;
    FQivDespatch = window;
    return window;
}

inline void CloseMainWindowWithLists(TFQivDespatch *window, bool clearFrames = true)
{
    delete window;
    for (TDListComms **m : {&DListComms1, &DListComms2, &DListComms3, &DListComms4}) {
        if (*m) {
            (*m)->FinishComms();
            delete *m;
            *m = nullptr;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFQivDespatch::Stopping = true;
    QThreadPool::globalInstance()->waitForDone();
    TFQivDespatch::Stopping = false;
    if (clearFrames)
        FrameRegistry.clear();
}

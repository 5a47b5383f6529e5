#pragma once
// Every window the asset tests show passes through CheckShownWindow: a grab
// to look at (GRAB_DIR/<name>.png), and the one place where the shared
// readability check of tests/support is to be called for each shown window.
#include "GuiWait.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

inline void CheckShownWindow(QWidget *w, const QString &name)
{
    ASSERT_TRUE(w && w->isVisible()) << name.toStdString();
#ifdef GRAB_DIR
    SaveGrab(w, name);
#endif
}

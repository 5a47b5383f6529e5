#pragma once
// Every window the asset tests show passes through CheckShownWindow: the
// readability check in both themes, with a grab of each to look at.
#include "Readability.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

inline void CheckShownWindow(QWidget *w, const QString &name)
{
    ASSERT_TRUE(w && w->isVisible()) << name.toStdString();
    ExpectReadable(w, name);
}

/*
 * Gathers the headers that the source files of the unallocated frame need and adds small inline
 * helpers for operator rights, drag data, tool buttons and colours. The helpers sit in an unnamed
 * namespace, so each source file that includes this header gets its own copy and they share no
 * state of their own.
 */
#pragma once
// Small helpers shared by the units of the unallocated work frame.

#include "frames/unallocated/TFrameUnallocated.h"
#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/UserPermissions.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "core/ReplyJudgement.h"
#include "frames/joblist/ActionRefusals.h"
#include "frames/joblist/ChosenRow.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobListHooks.h"
#include "frames/joblist/PageChoice.h"
#include "frames/joblist/SelectionKeeper.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "platform/Beep.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <algorithm>
#include <cmath>

namespace {


// Compares without regard to case and trims the listed names only, so an entry " Desk1 " matches
// the operator "desk1". An empty list makes nobody an administrator.
inline bool IsAdministrator()
{
    for (const QString &u : PrefAdminUsers)
        if (u.trimmed().compare(OperatorName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
// The override buttons (and "O") are off for this despatcher.
inline bool OverrideDisabled()
{
    // This permission takes a right away instead of granting one, and administrators keep the
    // buttons even when they hold it.
    return !IsAdministrator() && HasPermission(QStringLiteral("disableOverrideAllocateBtn"));
}

const QColor FixedColour(54, 65, 74);
// Gives null when the data is null or of another class, so callers must test the result.
inline const TDragDrop *AsDrag(const QMimeData *d) { return qobject_cast<const TDragDrop *>(d); }

inline QToolButton *ToolButton(QWidget *parent, const QString &text, const QString &hint, const char *name)
{
    // The parent owns the button and deletes it.
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFixedSize(30, 24);
    return b;
}

inline QColor Colour(TColor c, const QColor &fallback)
{
    // An invalid colour from OptionalColour means that none is set, and the fallback is used.
    const QColor q = OptionalColour(c);
    return q.isValid() ? q : fallback;
}

}  // namespace

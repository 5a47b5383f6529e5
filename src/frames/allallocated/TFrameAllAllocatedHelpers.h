/*
 * Gathers the includes that the units of this frame share and adds a few small builders for
 * buttons, colours and the column table. They sit in an unnamed namespace, so each source file
 * that includes the header gets its own copy and no names clash when linking.
 */
#pragma once
// Small helpers shared by the units of the all-allocated work frame.

#include "frames/allallocated/TFrameAllAllocated.h"
#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "frames/allallocated/AllAllocatedActions.h"
#include "frames/joblist/ActionRefusals.h"
#include "frames/joblist/ChosenRow.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/JobCompletion.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/joblist/JobSplitSteps.h"
#include "frames/joblist/ListDragDrop.h"
#include "frames/joblist/JobListHooks.h"
#include "frames/joblist/PageChoice.h"
#include "frames/joblist/SelectionKeeper.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TdriverDetails.h"
#include "platform/Colour.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QColorDialog>
#include <QDateEdit>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {


const QColor FixedColour(54, 65, 74);

// Builds a flat button with a fixed size. The object name is set so that the button can be found
// by it, and the parent owns the button.
inline QToolButton *ToolButton(QWidget *parent, const QString &text, const QString &hint, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // 26 pixels, or as wide as its caption needs.
    b->setFixedSize(std::max(26, b->sizeHint().width()), 22);
    return b;
}

// An unset colour comes back from OptionalColour as an invalid QColor, and only then is the
// fallback used.
inline QColor ColourOr(TColor c, const QColor &fallback)
{
    const QColor q = OptionalColour(c);
    return q.isValid() ? q : fallback;
}

inline std::vector<TColumnInfo> ColumnTable()
{
    std::vector<TColumnInfo> t;
    for (const TAllAllocatedColumn &c : AllAllocatedColumnTable())
        t.push_back({c.name, c.title, c.id, c.shown, c.width});
    // The list ends with an entry that has no name and the id -1, so it is one longer than the
    // source table.
    t.push_back({QString(), QString(), -1, false, 0});
    return t;
}

}  // namespace

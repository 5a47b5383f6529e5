/*
 * Gives the units of the allocated list a common set of row measures, export captions and small
 * lookups. It all sits in an unnamed namespace, so each unit that includes it gets its own copy
 * and nothing clashes at link time. The lookups answer with null or -1 when they find nothing, and
 * callers have to test for that before they use the result.
 */
#pragma once
// Small helpers shared by the units of the allocated work frame.

#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/AllocatedPrinting.h"
#include "commands/DespatchCommands.h"
#include "commands/DriverMessage.h"
#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/ReferenceLists.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Trace.h"
#include "core/UserPermissions.h"
#include "core/ReplyJudgement.h"
#include "frames/joblist/ActionRefusals.h"
#include "frames/joblist/ChosenRow.h"
#include "frames/joblist/ColumnChooser.h"
#include "frames/joblist/FramePanels.h"
#include "frames/joblist/JobSplitSteps.h"
#include "frames/joblist/ListDragDrop.h"
#include "frames/joblist/JobCompletion.h"
#include "frames/joblist/JobListHooks.h"
#include "frames/joblist/ElidedLabel.h"
#include "frames/joblist/JobListStyle.h"
#include "frames/joblist/PageChoice.h"
#include "frames/joblist/SelectionKeeper.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <climits>
#include <cmath>
#include <tuple>
#include <utility>

namespace {


// Doubles as the mark of an opened row: the click and paint code compare a row's height with this
// exact value, so whatever opens a row has to set it.
constexpr int ExpandedHeight = 95;
constexpr int TextOffset = 4;
const QColor AllocatedFixedColour(54, 65, 74);

// Entries are reached by position, 0 ("Driver") to 36, so a new caption in the middle shifts the
// numbers of those after it.
const char *const ExcelItems[] = {
    "Driver", "Split", "Job No.", "Customer", "Reference", "Reference 2", "From Address", "From Suburb",
    "To Address", "To Suburb", "Service", "Pcs", "cWeight", "dWeight", "Despatch Note", "Ready Time",
    "Allocated Date", "Allocated Time", "Arrive Pickup", "Picked Up", "Arrive Delivery", "Delivered", "Truck",
    "Trailer", "Equipment", "Price (Ex fuel, Ex GST)", "Fuel Levy (Ex GST)", "Price (Inc fuel, Ex GST)",
    "Price (Inc fuel, Inc GST)", "Extra Charge 1", "Extra Charge 2", "Extra Charge 3", "Extra Charge 4",
    "Extra Charge 5", "Dangerous Goods", "Dimensions of first item", "Dimensions of second item"};
// Kept by hand: it must equal the number of captions above, or a loop over them stops short or
// reads past the end.
constexpr int ExcelItemCount = 37;

// Null before the driver list exists and for numbers of 0 or below. ShowDriverPanel takes that
// null as the order to blank its labels.
inline TdriverDetails *Driver(int drno)
{
    return DriverListHandler && drno > 0 ? DriverListHandler->GetDriverDetails(drno) : nullptr;
}
inline bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
inline QToolButton *ToolButton(QWidget *parent, const QString &text, const QString &hint)
{
    // The parent owns the button and deletes it, so callers keep only a plain pointer.
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    b->setFixedHeight(22);
    return b;
}
// Captions and options on the frame's dark panels: coloured by the theme.
inline void WhiteText(QWidget *w)
{
    SetTag(w, ThemeTagFrameText);
}
// Worked out at each call; a stored result is a day behind after midnight.
inline int TodayDayNumber() { return DayNumber(Now()); }
// Turns a column's fixed id into its present position, or -1 when the list does not show that
// column.
inline int ColumnOfId(const TJobListModel *m, int id)
{
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->ColumnId(c) == id)
            return c;
    return -1;
}

}  // namespace

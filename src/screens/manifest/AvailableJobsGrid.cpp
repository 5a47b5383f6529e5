/*
 * Turns jobs of the builder's visible list into grid rows with captions, texts, colours and
 * markers. Preferences hide some columns, so a grid column is first mapped to a fixed logical
 * number, which the texts and the column rules of the style use. The model answers the view role
 * by role, working the style out afresh from job, preferences and server time, and the delegate
 * reads those roles back and paints. The view passes Enter, drags and drops to callbacks that its
 * owner sets.
 */
#include "screens/manifest/AvailableJobsGrid.h"

#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "frames/joblist/JobListStyle.h"
#include "model/TDragDrop.h"
#include "platform/Colour.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

bool Set(TColor c) { return c != clNone; }

QColor Ink(TColor c) { return ColorToQColor(c); }

bool HasFlag(const TListJob &j, char f) { return QString(j.bflags).contains(QLatin1Char(f)); }

// A time of day of |minutes|: (|m| div 60) mod 24 hours and |m| mod 60 minutes.
double DayFraction(int minutes)
{
    // The sign is dropped here and the caller applies it. 90 and -90 both give 1/24 + 30/1440 =
    // 0.0625, and 1500 gives one hour because whole days fall away.
    const int m = std::abs(minutes);
    return ((m / 60) % 24) / 24.0 + (m % 60) / 1440.0;
}

bool SameDate(TDateTime a, TDateTime b) { return std::floor(a) == std::floor(b); }

} // namespace

int AvailableColumnCount()
{
    // The optional columns counted here must match the ones LogicalAvailableColumn steps over. The
    // two return columns need no step there: they come last, so leaving them out merely shortens
    // the grid.
    return 20 + (PrefManShowSMSandOwnNumber ? 1 : 0) + (PrefmanAvailWorkShowDGCLass ? 1 : 0)
           + (PrefManAvailWorkShowManid ? 1 : 0) + (ManTrackRtnJobs ? 2 : 0);
}

int LogicalAvailableColumn(int c)
{
    // Each hidden column pushes the later ones up by one, tested in rising order so that a test
    // sees the number already corrected. With the three preferences off, grid column 3 becomes 4,
    // and grid column 20 becomes 21, 22 and then 23. With just the DG class shown, 20 becomes 21
    // and stays there.
    if (c > 2 && !PrefManShowSMSandOwnNumber)
        ++c;
    if (c > 20 && !PrefmanAvailWorkShowDGCLass)
        ++c;
    if (c > 21 && !PrefManAvailWorkShowManid)
        ++c;
    return c;
}

QString AvailableColumnCaption(int logical)
{
    // Indexed by logical number, like the cases of AvailableCellText. Entry 4 is null because its
    // caption depends on a preference and is returned before the array is read.
    static const char *const captions[] = {
        "Contacted", "Job No", "Cust", "SMS Number", nullptr, "Ref 1", "Ref 2", "Drno", "From", "To", "Rate", "Pcs",
        "Wgt", "DWgt", "Vol", "ChgQty", "ReqTime", "BTime", "LC%", "Despatch Note", "Notes", "DG Class", "Manifest ID",
        "RTN Job", "RTN Driver"};
    if (logical == 4)
        return PrefManShowSMSNumber ? QStringLiteral("SMS No") : QStringLiteral("Own No");
    if (logical < 0 || logical > 24)
        return QString();
    return QString::fromLatin1(captions[logical]);
}

QString AvailableTimeText(TDateTime t)
{
    if (t == 0)
        return QString();
    // A time on the server's current day shows the clock alone; other days put the date in front.
    // In these patterns nn stands for minutes, since mm is the month.
    if (SameDate(t, ServerNow()))
        return FormatDateTime(QStringLiteral("hh:nn"), t);
    return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), t);
}

QString AvailableCellText(const TListJob &j, int logical)
{
    auto positive = [](qint64 v) { return v < 1 ? QString() : QString::number(v); };
    switch (logical) {
    case 1: return QString::number(j.book);
    case 2: return PrefCustomerName ? QString(j.CustName) : QString(j.client);
    case 3: return j.sms;
    case 4: return PrefManShowSMSNumber ? QString(j.sms) : QString(j.userno);
    case 5: return j.cref1;
    case 6: return j.cref2;
    case 7: return j.drno != 0 ? QString(j.despno) : QString();
    case 8: return j.fromsub;
    case 9: return j.tosub;
    case 10: return j.rate;
    case 11: return positive(j.pcs);
    case 12: return positive(j.wgt);
    case 13: return j.dwgt < 1 ? QString() : QString::number(j.dwgt / 1000);
    case 14: return j.vol > 0 ? LocaleFixed(j.vol, 3) : QString();
    case 15: return positive(j.qty);
    case 16: {
        // Built as prefix, time and suffix: a pickupbat of B at 14:30 today gives "B4 14:30", and
        // a deliverbat that is not blank adds " DE". Without a time the prefix and suffix are
        // dropped too. CurrentManifestCellText reuses this text for its column 18.
        if (j.time == 0)
            return QString();
        const QString b = j.pickupbat;
        QString s = b == QLatin1String("A") ? QStringLiteral("AF ")
                    : b == QLatin1String("B") ? QStringLiteral("B4 ")
                    : b == QLatin1String("T") ? QStringLiteral("AT ")
                                              : QString();
        s += AvailableTimeText(j.time);
        const QString d = j.deliverbat;
        if (!d.isEmpty() && d != QLatin1String(" "))
            s += QStringLiteral(" DE");
        return s;
    }
    case 17: return AvailableTimeText(j.time_b);
    case 18: return j.GetGetcodeConfidence();
    case 19: return j.despnote;
    case 20: {
        // Keeps the job's own order of notes and shows the codes listed in PrefNoteColCodes,
        // whatever their case. The break stops a code from showing twice when the preference lists
        // it twice.
        QStringList shown;
        for (const QString &code : j.noteList)
            for (const QString &col : PrefNoteColCodes)
                if (code.compare(col, Qt::CaseInsensitive) == 0) {
                    shown << code;
                    break;
                }
        return shown.join(QStringLiteral(", "));
    }
    case 21: return j.dgclass;
    case 22: return j.manid > 0 ? QString::number(j.manid) : QString();
    case 23: return j.rtnJobNo >= 1 ? QString::number(j.rtnJobNo) : QString();
    case 24: return j.rtnJobDr >= 1 ? QString::number(j.rtnJobDr) : QString();
    default: return QString();
    }
}

// The rules run from weakest to strongest and a later one overwrites the colour before it, so
// moving a rule changes which one wins. Background and ink are separate: a late job can have the
// late background with the unallocated ink. A colour that no rule sets stays invalid, and the
// model then falls back to the grid's own.
TAvailableCellStyle AvailableCellStyle(const TListJob &j, int logical, int gridColumn, TDateTime now)
{
    TAvailableCellStyle s;
    const bool readyOnly = PrefonlyHighlightReadyTime;
    if (const TColor c = JobFieldHighlightColour(&j); Set(c))
        s.back = Ink(c);
    if (Set(PrefCustomNoteHighlightColour) && !PrefCustomNoteHighlightCode.isEmpty()
        && j.noteList.contains(PrefCustomNoteHighlightCode, Qt::CaseInsensitive))
        s.back = Ink(PrefCustomNoteHighlightColour);
    if (j.pri && Set(PrefPriorityColour) && !readyOnly)
        s.back = Ink(PrefPriorityColour);
    if (j.highlight && Set(PrefHighlightColour) && !readyOnly)
        s.back = Ink(PrefHighlightColour);
    if (j.highlight && j.pri && Set(PrefHighlightColour) && Set(PrefPriorityColour)
        && Set(PrefPriorityAndHighlightColour) && !readyOnly)
        s.back = Ink(PrefPriorityAndHighlightColour);
    if (QString(j.vemoCode).compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0)
        s.back = Ink(RgbToColor(0x82ECA2));
    if (Set(PrefAdvancedAndPermJobsColour) && HasFlag(j, 'A'))
        s.back = Ink(PrefAdvancedAndPermJobsColour);
    if (Set(PrefInternetBookingColour) && HasFlag(j, 'i') && !PrefHighlightInternetBookingJobNumber)
        s.back = Ink(PrefInternetBookingColour);
    if (j.svc && Set(j.svc->lineColour))
        s.back = Ink(j.svc->lineColour);
    if (j.cust && Set(j.cust->lineColour))
        s.back = Ink(j.cust->lineColour);
    // Unmirrored, 15 means 15 minutes after j.time and -15 means 15 minutes before it; mirroring
    // swaps the two. DayFraction has lost the sign, so it comes back here as an addition or a
    // subtraction.
    auto passed = [&](int minutes, bool mirrored) {
        const double d = DayFraction(minutes);
        const bool ahead = mirrored ? minutes < 0 : minutes >= 0;
        return ahead ? now > j.time + d : now > j.time - d;
    };
    // -9999 turns a limit off. The second limit is tested after the first, so its ink wins once
    // both have passed.
    if (PrefUnallocatedMin1 != -9999 && Set(PrefUnallocatedColour) && passed(PrefUnallocatedMin1, false))
        s.text = Ink(PrefUnallocatedColour);
    if (PrefUnallocatedMin2 != -9999 && Set(PrefUnallocatedColour2) && passed(PrefUnallocatedMin2, false))
        s.text = Ink(PrefUnallocatedColour2);
    // An advanced job reads the limits mirrored and with the two inks exchanged, and needs both
    // limits in use. Where these tests hold, they replace the ink set above.
    if (j.advanced && PrefUnallocatedMin1 != -9999 && PrefUnallocatedMin2 != -9999) {
        if (Set(PrefUnallocatedColour2) && passed(PrefUnallocatedMin1, true))
            s.text = Ink(PrefUnallocatedColour2);
        if (Set(PrefUnallocatedColour) && passed(PrefUnallocatedMin2, true))
            s.text = Ink(PrefUnallocatedColour);
    }
    // Repeats the highlight rule after the service and customer line colours, so that under this
    // preference the highlight beats them.
    if (PrefHighlightInDespatchPriority && j.highlight && Set(PrefHighlightColour) && !readyOnly)
        s.back = Ink(PrefHighlightColour);
    if (Set(PrefPriorityNoteHighlight) && HasFlag(j, '!'))
        s.back = Ink(PrefPriorityNoteHighlight);
    if (Set(PrefDangerousGoodsColour) && !QString(j.dg).isEmpty())
        s.back = Ink(PrefDangerousGoodsColour);
    if (PrefOverWeightTrigger > 0 && Set(PrefOverWeightColour) && j.wgt >= PrefOverWeightTrigger)
        s.back = Ink(PrefOverWeightColour);
    // Minutes become a fraction of a day by dividing by 1440: a preference of 30 adds about
    // 0.0208. The rule stops applying once time_p is set.
    if (Set(PrefLatePickupColour) && j.time > 0 && j.time_p == 0 && now > j.time + PrefLatePUDefault / 1440.0)
        s.back = Ink(PrefLatePickupColour);
    if (Set(PrefLateDeliveryColour) && now > j.time + (j.timesup + j.delay) / 1440.0)
        s.back = Ink(PrefLateDeliveryColour);
    if (logical == 7 && j.time_a > 0)
        s.back = Ink(RgbToColor(0xFF8D0F));
    // Comes after the other background rules, so an unfinished return stays red whatever else is
    // true of the job. openReturn keeps the model from adjusting the ink and the delegate from
    // painting the selection colour.
    if ((logical == 23 || logical == 24) && j.rtnJobNo > 0 && !j.rtnJobComplete) {
        s.back = Ink(RgbToColor(0xFF0000));
        s.text = Ink(RgbToColor(0xFFFF00));
        s.openReturn = true;
        s.bold = true;
    }
    // Goes by the position on the grid, which is why both column numbers are passed in: grid
    // column 5 is logical 5 with PrefManShowSMSandOwnNumber on and logical 6 with it off. White
    // counts as no colour.
    if (gridColumn == 5 && j.colour != RgbToColor(0xFFFFFF)) {
        s.bold = true;
        s.text = Ink(j.colour);
    }
    return s;
}

// ---------------------------------------------------------------- model

TAvailableJobsModel::TAvailableJobsModel(TManifestBuilderLists &lists, QObject *parent)
    : TManifestJobsModel(20, parent), m_lists(lists)
{
}

int TAvailableJobsModel::JobCount() const { return int(m_lists.visibleManifestJobs.size()); }

int TAvailableJobsModel::ColumnCount() const { return AvailableColumnCount(); }

QString TAvailableJobsModel::ColumnCaption(int section) const
{
    return AvailableColumnCaption(LogicalAvailableColumn(section));
}

const TListJob *TAvailableJobsModel::JobAt(int row) const
{
    // The sign is tested before the cast, as a negative row would become a huge size_t. The
    // pointer is borrowed from the list's entry, so it must not be kept across a change of the
    // list.
    return row >= 0 && size_t(row) < m_lists.visibleManifestJobs.size() ? m_lists.visibleManifestJobs[size_t(row)].get()
                                                                        : nullptr;
}

QVariant TAvailableJobsModel::data(const QModelIndex &index, int role) const
{
    const TListJob *job = JobAt(index.row());
    if (!job)
        return QVariant();
    const int logical = LogicalAvailableColumn(index.column());
    switch (role) {
    case Qt::DisplayRole: return AvailableCellText(*job, logical);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case OpenReturnRole: {
        // Depends on the server time at the moment of asking, so a cell can change colour on a
        // repaint although the job has not changed.
        const TAvailableCellStyle s = AvailableCellStyle(*job, logical, index.column(), ServerNow());
        if (role == Qt::BackgroundRole)
            return s.back.isValid() ? QVariant(ThemeListColour(s.back, ThemeTagGrid)) : QVariant();
        if (role == Qt::ForegroundRole) {
            // The site's colour pairs are drawn in an ink that reads on them;
            // an open return keeps its own yellow on red.
            const QColor back = ThemeListColour(s.back.isValid() ? s.back : gridBack, ThemeTagGrid);
            const QColor ink = s.text.isValid() ? s.text : ThemeListColour(gridInk, ThemeTagGrid + 1);
            return s.openReturn ? ink : ReadableText(back, ink);
        }
        if (role == OpenReturnRole)
            return s.openReturn;
        QFont f;
        f.setBold(s.bold);
        return f;
    }
    case FlagsRole: return index.column() == 0 ? QVariant(QString(job->bflags)) : QVariant();
    default: return QVariant();
    }
}

// ---------------------------------------------------------------- painting

void TAvailableJobsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = option.widget ? option.widget->palette() : QApplication::palette();
    const bool selected = option.state & QStyle::State_Selected;
    const bool openReturn = index.data(TAvailableJobsModel::OpenReturnRole).toBool();
    QColor back, text;
    ManifestCellColours(option, index, back, text);
    // An open return keeps its colours under the selection; the outline drawn at the end still
    // marks it as selected.
    if (selected && !openReturn) {
        back = ColorToQColor(RgbToColor(0x3D95FF));
        text = SelectedRowInk(back);
    }
    p->save();
    const QRect cell = option.rect;
    p->fillRect(cell, back);
    const QString flags = index.data(TAvailableJobsModel::FlagsRole).toString();
    if (!flags.isEmpty()) {
        // The diameter is the smaller of the slot's width and the row height less 4: a row 20 high
        // gives 15 in the slot from 1 to 16.
        const int top = cell.top() + 2, h = std::max(4, cell.height() - 4);
        auto ball = [&](int x0, int x1, QColor c) {
            const int d = std::min(x1 - x0, h);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(ThemeMarkColour(c, back));
            p->drawEllipse(QRect(cell.left() + x0, top, d, d));
        };
        if (flags.contains(QLatin1Char('c')))
            ball(1, 16, QColor(40, 170, 60));
        if (flags.contains(QLatin1Char('d')))
            ball(16, 32, QColor(40, 90, 220));
        if (flags.contains(QLatin1Char('a')))
            ball(48, 64, QColor(240, 210, 40));
        // Shares the slot of 'a' and is drawn after it, so a job with both flags shows this
        // marker.
        if (flags.contains(QLatin1Char('y'))) {
            ball(48, 64, QColor(30, 150, 60));
            p->setPen(QPen(Qt::white, 2));
            p->setBrush(Qt::NoBrush);
            p->drawArc(QRect(cell.left() + 51, top + 3, 9, 9), 30 * 16, 240 * 16);
        }
    }
    // Family and size stay those of the view; the model's font lends just its boldness.
    QFont f = option.font;
    if (const QVariant fv = index.data(Qt::FontRole); fv.canConvert<QFont>())
        f.setBold(fv.value<QFont>().bold());
    DrawManifestCellText(p, cell, f, back, text, index.data(Qt::DisplayRole).toString());
    if (selected)
        DrawManifestRowOutline(p, pal, cell, index);
    p->restore();
}

// ---------------------------------------------------------------- the view

void TAvailableJobsView::keyPressEvent(QKeyEvent *e)
{
    // Enter is consumed when there is a callback, so the table does not act on it as well. Focus
    // is taken back afterwards, whatever the callback did with it.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onEnter) {
        onEnter();
        setFocus();
        return;
    }
    QTableView::keyPressEvent(e);
}

void TAvailableJobsView::startDrag(Qt::DropActions)
{
    // Replaces the table's own drag, so the callback has to build and run one. The row is -1 when
    // there is no current cell.
    if (onStartDrag)
        onStartDrag(currentIndex().row());
}

void TAvailableJobsView::dragEnterEvent(QDragEnterEvent *e)
{
    // Within one application Qt hands over the drag's own mime object, so the cast finds a
    // TDragDrop; data from elsewhere gives null and is refused. The drag started in
    // WireCurrentManifest sets fromMAlloc.
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    if (d && d->fromMAlloc)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TAvailableJobsView::dragMoveEvent(QDragMoveEvent *e)
{
    const auto *d = qobject_cast<const TDragDrop *>(e->mimeData());
    if (!d || !d->fromMAlloc) {
        e->ignore();
        return;
    }
    // The row under the cursor becomes the current row when it holds a job.
    const QModelIndex at = indexAt(e->position().toPoint());
    const auto *jobs = static_cast<const TAvailableJobsModel *>(model());
    if (at.isValid() && jobs && jobs->JobAt(at.row()))
        setCurrentIndex(at.siblingAtColumn(0));
    e->acceptProposedAction();
}

void TAvailableJobsView::dropEvent(QDropEvent *e)
{
    if (onDrop)
        onDrop(e->mimeData());
    e->acceptProposedAction();
}

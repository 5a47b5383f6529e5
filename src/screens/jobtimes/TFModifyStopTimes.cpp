/*
 * Shows the arrive and depart times of a job's stops in a grid and sends the ones that were
 * changed. On show each stop is copied twice: displayList takes the edits and backupList keeps the
 * starting values, while the job itself is only read. The model holds no data; it asks the dialog
 * for texts and colours and hands typed text to editValidation. Comparing the two lists by row
 * index gives both the yellow cells and the requests built on Save, so the lists must keep the
 * same order.
 */
#include "screens/jobtimes/TFModifyStopTimes.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/NaturalDateTime.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Col = TFModifyStopTimes::Column;

qint64 MillisOfDay(double t)
{
    // Taking off the whole days leaves the time of day, so 45000.25 gives 21600000. Rounding lets
    // Changed compare two times without floating-point noise.
    return std::llround((t - std::floor(t)) * 86400000.0);
}

bool IsDateColumn(int c)
{
    return c == Col::ColArriveDate || c == Col::ColDepartDate;
}

bool IsTimeColumn(int c)
{
    return c == Col::ColArriveTime || c == Col::ColDepartTime;
}

bool IsArriveColumn(int c)
{
    // Columns outside this group give false, so Changed and editValidation pick SLeave for them
    // and rely on their later date and time tests to leave the stop, address and suburb columns
    // alone.
    return c == Col::ColArriveDate || c == Col::ColArriveTime || c == Col::ColArriveClear;
}

// Typed time text as the reader wants it: digits and the letters a, p and m
// only, with a "0" in front when fewer than four of the first five are digits.
QString CleanTimeText(const QString &text)
{
    QString s = text;
    // Runs from the end so that removing a character does not shift those still to be looked at.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s.at(i);
        if (!c.isDigit() && c != u'a' && c != u'p' && c != u'm')
            s.remove(i, 1);
    }
    // "9:30" has become "930", three digits, and turns into "0930"; "9:30pm" turns into "0930pm";
    // "10:15" has four digits and stays "1015".
    int digits = 0;
    for (qsizetype i = 0; i < s.size() && i < 5; ++i)
        if (s.at(i).isDigit())
            ++digits;
    if (digits < 4)
        s.prepend(QLatin1Char('0'));
    return s;
}

} // namespace

// The grid's model: one row per stop of the display copies.
class TStopTimesModel : public QAbstractTableModel
{
public:
    // The dialog is both the model's parent and its data source, so the plain pointer d needs no
    // ownership of its own.
    explicit TStopTimesModel(TFModifyStopTimes *dialog) : QAbstractTableModel(dialog), d(dialog) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(d->displayList.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Col::ColumnCount; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int c = index.column(), r = index.row();
        switch (role) {
        case Qt::DisplayRole:
            return d->CellText(c, r);
        // The editor opens blank instead of with the old value. Leaving it without typing hands on
        // an empty text, which editValidation ignores, so the time is kept.
        case Qt::EditRole:
            return QString();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
            return d->Changed(c, r) ? QVariant(QColor(Qt::yellow)) : QVariant();
        // Black text goes with the yellow background, so a changed cell stays readable whatever
        // text colour the theme uses.
        case Qt::ForegroundRole:
            return d->Changed(c, r) ? QVariant(QColor(Qt::black)) : QVariant();
        case Qt::ToolTipRole:
            return c == Col::ColArriveClear || c == Col::ColDepartClear ? QStringLiteral("Clear this time") : QVariant();
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        static const char *const titles[] = {"STOP", "ADDRESS", "SUBURB", "ARRIVE\nDATE", "ARRIVE\nTIME",
                                             "CLEAR\nARRIVE", "DEPART\nDATE", "DEPART\nTIME", "CLEAR\nDEPART"};
        // The titles are picked by section number and must stay in the order of the Column values.
        return QString::fromLatin1(titles[section]);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (IsDateColumn(index.column()) || IsTimeColumn(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // The dialog shows its own message for a text it can't read, so true is returned even when
        // the time was not changed.
        d->editValidation(index.column(), index.row(), value.toString());
        return true;
    }
    // Repaints the whole grid, since one edit can alter the text and colour of both the date and
    // the time cell. It needs at least one row; editValidation and ClearTime check their row
    // before calling it.
    void changed() { emit dataChanged(index(0, 0), index(rowCount() - 1, Col::ColumnCount - 1)); }
    // Called once displayList has been rebuilt, so that the view reads the row count and cells
    // again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TFModifyStopTimes *d;
};

namespace {

// Draws the clear icon centred and the dotted outline of a selected date or
// time cell.
class TStopTimesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The normal cell is drawn first; the icon and the outline go on top and would be covered
        // in the other order.
        QStyledItemDelegate::paint(p, option, index);
        const int c = index.column();
        if (c == Col::ColArriveClear || c == Col::ColDepartClear) {
            const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DialogDiscardButton);
            const QRect r(option.rect.center() - QPoint(8, 8), QSize(16, 16));
            icon.paint(p, r);
        }
        if ((option.state & QStyle::State_Selected) && (IsDateColumn(c) || IsTimeColumn(c))) {
            p->save();
            p->setPen(QPen(Qt::blue, 1, Qt::DotLine));
            // drawRect reaches one pixel past the rectangle's width and height, hence 2 off the
            // right and bottom against 1 off the left and top: the outline lies one pixel inside
            // the cell all round.
            p->drawRect(option.rect.adjusted(1, 1, -2, -2));
            p->restore();
        }
    }
};

} // namespace

// The job is kept as a plain pointer and read again on show and on save, so it must not be null
// and must outlive the dialog.
TFModifyStopTimes::TFModifyStopTimes(const TQivJob *job, QWidget *parent) : QDialog(parent), MSTjob(job)
{
    setObjectName(QStringLiteral("FModifyStopTimes"));
    setWindowTitle(QStringLiteral("Modify stop times"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);

    auto *details = new QGroupBox(QStringLiteral("Job Details"), this);
    details->setObjectName(QStringLiteral("JobDetails"));
    auto *grid = new QGridLayout(details);
    auto value = [&](const QString &caption, const char *name, int row, int col) {
        auto *c = new QLabel(caption, details);
        auto *v = new QLabel(details);
        v->setObjectName(QLatin1String(name));
        v->setMinimumWidth(150);
        // Each caption and value pair takes two grid columns: col 3 puts the caption in column 6
        // and the value in column 7.
        grid->addWidget(c, row, col * 2, Qt::AlignRight);
        grid->addWidget(v, row, col * 2 + 1);
        return v;
    };
    jobNo = value(QStringLiteral("Job :"), "jobNo", 0, 0);
    bookDate = value(QStringLiteral("Book date :"), "bookDate", 1, 0);
    customer = value(QStringLiteral("Customer :"), "customer", 0, 1);
    Driver = value(QStringLiteral("Driver :"), "Driver", 1, 1);
    Allocated = value(QStringLiteral("Allocated :"), "Allocated", 0, 2);
    Completed = value(QStringLiteral("Completed :"), "Completed", 1, 2);
    startsub = value(QStringLiteral("Start suburb:"), "startsub", 0, 3);
    finishSub = value(QStringLiteral("Finish suburb:"), "finishSub", 1, 3);
    outer->addWidget(details);

    auto *times = new QGroupBox(QStringLiteral("Modify Times"), this);
    times->setObjectName(QStringLiteral("ModifyTimes"));
    auto *timesBox = new QVBoxLayout(times);
    model = new TStopTimesModel(this);
    modTimeGrid = new QTableView(times);
    modTimeGrid->setObjectName(QStringLiteral("modTimeGrid"));
    modTimeGrid->setModel(model);
    modTimeGrid->setItemDelegate(new TStopTimesDelegate(modTimeGrid));
    modTimeGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    modTimeGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    modTimeGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    modTimeGrid->verticalHeader()->hide();
    modTimeGrid->setTextElideMode(Qt::ElideRight);
    modTimeGrid->setWordWrap(false);
    // One width per column, in Column order; a new column needs an entry here and a title in
    // headerData.
    const int widths[] = {40, 300, 200, 130, 130, 60, 130, 130, 60};
    for (int c = 0; c < ColumnCount; ++c)
        modTimeGrid->setColumnWidth(c, widths[c]);
    QFont bold = modTimeGrid->horizontalHeader()->font();
    bold.setBold(true);
    modTimeGrid->horizontalHeader()->setFont(bold);
    modTimeGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Comes after the bold font is set, as bold headings need more room.
    WidenToHeadings(modTimeGrid);
    // One extra text line is added because several headings are split over two lines.
    modTimeGrid->horizontalHeader()->setMinimumHeight(modTimeGrid->verticalHeader()->defaultSectionSize() + 10 +
                                                      modTimeGrid->fontMetrics().lineSpacing());
    timesBox->addWidget(modTimeGrid, 1);
    auto *discardRow = new QHBoxLayout;
    discardRow->addStretch(1);
    discardBtn = new QPushButton(QStringLiteral("Discard Changes"), times);
    discardBtn->setObjectName(QStringLiteral("discardBtn"));
    discardRow->addWidget(discardBtn);
    timesBox->addLayout(discardRow);
    outer->addWidget(times, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveBtn = new QPushButton(QStringLiteral("Save"), this);
    saveBtn->setObjectName(QStringLiteral("saveBtn"));
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    // Without this, Enter on a focused button in a dialog could press it, and so discard or save
    // the edits.
    for (QPushButton *b : {discardBtn, saveBtn, cancelBtn})
        b->setAutoDefault(false);
    buttons->addWidget(saveBtn);
    buttons->addWidget(cancelBtn);
    outer->addLayout(buttons);

    // Enter moves the focus on, as everywhere in the dialogs.
    auto *fields = new TDialogFields(this);
    fields->setCancelButton(cancelBtn);

    connect(discardBtn, &QPushButton::clicked, this, &TFModifyStopTimes::DiscardClick);
    connect(saveBtn, &QPushButton::clicked, this, &TFModifyStopTimes::SaveClick);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A Clear cell acts as soon as it becomes the current cell, by mouse or by keyboard. Clicking
    // the cell that is already current does nothing; another cell must be chosen first. The
    // connection has to follow setModel, which creates the selection model used here.
    connect(modTimeGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now) {
                if (now.isValid() && (now.column() == ColArriveClear || now.column() == ColDepartClear))
                    ClearTime(now.column(), now.row());
            });
    resize(1276, 684);
    ApplyTheme(this);
}

TFModifyStopTimes::~TFModifyStopTimes() = default;

void TFModifyStopTimes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restore from minimised also arrives here; going on would run FillLists again and throw
    // away the user's edits.
    if (event->spontaneous())
        return;
    const TQivJob &j = *MSTjob;
    jobNo->setText(QString::number(j.book));
    bookDate->setText(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), j.bday));
    customer->setText(j.clno);
    // A driver number or a time of 0 or less means there is none, so the label is left blank.
    Driver->setText(j.driver > 0 ? QString::number(j.driver) : QString());
    Allocated->setText(j.timeA > 0 ? FormatDateTime(QStringLiteral("dd/mm/yyyy HH:nn"), j.timeA) : QString());
    Completed->setText(j.timeC > 0 ? FormatDateTime(QStringLiteral("dd/mm/yyyy HH:nn"), j.timeC) : QString());
    startsub->setText(j.Stops.size() > 0 ? j.Stops[0]->SSuburb : QString());
    finishSub->setText(j.Stops.size() > 1 ? j.Stops[1]->SSuburb : QString());
    FillLists();
    // Every column whole, the last ("CLEAR DEPART") included, once the
    // columns are widened to their headings: the dialog grows by what the
    // grid lacks (its place is laid out once it shows), to the screen's
    // width at most.
    int columns = 0;
    for (int c = 0; c < ColumnCount; ++c)
        columns += modTimeGrid->columnWidth(c);
    // Measured after the base class has handled the show. If the columns need 1180 and the
    // viewport has 1150, the dialog grows by 30, from 1276 to 1306.
    const int lacks = columns - modTimeGrid->viewport()->width();
    if (lacks > 0) {
        const QScreen *on = screen();
        const int wants = width() + lacks;
        resize(on ? std::min(wants, on->availableGeometry().width()) : wants, height());
    }
}

// Makes two separate copies of each stop, so an edit of the shown one can't alter the one it is
// compared with. Running it again drops all edits.
void TFModifyStopTimes::FillLists()
{
    displayList.clear();
    backupList.clear();
    for (const auto &s : MSTjob->Stops) {
        auto shown = std::make_unique<TStop>();
        shown->Assign(*s);
        displayList.push_back(std::move(shown));
        auto kept = std::make_unique<TStop>();
        kept->Assign(*s);
        backupList.push_back(std::move(kept));
    }
    model->reset();
}

QString TFModifyStopTimes::CellText(int column, int row) const
{
    if (row < 0 || row >= int(displayList.size()))
        return {};
    const TStop &s = *displayList[size_t(row)];
    const double arrive = s.SArrive, leave = s.SLeave;
    switch (column) {
    case ColStop:
        // Rows count from 0, while stops are shown, and sent by BuildSave, counting from 1.
        return QString::number(row + 1);
    case ColAddress: {
        // One line in the grid.
        QString line = s.SAddress.simplified();
        return line;
    }
    case ColSuburb:
        return s.SSuburb + QStringLiteral(", ") + QString::number(s.SPostcode);
    case ColArriveDate:
        // A moment of 0 stands for no time, so the date and time cells are both blank after a
        // clear.
        return arrive > 0 ? FormatDateTime(QStringLiteral("dd/mm/yyyy"), arrive) : QString();
    case ColArriveTime:
        return arrive > 0 ? FormatDateTime(QStringLiteral("HH:nn"), arrive) : QString();
    case ColDepartDate:
        return leave > 0 ? FormatDateTime(QStringLiteral("dd/mm/yyyy"), leave) : QString();
    case ColDepartTime:
        return leave > 0 ? FormatDateTime(QStringLiteral("HH:nn"), leave) : QString();
    default:
        return {};
    }
}

bool TFModifyStopTimes::Changed(int column, int row) const
{
    if (row < 0 || row >= int(displayList.size()) || row >= int(backupList.size()))
        return false;
    const TStop &now = *displayList[size_t(row)];
    const TStop &was = *backupList[size_t(row)];
    const double a = IsArriveColumn(column) ? now.SArrive : now.SLeave;
    const double b = IsArriveColumn(column) ? was.SArrive : was.SLeave;
    // Date and time are judged apart: going from 45000.375 to 45000.5 marks only the time cell,
    // and going to 45001.375 only the date cell.
    if (IsDateColumn(column))
        return std::floor(a) != std::floor(b);
    if (IsTimeColumn(column))
        return MillisOfDay(a) != MillisOfDay(b);
    return false;
}

// Writes typed text into the shown copy of a stop. Text that can't be read gives a message and
// leaves the old moment in place.
void TFModifyStopTimes::editValidation(int column, int row, const QString &text)
{
    if (column < 0 || row < 0 || row >= int(displayList.size()) || text.isEmpty())
        return;
    TStop &s = *displayList[size_t(row)];
    // A reference into the stop, so assigning t below changes displayList directly.
    double &t = IsArriveColumn(column) ? s.SArrive : s.SLeave;
    if (IsDateColumn(column)) {
        TDateTime read = 0;
        // A result of 0 is refused as well, since 0 stands for no time. Otherwise only the day is
        // replaced: 45000.375 with a typed day of 45003 becomes 45003.375, and a blank moment
        // becomes midnight of that day.
        if (!ReadNaturalDateTime(text, true, &read) || read == 0)
            ShowErrorMessage(QStringLiteral("Invalid date format please enter a valid format such as DD/MM/YYYY"));
        else
            t = std::floor(read) + (t - std::floor(t));
    } else if (IsTimeColumn(column)) {
        TDateTime read = 0;
        // The text is cleaned first so that "9:30" reaches the reader as "0930". A blank moment
        // takes the reader's result whole, its day included; a set one keeps its own day, so
        // 45000.375 with 12:00 typed becomes 45000.5.
        if (!ReadNaturalDateTime(CleanTimeText(text), true, &read) || read == 0)
            ShowErrorMessage(QStringLiteral("Invalid time format please enter a valid format such as HH:MM"));
        else if (t == 0)
            t = read;
        else
            t = std::floor(t) + (read - std::floor(read));
    }
    model->changed();
}

// Sets the whole moment to 0, which blanks the date and the time together. The kept copy is
// untouched, so Discard Changes can bring it back.
void TFModifyStopTimes::ClearTime(int column, int row)
{
    if (row < 0 || row >= int(displayList.size()))
        return;
    TStop &s = *displayList[size_t(row)];
    (column == ColArriveClear ? s.SArrive : s.SLeave) = 0;
    model->changed();
}

// Rebuilds the shown stops from backupList, which stays as it was, so edits can be made and
// discarded any number of times. Nothing is sent.
void TFModifyStopTimes::DiscardClick()
{
    displayList.clear();
    for (const auto &s : backupList) {
        auto shown = std::make_unique<TStop>();
        shown->Assign(*s);
        displayList.push_back(std::move(shown));
    }
    model->reset();
}

// Writes one "stoptime" element for each changed moment and returns whether there was one. A stop
// with both its arrival and its departure changed gives two elements.
bool TFModifyStopTimes::BuildSave()
{
    bool any = false;
    auto add = [&](size_t i, bool arrive) {
        // The request is started only at the first change, so FQivP's document is left alone when
        // there is nothing to save.
        if (!any)
            FQivP->InitXML(QStringLiteral("qiv"));
        any = true;
        const TStop &s = *displayList[i];
        const double t = arrive ? s.SArrive : s.SLeave;
        pugi::xml_node e = FQivP->xml.document_element().append_child("stoptime");
        SetAttr(e, "command", "stoptime");
        SetAttr(e, "book", IntToAttr(MSTjob->book));
        SetAttr(e, "bday", DateToDayNumberAttr(MSTjob->bday));
        SetAttr(e, "stopno", IntToAttr(qint64(i) + 1));
        SetAttr(e, "stopid", IntToAttr(s.stopid));
        // The attribute is left out altogether for a job without a driver.
        if (MSTjob->driver > 0)
            SetAttr(e, "driver", IntToAttr(MSTjob->driver));
        // A cleared arrival and a cleared departure are written differently, so keep the two cases
        // apart.
        SetAttr(e, "time", t > 0 ? DateTimeToAttr(t) : (arrive ? QStringLiteral("0") : QString()));
        SetAttr(e, "kind", arrive ? "arrivestop" : "leavestop");
        SetAttr(e, "optr", OperatorName);
    };
    for (size_t i = 0; i < displayList.size() && i < backupList.size(); ++i) {
        // An exact comparison works for untouched moments, as both lists were copied from the same
        // stop. It is finer than the grid shows: 09:30:20 retyped as 09:30 looks the same but
        // differs by 20 seconds and is sent.
        if (displayList[i]->SArrive != backupList[i]->SArrive)
            add(i, true);
        if (displayList[i]->SLeave != backupList[i]->SLeave)
            add(i, false);
    }
    return any;
}

void TFModifyStopTimes::SaveClick()
{
    // FQivP is tested first because BuildSave writes into it. With no change to send, the dialog
    // simply closes as accepted.
    if (!FQivP || !BuildSave()) {
        accept();
        return;
    }
    // Saved unless the server refuses a stop time (the answers' STATUS is
    // not read).
    if (const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
        !j) {
        ShowErrorMessage(QStringLiteral("Failed to save the stop times") + QLatin1Char('\r') + j.reason);
        // The dialog stays open with the edits still in displayList, so Save can be pressed again
        // and builds the request anew.
        return;
    }
    accept();
}

void ShowModifyStopTimes(TQivJob *job)
{
    if (!job)
        return;
    // Over the window it is opened from, as the other job dialogs.
    TFModifyStopTimes dialog(job, QApplication::activeWindow());
    // exec() returns only when the dialog has closed, so the local dialog lives long enough; the
    // job must stay alive for that time too. The result is not passed on to the caller.
    dialog.exec();
}

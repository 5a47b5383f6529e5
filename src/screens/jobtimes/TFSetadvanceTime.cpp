/*
 * Lists the unallocated jobs of one service area and moves the requested time of the ticked ones
 * in a single request. A filter change runs updatelist, which rebuilds every row from
 * JobListHandler through Takes, so ticks do not survive it, and updateCountLabel must follow. Each
 * row owns a copy of its job, which sorting and sending read; only SelectItem goes back to the
 * live job. Button2Click turns the ticked rows into job sections, waits for the answer, matches
 * answers to jobs by order and refills the list. The filling flag mutes the tick handler while
 * code rather than the user changes rows.
 */
#include "screens/jobtimes/TFSetadvanceTime.h"

#include <algorithm>

#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LoginValues.h"
#include "core/TFQivP.h"
#include "platform/LoopWait.h"
#include "core/XmlHelpers.h"
#include "core/Themes.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/JobTimeRules.h"
#include "screens/jobtimes/TFSetPickupTimeV2.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QDateEdit>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int JobRole = Qt::UserRole + 1;

// A list row holding its own copy of the job row.
class TAdvanceItem : public QTreeWidgetItem
{
public:
    // Copies the row, so a listed job stays readable whatever happens to the active job list
    // between two refills.
    explicit TAdvanceItem(const TListJob &row) : job(std::make_unique<TListJob>())
    {
        job->Assign(row);
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A tree item shows a checkbox only once it has a check state, so even the unticked state
        // has to be set.
        setCheckState(0, Qt::Unchecked);
        setText(TFSetadvanceTime::ColJob, QString::number(job->book));
        setText(TFSetadvanceTime::ColCustomer, job->client);
        setText(TFSetadvanceTime::ColReqTime, FormatDateTime(QStringLiteral("dd/mm/yyyy HH:nn"), job->time));
        setText(TFSetadvanceTime::ColService, job->rate);
        setText(TFSetadvanceTime::ColTo, job->tosub);
        setText(TFSetadvanceTime::ColFrom, job->fromsub);
        setText(TFSetadvanceTime::ColBooked, FormatDateTime(QStringLiteral("dd/mm/yyyy HH:nn"), job->time_b));
    }
    // Freed with the item, so a pointer got from RowJob is dead after the next updatelist.
    std::unique_ptr<TListJob> job;
};

// The cast holds because updatelist adds only TAdvanceItem rows and sorting puts the same items
// back.
TAdvanceItem *ItemAt(QTreeWidget *list, int i)
{
    return static_cast<TAdvanceItem *>(list->topLevelItem(i));
}

// A time as its column shows it: to the minute.
qint64 ShownMinutes(TDateTime t)
{
    // A TDateTime counts days, so 1440 turns it into minutes. Rounding absorbs floating-point
    // error: 08:00 held as 0.33333 gives 479.995 and becomes 480, where cutting off would give
    // 479.
    return std::llround(t * 1440.0);
}

// Orders two jobs by one column: negative, zero or positive. Text ignores case, and times that
// fall in the same minute count as equal, so the stable sort leaves such rows in their earlier
// order. An unknown column makes all rows equal.
int Compare(const TListJob &a, const TListJob &b, int column)
{
    auto text = [](const QString &x, const QString &y) { return x.compare(y, Qt::CaseInsensitive); };
    // Compared rather than subtracted, as a 64-bit difference might not fit the int that is
    // returned.
    auto num = [](qint64 x, qint64 y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (column) {
    case TFSetadvanceTime::ColJob:
        return num(a.book, b.book);
    case TFSetadvanceTime::ColCustomer:
        return text(a.client, b.client);
    case TFSetadvanceTime::ColReqTime:
        return num(ShownMinutes(a.time), ShownMinutes(b.time));
    case TFSetadvanceTime::ColService:
        return text(a.rate, b.rate);
    case TFSetadvanceTime::ColTo:
        return text(a.tosub, b.tosub);
    case TFSetadvanceTime::ColFrom:
        return text(a.fromsub, b.fromsub);
    case TFSetadvanceTime::ColBooked:
        return num(ShownMinutes(a.time_b), ShownMinutes(b.time_b));
    default:
        return 0;
    }
}

// The trailing space parts the words from the dots Timer1Timer adds. Button2Click stores the
// length of the text shown in ogProgressLblLen, so the two must be changed together.
const QString SendingText = QStringLiteral("Sending changes to server ");
const QString RetrievingText = QStringLiteral("Retrieving server response ");

} // namespace

TFSetadvanceTime::TFSetadvanceTime(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FSetadvanceTime"));
    setWindowTitle(QStringLiteral("Set advance time"));
    setModal(true);
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);

    auto *filters = new QGroupBox(QStringLiteral("Filters"), this);
    filters->setObjectName(QStringLiteral("filterPanel"));
    auto *fg = new QGridLayout(filters);
    auto *note = new QLabel(QStringLiteral("Changing a filter will reset any currently selected jobs"), filters);
    fg->addWidget(note, 0, 0, 1, 4);
    saBox = new QComboBox(filters);
    saBox->setObjectName(QStringLiteral("saBox"));
    saBox->setEditable(false);
    custCode = new QLineEdit(filters);
    custCode->setObjectName(QStringLiteral("custCode"));
    serviceCodeFilter = new QLineEdit(filters);
    serviceCodeFilter->setObjectName(QStringLiteral("serviceCodeFilter"));
    filterByReqDate = new QCheckBox(QStringLiteral("Filter by Req Date :"), filters);
    filterByReqDate->setObjectName(QStringLiteral("filterByReqDate"));
    filterByReqDate->setLayoutDirection(Qt::RightToLeft);
    reqDateFilter = new QDateEdit(filters);
    reqDateFilter->setObjectName(QStringLiteral("reqDateFilter"));
    reqDateFilter->setCalendarPopup(true);
    reqDateFilter->setDisplayFormat(UsaSettings ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    clearFilters = new QPushButton(QStringLiteral("Clear Filters"), filters);
    clearFilters->setObjectName(QStringLiteral("clearFilters"));
    fg->addWidget(new QLabel(QStringLiteral("Service area :"), filters), 1, 0, Qt::AlignRight);
    fg->addWidget(saBox, 1, 1);
    fg->addWidget(new QLabel(QStringLiteral("Customer :"), filters), 2, 0, Qt::AlignRight);
    fg->addWidget(custCode, 2, 1);
    fg->addWidget(new QLabel(QStringLiteral("(F5 Search)"), filters), 2, 2);
    fg->addWidget(new QLabel(QStringLiteral("Service Code :"), filters), 3, 0, Qt::AlignRight);
    fg->addWidget(serviceCodeFilter, 3, 1);
    fg->addWidget(filterByReqDate, 4, 0, Qt::AlignRight);
    fg->addWidget(reqDateFilter, 4, 1);
    fg->addWidget(clearFilters, 4, 3, Qt::AlignRight);
    fg->setColumnStretch(1, 1);
    outer->addWidget(filters);

    auto *hint = new QLabel(
        QStringLiteral("(MultiSelect Enabled using 'Ctrl' and 'Shift', press 'Enter' to toggle selected checkboxes)"), this);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels({QStringLiteral("Job"), QStringLiteral("Customer"), QStringLiteral("Req. Time"),
                                QStringLiteral("Service"), QStringLiteral("To"), QStringLiteral("From"),
                                QStringLiteral("Booked Date")});
    // One width for each entry of Column before ColumnCount; a new column needs a width here, or
    // the loop reads past the array.
    const int widths[] = {80, 85, 110, 60, 120, 120, 110};
    for (int c = 0; c < ColumnCount; ++c)
        ListView1->setColumnWidth(c, widths[c]);
    // Pairs with ColumnSizedByHand in updatelist, which leaves a column alone once the user has
    // sized it.
    WatchColumnSizing(ListView1);
    // Qt's own sorting stays off: the header only reports clicks, and ListView1ColumnClick
    // reorders the rows.
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(false);
    outer->addWidget(ListView1, 1);
    // The list starts empty with no area chosen: it says what fills it.
    listHint = new QLabel(QStringLiteral("Choose a service area to list its jobs"), ListView1->viewport());
    listHint->setObjectName(QStringLiteral("listHint"));
    listHint->setAlignment(Qt::AlignCenter);
    // The label lies over the list's viewport, so without this it would catch the clicks meant for
    // the list.
    listHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No layout manages the hint, so eventFilter places it again whenever the viewport is resized.
    ListView1->viewport()->installEventFilter(this);

    selectedCount = new QLabel(this);
    selectedCount->setObjectName(QStringLiteral("selectedCount"));
    progressLabel = new QLabel(this);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->setMinimumWidth(320);
    progressLabel->hide();
    auto *counts = new QHBoxLayout;
    counts->addWidget(selectedCount);
    counts->addStretch(1);
    counts->addWidget(progressLabel);
    outer->addLayout(counts);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("New time :"), this));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(UsaSettings ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm"));
    bottom->addWidget(DateTimePicker1);
    bottom->addWidget(DateTimePicker2);
    bottom->addStretch(1);
    Button2 = new QPushButton(QStringLiteral("Set"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Select All"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("Deselect All"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then click on Enter instead of letting the key reach keyPressEvent.
    for (QPushButton *b : {clearFilters, Button2, Button3, Button4})
        b->setAutoDefault(false);
    for (QPushButton *b : {Button2, Button3, Button4})
        bottom->addWidget(b);
    outer->addLayout(bottom);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    // FormCreate: empty filters, the named areas, tomorrow 08:00, today's filter date.
    custCode->clear();
    serviceCodeFilter->clear();
    selectedCount->clear();
    // Unnamed slots are skipped, so an entry's position is not its area number; the number travels
    // as item data. With only slots 0 and 2 named, entry 1 stands for area 2.
    for (int area = 0; area < ServiceAreaSlots; ++area)
        if (!ServiceAreaNames[size_t(area)].isEmpty())
            saBox->addItem(ServiceAreaNames[size_t(area)], area);
    // Adding the first entry to an empty combo box makes it current, so the choice has to be taken
    // back for the window to open without an area.
    saBox->setCurrentIndex(-1);
    saBox->setPlaceholderText(QStringLiteral("Choose a service area"));
    UpdateListHint();
    DateTimePicker1->setDate(ToQDate(Today()).addDays(1));
    DateTimePicker2->setTime(QTime(8, 0));
    reqDateFilter->setDate(ToQDate(Today()));
    filterByReqDate->setChecked(false);

    fields = new TDialogFields(this);
    // Enter is handled by the window itself: in the list it ticks.
    fields->setEnterMovesFocus(false);
    // Shared by both text filters: leaving either box rebuilds the list. It returns true because
    // any text is an acceptable filter.
    auto rebuildOnExit = [this] {
        updatelist();
        updateCountLabel();
        return true;
    };
    fields->setExit(custCode, rebuildOnExit);
    fields->setExit(serviceCodeFilter, rebuildOnExit);
    custCode->installEventFilter(this);
    // setText puts the cursor at the end, so its place is saved and restored to let the user type
    // in the middle. setText does not emit textEdited, so the handler does not call itself.
    connect(custCode, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = custCode->cursorPosition();
        custCode->setText(t.toUpper());
        custCode->setCursorPosition(pos);
    });
    connect(serviceCodeFilter, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = serviceCodeFilter->cursorPosition();
        serviceCodeFilter->setText(t.toUpper());
        serviceCodeFilter->setCursorPosition(pos);
    });
    // activated comes only from the user's choice, not from setCurrentIndex, so clearing the area
    // in code does not start a refill. It also comes when the same area is chosen again, which
    // reloads the list.
    connect(saBox, &QComboBox::activated, this, [this] {
        updatelist();
        updateCountLabel();
    });
    connect(filterByReqDate, &QCheckBox::clicked, this, [this] {
        updatelist();
        updateCountLabel();
    });
    // dateChanged comes for dates set in code too; while the date filter is off the date has no
    // effect on the list, so nothing is rebuilt.
    connect(reqDateFilter, &QDateEdit::dateChanged, this, [this] {
        if (filterByReqDate->isChecked()) {
            updatelist();
            updateCountLabel();
        }
    });
    connect(clearFilters, &QPushButton::clicked, this, &TFSetadvanceTime::clearFiltersClick);
    connect(Button2, &QPushButton::clicked, this, &TFSetadvanceTime::Button2Click);
    connect(Button3, &QPushButton::clicked, this, [this] { SetAllTicks(true); });
    connect(Button4, &QPushButton::clicked, this, [this] { SetAllTicks(false); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TFSetadvanceTime::ListView1ColumnClick);
    // Ticks live in column 0. Bulk changes set filling and recount once at the end, instead of
    // once for each row.
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (!filling && column == 0)
            updateCountLabel();
    });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { SelectItem(); });
    connect(Timer1, &QTimer::timeout, this, &TFSetadvanceTime::Timer1Timer);
    resize(729, 974);
    // The theme in force, its jobs list included (a dark window's white list
    // otherwise).
    ApplyTheme(this);
}

TFSetadvanceTime::~TFSetadvanceTime() = default;

// Decides from the row and filter alone, without touching the window. A row must pass every test:
// area, still waiting, customer, date and service.
bool TFSetadvanceTime::Takes(const TListJob &row, const Filter &filter, const std::array<QString, 101> &areaNames)
{
    // The range test comes first because sa indexes the 101 names. Areas are matched by name, not
    // number, so jobs of two areas with the same name are listed together.
    if (row.sa < 0 || row.sa > 100 || areaNames[size_t(row.sa)].compare(filter.areaName, Qt::CaseInsensitive) != 0)
        return false;
    // Only jobs with no time_a and no positive drno are listed.
    if (row.time_a != 0 || row.drno > 0)
        return false;
    // The typed text may be the start of the customer's name or the whole client code, in either
    // case. "ACM" finds a CustName of "Acme Ltd", but a client code only if it is exactly "ACM".
    if (!filter.customer.trimmed().isEmpty()) {
        const QString typed = filter.customer;
        const bool name = row.CustName.str().left(typed.size()).compare(typed, Qt::CaseInsensitive) == 0;
        const bool code = row.client.trimmed().compare(typed, Qt::CaseInsensitive) == 0;
        if (!name && !code)
            return false;
    }
    // The whole part of a TDateTime is the day, so 46000.25 and 46000.90 are the same date
    // whatever their times.
    if (filter.byDate && std::floor(row.time) != std::floor(filter.date))
        return false;
    if (!filter.service.trimmed().isEmpty() &&
        filter.service.trimmed().compare(row.rate.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    return true;
}

// Snapshots the filter boxes once for a whole refill. The date is filled in even when byDate is
// off, and Takes then ignores it.
TFSetadvanceTime::Filter TFSetadvanceTime::CurrentFilter() const
{
    Filter f;
    f.areaName = saBox->currentText();
    f.customer = custCode->text();
    f.service = serviceCodeFilter->text();
    f.byDate = filterByReqDate->isChecked();
    f.date = FromQDate(reqDateFilter->date());
    return f;
}

// Returns null for a row outside the list, including the -1 that SelectItem passes when there is
// no current item. The job still belongs to its row.
const TListJob *TFSetadvanceTime::RowJob(int row) const
{
    auto *item = row >= 0 && row < ListView1->topLevelItemCount() ? ItemAt(ListView1, row) : nullptr;
    return item ? item->job.get() : nullptr;
}

// Gives -1 when no entry is chosen or the entry does not exist.
int TFSetadvanceTime::AreaOfEntry(int entry) const
{
    return entry >= 0 && entry < saBox->count() ? saBox->itemData(entry).toInt() : -1;
}

// Empties the list before any check, so without a chosen area, or without a job list, it stays
// empty rather than showing rows of an earlier filter. The count label is left to the caller.
void TFSetadvanceTime::updatelist()
{
    filling = true;
    ListView1->clear();
    filling = false;
    UpdateListHint();
    if (saBox->currentIndex() < 0) {
        ShowErrorMessage(QStringLiteral("Please select a sevice area"));
        saBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!JobListHandler)
        return;
    const Filter f = CurrentFilter();
    filling = true;
    // The active list can hold empty slots, so each row is tested before it is used.
    for (const auto &row : JobListHandler->_activeJobList)
        if (row && Takes(*row, f, ServiceAreaNames))
            ListView1->addTopLevelItem(new TAdvanceItem(*row));
    filling = false;
    // Every text whole (the design widths cut the requested time
    // "13/12/2026 0..."), until the despatcher sizes the column.
    for (int c = ColCustomer; c < ColumnCount; ++c)
        if (!ColumnSizedByHand(ListView1, c))
            WidenToCells(ListView1, c, 240);
    // The window grows by what the list lacks for its columns, to the
    // screen's width at most.
    int columns = 0;
    for (int c = 0; c < ColumnCount; ++c)
        columns += ListView1->columnWidth(c);
    // With columns adding up to 800 and a viewport of 700, the window needs 100 more. Before the
    // window is shown the viewport has no settled width, so growth waits for a visible window.
    const int lacks = columns - ListView1->viewport()->width();
    if (lacks > 0 && isVisible()) {
        const QScreen *on = screen();
        const int wants = width() + lacks;
        // resize sets the width without the frame, so the frame's share is taken off the screen's:
        // 1920 available with 16 of frame allows at most 1904.
        resize(on ? std::min(wants, on->availableGeometry().width() - (frameGeometry().width() - width())) : wants,
               height());
    }
    UpdateListHint();
}

// Counts afresh from the rows, so it is right after any mix of refills and ticks; 2 ticks in 15
// rows read "Selected 2 of 15".
void TFSetadvanceTime::updateCountLabel()
{
    int ticked = 0;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++ticked;
    selectedCount->setText(QStringLiteral("Selected %1 of %2").arg(ticked).arg(ListView1->topLevelItemCount()));
}

// Touches the listed rows only; jobs the filter left out have no tick to set.
void TFSetadvanceTime::SetAllTicks(bool on)
{
    filling = true;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        ListView1->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    filling = false;
    updateCountLabel();
}

// Makes the highlighted rows agree instead of flipping each one. With three highlighted and two
// ticked, Enter ticks all three, and a second Enter unticks them. Highlighting alone does not mark
// a job for sending; only the tick does.
void TFSetadvanceTime::ToggleSelected()
{
    const QList<QTreeWidgetItem *> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    const bool allTicked = std::all_of(selected.begin(), selected.end(),
                                       [](QTreeWidgetItem *i) { return i->checkState(0) == Qt::Checked; });
    filling = true;
    for (QTreeWidgetItem *i : selected)
        i->setCheckState(0, allTicked ? Qt::Unchecked : Qt::Checked);
    filling = false;
    updateCountLabel();
}

// Enter ticks rows when the list has the focus and otherwise moves to the next box. It is not
// passed to QDialog, whose own handling could press a default button; other keys, such as Escape,
// still are.
void TFSetadvanceTime::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ListView1->hasFocus())
            ToggleSelected();
        else
            fields->focusNext();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Gives the hint three text lines, a third of the way down the free height: a viewport of 600 with
// 20-pixel lines gives a height of 60 at 180 from the top. A viewport lower than the hint puts it
// at 0. It must run after each change of area or rows, as visibility depends on both.
void TFSetadvanceTime::UpdateListHint()
{
    const QWidget *vp = ListView1->viewport();
    const int h = 3 * listHint->fontMetrics().height();
    listHint->setGeometry(0, std::max(0, (vp->height() - h) / 3), vp->width(), h);
    listHint->setVisible(saBox->currentIndex() < 0 && ListView1->topLevelItemCount() == 0);
}

bool TFSetadvanceTime::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed and still goes on to the viewport.
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize)
        UpdateListHint();
    // F5 is consumed whether or not a customer was picked. A pick moves the focus on, and leaving
    // the box is what refills the list for the new customer.
    if (watched == custCode && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (ScreenServices.SearchCustomer(custCode, custID, custName, 117))
            fields->focusNext();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the current row's job in the despatch window. ShowJob gets the live job, not the row's
// copy, so it is looked up by book and bday; a job that has since gone shows nothing.
void TFSetadvanceTime::SelectItem()
{
    const TListJob *copy = RowJob(ListView1->indexOfTopLevelItem(ListView1->currentItem()));
    if (!copy || !JobListHandler || !FQivDespatch)
        return;
    // The live row, when it still exists.
    if (TListJob *live = JobListHandler->GetJob(copy->book, copy->bday))
        FQivDespatch->ShowJob(live, false, false);
}

// A second click on the same column reverses the order, while a new column keeps the direction in
// force. Ascending starts false and the last column starts as Job, so a first click on Job sorts
// upwards and a first click on Customer sorts downwards.
void TFSetadvanceTime::ListView1ColumnClick(int column)
{
    if (column == lastSortedColumn)
        Ascending = !Ascending;
    else
        lastSortedColumn = column;
    filling = true;
    std::vector<QTreeWidgetItem *> items;
    // Taking an item out does not delete it, so ticks and job copies survive the sort. Until they
    // are added back the items belong to nobody but this function, so it must not return in
    // between.
    while (ListView1->topLevelItemCount() > 0)
        items.push_back(ListView1->takeTopLevelItem(0));
    // Both directions use a strict comparison, as the sort requires: equal rows are never before
    // one another and keep their order. Negating the ascending result instead would break that.
    std::stable_sort(items.begin(), items.end(), [this, column](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const int c = Compare(*static_cast<TAdvanceItem *>(a)->job, *static_cast<TAdvanceItem *>(b)->job, column);
        return Ascending ? c < 0 : c > 0;
    });
    for (QTreeWidgetItem *i : items)
        ListView1->addTopLevelItem(i);
    filling = false;
}

void TFSetadvanceTime::clearFiltersClick()
{
    custCode->clear();
    selectedCount->clear();
    serviceCodeFilter->clear();
    if (filterByReqDate->isChecked()) {
        // setChecked does not emit clicked, so the refill has to be called here. It runs while the
        // area is still chosen, since updatelist lists nothing without one.
        filterByReqDate->setChecked(false);
        updatelist();
        updateCountLabel();
    }
    reqDateFilter->blockSignals(true);
    reqDateFilter->setDate(ToQDate(Today()));
    reqDateFilter->blockSignals(false);
    saBox->setCurrentIndex(-1);
    UpdateListHint();
}

// Adds a dot for each call, up to four, and the fifth call returns to the bare text. With the
// 26-character sending text, lengths run from 27 to 30, and 31 is cut back to 26.
void TFSetadvanceTime::Timer1Timer()
{
    QString t = progressLabel->text() + QLatin1Char('.');
    if (t.size() - ogProgressLblLen > 4)
        t = t.left(ogProgressLblLen);
    progressLabel->setText(t);
}

// Runs the whole change in one call: check the moment, confirm, build, send, judge, report and
// refill. After the moment is accepted, each way out enables Button2 again, and those past the
// confirmation also hide the progress label; a new early return must do the same.
void TFSetadvanceTime::Button2Click()
{
    double chosen = 0;
    // The one accepted moment goes to every ticked job as its new time.
    if (!PickedMomentAccepted(DateTimePicker1, DateTimePicker2, Button2, &chosen))
        return;
    if (MessageDialog(MsgKind::Confirmation,
                      QStringLiteral("Are you sure you want to update the time to ") +
                          FormatDateTime(QStringLiteral("dd/mm/yyyy HH:nn"), chosen) + QStringLiteral(" ?"),
                      MsgButtons::OkCancel) != MsgResult::Ok) {
        Button2->setEnabled(true);
        return;
    }
    progressLabel->show();
    const int rows = ListView1->topLevelItemCount();
    int ticked = 0;
    // The ticked jobs' numbers in the order sent: the n-th `job` answer is
    // the n-th job's.
    QList<int> books;
    for (int i = 0; i < rows; ++i) {
        progressLabel->setText(QStringLiteral("Checking selected jobs: %1 of %2").arg(i + 1).arg(rows));
        // Without FQivP nothing is counted, so ticked stays 0 and the function returns below
        // before FQivP is dereferenced.
        if (ListView1->topLevelItem(i)->checkState(0) != Qt::Checked || !FQivP)
            continue;
        // The document is started with the first ticked job only, so later jobs join the same
        // request, and a press with no ticks starts none.
        if (ticked++ == 0)
            FQivP->InitXML(QStringLiteral("qiv"));
        const TListJob &job = *ItemAt(ListView1, i)->job;
        books << job.book;
        pugi::xml_node e = FQivP->xml.document_element().append_child("job");
        SetAttr(e, "command", "setreqtime");
        // The job is identified by book and bday together, the same pair SelectItem looks it up
        // by.
        SetAttr(e, "book", IntToAttr(job.book));
        SetAttr(e, "bday", DayNumberToDateAttr(job.bday));
        SetAttr(e, "newtime", DateTimeToAttr(chosen));
        SetAttr(e, "area", IntToAttr(AreaOfEntry(saBox->currentIndex())));
    }
    if (ticked == 0) {
        ShowErrorMessage(QStringLiteral("Please select at least one job to update"));
        Button2->setEnabled(true);
        progressLabel->hide();
        return;
    }
    progressLabel->setText(SendingText);
    ogProgressLblLen = int(SendingText.size());
    Timer1->start();
    // Taken before sending, because FQivP->xml is read as the answer afterwards, and judging needs
    // to know what was asked.
    const TSentSections sent = RequestSent(FQivP->xml);
    if (!SendForJudgement(*FQivP, sent, QStringLiteral("despatch"))) {
        Timer1->stop();
        // Why: a busy link sent nothing; else the link says what it knows.
        ShowErrorMessage(RefusalText(QStringLiteral("failed to contact server"), FailedRequestReason(FQivP)));
        // The refill also drops the ticks, so another try means choosing the jobs again.
        updatelist();
        updateCountLabel();
        Button2->setEnabled(true);
        progressLabel->hide();
        return;
    }
    Timer1->stop();
    progressLabel->setText(RetrievingText);
    ogProgressLblLen = int(RetrievingText.size());
    // Every ticked job without a successful answer failed, answered or not;
    // each is named with the reason.
    int successful = 0;
    QStringList notSet;
    const QList<TReplyJudgement> each = JudgeEachSection(sent, FQivP->xml, FQivP->xmlActive);
    for (qsizetype i = 0; i < each.size(); ++i) {
        if (each[i])
            ++successful;
        else
            notSet << QStringLiteral("Job %1: %2").arg(books.value(i)).arg(each[i].reason);
        // Moves the dots on by hand for each answered section, as the timer is already stopped.
        if (each[i].node || each[i].ok)
            Timer1Timer();
    }
    // Counted from the ticks, not from the judgements: 5 ticked and 3 successful gives 2 failed
    // even if fewer than 5 sections were judged.
    const int failed = ticked - successful;
    // Holds the progress text for two seconds in a local event loop, so the window keeps painting,
    // which a plain sleep would prevent.
    QEventLoop pause;
    QTimer::singleShot(2000, &pause, &QEventLoop::quit);
    {
        // What closes meanwhile goes once this returns.
        const TLoopWait waiting;
        pause.exec();
    }
    MessageDialog(MsgKind::Confirmation,
                  RefusalText(QStringLiteral("Jobs updated, %1 successful, %2 failed.").arg(successful).arg(failed),
                              notSet.join(QStringLiteral("\r\n"))),
                  MsgButtons::Ok);
    // Rebuilt from the active job list as it stands now, so the rows show the times held there and
    // start unticked.
    updatelist();
    updateCountLabel();
    Button2->setEnabled(true);
    progressLabel->hide();
}

// Returns only when the dialog is closed. The dialog lives on the stack, so its filters and ticks
// are gone by the next call.
void ShowSetAdvanceTime()
{
    TFSetadvanceTime dialog;
    dialog.move(0, 0);
    dialog.exec();
}

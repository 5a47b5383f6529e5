/*
 * Runs the recommendation window: job and driver searches shown in three tabbed grids, from which
 * a job can be opened or allocated and a driver selected. The entry routines at the end are
 * registered with ScreenServices; they store the chosen job or driver, fill the labels and start
 * the search. Each search passes the live job rows or roster to RecommendSearch and puts the
 * returned keys in a model, which finds the record again whenever a cell is drawn. A job list
 * observer removes jobs that have gone, so the results and the job waiting for allocation stay in
 * step with the list.
 */
#include "screens/recommend/TFRecommend.h"
#include "platform/WindowShowing.h"

#include "commands/DespatchCommands.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Key of the job that the Job Search and Vacant Drivers pages search from. It lives outside the
// window, so a job chosen while no window is open is used by the next one. Row() is asked afresh
// before each search and may give null.
TJobKey recommendJob;
// The one open window, or null. QPointer also clears itself when the window is destroyed, so the
// entry routines can test it at any time.
QPointer<TFRecommend> FRecommend;

namespace {

QString RecommendKey() { return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\Recommend"); }

// The pointers still belong to the handler's list, so the vector is meant for one search and must
// not be kept. It is empty when there is no handler.
std::vector<TdriverDetails *> RosterDrivers()
{
    std::vector<TdriverDetails *> out;
    if (!DriverListHandler)
        return out;
    out.reserve(DriverListHandler->driverList.size());
    for (const auto &d : DriverListHandler->driverList)
        out.push_back(d.get());
    return out;
}

const TRecommendRows &ActiveRows()
{
    // Static, because the function returns a reference and needs something that outlives the call
    // when there is no handler.
    static const TRecommendRows empty;
    return JobListHandler ? JobListHandler->_activeJobList : empty;
}

QLabel *AddLabel(QFormLayout *form, const QString &caption)
{
    // The form must already be set on a widget, because the label takes that widget as its parent.
    // The text can be selected so that numbers and addresses can be copied.
    auto *l = new QLabel(form->parentWidget());
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, l);
    return l;
}

QSpinBox *MakeSpin(QWidget *parent, int value)
{
    auto *s = new QSpinBox(parent);
    // Set before the value: a spin box clamps to its range, so a distance read from the registry
    // later also ends up within 1 to 100.
    s->setRange(1, 100);
    s->setValue(value);
    return s;
}

void SetWidths(QTableView *view, std::initializer_list<int> widths)
{
    int c = 0;
    for (int w : widths)
        view->setColumnWidth(c++, w);
}

} // namespace


// ---- models ----

QVariant TRecommendJobModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= results.size())
        return {};
    const TJobMatch &m = results[index.row()];
    // The match holds only a key, so the job is looked up for each cell. Edits to the job show at
    // the next repaint, and a job that has gone gives blank cells; only the distance dates from
    // the search.
    const TListJob *j = JobListHandler ? JobListHandler->GetJob(m.book, m.bday) : nullptr;
    if (!j)
        return {};
    switch (index.column()) {
    case 0: return RecommendJobTimeText(*j, ServerNow());
    case 1: return RecommendJobNumberText(*j);
    case 2: return QString(j->rate);
    case 3: return QString(j->fromsub);
    case 4: return QString(j->tosub);
    case 5: return QString::number(m.dist);
    }
    return {};
}

QVariant TRecommendJobModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const char *const names[] = {"Time", "Job No", "Serv", "From", "To", "Dist"};
    // The bound must match the number of names, and their order must match the cases in data().
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QString::fromLatin1(names[section]);
    return {};
}

void TRecommendJobModel::Set(const QList<TJobMatch> &list)
{
    // The reset also emits modelReset, which makes the grid widen its columns to the new texts.
    beginResetModel();
    results = list;
    endResetModel();
}

void TRecommendJobModel::Drop(int book, int bday)
{
    // Goes from the end so that a removal does not shift rows still to be checked. Rows are
    // removed singly rather than by a reset, which keeps the selection and scroll position of the
    // others.
    for (int i = int(results.size()) - 1; i >= 0; --i)
        if (results[i].book == book && results[i].bday == bday) {
            beginRemoveRows({}, i, i);
            results.removeAt(i);
            endRemoveRows();
        }
}

QVariant TRecommendDriverModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= results.size())
        return {};
    const TDriverMatch &m = results[index.row()];
    // Looked up by driver number for each cell, as with jobs; a driver without a record shows as a
    // blank row.
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(m.drno) : nullptr;
    if (!d)
        return {};
    switch (index.column()) {
    case 0: return QString(d->despno);
    case 1: return RecommendTimeText(d->drClearTime, ServerNow());
    case 2: return d->drlocation;
    case 3: return QString::number(m.dist);
    }
    return {};
}

QVariant TRecommendDriverModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const char *const names[] = {"Driver", "Time", "Suburb", "Dist"};
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
        return QString::fromLatin1(names[section]);
    return {};
}

void TRecommendDriverModel::Set(const QList<TDriverMatch> &list)
{
    beginResetModel();
    results = list;
    endResetModel();
}

// ---- texts ----

QString RecommendJobNumberText(const TListJob &job)
{
    // The user's own number is used only when the preference is on and the job has one; otherwise
    // the book number is shown.
    if (PrefShowOwnNo && !QString(job.userno).isEmpty())
        return job.userno;
    return QString::number(job.book);
}

QString RecommendAddressText(const QString &name, const QString &addr)
{
    // Name and line break share the first 32 characters and the whole text stops at 63. A
    // 10-character name takes 11 with its break, leaving 52 for the address.
    QString s = (name + QLatin1Char('\n')).left(32);
    s += addr;
    return s.left(63);
}

// ---- window ----

TFRecommend::TFRecommend(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FRecommend"));
    setWindowTitle(QStringLiteral("Recommend Job"));
    BuildComponents();
    VCMaxDist->setValue(30);
    MaxDist->setValue(20);
    currentJob = {};
    AllocateBtn->setEnabled(false);
    ApplyTheme(this);
    TRegistry reg;
    // With no saved position the window is centred over the main window. A saved one is applied
    // later by FormShow.
    if (reg.OpenKeyReadOnly(RecommendKey()) && !reg.ValueExists(QStringLiteral("left")) && FQivDespatch) {
        move(FQivDespatch->geometry().center() - rect().center());
    }
    if (JobListHandler) {
        // The list now holds a raw pointer to this window, so the destructor has to take it back;
        // observing records that there is something to remove.
        JobListHandler->AddJobListHandler(&TFRecommend::JobListObserver, this, false);
        observing = true;
    }
}

TFRecommend::~TFRecommend()
{
    // The handler may already be gone at shutdown, so it is tested again before use.
    if (observing && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFRecommend::JobListObserver, this);
}

// Called by the job list with the window as obj. Action 1 takes one job out of both job grids,
// action 2 empties them. Either way a currentJob that no longer holds is cleared and "Allocate
// Job" disabled, so the button cannot act on a job that has left. Driver results are not touched.
bool TFRecommend::JobListObserver(int action, void *obj, int book, int bday, TListJob *)
{
    auto *w = static_cast<TFRecommend *>(obj);
    if (action == 1) {
        w->matchingJobsModel->Drop(book, bday);
        w->driverJobsModel->Drop(book, bday);
        if (w->currentJob.book == book && w->currentJob.bday == bday) {
            w->currentJob = {};
            w->AllocateBtn->setEnabled(false);
        }
    } else if (action == 2) {
        w->matchingJobsModel->Set({});
        w->driverJobsModel->Set({});
        w->currentJob = {};
        w->AllocateBtn->setEnabled(false);
    }
    return true;
}

// Builds the pages through shared lambdas, each in the order beginPage, fields, model, endPage.
// The signals are connected last, when every widget and model their handlers use exists.
void TFRecommend::BuildComponents()
{
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    pages = new QTabWidget(this);
    pages->setDocumentMode(true);
    top->addWidget(pages);

    // The three pages are alike: a panel of fields 250 wide on the left and
    // the page's grid over its model filling the rest.
    struct Page {
        QWidget *page;
        QWidget *left;
        QFormLayout *form;
    };
    auto beginPage = [this] {
        Page p;
        p.page = new QWidget(pages);
        p.left = new QWidget(p.page);
        p.left->setFixedWidth(250);
        p.form = new QFormLayout(p.left);
        return p;
    };
    auto endPage = [this](const Page &p, QAbstractTableModel *model, std::initializer_list<int> widths,
                          const QString &caption) {
        auto *h = new QHBoxLayout(p.page);
        h->addWidget(p.left);
        auto *grid = new QTableView(p.page);
        // The model goes in before the widths, because a header without columns ignores
        // setColumnWidth.
        grid->setModel(model);
        ApplyGridLook(grid);
        SetWidths(grid, widths);
        // Each column widens to its texts as the results come (a job number,
        // an earlier day's time, a long suburb), until the despatcher sizes it.
        WatchColumnSizing(grid);
        // Runs after every Set(), including one that empties the grid. Columns the user has sized
        // are left alone; the window is then widened if the columns no longer fit.
        connect(model, &QAbstractItemModel::modelReset, grid, [this, grid] {
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (!ColumnSizedByHand(grid, c))
                    WidenToCells(grid, c, 200);
            KeepColumnsInView(grid);
        });
        h->addWidget(grid, 1);
        pages->addTab(p.page, caption);
        return grid;
    };

    // The job the Job Search and Vacant Drivers pages start from, and the
    // page's distance.
    auto jobFields = [](const Page &p, QLabel *&number, QLabel *&date, QLabel *&pickup, QLabel *&pickupAddress,
                        QLabel *&deliver, QLabel *&deliverAddress, QSpinBox *&maxDist, int distance) {
        // The label and spin box pointers are taken by reference, so this fills the members of
        // whichever page calls it.
        number = AddLabel(p.form, QStringLiteral("Job No :"));
        date = AddLabel(p.form, QStringLiteral("Date :"));
        pickup = AddLabel(p.form, QStringLiteral("Pickup :"));
        pickupAddress = AddLabel(p.form, QString());
        deliver = AddLabel(p.form, QStringLiteral("Deliver :"));
        deliverAddress = AddLabel(p.form, QString());
        // A name and address longer than the panel is wide go on over more
        // lines rather than being cut at its edge.
        for (QLabel *address : {pickupAddress, deliverAddress})
            address->setWordWrap(true);
        maxDist = MakeSpin(p.left, distance);
        p.form->addRow(QStringLiteral("Max distance :"), maxDist);
    };

    // Job Search
    {
        const Page p = beginPage();
        QWidget *left = p.left;
        QFormLayout *form = p.form;
        jobFields(p, JobNumber, JobDate, PSuburbName, AddressDetails, DSuburbName, DAddressDetails, MaxDist, 20);
        AutoPUSearch = new QCheckBox(QStringLiteral("Automatic PU Search"), left);
        AutoDELSearch = new QCheckBox(QStringLiteral("Automatic DEL Search"), left);
        form->addRow(AutoPUSearch);
        form->addRow(AutoDELSearch);
        Button2 = new QPushButton(QStringLiteral("Jobs Near PU"), left);
        Button1 = new QPushButton(QStringLiteral("Jobs Near DEL"), left);
        form->addRow(Button2);
        form->addRow(Button1);
        matchingJobsModel = new TRecommendJobModel(this);
        MatchingJobs = endPage(p, matchingJobsModel, {74, 48, 51, 101, 99, 42}, QStringLiteral("Job Search"));
    }
    // Driver Search
    {
        const Page p = beginPage();
        QWidget *left = p.left;
        QFormLayout *form = p.form;
        DespatchNumber = AddLabel(form, QStringLiteral("Despatch No :"));
        DriverNumber = AddLabel(form, QStringLiteral("Driver No :"));
        DriverName = AddLabel(form, QStringLiteral("Name :"));
        DriverMobile = AddLabel(form, QStringLiteral("Mobile :"));
        DriverPhone = AddLabel(form, QStringLiteral("Phone :"));
        DriverMake = AddLabel(form, QStringLiteral("Make :"));
        DriverModel = AddLabel(form, QStringLiteral("Model :"));
        DriverEquipment = AddLabel(form, QStringLiteral("Equipment :"));
        DriverComms = AddLabel(form, QStringLiteral("Comms :"));
        DriverType = AddLabel(form, QStringLiteral("Type :"));
        LastSuburb = AddLabel(form, QStringLiteral("Last Suburb :"));
        DriverMaxDist = MakeSpin(left, 10);
        form->addRow(QStringLiteral("Max distance :"), DriverMaxDist);
        AllocateBtn = new QPushButton(QStringLiteral("Allocate Job"), left);
        form->addRow(AllocateBtn);
        driverJobsModel = new TRecommendJobModel(this);
        DriverJobList = endPage(p, driverJobsModel, {78, 48, 58, 101, 88, 40}, QStringLiteral("Driver Search"));
    }
    // Vacant Drivers
    {
        const Page p = beginPage();
        jobFields(p, VCJobNumber, VCJobDate, VCPSuburbName, VCAddressDetails, VCDSuburbName, VCDAddressDetails,
                  VCMaxDist, 30);
        vacantOnly = new QCheckBox(QStringLiteral("Only Show Vacant Drivers"), p.left);
        p.form->addRow(vacantOnly);
        driversModel = new TRecommendDriverModel(this);
        matchingDrivers = endPage(p, driversModel, {74, 146, 140, 69}, QStringLiteral("Vacant Drivers"));
    }
    resize(720, 380);

    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(AllocateBtn, &QPushButton::clicked, this, [this] { AllocateBtnClick(); });
    // The two automatic searches exclude each other. Unticking the other box fires its own handler
    // with on false, which does nothing, so the pair cannot loop; both may be off.
    connect(AutoPUSearch, &QCheckBox::toggled, this, [this](bool on) {
        if (on && AutoDELSearch->isChecked())
            AutoDELSearch->setChecked(false);
    });
    connect(AutoDELSearch, &QCheckBox::toggled, this, [this](bool on) {
        if (on && AutoPUSearch->isChecked())
            AutoPUSearch->setChecked(false);
    });
    // Ticking and unticking both search again, so the grid follows the box. The distance boxes
    // have no such connection: a new distance counts from the next search.
    connect(vacantOnly, &QCheckBox::toggled, this, [this] { CheckMatchingDrivers(); });
    connect(MatchingJobs, &QTableView::clicked, this, [this](const QModelIndex &i) { MatchingJobsClick(i.row()); });
    connect(DriverJobList, &QTableView::clicked, this, [this](const QModelIndex &i) { DriverJobListClick(i.row()); });
    connect(matchingDrivers, &QTableView::clicked, this,
            [this](const QModelIndex &i) { matchingDriversClick(i.row()); });
}

int TFRecommend::ActiveTab() const { return pages->currentIndex(); }

// Widens the window by what the grid's columns lack, within the screen. With columns 500 wide in a
// viewport of 440, a 720 window becomes 780.
void TFRecommend::KeepColumnsInView(QTableView *grid)
{
    // The pages are laid out alike (the panel of fields, the grid filling the
    // rest), but only the page shown is kept at the window's size: its grid
    // tells the room every grid has.
    if (QLayout *l = layout())
        l->activate();
    // The grid passed in may sit on a hidden page whose size is out of date, so it serves only
    // when the shown page has no grid.
    const QTableView *shown = pages->currentWidget() ? pages->currentWidget()->findChild<QTableView *>() : nullptr;
    const int room = (shown ? shown : grid)->viewport()->width();
    const int short_ = grid->horizontalHeader()->length() - room;
    // Columns that fit change nothing, so the window grows here but never shrinks.
    if (short_ <= 0)
        return;
    QRect g = geometry();
    g.setWidth(g.width() + short_);
    bool whole = true;
    if (const QScreen *on = screen()) {
        // The window's frame stays on the screen with it.
        const QRect screenRoom = on->availableGeometry();
        // geometry() leaves the frame out, so the width of each side border is worked out and kept
        // free within the screen.
        const int leftEdge = geometry().left() - frameGeometry().left();
        const int rightEdge = frameGeometry().right() - geometry().right();
        const int widest = screenRoom.width() - leftEdge - rightEdge;
        if (g.width() > widest) {
            g.setWidth(widest);
            whole = false;
        }
        // The width has already been cut to fit, so moving the right edge in cannot push the left
        // edge off the screen.
        if (g.right() + rightEdge > screenRoom.right())
            g.moveRight(screenRoom.right() - rightEdge);
        if (g.left() - leftEdge < screenRoom.left())
            g.moveLeft(screenRoom.left() + leftEdge);
    }
    setGeometry(g);
    if (QLayout *l = layout())
        l->activate();
    // A screen too narrow for them all: the columns past the edge are
    // scrolled to.
    if (!whole)
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TFRecommend::ClearJobResults()
{
    matchingJobsModel->Set({});
    driverJobsModel->Set({});
}

// Shows a job's details and drops the results of the previous one. On the Vacant Drivers page it
// stays there; from either other page it goes to Job Search. It does not search: RecommendForJob
// does that afterwards.
void TFRecommend::LoadJob(const TListJob &job)
{
    const QString number = RecommendJobNumberText(job);
    const QString date = DateText(DayNumberToDate(job.bday));
    const QString pAddr = RecommendAddressText(job.fname, job.faddr);
    const QString dAddr = RecommendAddressText(job.tname, job.taddr);
    if (ActiveTab() == VacantDriversTab) {
        VCJobNumber->setText(number);
        VCJobDate->setText(date);
        VCPSuburbName->setText(job.fromsub);
        VCAddressDetails->setText(pAddr);
        VCDSuburbName->setText(job.tosub);
        VCDAddressDetails->setText(dAddr);
        driversModel->Set({});
        currentJob = {};
        return;
    }
    pages->setCurrentIndex(JobSearchTab);
    JobNumber->setText(number);
    JobDate->setText(date);
    PSuburbName->setText(job.fromsub);
    AddressDetails->setText(pAddr);
    DSuburbName->setText(job.tosub);
    DAddressDetails->setText(dAddr);
    // No driver is chosen any more, so the driver's job list and the allocation that relied on it
    // are reset with it.
    currentDriver = -1;
    currentJob = {};
    ClearJobResults();
    AllocateBtn->setEnabled(false);
}

// Shows a driver and keeps the values the job search needs, then clears old results.
// RecommendForDriver calls Button4Click next to fill the grid.
void TFRecommend::LoadDriver(int drno)
{
    TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr;
    if (!d)
        return; // no record: the "Driver Search" tab stays as it is
    pages->setCurrentIndex(DriverSearchTab);
    currentDriver = drno;
    DespatchNumber->setText(d->despno);
    DriverNumber->setText(QString::number(d->drNumber));
    DriverName->setText(d->drname);
    DriverMobile->setText(d->drmobile);
    DriverPhone->setText(d->drphone);
    DriverMake->setText(d->drmake);
    DriverModel->setText(d->drmodel);
    DriverEquipment->setText(d->drequip);
    DriverComms->setText(d->drcomm);
    DriverType->setText(d->drclass);
    LastSuburb->setText(d->drfromsub);
    // Copied from the record, so the search uses the same suburb and position that were loaded
    // here, even if the driver moves on meanwhile.
    lastsubno = d->drfromsubno;
    lastlat = d->drlat;
    lastlon = d->drlong;
    lastcompany = 0;
    ClearJobResults();
    // The job picked earlier was meant for the previous driver, so a new click in the list is
    // needed before allocating.
    currentJob = {};
    AllocateBtn->setEnabled(false);
}

void TFRecommend::JobSearch(bool pickUp)
{
    // The search starts from recommendJob, not from the label texts, so the job's current suburbs
    // are used.
    const TListJob *r = recommendJob.Row();
    if (!r)
        return; // no job, or the job has gone
    matchingJobsModel->Set(JobsNearJob(ActiveRows(), *r, pickUp, MaxDist->value(), PrefReccomendLatLon, Now(),
                                       distances));
}

void TFRecommend::Button2Click() { JobSearch(true); }
void TFRecommend::Button1Click() { JobSearch(false); }

// Needs the suburb and position set by LoadDriver. A suburb of 0 means there is nothing to measure
// from, and the grid stays as LoadDriver left it, empty.
void TFRecommend::Button4Click()
{
    if (lastsubno == 0)
        return;
    driverJobsModel->Set(JobsNearDriver(ActiveRows(), lastsubno, lastlat, lastlon, DriverMaxDist->value(),
                                        PrefReccomendLatLon, Now(), distances));
}

// Searches drivers for recommendJob. It runs when the box is toggled, which includes the first
// showing, and when a job is sent to the Vacant Drivers page.
void TFRecommend::CheckMatchingDrivers()
{
    const TListJob *r = recommendJob.Row();
    if (!r)
        return;
    driversModel->Set(DriversNearJob(RosterDrivers(), *r, vacantOnly->isChecked(), VCMaxDist->value(),
                                     PrefReccomendLatLon, Today(), distances));
    matchingDrivers->viewport()->update();
}

void TFRecommend::MatchingJobsClick(int row)
{
    if (row < 0 || row >= matchingJobsModel->results.size())
        return;
    const TJobMatch m = matchingJobsModel->results[row];
    // The job may have left the list since the search, so it is found again by key before it is
    // shown.
    TListJob *j = JobListHandler ? JobListHandler->GetJob(m.book, m.bday) : nullptr;
    if (j && FQivDespatch)
        FQivDespatch->ShowJob(j, false, false);
}

void TFRecommend::DriverJobListClick(int row)
{
    if (row < 0 || row >= driverJobsModel->results.size())
        return;
    // A copy, not a reference: the key is used again after ShowJob, by which time the results may
    // have changed.
    const TJobMatch m = driverJobsModel->results[row];
    TListJob *j = JobListHandler ? JobListHandler->GetJob(m.book, m.bday) : nullptr;
    if (!j)
        return;
    if (FQivDespatch)
        FQivDespatch->ShowJob(j, false, false);
    // Clicking a row is what arms "Allocate Job"; the key is kept rather than the row pointer,
    // which may not last until the press.
    currentJob = {m.book, m.bday};
    AllocateBtn->setEnabled(true);
}

void TFRecommend::matchingDriversClick(int row)
{
    if (row < 0 || row >= driversModel->results.size())
        return;
    ShellServices.SelectDriver(driversModel->results[row].drno);
}

// Allocates the picked job to the loaded driver in up to two steps: preallocate if the job has no
// driver, then confirm. The job is found again by key after each step that may let the list
// change, and the routine stops if it has gone.
void TFRecommend::AllocateBtnClick()
{
    // Disabled before anything else so that a second press cannot start while the question is
    // open. Another click in the job list enables it again.
    AllocateBtn->setEnabled(false);
    TListJob *j = currentJob.Row();
    if (!j)
        return;
    // Both are copied because the window's own values can change while the question is open; the
    // answer must apply to the job and driver it named.
    const TJobKey key = currentJob;
    const int d = currentDriver;
    // With driver 7 loaded, a job preallocated to 12 is refused here. One already preallocated to
    // 7 skips the preallocation below, and one with 0 goes through it.
    if (j->drno > 0 && j->drno != d) {
        ShowErrorMessage(QStringLiteral("This job cannot be allocated to driver %1\ras it is already preallocated to driver %2")
                             .arg(d)
                             .arg(j->drno));
        return;
    }
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to allocate job %1 to driver %2?").arg(j->book).arg(d)))
        return;
    j = key.Row(); // the question pumped events
    if (!j)
        return;
    if (j->drno == 0) {
        // A failed preallocation ends here, with the job's drno unchanged by this routine and no
        // confirmation sent.
        if (!DCPreallocate(d, j))
            return;
        j = key.Row();
        if (!j)
            return;
        // Put on the local row at once, so that DCConfirm is given a job that already carries its
        // driver.
        j->drno = d;
    }
    DCConfirm(j, false);
}

// Restores the saved settings. Each value is optional: one that is missing leaves what the
// constructor set, so a partly filled key does no harm.
void TFRecommend::FormShow()
{
    TRegistry reg;
    if (reg.OpenKey(RecommendKey(), true)) {
        QRect g = geometry();
        if (auto v = reg.TryReadInteger(QStringLiteral("left")))
            g.moveLeft(*v);
        if (auto v = reg.TryReadInteger(QStringLiteral("top")))
            g.moveTop(*v);
        if (auto v = reg.TryReadInteger(QStringLiteral("width")))
            g.setWidth(*v);
        if (auto v = reg.TryReadInteger(QStringLiteral("height")))
            g.setHeight(*v);
        setGeometry(g);
        if (auto v = reg.TryReadInteger(QStringLiteral("MaxDist")))
            MaxDist->setValue(*v);
        // Ticking these boxes only sets them and starts no search; that waits for RecommendForJob.
        if (auto v = reg.TryReadBool(QStringLiteral("AutoPUSearch")))
            AutoPUSearch->setChecked(*v);
        if (auto v = reg.TryReadBool(QStringLiteral("AutoDELSearch")))
            AutoDELSearch->setChecked(*v);
        if (auto v = reg.TryReadInteger(QStringLiteral("DriverMaxDist")))
            DriverMaxDist->setValue(*v);
    }
    vacantOnly->setChecked(true); // runs the drivers search when it was clear
    // Without the preference the box stays ticked and locked, so the search by today's reported
    // positions cannot be chosen.
    vacantOnly->setEnabled(PrefReccomendLatLon);
    AllocateBtn->setEnabled(false);
}

// Writes what FormShow reads back, under the same names. The Vacant Drivers distance and its box
// are not kept: they start at 30 and ticked in each new window.
void TFRecommend::SaveSettings()
{
    TRegistry reg;
    if (!reg.OpenKey(RecommendKey(), true))
        return;
    reg.WriteInteger(QStringLiteral("MaxDist"), MaxDist->value());
    reg.WriteInteger(QStringLiteral("DriverMaxDist"), DriverMaxDist->value());
    // Position and size without the frame, matching the setGeometry in FormShow; saving the
    // frame's position instead would shift the window at each opening.
    const QRect g = geometry();
    reg.WriteInteger(QStringLiteral("top"), g.top());
    reg.WriteInteger(QStringLiteral("left"), g.left());
    reg.WriteInteger(QStringLiteral("width"), g.width());
    reg.WriteInteger(QStringLiteral("height"), g.height());
    reg.WriteBool(QStringLiteral("AutoPUSearch"), AutoPUSearch->isChecked());
    reg.WriteBool(QStringLiteral("AutoDELSearch"), AutoDELSearch->isChecked());
}

void TFRecommend::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Loading the settings then would undo moves and changes made since opening.
    if (!event->spontaneous())
        FormShow();
}

void TFRecommend::closeEvent(QCloseEvent *event)
{
    // Saved while the widgets still exist, since accepting the event leads to deletion.
    SaveSettings();
    event->accept();
    // A closed window goes (deleted on close, once a request it waits for
    // has returned): the next opening makes a new one.
    if (FRecommend == this)
        FRecommend = nullptr;
}

// ---- entry routines ----

void ShowRecommendForm()
{
    if (FRecommend) {
        BringToFront(FRecommend);
        return;
    }
    FRecommend = new TFRecommend(nullptr);
    // Chosen before show(), because showing runs the drivers search and the column fitting
    // measures the page in front.
    FRecommend->pages->setCurrentIndex(TFRecommend::VacantDriversTab);
    FRecommend->show();
}

void RecommendForJob(TListJob *job)
{
    if (!job)
        return;
    // Stored before the window is tested, so a window opened later starts from this job, and
    // before LoadJob, so the searches below already see it.
    recommendJob = {job->book, job->bday};
    TFRecommend *w = FRecommend;
    if (!w)
        return;
    w->LoadJob(*job);
    // Asked only after LoadJob, which may have switched from Driver Search to this page. Without
    // an automatic box ticked the grid stays empty until a button is pressed.
    if (w->ActiveTab() == TFRecommend::JobSearchTab) {
        w->matchingJobsModel->Set({});
        w->MatchingJobs->viewport()->update();
        if (w->AutoPUSearch->isChecked())
            w->Button2Click();
        else if (w->AutoDELSearch->isChecked())
            w->Button1Click();
    }
    if (w->ActiveTab() == TFRecommend::VacantDriversTab) {
        w->driversModel->Set({});
        w->matchingDrivers->viewport()->update();
        w->CheckMatchingDrivers();
    }
}

void RecommendForDriver(int drno)
{
    TFRecommend *w = FRecommend;
    if (!w)
        return;
    // A number without a record leaves the window as it is.
    if (!DriverListHandler || !DriverListHandler->GetDriverDetails(drno))
        return;
    w->LoadDriver(drno);
    // The search must follow LoadDriver, which sets the suburb and position it measures from and
    // clears the old results.
    w->Button4Click();
}

// Has to run before other code calls these hooks; they are how the rest of the program reaches
// this window without including it.
void RegisterRecommendScreen()
{
    ScreenServices.onShowRecommendForm = [] { ShowRecommendForm(); };
    ScreenServices.onRecommendForJob = [](TListJob *job) { RecommendForJob(job); };
    ScreenServices.onRecommendForDriver = [](int drno) { RecommendForDriver(drno); };
}

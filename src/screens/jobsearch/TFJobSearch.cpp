/*
 * Shows a window of search fields over a table of matching jobs. Button1Click() gathers rows from
 * the active jobs, then on request from the last 60 days of dockets, then from the completed jobs,
 * and lets Passes() judge each one. Matches are kept as own copies in jl, where entry i is table
 * row i; sorting, clicking and printing all rely on that. The suburb fields open pop-up searches
 * while typing, and processExits is held false whenever code rather than the user changes a field.
 * Docket requests pump events, so the window can be closed in the middle of a search.
 */
#include "screens/jobsearch/TFJobSearch.h"
#include "platform/WindowShowing.h"

#include "screens/common/DocketSearch.h"

#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/suburbs/TFSuburbSearch.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A QPointer, so it turns null by itself when the window is deleted.
QPointer<TFJobSearch> g_jobSearchWindow;

const char *const kHeaders[] = {"Job No",   "Date",      "Required",  "Cust Job#", "Customer",
                                "Ref",      "Ref",       "Service",   "From Suburb", "To Suburb",
                                "Driver",   "Allocated", "Picked Up", "Completed"};
// One width for each entry of kHeaders, in the same order; Key(), PrintJob() and the 14 columns of
// the table follow that order too.
const int kWidths[] = {47, 56, 98, 74, 69, 73, 79, 56, 104, 103, 64, 64, 64, 64};

bool SearchSameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int CompareText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

template <class T>
int Cmp(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Declared ahead because TieBreak() and CompareCol() call each other.
int CompareCol(const TListJob &a, const TListJob &b, int col);

// Decides between jobs equal in the clicked column. Most columns fall back to the date, the date
// to the job number and the job number to time_b, so the chain ends. Two jobs of one customer on
// one day therefore stand by job number. Column 2 answers 0 and leaves equal jobs in the order
// they had.
int TieBreak(const TListJob &a, const TListJob &b, int col)
{
    switch (col) {
    case 0: return Cmp(a.time_b, b.time_b);
    case 1: return CompareCol(a, b, 0);
    case 2: return 0;
    case 11:
    case 12:
    case 13: return Cmp(a.time_b, b.time_b);
    default: return CompareCol(a, b, 1);
    }
}

int Key(const TListJob &a, const TListJob &b, int col)
{
    switch (col) {
    case 0: return Cmp(a.book, b.book);
    case 1: return Cmp(a.bday, b.bday);
    case 2: return Cmp(a.time, b.time);
    case 3: return CompareText(a.userno, b.userno);
    case 4: return CompareText(a.client, b.client);
    case 5: return CompareText(a.cref1, b.cref1);
    case 6: return CompareText(a.cref2, b.cref2);
    case 7: return CompareText(a.rate, b.rate);
    case 8: return CompareText(a.fromsub, b.fromsub);
    case 9: return CompareText(a.tosub, b.tosub);
    case 10: return Cmp(a.drno, b.drno);
    case 11: return Cmp(a.time_a, b.time_a);
    case 12: return Cmp(a.time_p, b.time_p);
    case 13: return Cmp(a.time_c, b.time_c);
    default: return 0;
    }
}

int CompareCol(const TListJob &a, const TListJob &b, int col)
{
    const int k = Key(a, b, col);
    return k != 0 ? k : TieBreak(a, b, col);
}

} // namespace

std::unique_ptr<TListJob> DocketToListJob(const pugi::xml_node &r)
{
    // The job search reads a docket as every docket reader does.
    return ListJobFromDocket(r);
}

TFJobSearch::TFJobSearch(QWidget *owner)
    : QDialog(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FJobSearch"));
    setWindowTitle(QStringLiteral("Search for a Job In Despatch"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1052, 300);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *options = new QWidget(this);
    options->setObjectName(QStringLiteral("OptionsPanel"));
    options->setFixedHeight(83);
    auto *grid = new QGridLayout(options);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(2);
    auto *heading = new QLabel(QStringLiteral("Search Paramaters"), options);
    heading->setObjectName(QStringLiteral("Label2"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, 0, 1, 4);
    // Puts the label in the given column and the field in the next one. The event filter is what
    // brings Enter, Escape and focus changes of the field to this window.
    auto edit = [&](const char *name, const QString &label, int row, int col) {
        grid->addWidget(new QLabel(label, options), row, col);
        auto *e = new QLineEdit(options);
        e->setObjectName(QLatin1String(name));
        grid->addWidget(e, row, col + 1);
        e->installEventFilter(this);
        return e;
    };
    Edit1 = edit("Edit1", QStringLiteral("Qiv Job # :"), 1, 0);
    Edit5 = edit("Edit5", QStringLiteral("Cust Job # :"), 2, 0);
    Edit6 = edit("Edit6", QStringLiteral("Reference :"), 1, 2);
    Edit7 = edit("Edit7", QStringLiteral("Rate Code :"), 2, 2);
    Edit4 = edit("Edit4", QStringLiteral("Client :"), 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Required :"), options), 2, 4);
    auto *dateRow = new QHBoxLayout;
    reqDate = new QDateEdit(options);
    reqDate->setObjectName(QStringLiteral("reqDate"));
    reqDate->setCalendarPopup(true);
    reqDate->setDisplayFormat(QStringLiteral("d/MM/yyyy"));
    // The blank date (no date filter) is the minimum date shown as " ".
    reqDate->setMinimumDate(QDate(1900, 1, 1));
    reqDate->setSpecialValueText(QStringLiteral(" "));
    reqDate->installEventFilter(this);
    dateRow->addWidget(reqDate, 1);
    ClearDate = new QToolButton(options);
    ClearDate->setObjectName(QStringLiteral("ClearDate"));
    ClearDate->setToolTip(QStringLiteral("clear dates"));
    ClearDate->setText(QStringLiteral("x"));
    dateRow->addWidget(ClearDate);
    grid->addLayout(dateRow, 2, 5);
    Edit2 = edit("Edit2", QStringLiteral("From Suburb :"), 1, 6);
    Edit3 = edit("Edit3", QStringLiteral("To Suburb :"), 2, 6);
    docketSearch = new QCheckBox(QStringLiteral("Include last 60 days of dockets"), options);
    docketSearch->setObjectName(QStringLiteral("docketSearch"));
    grid->addWidget(docketSearch, 1, 8);
    Button1 = new QPushButton(QStringLiteral("Search"), options);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter is handled in keyPressEvent(); an auto-default button in a dialog would answer it as
    // well.
    Button1->setAutoDefault(false);
    grid->addWidget(Button1, 2, 8);
    outer->addWidget(options);
    Panel1 = new QLabel(QStringLiteral("    Matching Jobs"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFont(bold);
    Panel1->setFixedHeight(20);
    outer->addWidget(Panel1);
    // One blank row stands for an empty result; JobListClick() ignores it.
    JobList = new QTableWidget(1, 14, this);
    JobList->setObjectName(QStringLiteral("JobList"));
    JobList->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobList->setSelectionMode(QAbstractItemView::SingleSelection);
    JobList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobList->verticalHeader()->hide();
    JobList->verticalHeader()->setDefaultSectionSize(18);
    JobList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    JobList->horizontalHeader()->setSectionsClickable(true);
    for (int c = 0; c < 14; ++c)
        JobList->setColumnWidth(c, kWidths[c]);
    outer->addWidget(JobList, 1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ClearDate, &QToolButton::clicked, this, [this] { ClearDateClick(); });
    connect(reqDate, &QDateEdit::dateChanged, this, [this] {
        if (processExits)
            reqDateChange();
    });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(Edit3, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
    // cellClicked counts rows from 0, JobListClick() from 1.
    connect(JobList, &QTableWidget::cellClicked, this, [this](int row, int) { JobListClick(row + 1); });
    connect(JobList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) { SortMe(col); });
}

TFJobSearch::~TFJobSearch()
{
    ReleasePopups();
}

// Deleting a pop-up turns its QPointer null, so a second call, as from closeEvent() and then the
// destructor, finds nothing to delete.
void TFJobSearch::ReleasePopups()
{
    if (psubsearch)
        delete psubsearch.data();
    if (dsubsearch)
        delete dsubsearch.data();
}

void TFJobSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at every show and puts the fields back to blank. processExits stays false meanwhile,
// otherwise clearing Edit2 and Edit3 would open their suburb pop-ups through textChanged.
void TFJobSearch::FormShow()
{
    ApplyTheme(this);
    processExits = false;
    reqDate->setDate(reqDate->minimumDate());
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7})
        e->clear();
    pselected.reset();
    dselected.reset();
    jobno = 0;
    QStringList headers;
    for (const char *h : kHeaders)
        headers << QString::fromLatin1(h);
    JobList->setHorizontalHeaderLabels(headers);
    WidenToHeadings(JobList);
    if (PrefShowOwnNo)
        Edit5->setFocus();
    else
        Edit1->setFocus();
    docketSearch->setVisible(EnableDocketSearch);
    processExits = true;
}

void TFJobSearch::closeEvent(QCloseEvent *event)
{
    // The pop-ups go now and not with the window, whose deletion may come later.
    ReleasePopups();
    jl.clear();
    QDialog::closeEvent(event);
    // A closed window goes (deleted on close, once a request it waits for
    // has returned): the next opening makes a new one.
    if (event->isAccepted() && g_jobSearchWindow == this)
        g_jobSearchWindow = nullptr;
}

void TFJobSearch::keyPressEvent(QKeyEvent *event)
{
    // Swallowed on purpose of the event: QDialog would close the window on Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter moves to the next field. In Edit1 it also starts the search: enterpressed has to be
    // set before the focus moves, because the FocusOut that follows runs Edit1Exit(), which
    // searches and resets the flag. If the flag is still set after the move, no such event came
    // and Edit1Exit() is called directly.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (searching)
            return;
        if (focusWidget() == Edit1)
            enterpressed = true;
        focusNextChild();
        // An inactive window moves the focus without telling the field.
        if (enterpressed)
            Edit1Exit();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFJobSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Handled here and reported as consumed, so the key does not reach the field and then the
        // dialog a second time.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
            keyPressEvent(k);
            return true;
        }
        // Down goes into the open pop-up's list. With no pop-up yet, it opens one for the text
        // already in the field, and the key itself travels on.
        if (k->key() == Qt::Key_Down && (watched == Edit2 || watched == Edit3)) {
            QPointer<TFSuburbSearch> &pop = watched == Edit2 ? psubsearch : dsubsearch;
            if (pop && pop->isVisible()) {
                pop->StringGrid->setFocus();
                return true;
            }
            if (!pop) {
                if (watched == Edit2)
                    Edit2Change();
                else
                    Edit3Change();
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == Edit1 || watched == Edit4 || watched == Edit5 || watched == Edit7)
            Edit1Exit();
        else if (watched == Edit2)
            Edit2Exit();
        else if (watched == Edit3)
            Edit3Exit();
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == Edit2)
            Edit2Enter();
        else if (watched == Edit3)
            Edit3Enter();
    } else if (event->type() == QEvent::MouseButtonPress && watched == reqDate) {
        reqDateClick();
    }
    return QDialog::eventFilter(watched, event);
}

// Turns the typed job number into jobno, the value Passes() compares. Text that is no number, such
// as "12a", gives 0, which means no filter, and empties the field; "007" becomes 7. The search
// follows only when Enter was pressed in Edit1.
void TFJobSearch::Edit1Exit()
{
    bool ok = false;
    jobno = Edit1->text().trimmed().toInt(&ok);
    if (!ok)
        jobno = 0;
    {
        const QSignalBlocker block(Edit1);
        Edit1->setText(jobno > 0 ? QString::number(jobno) : QString());
    }
    if (!enterpressed)
        return;
    // Reset before the search, since events pumped during it can bring another focus change back
    // here.
    enterpressed = false;
    Button1Click();
    if (!jl.empty()) {
        ShowResult(*jl.front());
        JobList->selectRow(0);
    }
}

// Serves both suburb fields. The pop-up is made at the first change and reused for later ones, and
// selected follows its current suburb while the user types.
void TFJobSearch::SuburbChange(QLineEdit *edit, QPointer<TFSuburbSearch> &pop, TSuburbPtr &selected)
{
    if (!processExits)
        return;
    if (!pop) {
        pop = new TFSuburbSearch(this);
        pop->RunSearch(edit);
        // The routine holds a reference to the window's own member, so it must not outlive the
        // window; the pop-up is created with this window as parent and is released with it.
        pop->InitSearch(0, true, [this, &selected](QLineEdit *e, const TSuburbPtr &s) {
            if (!e || !s)
                return;
            // The name is written with processExits off, or textChanged would start a new search
            // for the suburb just picked.
            processExits = false;
            e->setText(s->name.str());
            processExits = true;
            selected = s;
        });
    }
    pop->RunSearch(edit);
    if (pop->currentSuburb())
        selected = pop->currentSuburb();
}

void TFJobSearch::Edit2Change()
{
    SuburbChange(Edit2, psubsearch, pselected);
}

void TFJobSearch::Edit3Change()
{
    SuburbChange(Edit3, dsubsearch, dselected);
}

// Only one suburb pop-up is kept: entering one field removes that of the other.
void TFJobSearch::Edit2Enter()
{
    if (dsubsearch)
        delete dsubsearch.data();
}

void TFJobSearch::Edit3Enter()
{
    if (psubsearch)
        delete psubsearch.data();
}

// Settles the field when the focus leaves it. With a pop-up open, its current suburb becomes the
// choice and its full name replaces the typed part. An emptied field drops the choice, so it no
// longer filters. The `to` flag makes a To text without a match disappear, while a From text
// stays.
void TFJobSearch::SuburbExit(QLineEdit *edit, QPointer<TFSuburbSearch> &pop, TSuburbPtr &selected, bool to)
{
    // Focus going into the pop-up's own list is not leaving the field.
    if (pop && pop->isVisible() && pop->StringGrid->hasFocus())
        return;
    if (!edit->text().trimmed().isEmpty()) {
        if (pop) {
            processExits = false;
            const TSuburbPtr s = pop->currentSuburb();
            if (s) {
                selected = s;
                edit->setText(s->name.str());
            } else if (to) {
                edit->clear();
            }
            processExits = true;
        }
    } else {
        selected.reset();
    }
    // Last, because the current suburb is read from the pop-up above.
    if (pop)
        delete pop.data();
}

void TFJobSearch::Edit2Exit()
{
    SuburbExit(Edit2, psubsearch, pselected, false);
}

void TFJobSearch::Edit3Exit()
{
    SuburbExit(Edit3, dsubsearch, dselected, true);
}

void TFJobSearch::reqDateChange()
{
    // A date picked is shown in "d/MM/yyyy"; the minimum stays the blank.
}

void TFJobSearch::reqDateClick()
{
    // A blank date becomes today, so that picking does not start from 1900. The old processExits
    // is put back rather than set to true, which keeps a caller's false in force.
    if (!DateShown()) {
        const bool old = processExits;
        processExits = false;
        reqDate->setDate(QDate::currentDate());
        processExits = old;
    }
}

void TFJobSearch::ClearDateClick()
{
    const bool old = processExits;
    processExits = false;
    reqDate->setDate(reqDate->minimumDate());
    processExits = old;
}

// The minimum date stands for blank, so 1 January 1900 itself cannot be searched for.
bool TFJobSearch::DateShown() const
{
    return reqDate->date() != reqDate->minimumDate();
}

// Every filled-in filter has to match, and a blank one lets the job through. withDate is true for
// the active jobs alone; dockets and completed jobs are listed whatever the required date.
bool TFJobSearch::Passes(const TListJob &job, bool withDate) const
{
    if (jobno > 0 && jobno != job.book)
        return false;
    if (pselected && pselected->code != job.frs)
        return false;
    const QString own = Edit5->text().trimmed();
    if (!own.isEmpty() && !SearchSameText(own, job.userno))
        return false;
    const QString ref = Edit6->text().trimmed();
    // The reference matches by its beginning, ignoring case, in either reference field: "ab1"
    // finds "AB123" but not "XAB1".
    if (!ref.isEmpty() && !SearchSameText(ref, QString(job.cref1).left(ref.length())) &&
        !SearchSameText(ref, QString(job.cref2).left(ref.length())))
        return false;
    // The whole part of a time is its day: a job at 45000.75 matches a date of 45000.0.
    if (withDate && DateShown() && std::floor(job.time) != std::floor(FromQDate(reqDate->date())))
        return false;
    const QString rate = Edit7->text().trimmed();
    if (!rate.isEmpty()) {
        // The code may be the job's rate or one of its extras, which are read from index 1 to 5.
        bool any = SearchSameText(rate, QString(job.rate).trimmed());
        for (int i = 1; i <= 5 && !any; ++i)
            any = SearchSameText(rate, job.extra[i]);
        if (!any)
            return false;
    }
    if (!Edit4->text().trimmed().isEmpty()) {
        const QString text = Edit4->text();
        bool ok = SearchSameText(QString(job.client).trimmed(), text);
        // With customer names preferred, the beginning of the name is enough; the client code has
        // to match whole.
        if (PrefCustomerName && !ok)
            ok = QString(job.CustName).startsWith(text, Qt::CaseInsensitive);
        if (!ok)
            return false;
    }
    if (dselected && dselected->code != job.tos)
        return false;
    return true;
}

// The table grows before printing, as setItem() needs an existing row. The first result fills the
// blank row already there.
void TFJobSearch::AddSearchRow(std::unique_ptr<TListJob> job)
{
    jl.push_back(std::move(job));
    if (JobList->rowCount() < int(jl.size()))
        JobList->setRowCount(int(jl.size()));
    PrintJob(int(jl.size()) - 1, *jl.back());
}

void TFJobSearch::PrintJob(int line, const TListJob &lj)
{
    // A time of 0 means not yet set and prints as blank.
    auto stamp = [](TDateTime t) { return t != 0 ? ShortTimeStampText(t) : QString(); };
    QString driver;
    // The driver cell stays blank for driver number 0, without a driver list, or when the list
    // does not know the number.
    if (lj.drno > 0 && DriverListHandler)
        if (TdriverDetails *d = DriverListHandler->GetDriverDetails(lj.drno))
            driver = QString(d->despno);
    const QStringList cells = {QString::number(lj.book),
                               DayNumberShortText(lj.bday),
                               TimeStampText(lj.time, true),
                               QString(lj.userno),
                               PrefCustomerName ? QString(lj.CustName) : QString(lj.client),
                               QString(lj.cref1),
                               QString(lj.cref2),
                               QString(lj.rate),
                               QString(lj.fromsub),
                               QString(lj.tosub),
                               driver,
                               stamp(lj.time_a),
                               stamp(lj.time_p),
                               stamp(lj.time_c)};
    const QFontMetrics fm(JobList->font());
    for (int c = 0; c < cells.size(); ++c) {
        JobList->setItem(line, c, new QTableWidgetItem(cells.at(c)));
        // The designed widths, widened where a text would be cut.
        const int need = fm.horizontalAdvance(cells.at(c)) + 12;
        // Columns only grow: a text 60 pixels wide needs 72, so a column of 47 becomes 72 and one
        // of 104 stays.
        if (JobList->columnWidth(c) < need)
            JobList->setColumnWidth(c, need);
    }
}

void TFJobSearch::Button1Click()
{
    // Events pumped by the docket requests can bring a second click or Enter here while the first
    // search is still adding rows.
    if (searching)
        return;
    jl.clear();
    JobList->clearContents();
    JobList->setRowCount(1);
    // With no filter the list is just emptied. The date is not among these tests, so a date alone
    // starts no search.
    if (jobno == 0 && !pselected && !dselected && Edit4->text().trimmed().isEmpty() &&
        Edit5->text().trimmed().isEmpty() && Edit6->text().trimmed().isEmpty() && Edit7->text().trimmed().isEmpty())
        return;
    searching = true;
    Button1->setEnabled(false);
    // Tells after the docket requests whether the window still exists.
    QPointer<TFJobSearch> self(this);
    // Results must not point into the handlers' lists, which may change while events run; jl owns
    // its copies.
    auto copyOf = [](const TListJob &row) {
        auto c = std::make_unique<TListJob>();
        c->Assign(row);
        return c;
    };
    // Active jobs (copied now: the docket requests pump events).
    if (JobListHandler)
        for (const auto &row : JobListHandler->_activeJobList)
            if (row && Passes(*row, true))
                AddSearchRow(copyOf(*row));
    bool lost = false;
    QString unread;   // why the dockets could not be read
    // Pages of 30 dockets of the last 60 days.
    if (docketSearch->isChecked() && FQivP) {
        QString why;
        const TDocketSearchEnd end = SearchDockets(
            *FQivP, "d_docday", 30,
            [](pugi::xml_node d) {
                SetAttr(d.append_child("fromkey").append_child("d_fromdate"), "value", DateToAttr(Now() - 60.0));
                SetAttr(d.append_child("tokey").append_child("d_todate"), "value", DateToAttr(Now()));
            },
            [this](const pugi::xml_node &r) {
                std::unique_ptr<TListJob> job = DocketToListJob(r);
                if (job && Passes(*job, false))
                    AddSearchRow(std::move(job));
            },
            [&self] { return !self.isNull(); }, &why);
        // The window is gone, so not even searching may be reset here.
        if (end == TDocketSearchEnd::Gone)
            return;
        // A lost connection also skips the completed jobs below. After a refusal they are still
        // searched, and the message comes in both cases.
        lost = end == TDocketSearchEnd::Lost;
        if (lost || end == TDocketSearchEnd::Refused)
            unread = RefusalText(QStringLiteral("The dockets of the last 60 days could not be read."), why);
    }
    if (!self)
        return;
    if (!lost && JobListHandler)
        for (const auto &row : JobListHandler->_completedJobList)
            if (row && Passes(*row, false))
                AddSearchRow(copyOf(*row));
    searching = false;
    Button1->setEnabled(true);
    // Not a search that found nothing there: said once the rows are listed.
    if (!unread.isEmpty())
        ShowErrorMessage(unread);
}

// An attached onShowResult takes the result over completely. Otherwise the main window shows the
// job and then selects its driver and the job itself.
void TFJobSearch::ShowResult(const TListJob &job)
{
    if (onShowResult) {
        onShowResult(job);
        return;
    }
    if (!FQivDespatch)
        return;
    // ShowJob() takes a pointer it could write through, so it gets a copy and the entry in jl
    // stays as found.
    TListJob copy;
    copy.Assign(job);
    FQivDespatch->ShowJob(&copy, false, false);
    FQivDespatch->SelectDriver(copy.drno);
    FQivDespatch->SelectJob(copy.book, copy.bday);
}

void TFJobSearch::JobListClick(int row)
{
    // Rows count from 1. With no results the blank row arrives as row 1, which is more than the
    // size 0 and is ignored.
    if (row < 1 || row > int(jl.size()))
        return;
    ShowResult(*jl.at(size_t(row - 1)));
}

// Sorts jl itself and prints it again, so a click on a row still finds its job. The order is
// always ascending; a second click on the heading does not reverse it.
void TFJobSearch::SortMe(int col)
{
    if (col < 0 || col > 13)
        return;
    // Stable, so jobs that compare equal keep their order: sorted by Service and then by Required,
    // jobs with the same required time remain in Service order.
    std::stable_sort(jl.begin(), jl.end(), [col](const std::unique_ptr<TListJob> &a, const std::unique_ptr<TListJob> &b) {
        return CompareCol(*a, *b, col) < 0;
    });
    // A row for every result: an item written past the table's last row is lost.
    if (JobList->rowCount() < int(jl.size()))
        JobList->setRowCount(int(jl.size()));
    for (size_t i = 0; i < jl.size(); ++i)
        PrintJob(int(i), *jl[i]);
}

// Keeps to one window: an open one is brought forward with its results, and a new one is made only
// when the pointer is null.
void SearchJobs()
{
    if (!g_jobSearchWindow) {
        g_jobSearchWindow = new TFJobSearch(FQivDespatch);
        g_jobSearchWindow->processExits = true;
    }
    BringToFront(g_jobSearchWindow);
}

// Null while no search window is open.
TFJobSearch *JobSearchWindow()
{
    return g_jobSearchWindow.data();
}

// Connects the search to ScreenServices, so a caller can open it there without knowing this
// window's class.
void RegisterJobSearch()
{
    ScreenServices.onSearchJobs = [] { SearchJobs(); };
}

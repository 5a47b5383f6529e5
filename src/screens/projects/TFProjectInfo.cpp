/*
 * Shows a project's jobs with buttons to act on them, and creates new projects. TFProjectInfo
 * loads the project into a table and, in step with it, a list of job references; TProjectActions
 * holds a pointer to that list and turns the current table row into a job for its buttons. Adding
 * a job sends a request and then reloads the table, so the screen shows what the server holds.
 * TFCreateNewProject first creates the project and then saves its information as a note on the
 * primary job. The functions at the end open these dialogs modally and hook the project info
 * screens into ScreenServices.
 */
#include "screens/projects/TFProjectInfo.h"
#include "screens/projects/TFProjectInfo2.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Any result other than Yes, such as closing the box, counts as no.
bool Yes(const QString &question)
{
    return MessageDialog(MsgKind::Confirmation, question, MsgButtons::YesNo) == MsgResult::Yes;
}

}  // namespace

// The grid takes ownership of the item, and the row must already exist. A column beyond the grid's
// count is ignored before an item is made. The flags leave out editing, so cells can be selected
// but not typed in.
void SetProjectCell(QTableWidget *grid, int row, int column, const QString &text)
{
    if (column >= grid->columnCount())
        return;
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
}

// A time of 0 means the stop has no time yet and is shown as a blank cell.
QString ProjectStopTime(TDateTime t) { return t > 0 ? TimeStampText(t, false) : QString(); }

// ---------------------------------------------------------------------------
// Job action strip

TProjectActions::TProjectActions(QWidget *strip, QTableWidget *grid, const std::vector<TRef> *jobs)
    : QObject(strip), m_grid(grid), m_jobs(jobs)
{
    auto *l = new QVBoxLayout(strip);
    l->setContentsMargins(2, 2, 2, 2);
    // Builds one button, adds it to the strip's column and returns it, so the order of the calls
    // below is the order on screen.
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(strip);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setFixedWidth(34);
        l->addWidget(b);
        return b;
    };
    jobModBtn = button("jobModBtn", QStringLiteral("M"), QStringLiteral("Change Job Fee's"));
    jobTimesBtn = button("jobTimesBtn", QStringLiteral("T"), QStringLiteral("Change Job Times"));
    queryBtn = button("queryBtn", QStringLiteral("Q"), QStringLiteral("Create a query on this job"));
    JobNoteBtn = button("JobNoteBtn", QStringLiteral("N"), QStringLiteral("Add notes to this job"));
    DespatchNoteBtn = button("DespatchNoteBtn", QStringLiteral("D"), QStringLiteral("Despatch Note"));
    l->addStretch(1);
    // Gives the button's top left corner in screen coordinates, which the query and despatch note
    // windows are handed as their position.
    auto at = [](QToolButton *b) { return b->mapToGlobal(QPoint(0, 0)); };
    connect(jobModBtn, &QToolButton::clicked, this, [this] {
        if (TListJob *j = SelectedJob(); j && ScreenServices.ModifyListJob(j, false, false))
            ShowSelected();
    });
    connect(jobTimesBtn, &QToolButton::clicked, this, [this] {
        TListJob *j = SelectedJob();
        // Only needed as arguments for ShowSetTime; their values are not used after the call.
        TDateTime from = 0, to = 0;
        if (j && ScreenServices.ShowSetTime(j, from, to, false))
            ShowSelected();
    });
    connect(queryBtn, &QToolButton::clicked, this, [this, at] {
        TListJob *j = SelectedJob();
        if (!j)
            return;
        const QPoint p = at(queryBtn);
        // This handler owns the full job and frees it when it ends; ShowQueryJob gets only a plain
        // pointer.
        std::unique_ptr<TQivJob> full = j->CreateQivJob();
        ScreenServices.ShowQueryJob(p.x(), p.y(), full.get(), nullptr);
        ShowSelected();
    });
    connect(JobNoteBtn, &QToolButton::clicked, this, [this] {
        TListJob *j = SelectedJob();
        if (!j)
            return;
        // Copied before the note is asked for, so that j is not read again once AddJobNote has
        // returned.
        const int book = j->book, bday = j->bday;
        std::unique_ptr<TNote> note = CommandServices.AddJobNote(book, j->CustName, QString());
        if (!note)
            return;
        // A missing link and a refused note both end in the error message; the job is shown again
        // only once the note is saved.
        if (FQivP && FQivP->AddQivPNote(book, bday, note.get()))
            ShowSelected();
        else
            ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(FQivP)));
    });
    connect(DespatchNoteBtn, &QToolButton::clicked, this, [this, at] {
        if (TListJob *j = SelectedJob()) {
            ScreenServices.EditDespatchNote(at(DespatchNoteBtn), j);
            ShowSelected();
        }
    });
    connect(grid, &QTableWidget::cellClicked, this, [this] { ShowSelected(); });
}

// Row r of the grid stands for entry r of the list. The grid keeps one blank row even without
// jobs, so row 0 can be current while the list is empty, and the size check then gives null. The
// pointer goes stale when the list is refilled, so it is fetched anew for each use.
const TRef *TProjectActions::SelectedRef() const
{
    const int r = m_grid->currentRow();
    return r >= 0 && size_t(r) < m_jobs->size() ? &(*m_jobs)[size_t(r)] : nullptr;
}

// Looked up by number and day on each click rather than stored. Null covers no selected row, no
// job list handler and a job the handler does not find, so callers must check it.
TListJob *TProjectActions::SelectedJob() const
{
    const TRef *ref = SelectedRef();
    return ref && JobListHandler ? JobListHandler->GetJob(ref->book, ref->bday) : nullptr;
}

void TProjectActions::ShowSelected() const
{
    const TRef *ref = SelectedRef();
    if (ref && FQivDespatch)
        FQivDespatch->ShowJob(ref->book, ref->bday, true, false);
}

// Lays the button strip beside a new grid and hands the grid back through the reference. The
// returned actions object belongs to the strip, so the caller must not delete it, and jobs has to
// stay at the same address while the window lives.
TProjectActions *TProjectActions::AddJobGrid(QWidget *window, QVBoxLayout *layout, const std::vector<TRef> *jobs,
                                             bool noTimes, QTableWidget *&grid)
{
    auto *body = new QHBoxLayout;
    auto *strip = new QWidget(window);
    strip->setObjectName(QStringLiteral("modButtons"));
    grid = new QTableWidget(window);
    grid->setObjectName(QStringLiteral("joblist"));
    SetTag(grid, 80);
    // Nine leading columns and two charge columns make 11; the four stop times bring it to 15.
    // LoadJobs tells the two layouts apart by this count, so both places must change together.
    grid->setColumnCount(noTimes ? 11 : 15);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(23);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *actions = new TProjectActions(strip, grid, jobs);
    body->addWidget(strip);
    body->addWidget(grid, 1);
    layout->addLayout(body, 1);
    return actions;
}

// ---------------------------------------------------------------------------
// Project Info

TFProjectInfo::TFProjectInfo(int book, TDateTime bday, QWidget *parent)
    : QDialog(parent), currentBook(book), currentBDay(bday)
{
    setObjectName(QStringLiteral("FProjectInfo"));
    setWindowTitle(QStringLiteral("Project Info"));
    // Read once as the window is built; later loads go by the grid's column count, so a change of
    // the preference does not upset an open window.
    const bool noTimes = PrefRemoveTimesColumnsFromProjectJobs;
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Project Info"), this);
    header->setObjectName(QStringLiteral("HeaderTitle"));
    SetTag(header, 49);
    QFont hf = header->font();
    hf.setPointSize(14);
    hf.setBold(true);
    header->setFont(hf);
    layout->addWidget(header);
    auto *top = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Add New Job"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    top->addWidget(Button1);
    Button2 = new QPushButton(QStringLiteral("Add Existing Job"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    top->addWidget(Button2);
    top->addWidget(new QLabel(QStringLiteral("Job No :"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(90);
    SetTag(Edit1, 53);
    top->addWidget(Edit1);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("Invoice Description"), this));
    InvoiceDescription = new QPlainTextEdit(this);
    InvoiceDescription->setObjectName(QStringLiteral("InvoiceDescription"));
    InvoiceDescription->setFixedHeight(60);
    SetTag(InvoiceDescription, 53);
    top->addWidget(InvoiceDescription, 1);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    top->addWidget(btnApply);
    layout->addLayout(top);
    // The list is still empty here. LoadJobs refills this same member, so the pointer given to the
    // actions stays good.
    actions = TProjectActions::AddJobGrid(this, layout, &jobs, noTimes, joblist);
    const int widths[] = {68, 80, 116, 138, 68, 73};
    // The first six columns have their own widths, and the rest, 5 or 9 depending on the layout,
    // get 80.
    for (int c = 0; c < joblist->columnCount(); ++c)
        joblist->setColumnWidth(c, c < 6 ? widths[c] : 80);
    resize(noTimes ? 1000 : 1322, 420);
    connect(Button1, &QPushButton::clicked, this, &TFProjectInfo::AddNewJobClick);
    connect(Button2, &QPushButton::clicked, this, &TFProjectInfo::AddExistingJobClick);
    connect(btnApply, &QPushButton::clicked, this, &TFProjectInfo::ApplyClick);
    connect(InvoiceDescription, &QPlainTextEdit::textChanged, this, [this] { btnApply->setEnabled(true); });
    ApplyTheme(this);
    InvoiceDescription->clear();
    Edit1->clear();
    // Has to follow the clear above, because a text change enables the button through the
    // connection made earlier.
    btnApply->setEnabled(false);
    // Comes last because it fills widgets that must all exist by now.
    LoadJobs();
}

// Empties the list and the table first, so a missing link or a failed load leaves one blank row
// and no references. projectID and the invoice text are replaced only when the reply brings new
// ones.
void TFProjectInfo::LoadJobs()
{
    jobs.clear();
    const bool noTimes = joblist->columnCount() == 11;
    // The order here must match the order in which cells are written below, including the four
    // optional time columns before the last two.
    QStringList headers{"Job", "Date", "Req Date", "From Sub", "To Sub", "Rate", "Driver", "Truck", "Trailer"};
    if (!noTimes)
        headers << "Arr PU" << "Leave PU" << "Arr DEL" << "Leave DEL";
    headers << "Chg Time" << "Charge";
    joblist->setHorizontalHeaderLabels(headers);
    joblist->clearContents();
    joblist->setRowCount(1);
    if (!FQivP)
        return;
    const TProjectLoad load = LoadProject(*FQivP, currentBook, ProjectDayNumber(currentBDay));
    if (!load.ok)
        return;
    int row = 1;
    for (const TProjectNode &node : load.nodes) {
        if (node.text) {
            InvoiceDescription->setPlainText(node.value);
            // Setting the text has just enabled the button, so it is disabled again: text from the
            // server is not an edit to be saved.
            btnApply->setEnabled(false);
            continue;
        }
        const TProjectJob &j = node.job;
        // One row exists from the start, so the table grows only from the second job on.
        if (row > joblist->rowCount())
            joblist->setRowCount(row);
        // Pushed once for each table row written, which keeps the list index equal to the row
        // index that SelectedRef depends on.
        jobs.push_back(TRef{j.bookNo, j.bday});
        // Each job carries the project's number, and the last one read stays for the add and apply
        // requests.
        projectID = j.projectid;
        const int r = row - 1;
        int c = 0;
        SetProjectCell(joblist, r, c++, j.book);
        SetProjectCell(joblist, r, c++, DayNumberShortText(j.bday));
        // A job without a required day of its own shows its job day in this column.
        SetProjectCell(joblist, r, c++, DayNumberShortText(j.reqday > 0 ? j.reqday : j.bday));
        for (const QString &t : {j.frs, j.tos, j.rate, j.alloc, j.truck, j.trailer})
            SetProjectCell(joblist, r, c++, t);
        if (!noTimes)
            for (TDateTime t : {j.arrivepu, j.leavepu, j.arrivedel, j.leavedel})
                SetProjectCell(joblist, r, c++, ProjectStopTime(t));
        SetProjectCell(joblist, r, c++, MinsToDurationText(j.mins));
        // No fee leaves the cell blank, while a fee of 0 cents is still shown as an amount.
        SetProjectCell(joblist, r, c++, j.hasFee ? MoneyText(Money::FromCents(j.fee)) : QString());
        ++row;
    }
}

// With no jobs listed, the current job is first made a project after a question. Otherwise a
// listed row must be current, and its number and day are used; without one the click does nothing.
// Both paths then go through BookProjectJob and stop if it returns false.
void TFProjectInfo::AddNewJobClick()
{
    if (!FQivP)
        return;
    int book = 0, bday = 0;
    if (jobs.empty()) {
        if (!Yes(QStringLiteral("This job is not currently a project\rAre you sure you want to make it a project job?")))
            return;
        int id = 0;
        QString why;
        if (!CreateProject(*FQivP, currentBook, ProjectDayNumber(currentBDay), id, &why)) {
            ShowErrorMessage(RefusalText(QStringLiteral("Problems adding job %1 to this project").arg(currentBook), why));
            return;
        }
        // Taken over only after the server has accepted the project, so a failed creation leaves
        // the old number. The addjob request below sends it.
        projectID = id;
        book = currentBook;
        bday = ProjectDayNumber(currentBDay);
    } else {
        const int r = joblist->currentRow();
        if (r < 0 || size_t(r) >= jobs.size())
            return;
        book = jobs[size_t(r)].book;
        bday = jobs[size_t(r)].bday;
    }
    if (!ScreenServices.BookProjectJob(book, bday))
        return;
    QString why;
    if (!AddNewProjectJob(*FQivP, book, projectID, bday, &why))
        ShowErrorMessage(RefusalText(QStringLiteral("Problems adding job %1 to this project").arg(book), why));
    // Runs after a failed addition too, so the table shows the server's state either way.
    LoadJobs();
}

// A job number alone may fit several days, so the matching active jobs are settled by questions
// before anything is sent. Empty input is ignored, and text that is not a number is reported and
// cleared.
void TFProjectInfo::AddExistingJobClick()
{
    const QString typed = Edit1->text();
    if (typed.isEmpty() || !FQivP)
        return;
    bool ok = false;
    const int number = typed.trimmed().toInt(&ok);
    if (!ok) {
        ShowErrorMessage(QStringLiteral("Failed to understand job number ") + typed);
        Edit1->clear();
        return;
    }
    // The candidate among the active jobs of that number.
    int candBook = 0, candDay = 0;
    QString candClient;
    bool found = false;
    if (JobListHandler)
        for (const auto &r : JobListHandler->_activeJobList) {
            if (!r || r->book != number)
                continue;
            // The question is about the previous match and comes only when another turns up. With
            // matches on Monday, Tuesday and Wednesday, reaching Tuesday asks about Monday; No
            // moves on to Tuesday, and reaching Wednesday asks about Tuesday, where Yes stops and
            // keeps it. A single or last match is not asked about here, only in the confirmation
            // below.
            if (found && Yes(QStringLiteral("Is it job %1 for the %2?").arg(candBook).arg(DayNumberShortText(candDay))))
                break;
            found = true;
            candBook = r->book;
            candDay = r->bday;
            candClient = r->client;
        }
    // The field is emptied whatever follows; number keeps the value for the message.
    Edit1->clear();
    if (!found) {
        ShowErrorMessage(QStringLiteral("Job %1 is not in the active job list").arg(number));
        return;
    }
    if (!Yes(QStringLiteral("Confirm: Are you sure you want to add job %1 for %2 customer %3 to this project?")
                 .arg(candBook)
                 .arg(DayNumberShortText(candDay), candClient)))
        return;
    QString reason;
    if (AddExistingProjectJob(*FQivP, projectID, candBook, candDay, candClient, reason))
        LoadJobs();
    else
        ShowErrorMessage(QStringLiteral("Failed: ") + reason);
}

void TFProjectInfo::ApplyClick()
{
    if (!FQivP)
        return;
    // The editor's line breaks become CR LF, with one after the last line too. Empty text splits
    // into one empty line and so is sent as a single CR LF.
    const QString text = MemoLinesText(InvoiceDescription->toPlainText().split(QLatin1Char('\n')));
    QString why;
    // Disabled only on success, so after a refusal the text can be applied again.
    if (SaveProjectNote(*FQivP, projectID, text, &why))
        btnApply->setEnabled(false);
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Problems updating the invoice details for this project"), why));
}

// ---------------------------------------------------------------------------
// New Project

TFCreateNewProject::TFCreateNewProject(TListJob *job, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FCreateNewProject"));
    setWindowTitle(QStringLiteral("New Project"));
    auto *form = new QFormLayout(this);
    auto *title = new QLabel(QStringLiteral("New Project"), this);
    QFont tf = title->font();
    tf.setPointSize(14);
    tf.setBold(true);
    title->setFont(tf);
    form->addRow(title);
    auto *cust = new QVBoxLayout;
    custcode = new QLabel(this);
    custcode->setObjectName(QStringLiteral("custcode"));
    custname = new QLabel(this);
    custname->setObjectName(QStringLiteral("custname"));
    cust->addWidget(custcode);
    cust->addWidget(custname);
    form->addRow(QStringLiteral("Customer :"), cust);
    Job = new QLabel(this);
    Job->setObjectName(QStringLiteral("Job"));
    form->addRow(QStringLiteral("Primary job :"), Job);
    ProjectName = new QLineEdit(this);
    ProjectName->setObjectName(QStringLiteral("ProjectName"));
    ProjectName->setMinimumWidth(320);
    form->addRow(QStringLiteral("Project Name :"), ProjectName);
    projectDesc = new QPlainTextEdit(this);
    projectDesc->setObjectName(QStringLiteral("projectDesc"));
    projectDesc->setFixedHeight(90);
    form->addRow(QStringLiteral("Project Description :"), projectDesc);
    CompletionDate = new QDateEdit(this);
    CompletionDate->setObjectName(QStringLiteral("CompletionDate"));
    CompletionDate->setCalendarPopup(true);
    CompletionDate->setDisplayFormat(UsaSettings ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    form->addRow(QStringLiteral("Target completion date :"), CompletionDate);
    Button1 = new QPushButton(QStringLiteral("Create"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Stops Enter in the name field from pressing Create, which a dialog would otherwise do for an
    // auto-default button.
    Button1->setAutoDefault(false);
    form->addRow(QString(), Button1);
    connect(Button1, &QPushButton::clicked, this, &TFCreateNewProject::CreateClick);
    CompletionDate->setDate(LocalNow().date());
    if (job) {
        hasJob = true;
        book = job->book;
        bday = job->bday;
        custcode->setText(job->client);
        custname->setText(job->CustName);
        Job->setText(QStringLiteral("%1 - %2").arg(job->book).arg(DayNumberText(job->bday)));
        // Only a starting value that the operator can overwrite before creating.
        ProjectName->setText(job->cref1);
    }
}

void TFCreateNewProject::CreateClick()
{
    // Disabled for the whole attempt so a second click cannot start another project. Each return
    // that leaves the dialog open must enable it again.
    Button1->setEnabled(false);
    if (!hasJob || !FQivP) {
        ShowErrorMessage(QStringLiteral("Cannot create project, job not found"));
        Button1->setEnabled(true);
        return;
    }
    const QString name = ProjectName->text();
    const QString completion = DateTextBlank(FromQDate(CompletionDate->date()));
    // Splitting an empty text would give one empty line and so a stray CR LF, hence the separate
    // empty list.
    const QString description = MemoLinesText(projectDesc->toPlainText().isEmpty()
                                                  ? QStringList()
                                                  : projectDesc->toPlainText().split(QLatin1Char('\n')));
    // Checked before the first request, so a text that is too long leaves nothing behind on the
    // server.
    if (ProjectInfoLimitText(name, completion, description).size() > 255) {
        ShowErrorMessage(QStringLiteral("Project information to long, try shortening name or description"));
        Button1->setEnabled(true);
        return;
    }
    int projectid = 0;
    QString why;
    if (!CreateProject(*FQivP, book, bday, projectid, &why)) {
        ShowErrorMessage(
            RefusalText(QStringLiteral("Problems creating project, could not add job %1 to new project").arg(book), why));
        Button1->setEnabled(true);
        return;
    }
    TNote note;
    note.created = ServerNow();
    // LatestProjectInfo finds the project information by this code, so the two must agree.
    note.code = QStringLiteral("PJI");
    note.optr = OperatorName.left(20);
    note.driver = 0;
    note.note = ProjectInfoNoteText(name, completion, description);
    // By now the project exists on the server, so a failed note is only reported and the dialog
    // still closes as accepted.
    if (!FQivP->AddQivPNote(book, bday, &note))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to save project information"), NoteRefusalOf(FQivP)));
    accept();
}

// ---------------------------------------------------------------------------
// Entries

void ShowProjectInfo(int book, TDateTime bday)
{
    TFProjectInfo d(book, bday, FQivDespatch);
    d.exec();
}

// True means the project was created, even if saving its information note failed. The date is
// turned into a day number because the job list is searched by number and day.
bool ShowCreateNewProject(int book, TDateTime bday)
{
    TListJob *job = JobListHandler ? JobListHandler->GetJob(book, DayNumber(bday)) : nullptr;
    if (!job) {
        ShowErrorMessage(QStringLiteral("Cannot create project, job not found"));
        return false;
    }
    // Opened from within another modal dialog, it takes that one as its parent so that it stays in
    // front of it; otherwise the main window is used.
    TFCreateNewProject d(job, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : FQivDespatch);
    return d.exec() == QDialog::Accepted;
}

// Must run before either project info screen is opened through ScreenServices.
void RegisterProjectScreens()
{
    ScreenServices.onShowProjectInfo = ShowProjectInfo;
    ScreenServices.onShowProjectInfo2 = ShowProjectInfo2;
}

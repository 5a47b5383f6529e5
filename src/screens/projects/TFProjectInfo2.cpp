/*
 * Shows a project as a grid of its jobs, with a summary of the quantities required and completed
 * for the services of its primary job, and books further jobs into it. LoadJobs fills the grid and
 * the jobs list in step, so that row n is jobs[n] and row 0 is the primary job. LoadProjectSummary
 * then works its figures out from the text of the grid's cells, so it has to run after the grid is
 * filled. Booking a job draws its quantities down from the primary job, saves that job with a note
 * and loads everything again.
 */
#include "screens/projects/TFProjectInfo2.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "platform/Clock.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "screens/projects/TFProjectInfo.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order must match the order in which LoadJobs writes its cells: three for number and dates,
// three texts, four stop times. Service columns are appended after these.
const QStringList JobHeaders{"Job",    "Date",     "Req Date", "From Sub", "To Sub",
                             "Driver", "Arr PU",   "Leave PU", "Arr DEL",  "Leave DEL"};
const QStringList OverviewHeaders{"Service", "Required", "Complete", "Remaining", "Progress"};

// A cell that was never filled has no item and reads as empty text, as happens where a job lacks a
// service.
QString Cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Progress cells

void TProgressCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option is const, so a copy takes the index's own background and palette from
    // initStyleOption.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect r = option.rect;
    painter->save();
    const QBrush ground = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush : opt.palette.base();
    painter->fillRect(r, ground);
    const QString text = index.data().toString();
    bool ok = false;
    // Text that is not a number gets no bar but is still written with its percent sign.
    double value = text.trimmed().toDouble(&ok);
    if (!ok)
        value = 0;
    // The percentage stands above its bar and never over it (a digit half
    // on the navy and half off it reads as neither), centred, in the grid's
    // text colour on the cell's ground; the bar runs along the cell's foot
    // over its share of the cell's width, in navy, or where navy does not
    // stand out from the ground (the dark theme's grid) a lighter blue.
    const int textHeight = opt.fontMetrics.height();
    // The bar gets what the text leaves, at least 3 pixels and at most a third of the cell. With
    // 16 pixel text, a 30 pixel cell leaves 12, cut to 10; a 20 pixel cell leaves 2, raised to 3.
    // The inner max keeps the upper bound from falling below 3, which std::clamp does not allow.
    const int barHeight = std::clamp(r.height() - textHeight - 2, 3, std::max(3, r.height() / 3));
    // In a cell 80 wide, 50 gives 40 pixels and 33 gives 26. Values above 100 fill the width and
    // negative ones draw nothing.
    const int barWidth = std::clamp(int(value / 100.0 * r.width()), 0, r.width());
    // QRect's bottom() is the last row inside the rectangle, hence the 1 added to rest the bar on
    // the cell's foot.
    painter->fillRect(QRect(r.left(), r.bottom() + 1 - barHeight, barWidth, barHeight),
                      LegibleVariant(ground.color(), QColor(0, 0, 128)));
    const QRect textRect(r.left(), r.top(), r.width(), r.height() - barHeight);
    const QString shown = opt.fontMetrics.elidedText(text + QLatin1Char('%'), Qt::ElideRight, textRect.width());
    painter->setPen(LegibleOn(ground.color(), opt.palette.color(QPalette::Text)));
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

// ---------------------------------------------------------------------------
// Project overview

TFProjectInfo2::TFProjectInfo2(int book, TDateTime bday, QWidget *parent)
    : QDialog(parent), currentBook(book), currentBDay(bday)
{
    setObjectName(QStringLiteral("FProjectInfo2"));
    setWindowTitle(QStringLiteral("Project Info"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    header->setAutoFillBackground(true);
    // ApplyHeaderInks looks up the theme colour under this same number to choose a red that reads
    // on the header, so the two must change together.
    SetTag(header, 1);
    auto *hl = new QHBoxLayout(header);
    auto *info = new QFormLayout;
    // The header's labels take the theme's label text, which reads on the
    // header's colour in every theme.
    auto caption = [header](const QString &text) {
        auto *l = new QLabel(text, header);
        SetTag(l, 14);
        return l;
    };
    projname = new QLabel(header);
    projname->setObjectName(QStringLiteral("projname"));
    SetTag(projname, 14);
    info->addRow(caption(QStringLiteral("Project Name :")), projname);
    ProjDesc = new QPlainTextEdit(header);
    ProjDesc->setObjectName(QStringLiteral("ProjDesc"));
    ProjDesc->setReadOnly(true);
    ProjDesc->setFocusPolicy(Qt::NoFocus);
    ProjDesc->setFixedHeight(60);
    info->addRow(caption(QStringLiteral("Project Description :")), ProjDesc);
    auto *completion = new QHBoxLayout;
    projcompletion = new QLabel(header);
    projcompletion->setObjectName(QStringLiteral("projcompletion"));
    // It carries no theme tag, unlike its neighbours, because ApplyHeaderInks sets its colour.
    daysremaining = new QLabel(header);
    daysremaining->setObjectName(QStringLiteral("daysremaining"));
    QFont bold = daysremaining->font();
    bold.setBold(true);
    daysremaining->setFont(bold);
    completion->addWidget(projcompletion);
    completion->addSpacing(25);
    completion->addWidget(daysremaining);
    completion->addStretch(1);
    SetTag(projcompletion, 14);
    info->addRow(caption(QStringLiteral("Target completion date :")), completion);
    auto *status = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(header);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    totalcomp = new QLabel(header);
    totalcomp->setObjectName(QStringLiteral("totalcomp"));
    totalcomp->setFont(bold);
    totalcomp->setAlignment(Qt::AlignCenter);
    SetTag(totalcomp, 14);
    totalcomp->setMinimumWidth(50);
    status->addWidget(ProgressBar1, 1);
    status->addWidget(totalcomp);
    info->addRow(caption(QStringLiteral("Current Status :")), status);
    hl->addLayout(info, 1);
    overviewGrid = new QTableWidget(1, 5, header);
    overviewGrid->setObjectName(QStringLiteral("overviewGrid"));
    overviewGrid->setFocusPolicy(Qt::NoFocus);
    overviewGrid->verticalHeader()->hide();
    overviewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int overviewWidths[] = {111, 85, 82, 84, 80};
    for (int c = 0; c < 5; ++c)
        overviewGrid->setColumnWidth(c, overviewWidths[c]);
    // A view does not take ownership of its delegate; the grid as parent is what deletes it.
    overviewGrid->setItemDelegateForColumn(4, new TProgressCellDelegate(overviewGrid));
    // The sum repeats overviewWidths, 442 pixels, plus 4 more. A changed column width has to be
    // changed here too.
    overviewGrid->setFixedWidth(111 + 85 + 82 + 84 + 80 + 4);
    overviewGrid->setFixedHeight(130);
    overviewGrid->setHorizontalHeaderLabels(OverviewHeaders);
    hl->addWidget(overviewGrid);
    Button1 = new QPushButton(QStringLiteral("Add New Job"), header);
    Button1->setObjectName(QStringLiteral("Button1"));
    hl->addWidget(Button1, 0, Qt::AlignBottom);
    layout->addWidget(header);

    const bool noTimes = PrefRemoveTimesColumnsFromProjectJobs;
    // The strip is handed the address of jobs, so the vector must stay the same object; LoadJobs
    // clears and refills it in place.
    actions = TProjectActions::AddJobGrid(this, layout, &jobs, noTimes, joblist);
    joblist->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    joblist->horizontalHeader()->setDefaultSectionSize(80);
    resize(noTimes ? 1000 : 1322, 560);
    connect(Button1, &QPushButton::clicked, this, &TFProjectInfo2::AddNewJobClick);
    // The tags are in place by now. The header inks come after the theme, as they depend on its
    // colours.
    ApplyTheme(this);
    ApplyHeaderInks();
}

TFProjectInfo2::~TFProjectInfo2() = default;

// A change of theme while the dialog is open arrives as a palette change, and the two style sheets
// hold fixed colours that would otherwise stay those of the old theme.
void TFProjectInfo2::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ApplyHeaderInks();
}

void TFProjectInfo2::ApplyHeaderInks()
{
    // The status bar is lime, on a groove it stands out from: the theme's
    // list ground where lime reads on it (the dark theme's), else the frames'
    // dark slate (the Classic lists' white hardly shows lime's length).
    const QColor lime(0, 255, 0);
    QColor groove = ThemeColour(ThemeTagGrid);
    // LegibleOn handing lime back unchanged is the sign that it reads on this ground.
    if (!groove.isValid() || LegibleOn(groove, lime) != lime)
        groove = ThemeColour(ThemeTagFramePanel);
    const QString bar = QStringLiteral("QProgressBar { background: %1; border: 1px solid %2; border-radius: 2px; }"
                                       "QProgressBar::chunk { background: %3; }")
                            .arg(groove.name(), groove.darker(150).name(), lime.name());
    // The null test covers a palette change that comes before the widget exists. The comparison
    // matters because setting a style sheet can itself raise style and palette events, which would
    // lead back here.
    if (ProgressBar1 && ProgressBar1->styleSheet() != bar)
        ProgressBar1->setStyleSheet(bar);
    // The days remaining are red, in a shade that reads on the header's
    // colour of the theme in force: dark on a light header, light on a dark one.
    const QColor back = ThemeColour(1);
    // Lightness runs from 0 to 255, so 128 splits dark headers from light ones. A theme without a
    // colour here gets the dark red.
    const QString sheet = QStringLiteral("color: %1;")
                              .arg(back.isValid() && back.lightness() < 128 ? QStringLiteral("#ff8080")
                                                                             : QStringLiteral("#8b0000"));
    if (daysremaining && daysremaining->styleSheet() != sheet)
        daysremaining->setStyleSheet(sheet);
}

// Rebuilds the grid from the database and then the summary. If the load fails, jobs stays empty,
// the grid keeps one blank row, the button stays disabled and the summary is not touched.
void TFProjectInfo2::LoadJobs()
{
    jobs.clear();
    // Cutting back to the fixed columns drops the service columns of the last load; without this
    // the primary job would append its codes a second time.
    joblist->setColumnCount(FirstServiceColumn);
    joblist->setHorizontalHeaderLabels(JobHeaders);
    const int widths[] = {68, 80, 116, 138, 68, 73, 80, 80, 80, 80};
    for (int c = 0; c < FirstServiceColumn; ++c)
        joblist->setColumnWidth(c, widths[c]);
    joblist->clearContents();
    joblist->setRowCount(1);
    // Without a primary job there is nothing to book a new job from.
    Button1->setEnabled(false);
    if (!FQivP)
        return;
    const TProjectLoad load = LoadProject(*FQivP, currentBook, ProjectDayNumber(currentBDay));
    if (!load.ok)
        return;
    int row = 0;
    for (const TProjectNode &node : load.nodes) {
        // Text nodes carry no job, so they take neither a row nor an entry in jobs, which keeps
        // the two aligned.
        if (node.text)
            continue;
        const TProjectJob &j = node.job;
        if (row >= joblist->rowCount())
            joblist->setRowCount(row + 1);
        jobs.push_back(TRef{j.bookNo, j.bday});
        // AddNewJobClick passes this id on when it puts a new job into the project.
        projectID = j.projectid;
        int c = 0;
        SetProjectCell(joblist, row, c++, j.book);
        SetProjectCell(joblist, row, c++, DayNumberShortText(j.bday));
        // A job without a required day shows its own day instead.
        SetProjectCell(joblist, row, c++, DayNumberShortText(j.reqday > 0 ? j.reqday : j.bday));
        for (const QString &t : {j.frs, j.tos, j.alloc})
            SetProjectCell(joblist, row, c++, t);
        for (TDateTime t : {j.arrivepu, j.leavepu, j.arrivedel, j.leavedel})
            SetProjectCell(joblist, row, c++, ProjectStopTime(t));
        // Service columns: the primary job's lines make them; later jobs
        // fill the column of their code, and a code without one is dropped.
        for (const auto &[rate, qty] : j.rates) {
            // If the primary job has codes A and B, they make two new columns in that order. A
            // later job with b and C fills B's column, as case is ignored, and its C is left out.
            int column = -1;
            if (row == 0) {
                column = joblist->columnCount();
                joblist->setColumnCount(column + 1);
                joblist->setHorizontalHeaderItem(column, new QTableWidgetItem(rate));
                joblist->setColumnWidth(column, 80);
            } else {
                for (int k = FirstServiceColumn; k < joblist->columnCount() && column < 0; ++k)
                    if (joblist->horizontalHeaderItem(k)->text().compare(rate, Qt::CaseInsensitive) == 0)
                        column = k;
            }
            if (column >= 0)
                SetProjectCell(joblist, row, column, qty);
        }
        ++row;
    }
    Button1->setEnabled(!jobs.empty());
    int total = 0;
    for (int c = 0; c < joblist->columnCount(); ++c)
        total += joblist->columnWidth(c);
    // The ten fixed columns take 863 pixels and a service 80. Three services need 1153 with the
    // margin, so the minimum of 1171 holds; four make it 1233.
    resize(std::max(total + 50, 1171), height());
    LoadProjectSummary();
}

void TFProjectInfo2::LoadProjectSummary()
{
    if (!jobs.empty() && FQivP) {
        primaryNotes.clear();
        QString why;
        // A failure leaves the labels and the overview as they were, since nothing has been
        // written to them yet.
        if (!ListProjectNotes(*FQivP, jobs.front().book, jobs.front().bday, primaryNotes, &why)) {
            ShowErrorMessage(RefusalText(
                QStringLiteral("Failed to load primary job notes, project information could not be loaded"), why));
            return;
        }
    }
    if (const TNote *info = LatestProjectInfo(primaryNotes)) {
        projname->setText(ProjectInfoField(info->note, QStringLiteral("name")));
        ProjDesc->setPlainText(ProjectInfoField(info->note, QStringLiteral("description")));
        const QString completion = ProjectInfoField(info->note, QStringLiteral("completion"));
        projcompletion->setText(completion);
        daysremaining->setText(DaysRemainingText(completion, Now()));
    }
    overviewGrid->clearContents();
    overviewGrid->setRowCount(1);
    overviewGrid->setHorizontalHeaderLabels(OverviewHeaders);
    int row = 0;
    int totalComplete = 0, totalRequired = 0;
    for (int c = FirstServiceColumn; c < joblist->columnCount(); ++c) {
        QStringList others;
        // Row 0 is the primary job and is passed separately, so the other jobs start at row 1.
        for (int r = 1; r < joblist->rowCount(); ++r)
            others << Cell(joblist, r, c);
        const TServiceProgress p = ServiceProgress(Cell(joblist, 0, c), others);
        if (row >= overviewGrid->rowCount())
            overviewGrid->setRowCount(row + 1);
        const QString cells[] = {joblist->horizontalHeaderItem(c)->text(), QString::number(p.required),
                                 QString::number(p.complete), QString::number(p.remaining), p.progress};
        for (int k = 0; k < 5; ++k)
            SetProjectCell(overviewGrid, row, k, cells[k]);
        totalComplete += p.complete;
        totalRequired += p.required;
        ++row;
    }
    // Avoids a division by zero when there are no services or nothing is required; the bar and its
    // figure then keep their last values.
    if (totalRequired == 0)
        return;
    // The share is taken over the summed quantities, not averaged over services: 10 of 10 and 0 of
    // 30 give 25, not 50. The cast prevents integer division, and 2 of 3 rounds to 67.
    const int percent = int(std::lround(double(totalComplete) / totalRequired * 100.0));
    ProgressBar1->setValue(percent);
    totalcomp->setText(QStringLiteral("%1%").arg(percent));
}

// For failures after the new job has joined the project. The job stays there, so the grid is
// loaded again to show it although the primary job was not saved.
void TFProjectInfo2::QuantitiesNotUpdated(const QString &reason)
{
    ShowErrorMessage(QStringLiteral("The project quantities were not updated.\r") + reason);
    LoadJobs();
}

// The order is book, join the project, draw down, price, save. A failure at one step stops the
// later ones but does not undo those already done.
void TFProjectInfo2::AddNewJobClick()
{
    if (jobs.empty() || !FQivP)
        return;
    // A copy, because LoadJobs clears the vector a reference would point into.
    const TRef primary = jobs.front();
    // They go in as the primary job's number and day, and after BookProjectJob they are used as
    // those of the new job.
    int book = primary.book, bday = primary.bday;
    if (!ScreenServices.BookProjectJob(book, bday)) {
        LoadJobs();
        return;
    }
    if (QString why; !AddNewProjectJob(*FQivP, book, projectID, bday, &why)) {
        // Nothing is drawn down for a job outside the project.
        ShowErrorMessage(RefusalText(QStringLiteral("Problems adding job %1 to this project").arg(book), why));
        LoadJobs();
        return;
    }
    RunPendingEvents();
    // Handling pending events can run other code of this dialog, so the list is tested again.
    if (jobs.empty())
        return;
    std::unique_ptr<TQivJob> main = LoadFullJob(*FQivP, primary.book, primary.bday);
    if (!main)
        return QuantitiesNotUpdated(QStringLiteral("Job %1 could not be loaded.").arg(primary.book));
    std::unique_ptr<TQivJob> added = LoadFullJob(*FQivP, book, bday);
    if (!added)
        return QuantitiesNotUpdated(QStringLiteral("Job %1 could not be loaded.").arg(book));
    std::vector<TServiceQty> lines = SecondStopServices(*main);
    const std::vector<TServiceQty> newLines = SecondStopServices(*added);
    // Quantities are read from and written to the second stop, so both jobs need one.
    if (main->Stops.size() < 2 || added->Stops.size() < 2)
        return QuantitiesNotUpdated(QStringLiteral("A job has no delivery stop."));
    TNote note;
    note.code = QStringLiteral("PJM");
    note.optr = OperatorName.left(20);
    note.created = ServerNow();
    note.driver = 0;
    // DrawDown works on lines while the note's text is made, so this must come before lines is
    // written back to the primary job.
    note.note = ProjectJobNoteText(book, DrawDown(lines, newLines));
    SetSecondStopQuantities(*main, lines);
    // Pricing follows the new quantities so that the saved price agrees with them; if it fails,
    // the primary job is not saved.
    if (!main->PriceJob())
        return QuantitiesNotUpdated(QStringLiteral("Job %1 could not be priced.").arg(primary.book));
    QString reason;
    if (!ReplaceJob(*FQivP, *main, OperatorName, &note, reason))
        return QuantitiesNotUpdated(reason);
    RunPendingEvents();
    LoadJobs();
}

// ---------------------------------------------------------------------------
// Entry

void ShowProjectInfo2(int book, TDateTime bday)
{
    TFProjectInfo2 d(book, bday, FQivDespatch);
    // The constructor leaves the grid without jobs, so loading comes before exec, and an empty
    // list leads to the offer of a new project.
    d.LoadJobs();
    if (d.jobs.empty()) {
        if (MessageDialog(MsgKind::Confirmation,
                          QStringLiteral("There is no project for this job, would you like to create a new project?"),
                          MsgButtons::YesNo) != MsgResult::Yes)
            return;
        if (!ShowCreateNewProject(book, bday))
            return;
        // The job now belongs to the project just created, so the same number and day are loaded
        // again.
        d.LoadJobs();
    }
    d.exec();
}

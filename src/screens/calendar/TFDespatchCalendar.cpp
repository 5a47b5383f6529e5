/*
 * Shows a month calendar and, on a click, a dialog that sends a diary entry to the server. The
 * date curr drives the whole calendar window: grid cells, week numbers and the month captions are
 * derived from it, so a change of month sets curr and then calls Redisplay. The entry dialog
 * collects its fields as text and leaves checking and splitting into days to PlanDiaryEntry. It
 * closes as accepted only after the server exchange has been judged successful.
 */
#include "screens/calendar/TFDespatchCalendar.h"

#include "commands/ScreenServices.h"
#include "core/ReplyJudgement.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The trailing notes give the same colours with the bytes in blue, green, red order.
const QColor Teal(0x00, 0x80, 0x80);        // $808000
const QColor OtherMonth(0xD8, 0xEB, 0xEB);  // $EBEBD8
const QColor WeekMark(0x85, 0xC2, 0xC2);    // $C2C285
const QColor Cream(0xFF, 0xFB, 0xF0);       // $F0FBFF

// Sunday comes first to match grid column 1, so a name is found at column - 1.
const char *const DayNames[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// A day's ink on its ground: in Dark Mode a shade of it that reads there.
QColor InkOn(const QColor &ground, const QColor &ink)
{
    return CurrentTheme == 0 ? LegibleVariant(ground, ink) : ink;
}

// The standalone form is the one for a month named without a day, which differs in some languages;
// the language is that of the default locale.
QString MonthName(const QDate &d) { return QLocale().standaloneMonthName(d.month()); }

QFont SizedFont(const QFont &base, int points, bool bold)
{
    QFont f = base;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Grid

QVariant TCalendarModel::data(const QModelIndex &index, int role) const
{
    // The delegate draws the cells without asking for this text, so a change to what a cell says
    // has to be made both in CellText and in paint.
    if (role == Qt::DisplayRole)
        return m_window->CellText(index.row(), index.column());
    return QVariant();
}

QColor TCalendarDelegate::Background(const QModelIndex &index) const
{
    // White days, cream weekends, the week column and other months' days
    // shaded; in Dark Mode the theme's list colour, a lighter shade of it at
    // weekends and its heading colour for the rest.
    const bool dark = CurrentTheme == 0;
    const QColor day = ThemeListColour(QColor(Qt::white), ThemeTagGrid);
    const QColor other = dark ? ThemeColour(ThemeTagGrid + 2) : OtherMonth;
    const int r = index.row(), c = index.column();
    // The order of the tests matters: the heading row is settled first, corner included, and the
    // month test comes before the weekend test, so a Saturday of a neighbouring month is shaded
    // like that month's other days.
    if (r == 0)
        return day;
    if (c == 0)
        return other;
    const QDate d = m_window->CellDate(r, c);
    // The year is compared as well as the month, so a cell counts as belonging only when both
    // agree with curr.
    if (d.month() != m_window->curr.month() || d.year() != m_window->curr.year())
        return other;
    if (c == 1 || c == 7)
        return dark ? day.lighter(125) : Cream;
    return day;
}

// Draws the whole cell itself without calling the base class, so no selection, hover or focus mark
// appears.
void TCalendarDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect cell = option.rect;
    const int r = index.row(), c = index.column();
    const QFont base = m_window->CalGrid->font();
    // The same painter goes on to the next cells; without the save and the matching restore, this
    // cell's font and pen would carry over to them.
    p->save();
    const QColor ground = Background(index);
    const QColor ink = InkOn(ground, Teal);
    p->fillRect(cell, ground);
    if (r == 0) {
        p->setFont(SizedFont(base, 12, true));
        p->setPen(ink);
        // The corner cell above the week numbers stays blank.
        if (c > 0)
            p->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(DayNames[c - 1]));
    } else if (c == 0) {
        p->setFont(SizedFont(base, 16, false));
        p->setPen(InkOn(ground, WeekMark));
        // The large "W" goes down first in its paler ink, and the week number is then drawn over
        // it, shifted right and down.
        p->drawText(cell.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("W"));
        p->setFont(SizedFont(base, 12, true));
        p->setPen(ink);
        p->drawText(cell.adjusted(10, 15, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    QString::number(CalendarWeekNumber(m_window->curr, r)));
    } else {
        p->setFont(SizedFont(base, 8, false));
        p->setPen(ink);
        p->drawText(cell.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    QString::number(m_window->CellDate(r, c).day()));
    }
    p->restore();
}

// Reports the text of a cell with the ink and ground that paint uses; the blank corner gives an
// empty list.
QList<TCellInk> TCalendarDelegate::CellInks(const QModelIndex &index) const
{
    const QString text = m_window->CellText(index.row(), index.column());
    if (text.isEmpty())
        return {};
    // The week column's "W" is a watermark; its number is what is read.
    const QColor ground = Background(index);
    return {TCellInk{text, InkOn(ground, Teal), ground, QStringLiteral("plain")}};
}

// ---------------------------------------------------------------------------
// Window

TFDespatchCalendar::TFDespatchCalendar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FDespatchCalendar"));
    setWindowTitle(QStringLiteral("Despatch Calendar"));
    // Has to be set before Redisplay at the end of the constructor, which derives the captions
    // from it.
    curr = LocalNow().date();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));

    auto *hl = new QGridLayout(header);
    auto *title = new QLabel(QStringLiteral("    Despatch Calendar"), header);
    title->setObjectName(QStringLiteral("Title"));
    hl->addWidget(title, 0, 0, 1, 5);
    // Makes one caption of the header's second row. The installed filter is what makes a plain
    // label react to the mouse, as QLabel has no click signal.
    auto label = [&](const char *name, int column, Qt::Alignment align) {
        auto *l = new QLabel(header);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(align);
        l->installEventFilter(this);
        hl->addWidget(l, 1, column);
        return l;
    };
    // From left to right the captions stand for two months back, one back, the month shown, one
    // ahead and two ahead.
    DateHeader3a = label("DateHeader3a", 0, Qt::AlignLeft | Qt::AlignVCenter);
    DateHeader2a = label("DateHeader2a", 1, Qt::AlignLeft | Qt::AlignVCenter);
    DateHeader = label("DateHeader", 2, Qt::AlignCenter);
    DateHeader2b = label("DateHeader2b", 3, Qt::AlignRight | Qt::AlignVCenter);
    DateHeader3b = label("DateHeader3b", 4, Qt::AlignRight | Qt::AlignVCenter);
    QFont big = DateHeader->font();
    big.setPointSize(16);
    big.setBold(true);
    DateHeader->setFont(big);
    for (QLabel *l : {DateHeader2a, DateHeader2b, DateHeader3a, DateHeader3b})
        l->setCursor(Qt::PointingHandCursor);
    // Equal stretch keeps the current month in the middle, however long the neighbouring names
    // are.
    for (int c = 0; c < 5; ++c)
        hl->setColumnStretch(c, 1);
    layout->addWidget(header);

    CalGrid = new QTableView(this);
    CalGrid->setObjectName(QStringLiteral("CalGrid"));
    model = new TCalendarModel(this);
    // The view does not take ownership of its model or delegate; making the window their parent
    // gets them deleted with it.
    model->setParent(this);
    delegate = new TCalendarDelegate(this);
    delegate->setParent(this);
    CalGrid->setModel(model);
    CalGrid->setItemDelegate(delegate);
    CalGrid->horizontalHeader()->hide();
    CalGrid->verticalHeader()->hide();
    CalGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CalGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CalGrid->setSelectionMode(QAbstractItemView::NoSelection);
    CalGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets FormResize set the sizes it works out, which the header's default minimum could
    // otherwise hold larger.
    CalGrid->horizontalHeader()->setMinimumSectionSize(1);
    CalGrid->verticalHeader()->setMinimumSectionSize(1);
    // FormResize reads the sizes of column 0 and row 0 back from the grid and leaves them alone,
    // so they are set once here.
    CalGrid->setColumnWidth(0, 44);
    CalGrid->setRowHeight(0, 33);
    connect(CalGrid, &QTableView::clicked, this,
            [this](const QModelIndex &index) { CalGridClick(index.row(), index.column()); });
    layout->addWidget(CalGrid, 1);
    resize(809, 639);
    ApplyTheme(this);
    Redisplay();
}

TFDespatchCalendar::~TFDespatchCalendar() = default;

QDate TFDespatchCalendar::CellDate(int row, int column) const
{
    return CalendarCellDate(curr, row, column);
}

// Row 0 is tested before column 0, which makes the corner empty instead of giving it a week
// number.
QString TFDespatchCalendar::CellText(int row, int column) const
{
    if (row == 0)
        return column > 0 && column <= 7 ? QString::fromLatin1(DayNames[column - 1]) : QString();
    if (column == 0)
        return QString::number(CalendarWeekNumber(curr, row));
    return QString::number(CellDate(row, column).day());
}

// Has to be called after each change of curr. The captions are worked out from curr itself, not
// from one another, so each names the month that a click on it leads to.
void TFDespatchCalendar::Redisplay()
{
    DateHeader->setText(MonthName(curr) + QLatin1Char(' ') + QString::number(curr.year()));
    DateHeader2a->setText(MonthName(CalendarMove(curr, -1)));
    DateHeader2b->setText(MonthName(CalendarMove(curr, 1)));
    DateHeader3a->setText(MonthName(CalendarMove(curr, -2)));
    DateHeader3b->setText(MonthName(CalendarMove(curr, 2)));
    model->Changed();
    FormResize();
}

// The day is cut to the length of the month reached and is not restored later: from 31 March, one
// step of two months gives 31 May, but two steps of one month give 30 April and then 30 May.
void TFDespatchCalendar::Move(int months)
{
    curr = CalendarMove(curr, months);
    Redisplay();
}

bool TFDespatchCalendar::eventFilter(QObject *watched, QEvent *event)
{
    // The button is not looked at, so a release of the right button changes the month too. The
    // centre caption has the filter as well, but matches none of the cases and does nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == DateHeader2a)
            Move(-1);
        else if (watched == DateHeader2b)
            Move(1);
        else if (watched == DateHeader3a)
            Move(-2);
        else if (watched == DateHeader3b)
            Move(2);
    }
    return QDialog::eventFilter(watched, event);
}

void TFDespatchCalendar::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

// Shares the space beside the week column and below the headings among 7 days and 6 weeks. A
// viewport of 807 by 559 gives (807 - 44 - 6) / 7 = 108 and (559 - 33 - 4) / 6 = 87 pixels. The
// division drops the remainder, so a few pixels may stay free at the right and bottom.
void TFDespatchCalendar::FormResize()
{
    // A resize can be handled while there is no grid to lay out.
    if (!CalGrid)
        return;
    const int w = (CalGrid->viewport()->width() - CalGrid->columnWidth(0) - 6) / 7;
    const int h = (CalGrid->viewport()->height() - CalGrid->rowHeight(0) - 4) / CalendarWeekRows;
    // In a very small window the cells stop shrinking at 20 pixels and the grid is cut off, as its
    // scroll bars are switched off.
    for (int c = 1; c <= 7; ++c)
        CalGrid->setColumnWidth(c, qMax(20, w));
    for (int r = 1; r <= CalendarWeekRows; ++r)
        CalGrid->setRowHeight(r, qMax(20, h));
}

// A click on a day of a neighbouring month opens the entry on that day, but curr and the month
// shown stay as they are.
void TFDespatchCalendar::CalGridClick(int row, int column)
{
    // The dialog opens on the clicked day (on the month shown for the
    // headings and week numbers).
    ShowDiaryEntry(row >= 1 && column >= 1 ? CellDate(row, column) : curr);
}

// ---------------------------------------------------------------------------
// Diary entry

TFShowCalOptions::TFShowCalOptions(const QDate &date, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FShowCalOptions"));
    setWindowTitle(QStringLiteral("Diary Entry"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("Details"));
    tabs->addTab(page, QStringLiteral("Details"));
    auto *form = new QFormLayout(page);
    Edit2 = new QLineEdit(page);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    form->addRow(QStringLiteral("Name :"), Edit2);
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedHeight(80);
    form->addRow(QStringLiteral("Description :"), Memo1);
    GroupList = new QComboBox(page);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    // The box accepts free text, which is why PlanDiaryEntry has to check the group; NoInsert
    // keeps such text from being added to the list.
    GroupList->setEditable(true);
    GroupList->setInsertPolicy(QComboBox::NoInsert);
    GroupList->addItems(DiaryGroups());
    GroupList->setCurrentIndex(0);
    form->addRow(QStringLiteral("Group :"), GroupList);
    anyone = new QCheckBox(QStringLiteral("Can be altered by anyone?"), page);
    anyone->setObjectName(QStringLiteral("anyone"));
    form->addRow(QString(), anyone);
    // Builds one date row and one time row. The pickers and boxes come in as references to
    // pointers, so the call fills the dialog's own members, once for the start and once for the
    // finish.
    auto timeRow = [&](QDateEdit *&picker, const char *pickerName, QComboBox *&hour, QComboBox *&minute,
                       QComboBox *&ampm, const char *names[3], const QString &dateCaption) {
        picker = new QDateEdit(date, page);
        picker->setObjectName(QString::fromLatin1(pickerName));
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
        form->addRow(dateCaption, picker);
        auto *row = new QHBoxLayout;
        hour = new QComboBox(page);
        minute = new QComboBox(page);
        ampm = new QComboBox(page);
        hour->setObjectName(QString::fromLatin1(names[0]));
        minute->setObjectName(QString::fromLatin1(names[1]));
        ampm->setObjectName(QString::fromLatin1(names[2]));
        // Hours and minutes can be typed, so a minute such as 37 that is not in the list of fives
        // is possible; AM and PM can only be picked.
        hour->setEditable(true);
        minute->setEditable(true);
        for (int h = 1; h <= 12; ++h)
            hour->addItem(QString::number(h));
        // The precision in the format pads with a zero, so 5 is listed as "05".
        for (int m = 0; m < 60; m += 5)
            minute->addItem(QString::asprintf("%.2d", m));
        ampm->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
        // In an editable box this changes the text but not the current index, so the value has to
        // be read with currentText, as Entry does. Both rows open at 8:00 AM on the date passed
        // in.
        hour->setCurrentText(QStringLiteral("8"));
        minute->setCurrentText(QStringLiteral("00"));
        row->addWidget(hour);
        row->addWidget(minute);
        row->addWidget(ampm);
        row->addStretch(1);
        form->addRow(QStringLiteral("Time :"), row);
    };
    const char *startNames[3] = {"ComboBox2", "ComboBox3", "ComboBox4"};
    const char *finishNames[3] = {"ComboBox10", "ComboBox11", "ComboBox12"};
    timeRow(StartDate, "StartDate", ComboBox2, ComboBox3, ComboBox4, startNames, QStringLiteral("Date / Start Date :"));
    timeRow(FinishDate, "FinishDate", ComboBox10, ComboBox11, ComboBox12, finishNames, QStringLiteral("Finish Date :"));
    layout->addWidget(tabs);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    OkButton->setObjectName(QStringLiteral("Button1"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("Button2"));
    // Keeps Enter in one of the fields from pressing a button and closing the dialog early.
    OkButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &TFShowCalOptions::Button1Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(423, 395);
    ApplyTheme(this);
}

// Takes the fields as typed, without checking them; PlanDiaryEntry does the trimming and the
// refusing.
TDiaryEntry TFShowCalOptions::Entry() const
{
    TDiaryEntry e;
    e.name = Edit2->text();
    e.detail = Memo1->toPlainText();
    e.createdBy = OperatorName;
    e.anyone = anyone->isChecked();
    e.group = GroupList->currentText();
    e.startDate = StartDate->date();
    e.startHour = ComboBox2->currentText();
    e.startMinute = ComboBox3->currentText();
    e.startAmPm = ComboBox4->currentText();
    e.finishDate = FinishDate->date();
    e.finishHour = ComboBox10->currentText();
    e.finishMinute = ComboBox11->currentText();
    e.finishAmPm = ComboBox12->currentText();
    return e;
}

// Runs in three stages, each of which can end it: the plan may be refused, a long entry may be
// declined, and the server may turn it down. After a bad field or a failed save the dialog stays
// open with its contents, so the user can correct it or try again.
void TFShowCalOptions::Button1Click()
{
    const TDiaryPlan plan = PlanDiaryEntry(Entry());
    if (!plan.error.isEmpty()) {
        ShowErrorMessage(plan.error);
        // A long entry is refused for good; a bad field can be mended.
        if (plan.days > 100)
            reject();
        return;
    }
    // The question comes up from 21 days on. Any answer but Yes closes the whole dialog, and what
    // was typed is lost.
    if (plan.ask
        && MessageDialog(MsgKind::Confirmation,
                         QStringLiteral("You are creating an event that lasts for %1 days").arg(plan.days),
                         MsgButtons::YesNo) != MsgResult::Yes) {
        reject();
        return;
    }
    // Starts out as a failure with the no-reply reason, which is what the user sees if FQivP is
    // null and nothing can be sent.
    bool saved = false;
    QString why = NoReplyReason();
    if (FQivP) {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node root = FQivP->xml.document_element();
        // The days go out together, as one "add" element each under the same root, in a single
        // request. The attributes keep the order in which the plan lists them.
        for (const TDiaryElement &el : plan.elements) {
            pugi::xml_node add = root.append_child("add");
            for (const auto &a : el)
                SetAttr(add, a.first.toUtf8().constData(), a.second);
        }
        // Saved unless the server refuses a day's "add" (the answers' STATUS
        // is not read).
        const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("calendar"), 60, 1, 1, TReplyContract::RefusalOnly);
        saved = j.ok;
        why = j.reason;
    }
    // Reporting the failure without calling reject keeps the dialog and its fields in place.
    if (!saved) {
        ShowErrorMessage(RefusalText(QStringLiteral("The diary entry could not be saved."), why));
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------
// Entries

void ShowCalendar()
{
    // The window lives on the stack and exec blocks until it is closed, so each opening starts
    // again at the current month.
    TFDespatchCalendar w(FQivDespatch);
    w.exec();
}

void ShowDiaryEntry(const QDate &date)
{
    // Called from the calendar, the active modal widget is the calendar itself, so the dialog
    // belongs to it and stays above it; otherwise the main window is the parent.
    TFShowCalOptions d(date, QApplication::activeModalWidget() ? QApplication::activeModalWidget() : FQivDespatch);
    d.exec();
}

void RegisterCalendarScreens()
{
    // Hooks the calendar into ScreenServices. The entry dialog is not registered, as the calendar
    // calls it directly.
    ScreenServices.onShowCalendar = ShowCalendar;
}

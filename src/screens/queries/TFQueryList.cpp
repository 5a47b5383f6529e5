/*
 * Fetches the query history of one job, shows it as threads in a grid and lets the user reinstate
 * a deleted message. Each load asks the server again, turns the flat reply into sorted rows with
 * headings and appends them to QueryList. The grid's model and delegate both read that same vector
 * by reference, so a change to it reaches the screen only once Refresh has run. Clicks count grid
 * rows from 1, with 0 for the header, while the vector and the view count from 0. After each call
 * that can run events, the code checks that the window still exists before touching it.
 */
#include "screens/queries/TFQueryList.h"

#include "commands/DespatchRequest.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "screens/queries/QueryReplyJudgement.h"
#include "screens/common/ScreenPlacement.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString DeletedMark = QStringLiteral("**** DELETED BY ");

// The mark inside the message text is the only sign of a deleted query that is read here. It may
// stand anywhere in the text, not just at its start.
bool IsDeleted(const TQueryListRow &row)
{
    return row.data.contains(DeletedMark);
}

} // namespace

QString QueryPartyName(int code)
{
    switch (code) {
    case 0: return QStringLiteral("Driver");
    case 1: return QStringLiteral("Bookings");
    case 2: return QStringLiteral("Radio");
    case 3: return QStringLiteral("Log");
    default: return QString();
    }
}

QString QueryCellText(int column, const TQueryListRow &row)
{
    switch (column) {
    case 0:
        // The server stamped the time: compared with the server's date.
        if (DateOf(row.time) == DateOf(ServerNow()))
            return FormatDateTime(QStringLiteral("hh:nn"), row.time);
        // A message of another day carries its date as well, month first under UsaSettings and day
        // first otherwise, so that a history spanning several days stays readable.
        return FormatDateTime(UsaSettings ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), row.time);
    case 1: return row.fromoptr;
    case 2: return QueryPartyName(row.raised);
    case 3: return QueryPartyName(row.destination);
    case 4: return row.data;
    default: return QString();
    }
}

// Works in place on an unsorted list without headings. Messages given as id/subid 7/1, 7/2 and 9/1
// sort to 9/1, 7/2, 7/1 and end as heading 9, 9/1, heading 7, 7/2, 7/1.
void BuildQueryThreads(std::vector<TQueryListRow> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const TQueryListRow &a, const TQueryListRow &b) {
        return a.id != b.id ? a.id > b.id : a.subid > b.subid;
    });
    int thread = -1;
    // An index rather than a pointer, because the inserts below can move the vector's storage. It
    // stays right, since later headings go in further down.
    std::ptrdiff_t heading = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != thread) {
            TQueryListRow h;
            h.heading = true;
            h.id = rows[i].id;
            rows.insert(rows.begin() + std::ptrdiff_t(i), h);
            heading = std::ptrdiff_t(i);
            thread = h.id;
            // The insert pushed the message to i + 1, so the next round meets it again, now with
            // its id equal to thread, and goes on to the heading text.
            continue;
        }
        // Written again for each message of the thread, so the last one wins. As subids descend,
        // that is the lowest subid: in the thread 7/2, 7/1 the heading ends up naming the sender
        // and time of 7/1.
        if (heading >= 0)
            rows[size_t(heading)].data = QStringLiteral("Thread created by %1 at %2")
                                             .arg(rows[i].fromoptr, QueryCellText(0, rows[i]));
    }
}

// The history's rows for the grid; a heading spans the grid.
class TQueryHistoryModel : public QAbstractTableModel
{
public:
    // Holds a reference to the dialog's vector, not a copy, so the row count follows the vector at
    // once while the view learns of a change only through Reset.
    explicit TQueryHistoryModel(std::vector<TQueryListRow> &rows, QObject *parent)
        : QAbstractTableModel(parent), m_rows(rows)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // QueryList is emptied before a request is sent and Reset comes only afterwards, so the
        // view may still ask for rows that are gone.
        if (!index.isValid() || size_t(index.row()) >= m_rows.size())
            return {};
        const TQueryListRow &row = m_rows[size_t(index.row())];
        // A heading gives its text in column 0 only, the cell that Refresh spans across the other
        // four.
        if (role == Qt::DisplayRole)
            return row.heading ? (index.column() == 0 ? row.data : QString()) : QueryCellText(index.column(), row);
        if (role == Qt::FontRole && row.heading) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char *const captions[] = {"Time", "Optr", "From", "To", "Message"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return QString::fromLatin1(captions[section]);
        return {};
    }
    // The caller has already changed the vector, so nothing happens between the two calls. They
    // make the view drop its indexes and ask for the rows again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    std::vector<TQueryListRow> &m_rows;
};

namespace {

// Headings bold with a rule under them; an expanded row word-wrapped, pale
// yellow when selected.
class TQueryHistoryDelegate : public TGridLookDelegate
{
public:
    TQueryHistoryDelegate(const std::vector<TQueryListRow> &rows, QTableView *view)
        : TGridLookDelegate(view), m_rows(rows), m_view(view)
    {
    }
    // Draws a row in one of three ways: headings here, rows of normal height through the base
    // delegate, and taller rows here with wrapped text.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const size_t r = size_t(index.row());
        if (r >= m_rows.size())
            return;
        const TQueryListRow &row = m_rows[r];
        const int defaultHeight = m_view->verticalHeader()->defaultSectionSize();
        const QColor ground = ThemeListColour(bodyColour, ThemeTagGrid);
        const QColor text = m_view->palette().color(QPalette::Text);
        if (row.heading) {
            p->save();
            p->fillRect(option.rect, ground);
            QFont f = option.font;
            f.setBold(true);
            p->setFont(f);
            p->setPen(text);
            const QRect place = option.rect.adjusted(4, 0, 0, 0);
            p->drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(row.data, Qt::ElideRight, place.width()));
            p->setPen(ThemeListColour(QColor(Qt::black), ThemeTagGrid + 1));
            const int y = option.rect.bottom() - 3;
            p->drawLine(option.rect.left() + 4, y, option.rect.right(), y);
            p->restore();
            return;
        }
        // The height is the only mark of an expanded row. MessageListClick raises it to
        // JobExpandedHeight and later puts the default back, so the delegate needs no state of its
        // own.
        if (option.rect.height() <= defaultHeight) {
            TGridLookDelegate::paint(p, option, index);
            return;
        }
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? QColor(255, 247, 223) : ground);
        p->setFont(option.font);
        // The selected ground is the same pale colour under each theme, so its text is fixed to
        // black instead of following the palette.
        p->setPen(selected ? QColor(Qt::black) : text);
        const QRect place = option.rect.adjusted(4, 0, -2, 0);
        const QString s = index.data().toString();
        p->drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s);
        p->restore();
    }

private:
    const std::vector<TQueryListRow> &m_rows;
    QTableView *m_view;
};

} // namespace

TFQueryList::TFQueryList(int b, TDateTime d, QWidget *parent) : QDialog(parent), book(b), bday(d)
{
    setWindowTitle(QStringLiteral("Queries For Job"));
    setObjectName(QStringLiteral("FQueryList"));
    setWindowFlag(Qt::Tool);
    resize(581, 405);
    auto *outer = new QVBoxLayout(this);
    MessageList = new QTableView(this);
    MessageList->setObjectName(QStringLiteral("MessageList"));
    m_model = new TQueryHistoryModel(QueryList, this);
    MessageList->setModel(m_model);
    ApplyGridLook(MessageList);
    auto *delegate = new TQueryHistoryDelegate(QueryList, MessageList);
    MessageList->setItemDelegate(delegate);
    MessageList->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int widths[] = {64, 64, 64, 61, 309};
    for (int c = 0; c < 5; ++c)
        MessageList->setColumnWidth(c, widths[c]);
    outer->addWidget(MessageList, 1);
    auto *buttons = new QHBoxLayout;
    reinstateBtn = new QPushButton(QStringLiteral("Reinstate Query"), this);
    reinstateBtn->setObjectName(QStringLiteral("reinstateBtn"));
    // Stays off until MessageListClick finds a deleted message under the click.
    reinstateBtn->setEnabled(false);
    // Qt makes a dialog's push buttons auto-default. With that turned off on both buttons, Enter
    // in the grid neither reinstates a query nor closes the window.
    reinstateBtn->setAutoDefault(false);
    buttons->addWidget(reinstateBtn);
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("Done"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    buttons->addWidget(Button1);
    outer->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(reinstateBtn, &QPushButton::clicked, this, [this] { reinstateBtnClick(); });
    // The view counts rows from 0 and MessageListClick from 1, hence the + 1.
    connect(MessageList, &QTableView::clicked, this, [this](const QModelIndex &i) { MessageListClick(i.row() + 1); });
    ApplyTheme(this);
}

TFQueryList::~TFQueryList() = default;

void TFQueryList::FormShow()
{
    oldRow = -1;
    QueryList.clear();
    LoadQueries(book, bday);
    Refresh();
}

// Has to follow each change of QueryList. Spans belong to row numbers, so the old ones are cleared
// first, or they would stay on rows that may now hold ordinary messages.
void TFQueryList::Refresh()
{
    m_model->Reset();
    MessageList->clearSpans();
    for (size_t i = 0; i < QueryList.size(); ++i)
        if (QueryList[i].heading)
            MessageList->setSpan(int(i), 0, 1, 5);
}

// Appends only when the reply is judged good. On a failure QueryList stays as the caller left it,
// which after the clearing in FormShow means an empty grid beneath the error message.
void TFQueryList::LoadQueries(int b, TDateTime d)
{
    TDCRequest r("query", QStringLiteral("history"));
    r.Add("book", b).Add("bday", DateToAttr(d)).Add("id", -1);
    // The window can be destroyed while Send waits. The pointer then turns null, and no member may
    // be used after that.
    QPointer<TFQueryList> self(this);
    r.Send();
    if (!self)
        return;
    // Not read is not a job without queries.
    if (const TReplyJudgement j = JudgeQueryHistory(r); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("The job's queries could not be read."), j.reason));
        return;
    }
    const pugi::xml_node root = r.reply().document_element();
    std::vector<TQueryListRow> rows;
    pugi::xml_node list = root.first_child();
    // Steps over comments and text to the root's first element, whose child elements are the
    // messages. Without such an element the loop below has nothing to walk, and no rows are added.
    while (list && list.type() != pugi::node_element)
        list = list.next_sibling();
    for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        TQueryListRow row;
        row.id = GetAttrInt(e, "id");
        row.subid = GetAttrInt(e, "subid");
        row.fromoptr = GetAttrText(e, "fromoptr").left(10);
        row.tooptr = GetAttrText(e, "tooptr").left(10);
        row.time = GetAttrDateTime(e, "created");
        row.data = GetAttrText(e, "msg");
        row.raised = GetAttrInt(e, "raised");
        row.destination = GetAttrInt(e, "destination");
        rows.push_back(row);
    }
    // The threads are built on the local rows, since BuildQueryThreads would take headings already
    // in QueryList for messages.
    BuildQueryThreads(rows);
    QueryList.insert(QueryList.end(), rows.begin(), rows.end());
}

int TFQueryList::RowHeight(int r) const
{
    return MessageList->rowHeight(r - 1);
}

void TFQueryList::SetRowHeight(int r, int height)
{
    MessageList->setRowHeight(r - 1, height);
}

// Keeps at most one row expanded. Clicking row 3 opens it and sets oldRow to 3; clicking row 5
// then shrinks 3 and opens 5. The click is noted in selectedRow even on a heading, because the
// reinstate button works from it.
void TFQueryList::MessageListClick(int r)
{
    const int rows = int(QueryList.size());
    const int defaultHeight = MessageList->verticalHeader()->defaultSectionSize();
    selectedRow = r;
    if (r < 1 || r > rows) {
        reinstateBtn->setEnabled(false);
    } else {
        reinstateBtn->setEnabled(IsDeleted(QueryList[size_t(r - 1)]));
    }
    if (r == oldRow) {
        // A click on a heading shrinks the open row but leaves oldRow alone. Clicking that same
        // message again arrives here, finds it at default height and opens it once more.
        if (r >= 1 && r <= rows && RowHeight(r) == defaultHeight && !QueryList[size_t(r - 1)].heading)
            SetRowHeight(r, JobExpandedHeight);
        return;
    }
    const bool oldValid = oldRow > 0 && oldRow <= rows;
    if (r <= 0) {
        if (oldValid)
            SetRowHeight(oldRow, defaultHeight);
        oldRow = -1;
        return;
    }
    if (oldValid)
        SetRowHeight(oldRow, defaultHeight);
    if (r > rows || QueryList[size_t(r - 1)].heading)
        return;
    SetRowHeight(r, JobExpandedHeight);
    oldRow = r;
    const int top = MessageList->rowViewportPosition(r - 1);
    // With a viewport 300 high and the row's top at 250, 250 + 70 passes the bottom edge. The grid
    // then scrolls two rows on from the one now at the top, or to the very end when fewer remain.
    if (top + JobExpandedHeight > MessageList->viewport()->height()) {
        QScrollBar *bar = MessageList->verticalScrollBar();
        const int topRow = MessageList->rowAt(0);
        if (topRow >= 0 && topRow + 2 < rows)
            MessageList->scrollTo(m_model->index(topRow + 2, 0), QAbstractItemView::PositionAtTop);
        else
            bar->setValue(bar->maximum());
    }
}

void TFQueryList::reinstateBtnClick()
{
    // Turned off before sending, so a second click cannot send the request twice. It comes back
    // only through a click on a deleted message.
    reinstateBtn->setEnabled(false);
    const int r = selectedRow;
    if (r < 1 || r > int(QueryList.size()) || !IsDeleted(QueryList[size_t(r - 1)])) {
        ShowErrorMessage(QStringLiteral("Could not load selected query"));
        return;
    }
    const TQueryListRow row = QueryList[size_t(r - 1)];
    TDCRequest req("query", QStringLiteral("uncomplete"));
    req.Add("id", row.id).Add("subid", row.subid).Add("book", book).Add("bday", DateToAttr(bday));
    QPointer<TFQueryList> self(this);
    req.Send();
    if (!self)
        return;
    // Reinstated unless the server refuses (its answer's STATUS is not read);
    // the query stays as the server holds it.
    if (const TReplyJudgement j = req.Judge(TReplyContract::RefusalOnly); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to reinstate query"), j.reason));
        return;
    }
    MessageDialog(MsgKind::Confirmation, QStringLiteral("Query Reinstated"), MsgButtons::Ok);
    // The message box runs its own event loop, so the window may have gone by the time it closes.
    if (!self)
        return;
    // The history is read again instead of being edited here. Row numbers may differ afterwards,
    // so both remembered rows are cleared first.
    QueryList.clear();
    oldRow = -1;
    selectedRow = 0;
    LoadQueries(book, bday);
    if (!self)
        return;
    Refresh();
}

// Gives the Message column whatever the first four leave. With those at 64, 64, 64 and 61 and a
// viewport of 560, it gets 307. At 20 or less it keeps its old width instead of vanishing.
void TFQueryList::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    int others = 0;
    for (int c = 0; c < 4; ++c)
        others += MessageList->columnWidth(c);
    const int last = MessageList->viewport()->width() - others;
    if (last > 20 && last != MessageList->columnWidth(4))
        MessageList->setColumnWidth(4, last);
}

void ShowQueryList(int x, int y, int book, TDateTime bday)
{
    TFQueryList window(book, bday, FQivDespatch);
    PlaceAtScreenPoint(&window, QPoint(x, y), true);
    // Loads before exec, so the window opens with its rows already in place.
    window.FormShow();
    window.exec();
}

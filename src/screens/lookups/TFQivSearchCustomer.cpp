/*
 * Runs a modal customer lookup in which typed keys start a one-shot timer, the timer sends a
 * request for the focused edit over the shared FQivP link, and the reply's callback fills the
 * grid. The first match is selected and copied to the edits that lack the focus, so what is being
 * typed stays as it is. Keys from the edits and the grid pass through one event filter, and both
 * ways of closing end in done(), which decides whether the selected row may be accepted.
 * SearchCustomer wraps all this in one blocking call and hands the result back through its
 * reference arguments.
 */
#include "screens/lookups/TFQivSearchCustomer.h"

#include "core/GridLook.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "platform/WindowShowing.h"
#include "screens/common/UpperCaseEdit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace {

// Reply elements are matched through this, so "customer" and "CUSTOMER" read the same.
bool ElementIs(const pugi::xml_node &node, const char *name)
{
    return QString::compare(QString::fromUtf8(node.name()), QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QLabel *Label(QWidget *parent, const QString &text, QRect r)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    return l;
}

// A cell that was never filled, or was emptied by clearContents, has no item; it reads as empty
// text, which lets done() treat the blank placeholder row as no choice.
QString Cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Builds the widgets at fixed places and stores the key; the search itself is not prepared until
// showEvent, which reads k and edit_.
TFQivSearchCustomer::TFQivSearchCustomer(QLineEdit *edit, const QString &clno, const QString &name, int key,
                                         QWidget *parent)
    : QDialog(parent), Clno(clno), CName(name), k(key), edit_(edit)
{
    setObjectName(QStringLiteral("FQivSearchCustomer"));
    setWindowTitle(QStringLiteral("Customer Search"));
    setFixedSize(418, 329);
    setModal(true);

    struct Box {
        QLineEdit **edit;
        const char *name;
        const char *caption;
        const char *key;
        int x, w;
    };
    // One entry per edit, with the member to fill, the left edge and the width. The last 34 pixels
    // of each width are kept from the caption for the key hint: for the code edit the caption is
    // 130 - 34 = 96 wide and the hint starts at 8 + 130 - 32 = 106.
    const Box boxes[] = {{&CustomerCode, "CustomerCode", "Customer &Code", "(F5)", 8, 130},
                         {&CustomerName, "CustomerName", "Customer &Name", "(F6)", 144, 150},
                         {&CustomerPhone, "CustomerPhone", "&Phone", "(F7)", 300, 110}};
    for (const Box &b : boxes) {
        QLabel *caption = Label(this, QString::fromLatin1(b.caption), QRect(b.x, 6, b.w - 34, 18));
        Label(this, QString::fromLatin1(b.key), QRect(b.x + b.w - 32, 6, 32, 18))->setAlignment(Qt::AlignRight |
                                                                                              Qt::AlignVCenter);
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(b.name));
        e->setGeometry(b.x, 26, b.w, 22);
        // The buddy makes the caption's & letter a shortcut that moves the focus to this edit.
        caption->setBuddy(e);
        e->installEventFilter(this);
        *b.edit = e;
    }
    // The phone edit is left out here, as it is in showEvent, where only its seed text keeps its
    // case.
    for (QLineEdit *e : {CustomerCode, CustomerName})
        KeepUpperCase(e);

    SearchList = new QTableWidget(1, 4, this);
    SearchList->setObjectName(QStringLiteral("SearchList"));
    SearchList->setGeometry(0, 56, 418, 329 - 56 - 22);
    SearchList->verticalHeader()->hide();
    WatchColumnSizing(SearchList);
    SearchList->verticalHeader()->setDefaultSectionSize(18);
    SearchList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SearchList->setSelectionMode(QAbstractItemView::SingleSelection);
    SearchList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SearchList->setWordWrap(false);
    SearchList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SearchList->horizontalHeader()->setStretchLastSection(true);
    SearchList->installEventFilter(this);
    connect(SearchList, &QTableWidget::cellClicked, this, [this] { CopyRowToEdits(); });
    // accept() ends in done(), so a double click on the blank row is refused there like any other
    // empty choice.
    connect(SearchList, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 329 - 22, 418, 22);
    StatusBar1->setSizeGripEnabled(false);

    // Single shot, so one start gives at most one request; HandleKey and showEvent are what start
    // it.
    SearchTimer.setSingleShot(true);
    SearchTimer.setInterval(200);
    connect(&SearchTimer, &QTimer::timeout, this, &TFQivSearchCustomer::SearchTimerTimer);
    ApplyTheme(this);
}

// Prepares the dialog on its first showing only; a later show event, such as after being hidden,
// must not wipe the text and the rows.
void TFQivSearchCustomer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    SearchList->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Suburb"),
                                           QStringLiteral("Phone")});
    SearchList->setRowCount(1);
    SearchList->clearContents();
    const int widths[] = {64, 150, 100, 96};
    for (int c = 0; c < 4; ++c)
        SearchList->setColumnWidth(c, widths[c]);
    for (QLineEdit *e : {CustomerCode, CustomerName, CustomerPhone})
        e->clear();
    // 116 to 118 pick the same edits that F5 to F7 pick in HandleKey. Another value leaves all
    // three empty and the focus where Qt puts it.
    QLineEdit *target = k == 116 ? CustomerCode : k == 117 ? CustomerName : k == 118 ? CustomerPhone : nullptr;
    if (target) {
        if (edit_)
            target->setText(k == 118 ? edit_->text() : edit_->text().toUpper());
        // The focus matters beyond typing: the timer searches by whichever edit has it. The seed
        // text is selected so that the first key replaces it.
        target->setFocus();
        target->selectAll();
    }
    SearchTimer.start();
}

// Writes one SEARCH element; the value " acme " goes out as "ACME". The limit of 10 is only a
// request to the server, while MaxRows caps what LoadCustomers accepts from the reply.
void TFQivSearchCustomer::BuildSearchRequest(pugi::xml_node root, const QString &field, const QString &value)
{
    pugi::xml_node s = root.append_child("SEARCH");
    SetAttr(s, "type", "customer");
    SetAttr(s, "field", field);
    SetAttr(s, "value", value.trimmed().toUpper());
    SetAttr(s, "kind", "partial");
    SetAttr(s, "limit", "10");
}

// Only the first "qiv" root is looked into; without a search section there the result is an empty
// node, which tests false. The node points into the reply document and is valid only as long as
// that document is unchanged.
pugi::xml_node TFQivSearchCustomer::SearchSection(const pugi::xml_document &reply)
{
    for (pugi::xml_node root = reply.first_child(); root; root = root.next_sibling()) {
        if (root.type() != pugi::node_element || !ElementIs(root, "qiv"))
            continue;
        for (pugi::xml_node s = root.first_child(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element && ElementIs(s, "search"))
                return s;
        return {};
    }
    return {};
}

// Sends one partial search for the focused edit. With the focus in the grid, no link or a busy
// link, nothing is sent and the grid keeps its rows.
void TFQivSearchCustomer::SearchTimerTimer()
{
    SearchTimer.stop();
    QString field;
    QLineEdit *from = nullptr;
    if (CustomerCode->hasFocus())
        field = QStringLiteral("code"), from = CustomerCode;
    else if (CustomerName->hasFocus())
        field = QStringLiteral("name"), from = CustomerName;
    else if (CustomerPhone->hasFocus())
        field = QStringLiteral("phone"), from = CustomerPhone;
    if (!from || !FQivP || FQivP->busy)
        return;
    // InitXML comes first because the request is written under the document element of the link's
    // own xml.
    FQivP->InitXML(QStringLiteral("qiv"));
    BuildSearchRequest(FQivP->xml.document_element(), field, from->text());
    ++sent_;
    // The reply may come after the dialog is gone, since SearchCustomer keeps it on the stack; the
    // guarded pointer turns null then and the callback does nothing.
    QPointer<TFQivSearchCustomer> self(this);
    TFQivP *link = FQivP;
    link->MessageQiv(QStringLiteral("search"), 1, 1, 2,
                     [self, link](void *, pugi::xml_document *) {
                         if (!self)
                             return;
                         // The reply is read from the link the request was sent on, not from
                         // FQivP, which may have changed by then.
                         const pugi::xml_node section = SearchSection(link->xml);
                         if (!section)
                             return;
                         // A search (a read): its reply has no STATUS, an error is command "ERROR".
                         if (QString::compare(GetAttrText(section, "command"), QLatin1String("ERROR"),
                                              Qt::CaseInsensitive) == 0) {
                             const QString error = GetAttrText(section, "error");
                             // The message waits for the event loop, so the callback has returned
                             // before it appears. With self as the context object it is dropped if
                             // the dialog is destroyed first.
                             QTimer::singleShot(0, self, [error] { ShowErrorMessage(error); });
                             return;
                         }
                         self->LoadCustomers(section);
                     },
                     nullptr);
}

// Fills the grid and selects the first match, so Enter straight after a search takes row 0. The
// texts are copied into the items, and no node is kept after the return.
void TFQivSearchCustomer::LoadCustomers(const pugi::xml_node &section)
{
    // The rows are the customers the reply holds; its "items" count is not
    // trusted to size the grid.
    std::vector<pugi::xml_node> customers;
    // Only customer elements count towards MaxRows; other children are passed over.
    for (pugi::xml_node c = section.first_child(); c && int(customers.size()) < MaxRows; c = c.next_sibling())
        if (c.type() == pugi::node_element && ElementIs(c, "customer"))
            customers.push_back(c);
    SearchList->clearContents();
    if (customers.empty()) {
        // The one blank row has no code, so accepting it is refused in done(). The edits are not
        // touched.
        SearchList->setRowCount(1);
        return;
    }
    SearchList->setRowCount(int(customers.size()));
    for (int r = 0; r < int(customers.size()); ++r) {
        const char *attrs[] = {"clno", "cname", "suburb", "phone"};
        for (int c = 0; c < 4; ++c)
            SearchList->setItem(r, c, new QTableWidgetItem(GetAttrText(customers[size_t(r)], attrs[c])));
    }
    SearchList->setCurrentCell(0, 0);
    SearchList->selectRow(0);
    // Must follow the selection, because it copies from the current row.
    CopyRowToEdits();
    FitColumns();
}

void TFQivSearchCustomer::FitColumns()
{
    // The customers' codes, names, suburbs and phones whole (the design
    // widths show "Acme Engineering Pt..."), until the despatcher sizes a
    // column; the dialog grows with them, to the screen's width at most.
    bool widened = false;
    // WidenToCells stands before the ||, so it runs for each column not sized by hand; the other
    // way round, the first widened column would stop the rest from being fitted.
    for (int c = 0; c < SearchList->columnCount(); ++c)
        if (!ColumnSizedByHand(SearchList, c))
            widened = WidenToCells(SearchList, c, 260) || widened;
    if (!widened)
        return;
    // The scroll bar's width is always included, so the columns still fit when it appears. Columns
    // adding up to 520, a frame of 1 and a bar of 16 need 520 + 2 + 16 = 538, which widens a 418
    // dialog by 120.
    int columns = 2 * SearchList->frameWidth()
                  + SearchList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SearchList);
    for (int c = 0; c < SearchList->columnCount(); ++c)
        columns += SearchList->columnWidth(c);
    const int needed = columns + (width() - SearchList->width());
    if (needed <= width())
        return;
    const QScreen *on = screen();
    // The window frame's borders are taken off the screen width, because setFixedSize counts only
    // the inside. The max in the next step keeps the dialog from ever shrinking.
    const int room = on ? on->availableGeometry().width() - (frameGeometry().width() - width()) : needed;
    const int grown = std::max(width(), std::min(needed, room));
    // The dialog keeps a fixed size and places its parts itself: the grid
    // and the status line take the new width. It grows about its middle, so
    // that it stays centred over the window it was opened from, and on the
    // screen.
    const QPoint middle = frameGeometry().center();
    // Taken before setFixedSize, after which width() already gives the new value and the
    // difference would be 0.
    const int more = grown - width();
    setFixedSize(grown, height());
    SearchList->resize(SearchList->width() + more, SearchList->height());
    StatusBar1->resize(StatusBar1->width() + more, StatusBar1->height());
    CentreFrameAt(this, middle);
}

// Shows the current row in the edits. The suburb in column 2 has no edit, hence the jump from
// column 1 to 3.
void TFQivSearchCustomer::CopyRowToEdits()
{
    const int row = SearchList->currentRow();
    if (row < 0)
        return;
    const std::pair<QLineEdit *, int> copies[] = {{CustomerCode, 0}, {CustomerName, 1}, {CustomerPhone, 3}};
    // The focused edit is skipped, or a reply would overwrite the text while it is being typed.
    for (const auto &[e, column] : copies)
        if (!e->hasFocus())
            e->setText(Cell(SearchList, row, column));
}

// Returns true when the key is used up, which keeps it from the edit or grid and from QDialog's
// own Enter and Escape handling.
bool TFQivSearchCustomer::HandleKey(QKeyEvent *event, QObject *watched)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (event->type() == QEvent::KeyPress) {
        // Escape and Enter act when released; a press alone does nothing.
        if (enter || key == Qt::Key_Escape)
            return true;
        // Keys without text, such as the arrows, start no search. A running timer is not
        // restarted, so steady typing cannot put the search off; the text is read when the timer
        // fires and includes the later keys.
        if (!event->text().isEmpty() && (watched == CustomerCode || watched == CustomerName || watched == CustomerPhone)
            && !SearchTimer.isActive())
            SearchTimer.start();
        return false;
    }
    // Releases made by auto-repeat are ignored, so a key held down acts once, when it is let go.
    if (event->type() != QEvent::KeyRelease || event->isAutoRepeat())
        return false;
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (enter) {
        accept();
        return true;
    }
    QLineEdit *to = key == Qt::Key_F5 ? CustomerCode : key == Qt::Key_F6 ? CustomerName
                                                     : key == Qt::Key_F7 ? CustomerPhone : nullptr;
    if (to) {
        to->setFocus();
        to->selectAll();
        return true;
    }
    // From the edits only; in the grid the Down key keeps its usual meaning.
    if (key == Qt::Key_Down && (watched == CustomerCode || watched == CustomerName || watched == CustomerPhone)) {
        SearchList->setFocus();
        return true;
    }
    return false;
}

// Sees the keys of the three edits and the grid, where the constructor installed it; before the
// dialog is visible they pass through untouched.
bool TFQivSearchCustomer::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isVisible())
        if (HandleKey(static_cast<QKeyEvent *>(event), watched))
            return true;
    return QDialog::eventFilter(watched, event);
}

// Accepting needs a current row with a code; otherwise the message is shown and the dialog stays
// open with its timer still usable. Rejecting leaves Clno, CName and the caller's edit as they
// were.
void TFQivSearchCustomer::done(int r)
{
    if (r == QDialog::Accepted) {
        const int row = SearchList->currentRow();
        const QString code = row >= 0 ? Cell(SearchList, row, 0) : QString();
        if (code.trimmed().isEmpty()) {
            ShowErrorMessage(QStringLiteral("No Customer selected"));
            return;
        }
        Clno = code;
        CName = ProperCase(Cell(SearchList, row, 1).trimmed());
        // The edit is held by a guarded pointer, so one that was null or has been destroyed is
        // skipped.
        if (edit_)
            edit_->setText(Clno);
    }
    // Stopped so that a pending tick sends no request after closing.
    SearchTimer.stop();
    QDialog::done(r);
}

// Blocks until the dialog closes. On false, clno and name are unchanged.
bool SearchCustomer(QLineEdit *edit, QString &clno, QString &name, int key)
{
    if (key < 116 || key > 118)
        return false;
    TFQivSearchCustomer dialog(edit, clno, name, key, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    clno = dialog.Clno;
    name = dialog.CName;
    return true;
}

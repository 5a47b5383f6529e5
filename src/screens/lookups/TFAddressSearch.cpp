/*
 * Lets the user pick one of a customer's frequent addresses, or a global one, from a sorted list.
 * LoadAddresses sends the request through FQivP, parses the reply with ReadAddresses, sorts it and
 * fills the grid. Typing a name moves the selection through FindByName and LocateRow, which rely
 * on that sort order. SelectClick copies the chosen entry into selected, which
 * SearchFrequentAddress returns. Grid rows and the addresses vector share the same index, so they
 * have to be changed together.
 */
#include "screens/lookups/TFAddressSearch.h"

#include "core/CellInks.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "screens/common/UpperCaseEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

bool AddressNameIs(const pugi::xml_node &node, const char *name)
{
    return QString::compare(QString::fromUtf8(node.name()), QLatin1String(name), Qt::CaseInsensitive) == 0;
}

TAddress AddressOf(const pugi::xml_node &e)
{
    TAddress a;
    a.name = GetAttrText(e, "name");
    a.addr1 = GetAttrText(e, "addr1");
    a.addr2 = GetAttrText(e, "addr2");
    a.addr3 = GetAttrText(e, "addr3");
    a.addr4 = GetAttrText(e, "addr4");
    a.suburb = GetAttrText(e, "subname");
    a.postcode = GetAttrInt(e, "postcode");
    a.subno = GetAttrInt(e, "subno");
    return a;
}

// Text and comments do not count, so an element holding only those is treated as having no
// children.
bool HasElementChild(const pugi::xml_node &n)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return true;
    return false;
}

// Draws a cell's text on one line, cut with an ellipsis, 4 pixels in from
// each side; the selected row gets a thin frame of lines open between cells.
class AddressCellDelegate : public QStyledItemDelegate, public TCellInkSource {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *view = qobject_cast<const QTableWidget *>(parent());
        // The view uses one painter for all cells, so the font and pen set here must not leak into
        // the next one.
        p->save();
        // The normal background is used for selected rows as well; only the frame drawn below
        // marks them.
        p->fillRect(option.rect, option.palette.color(QPalette::Base));
        const QRect r = option.rect.adjusted(4, 0, -4, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        if (option.state & QStyle::State_Selected) {
            p->setPen(option.palette.color(QPalette::Dark));
            // R and B lie one past the last pixel, because QRect's right and bottom are inclusive.
            // A cell covering x 200 to 399 gives L 204 and R 396, so its lines run from 203 to
            // 395.
            const int L = r.left(), R = r.right() + 1, T = option.rect.top(), B = option.rect.bottom() + 1;
            p->drawLine(L - 1, T, R - 1, T);
            p->drawLine(L - 1, B - 1, R - 1, B - 1);
            // Only the first column closes the frame on the left and only the last on the right,
            // so one frame spans the row.
            if (index.column() == 0)
                p->drawLine(L - 1, T, L - 1, B - 1);
            if (view && index.column() == view->columnCount() - 1)
                p->drawLine(R - 1, T, R - 1, B - 1);
        }
        p->restore();
    }

    // Reports the same colours for the plain and the selected state, matching paint, which does
    // not recolour a selected cell. A blank cell has no ink and gives an empty list.
    QList<TCellInk> CellInks(const QModelIndex &index) const override
    {
        const auto *view = qobject_cast<const QTableWidget *>(parent());
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!view || text.trimmed().isEmpty())
            return {};
        const QPalette &pal = view->palette();
        const QColor fg = pal.color(QPalette::Active, QPalette::Text);
        const QColor bg = pal.color(QPalette::Active, QPalette::Base);
        return {{text, fg, bg, QStringLiteral("plain")}, {text, fg, bg, QStringLiteral("selected")}};
    }
};

} // namespace

TFAddressSearch::TFAddressSearch(const QString &customer, QWidget *parent) : QDialog(parent), clno(customer)
{
    setObjectName(QStringLiteral("FAddressSearch"));
    setWindowTitle(QStringLiteral("Frequent Address Search"));
    setFixedSize(657, 299);
    setModal(true);

    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setGeometry(0, 0, 657, 36);
    Label1 = new QLabel(QStringLiteral("Company Name"), panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 100, 20);
    companyName = new QLineEdit(panel1);
    companyName->setObjectName(QStringLiteral("companyName"));
    companyName->setGeometry(110, 7, 220, 22);
    companyName->installEventFilter(this);
    KeepUpperCase(companyName);
    connect(companyName, &QLineEdit::textChanged, this, [this] { FindByName(); });
    showGlobal = new QCheckBox(QStringLiteral("Show Global Addresses (F5)"), panel1);
    showGlobal->setObjectName(QStringLiteral("showGlobal"));
    showGlobal->setGeometry(350, 7, 230, 22);
    // Switching between global and customer addresses sends a new request, as only one of the two
    // lists is held at a time.
    connect(showGlobal, &QCheckBox::toggled, this, [this] { LoadAddresses(); });

    StringGrid1 = new QTableWidget(1, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(0, 36, 657, 299 - 36 - 40);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(18);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(false);
    StringGrid1->setWordWrap(false);
    // The grid has to be the delegate's parent: paint and CellInks find the table through
    // parent().
    StringGrid1->setItemDelegate(new AddressCellDelegate(StringGrid1));
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SelectClick(); });

    auto *panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setGeometry(0, 299 - 40, 657, 40);
    Button2 = new QPushButton(QStringLiteral("Select"), panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(657 - 180, 7, 80, 26);
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(657 - 92, 7, 80, 26);
    Button1->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &TFAddressSearch::SelectClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    ApplyTheme(this);
}

void TFAddressSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Widths and focus are set on the first show only, so showing the dialog again keeps what the
    // user has changed.
    if (shown_)
        return;
    shown_ = true;
    for (int c = 0; c < 3; ++c)
        StringGrid1->setColumnWidth(c, 200);
    companyName->setFocus();
}

// The request names either the global list or one customer number, never both.
void TFAddressSearch::BuildRequest(pugi::xml_node root, bool global, const QString &customer)
{
    pugi::xml_node c = root.append_child("customer");
    SetAttr(c, "type", "common");
    if (global)
        SetAttr(c, "global", "true");
    else
        SetAttr(c, "clno", customer);
}

std::vector<TAddress> TFAddressSearch::ReadAddresses(const pugi::xml_node &root)
{
    std::vector<TAddress> out;
    pugi::xml_node customer;
    for (pugi::xml_node c = root.first_child(); c && !customer; c = c.next_sibling())
        if (c.type() == pugi::node_element && AddressNameIs(c, "customer"))
            customer = c;
    pugi::xml_node first;
    // If no customer element was found, the null node has no children, the loop does not run and
    // the result is empty.
    for (pugi::xml_node c = customer.first_child(); c && !first; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            first = c;
    if (!first)
        return out;
    // A wrapper "COMMON" holds the addresses; a first "COMMON" without
    // children of its own is already the first address of the flat form.
    const pugi::xml_node level = AddressNameIs(first, "COMMON") && HasElementChild(first) ? first : customer;
    for (pugi::xml_node a = level.first_child(); a; a = a.next_sibling())
        if (a.type() == pugi::node_element && AddressNameIs(a, "COMMON"))
            out.push_back(AddressOf(a));
    return out;
}

// Expects names sorted without regard to case and returns the last row whose beginning is not
// greater than the typed text. With ALPHA, BETA, DELTA, typing "B" gives row 1, "C" also gives 1
// and "Z" gives 2. An empty list gives -1.
int TFAddressSearch::LocateRow(const std::vector<TAddress> &sorted, const QString &typed)
{
    if (sorted.empty())
        return -1;
    if (typed.isEmpty())
        return 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const QString start = sorted[i].name.left(typed.length());
        if (QString::compare(start, typed, Qt::CaseInsensitive) > 0)
            return i == 0 ? 0 : int(i) - 1;
    }
    return int(sorted.size()) - 1;
}

// Used before the dialog shows and again on each switch of the check box. On failure it shows a
// message, rejects the dialog and returns false, leaving an empty list and one blank row.
bool TFAddressSearch::LoadAddresses()
{
    addresses.clear();
    StringGrid1->clearContents();
    StringGrid1->setRowCount(1);
    bool replied = false;
    if (FQivP) {
        FQivP->InitXML(QStringLiteral("qiv"));
        BuildRequest(FQivP->xml.document_element(), showGlobal->isChecked(), clno);
        replied = FQivP->MessageQiv(QStringLiteral("customer"), 1, 1, 60);
    }
    // Also taken when FQivP is null, so the code below can use the pointer without another test.
    if (!replied) {
        ShowErrorMessage(QStringLiteral("Unknown Customer Code"));
        reject();
        return false;
    }
    if (!FQivP->xmlActive) {
        ShowErrorMessage(QStringLiteral("Error in loading addresses"));
        reject();
        return false;
    }
    // Fetched anew because the document that carried the request now holds the reply.
    pugi::xml_node root = FQivP->xml.document_element();
    addresses = ReadAddresses(root);
    // LocateRow needs this order and the same case-insensitive comparison. Being stable, the sort
    // keeps equal names in the order of the reply.
    std::stable_sort(addresses.begin(), addresses.end(), [](const TAddress &a, const TAddress &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    StringGrid1->setRowCount(std::max<int>(1, int(addresses.size())));
    for (int r = 0; r < int(addresses.size()); ++r) {
        const TAddress &a = addresses[size_t(r)];
        const QString cells[] = {a.name, a.addr1, a.suburb};
        for (int c = 0; c < 3; ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Applies the text already typed to the new list, so the selection still fits after a reload.
    FindByName();
    StringGrid1->viewport()->update();
    return true;
}

void TFAddressSearch::FindByName()
{
    const int row = LocateRow(addresses, companyName->text());
    if (row >= 0) {
        StringGrid1->setCurrentCell(row, 0);
        StringGrid1->selectRow(row);
    }
}

// Accepts even when there is no address to take, as with the blank row of an empty list; selected
// is then empty and the caller gets nothing.
void TFAddressSearch::SelectClick()
{
    const int row = StringGrid1->currentRow();
    if (!addresses.empty() && row >= 0 && row < int(addresses.size()))
        selected = addresses[size_t(row)];
    else
        selected.reset();
    accept();
}

bool TFAddressSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == companyName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down) {
            // Lets the user type part of a name and then go on with the arrow keys in the grid.
            StringGrid1->setFocus();
            return true;
        }
        if (key == Qt::Key_F5) {
            showGlobal->toggle();
            // Consumed here so that the key does not travel on to keyPressEvent, which would
            // toggle the box back.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Receives the keys that the focused child did not use, so F5, Enter and Escape also work while
// the grid has the focus.
void TFAddressSearch::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F5:
        showGlobal->toggle();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SelectClick();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

std::optional<TAddress> SearchFrequentAddress(const QString &customer)
{
    // The dialog is gone when this returns, so the address is handed back by value. Cancelling, a
    // failed load and accepting without an address all give an empty result.
    TFAddressSearch dialog(customer, QApplication::activeWindow());
    // The list is loaded before the dialog shows; a failed load shows nothing.
    if (!dialog.LoadAddresses() || dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selected;
}

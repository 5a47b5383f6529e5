/*
 * Runs the channel selection dialog and the password prompt behind it, and carries the result into
 * shared state and the registry. ShowChannelSelect fills the lists from the globals, lets the user
 * tick channels and reorder areas and vehicles, and hands the outcome to ApplyChannelSelection
 * only on Ok, so cancelling changes nothing. Until then edits live in the list widgets and in
 * m_areas. Ticking a guarded channel goes through CheckChannelPassword, which other screens reach
 * through ScreenServices once RegisterChannelScreens has run. GlobalsLock is held while the order
 * arrays and channel ticks are written.
 */
#include "screens/channels/TFChannelSelect.h"

#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>

namespace {

// The number travels with its item when a row is moved, so a row can still be traced to its data
// whatever its position in the list.
constexpr int RowData = Qt::UserRole + 1;   // area rows: index into m_areas; vehicle rows: num

QLabel *MakeLabel(QWidget *parent, const QString &text, const QRect &at, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(at);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton *MakeButton(QWidget *parent, const QString &caption, const QString &name, const QRect &at)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(at);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press the
    // focused one. With this off, Enter goes only to a button made default explicitly, such as
    // OkButton of the password prompt.
    b->setAutoDefault(false);
    return b;
}

QListWidget *MakeList(QWidget *parent, const QString &name, const QRect &at)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(name);
    l->setGeometry(at);
    return l;
}

// Moves the rows so that position p holds the row whose key is order[p],
// position by position (a key that no row has leaves that position alone).
template <typename Row, typename Key>
void OrderRows(QList<Row> &rows, const std::array<int, ChannelSlots> &order, Key key)
{
    // With keys 0, 1, 2 and order 2, 0, 1, position 0 pulls key 2 to the front, giving 2, 0, 1,
    // and the later positions already match. Rows are only moved, so none is lost or doubled, even
    // when order repeats a key or names an unknown one.
    for (int p = 0; p < rows.size() && p < ChannelSlots; ++p)
        for (int i = 0; i < rows.size(); ++i)
            if (key(rows.at(i)) == order[p]) {
                rows.move(i, p);
                break;
            }
}

// Folds a to z only; other characters, accented letters included, come back unchanged and so must
// match exactly.
QChar UpperAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 'a' + 'A') : c;
}

} // namespace

// Builds the rows in id order first, then lets OrderRows apply the saved order. The list ends at
// the first empty name, so a name after a gap is not shown.
QList<TChannelAreaRow> ChannelAreaRows()
{
    QList<TChannelAreaRow> rows;
    for (int id = 1; id < ServiceAreaSlots && id <= AreaSlots; ++id) {
        if (ServiceAreaNames[id].isEmpty())
            break;
        TChannelAreaRow row;
        row.name = ServiceAreaNames[id];
        // Ids in ServiceAreaNames start at 1, while the area arrays and AreaOrder count from 0: id
        // 3 becomes num 2 and reads AreaColourSuburb[2].
        row.order.num = id - 1;
        row.order.colourSuburb = AreaColourSuburb[id - 1];
        row.order.sortByZone = AreaSortByZone[id - 1];
        row.order.showAddr = AreaShowAddr[id - 1];
        rows.append(row);
    }
    OrderRows(rows, AreaOrder, [](const TChannelAreaRow &r) { return r.order.num; });
    return rows;
}

// Number 0 is reserved for the unknown type, so entry i of VehicleTypeList gets number i + 1.
// VehicleOrder holds these shifted numbers, not list indexes.
QList<TChannelVehicleRow> ChannelVehicleRows()
{
    QList<TChannelVehicleRow> rows;
    rows.append({0, QStringLiteral("Unknown Vehicle Type")});
    for (int i = 0; i < VehicleTypeList.count(); ++i) {
        QString text = VehicleTypeList.text(i);
        // An entry without display text falls back to the name in its object, if it has one;
        // otherwise the row stays blank but keeps its number.
        if (text.isEmpty() && VehicleTypeList.object(i))
            text = VehicleTypeList.object(i)->name;
        rows.append({i + 1, text});
    }
    OrderRows(rows, VehicleOrder, [](const TChannelVehicleRow &r) { return r.num; });
    return rows;
}

// Compares without regard to surrounding blanks or ASCII letter case, so " Ab1 " matches "aB1".
// Blanks inside the text still count.
bool ChannelPasswordMatches(const QString &typed, const QString &passwd)
{
    const QString a = typed.trimmed();
    const QString b = passwd.trimmed();
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (UpperAsciiLetter(a.at(i)) != UpperAsciiLetter(b.at(i)))
            return false;
    return true;
}

// Works in three stages: the new order and ticks go into the globals, then everything is written
// to the registry while the reverse lookups are rebuilt, and last the screens are refreshed. The
// position in areas and vehicles is the new order; ticked is indexed by channel.
void ApplyChannelSelection(const QList<bool> &ticked, const QList<TChannelAreaRow> &areas,
                           const QList<TChannelVehicleRow> &vehicles)
{
    QString channels;
    {
        QMutexLocker lock(&GlobalsLock);
        for (int p = 0; p < areas.size() && p < ChannelSlots; ++p)
            AreaOrder[p] = areas.at(p).order.num;
        for (int p = 0; p < vehicles.size() && p < ChannelSlots; ++p)
            VehicleOrder[p] = vehicles.at(p).num;
        for (int c = 0; c < ticked.size(); ++c) {
            if (c < ChannelSlots)
                MyChannels[c] = ticked.at(c);
            // One digit per channel in list order: ticks on, off, on give "101". Channels past
            // ChannelSlots still get a digit, though MyChannels has no place for them.
            channels += ticked.at(c) ? QLatin1Char('1') : QLatin1Char('0');
        }
        // The union of the ticked channels, built aside and copied in under
        // the lock.
        RebuildChannelView(AreaNameList.count(), int(BoxNames.size()), CompanyCount);
    }

    TRegistry reg(RegistryRoot);
    if (reg.OpenKey(WorkstationKey(), true)) {
        reg.WriteString(QStringLiteral("Channels"), channels);
        reg.WriteInteger(QStringLiteral("vehicleCount"), int(vehicles.size()));
        reg.WriteInteger(QStringLiteral("areaCount"), int(areas.size()));
        reg.CloseKey();
    }
    // The result is kept rather than returned on, because the loops below must update the globals
    // even when the key cannot be opened.
    const bool orders = reg.OpenKey(WorkstationKey() + QStringLiteral("\\orders"), true);
    QMutexLocker lock(&GlobalsLock);
    for (int p = 0; p < vehicles.size() && p < ChannelSlots; ++p) {
        if (orders)
            reg.WriteInteger(QStringLiteral("v%1").arg(p), VehicleOrder[p]);
        const int v = VehicleOrder[p];
        // VehicleOrderPos is the inverse of VehicleOrder: an order of 2, 0, 1 gives positions 1,
        // 2, 0 for vehicles 0, 1, 2. The range check keeps an odd number from indexing outside the
        // array.
        if (v >= 0 && v < ChannelSlots)
            VehicleOrderPos[v] = p;
    }
    for (int p = 0; p < areas.size() && p < ChannelSlots; ++p) {
        const TAreaOrder &o = areas.at(p).order;
        const int n = o.num;
        if (orders) {
            reg.WriteInteger(QStringLiteral("sa%1").arg(p), AreaOrder[p]);
            // The options are stored under the area's own number, while "sa" values are stored by
            // position. Reordering the areas therefore leaves each option attached to its area.
            reg.WriteBool(QStringLiteral("colour%1").arg(n), o.colourSuburb);
            reg.WriteBool(QStringLiteral("sort%1").arg(n), o.sortByZone);
            reg.WriteBool(QStringLiteral("addr%1").arg(n), o.showAddr);
        }
        if (n >= 0 && n < AreaSlots) {
            AreaColourSuburb[n] = o.colourSuburb;
            AreaSortByZone[n] = o.sortByZone;
            AreaShowAddr[n] = o.showAddr;
        }
        if (AreaOrder[p] >= 0 && AreaOrder[p] < ChannelSlots)
            AreaOrderPos[AreaOrder[p]] = p;
    }
    // Released by hand because the locker would otherwise hold GlobalsLock to the end of the
    // function, through the refresh calls below.
    lock.unlock();
    if (orders)
        reg.CloseKey();

    ShellServices.RefreshFrames();
    ShellServices.RefreshAvailableDrivers(ShellServices.lastDriverCount());
}

// ---------------------------------------------------------------------------

TFChannelSelectPasswd::TFChannelSelectPasswd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FChannelSelectPasswd"));
    setWindowTitle(QStringLiteral("Password Required"));
    setFixedSize(260, 180);
    MakeLabel(this, QStringLiteral("Channel Password"), QRect(12, 8, 236, 20), true);
    MakeLabel(this, QStringLiteral("Channel Name :"), QRect(12, 34, 236, 18));
    ChannelName = MakeLabel(this, QString(), QRect(12, 52, 236, 18), true);
    ChannelName->setObjectName(QStringLiteral("ChannelName"));
    MakeLabel(this, QStringLiteral("Enter Password Here"), QRect(12, 78, 236, 18));
    Passwd = new QLineEdit(this);
    Passwd->setObjectName(QStringLiteral("Passwd"));
    Passwd->setGeometry(12, 98, 236, 24);
    Passwd->setEchoMode(QLineEdit::Password);
    Passwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));   // "*"
    OkButton = MakeButton(this, QStringLiteral("&Ok"), QStringLiteral("OkButton"), QRect(92, 140, 75, 27));
    OkButton->setDefault(true);
    CancelButton = MakeButton(this, QStringLiteral("&Cancel"), QStringLiteral("CancelButton"), QRect(173, 140, 75, 27));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TFChannelSelectPasswd::FormShow()
{
    ApplyTheme(this);
    Passwd->clear();
    Passwd->setFocus();
}

// Clearing on each show means that text typed earlier never greets the user again, and callers
// need not call FormShow themselves.
void TFChannelSelectPasswd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFChannelSelectPasswd::done(int result)
{
    // Both accept and reject end up in done, so this is the one place to stop an Ok. Returning
    // without calling the base keeps the prompt open for another try; Cancel skips the comparison.
    if (result == QDialog::Accepted && !ChannelPasswordMatches(Passwd->text(), channel.passwd)) {
        ShowErrorMessage(QStringLiteral("Invalid password for this channel"));
        Passwd->clear();
        Passwd->setFocus();
        return;
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------------------

TFChannelSelect::TFChannelSelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FChannelSelect"));
    setWindowTitle(QStringLiteral("Channel Selection"));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    MakeLabel(this, QStringLiteral("Available Channels"), QRect(8, 8, 150, 18), true);
    CheckListBox = MakeList(this, QStringLiteral("CheckListBox"), QRect(8, 28, 150, 290));
    CheckListBox->setProperty("checkList", true);
    UnselectAll = MakeButton(this, QStringLiteral("Unselect All"), QStringLiteral("UnselectAll"), QRect(8, 324, 72, 25));
    SelectAll = MakeButton(this, QStringLiteral("Select All"), QStringLiteral("SelectAll"), QRect(86, 324, 72, 25));

    MakeLabel(this, QStringLiteral("Service Area Order"), QRect(166, 8, 140, 18), true);
    AreaList = MakeList(this, QStringLiteral("AreaList"), QRect(166, 28, 140, 290));
    AreaUp = MakeButton(this, QStringLiteral("Move Up"), QStringLiteral("AreaUp"), QRect(166, 324, 68, 25));
    AreaDown = MakeButton(this, QStringLiteral("Move Down"), QStringLiteral("AreaDown"), QRect(238, 324, 68, 25));

    MakeLabel(this, QStringLiteral("Vehicle Order"), QRect(314, 8, 140, 18), true);
    VehicleList = MakeList(this, QStringLiteral("VehicleList"), QRect(314, 28, 140, 290));
    VehicleUp = MakeButton(this, QStringLiteral("Move Up"), QStringLiteral("VehicleUp"), QRect(314, 324, 68, 25));
    VehicleDown = MakeButton(this, QStringLiteral("Move Down"), QStringLiteral("VehicleDown"), QRect(386, 324, 68, 25));

    MakeLabel(this, QStringLiteral("Selected Area"), QRect(462, 8, 118, 18), true);
    auto makeBox = [this](const QString &caption, const QString &name, int top) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(name);
        b->setGeometry(462, top, 118, 22);
        // The clicked signal comes from the user and not from setChecked, so areaClick can load
        // the boxes without optionClick writing the values back.
        connect(b, &QCheckBox::clicked, this, [this, b] { optionClick(b); });
        return b;
    };
    ColourSuburbs = makeBox(QStringLiteral("Colour Suburbs"), QStringLiteral("ColourSuburbs"), 30);
    SortByZone = makeBox(QStringLiteral("Sort By Zone"), QStringLiteral("SortByZone"), 54);
    ShowAddress = makeBox(QStringLiteral("Show Address"), QStringLiteral("ShowAddress"), 78);

    OkButton = MakeButton(this, QStringLiteral("&Ok"), QStringLiteral("OkButton"), QRect(298, 360, 75, 27));
    CancelButton = MakeButton(this, QStringLiteral("&Cancel"), QStringLiteral("CancelButton"), QRect(379, 360, 75, 27));
    setFixedHeight(396);
    resize(464, 396);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(SelectAll, &QPushButton::clicked, this, &TFChannelSelect::selectAllClick);
    connect(UnselectAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < CheckListBox->count(); ++i)
            CheckListBox->item(i)->setCheckState(Qt::Unchecked);
    });
    connect(AreaUp, &QPushButton::clicked, this, [this] {
        if (AreaList->currentRow() > 0) {
            moveRow(AreaList, -1);
            AreaList->setFocus();
        }
    });
    connect(AreaDown, &QPushButton::clicked, this, [this] { moveRow(AreaList, 1); });
    connect(VehicleUp, &QPushButton::clicked, this, [this] { moveRow(VehicleList, -1); });
    connect(VehicleDown, &QPushButton::clicked, this, [this] { moveRow(VehicleList, 1); });
    // Both signals are used so that the option boxes follow keyboard selection as well as a click
    // on a row that is already selected.
    connect(AreaList, &QListWidget::itemSelectionChanged, this, &TFChannelSelect::areaClick);
    connect(AreaList, &QListWidget::itemClicked, this, &TFChannelSelect::areaClick);
    connect(CheckListBox, &QListWidget::itemChanged, this, &TFChannelSelect::channelChanged);
    connect(CheckListBox, &QListWidget::itemClicked, this, &TFChannelSelect::channelClicked);
    // Mouse presses on a list arrive at its viewport, not at the list widget, so the filter has to
    // sit there.
    CheckListBox->viewport()->installEventFilter(this);
}

// Loads the dialog from the globals and preferences; it has to run before exec, as
// ShowChannelSelect does. The option boxes start at x 462, so the 464 width leaves them out of
// view and only the 582 width shows them.
void TFChannelSelect::FormShow()
{
    ApplyTheme(this);
    resize(PrefZoneColouringAndSorting ? 582 : 464, height());
    setFixedWidth(width());

    // Setting check states emits itemChanged. Without this flag channelChanged would ask a
    // password for each guarded channel that is already ticked.
    m_filling = true;
    VehicleList->clear();
    for (const TChannelVehicleRow &v : ChannelVehicleRows()) {
        auto *item = new QListWidgetItem(v.text, VehicleList);
        item->setData(RowData, v.num);
    }
    AreaList->clear();
    m_areas = ChannelAreaRows();
    for (int i = 0; i < m_areas.size(); ++i) {
        auto *item = new QListWidgetItem(m_areas.at(i).name, AreaList);
        // The index into m_areas is stored, not the area number, since m_areas is already in saved
        // order.
        item->setData(RowData, i);
    }
    CheckListBox->clear();
    for (int c = 0; c < PrefDespatchChannel.count(); ++c) {
        auto *item = new QListWidgetItem(PrefDespatchChannel.text(c), CheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c < ChannelSlots && MyChannels[c] ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    // Starts with no area selected. The direct call to areaClick is needed because no selection
    // signal need fire when nothing was selected before.
    AreaList->setCurrentRow(-1);
    AreaList->clearSelection();
    areaClick();
}

QList<bool> TFChannelSelect::Ticks() const
{
    QList<bool> ticks;
    for (int i = 0; i < CheckListBox->count(); ++i)
        ticks.append(CheckListBox->item(i)->checkState() == Qt::Checked);
    return ticks;
}

// m_areas keeps its load order, and only the list items move. Items holding indexes 2, 0, 1 return
// m_areas entries 2, 0, 1, with any options changed by optionClick.
QList<TChannelAreaRow> TFChannelSelect::AreaRows() const
{
    QList<TChannelAreaRow> rows;
    for (int i = 0; i < AreaList->count(); ++i)
        rows.append(m_areas.at(AreaList->item(i)->data(RowData).toInt()));
    return rows;
}

QList<TChannelVehicleRow> TFChannelSelect::VehicleRows() const
{
    QList<TChannelVehicleRow> rows;
    for (int i = 0; i < VehicleList->count(); ++i)
        rows.append({VehicleList->item(i)->data(RowData).toInt(), VehicleList->item(i)->text()});
    return rows;
}

bool TFChannelSelect::eventFilter(QObject *watched, QEvent *event)
{
    // Forgets a row toggled by the space bar, which sends no click to clear it. Otherwise the next
    // click on that row would be taken for the tail of the toggle and ask nothing.
    if (watched == CheckListBox->viewport() && event->type() == QEvent::MouseButtonPress)
        m_toggled = nullptr;
    return QDialog::eventFilter(watched, event);
}

// Expects the row to be ticked already and takes the tick back when the password is refused. The
// row number doubles as the index into PrefDespatchChannel, so this list must keep the order
// FormShow gave it.
void TFChannelSelect::askPassword(QListWidgetItem *item)
{
    const int c = CheckListBox->row(item);
    if (c < 0 || c >= PrefDespatchChannel.count())
        return;
    const auto &ch = PrefDespatchChannel.object(c);
    if (!CheckChannelPassword(PrefDespatchChannel.text(c), ch ? *ch : TRadioChannel())) {
        m_filling = true;
        item->setCheckState(Qt::Unchecked);
        m_filling = false;
    }
}

// A row that becomes ticked (by the mouse or the space bar) asks its password.
void TFChannelSelect::channelChanged(QListWidgetItem *item)
{
    if (m_filling || item->checkState() != Qt::Checked)
        return;
    // A mouse tick fires itemChanged and then itemClicked. Remembering the row lets channelClicked
    // skip the second signal, so one click asks once.
    m_toggled = item;
    askPassword(item);
}

// A click on a row that was ticked already asks again.
void TFChannelSelect::channelClicked(QListWidgetItem *item)
{
    if (item == m_toggled) {
        m_toggled = nullptr;
        return;
    }
    if (item->checkState() == Qt::Checked)
        askPassword(item);
}

// Ticks every row; a guarded channel not ticked yet asks its password and
// stays unticked when it is refused.
void TFChannelSelect::selectAllClick()
{
    for (int i = 0; i < CheckListBox->count(); ++i) {
        QListWidgetItem *item = CheckListBox->item(i);
        if (item->checkState() == Qt::Checked)
            continue;
        // The flag silences channelChanged, so that the explicit askPassword below is the only
        // prompt for the row. A refusal unticks that row alone and the loop goes on.
        m_filling = true;
        item->setCheckState(Qt::Checked);
        m_filling = false;
        askPassword(item);
    }
}

void TFChannelSelect::areaClick()
{
    QListWidgetItem *item = AreaList->currentItem();
    // An item can be current without being selected, so both are checked; with no selection the
    // boxes are cleared and disabled.
    const bool selected = item && item->isSelected();
    for (QCheckBox *b : {ColourSuburbs, SortByZone, ShowAddress}) {
        b->setEnabled(selected);
        if (!selected)
            b->setChecked(false);
    }
    if (!selected)
        return;
    const TAreaOrder &o = m_areas.at(item->data(RowData).toInt()).order;
    ColourSuburbs->setChecked(o.colourSuburb);
    SortByZone->setChecked(o.sortByZone);
    ShowAddress->setChecked(o.showAddr);
}

void TFChannelSelect::optionClick(QCheckBox *box)
{
    QListWidgetItem *item = AreaList->currentItem();
    if (!item || !item->isSelected())
        return;
    // Changes the dialog's own copy of the options. The globals see it only when Ok passes
    // AreaRows to ApplyChannelSelection.
    TAreaOrder &o = m_areas[item->data(RowData).toInt()].order;
    if (box == ColourSuburbs)
        o.colourSuburb = box->isChecked();
    else if (box == SortByZone)
        o.sortByZone = box->isChecked();
    else
        o.showAddr = box->isChecked();
}

// Moves the selected row by one step in either direction. At an edge it does nothing: row 0 moved
// by -1 gives -1, and row 2 of 3 moved by 1 gives 3, both out of range.
void TFChannelSelect::moveRow(QListWidget *list, int by)
{
    const int row = list->currentRow();
    QListWidgetItem *item = list->currentItem();
    if (row < 0 || !item || !item->isSelected())
        return;
    const int to = row + by;
    if (to < 0 || to >= list->count())
        return;
    // takeItem hands ownership to the caller and insertItem gives it back to the list, so there
    // must be no return between them. Selecting the item again lets repeated clicks carry the same
    // row further.
    list->takeItem(row);
    list->insertItem(to, item);
    list->setCurrentItem(item);
}

// ---------------------------------------------------------------------------

bool ShowChannelSelect()
{
    TFChannelSelect dialog(QApplication::activeWindow());
    dialog.FormShow();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The widgets outlive exec because the dialog is a local object, so the ticks and orders can
    // still be read here.
    ApplyChannelSelection(dialog.Ticks(), dialog.AreaRows(), dialog.VehicleRows());
    return true;
}

// Returns true at once for a channel whose password is empty or blank; otherwise true only when
// the prompt was accepted with a match.
bool CheckChannelPassword(const QString &name, const TRadioChannel &channel)
{
    if (channel.passwd.trimmed().isEmpty())
        return true;
    // Prefers the active modal window as parent, so that the prompt opens over the selection
    // dialog when it is asked from there.
    TFChannelSelectPasswd dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                   : QApplication::activeWindow());
    dialog.ChannelName->setText(name);
    // Must be set before exec, since done compares the typed text with this copy.
    dialog.channel = channel;
    return dialog.exec() == QDialog::Accepted;
}

void RegisterChannelScreens()
{
    ScreenServices.onShowChannelSelect = ShowChannelSelect;
    ScreenServices.onCheckChannelPassword = CheckChannelPassword;
}

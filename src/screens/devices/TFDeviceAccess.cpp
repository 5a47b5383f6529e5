/*
 * Shows a company's registered devices in three grids, lets an operator change, inspect and export
 * them, and edits the list of despatch users. RunRefresh posts to the device service and sorts the
 * reply's elements by type into three lists, which ShowDevices draws. A grid row is the index into
 * its list, and CurrentDevice, on which selecting, saving and history rest, depends on that. The
 * users tab works apart: it reads one file through FQivP, and Add, Modify and Delete write that
 * file back whole. FormShow has to succeed before the window is executed, and code that follows a
 * server call first checks that the window still exists.
 */
#include "screens/devices/TFDeviceAccess.h"

#include "core/ConfigLists.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "platform/DataFolders.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/SheetWriter.h"
#include "platform/ShellOpen.h"
#include "shell/TFQivDespatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString ListPath = QStringLiteral("/ios/maintain/list.php");
const QString UpdatePath = QStringLiteral("/ios/maintain/update.php");
const QString HistoryPath = QStringLiteral("/ios/maintain/listOperatorLog.php");
// The same name asks for the file, keys the unread elements kept beside it and saves it again, so
// the three uses have to agree.
const QString UsersFile = QStringLiteral("despatchUsers.xml");

// The column order is shared: ShowDevices fills its cells in it, SortDriverDevices takes a column
// index as its sort key, and BuildDeviceSheet splits column 6. Moving a heading means changing all
// of them.
const QStringList DriverHeadings = {"Device ID", "Driver",      "Name",    "Device Name", "Config",
                                    "Status",    "Last Used",   "Version", "Release",     "Last Modified By"};
const QStringList RepHeadings = {"Device ID", "Name", "Status", ""};
// The second column has no heading and ShowDevices leaves it unfilled, so the name sits in column
// 2 here but in column 1 of the sales reps' grid.
const QStringList DespHeadings = {"Device ID", "", "Name", "Device Name", "Config", "Status"};

bool Contains(const QString &text, const char *part)
{
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

int Compare(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

// Callers treat the first two differently: RunRefresh gives up on NotXml but takes NoRoot as an
// empty list, while HistoryClick accepts nothing but Root.
enum class TReplyXml { NotXml, NoRoot, Root };

// The reply parsed after its leading declaration. A reply that is XML
// without a root element (nothing, or only comments and the like, after the
// declaration) is told apart from one that is no XML at all (text, broken
// markup, a declaration cut short).
TReplyXml ParseReply(const QByteArray &reply, pugi::xml_document &doc)
{
    const QByteArray trimmed = reply.trimmed();
    // A declaration without its end has to be caught before the body is parsed, since what follows
    // could not be told from the declaration itself.
    if (trimmed.startsWith("<?xml") && !trimmed.contains("?>"))
        return TReplyXml::NotXml;
    // The buffer is copied by load_buffer, so the document stays valid after body goes out of
    // scope.
    const QByteArray body = DropXmlDeclaration(reply);
    const pugi::xml_parse_result parsed = doc.load_buffer(body.constData(), size_t(body.size()));
    if (parsed)
        return TReplyXml::Root;
    // A missing root is the one failure worth a second look; broken markup ends here.
    if (parsed.status != pugi::status_no_document_element)
        return TReplyXml::NotXml;
    // Without a root the parser takes any text as well; read as a fragment,
    // text outside markup shows.
    pugi::xml_document fragment;
    // For example, the body "Access denied" has no root, but as a fragment it yields a text node
    // and so counts as NotXml. A body holding a lone comment yields neither text nor element and
    // ends as NoRoot, as does an empty body.
    if (!fragment.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default | pugi::parse_fragment))
        return TReplyXml::NotXml;
    for (pugi::xml_node n = fragment.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata || n.type() == pugi::node_element)
            return TReplyXml::NotXml;
    return TReplyXml::NoRoot;
}

// Writes a cell's text and creates its item on first use. The grid owns the item, and later
// refreshes reuse it, so a redraw allocates nothing for rows that stay.
void Cell(QTableWidget *grid, int row, int col, const QString &text)
{
    auto *item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    item->setText(text);
}

// Zero and negative numbers show as blank: 12 gives "12", 0 gives an empty cell. SaveClick stores
// 0 for a number it can't read, which then shows as blank as well.
QString NumberText(int n)
{
    return n > 0 ? QString::number(n) : QString();
}

} // namespace

// Picks the tab for a device type, ignoring case and outer blanks. The two warehouse types get no
// tab, and RunRefresh drops such devices. Despatch matches on a part of the text, sales on the
// whole of it, and whatever is left, an empty type included, goes to the drivers.
TDevicePage DevicePageOf(const QString &type)
{
    const QString t = type.trimmed();
    if (t.compare(QLatin1String("ZenkWarehouse iOS"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("ZenkWarehouse Android"), Qt::CaseInsensitive) == 0)
        return DevNone;
    if (Contains(t, "ZenkDespatch"))
        return DevDespatch;
    if (t.compare(QLatin1String("ZenkSales"), Qt::CaseInsensitive) == 0)
        return DevSalesReps;
    return DevDrivers;
}

// Gives the number of the configuration list for a device type. The numbers are the ones
// DeviceConfigName, DeviceConfigFile and FillConfigBox take: 3 for despatch, 2 for sales and 1 for
// the rest.
int DeviceConfigListOf(const QString &type)
{
    const QString t = type.trimmed();
    if (t.compare(QLatin1String("ZenkDespatch Android"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("ZenkDespatch iOS"), Qt::CaseInsensitive) == 0)
        return 3;
    if (t.compare(QLatin1String("ZenkSales"), Qt::CaseInsensitive) == 0)
        return 2;
    return 1;
}

// Turns a configuration's file name, as the service sends it, into the name shown on screen.
// DeviceConfigFile goes the other way when SaveClick sends a choice back. Any list number other
// than 2 or 3 means the drivers' list.
QString DeviceConfigName(int list, const QString &file)
{
    return list == 3 ? ZenkDespatchConfigNameByFile(file)
           : list == 2 ? IosSalesConfigNameByFile(file)
                       : IosConfigNameByFile(file);
}

QString DeviceConfigFile(int list, const QString &name)
{
    return list == 3 ? ZenkDespatchConfigFileByName(name)
           : list == 2 ? IosSalesConfigFileByName(name)
                       : IosConfigFileByName(name);
}

// Returns 0 for an empty text, for the all-zero date and for a text that can't be read.
// ShowDevices and BuildDeviceSheet test for a value above 0 before they print a date, so 0 has to
// keep meaning "no date".
TDateTime ReadLastUsed(const QString &text)
{
    const QString t = text.trimmed();
    TDateTime value = 0;
    if (t.isEmpty() || t == QLatin1String("00/00/0000 00:00") || !ReadDateTimeText(t, &value))
        return 0;
    return value;
}

// Sorts by a column index of the drivers' grid. With sortBy 1, two devices numbered 7 with the
// units "B2" and "A1" tie on the number, so the unit decides and "A1" comes first. An unknown
// index sorts by unit, as column 0 does.
void SortDriverDevices(TDeviceList &devices, int sortBy)
{
    // The comparison has to be a strict ordering for the sort to be valid: equal keys leave c at 0
    // and the result false both ways round.
    const auto less = [sortBy](const std::unique_ptr<TDevice> &pa, const std::unique_ptr<TDevice> &pb) {
        const TDevice &a = *pa, &b = *pb;
        // Each key in turn; the first that differs decides.
        const auto byNumber = [&] { return a.number < b.number ? -1 : a.number > b.number ? 1 : 0; };
        const auto byUnit = [&] { return Compare(a.unitID, b.unitID); };
        int c = 0;
        switch (sortBy) {
        case 1: c = byNumber(); if (!c) c = byUnit(); break;
        case 2: c = Compare(a.name, b.name); break;
        case 3: c = Compare(a.deviceName, b.deviceName); break;
        case 4: c = Compare(a.config, b.config); if (!c) c = byNumber(); if (!c) c = byUnit(); break;
        case 5: c = Compare(a.status, b.status); if (!c) c = byNumber(); if (!c) c = byUnit(); break;
        case 6:
            // Compared as a date value and not as the text on screen. Devices without a date hold
            // 0 and so come before those with one.
            c = a.lastUsed < b.lastUsed ? -1 : a.lastUsed > b.lastUsed ? 1 : 0;
            if (!c) c = byUnit();
            break;
        case 7: c = Compare(a.ver, b.ver); break;
        case 8: c = Compare(a.release, b.release); if (!c) c = byUnit(); break;
        case 9: c = Compare(a.LastModified, b.LastModified); if (!c) c = byUnit(); break;
        default: c = byUnit(); break;
        }
        return c < 0;
    };
    // Name, device name and version have no second key. The stable sort leaves equal entries in
    // the order the list already had, for instance from the column clicked before.
    std::stable_sort(devices.begin(), devices.end(), less);
}

// Decides which proxy the device service uses. A system proxy with a host wins; the two boxes
// count only when there is none and both are filled. The show pointers may be null, and they are
// written only when a proxy was found and the server box is empty, so text the user typed as a
// server stays.
QNetworkProxy ChooseDeviceProxy(const QNetworkProxy &system, const QString &serverBox, const QString &portBox,
                                QString *showServer, QString *showPort)
{
    QNetworkProxy proxy = system;
    const bool none = proxy.type() == QNetworkProxy::NoProxy || proxy.hostName().isEmpty();
    if (none && !serverBox.trimmed().isEmpty() && !portBox.trimmed().isEmpty()) {
        bool ok = false;
        const int port = portBox.trimmed().toInt(&ok);
        // A port that isn't a number becomes 8080: the boxes "proxyhost" and "abc" give proxyhost
        // on port 8080.
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, serverBox.trimmed(), quint16(ok ? port : 8080));
    }
    // Tested again because the boxes may have supplied a proxy since the first test.
    const bool set = proxy.type() != QNetworkProxy::NoProxy && !proxy.hostName().isEmpty();
    if (set && serverBox.trimmed().isEmpty()) {
        if (showServer)
            *showServer = proxy.hostName();
        if (showPort)
            *showPort = QString::number(proxy.port());
    }
    // A proxy type without a host name is turned into an explicit NoProxy, so the caller never
    // gets a half-filled one.
    return set ? proxy : QNetworkProxy(QNetworkProxy::NoProxy);
}

// Writes the drivers' list to a sheet. Texts come from the grid but dates from the device, so row
// j of the grid must show devices[j]; ShowDevices sees to that by sorting the list before it
// draws.
void BuildDeviceSheet(TSheetWriter &sheet, const QTableWidget *grid, const TDeviceList &devices)
{
    const char *const headings[] = {"Device ID",      "Driver",         "Name",    "Device Name",
                                    "Config",         "Status",         "Last Used Date", "Last Used Time",
                                    "Version",        "Release",        "Last Modified By"};
    // The sheet counts rows and columns from 1, with the headings in row 1, hence c + 1 here and j
    // + 2 for the first device, j = 0.
    for (int c = 0; c < 11; ++c)
        sheet.SetText(1, c + 1, QString::fromLatin1(headings[c]));
    sheet.SetBoldRange(1, 1, 1, 11);
    const auto text = [grid](int row, int col) {
        const QTableWidgetItem *item = grid->item(row, col);
        return item ? item->text() : QString();
    };
    // Both bounds are needed: the grid keeps one row even when the list is empty, and that row
    // must not be taken for a device.
    for (int j = 0; j < int(devices.size()) && j < grid->rowCount(); ++j) {
        for (int c = 0; c <= 5; ++c)
            sheet.SetText(j + 2, c + 1, text(j, c));
        const TDevice &d = *devices[size_t(j)];
        if (d.lastUsed > 0) {
            // The grid's single "Last Used" column becomes two here, date and time. Both stay
            // empty for a device without a date.
            sheet.SetText(j + 2, 7, ISODateText(d.lastUsed));
            sheet.SetText(j + 2, 8, TimeText(d.lastUsed));
        }
        // The split date pushes the remaining columns one further right: grid column 7, the
        // version, lands in sheet column 9, and column 9 in sheet column 11.
        for (int c = 7; c <= 9; ++c)
            sheet.SetText(j + 2, c + 2, text(j, c));
    }
}

// ---- the window -------------------------------------------------------------

TFDeviceAccess::TFDeviceAccess(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Device Access"));
    setObjectName(QStringLiteral("FDeviceAccess"));
    resize(962, 466);
    auto *outer = new QHBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // Takes the member pointer by reference, so one helper can create all three grids and store
    // each in its own field.
    const auto grid = [this](QTableWidget *&g, const char *name, const QStringList &headings) {
        g = new QTableWidget(0, int(headings.size()), this);
        g->setObjectName(QString::fromLatin1(name));
        g->setHorizontalHeaderLabels(headings);
        // Each column at least as wide as its heading.
        for (int c = 0; c < headings.size(); ++c)
            g->setColumnWidth(c, std::max(g->horizontalHeader()->defaultSectionSize(),
                                          g->horizontalHeader()->sectionSizeHint(c)));
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(18);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Lets ShowDevices ask later, through ColumnSizedByHand, whether it may still widen a
        // column.
        WatchColumnSizing(g);
        connect(g, &QTableWidget::cellClicked, this, [this] { SelectDevice(); });
    };
    grid(devs, "devs", DriverHeadings);
    grid(RepDevs, "RepDevs", RepHeadings);
    grid(DespDevs, "DespDevs", DespHeadings);
    // Sorting by heading is offered for the drivers' grid alone; the other two lists keep the
    // order of the service's reply.
    connect(devs->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClick(c); });
    // The order in which the tabs are added gives the index that Page returns. That index is
    // compared with DevDrivers, DevSalesReps, DevDespatch and DevUsers throughout, so the order
    // here and those values have to match.
    Pages->addTab(devs, QStringLiteral("Drivers"));
    Pages->addTab(RepDevs, QStringLiteral("Sales Reps"));
    Pages->addTab(DespDevs, QStringLiteral("Despatch"));

    auto *usersPage = new QWidget(this);
    auto *usersRow = new QHBoxLayout(usersPage);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Users"), usersPage));
    ListBox1 = new QListWidget(usersPage);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    listColumn->addWidget(ListBox1, 1);
    usersRow->addLayout(listColumn, 1);
    auto *userForm = new QVBoxLayout;
    const auto edit = [&](QLineEdit *&e, const char *name, const char *caption) {
        userForm->addWidget(new QLabel(QString::fromLatin1(caption), usersPage));
        e = new QLineEdit(usersPage);
        e->setObjectName(QString::fromLatin1(name));
        userForm->addWidget(e);
    };
    edit(username, "username", "Username");
    edit(password, "password", "Password");
    edit(customers, "customers", "Customers Available (comma Separated)");
    edit(driverNumbers, "driverNumbers", "Drivers Available (comma Separated)");
    auto *userButtons = new QHBoxLayout;
    const auto button = [this](QPushButton *&b, QWidget *owner, const char *name, const char *caption) {
        b = new QPushButton(QString::fromLatin1(caption), owner);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default in Qt, so without this the Enter key in an
        // edit box could press one of them and, say, save or delete.
        b->setAutoDefault(false);
    };
    button(AddBtn, usersPage, "AddBtn", "Add");
    button(ModifyBtn, usersPage, "ModifyBtn", "Modify");
    button(DeleteBtn, usersPage, "DeleteBtn", "Delete");
    for (QPushButton *b : {AddBtn, ModifyBtn, DeleteBtn})
        userButtons->addWidget(b);
    userForm->addLayout(userButtons);
    UsersNote = new QLabel(usersPage);
    UsersNote->setObjectName(QStringLiteral("UsersNote"));
    UsersNote->setWordWrap(true);
    userForm->addWidget(UsersNote);
    userForm->addStretch();
    usersRow->addLayout(userForm, 1);
    Pages->addTab(usersPage, QStringLiteral("Despatch Users"));
    outer->addWidget(Pages, 1);

    auto *side = new QVBoxLayout;
    auto *company = new QHBoxLayout;
    company->addWidget(new QLabel(QStringLiteral("Your Company Number"), this));
    companyNumber = new QLabel(this);
    companyNumber->setObjectName(QStringLiteral("companyNumber"));
    company->addWidget(companyNumber);
    side->addLayout(company);
    SideBox = new QWidget(this);
    SideBox->setObjectName(QStringLiteral("SideBox"));
    auto *form = new QFormLayout(SideBox);
    form->setContentsMargins(0, 0, 0, 0);
    NumberLabel = new QLabel(QStringLiteral("Number :"), SideBox);
    Drivernumber = new QLineEdit(SideBox);
    Drivernumber->setObjectName(QStringLiteral("Drivernumber"));
    form->addRow(NumberLabel, Drivernumber);
    driverName = new QLineEdit(SideBox);
    driverName->setObjectName(QStringLiteral("driverName"));
    form->addRow(QStringLiteral("Name :"), driverName);
    drConfig = new QComboBox(SideBox);
    drConfig->setObjectName(QStringLiteral("drConfig"));
    form->addRow(QStringLiteral("Config :"), drConfig);
    drStatus = new QComboBox(SideBox);
    drStatus->setObjectName(QStringLiteral("drStatus"));
    drStatus->addItems({QStringLiteral("confirmed"), QStringLiteral("deleted"), QStringLiteral("pending")});
    form->addRow(QStringLiteral("Status :"), drStatus);
    auto *deviceButtons = new QHBoxLayout;
    button(SaveBtn, SideBox, "SaveBtn", "Save");
    button(HistoryBtn, SideBox, "HistoryBtn", "Show History");
    deviceButtons->addWidget(SaveBtn);
    deviceButtons->addWidget(HistoryBtn);
    form->addRow(deviceButtons);
    showDeleted = new QCheckBox(QStringLiteral("Show Deleted"), SideBox);
    showDeleted->setObjectName(QStringLiteral("showDeleted"));
    form->addRow(showDeleted);
    auto *listButtons = new QHBoxLayout;
    button(RefreshBtn, SideBox, "RefreshBtn", "Refresh");
    button(ExportBtn, SideBox, "ExportBtn", "Export Excel");
    listButtons->addWidget(RefreshBtn);
    listButtons->addWidget(ExportBtn);
    form->addRow(listButtons);
    side->addWidget(SideBox);
    ProxyBox = new QWidget(this);
    ProxyBox->setObjectName(QStringLiteral("ProxyBox"));
    auto *proxyForm = new QFormLayout(ProxyBox);
    proxyForm->setContentsMargins(0, 0, 0, 0);
    ProxyServer = new QLineEdit(ProxyBox);
    ProxyServer->setObjectName(QStringLiteral("ProxyServer"));
    proxyForm->addRow(QStringLiteral("Proxy Server"), ProxyServer);
    ProxyPort = new QLineEdit(ProxyBox);
    ProxyPort->setObjectName(QStringLiteral("ProxyPort"));
    proxyForm->addRow(QStringLiteral("Proxy Port"), ProxyPort);
    side->addWidget(ProxyBox);
    side->addStretch();
    auto *sideWidget = new QWidget(this);
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(260);
    outer->addWidget(sideWidget);

    // Connected only now because adding the first tab already changes the current index.
    // PageChanged touches the side boxes and the users' widgets, which must exist by then.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int p) { PageChanged(p); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(HistoryBtn, &QPushButton::clicked, this, [this] { HistoryClick(); });
    // A false result means no usable list came back, and the window closes. A reply without a root
    // element returns true and leaves the window open with empty lists.
    connect(RefreshBtn, &QPushButton::clicked, this, [this] {
        if (!RunRefresh())
            Close();
    });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { UserClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(ModifyBtn, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });

    // FormCreate.
    ClearSideBoxes();
    // The leading colons pick the global settings; the members of the same name are the edit
    // boxes. With no port set the boxes are only hidden, and RunRefresh still reads and fills
    // them.
    if (::ProxyPort <= 0) {
        ProxyBox->hide();
    } else {
        this->ProxyServer->setText(::ProxyServer);
        this->ProxyPort->setText(QString::number(::ProxyPort));
    }
    ApplyTheme(this);
}

TFDeviceAccess::~TFDeviceAccess() = default;

int TFDeviceAccess::Page() const
{
    return Pages->currentIndex();
}

// Any page that is neither sales nor despatch gets the drivers' grid, the users' page too, so
// callers have to check the page first where that matters, as CurrentDevice does.
QTableWidget *TFDeviceAccess::GridOf(int page) const
{
    return page == DevSalesReps ? RepDevs : page == DevDespatch ? DespDevs : devs;
}

TDeviceList &TFDeviceAccess::ListOf(int page)
{
    return page == DevSalesReps ? repdevices : page == DevDespatch ? despdevices : devices;
}

// The device behind the selected row of the current tab, or null when there is none: on the users'
// page, with no row selected, or on the blank row an empty list leaves. The list owns the device,
// so the pointer dies when RunRefresh clears the lists.
TDevice *TFDeviceAccess::CurrentDevice()
{
    const int page = Page();
    if (page < DevDrivers || page > DevDespatch)
        return nullptr;
    const int r = GridOf(page)->currentRow();
    TDeviceList &list = ListOf(page);
    return r >= 0 && r < int(list.size()) ? list[size_t(r)].get() : nullptr;
}

// Loads the configuration names of one list into the box. A list that isn't loaded leaves the box
// empty.
void TFDeviceAccess::FillConfigBox(int list)
{
    drConfig->clear();
    const TConfigList *configs = list == 3   ? ZenkDespatchConfigList.get()
                                 : list == 2 ? IosSalesConfigList.get()
                                             : IosConfigList.get();
    if (configs)
        for (const TConfig &c : *configs)
            drConfig->addItem(c.name);
    // Adding the first item to an empty combo box selects it. Without this reset, a configuration
    // nobody chose would show and could be saved.
    drConfig->setCurrentIndex(-1);
}

void TFDeviceAccess::ClearSideBoxes()
{
    Drivernumber->clear();
    driverName->clear();
    drStatus->setCurrentIndex(-1);
    drConfig->setCurrentIndex(-1);
}

// Sets the flag even when the window isn't on screen; reject, which ends exec, is called only for
// a visible one.
void TFDeviceAccess::Close()
{
    closing = true;
    if (isVisible())
        reject();
}

// Prepares the window before it is executed. False means the first read failed and the window must
// not be shown.
bool TFDeviceAccess::FormShow()
{
    companyNumber->setText(QString::number(DeviceCompanyId));
    // The Drivers tab is already current in a new window, so setting it below emits no change
    // signal and PageChanged won't fill the box.
    FillConfigBox(1);
    Pages->setCurrentIndex(DevDrivers);
    if (!RunRefresh()) {
        closing = true;
        return false;
    }
    if (!devices.empty()) {
        devs->setCurrentCell(0, 0);
        // Setting the current cell from code doesn't emit cellClicked, so the side boxes have to
        // be filled by hand.
        SelectDevice();
    }
    return true;
}

// Reads the device list afresh and redraws the grids. The lists are emptied first, so pointers
// obtained from CurrentDevice before this call are no longer valid, and a failed request leaves
// the lists empty.
bool TFDeviceAccess::RunRefresh()
{
    devices.clear();
    repdevices.clear();
    despdevices.clear();
    QNetworkProxy system;
    ApplySystemProxy(system);
    // Start from the present texts, because ChooseDeviceProxy writes them only when it has
    // something new to show.
    QString shownServer = ProxyServer->text(), shownPort = ProxyPort->text();
    service.SetProxy(ChooseDeviceProxy(system, ProxyServer->text(), ProxyPort->text(), &shownServer, &shownPort));
    ProxyServer->setText(shownServer);
    ProxyPort->setText(shownPort);

    // The window may be destroyed while the request is under way. The guarded pointer then reads
    // null, and no member may be touched after that.
    QPointer<TFDeviceAccess> self(this);
    // Keeps the user from starting a second request or changing the selection while this one
    // waits.
    setEnabled(false);
    QByteArray reply;
    const bool ok = service.Post(ListPath, {{QStringLiteral("company"), QString::number(DeviceCompanyId)}}, reply);
    if (!self)
        return false;
    setEnabled(true);
    pugi::xml_document doc;
    const TReplyXml parsed = ok ? ParseReply(reply, doc) : TReplyXml::NotXml;
    if (parsed == TReplyXml::NotXml) {
        ShowErrorMessage(QStringLiteral("Failed to get devices list"));
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    // Taken as a company without devices: the empty lists are drawn and the window stays open.
    if (parsed == TReplyXml::NoRoot || !root) {
        ShowErrorMessage(QStringLiteral("Failed to load devices"));
        ShowDevices();
        return true;
    }
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        // The comparison returns 0 for equal texts, so this skips elements whose name is something
        // other than "device", in any case.
        if (e.type() != pugi::node_element || QString::fromUtf8(e.name()).compare(QLatin1String("device"), Qt::CaseInsensitive))
            continue;
        auto d = std::make_unique<TDevice>();
        d->id = GetAttrText(e, "id");
        d->t = GetAttrText(e, "type");
        d->number = GetAttrInt(e, "driverNumber");
        d->name = GetAttrText(e, "driverName");
        d->deviceName = GetAttrText(e, "deviceName");
        d->unitID = GetAttrText(e, "unitid");
        d->status = GetAttrText(e, "status");
        d->lastUsed = ReadLastUsed(GetAttrText(e, "lastUsed"));
        d->ver = GetAttrText(e, "version");
        d->LastModified = GetAttrText(e, "ol_operator");
        d->release = GetAttrText(e, "flavor");
        // The shown name is stored, not the file name, so that SelectDevice can find it in the
        // config box. SaveClick translates it back.
        d->config = DeviceConfigName(DeviceConfigListOf(d->t), GetAttrText(e, "configfile"));
        const TDevicePage page = DevicePageOf(d->t);
        if (page == DevNone)
            continue;
        // Deleted devices are left out while reading, not while drawing, so a change of the check
        // box takes effect with the next refresh.
        if (d->status.compare(QLatin1String("deleted"), Qt::CaseInsensitive) == 0 && !showDeleted->isChecked())
            continue;
        ListOf(page).push_back(std::move(d));
    }
    ShowDevices();
    return true;
}

// Draws the three lists into their grids. It is called after a refresh, a save and a click on a
// heading, and makes no request of its own.
void TFDeviceAccess::ShowDevices()
{
    // Sorts the list itself and not just the view, which keeps the row number equal to the list
    // index.
    SortDriverDevices(devices, sortBy);
    // At least one row stays, even for an empty list; CurrentDevice and BuildDeviceSheet check
    // against the list's size for that reason.
    const auto rows = [](QTableWidget *g, size_t n) { g->setRowCount(std::max<int>(1, int(n))); };
    rows(devs, devices.size());
    rows(RepDevs, repdevices.size());
    rows(DespDevs, despdevices.size());
    for (int i = 0; i < int(devices.size()); ++i) {
        const TDevice &d = *devices[size_t(i)];
        const QString cells[] = {d.unitID,  NumberText(d.number),
                                 d.name,    d.deviceName,
                                 d.config,  d.status,
                                 d.lastUsed > 0 ? TimeStampText(d.lastUsed, false) : QString(),
                                 d.ver,     d.release,
                                 d.LastModified};
        for (int c = 0; c < 10; ++c)
            Cell(devs, i, c, cells[c]);
    }
    for (int i = 0; i < int(repdevices.size()); ++i) {
        const TDevice &d = *repdevices[size_t(i)];
        Cell(RepDevs, i, 0, d.unitID);
        Cell(RepDevs, i, 1, d.name);
        Cell(RepDevs, i, 2, d.status);
    }
    for (int i = 0; i < int(despdevices.size()); ++i) {
        const TDevice &d = *despdevices[size_t(i)];
        Cell(DespDevs, i, 0, d.unitID);
        Cell(DespDevs, i, 2, d.name);
        Cell(DespDevs, i, 3, d.deviceName);
        Cell(DespDevs, i, 4, d.config);
        Cell(DespDevs, i, 5, d.status);
    }
    // Every text whole (the design widths cut a configuration's name,
    // "Standard ..."), until the despatcher sizes the column; the grids
    // scroll sideways for the rest.
    for (QTableWidget *g : {devs, RepDevs, DespDevs})
        for (int c = 0; c < g->columnCount(); ++c)
            if (!ColumnSizedByHand(g, c))
                WidenToCells(g, c, 240);
}

// Copies the selected device into the side boxes, from which SaveClick later reads. With no device
// behind the row, the boxes stay as they are.
void TFDeviceAccess::SelectDevice()
{
    const TDevice *d = CurrentDevice();
    if (!d)
        return;
    if (Page() == DevDrivers)
        Drivernumber->setText(QString::number(d->number));
    driverName->setText(d->name);
    // Matches without regard to case, so a status of "Deleted" selects "deleted". The first match
    // wins; a text that isn't in the box gives -1 and so a blank choice instead of a wrong one.
    const auto choose = [](QComboBox *box, const QString &text) {
        int found = -1;
        for (int i = 0; i < box->count() && found < 0; ++i)
            if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
                found = i;
        box->setCurrentIndex(found);
    };
    choose(drStatus, d->status);
    choose(drConfig, d->config);
}

// Fits the side boxes to the tab just opened. Each device tab has its own configuration list, so
// the box is refilled on every change; the users are read from the server again each time their
// tab opens.
void TFDeviceAccess::PageChanged(int page)
{
    drConfig->clear();
    const bool devicesPage = page != DevUsers;
    for (QWidget *w : {static_cast<QWidget *>(SideBox)})
        w->setVisible(devicesPage);
    if (page == DevDrivers) {
        NumberLabel->show();
        Drivernumber->show();
        FillConfigBox(1);
    } else if (page == DevSalesReps || page == DevDespatch) {
        NumberLabel->hide();
        Drivernumber->hide();
        FillConfigBox(page == DevSalesReps ? 2 : 3);
    } else {
        // ListBox1 and users run in parallel, row i showing users[i], so they are always emptied
        // together.
        ListBox1->clear();
        users.clear();
        ClearUserEdits();
        ReadUsers();
    }
}

void TFDeviceAccess::HeaderClick(int column)
{
    sortBy = column;
    ShowDevices();
}

// Sends the side boxes to the service and, once they are accepted, puts the same values into the
// device in memory, which saves a second read of the list.
void TFDeviceAccess::SaveClick()
{
    const int page = Page();
    TDevice *d = CurrentDevice();
    if (!d)
        return;
    // With the preference on, a unit starting with "AND" on the slow release can be saved only as
    // deleted. Choosing "confirmed" shows the message and sends nothing; choosing "deleted"
    // passes, since case is ignored for the status.
    if (prefAndroidOnlyFast && d->unitID.startsWith(QLatin1String("AND")) &&
        d->release.compare(QLatin1String("Slow Release"), Qt::CaseInsensitive) == 0 &&
        drStatus->currentText().compare(QLatin1String("Deleted"), Qt::CaseInsensitive) != 0) {
        ShowErrorMessage(QStringLiteral(
            "Device is using the Android slow release app, can not authenticate.\rPlease advise driver to download the "
            "\"fast updates\" version of the app.\rPlease change the status of this device to \"Deleted\"."));
        return;
    }
    // Follows the open tab, as PageChanged does when it fills the box, so the chosen name is
    // looked up in the list it came from.
    const int list = page == DevSalesReps ? 2 : page == DevDespatch ? 3 : 1;
    TFormPairs form{{QStringLiteral("company"), QString::number(DeviceCompanyId)},
                    {QStringLiteral("id"), d->id},
                    {QStringLiteral("configfile"), DeviceConfigFile(list, drConfig->currentText())}};
    // Only drivers carry a number; on the other tabs the box is hidden and may still hold an
    // earlier driver's value.
    if (page == DevDrivers)
        form.append({QStringLiteral("driver"), Drivernumber->text()});
    form.append({QStringLiteral("name"), driverName->text()});
    form.append({QStringLiteral("status"), drStatus->currentText()});
    form.append({QStringLiteral("optr"), OperatorName});
    // Copied before the request, because d may no longer exist when Post returns.
    const QString id = d->id;
    QPointer<TFDeviceAccess> self(this);
    setEnabled(false);
    QByteArray reply;
    const bool ok = service.Post(UpdatePath, form, reply);
    if (!self)
        return;
    setEnabled(true);
    if (!ok) {
        ShowErrorMessage(QStringLiteral("Could not resolve host for ") + TDeviceService::HostName() +
                         QStringLiteral(", request failed"));
        return;
    }
    // A plain, case-sensitive search in the raw reply; its markup isn't parsed. The device in
    // memory is changed only past this point.
    if (!reply.contains("success")) {
        // The boxes keep what the service did not take.
        ShowErrorMessage(QStringLiteral("The device service did not accept the change."));
        return;
    }
    // The list may have been refreshed meanwhile: the device by its key.
    TDevice *changed = nullptr;
    for (auto &e : ListOf(page))
        if (e->id == id)
            changed = e.get();
    if (changed) {
        changed->name = driverName->text();
        if (page == DevDrivers) {
            Drivernumber->setText(Drivernumber->text().trimmed());
            bool isNumber = false;
            // Surrounding blanks are dropped first: " 12" is stored as 12, while "12a" isn't a
            // number and is stored as 0, which the grid shows as blank.
            const int n = Drivernumber->text().toInt(&isNumber);
            changed->number = isNumber ? n : 0;
        }
        changed->LastModified = OperatorName;
        changed->config = drConfig->currentText();
        changed->status = drStatus->currentText();
    }
    // Comes after the copying above, which still reads the boxes. ShowDevices then sorts again, so
    // the saved device may move to another row.
    ClearSideBoxes();
    ShowDevices();
}

// Fetches the changes made to the selected device and lists them in a modal window. A refused
// request leaves this window open; a reply that claims success but can't be parsed closes it.
void TFDeviceAccess::HistoryClick()
{
    const TDevice *d = CurrentDevice();
    if (!d)
        return;
    QPointer<TFDeviceAccess> self(this);
    setEnabled(false);
    QByteArray reply;
    const bool ok = service.Post(HistoryPath,
                                 {{QStringLiteral("company"), QString::number(DeviceCompanyId)},
                                  {QStringLiteral("id"), d->id}},
                                 reply);
    if (!self)
        return;
    setEnabled(true);
    if (!ok) {
        ShowErrorMessage(QStringLiteral("Could not resolve host for ") + TDeviceService::HostName() +
                         QStringLiteral(", history request failed"));
        return;
    }
    if (!reply.contains("success")) {
        ShowErrorMessage(QStringLiteral("Failed to get History Information"));
        return;
    }
    pugi::xml_document doc;
    // Stricter than RunRefresh: a reply without a root isn't taken for an empty history.
    if (ParseReply(reply, doc) != TReplyXml::Root || !doc.document_element()) {
        ShowErrorMessage(QStringLiteral("Failed to get History Information"));
        Close();
        return;
    }
    TFDeviceAccessHistory history(this);
    history.ListView1->clear();
    for (pugi::xml_node e = doc.document_element().first_child(); e; e = e.next_sibling()) {
        // The events may sit inside a "list" element. The walk then steps down into it and goes on
        // along its children, starting with the first; an empty one ends it.
        if (QLatin1String(e.name()) == QLatin1String("list")) {
            e = e.first_child();
            if (!e)
                break;
        }
        if (QLatin1String(e.name()) != QLatin1String("event"))
            continue;
        // The tree owns the item from here on and deletes it together with the history window.
        auto *item = new QTreeWidgetItem(history.ListView1);
        // In the order of the history window's headings: modified, by, number, name,
        // configuration.
        const char *const names[] = {"timestamp", "operator", "driverNumber", "driverName", "configfile"};
        for (int c = 0; c < 5; ++c)
            item->setText(c, GetAttrText(e, names[c]));
    }
    history.exec();
}

// Writes the drivers' list to a workbook in the temporary folder and opens it. It always takes the
// drivers' grid, whichever device tab is open.
void TFDeviceAccess::ExportClick()
{
    ExportBtn->setEnabled(false);
    // Lets the disabled button be repainted before the export occupies the program.
    RunPendingEvents();
    TSheetWriter sheet;
    BuildDeviceSheet(sheet, devs, devices);
    // The time down to the milliseconds goes into the name, so a new export doesn't run into an
    // earlier file that is still open in a spreadsheet program.
    const QString path = QDir(GetTempFolder()).filePath(
        QStringLiteral("Devices-%1.xlsx").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"))));
    QString error;
    if (sheet.Save(path, &error))
        ShellOpenFile(path);
    else
        ShowErrorMessage(QStringLiteral("The spreadsheet could not be written: ") + error);
    ExportBtn->setEnabled(true);
}

// ---- despatch users ---------------------------------------------------------

void TFDeviceAccess::ClearUserEdits()
{
    for (QLineEdit *e : {username, password, customers, driverNumbers})
        e->clear();
}

namespace {

// What the console reads of a user's element of the users file.
const TKeptElements::TReading &UserReading()
{
    static const TKeptElements::TReading reading = [] {
        using V = TKeptElements::TValue;
        TKeptElements::TReading r = TKeptElements::TypedAttributes(
            {{"user", V::Text}, {"password", V::Text}, {"customers", V::Text}, {"drivers", V::Text}});
        r.name = "user";
        return r;
    }();
    return reading;
}

// Whether an element of the users file is a user: a "user" (what the window
// writes) or another element that gives a user's name or password (a file
// written elsewhere). One of another name without either (what a newer
// console keeps there) is not read as a user of no name: it is written back
// as it was, in its place.
bool IsUserElement(const pugi::xml_node &e)
{
    return IsElement(e, "user") || (e.type() == pugi::node_element && (e.attribute("user") || e.attribute("password")));
}

} // namespace

// Asks the server for the users file and fills the users and their list box. It also records
// whether the file could be read, which usersFile takes into account before a save.
void TFDeviceAccess::ReadUsers()
{
    UsersNote->clear();
    // An earlier read without an answer may have disabled them.
    for (QPushButton *b : {AddBtn, ModifyBtn, DeleteBtn})
        b->setEnabled(true);
    if (!FQivP || FQivP->busy) {
        return;
    }
    // Drops what was kept from the previous read, so that a save can't write back elements of an
    // outdated copy.
    ForgetUnreadElements(UsersFile);
    QPointer<TFDeviceAccess> self(this);
    FQivP->InitXML(QStringLiteral("qiv"));
    // The request names the file in an "xml" element; the answer is afterwards read from the same
    // document, FQivP->xml.
    SetAttr(FQivP->xml.document_element().append_child("xml"), "filename", UsersFile);
    const bool answered = FQivP->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 60);
    if (!self)
        return;
    if (!answered) {
        // An empty list saved now would overwrite the server's file.
        for (QPushButton *b : {AddBtn, ModifyBtn, DeleteBtn})
            b->setEnabled(false);
        UsersNote->setText(QStringLiteral("The despatch users could not be read from the server; they cannot be "
                                          "changed now."));
        return;
    }
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xml"), FQivP->xml.document_element());
    pugi::xml_node root;
    // Takes the first element named "qiv", in any case, as the root of the file.
    for (pugi::xml_node c = section.first_child(); c && !root; c = c.next_sibling())
        if (c.type() == pugi::node_element && QString::fromUtf8(c.name()).compare(QLatin1String("qiv"), Qt::CaseInsensitive) == 0)
            root = c;
    // A file the server could not read (a new site's missing one too) lists
    // no users; a save keeps what the server holds beside it first.
    QString problem;
    if (!section) {
        problem = QStringLiteral("the server's reply has no \"xml\" section");
    } else if (GetAttrText(section, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
        // The server's own reason comes first; the general text is used only when it gives none.
        problem = RefusalReason(section);
        if (problem.isEmpty())
            problem = QStringLiteral("the server could not read it");
    } else if (!root) {
        // The server answered with success but there is no "qiv" root. Another element in its
        // place may mean a different file, so ForeignRootProblem is asked about each until one
        // gives a problem; with no element at all, problem stays empty.
        for (pugi::xml_node c = section.first_child(); c && problem.isEmpty(); c = c.next_sibling())
            if (c.type() == pugi::node_element)
                problem = ForeignRootProblem(QString::fromUtf8(c.name()), QStringLiteral("qiv"));
    }
    // An empty text means the file was read without a problem.
    usersFile.Read(problem);
    // What the file and each user's element hold beside what is read is
    // written back as it was; a user keeps its own, whatever it is renamed.
    TKeptElements::TReading file;
    // Returns the reading for a user's element and null for others, which separates what this
    // window edits from what is only to be written back.
    file.element = [](const pugi::xml_node &u) { return IsUserElement(u) ? &UserReading() : nullptr; };
    KeepUnreadElements(UsersFile, root, file);
    // With no root this loop simply doesn't run, since a null node in pugixml has no children.
    for (pugi::xml_node u = root.first_child(); u; u = u.next_sibling()) {
        if (!IsUserElement(u))
            continue;
        // KeepEntry attaches to the user whatever else its element holds, so that it follows the
        // user through renaming and reordering.
        TUser user{GetAttrText(u, "user"), GetAttrText(u, "password"), GetAttrText(u, "customers"),
                   GetAttrText(u, "drivers"), KeepEntry(u, UserReading())};
        ListBox1->addItem(user.user);
        users.push_back(user);
    }
}

// Rebuilds the whole file from users and saves it. Since the full list goes out each time, a
// change whose save failed is sent again with the next one.
void TFDeviceAccess::WriteUsers()
{
    if (!FQivP)
        return;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    for (const TUser &u : users) {
        pugi::xml_node e = root.append_child("user");
        // Outer blanks are cut only in the file; the entries in memory and in the list box keep
        // the text as typed.
        SetAttr(e, "user", u.user.trimmed());
        SetAttr(e, "password", u.password.trimmed());
        SetAttr(e, "customers", u.customers.trimmed());
        SetAttr(e, "drivers", u.drivers.trimmed());
        // Adds to the new element what the user's old one held beyond the four attributes. A user
        // made by AddClick has an empty entry here.
        WriteBackEntry(u.kept, e);
    }
    // Puts the file's other elements back; without this, a save would drop whatever this window
    // doesn't read.
    WriteBackUnreadElements(UsersFile, root);
    QPointer<TFDeviceAccess> self(this);
    QString why;
    // The order counts: BeforeSave has to agree first, then the window must still exist, and only
    // then is the file sent. Whichever step refuses, why carries its reason to the message.
    const bool saved = usersFile.BeforeSave(&why) && self && FQivP->SaveFile(UsersFile, root, &why);
    if (!self)
        return;
    if (!saved)
        ShowErrorMessage(RefusalText(QStringLiteral("The despatch users could not be saved on the server."), why));
    else
        usersFile.Saved();
}

// Copies the clicked user into the edit boxes. Nothing is stored until Modify is pressed.
void TFDeviceAccess::UserClick()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= int(users.size()))
        return;
    const TUser &u = users[size_t(i)];
    username->setText(u.user);
    password->setText(u.password);
    customers->setText(u.customers);
    driverNumbers->setText(u.drivers);
}

void TFDeviceAccess::AddClick()
{
    // Added at the end of both lists, so that the row and the index stay equal. A new user has
    // nothing kept from the file, hence the empty entry.
    users.push_back({username->text(), password->text(), customers->text(), driverNumbers->text(), TKeptEntry()});
    ListBox1->addItem(username->text());
    ClearUserEdits();
    WriteUsers();
}

// Changes the selected user in place, leaving its kept entry untouched, so a renamed user doesn't
// lose what the file held for it. Without a selected row nothing happens.
void TFDeviceAccess::ModifyClick()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= int(users.size()))
        return;
    TUser &u = users[size_t(i)];
    u.user = username->text();
    u.password = password->text();
    u.customers = customers->text();
    u.drivers = driverNumbers->text();
    ListBox1->item(i)->setText(username->text());
    // Stored at once, as Add and Delete do: closing the window kept nothing.
    WriteUsers();
}

void TFDeviceAccess::DeleteClick()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= int(users.size()))
        return;
    users.erase(users.begin() + i);
    // The item taken out of a QListWidget belongs to the caller, so it has to be deleted here. The
    // same index leaves both lists, which keeps them in step.
    delete ListBox1->takeItem(i);
    ClearUserEdits();
    WriteUsers();
}

// ---- history ----------------------------------------------------------------

TFDeviceAccessHistory::TFDeviceAccessHistory(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Device Modification History"));
    setObjectName(QStringLiteral("FDeviceAccessHistory"));
    setWindowFlag(Qt::Tool);
    resize(500, 484);
    auto *layout = new QVBoxLayout(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Modified"), QStringLiteral("By"), QStringLiteral("Dr No"),
                                QStringLiteral("Dr Name"), QStringLiteral("Dr Config")});
    const int widths[] = {120, 60, 60, 150, 100};
    for (int c = 0; c < 5; ++c)
        ListView1->setColumnWidth(c, widths[c]);
    layout->addWidget(ListView1);
    // Centres the window over its parent: half of 500 by 484, that is 250 and 242, is taken off
    // the parent's centre. This relies on the parent being a window itself, whose geometry is in
    // screen coordinates.
    if (parent)
        move(parent->geometry().center() - QPoint(width() / 2, height() / 2));
    ApplyTheme(this);
}

// Opens the window modally and returns when it is closed. If the first read of the devices fails,
// the message from RunRefresh is all the user sees.
void ShowDeviceAccess()
{
    TFDeviceAccess window(FQivDespatch);
    if (!window.FormShow())
        return;
    window.exec();
}

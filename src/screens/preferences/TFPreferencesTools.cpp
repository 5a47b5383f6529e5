// Pages of the preferences dialog that edit more than settings: the radio
// channels, the driver reminders file, the auto-query file, and the suburb
// coordinate tools of the maintenance log-in.
#include "screens/preferences/TFPreferences.h"

#include "commands/DespatchCommands.h"
#include "core/Globals.h"
#include "core/KeptElements.h"
#include "core/ReferenceLists.h"
#include "core/ReplyJudgement.h"
#include "core/SharedRecords.h"
#include "core/Suburbs.h"
#include "core/Themes.h"
#include "core/WebForms.h"
#include "core/WebHosts.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "screens/preferences/PrefFields.h"
#include "screens/zones/ZoneNamePrompt.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int ChannelCompanyFlags = 16;
constexpr int StoredCompanyFlags = 15; // the store keeps companies 0..14
constexpr int LookupFromCode = 200;    // suburbs below are never looked up
constexpr int LookupTimeoutMs = 15000;
const QColor SkyBlue(0xA6, 0xCA, 0xF0);
const char *const RemindersFile = "driverReminders.xml";
const char *const AutoQueryFile = "autoquery.xml";

QPushButton *ToolButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Without this, Enter in one of the page's fields could press the button, as buttons in a
    // dialog are auto-default.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *NamedField(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QListWidget *NamedList(const QString &name, QWidget *parent)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(name);
    return l;
}

// Runs `left` when the watched field loses the focus.
class LeaveWatcher : public QObject {
public:
    // The field becomes the parent, so the watcher is destroyed with it and callers can create one
    // without keeping the pointer.
    LeaveWatcher(QObject *field, std::function<void()> left)
        : QObject(field), left_(std::move(left))
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // FocusOut also arrives when the whole window loses the focus, so the callback has to cope
        // with being run repeatedly on unchanged text.
        if (event->type() == QEvent::FocusOut)
            left_();
        // Returning false passes the event on; the field still has to do its own focus handling.
        return false;
    }

private:
    std::function<void()> left_;
};

// A whole number in a trimmed field; 0 when empty or unreadable.
int FieldNumber(const QLineEdit *field)
{
    return ReadWholeNumber(field->text().trimmed()).value_or(0);
}

QString NumberOrEmpty(int n)
{
    // Zero means "not set" on the reminder page, so 0 and negative numbers are shown as an empty
    // field, which FieldNumber reads back as 0.
    return n > 0 ? QString::number(n) : QString();
}

QString WarningText(int minutes, int percent)
{
    // Minutes win over the percentage: (30, 80) gives "30 min", (0, 80) gives "80%", and (0, 0)
    // gives no text.
    if (minutes > 0)
        return QString::asprintf("%d min", minutes);
    if (percent > 0)
        return QString::asprintf("%d%%", percent);
    return QString();
}

QString CoordinateText(double v)
{
    // A coordinate of 0 counts as unknown and becomes empty, which IsCoordinate then rejects, so
    // such a row is not sent to the server. Other values get eight decimals: -33.8688 becomes
    // "-33.86880000".
    return v != 0 ? QString::number(v, 'f', 8) : QString(); // "." in any locale
}

bool IsCoordinate(const QString &text)
{
    bool ok = false;
    // An empty text fails the conversion, so a row without a coordinate is told apart from one
    // holding a number.
    text.trimmed().toDouble(&ok); // C locale: "." only
    return ok;
}

int RowOf(const QListWidget *list, const QString &text)
{
    // Finds the first row with this text, ignoring case, so "abc" matches a listed "ABC"; -1 means
    // it is not there.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Models of the two grids

// The reminder grid: row 0 is the header row, then one row per reminder, at
// least one (empty) data row.
class TReminderGridModel : public QAbstractTableModel {
public:
    // The model keeps a reference to the caller's vector, not a copy, so the vector must outlive
    // it and Reset must follow when reminders are added, removed or changed.
    explicit TReminderGridModel(const std::vector<std::unique_ptr<TReminderService>> &rows, QObject *parent)
        : QAbstractTableModel(parent), rows_(rows)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Three reminders give four rows; an empty list still gives two, the header and one blank
        // row. A valid parent gives 0 because table cells have no children.
        return parent.isValid() ? 0 : std::max(2, int(rows_.size()) + 1);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        if (index.row() == 0) {
            static const QStringList headers{"Code", "Table", "Warn 1", "Warn 2"};
            return headers.value(index.column());
        }
        // Grid row 1 is element 0 of the vector. The blank row shown for an empty list has no
        // element behind it, which the next test catches.
        const size_t r = size_t(index.row() - 1);
        if (r >= rows_.size())
            return QString();
        const TReminderService &s = *rows_[r];
        switch (index.column()) {
        case 0: return s.code;
        case 1: return s.table != 0 ? QString::number(s.table) : QString();
        case 2: return WarningText(s.min1, s.perc1);
        default: return WarningText(s.min2, s.perc2);
        }
    }
    // Makes the view read the whole vector again. The reset also drops the view's selection, so
    // callers clear the entry fields along with it.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<std::unique_ptr<TReminderService>> &rows_;
};

// Draws the reminder grid: a raised sky-blue header row with black text (white
// does not read on sky blue), data
// cells in the grid's colours, the selected row framed.
class TReminderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const auto *view = qobject_cast<const QTableView *>(option.widget);
        // Colours and font come from the view itself when there is one, so the cells follow the
        // grid's own settings rather than the style option's.
        const QPalette pal = view ? view->palette() : option.palette;
        const QColor shadow = pal.color(QPalette::Dark);
        const QString text = index.data().toString();
        QFont font = view ? view->font() : option.font;
        font.setBold(false);
        font.setItalic(false);
        // Pen and font are changed below, and the painter is shared with the other cells, so its
        // state is saved here and restored at the end.
        p->save();
        p->setFont(font);
        const QRect textRect = r.adjusted(4, 2, -2, 0);
        const QFontMetrics fm(font);
        if (index.row() == 0) {
            p->fillRect(r, SkyBlue);
            p->setPen(Qt::black);
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        fm.elidedText(text, Qt::ElideRight, textRect.width()));
            // Light lines at the top and left with dark ones at the bottom and right make the
            // header cell look raised.
            p->setPen(Qt::white);
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.topLeft(), r.bottomLeft());
            p->setPen(shadow);
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomRight());
        } else {
            p->fillRect(r, pal.color(QPalette::Base));
            p->setPen(pal.color(QPalette::Text));
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            // Each cell draws just its own part of the frame: top and bottom everywhere, the left
            // edge in the first column and the right edge in the last. Together they form one
            // rectangle around the row.
            if (option.state & QStyle::State_Selected) {
                p->setPen(shadow);
                p->drawLine(r.topLeft(), r.topRight());
                p->drawLine(r.bottomLeft(), r.bottomRight());
                if (index.column() == 0)
                    p->drawLine(r.topLeft(), r.bottomLeft());
                if (index.column() == index.model()->columnCount() - 1)
                    p->drawLine(r.topRight(), r.bottomRight());
            }
        }
        p->restore();
    }
};

// The suburb grid: one row per suburb of company 0, in code order.
class TSuburbGridModel : public QAbstractTableModel {
public:
    struct Row {
        // Not shown in the grid; Button32Click uses it to skip low codes, and Button34Click sends
        // it to the server to name the suburb.
        int code = 0;
        QString name;
        QString second; // postcode, or abbreviation on a United States site
        QString lat;
        QString lon;
    };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Assumes a valid index from the view, whose row count comes from the same vector.
        const Row &r = rows[size_t(index.row())];
        switch (index.column()) {
        case 0: return r.name;
        case 1: return r.second;
        case 2: return r.lat;
        default: return r.lon;
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal)
            return {};
        switch (section) {
        case 0: return QStringLiteral("Name");
        case 1: return UsaSettings ? QStringLiteral("ZipCode") : QStringLiteral("Postcode");
        case 2: return QStringLiteral("Lat");
        default: return QStringLiteral("Long");
        }
    }
    // Takes a fresh copy of the suburb table, dropping coordinates that were looked up but not yet
    // sent.
    void Load()
    {
        beginResetModel();
        rows.clear();
        // Codes start at 1, and a code without a suburb is skipped, so a grid row number is not a
        // suburb code; the code is kept in the row instead.
        for (int code = 1; code <= MaxSuburbCode; ++code) {
            const TSuburbPtr &s = SuburbTable[0][size_t(code)];
            if (!s)
                continue;
            Row r;
            r.code = s->code;
            r.name = QString(s->name);
            // The postcode decides whether the second column is filled at all, even on a United
            // States site, where the text then comes from the abbreviation.
            if (s->postcode != 0)
                r.second = UsaSettings ? QString(s->abbrev) : QString::number(s->postcode);
            r.lat = CoordinateText(s->slat);
            r.lon = CoordinateText(s->slong);
            rows.push_back(std::move(r));
        }
        endResetModel();
        // The caption of column 1 depends on UsaSettings, so the header is refreshed together with
        // the rows.
        headerDataChanged(Qt::Horizontal, 0, 3);
    }
    // Announces new coordinates of one row; only columns 2 and 3 can have changed.
    void Changed(int row) { emit dataChanged(index(row, 2), index(row, 3)); }
    // Empties the coordinates in the grid alone; the suburb table and the server keep theirs. The
    // signal is skipped for an empty grid because the range would end at row -1.
    void ClearCoordinates()
    {
        for (Row &r : rows)
            r.lat.clear(), r.lon.clear();
        if (!rows.empty())
            emit dataChanged(index(0, 2), index(int(rows.size()) - 1, 3));
    }

    // Open to the dialog, which writes looked-up coordinates straight into a row; a writer has to
    // call Changed afterwards or the view keeps the old text.
    std::vector<Row> rows;
};

// ---------------------------------------------------------------------------
// Radio Channels

QWidget *TFPreferences::BuildChannelsPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    auto *heading = new QLabel(QStringLiteral("Radio Channels"), w);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    heading->setFont(f);
    g->addWidget(heading, 0, 0, 1, 4);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Channel Name :"), w));
    ListBox2 = new QComboBox(w);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setMinimumWidth(240);
    top->addWidget(ListBox2);
    auto *add = ToolButton(QStringLiteral("&Add"), QStringLiteral("Button8"), w);
    auto *modify = ToolButton(QStringLiteral("&Modify"), QStringLiteral("Button9"), w);
    auto *del = ToolButton(QStringLiteral("&Delete"), QStringLiteral("Button10"), w);
    top->addWidget(add);
    top->addWidget(modify);
    top->addWidget(del);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("Optional Password"), w));
    Edit8 = NamedField(QStringLiteral("Edit8"), w);
    Edit8->setMaximumWidth(200);
    top->addWidget(Edit8);
    top->addStretch(1);
    g->addLayout(top, 1, 0, 1, 4);

    CompanyLabel = new QLabel(QStringLiteral("Company"), w);
    g->addWidget(CompanyLabel, 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Driver Zones"), w), 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Service Areas"), w), 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Drop Box"), w), 2, 3);
    CheckListBox1 = NamedList(QStringLiteral("CheckListBox1"), w);
    CheckListBox2 = NamedList(QStringLiteral("CheckListBox2"), w);
    CheckListBox5 = NamedList(QStringLiteral("CheckListBox5"), w);
    CheckListBox3 = NamedList(QStringLiteral("CheckListBox3"), w);
    int col = 0;
    // The order of the lists here has to match the headings above: company, driver zones, service
    // areas, drop box.
    for (QListWidget *l : {CheckListBox1, CheckListBox2, CheckListBox5, CheckListBox3}) {
        g->addWidget(l, 3, col++);
        // One handler serves the four lists; the list is passed along so that ChannelTicked can
        // pick the matching set of flags.
        connect(l, &QListWidget::itemChanged, this, [this, l](QListWidgetItem *item) { ChannelTicked(l, item); });
    }
    g->setRowStretch(3, 1);

    // This signal also fires when code changes the index, so adding a channel shows it without a
    // further call. Code that rebuilds the box has to block it.
    connect(ListBox2, &QComboBox::currentIndexChanged, this, [this] { ListBox2Click(); });
    connect(add, &QPushButton::clicked, this, &TFPreferences::Button8Click);
    connect(modify, &QPushButton::clicked, this, &TFPreferences::Button9Click);
    connect(del, &QPushButton::clicked, this, &TFPreferences::Button10Click);
    // The password has no change signal connected; it is taken over when the field loses the
    // focus. The watcher belongs to the field.
    new LeaveWatcher(Edit8, [this] { Edit8Exit(); });
    return w;
}

void TFPreferences::FillChannels()
{
    // Copies: Cancel leaves the store's channels as they were.
    QSignalBlocker block(ListBox2);
    // The signals are blocked for the rebuild, since clearing or adding can change the current
    // index and would run ListBox2Click while channelRows is only partly filled.
    ListBox2->clear();
    channelRows.clear();
    for (int i = 0; i < PrefDespatchChannel.count(); ++i) {
        // Row i of channelRows belongs to entry i of the combo box. The name is held only by the
        // combo box, so both must be added to and removed from together.
        channelRows.append(std::make_shared<TRadioChannel>(*PrefDespatchChannel.object(i)));
        ListBox2->addItem(PrefDespatchChannel.text(i));
    }
    ListBox2->setCurrentIndex(-1);
    Edit8->clear();
    // With no companies defined, the company list and its heading are hidden.
    const bool companies = CompanyCount != 0;
    CheckListBox1->setVisible(companies);
    CompanyLabel->setVisible(companies);
}

void TFPreferences::FillChannelLists()
{
    // A row number in these lists is the index of the channel's flag, so names have to be added in
    // table order. Signals are blocked because setting a check state would otherwise reach
    // ChannelTicked and write false into the chosen channel.
    auto fill = [](QListWidget *list, const QStringList &names) {
        QSignalBlocker block(list);
        list->clear();
        for (const QString &n : names) {
            auto *item = new QListWidgetItem(n, list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    };
    QStringList areas, zones, companies;
    for (int i = 0; i < AreaNameList.count(); ++i)
        areas << AreaNameList.text(i);
    for (int i = 0; i < ZoneNameList.count(); ++i)
        zones << ZoneNameList.text(i);
    // Stops at the first empty name: if slots 0 and 1 are named and slot 2 is empty, two companies
    // are listed, whatever follows.
    for (int i = 0; i < MaxCompanies && !CompanyNames[size_t(i)].isEmpty(); ++i)
        companies << CompanyNames[size_t(i)];
    fill(CheckListBox5, areas);
    fill(CheckListBox2, zones);
    fill(CheckListBox3, BoxNames);
    fill(CheckListBox1, companies);
    // Item 15 is the first one past the 15 flags the store keeps, so it is greyed. setFlags does
    // emit itemChanged here, but ChannelTicked drops company numbers from 15 up and at most
    // unticks the item when no channel is chosen.
    if (CheckListBox1->count() > StoredCompanyFlags) {
        QListWidgetItem *last = CheckListBox1->item(StoredCompanyFlags);
        last->setFlags(last->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
    }
    // The fill left the boxes unticked, so the flags of the chosen channel are shown again from
    // channelRows.
    ListBox2Click();
}

// Shows the password and ticks of the chosen channel. Without a valid choice it returns and leaves
// the widgets as they are.
void TFPreferences::ListBox2Click()
{
    const int index = ListBox2->currentIndex();
    if (index < 0 || index >= channelRows.size())
        return;
    const TRadioChannel &ch = *channelRows[index];
    Edit8->setText(ch.passwd);
    // Ticks row i when it lies below the limit, inside the flag list and is set, so a flag list
    // shorter than the names shows the rest as unticked. The blocker keeps these ticks from being
    // stored back by ChannelTicked.
    auto show = [](QListWidget *list, const QList<bool> &flags, int limit) {
        QSignalBlocker block(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(i < limit && i < flags.size() && flags[i] ? Qt::Checked : Qt::Unchecked);
    };
    show(CheckListBox5, ch.servarea, CheckListBox5->count());
    // Companies are cut off at the stored 15, even though a new channel holds 16 flags; the other
    // lists are limited by their own length.
    show(CheckListBox1, ch.companies, StoredCompanyFlags);
    show(CheckListBox2, ch.drzones, CheckListBox2->count());
    show(CheckListBox3, ch.hubs, CheckListBox3->count());
}

// Stores one tick in the working copy of the chosen channel. The shared channel list changes only
// when StoreChannels runs.
void TFPreferences::ChannelTicked(QListWidget *list, QListWidgetItem *item)
{
    const int index = ListBox2->currentIndex();
    const int number = list->row(item);
    const bool ticked = item->checkState() == Qt::Checked;
    if (index < 0 || index >= channelRows.size()) {
        // No channel chosen: the tick has nowhere to go.
        QSignalBlocker block(list);
        item->setCheckState(Qt::Unchecked);
        return;
    }
    TRadioChannel &ch = *channelRows[index];
    // The last case stands for CheckListBox3, so a fifth list would need its own branch here or it
    // would write into hubs.
    QList<bool> *flags = list == CheckListBox1   ? &ch.companies
                         : list == CheckListBox2 ? &ch.drzones
                         : list == CheckListBox5 ? &ch.servarea
                                                 : &ch.hubs;
    if (list == CheckListBox1 && number >= StoredCompanyFlags)
        return;
    // A list that grew while the dialog was open grows the channel's flags.
    if (number >= flags->size())
        flags->resize(number + 1, false);
    (*flags)[number] = ticked;
}

// Stores the password text in the channel chosen at the moment the field loses the focus; with no
// channel chosen, the text goes nowhere.
void TFPreferences::Edit8Exit()
{
    const int index = ListBox2->currentIndex();
    if (index < 0 || index >= channelRows.size())
        return;
    channelRows[index]->passwd = Edit8->text();
}

// Adds an empty channel under the name entered and selects it; cancelling the prompt adds nothing.
void TFPreferences::Button8Click()
{
    QString name;
    if (!AskZoneName(name, QStringLiteral("Radio Channel Name To Add")))
        return;
    auto ch = std::make_shared<TRadioChannel>();
    // These lists get one flag more than there are names, all false. ChannelTicked lengthens them
    // if a higher row is ticked later.
    ch->servarea = QList<bool>(AreaNameList.count() + 1, false);
    ch->drzones = QList<bool>(ZoneNameList.count() + 1, false);
    ch->hubs = QList<bool>(BoxNames.size() + 1, false);
    ch->companies = QList<bool>(ChannelCompanyFlags, false);
    // Appended before the combo box gets its entry, because the index change runs ListBox2Click,
    // which looks for the channel in channelRows.
    channelRows.append(ch);
    ListBox2->addItem(name);
    ListBox2->setCurrentIndex(ListBox2->count() - 1); // shown at once
}

// Renames the combo box entry alone, since channelRows holds no names; StoreChannels pairs the
// two.
void TFPreferences::Button9Click()
{
    const int index = ListBox2->currentIndex();
    if (index < 0)
        return;
    QString name = ListBox2->itemText(index);
    if (AskZoneName(name, QStringLiteral("Modify Channel Name")))
        ListBox2->setItemText(index, name);
}

void TFPreferences::Button10Click()
{
    const int index = ListBox2->currentIndex();
    if (index < 0)
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete this area?")))
        return;
    // Removed from channelRows first, so that when removeItem moves the current index, the handler
    // already finds the neighbour's data at that position.
    channelRows.removeAt(index);
    ListBox2->removeItem(index);
    // Shows the channel that has moved into the choice, even if the index number itself stayed the
    // same.
    ListBox2Click();
}

// Replaces the shared channel list with the working copies, joined with their names by position.
// The channel objects are handed over rather than copied, so a later edit needs FillChannels first
// to get new copies.
void TFPreferences::StoreChannels()
{
    PrefDespatchChannel.clear();
    for (int i = 0; i < ListBox2->count() && i < channelRows.size(); ++i)
        PrefDespatchChannel.add(ListBox2->itemText(i), channelRows[i]);
}

// ---------------------------------------------------------------------------
// Driver Late Job Queries

QWidget *TFPreferences::BuildRemindersPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    auto *note = new QLabel(w);
    // SetPageUnavailable finds this label by its page number, so the 13 in the name has to agree
    // with the number LoadReminders passes.
    note->setObjectName(QStringLiteral("Page13Note"));
    note->setWordWrap(true);
    note->hide();
    g->addWidget(note, 0, 0, 1, 3);

    DriverReminders = new QTableView(w);
    DriverReminders->setObjectName(QStringLiteral("DriverReminders"));
    // The model reads dRemind in place, which ties it to this dialog's lifetime.
    reminderModel = new TReminderGridModel(dRemind, DriverReminders);
    DriverReminders->setModel(reminderModel);
    DriverReminders->setItemDelegate(new TReminderDelegate(DriverReminders));
    DriverReminders->horizontalHeader()->hide(); // row 0 is the header row
    DriverReminders->verticalHeader()->hide();
    DriverReminders->setSelectionBehavior(QAbstractItemView::SelectRows);
    DriverReminders->setSelectionMode(QAbstractItemView::SingleSelection);
    DriverReminders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DriverReminders->setShowGrid(false);
    DriverReminders->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DriverReminders->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < 4; ++c)
        DriverReminders->setColumnWidth(c, c == 0 ? 120 : 90);
    DriverReminders->setFixedWidth(420);
    g->addWidget(DriverReminders, 1, 0, 8, 1);

    static const char *const captions[6] = {"Service Code :", "Rate Table :", "First Perc :",
                                            "Second Perc :", "First Min :", "Second Min :"};
    static const char *const names[6] = {"ReminderCode", "ReminderTable", "ReminderPerc1",
                                         "ReminderPerc2", "ReminderMin1", "ReminderMin2"};
    for (int i = 0; i < 6; ++i) {
        g->addWidget(new QLabel(QLatin1String(captions[i]), w), 1 + i, 1);
        // The position in reminderFields is fixed: 0 code, 1 table, 2 and 3 the percentages, 4 and
        // 5 the minutes. The handlers below address the fields by these numbers.
        reminderFields[size_t(i)] = NamedField(QLatin1String(names[i]), w);
        reminderFields[size_t(i)]->setMaximumWidth(120);
        g->addWidget(reminderFields[size_t(i)], 1 + i, 2);
    }
    // Code and table have no counterpart to clear, so only fields 2 to 5 are watched.
    for (int i = 2; i < 6; ++i)
        new LeaveWatcher(reminderFields[size_t(i)], [this, i] { ReminderPairExit(i); });
    auto *buttons = new QHBoxLayout;
    auto *save = ToolButton(QStringLiteral("&Save"), QStringLiteral("Button36"), w);
    auto *del = ToolButton(QStringLiteral("&Delete"), QStringLiteral("Button35"), w);
    buttons->addWidget(save);
    buttons->addWidget(del);
    buttons->addStretch(1);
    g->addLayout(buttons, 7, 1, 1, 2);
    g->setRowStretch(8, 1);
    g->setColumnStretch(3, 1);

    // A click on the header row arrives here too, as it is an ordinary row of the model; the
    // handler answers it by emptying the fields.
    connect(DriverReminders, &QTableView::clicked, this,
            [this](const QModelIndex &index) { DriverRemindersClick(index.row()); });
    connect(save, &QPushButton::clicked, this, &TFPreferences::Button36Click);
    connect(del, &QPushButton::clicked, this, &TFPreferences::Button35Click);
    return w;
}

// Disables the page's widgets and shows the note in their place, so data that could not be read
// cannot be edited.
void TFPreferences::SetPageUnavailable(int page, const QString &note)
{
    QWidget *w = Page(page);
    auto *label = w->findChild<QLabel *>(QStringLiteral("Page%1Note").arg(page));
    // Disabling the direct children is enough, since Qt disables their descendants with them. The
    // label is spared so that its text is not greyed.
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child != label)
            child->setEnabled(false);
    if (label) {
        label->setText(note);
        label->show();
    }
}

namespace {

using TReading = TKeptElements::TReading;

// What the console reads of the reminders file: each reminder, told as the
// page tells it, by its service code and table.
TReading RemindersFileReading()
{
    // Static because the function below returns its address, which has to stay valid after this
    // call.
    static const TReading reminder = [] {
        using V = TKeptElements::TValue;
        TReading r = TKeptElements::TypedAttributes({{"code", V::Text},
                                                     {"table", V::Number},
                                                     {"perc1", V::Number},
                                                     {"perc2", V::Number},
                                                     {"min1", V::Number},
                                                     {"min2", V::Number}});
        // The key matches how the page identifies a reminder: code without regard to case, plus
        // table. The separator keeps the parts distinct; without it, code "a1" with table 2 and
        // code "a" with table 12 would both give "a12".
        r.key = [](const pugi::xml_node &e) {
            return TKeptElements::AttributeKey(e, "code").toLower() + QChar(0x1F)
                   + QString::number(GetAttrInt(e, "table"));
        };
        r.name = "reminder";
        return r;
    }();
    TReading file;
    // Null marks an element the page does not read, which leaves it to be kept and written back.
    file.element = [](const pugi::xml_node &e) {
        return QString::fromUtf8(e.name()) == QLatin1String("reminder") ? &reminder : nullptr;
    };
    return file;
}

// Whether a child of an auto-query list is a service: a "serv" (what the
// page writes) or another element that gives a code (a file written
// elsewhere). One of another name without a code (what a newer console keeps
// in a list) is not read as a service of no code: it is written back as it
// was, in its place.
bool IsAutoQueryService(const pugi::xml_node &e)
{
    return IsElement(e, "serv") || (e.type() == pugi::node_element && e.attribute("code"));
}

// What the console reads of the auto-query file: the first list of each
// name, "pickup" and "drop" (a later one of a name is written back as it
// was, in its place), of services (told by their codes).
TReading AutoQueryFileReading()
{
    // Both readings are static: the list's function returns the address of the service reading,
    // and the file's function that of the list reading.
    static const TReading service = [] {
        TReading r = TKeptElements::TypedAttributes({{"code", TKeptElements::TValue::Text}});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "code"); };
        r.name = "serv";
        return r;
    }();
    static const TReading list = [] {
        TReading r = TKeptElements::TypedAttributes({{"msg", TKeptElements::TValue::Text}});
        r.key = [](const pugi::xml_node &) { return QString(); };
        r.element = [](const pugi::xml_node &c) { return IsAutoQueryService(c) ? &service : nullptr; };
        // Goes with LoadAutoQuery, which also takes just the first list of a name; the two have to
        // agree on which list the page has read.
        r.firstOnly = true;
        return r;
    }();
    TReading file;
    file.element = [](const pugi::xml_node &e) {
        const QString name = QString::fromUtf8(e.name());
        return name == QLatin1String("pickup") || name == QLatin1String("drop") ? &list : nullptr;
    };
    return file;
}

} // namespace

// Rebuilds dRemind from the server's file and records whether it may be written later. No answer
// locks the page, while an unreadable or foreign file leaves it empty and editable, with the
// problem noted for the save.
void TFPreferences::LoadReminders()
{
    dRemind.clear();
    // The nodes used below are handles into this document, so it has to live as long as they do.
    pugi::xml_document holder;
    pugi::xml_node root;
    QString reason;
    remindersFile.Read(QString());
    switch (LoadSettingsFile(QLatin1String(RemindersFile), holder, root, &reason)) {
    case TSettingsFileRead::NoAnswer:
        // Writing the empty page would wipe the server's reminders.
        remindersUnavailable = true;
        SetPageUnavailable(13,
                           QStringLiteral("The driver reminders could not be read from the server; "
                                          "they cannot be changed now."));
        break;
    case TSettingsFileRead::NotRead:
        // A new site: the page starts empty and OK creates the file. A file
        // the server could not read is kept beside it first.
        remindersFile.Read(ReadProblem(TSettingsFileRead::NotRead, reason));
        break;
    case TSettingsFileRead::Read:
        if (root && QString::fromUtf8(root.name()).compare(QLatin1String("qiv"), Qt::CaseInsensitive) != 0
            && QString::fromUtf8(root.name()) != QLatin1String("reminder")) {
            // XML of another kind: no reminders, and kept at a save.
            remindersFile.Read(ForeignRootProblem(QString::fromUtf8(root.name()), QStringLiteral("qiv")));
        } else if (root) {
            const bool qiv = QString::fromUtf8(root.name()).compare(QLatin1String("qiv"), Qt::CaseInsensitive) == 0;
            // A file may also begin directly with a "reminder". Its parent is then the document
            // itself, and the loop walks the top-level elements instead of the children of "qiv".
            const pugi::xml_node list = qiv ? root : root.parent();
            // Elements other than reminders are written back as they are,
            // and so is what a reminder holds beside what is read.
            if (qiv)
                KeepUnreadElements(QLatin1String(RemindersFile), root, RemindersFileReading());
            for (pugi::xml_node e = list.first_child(); e; e = e.next_sibling()) {
                // The element name is compared exactly, whereas the root name "qiv" is accepted in
                // any case.
                if (e.type() != pugi::node_element || QString::fromUtf8(e.name()) != QLatin1String("reminder"))
                    continue;
                auto r = std::make_unique<TReminderService>();
                r->code = GetAttrText(e, "code");
                r->table = GetAttrInt(e, "table");
                r->perc1 = GetAttrInt(e, "perc1");
                r->perc2 = GetAttrInt(e, "perc2");
                r->min1 = GetAttrInt(e, "min1");
                r->min2 = GetAttrInt(e, "min2");
                dRemind.push_back(std::move(r));
            }
        }
        break;
    }
    reminderModel->Reset();
}

// Empties the entry fields and refreshes the grid; the loaded reminders themselves are kept.
void TFPreferences::PrepareReminders()
{
    ClearReminderFields();
    reminderModel->Reset();
}

void TFPreferences::ClearReminderFields()
{
    for (QLineEdit *f : reminderFields)
        f->clear();
}

// Copies the clicked reminder into the fields. Row 1 is dRemind[0]; the header row and the blank
// row have no reminder and clear the fields.
void TFPreferences::DriverRemindersClick(int row)
{
    if (row < 1 || size_t(row) > dRemind.size()) {
        ClearReminderFields();
        return;
    }
    const TReminderService &r = *dRemind[size_t(row - 1)];
    reminderFields[0]->setText(r.code);
    reminderFields[1]->setText(NumberOrEmpty(r.table));
    reminderFields[2]->setText(NumberOrEmpty(r.perc1));
    reminderFields[3]->setText(NumberOrEmpty(r.perc2));
    reminderFields[4]->setText(NumberOrEmpty(r.min1));
    reminderFields[5]->setText(NumberOrEmpty(r.min2));
}

void TFPreferences::ReminderPairExit(int field)
{
    // perc1 <-> min1, perc2 <-> min2: a warning is minutes or a percentage.
    static const int other[6] = {-1, -1, 4, 5, 2, 3};
    // Leaving a filled field clears its counterpart: with 80 in field 2, other[2] is 4, so the
    // first minutes are emptied. An empty field clears nothing, which lets the user tab through
    // without losing a value.
    if (!reminderFields[size_t(field)]->text().trimmed().isEmpty())
        reminderFields[size_t(other[field])]->clear();
}

// Adds or overwrites a reminder from the fields, in memory only; SaveReminders writes the file.
void TFPreferences::Button36Click()
{
    remindersChanged = true;
    const QString code = reminderFields[0]->text().trimmed();
    // Shifted by one against the fields, as the code is text: values[0] is the table, 1 and 2 the
    // percentages, 3 and 4 the minutes. Unreadable input counts as 0.
    int values[5];
    for (int i = 1; i < 6; ++i) {
        values[i - 1] = FieldNumber(reminderFields[size_t(i)]);
        reminderFields[size_t(i)]->setText(NumberOrEmpty(values[i - 1] != 0 ? values[i - 1] : 0));
    }
    const int table = values[0];
    TReminderService *found = nullptr;
    // Code and table together identify a reminder. With "VIP" and table 3 present, saving "vip"
    // with table 3 changes that entry and keeps the spelling "VIP"; table 4 makes a new one.
    for (auto &r : dRemind)
        if (r->code.compare(code, Qt::CaseInsensitive) == 0 && r->table == table) {
            found = r.get();
            break;
        }
    if (!found) {
        dRemind.push_back(std::make_unique<TReminderService>());
        // The pointer is to the object owned by the unique_ptr, so it stays valid even if the
        // vector moves its elements.
        found = dRemind.back().get();
        found->code = code;
        found->table = table;
    }
    found->perc1 = values[1];
    found->perc2 = values[2];
    found->min1 = values[3];
    found->min2 = values[4];
    ClearReminderFields();
    reminderModel->Reset();
}

// Deletes the reminder named by the code and table fields, not the row selected in the grid. If
// none matches, just the fields are cleared.
void TFPreferences::Button35Click()
{
    remindersChanged = true;
    const QString code = reminderFields[0]->text().trimmed();
    const int table = FieldNumber(reminderFields[1]);
    bool removed = false;
    for (auto it = dRemind.begin(); it != dRemind.end(); ++it)
        if ((*it)->code.compare(code, Qt::CaseInsensitive) == 0 && (*it)->table == table) {
            // Erasing invalidates the iterator, so the loop has to end here.
            dRemind.erase(it);
            removed = true;
            break;
        }
    ClearReminderFields();
    if (removed)
        reminderModel->Reset();
}

// Writes the reminders to the server's file and returns whether that succeeded. After a load
// without an answer it returns false before writing, because dRemind is then empty for lack of
// data; SaveAutoQuery returns true in that state.
bool TFPreferences::SaveReminders(QString *why)
{
    if (remindersUnavailable)
        return false;
    // Runs before anything is sent: a file found unreadable or foreign at loading has to be dealt
    // with before it is replaced, and a failure here stops the save.
    if (!remindersFile.BeforeSave(why))
        return false;
    pugi::xml_document doc;
    pugi::xml_node file = doc.append_child("qiv").append_child("qiv");
    for (const auto &r : dRemind) {
        pugi::xml_node e = file.append_child("reminder");
        SetAttr(e, "code", r->code);
        SetAttrInt(e, "table", r->table);
        SetAttrInt(e, "perc1", r->perc1);
        SetAttrInt(e, "perc2", r->perc2);
        SetAttrInt(e, "min1", r->min1);
        SetAttrInt(e, "min2", r->min2);
    }
    // Called once the reminders are in place, so that the kept elements and attributes are merged
    // with the list as it now stands.
    WriteBackUnreadElements(QLatin1String(RemindersFile), file);
    if (!SaveSettingsFile(QLatin1String(RemindersFile), file, why))
        return false;
    // Reported only after a successful write, so a failed save leaves the noted problem standing
    // for the next try.
    remindersFile.Saved();
    return true;
}

// ---------------------------------------------------------------------------
// Auto Query Services

QWidget *TFPreferences::BuildAutoQueryPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    auto *note = new QLabel(w);
    note->setObjectName(QStringLiteral("Page16Note"));
    note->setWordWrap(true);
    note->hide();
    g->addWidget(note, 0, 0, 1, 2);

    // Builds one column of the page and assigns the three member pointers through its reference
    // parameters. Pickup and delivery then differ only in the arguments given.
    auto column = [this, w, g](int col, const QString &heading, QLineEdit *&message, QListWidget *&list,
                               QLineEdit *&code, const char *prefix, const char *saveName,
                               const char *deleteName) {
        g->addWidget(new QLabel(heading, w), 1, col);
        message = NamedField(QLatin1String(prefix) + QStringLiteral("Message"), w);
        message->setMinimumWidth(420);
        g->addWidget(message, 2, col);
        list = NamedList(QLatin1String(prefix) + QStringLiteral("Services"), w);
        list->setMaximumWidth(200);
        g->addWidget(list, 3, col);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Service Code :"), w));
        code = NamedField(QLatin1String(prefix) + QStringLiteral("Code"), w);
        code->setMaximumWidth(100);
        row->addWidget(code);
        auto *save = ToolButton(QStringLiteral("&Save"), QLatin1String(saveName), w);
        auto *del = ToolButton(QStringLiteral("&Delete"), QLatin1String(deleteName), w);
        row->addWidget(save);
        row->addWidget(del);
        row->addStretch(1);
        g->addLayout(row, 4, col);
        // These copies are taken after the assignments above, so the connections hold the finished
        // widgets of this column.
        QListWidget *l = list;
        QLineEdit *c = code;
        connect(l, &QListWidget::itemClicked, this, [this, l, c] { ServiceListClick(l, c); });
        connect(save, &QPushButton::clicked, this, [this, l, c] { ServiceListSave(l, c); });
        connect(del, &QPushButton::clicked, this, [this, l, c] { ServiceListDelete(l, c); });
    };
    column(0, QStringLiteral("Pickup Query Message"), PickupMessage, PickupServices, PickupCode, "Pickup",
           "Button25", "Button24");
    column(1, QStringLiteral("Delivery Query Message"), DropMessage, DropServices, DropCode, "Drop", "Button21",
           "Button22");
    g->setRowStretch(5, 1);
    g->setColumnStretch(2, 1);
    return w;
}

// Fills both columns from the server's file and returns true only when a "qiv" file was read. On
// the other outcomes the page is empty, and it is locked if the server gave no answer.
bool TFPreferences::LoadAutoQuery()
{
    PickupServices->clear();
    DropServices->clear();
    PickupMessage->clear();
    DropMessage->clear();
    // These flags remember which lists the file contained, so that SaveAutoQuery can tell a list
    // that was emptied from one that never existed.
    autoQueryHadPickup = autoQueryHadDrop = false;
    pugi::xml_document holder;
    pugi::xml_node root;
    QString reason;
    autoQueryFile.Read(QString());
    switch (LoadSettingsFile(QLatin1String(AutoQueryFile), holder, root, &reason)) {
    case TSettingsFileRead::NoAnswer:
        autoQueryUnavailable = true;
        SetPageUnavailable(16, QStringLiteral("The auto-query messages could not be read from the server; "
                                              "they cannot be changed now."));
        return false;
    case TSettingsFileRead::NotRead:
        // A new site: the page starts empty and OK creates the file. A file
        // the server could not read is kept beside it first.
        autoQueryFile.Read(ReadProblem(TSettingsFileRead::NotRead, reason));
        return false;
    case TSettingsFileRead::Read:
        break;
    }
    if (!root)
        return false;
    if (QString::fromUtf8(root.name()).compare(QLatin1String("qiv"), Qt::CaseInsensitive) != 0) {
        // XML of another kind (a web page stored under the name): no lists,
        // and kept beside at a save, as the reminders' file is.
        autoQueryFile.Read(ForeignRootProblem(QString::fromUtf8(root.name()), QStringLiteral("qiv")));
        return false;
    }
    // Elements other than the two lists are written back as they are, and so
    // is what a list or a service holds beside what is read.
    KeepUnreadElements(QLatin1String(AutoQueryFile), root, AutoQueryFileReading());
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        // Picks the widgets by element name; for other elements had stays null and the element is
        // skipped, as KeepUnreadElements has already noted it.
        const QString name = QString::fromUtf8(e.name());
        QLineEdit *message = nullptr;
        QListWidget *list = nullptr;
        bool *had = nullptr;
        if (name == QLatin1String("pickup"))
            message = PickupMessage, list = PickupServices, had = &autoQueryHadPickup;
        else if (name == QLatin1String("drop"))
            message = DropMessage, list = DropServices, had = &autoQueryHadDrop;
        // The page shows the first list of each name.
        if (!had || *had)
            continue;
        *had = true;
        message->setText(GetAttrText(e, "msg"));
        // Codes are listed as they stand in the file, without a check for duplicates; only codes
        // typed in the page go through ServiceListSave.
        for (pugi::xml_node s = e.first_child(); s; s = s.next_sibling())
            if (IsAutoQueryService(s))
                list->addItem(GetAttrText(s, "code"));
    }
    return true;
}

// Writes both columns to the file. A page that was never read counts as success, so it does not
// hold up a caller that saves several things.
bool TFPreferences::SaveAutoQuery(QString *why)
{
    if (autoQueryUnavailable)
        return true; // never read: the server's file is left as it is
    if (!autoQueryFile.BeforeSave(why))
        return false;
    pugi::xml_document doc;
    pugi::xml_node file = doc.append_child("qiv").append_child("qiv");
    // A list the file did not have is written only when the despatcher
    // entered one: a message or a service.
    auto write = [&file](const char *name, bool had, const QLineEdit *message, const QListWidget *list) {
        // A list the file did have is written even when it is now empty, which is how removing its
        // last service reaches the server.
        if (!had && TextToAttr(message->text()).isEmpty() && list->count() == 0)
            return;
        pugi::xml_node e = file.append_child(name);
        SetAttr(e, "msg", TextToAttr(message->text()));
        for (int i = 0; i < list->count(); ++i)
            SetAttr(e.append_child("serv"), "code", TextToAttr(list->item(i)->text()));
    };
    write("pickup", autoQueryHadPickup, PickupMessage, PickupServices);
    write("drop", autoQueryHadDrop, DropMessage, DropServices);
    WriteBackUnreadElements(QLatin1String(AutoQueryFile), file);
    if (!SaveSettingsFile(QLatin1String(AutoQueryFile), file, why))
        return false;
    autoQueryFile.Saved();
    return true;
}

// Copies the selected code into the entry field. The current item can be unselected, and in that
// case the field is emptied.
void TFPreferences::ServiceListClick(QListWidget *list, QLineEdit *code)
{
    QListWidgetItem *item = list->currentItem();
    code->setText(item && item->isSelected() ? item->text() : QString());
}

void TFPreferences::ServiceListSave(QListWidget *list, QLineEdit *code)
{
    const QString c = code->text().trimmed();
    // A code already in the list, in whatever case, is not added again and the listed spelling
    // stays.
    if (RowOf(list, c) < 0)
        list->addItem(c);
    code->clear();
}

void TFPreferences::ServiceListDelete(QListWidget *list, QLineEdit *code)
{
    const int row = list->currentRow();
    // The current row may remain set without being selected; testing both avoids deleting a row
    // the user does not see marked.
    if (row < 0 || !list->item(row)->isSelected())
        return;
    // takeItem hands over ownership of the item, so it has to be deleted here.
    delete list->takeItem(row);
    code->clear();
}

// ---------------------------------------------------------------------------
// Suburb coordinate tools

QWidget *TFPreferences::BuildSuburbTools(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 12, 0, 0);
    SuburbGrid = new QTableView(w);
    SuburbGrid->setObjectName(QStringLiteral("SuburbGrid"));
    suburbModel = new TSuburbGridModel(SuburbGrid);
    SuburbGrid->setModel(suburbModel);
    SuburbGrid->verticalHeader()->hide();
    SuburbGrid->verticalHeader()->setDefaultSectionSize(18);
    SuburbGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SuburbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SuburbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SuburbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SuburbGrid->setColumnWidth(0, 220);
    SuburbGrid->setColumnWidth(2, 140);
    SuburbGrid->setColumnWidth(3, 140);
    SuburbGrid->setMinimumHeight(360);
    SuburbGrid->setMaximumWidth(640);
    v->addWidget(SuburbGrid, 1);
    auto *row = new QHBoxLayout;
    static const char *const captions[4] = {"Load Suburbs", "Get Lat Long", "Clear All", "UpdateQiv"};
    for (int i = 0; i < 4; ++i) {
        // The names run from Button31 to Button34 and match the click handlers, so the order of
        // the captions must stay in line with the connections below.
        suburbButtons[size_t(i)] = ToolButton(QLatin1String(captions[i]), QStringLiteral("Button%1").arg(31 + i), w);
        row->addWidget(suburbButtons[size_t(i)]);
    }
    row->addStretch(1);
    v->addLayout(row);
    connect(suburbButtons[0], &QPushButton::clicked, this, &TFPreferences::Button31Click);
    connect(suburbButtons[1], &QPushButton::clicked, this, &TFPreferences::Button32Click);
    connect(suburbButtons[2], &QPushButton::clicked, this, &TFPreferences::Button33Click);
    connect(suburbButtons[3], &QPushButton::clicked, this, &TFPreferences::Button34Click);
    return w;
}

// The grid and its buttons are visible only in the maintenance log-in; hiding them does not empty
// the model.
void TFPreferences::ShowSuburbTools()
{
    const bool shown = IsMaintenanceLogin();
    SuburbGrid->setVisible(shown);
    for (QPushButton *b : suburbButtons)
        b->setVisible(shown);
}

void TFPreferences::SetSuburbButtonsEnabled(bool enabled)
{
    for (QPushButton *b : suburbButtons)
        b->setEnabled(enabled);
}

void TFPreferences::Button31Click()
{
    suburbModel->Load();
}

void TFPreferences::Button33Click()
{
    suburbModel->ClearCoordinates();
}

namespace {

// Posts the form to the look-up path; true with the reply's body on an HTTP
// 200 answer, false on a network or HTTP error or a time-out.
bool PostLocate(QNetworkAccessManager &net, const QUrl &url, const QString &suburb, const QString &postcode,
                QByteArray &body)
{
    // Percent-encoding keeps an "&" or "=" in a suburb name from being taken as part of the form;
    // a space becomes "%20".
    const QByteArray form = "suburb=" + QUrl::toPercentEncoding(suburb) + "&postcode=" + QUrl::toPercentEncoding(postcode);
    return PostWebForm(net, url, form, body, LookupTimeoutMs);
}

// The look-up URL on the web services' host (scheme rule of WebBaseUrl; an
// IPv6 address in square brackets).
QUrl LocateUrl(const QString &host)
{
    return QUrl(WebBaseUrl(host) + QStringLiteral("/locate-suburb"));
}

} // namespace

// Looks up the coordinates of the listed suburbs one by one and puts them in the grid; sending
// them is left to Button34Click. Events are handled during the walk, so walking guards against a
// second start and stopWalk lets done end it.
void TFPreferences::Button32Click()
{
    if (walking)
        return;
    walking = true;
    stopWalk = false;
    SetSuburbButtonsEnabled(false);
    // Lets the disabled buttons be painted before the first request is waited for.
    RunPendingEvents();
    QNetworkAccessManager net;
    const QUrl url = LocateUrl(WebServiceHost);
    // The rows must not be reloaded during the walk; the disabled Load button sees to that.
    for (size_t r = 0; r < suburbModel->rows.size() && !stopWalk; ++r) {
        SuburbGrid->selectRow(int(r));
        if (suburbModel->rows[r].code < LookupFromCode)
            continue;
        const QString name = suburbModel->rows[r].name;
        const QString postcode = suburbModel->rows[r].second;
        QByteArray body;
        // The second call runs only if the first one failed, which gives each suburb one retry.
        // Both attempts have a limit of 15000 ms, so a host that does not answer can hold a row
        // for about 30 seconds.
        if (!PostLocate(net, url, name, postcode, body) && !PostLocate(net, url, name, postcode, body)) {
            ShowErrorMessage(QStringLiteral("Could not resolve host for ") + WebServiceHost
                             + QStringLiteral(", request failed"));
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_buffer(body.constData(), size_t(body.size())) || !doc.document_element())
            continue; // not XML: the row keeps its coordinates
        // Takes the coordinates from the child elements of the reply's root; with several
        // children, the last one's values remain. A root without child elements leaves the row
        // unchanged.
        for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            suburbModel->rows[r].lat = GetAttrText(c, "lat");
            suburbModel->rows[r].lon = GetAttrText(c, "lon");
        }
        suburbModel->Changed(int(r));
        RunPendingEvents();
    }
    EndWalk();
}

// Sends the grid's coordinates to the server row by row, as they stand there, whether loaded or
// looked up. It uses the same guards as the look-up, so the two walks cannot overlap.
void TFPreferences::Button34Click()
{
    if (walking)
        return;
    walking = true;
    stopWalk = false;
    SetSuburbButtonsEnabled(false);
    QStringList notSaved;
    QString why;
    for (size_t r = 0; r < suburbModel->rows.size() && !stopWalk; ++r) {
        // Handles waiting clicks before each row, so a request to close is noticed here and the
        // row is not sent any more.
        RunPendingEvents();
        if (stopWalk)
            break;
        SuburbGrid->selectRow(int(r));
        const auto &row = suburbModel->rows[r];
        // A row without both coordinates would wipe the server's.
        if (!IsCoordinate(row.lat) || !IsCoordinate(row.lon))
            continue;
        const int code = row.code;
        QString reason;
        // A refused suburb does not stop the walk. Its code is collected, and why keeps the reason
        // of the latest refusal, which the single message at the end shows.
        if (!DCAddSuburbLatLong(code, row.lat, row.lon, &reason)) {
            notSaved << QString::number(code);
            why = reason;
        }
    }
    // Comes before the message, so the buttons are usable again and a postponed close is carried
    // out first; the message needs only local values.
    EndWalk();
    // Each suburb the server did not take, in one message with its reason.
    if (!notSaved.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("The coordinates of these suburbs were not saved on the server: ")
                                         + notSaved.join(QStringLiteral(", ")),
                                     why));
}

// Common end of both walks, which each of them has to reach, since otherwise the buttons stay
// disabled and the dialog cannot close.
void TFPreferences::EndWalk()
{
    walking = false;
    SetSuburbButtonsEnabled(true);
    if (pendingDone) {
        // The result is copied and the request cleared before closing, so the same request cannot
        // be carried out twice.
        const int result = *pendingDone;
        pendingDone.reset();
        QDialog::done(result);
    }
}

// QDialog's accept, reject and window close all arrive here, so this one override covers the ways
// to close. A further attempt during a walk just replaces the stored result.
void TFPreferences::done(int result)
{
    // Closing during a walk stops it after the current row; the dialog closes
    // once the walk has ended, never while a request waits.
    if (walking) {
        stopWalk = true;
        pendingDone = result;
        return;
    }
    QDialog::done(result);
}

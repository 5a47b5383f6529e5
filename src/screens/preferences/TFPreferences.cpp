#include "screens/preferences/TFPreferences.h"

#include "screens/common/MessageWildCards.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/PrefsCaptions.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "core/UserPermissions.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/preferences/PrefFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int HighlightedServicesPage = 9;
constexpr int HighlightedVehiclesPage = 10;
constexpr int HighlightedCustomersPage = 12;
constexpr int ManifestGenerationPage = 8;
constexpr int RadioChannelsPage = 7;
constexpr int DriverRemindersPage = 13;
constexpr int LabelTag = 14; // theme colour of labels

QLabel *WrappedLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QPushButton *Button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Stored multi-line text shown in a box, and the box's text as stored (lines
// joined by CR LF, no break after the last line).
QString LinesForBox(const QString &stored)
{
    return SplitStoredLines(stored).join(QLatin1Char('\n'));
}

QString LinesFromBox(const QPlainTextEdit *box)
{
    return box->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
}

TDateTime TimeOfQTime(const QTime &t)
{
    return t.msecsSinceStartOfDay() / 1000 / 86400.0;
}

QTime QTimeOf(TDateTime value)
{
    double frac = value - std::floor(value);
    const int secs = int(std::lround(frac * 86400)) % 86400;
    return QTime(0, 0).addSecs(secs);
}

QString DelayText(int minutes)
{
    const int h = minutes / 60;
    const int m = minutes % 60;
    QString t;
    if (h > 0)
        t = QString::number(h) + (h == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
    if (m > 0) {
        if (!t.isEmpty())
            t += QLatin1Char(' ');
        t += QString::number(m) + (m == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    }
    return t;
}

bool ValidUserName(const QString &name)
{
    static const QRegularExpression ok(QStringLiteral("^[0-9A-Za-z]+$"));
    return ok.match(name).hasMatch();
}

const QStringList JobFieldNames{"Reference 1", "Reference 2", "Caller", "Own No.",
                                "From Address Instructions", "To Address Instructions",
                                "From State", "Notecode"};
const QStringList JobFieldColumn{"Reference 1", "Reference 2", "Caller", "Own No.",
                                 "From Address", "To Address", "From State", "Notecode"};

// The row of a list widget whose text equals `text` ignoring letter case; -1.
int FindRow(const QListWidget *list, const QString &text, int skip = -1)
{
    for (int i = 0; i < list->count(); ++i)
        if (i != skip && list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Rows(const QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

QListWidgetItem *CheckItem(const QString &text, bool ticked, QListWidget *list)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The default of a colour setting.
TColor DefaultColour(const TPrefEntry &e)
{
    const int *v = std::get_if<int>(&e.defaultValue);
    return v ? TColor(*v) : PrefNoColour;
}

// Settings whose check boxes exclude each other.
const QList<QPair<QString, QString>> ExcludingFlags{
    {QStringLiteral("PrefManShowSMSNumber"), QStringLiteral("PrefManShowSMSandOwnNumber")}};

} // namespace

// ---------------------------------------------------------------------------
// Editors

struct TFPreferences::CodeList {
    int page;
    QString key;
    QString label;
    QStringList *setting;
    int maxLength = 0;
    bool alwaysEmpty = false;
    bool vehicleNames = false;
    QListWidget *list = nullptr;
    QLineEdit *entry = nullptr;
    QComboBox *picker = nullptr;
};

struct TFPreferences::NameList {
    enum Kind { Admins, Services, Drivers };
    int page;
    QString key;
    QString heading;
    QString fieldLabel;
    QStringList *setting;
    Kind kind;
    QListWidget *list = nullptr;
    QLineEdit *field = nullptr;
};

struct TFPreferences::HighlightPage {
    int page;
    QString key;
    QString codeLabel;
    THighlightList *setting;
    THighlightService::TForm form;
    QListWidget *list = nullptr;
    QLineEdit *code = nullptr;
    TColourBox *colour = nullptr;
    TColourBox *lineColour = nullptr;
    QCheckBox *bold = nullptr;
    QCheckBox *italic = nullptr;
    QLineEdit *grouping = nullptr;
    QLineEdit *minutes = nullptr;
    std::vector<std::shared_ptr<THighlightService>> rows = {};

    bool hasLine() const { return form == THighlightService::ServiceForm || form == THighlightService::CustomerForm; }
    bool hasFont() const { return form != THighlightService::NoteForm; }
    bool hasGrouping() const { return hasLine(); }
    bool hasMinutes() const { return form == THighlightService::ServiceForm; }
};

// ---------------------------------------------------------------------------

const QStringList &TFPreferences::CategoryNames()
{
    static const QStringList names{
        "General Behaviour",     "Vehicle Identification",  "Job Times",
        "Queries",               "Job List Displays",       "General Preferences",
        "Service Areas",         "Radio Channels",          "Manifest Generation",
        "Highlighted Services",  "Highlighted Vehicles",    "Highlighted Notes",
        "Highlighted Customers", "Driver Late Job Queries", "Available Drivers",
        "Canned Messages",       "Auto Query Services",     "Late Jobs Setup",
        "Administrator Users",   "SMS Job Format",          "User Permissions",
        "Driver Options",        "Canned Email Messages",   "Allocation Warnings",
        "Advanced Highlighting", "Delay Job Settings"};
    return names;
}

TFPreferences::TFPreferences(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    setFixedSize(1405, 900);

    // Creation: the grantable permissions.
    FillAvailablePermissions(availablePermissions);

    codeLists.push_back(std::make_unique<CodeList>(CodeList{
        2, "PrefSetTimeNoteCodes", "Display notes with the following note codes on the set time screen:",
        &PrefSetTimeNoteCodes}));
    codeLists.push_back(std::make_unique<CodeList>(
        CodeList{4, "PrefNoteColCodes", "Include note codes:", &PrefNoteColCodes, 3, true}));
    codeLists.push_back(std::make_unique<CodeList>(
        CodeList{4, "PrefServiceColIgnore", "Do not show service codes:", &PrefServiceColIgnore, 5, true}));
    codeLists.push_back(std::make_unique<CodeList>(CodeList{
        23, "PrefAllocWarningNoteCodes",
        "Warn on allocation if the job contains a note with any of the following note codes:",
        &PrefAllocWarningNoteCodes}));
    codeLists.push_back(std::make_unique<CodeList>(CodeList{
        23, "PrefPreAllocWarningNoteCodes",
        "Warn on pre-allocation if the job contains a note with any of the following note codes:",
        &PrefPreAllocWarningNoteCodes}));
    codeLists.push_back(std::make_unique<CodeList>(CodeList{
        23, "PrefAllocWarningServiceCodes", "Warn on allocation if the job contains a service code of:",
        &PrefAllocWarningServiceCodes}));
    codeLists.push_back(std::make_unique<CodeList>(CodeList{
        23, "PrefPreAllocWarningServiceCodes",
        "Warn on pre-allocation if the job contains a service code of:", &PrefPreAllocWarningServiceCodes}));
    codeLists.push_back(std::make_unique<CodeList>(CodeList{
        23, "PrefBlockAllocVehicle", "Block allocation if driver has a vehicle type of:",
        &PrefBlockAllocVehicle, 0, false, true}));

    nameLists.push_back(std::make_unique<NameList>(NameList{
        17, "PrefIgnoreServices", "Services left out of the late jobs monitor", "Current Service :",
        &PrefIgnoreServices, NameList::Services}));
    nameLists.push_back(std::make_unique<NameList>(NameList{
        17, "PrefIgnoreDrivers", "Drivers left out of the late jobs monitor", "Current Driver :",
        &PrefIgnoreDrivers, NameList::Drivers}));
    nameLists.push_back(std::make_unique<NameList>(NameList{
        18, "PrefAdminUsers", "Users who may change the preferences", "Current User :", &PrefAdminUsers,
        NameList::Admins}));

    highlightPages.push_back(std::make_unique<HighlightPage>(HighlightPage{
        9, "PrefHighlightService", "Service Code :", &PrefHighlightService, THighlightService::ServiceForm}));
    highlightPages.push_back(std::make_unique<HighlightPage>(HighlightPage{
        10, "PrefHighlightVehicle", "Vehicle Code :", &PrefHighlightVehicle, THighlightService::VehicleForm}));
    highlightPages.push_back(std::make_unique<HighlightPage>(HighlightPage{
        11, "PrefHighlightNotes", "Note Code :", &PrefHighlightNotes, THighlightService::NoteForm}));
    highlightPages.push_back(std::make_unique<HighlightPage>(HighlightPage{
        12, "PrefHighlightCustomers", "Customer Code :", &PrefHighlightCustomers,
        THighlightService::CustomerForm}));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Preference Category"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->addItems(CategoryNames());
    ListBox1->setFixedWidth(190);
    left->addWidget(ListBox1, 1);
    body->addLayout(left);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    body->addWidget(PageControl1, 1);

    auto listsOf = [this](int page) {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        for (auto &c : codeLists)
            if (c->page == page)
                v->addWidget(BuildCodeList(*c, w));
        v->addStretch(1);
        return w;
    };
    auto namesOf = [this](int page) {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        for (auto &n : nameLists)
            if (n->page == page)
                h->addWidget(BuildNameList(*n, w));
        h->addStretch(1);
        return w;
    };
    auto highlightOf = [this](int page) -> QWidget * {
        for (auto &h : highlightPages)
            if (h->page == page)
                return BuildHighlightPage(*h);
        return new QWidget;
    };

    for (int page = 0; page < PageCount; ++page) {
        QWidget *w = nullptr;
        switch (page) {
        case 0: case 1: case 3: case 5: case 15:
            w = BuildGeneratedPage(page, nullptr);
            break;
        case 2: case 4:
            w = BuildGeneratedPage(page, listsOf(page));
            break;
        case 6: w = BuildServiceAreasPage(); break;
        case 8: w = BuildGeneratedPage(page, BuildManifestExtras()); break;
        case 9: case 10: case 11: case 12: w = highlightOf(page); break;
        case 14: w = BuildAvailableDriversPage(); break;
        case 17: case 18: w = namesOf(page); break;
        case 19: w = BuildGeneratedPage(page, BuildSMSFormatExtras()); break;
        case 20: w = BuildUserPermissionsPage(); break;
        case 21: w = BuildGeneratedPage(page, BuildEquipmentExtras()); break;
        case 22: w = BuildEmailPage(); break;
        case 23: {
            w = new QWidget;
            auto *g = new QGridLayout(w);
            int i = 0;
            for (auto &c : codeLists)
                if (c->page == 23) {
                    g->addWidget(BuildCodeList(*c, w), i / 3, i % 3);
                    ++i;
                }
            g->setRowStretch(2, 1);
            break;
        }
        case 24: w = BuildJobFieldPage(); break;
        case 25: w = BuildGeneratedPage(page, BuildDelayExtras()); break;
        case 7: w = BuildChannelsPage(); break;
        case 13: w = BuildRemindersPage(); break;
        case 16: w = BuildAutoQueryPage(); break;
        default: w = new QWidget; break;
        }
        w->setObjectName(QStringLiteral("Page%1").arg(page));
        PageControl1->addWidget(w);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkButton = Button(QStringLiteral("&Ok"), QStringLiteral("OkButton"), this);
    CancelButton = Button(QStringLiteral("&Cancel"), QStringLiteral("CancelButton"), this);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    outer->addLayout(buttons);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(OkButton, &QPushButton::clicked, this, &TFPreferences::Button2Click);
    connect(CancelButton, &QPushButton::clicked, this, &TFPreferences::reject);

    // Creation: the vehicle-type names of the block-allocation picker.
    for (auto &c : codeLists)
        if (c->vehicleNames) {
            for (int i = 0; i < VehicleTypeList.count(); ++i)
                c->picker->addItem(VehicleTypeList.object(i)->name);
            c->picker->setCurrentIndex(-1);
        }

    // No button is pressed by Enter in a field.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    for (QLabel *l : findChildren<QLabel *>())
        SetTag(l, LabelTag);
    ApplyTheme(this);

    // While the dialog exists the settings load and save include its
    // auto-query file.
    PreferencesDialogHooks.LoadAutoQuery = [this] { return LoadAutoQuery(); };
    PreferencesDialogHooks.SaveAutoQuery = [this] { return SaveAutoQuery(); };
}

TFPreferences::~TFPreferences()
{
    PreferencesDialogHooks = TPreferencesDialogHooks();
}

QWidget *TFPreferences::Page(int index) const
{
    return PageControl1->widget(index);
}

QWidget *TFPreferences::BoundControl(const QString &key) const
{
    for (const Binding &b : bindings)
        if (b.entry->key == key)
            return b.control;
    return nullptr;
}

QList<QPair<QString, int>> TFPreferences::BoundKeys() const
{
    QList<QPair<QString, int>> keys;
    for (const Binding &b : bindings)
        keys.append({b.entry->key, b.page});
    return keys;
}

// ---------------------------------------------------------------------------
// Generated pages

QWidget *TFPreferences::BuildGeneratedPage(int page, QWidget *extras, bool extrasBelow)
{
    auto *page_ = new QWidget;
    auto *h = new QHBoxLayout(page_);
    h->setContentsMargins(4, 4, 4, 4);
    // The generated controls scroll when the page holds more than the dialog
    // shows (the first page's flags): no caption is squeezed below its height.
    auto *scroll = new QScrollArea(page_);
    scroll->setObjectName(QStringLiteral("GeneratedScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Generated"));
    auto *generated = new QVBoxLayout(w);
    generated->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(w);
    h->addWidget(scroll, 3);

    std::vector<const TPrefEntry *> flags, fields;
    QStringList familyOrder;
    QHash<QString, std::vector<const TPrefEntry *>> families;
    for (const TPrefEntry &e : PrefVocabulary()) {
        if (int(e.page) != page)
            continue;
        const TFieldRule &rule = FieldRule(e);
        if (rule.control == TFieldControl::Hidden)
            continue;
        if (!e.family.isEmpty() && rule.control != TFieldControl::Custom) {
            if (!families.contains(e.family))
                familyOrder << e.family;
            families[e.family].push_back(&e);
        } else if (e.kind == TPrefKind::Flag && e.family.isEmpty()) {
            flags.push_back(&e);
        } else if (e.family.isEmpty() || e.index == (e.family == QLatin1String("PrefManifestServArea") ? 0 : 1)) {
            fields.push_back(&e);
        }
    }

    auto bind = [this, page](const TPrefEntry *e, QWidget *parent) {
        Binding b;
        b.entry = e;
        b.rule = &FieldRule(*e);
        b.page = page;
        bindings.push_back(b);
        return CreateControl(bindings.back(), parent);
    };

    if (!flags.empty()) {
        auto *grid = new QGridLayout;
        grid->setVerticalSpacing(2);
        const int cols = std::clamp(int((flags.size() + 29) / 30), 1, 4);
        const int rows = int((flags.size() + cols - 1) / cols);
        for (int i = 0; i < int(flags.size()); ++i) {
            QWidget *box = bind(flags[i], w);
            auto *label = WrappedLabel(PrefCaption(flags[i]->key), w);
            label->setObjectName(flags[i]->key + QStringLiteral("Label"));
            label->setBuddy(box);
            label->installEventFilter(this);
            grid->addWidget(box, i % rows, (i / rows) * 2, Qt::AlignTop);
            grid->addWidget(label, i % rows, (i / rows) * 2 + 1);
            grid->setColumnStretch((i / rows) * 2 + 1, 1);
        }
        generated->addLayout(grid);
    }

    if (!fields.empty()) {
        auto *grid = new QGridLayout;
        grid->setVerticalSpacing(3);
        const int cols = std::clamp(int((fields.size() + 17) / 18), 1, 3);
        const int rows = int((fields.size() + cols - 1) / cols);
        for (int i = 0; i < int(fields.size()); ++i) {
            const TPrefEntry *e = fields[i];
            const QString caption = PrefCaption(e->family.isEmpty() ? e->key : e->family);
            QWidget *control = bind(e, w);
            auto *label = WrappedLabel(caption, w);
            label->setObjectName(e->key + QStringLiteral("Label"));
            label->setBuddy(control);
            label->setMaximumWidth(cols == 1 ? 330 : 210);
            grid->addWidget(label, i % rows, (i / rows) * 2, Qt::AlignTop);
            grid->addWidget(control, i % rows, (i / rows) * 2 + 1);
            grid->setColumnStretch((i / rows) * 2 + 1, 1);
        }
        generated->addLayout(grid);
    }

    if (!familyOrder.isEmpty()) {
        auto *row = new QHBoxLayout;
        const bool fkeys = page == int(TPrefPage::CannedMessages);
        for (const QString &family : familyOrder) {
            auto *box = new QGroupBox(PrefCaption(family), w);
            box->setObjectName(family + QStringLiteral("Group"));
            auto *g = new QGridLayout(box);
            g->setVerticalSpacing(2);
            int r = 0;
            for (const TPrefEntry *e : families[family]) {
                QWidget *control = bind(e, box);
                auto *label = new QLabel(fkeys ? QStringLiteral("F%1").arg(e->index)
                                               : QStringLiteral("%1").arg(e->index), box);
                label->setBuddy(control);
                g->addWidget(label, r, 0);
                g->addWidget(control, r, 1);
                ++r;
            }
            g->setRowStretch(r, 1);
            row->addWidget(box, 1);
        }
        generated->addLayout(row);
    }
    generated->addStretch(1);

    if (extras) {
        if (extrasBelow) {
            extras->setParent(w);
            generated->addWidget(extras, 1);
        } else {
            extras->setParent(page_);
            h->addWidget(extras, 2);
        }
    }
    return page_;
}

QWidget *TFPreferences::CreateControl(Binding &b, QWidget *parent)
{
    const TPrefEntry &e = *b.entry;
    QWidget *control = nullptr;
    switch (b.rule->control) {
    case TFieldControl::Custom: {
        // The page places the editor; the binding holds its list.
        QWidget *placed = CustomControl(e, parent);
        b.control = e.family.isEmpty() ? static_cast<QWidget *>(delayTimes) : manifestAreas;
        return placed;
    }
    case TFieldControl::VehiclePicker: {
        auto *c = new QComboBox(parent);
        connect(c, &QComboBox::activated, this, [this, key = e.key] {
            for (Binding &x : bindings)
                if (x.entry->key == key)
                    x.touched = true;
        });
        control = c;
        break;
    }
    case TFieldControl::NamePicker:
    case TFieldControl::ListPicker: {
        auto *c = new QComboBox(parent);
        c->addItems(b.rule->items);
        control = c;
        break;
    }
    case TFieldControl::MultiLine: {
        auto *t = new QPlainTextEdit(parent);
        t->setTabChangesFocus(true);
        t->setMinimumHeight(150);
        control = t;
        break;
    }
    case TFieldControl::ByKind:
    case TFieldControl::Hidden:
        switch (e.kind) {
        case TPrefKind::Flag: {
            auto *c = new QCheckBox(parent);
            for (const auto &pair : ExcludingFlags) {
                const QString other = e.key == pair.first    ? pair.second
                                      : e.key == pair.second ? pair.first
                                                             : QString();
                if (!other.isEmpty())
                    connect(c, &QCheckBox::toggled, this, [this, other](bool on) {
                        if (on)
                            if (auto *o = qobject_cast<QCheckBox *>(BoundControl(other)))
                                o->setChecked(false);
                    });
            }
            control = c;
            break;
        }
        case TPrefKind::Colour:
            control = new TColourBox(parent);
            break;
        case TPrefKind::TimeOfDay: {
            auto *t = new QTimeEdit(parent);
            t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            control = t;
            break;
        }
        case TPrefKind::Text: {
            auto *l = new QLineEdit(parent);
            if (b.rule->maxLength > 0)
                l->setMaxLength(b.rule->maxLength);
            if (b.rule->leave)
                l->installEventFilter(this);
            control = l;
            break;
        }
        default: { // numbers
            auto *l = new QLineEdit(parent);
            if ((b.rule->number && b.rule->number->leave) || e.key == QLatin1String("PrefManAddAllLimit"))
                l->installEventFilter(this);
            control = l;
            break;
        }
        }
        break;
    }
    control->setObjectName(e.key);
    b.control = control;
    return control;
}

QWidget *TFPreferences::CustomControl(const TPrefEntry &entry, QWidget *parent)
{
    if (entry.family == QLatin1String("PrefManifestServArea")) {
        manifestAreas = new QListWidget(parent);
        manifestAreas->setObjectName(entry.family);
        manifestAreas->setMinimumHeight(220);
        connect(manifestAreas, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            const int i = manifestAreas->row(item);
            if (i >= 0 && i <= 100)
                tmpManifestServAreas[size_t(i)] = item->checkState() == Qt::Checked;
        });
        return manifestAreas;
    }
    // The delay times editor (PrefDJSDelayTimes).
    auto *box = new QGroupBox(parent);
    auto *v = new QGridLayout(box);
    delayTimes = new QListWidget(box);
    delayTimes->setMinimumHeight(160);
    v->addWidget(delayTimes, 0, 0, 1, 6);
    delayHours = new QLineEdit(box);
    delayHours->setObjectName(QStringLiteral("DJSHours"));
    delayHours->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), delayHours));
    delayMins = new QLineEdit(box);
    delayMins->setObjectName(QStringLiteral("DJSMins"));
    delayMins->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), delayMins));
    v->addWidget(new QLabel(QStringLiteral("Hrs"), box), 1, 0);
    v->addWidget(delayHours, 1, 1);
    v->addWidget(new QLabel(QStringLiteral("Mins"), box), 1, 2);
    v->addWidget(delayMins, 1, 3);
    auto *add = Button(QStringLiteral("Add"), QStringLiteral("DJSAddTime"), box);
    auto *del = Button(QStringLiteral("Delete"), QStringLiteral("DJSDeleteTime"), box);
    auto *all = Button(QStringLiteral("Delete All"), QStringLiteral("DJSDeleteAllTimes"), box);
    v->addWidget(add, 2, 0, 1, 2);
    v->addWidget(del, 2, 2, 1, 2);
    v->addWidget(all, 2, 4, 1, 2);
    connect(add, &QPushButton::clicked, this, &TFPreferences::DJSAddTimeClick);
    connect(del, &QPushButton::clicked, this, [this] { delete delayTimes->currentItem(); });
    connect(all, &QPushButton::clicked, this, [this] { delayTimes->clear(); });
    box->setObjectName(QStringLiteral("DelayTimesGroup"));
    delayTimes->setObjectName(entry.key);
    return box;
}

void TFPreferences::ShowBinding(Binding &b)
{
    const TPrefEntry &e = *b.entry;
    QWidget *c = b.control;
    switch (b.rule->control) {
    case TFieldControl::Custom:
    case TFieldControl::Hidden:
        return;
    case TFieldControl::VehiclePicker: {
        auto *box = static_cast<QComboBox *>(c);
        const QString code = PrefText(e);
        int found = -1;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toString().compare(code, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        box->setCurrentIndex(found);
        b.heldCode = found < 0 ? code : QString();
        b.touched = false;
        return;
    }
    case TFieldControl::NamePicker: {
        auto *box = static_cast<QComboBox *>(c);
        int found = -1;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).compare(PrefText(e), Qt::CaseInsensitive) == 0)
                found = i;
        box->setCurrentIndex(found >= 0 ? found : (b.rule->firstWhenAbsent ? 0 : -1));
        return;
    }
    case TFieldControl::ListPicker:
        static_cast<QComboBox *>(c)->setCurrentIndex(int(PrefNumber(e)));
        return;
    case TFieldControl::MultiLine: {
        QString text = PrefText(e);
        // The SMS formats keep the box's designed text when the setting is empty.
        if (text.isEmpty() && e.key == QLatin1String("PrefSMSFormat"))
            text = DefaultSMSFormat();
        if (text.isEmpty() && e.key == QLatin1String("PrefSMSOnto"))
            text = DefaultSMSOnto().replace(QStringLiteral("Onto: {"), QStringLiteral("Onto:{"));
        static_cast<QPlainTextEdit *>(c)->setPlainText(LinesForBox(text));
        return;
    }
    case TFieldControl::ByKind:
        break;
    }
    switch (e.kind) {
    case TPrefKind::Flag:
        static_cast<QCheckBox *>(c)->setChecked(PrefFlag(e));
        break;
    case TPrefKind::Text:
        static_cast<QLineEdit *>(c)->setText(PrefText(e));
        break;
    case TPrefKind::Colour: {
        TColor colour = TColor(PrefNumber(e));
        if (colour == PrefNoColour && (e.options & PrefNoColourGivesDefault))
            colour = DefaultColour(e);
        static_cast<TColourBox *>(c)->setColour(colour);
        break;
    }
    case TPrefKind::TimeOfDay:
        static_cast<QTimeEdit *>(c)->setTime(QTimeOf(PrefNumber(e)));
        break;
    default:
        static_cast<QLineEdit *>(c)->setText(b.rule->number->show(PrefNumber(e)));
        break;
    }
}

void TFPreferences::StoreBinding(Binding &b)
{
    const TPrefEntry &e = *b.entry;
    QWidget *c = b.control;
    switch (b.rule->control) {
    case TFieldControl::Custom:
    case TFieldControl::Hidden:
        return;
    case TFieldControl::VehiclePicker: {
        auto *box = static_cast<QComboBox *>(c);
        if (box->currentIndex() >= 0)
            SetPrefText(e, box->currentData().toString());
        else
            SetPrefText(e, b.touched ? QString() : b.heldCode);
        return;
    }
    case TFieldControl::NamePicker:
        SetPrefText(e, static_cast<QComboBox *>(c)->currentText());
        return;
    case TFieldControl::ListPicker:
        SetPrefNumber(e, std::max(0, static_cast<QComboBox *>(c)->currentIndex()));
        return;
    case TFieldControl::MultiLine:
        SetPrefText(e, LinesFromBox(static_cast<QPlainTextEdit *>(c)));
        return;
    case TFieldControl::ByKind:
        break;
    }
    switch (e.kind) {
    case TPrefKind::Flag:
        SetPrefFlag(e, static_cast<QCheckBox *>(c)->isChecked());
        break;
    case TPrefKind::Text:
        SetPrefText(e, static_cast<QLineEdit *>(c)->text());
        break;
    case TPrefKind::Colour: {
        auto *box = static_cast<TColourBox *>(c);
        if (box->colour() == PrefNoColour && (e.options & PrefNoColourGivesDefault))
            box->setColour(DefaultColour(e));
        SetPrefNumber(e, box->colour());
        break;
    }
    case TPrefKind::TimeOfDay:
        SetPrefNumber(e, TimeOfQTime(static_cast<QTimeEdit *>(c)->time()));
        break;
    default: {
        auto *field = static_cast<QLineEdit *>(c);
        if (const auto v = b.rule->number->ok(field->text()))
            SetPrefNumber(e, *v);
        break;
    }
    }
}

bool TFPreferences::eventFilter(QObject *watched, QEvent *event)
{
    // A check box's caption toggles its box.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched))
            if (auto *box = qobject_cast<QCheckBox *>(label->buddy())) {
                box->toggle();
                return true;
            }
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || leaving)
            return QDialog::eventFilter(watched, event);
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            for (const Binding &b : bindings)
                if (b.control == field) {
                    // The field ends its own editing first (it drops its
                    // selection), then the rule may rewrite or reselect it.
                    static_cast<QObject *>(field)->event(event);
                    FieldLeft(field, b);
                    return true;
                }
    }
    return QDialog::eventFilter(watched, event);
}

void TFPreferences::FieldLeft(QLineEdit *field, const Binding &b)
{
    if (b.entry->key == QLatin1String("PrefManAddAllLimit")) {
        ManAddAllLimitExit(field);
        return;
    }
    leaving = true;
    if (b.rule->leave)
        b.rule->leave(field);
    else if (b.rule->number && b.rule->number->leave)
        b.rule->number->leave(field);
    leaving = false;
}

void TFPreferences::ManAddAllLimitExit(QLineEdit *field)
{
    if (field->text().isEmpty() || ReadWholeNumber(field->text()))
        return;
    leaving = true;
    ShowErrorMessage(QStringLiteral("Invalid input, please use integer numbers only"));
    field->selectAll();
    field->setFocus(Qt::OtherFocusReason);
    leaving = false;
}

void TFPreferences::keyPressEvent(QKeyEvent *event)
{
    // Enter in a field presses no button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Show, category choice, OK, Cancel

void TFPreferences::FormShow()
{
    // Step 2: the first category.
    ListBox1->setCurrentRow(0);
    PageControl1->setCurrentIndex(0);

    // Step 3.
    PickupMessage->clear();
    DropMessage->clear();
    // Step 4.
    remindersChanged = false;
    dRemind.clear();
    // Step 5.
    ShowSuburbTools();

    // Step 6: the vehicle-type pickers.
    for (Binding &b : bindings)
        if (b.rule->control == TFieldControl::VehiclePicker) {
            auto *box = static_cast<QComboBox *>(b.control);
            box->clear();
            for (int i = 0; i < VehicleTypeList.count(); ++i)
                box->addItem(VehicleTypeList.object(i)->name, QString(VehicleTypeList.object(i)->code));
        }

    // Step 7: the settings as the server holds them.
    // The load's result is the auto-query file's; the settings themselves are
    // judged by PreferencesLoaded.
    LoadPreferences();
    if (!PreferencesLoaded()) {
        ShowErrorMessage(
            QStringLiteral("The preferences could not be loaded from the server, so they cannot be saved."));
        OkButton->setEnabled(false);
    }

    // Steps 8 and 9: every control.
    for (Binding &b : bindings)
        ShowBinding(b);

    // Step 10.
    for (int i = 0; i <= 100; ++i)
        tmpManifestServAreas[size_t(i)] = PrefManifestServArea[i];

    // Steps 1 and 11: the editors, the permission page after the reload that
    // replaced the permission sets.
    FillEditors();
    permissionChecks->clear();
    for (const auto &p : availablePermissions)
        CheckItem(p->caption, false, permissionChecks);
    FillPermissionPicker();

    // Step 12.
    FillAvailableDrivers();

    // Step 13.
    LoadReminders();
}

void TFPreferences::ListBox1Click()
{
    const int page = ListBox1->currentRow();
    if (page < 0)
        return;
    PageControl1->setCurrentIndex(page);
    if (page == ManifestGenerationPage)
        PrepareManifestAreas();
    if (page == RadioChannelsPage)
        FillChannelLists();
    if (page == DriverRemindersPage)
        PrepareReminders();
    if (page == HighlightedServicesPage || page == HighlightedVehiclesPage || page == HighlightedCustomersPage)
        for (auto &h : highlightPages)
            if (h->page == page)
                ClearHighlightFields(*h, false);
}

void TFPreferences::PrepareManifestAreas()
{
    QSignalBlocker block(manifestAreas);
    manifestAreas->clear();
    for (int i = 0; i < AreaNameList.count(); ++i) {
        auto *item = CheckItem(AreaNameList.text(i), i <= 100 && tmpManifestServAreas[size_t(i)], manifestAreas);
        if (i > 100)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable); // the flags stop at 100
    }
}

void TFPreferences::Button2Click()
{
    // Step 1: an entry typed but not saved on the service or vehicle page.
    const int page = PageControl1->currentIndex();
    if (page == HighlightedServicesPage || page == HighlightedVehiclesPage)
        for (auto &h : highlightPages)
            if (h->page == page)
                HighlightSave(*h);

    // Steps 2 and 3.
    for (Binding &b : bindings)
        StoreBinding(b);
    StoreEditors();
    RebuildDerivedLists();

    // Step 4.
    if (!SavePreferences()) {
        saveFailed = true;
        ShowErrorMessage(QStringLiteral("The preferences could not be saved on the server."));
        return;
    }
    saveFailed = false;

    // Steps 5 and 6.
    ShellServices.ReserviceJobs();
    ShellServices.RefreshFrames();
    if (PrefDriverRanks)
        LoadRanks();
    // Step 7.
    if (remindersChanged && !remindersUnavailable && !SaveReminders())
        ShowErrorMessage(QStringLiteral("The driver reminders could not be saved on the server."));
    accept();
}

void TFPreferences::reject()
{
    // After a failed save the store holds values the server lacks: take the
    // server's values back.
    if (saveFailed)
        LoadPreferences();
    QDialog::reject();
}

// ---------------------------------------------------------------------------
// Fill and store the editors

void TFPreferences::FillEditors()
{
    FillChannels();
    for (auto &c : codeLists) {
        c->list->clear();
        c->list->addItems(*c->setting);
    }
    for (auto &n : nameLists) {
        n->list->clear();
        n->list->addItems(*n->setting);
        n->field->clear();
    }
    for (auto &h : highlightPages) {
        h->rows.clear();
        h->list->clear();
        for (const auto &src : *h->setting) {
            auto e = std::make_shared<THighlightService>();
            e->code = src->code;
            e->color = src->color;
            e->lineColour = h->hasLine() ? src->lineColour : clNone;
            e->Bold = h->hasFont() ? src->Bold : false;
            e->Italic = h->hasFont() ? src->Italic : false;
            if (h->form == THighlightService::NoteForm) {
                e->Bold = src->Bold;
                e->Italic = src->Italic;
            }
            e->grouping = h->hasGrouping() ? src->grouping : 0;
            e->puminutes = h->hasMinutes() ? src->puminutes : 0;
            h->rows.push_back(e);
            h->list->addItem(e->code);
        }
        ClearHighlightFields(*h, false);
    }

    jfhList->clear();
    for (const auto &rule : PrefJFHighlights) {
        auto *item = new QTreeWidgetItem(jfhList);
        item->setText(0, JobFieldColumn.value(rule->JFHField));
        item->setText(1, rule->JFHTextMatch);
        item->setText(2, ColourDisplayName(rule->JFHColour));
        item->setIcon(2, ColourSwatch(rule->JFHColour));
        item->setData(0, Qt::UserRole, rule->JFHField);
        item->setData(2, Qt::UserRole, qint64(rule->JFHColour));
    }

    delayReasons->clear();
    for (const QString &r : PrefDJSReasons)
        new QTreeWidgetItem(delayReasons, QStringList{r});
    delayReasons->resizeColumnToContents(0);
    delayTimes->clear();
    for (const QString &t : PrefDJSDelayTimes)
        if (const auto m = ReadWholeNumber(t.trimmed()))
            AddToDelayTimes(*m); // a time that is not a whole number is dropped
    delaySMS->setPlainText(LinesForBox(PrefDJSSMSDefault));

    for (int n = 1; n <= 8; ++n)
        emailMessages[size_t(n)]->setPlainText(LinesForBox(PrefEmailMsg[n]));

    equipmentList->clear();
    equipmentList->addItems(PrefAvailableDriverEquipment);
}

void TFPreferences::StoreEditors()
{
    StoreChannels();
    for (auto &c : codeLists)
        *c->setting = Rows(c->list);
    for (auto &n : nameLists) {
        if (n->kind == NameList::Admins) {
            *n->setting = Rows(n->list);
        } else {
            n->setting->clear();
            for (const QString &r : Rows(n->list))
                AddSortedName(*n->setting, r);
        }
    }
    for (auto &h : highlightPages) {
        h->setting->clear();
        for (const auto &e : h->rows)
            h->setting->append(std::make_shared<THighlightService>(*e));
    }

    PrefJFHighlights.clear();
    for (int i = 0; i < jfhList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = jfhList->topLevelItem(i);
        auto rule = std::make_shared<TJFHighlight>();
        rule->JFHField = item->data(0, Qt::UserRole).toInt();
        rule->JFHTextMatch = item->text(1);
        rule->JFHColour = TColor(item->data(2, Qt::UserRole).toLongLong());
        PrefJFHighlights.append(rule);
    }

    PrefDJSReasons.clear();
    for (int i = 0; i < delayReasons->topLevelItemCount(); ++i)
        PrefDJSReasons << delayReasons->topLevelItem(i)->text(0);
    PrefDJSDelayTimes.clear();
    for (int i = 0; i < delayTimes->count(); ++i)
        PrefDJSDelayTimes << QString::number(delayTimes->item(i)->data(Qt::UserRole).toInt());
    PrefDJSSMSDefault = LinesFromBox(delaySMS);

    for (int n = 1; n <= 8; ++n)
        PrefEmailMsg[n] = LinesFromBox(emailMessages[size_t(n)]);

    for (int i = 0; i <= 100; ++i)
        PrefManifestServArea[i] = tmpManifestServAreas[size_t(i)];
}

// ---------------------------------------------------------------------------
// Code lists

QWidget *TFPreferences::BuildCodeList(CodeList &c, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(WrappedLabel(c.label, box), 0, 0, 1, 2);
    c.list = new QListWidget(box);
    c.list->setObjectName(c.key);
    c.list->setMinimumHeight(110);
    box->setMaximumWidth(420);
    g->addWidget(c.list, 1, 0, 1, 2);
    QWidget *entry = nullptr;
    if (c.vehicleNames) {
        c.picker = new QComboBox(box);
        entry = c.picker;
    } else {
        c.entry = new QLineEdit(box);
        if (c.maxLength > 0)
            c.entry->setMaxLength(c.maxLength);
        entry = c.entry;
    }
    entry->setObjectName(c.key + QStringLiteral("Entry"));
    g->addWidget(entry, 2, 0, 1, 2);
    auto *add = Button(QStringLiteral("Add"), c.key + QStringLiteral("Add"), box);
    auto *del = Button(QStringLiteral("Delete"), c.key + QStringLiteral("Delete"), box);
    g->addWidget(add, 3, 0);
    g->addWidget(del, 3, 1);
    connect(add, &QPushButton::clicked, this, [this, &c] { CodeListAdd(c); });
    connect(del, &QPushButton::clicked, this, [&c] {
        if (c.list->currentRow() >= 0 && c.list->currentItem()->isSelected())
            delete c.list->takeItem(c.list->currentRow());
    });
    return box;
}

void TFPreferences::CodeListAdd(CodeList &c)
{
    if (c.picker) {
        if (c.picker->currentIndex() >= 0)
            c.list->addItem(c.picker->currentText());
        c.picker->setCurrentIndex(-1);
        return;
    }
    const QString text = c.entry->text();
    if (!text.isEmpty())
        c.list->addItem(text);
    if (!text.isEmpty() || c.alwaysEmpty)
        c.entry->clear();
}

// ---------------------------------------------------------------------------
// Name lists

QWidget *TFPreferences::BuildNameList(NameList &n, QWidget *parent)
{
    auto *box = new QGroupBox(n.heading, parent);
    box->setMaximumWidth(380);
    auto *g = new QGridLayout(box);
    n.list = new QListWidget(box);
    n.list->setObjectName(n.key);
    n.list->setMinimumHeight(300);
    g->addWidget(n.list, 0, 0, 1, 3);
    g->addWidget(new QLabel(n.fieldLabel, box), 1, 0);
    n.field = new QLineEdit(box);
    n.field->setObjectName(n.key + QStringLiteral("Field"));
    g->addWidget(n.field, 1, 1, 1, 2);
    auto *add = Button(QStringLiteral("Add"), n.key + QStringLiteral("Add"), box);
    auto *mod = Button(QStringLiteral("Modify"), n.key + QStringLiteral("Modify"), box);
    auto *del = Button(QStringLiteral("Delete"), n.key + QStringLiteral("Delete"), box);
    g->addWidget(add, 2, 0);
    g->addWidget(mod, 2, 1);
    g->addWidget(del, 2, 2);
    connect(n.list, &QListWidget::itemClicked, this, [this, &n] { NameListClick(n); });
    connect(add, &QPushButton::clicked, this, [this, &n] { NameListAdd(n); });
    connect(mod, &QPushButton::clicked, this, [this, &n] { NameListModify(n); });
    connect(del, &QPushButton::clicked, this, [this, &n] { NameListDelete(n); });
    return box;
}

void TFPreferences::NameListClick(NameList &n)
{
    if (!n.list->currentItem())
        return;
    n.field->setText(n.list->currentItem()->text());
    if (n.kind != NameList::Admins) {
        n.field->setFocus();
        n.field->selectAll();
    }
}

void TFPreferences::NameListAdd(NameList &n)
{
    const QString trimmed = n.field->text().trimmed();
    if (trimmed.isEmpty())
        return;
    const QString value = n.kind == NameList::Admins ? n.field->text() : trimmed;
    if (FindRow(n.list, value) >= 0)
        return;
    n.list->addItem(value);
    n.field->clear();
    n.field->setFocus();
}

void TFPreferences::NameListModify(NameList &n)
{
    const int row = n.list->currentRow();
    if (row < 0)
        return;
    const QString text = n.field->text();
    if (text.compare(n.list->item(row)->text(), Qt::CaseInsensitive) != 0
        && FindRow(n.list, text, row) >= 0) {
        delete n.list->takeItem(row);
        return;
    }
    if (text.trimmed().isEmpty())
        return;
    n.list->item(row)->setText(text);
    n.field->setFocus();
    if (n.kind != NameList::Drivers)
        n.field->clear();
}

void TFPreferences::NameListDelete(NameList &n)
{
    const int row = n.list->currentRow();
    if (n.kind != NameList::Admins) {
        if (row < 0)
            return;
        n.field->clear();
        delete n.list->takeItem(row);
        return;
    }
    if (n.field->text().trimmed().isEmpty() || row < 0)
        return;
    // The question is about the row that goes, whatever the field now holds.
    if (n.list->item(row)->text().compare(OperatorName, Qt::CaseInsensitive) == 0
        && MessageDialog(MsgKind::Confirmation,
                         QStringLiteral("You are about to delete your self from having access to preferences!\r"
                                        "Are you sure you want to do this?"),
                         MsgButtons::YesNo) != MsgResult::Yes)
        return;
    delete n.list->takeItem(row);
    n.field->setFocus();
    n.field->clear();
}

// ---------------------------------------------------------------------------
// Highlight lists

QWidget *TFPreferences::BuildHighlightPage(HighlightPage &h)
{
    auto *w = new QWidget;
    auto *outer = new QHBoxLayout(w);
    h.list = new QListWidget(w);
    h.list->setObjectName(h.key);
    h.list->setMaximumWidth(260);
    outer->addWidget(h.list);
    auto *g = new QGridLayout;
    outer->addLayout(g);
    outer->addStretch(1);
    int r = 0;
    auto row = [&](const QString &label, QWidget *control, const QString &suffix) {
        control->setObjectName(h.key + suffix);
        if (!label.isEmpty())
            g->addWidget(new QLabel(label, w), r, 0);
        g->addWidget(control, r, 1);
        ++r;
    };
    h.code = new QLineEdit(w);
    row(h.codeLabel, h.code, QStringLiteral("Code"));
    h.colour = new TColourBox(w);
    row(QStringLiteral("Highlight Colour :"), h.colour, QStringLiteral("Colour"));
    if (h.hasLine()) {
        h.lineColour = new TColourBox(w);
        row(QStringLiteral("Job Line Text Colour :"), h.lineColour, QStringLiteral("LineColour"));
    }
    if (h.hasFont()) {
        h.bold = new QCheckBox(QStringLiteral("Bold Font"), w);
        row(QString(), h.bold, QStringLiteral("Bold"));
        h.italic = new QCheckBox(QStringLiteral("Italic Font"), w);
        row(QString(), h.italic, QStringLiteral("Italic"));
    }
    if (h.hasGrouping()) {
        h.grouping = new QLineEdit(w);
        row(QStringLiteral("Despatch Grouping :"), h.grouping, QStringLiteral("Grouping"));
    }
    if (h.hasMinutes()) {
        h.minutes = new QLineEdit(w);
        row(QStringLiteral("Minutes To Pickup :"), h.minutes, QStringLiteral("Minutes"));
    }
    auto *save = Button(QStringLiteral("&Save"), h.key + QStringLiteral("Save"), w);
    auto *del = Button(QStringLiteral("&Delete"), h.key + QStringLiteral("Delete"), w);
    g->addWidget(save, r, 0);
    g->addWidget(del, r, 1, Qt::AlignLeft);
    g->setRowStretch(r + 1, 1);
    connect(h.list, &QListWidget::itemClicked, this, [this, &h] { HighlightClick(h); });
    connect(save, &QPushButton::clicked, this, [this, &h] { HighlightSave(h); });
    connect(del, &QPushButton::clicked, this, [this, &h] { HighlightDelete(h); });
    return w;
}

void TFPreferences::ClearHighlightFields(HighlightPage &h, bool noChoice)
{
    h.code->clear();
    if (noChoice)
        h.colour->clearChoice();
    else
        h.colour->setColour(0);
    if (h.lineColour) {
        if (noChoice)
            h.lineColour->clearChoice();
        else
            h.lineColour->setColour(0);
    }
    if (h.bold) {
        h.bold->setChecked(false);
        h.italic->setChecked(false);
    }
    if (h.grouping)
        h.grouping->clear();
    if (h.minutes)
        h.minutes->clear();
}

void TFPreferences::HighlightClick(HighlightPage &h)
{
    const int row = h.list->currentRow();
    if (row < 0 || row >= int(h.rows.size())) {
        ClearHighlightFields(h, false);
        return;
    }
    THighlightService &e = *h.rows[size_t(row)];
    h.code->setText(e.code);
    h.colour->setColour(e.color);
    if (h.lineColour)
        h.lineColour->setColour(e.lineColour);
    if (h.bold) {
        h.bold->setChecked(e.Bold);
        h.italic->setChecked(e.Italic);
    }
    if (h.grouping) {
        if (e.grouping == 0)
            e.grouping = 50;
        h.grouping->setText(QString::number(e.grouping));
    }
    if (h.minutes)
        h.minutes->setText(e.puminutes == 0 ? QString() : QString::number(e.puminutes));
}

void TFPreferences::HighlightSave(HighlightPage &h)
{
    h.code->setText(h.code->text().trimmed());
    const QString code = h.code->text();
    if (code.isEmpty())
        return;
    std::shared_ptr<THighlightService> e;
    for (const auto &r : h.rows)
        if (r->code.compare(code, Qt::CaseInsensitive) == 0) {
            e = r;
            break;
        }
    if (!e) {
        e = std::make_shared<THighlightService>();
        e->code = code;
        e->lineColour = clNone; // vehicle and note entries have no line colour
        h.rows.push_back(e);
        h.list->addItem(code);
    }
    e->color = h.colour->colour();
    if (h.lineColour)
        e->lineColour = h.lineColour->colour();
    if (h.bold) {
        e->Bold = h.bold->isChecked();
        e->Italic = h.italic->isChecked();
    }
    if (h.grouping) {
        const auto g = ReadWholeNumber(h.grouping->text().trimmed());
        e->grouping = g ? *g : 50;
    }
    if (h.minutes) {
        const auto m = ReadWholeNumber(h.minutes->text().trimmed());
        e->puminutes = m ? *m : 0;
    }
    ClearHighlightFields(h, false);
    h.list->setCurrentRow(-1);
    h.list->clearSelection();
    h.code->setFocus();
}

void TFPreferences::HighlightDelete(HighlightPage &h)
{
    const int row = h.list->currentRow();
    if (row < 0 || !h.list->currentItem()->isSelected())
        return;
    h.rows.erase(h.rows.begin() + row);
    delete h.list->takeItem(row);
    h.list->setCurrentRow(-1);
    ClearHighlightFields(h, true);
}

// ---------------------------------------------------------------------------
// Job-field highlight rules

QWidget *TFPreferences::BuildJobFieldPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    g->addWidget(new QLabel(QStringLiteral("Field :"), w), 0, 0);
    jfhField = new QComboBox(w);
    jfhField->setObjectName(QStringLiteral("JFHField"));
    jfhField->addItems(JobFieldNames);
    jfhField->setCurrentIndex(-1);
    g->addWidget(jfhField, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Highlight if field contains :"), w), 0, 2);
    jfhText = new QLineEdit(w);
    jfhText->setObjectName(QStringLiteral("JFHText"));
    g->addWidget(jfhText, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Highlight colour :"), w), 0, 4);
    jfhColour = new TColourBox(w);
    jfhColour->setObjectName(QStringLiteral("JFHColour"));
    jfhColour->clearChoice();
    g->addWidget(jfhColour, 0, 5);
    auto *add = Button(QStringLiteral("Add"), QStringLiteral("JFHAdd"), w);
    g->addWidget(add, 0, 6);

    jfhList = new QTreeWidget(w);
    jfhList->setObjectName(QStringLiteral("PrefJFHighlights"));
    jfhList->setHeaderLabels({"Field", "Highlight if field contains", "Colour"});
    jfhList->setRootIsDecorated(false);
    jfhList->setSelectionBehavior(QAbstractItemView::SelectRows);
    jfhList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    jfhList->setColumnWidth(0, 220);
    jfhList->setColumnWidth(1, 420);
    g->addWidget(jfhList, 1, 0, 1, 7);
    auto *buttons = new QVBoxLayout;
    auto *up = Button(QStringLiteral("Up"), QStringLiteral("JFHMoveUp"), w);
    auto *down = Button(QStringLiteral("Down"), QStringLiteral("JFHMoveDown"), w);
    auto *del = Button(QStringLiteral("&Delete"), QStringLiteral("JFHDelete"), w);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addWidget(del);
    buttons->addStretch(1);
    g->addLayout(buttons, 1, 7);
    connect(add, &QPushButton::clicked, this, &TFPreferences::JFHAddClick);
    connect(del, &QPushButton::clicked, this, [this] { delete jfhList->currentItem(); });
    connect(up, &QPushButton::clicked, this, [this] { JFHMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { JFHMove(1); });
    return w;
}

void TFPreferences::JFHAddClick()
{
    const TColor colour = jfhColour->colour();
    if (jfhField->currentIndex() < 0 || jfhText->text().isEmpty() || jfhColour->currentIndex() < 0
        || colour == clNone)
        return;
    auto *item = new QTreeWidgetItem(jfhList);
    item->setText(0, jfhField->currentText());
    item->setText(1, jfhText->text());
    item->setText(2, ColourDisplayName(colour));
    item->setIcon(2, ColourSwatch(colour));
    item->setData(0, Qt::UserRole, jfhField->currentIndex());
    item->setData(2, Qt::UserRole, qint64(colour));
    jfhField->setCurrentIndex(-1);
    jfhColour->clearChoice();
    jfhText->clear();
}

void TFPreferences::JFHMove(int delta)
{
    QTreeWidgetItem *item = jfhList->currentItem();
    if (!item)
        return;
    const int row = jfhList->indexOfTopLevelItem(item);
    const int to = row + delta;
    if (to < 0 || to >= jfhList->topLevelItemCount())
        return;
    jfhList->takeTopLevelItem(row);
    jfhList->insertTopLevelItem(to, item);
    jfhList->setCurrentItem(item);
    jfhList->setFocus();
}

// ---------------------------------------------------------------------------
// Delay job settings

QWidget *TFPreferences::PlaceholderGrid(const QStringList &placeholders, const QString &heading,
                                        const std::function<void(const QString &)> &insert,
                                        bool delayTexts, bool legTexts)
{
    const QString prefix = delayTexts ? QStringLiteral("DJSPlaceholder")
                           : legTexts ? QStringLiteral("LegPlaceholder")
                                      : QStringLiteral("SMSPlaceholder");
    static const QHash<QString, QString> descriptions = [] {
        QHash<QString, QString> byCard;
        for (const auto &[card, description] : MessageWildCards())
            byCard.insert(card, description);
        return byCard;
    }();
    auto *box = new QGroupBox(heading);
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(1);
    int r = 0;
    for (const QString &p : placeholders) {
        auto *b = new QPushButton(p, box);
        b->setObjectName(prefix + p.mid(1, p.size() - 2));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        QString d = descriptions.value(p);
        if (!delayTexts && p == QLatin1String("{DELADDRESS3}"))
            d = QStringLiteral("Last 3 lines of the delivery address");
        if (legTexts && p == QLatin1String("{DELSUBURB}"))
            d = QStringLiteral("Delivery suburb for the leg");
        if (legTexts && p == QLatin1String("{SERVICE}"))
            d = QStringLiteral("Leg Service Code");
        g->addWidget(b, r, 0);
        g->addWidget(new QLabel(d, box), r, 1);
        connect(b, &QPushButton::clicked, this, [insert, p] { insert(p); });
        ++r;
    }
    g->setColumnStretch(1, 1);
    return box;
}

QWidget *TFPreferences::BuildDelayExtras()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto *reasons = new QGroupBox(QStringLiteral("Set Delay Reasons"), w);
    auto *rg = new QGridLayout(reasons);
    delayReasons = new QTreeWidget(reasons);
    delayReasons->setObjectName(QStringLiteral("PrefDJSReasons"));
    delayReasons->setHeaderLabels({"Available Reasons"});
    delayReasons->setRootIsDecorated(false);
    delayReasons->setMaximumHeight(130);
    rg->addWidget(delayReasons, 0, 0, 1, 3);
    delayReasonEntry = new QLineEdit(reasons);
    delayReasonEntry->setObjectName(QStringLiteral("PrefDJSReasonsEntry"));
    rg->addWidget(delayReasonEntry, 1, 0);
    auto *add = Button(QStringLiteral("Add"), QStringLiteral("PrefDJSReasonsAdd"), reasons);
    auto *del = Button(QStringLiteral("Delete"), QStringLiteral("PrefDJSReasonsDelete"), reasons);
    rg->addWidget(add, 1, 1);
    rg->addWidget(del, 1, 2);
    connect(add, &QPushButton::clicked, this, &TFPreferences::DJSAddReasonClick);
    connect(del, &QPushButton::clicked, this, [this] {
        delete delayReasons->currentItem();
        delayReasons->resizeColumnToContents(0);
    });
    v->addWidget(reasons);

    v->addWidget(new QLabel(QStringLiteral("Default SMS"), w));
    delaySMS = new QPlainTextEdit(w);
    delaySMS->setObjectName(QStringLiteral("PrefDJSSMSDefault"));
    delaySMS->setTabChangesFocus(true);
    delaySMS->setMaximumHeight(90);
    v->addWidget(delaySMS);
    v->addWidget(PlaceholderGrid(
        {"{JOBNO}", "{SERVICE}", "{PUSUBURB}", "{DELSUBURB}", "{PUADDRESS1}", "{PUADDRESS2}",
         "{PUADDRESS3}", "{DELADDRESS1}", "{DELADDRESS2}", "{DELADDRESS3}", "{CALLER}",
         "{REFERENCE1}", "{REFERENCE2}", "{DATE}", "{READYTIME}", "{TIMESTAMP}", "{TRACKING}",
         "{DELAY}", "{CUSTOMER}", "{BRAND}"},
        QStringLiteral("Wildcards that can be used in default sms wording"),
        [this](const QString &p) {
            if (delaySMS->hasFocus())
                delaySMS->insertPlainText(p);
        },
        true));
    return w;
}

void TFPreferences::AddToDelayTimes(int minutes)
{
    if (minutes <= 0)
        return;
    QList<int> all;
    for (int i = 0; i < delayTimes->count(); ++i)
        all << delayTimes->item(i)->data(Qt::UserRole).toInt();
    all << minutes;
    std::sort(all.begin(), all.end());
    delayTimes->clear();
    for (int m : all) {
        auto *item = new QListWidgetItem(DelayText(m), delayTimes);
        item->setData(Qt::UserRole, m);
    }
}

void TFPreferences::DJSAddTimeClick()
{
    const int h = ReadWholeNumber(delayHours->text()).value_or(0);
    const int m = ReadWholeNumber(delayMins->text()).value_or(0);
    AddToDelayTimes(h * 60 + m);
    delayHours->clear();
    delayMins->clear();
}

void TFPreferences::DJSAddReasonClick()
{
    if (delayReasonEntry->text().isEmpty())
        return;
    new QTreeWidgetItem(delayReasons, QStringList{delayReasonEntry->text()});
    delayReasons->resizeColumnToContents(0);
    delayReasonEntry->clear();
}

// ---------------------------------------------------------------------------
// SMS job format, canned e-mail messages, equipment, manifest areas

QWidget *TFPreferences::BuildSMSFormatExtras()
{
    auto insertInto = [this](const char *key) {
        return [this, key](const QString &p) {
            if (auto *box = qobject_cast<QPlainTextEdit *>(BoundControl(QLatin1String(key))))
                box->insertPlainText(p);
        };
    };
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(PlaceholderGrid({"{TRACKING}", "{JOBNO}", "{PUSUBURB}", "{REFERENCE1}", "{REFERENCE2}",
                                  "{DATE}", "{TIMESTAMP}", "{CALLER}", "{PUADDRESS1}", "{DELSUBURB}",
                                  "{SERVICE}", "{PUADDRESS2}", "{PUADDRESS3}", "{DELADDRESS3}",
                                  "{DELADDRESS2}", "{DELADDRESS1}", "{READYTIME}"},
                                 QStringLiteral("Wildcards that can be used in your text"),
                                 insertInto("PrefSMSFormat"), false));
    v->addWidget(PlaceholderGrid({"{DELSUBURB}", "{DELADDRESS1}", "{DELADDRESS2}", "{DELADDRESS3}", "{SERVICE}"},
                                 QStringLiteral("Wildcards that can be used in Additional Leg Text"),
                                 insertInto("PrefSMSOnto"), false, true));
    v->addStretch(1);
    return w;
}

QWidget *TFPreferences::BuildEmailPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    for (int n = 1; n <= 8; ++n) {
        auto *box = new QPlainTextEdit(w);
        box->setObjectName(QStringLiteral("PrefEmailMsg%1").arg(n));
        box->setTabChangesFocus(true);
        emailMessages[size_t(n)] = box;
        const int r = (n - 1) % 4;
        const int c = (n - 1) / 4;
        g->addWidget(new QLabel(QStringLiteral("F%1").arg(n), w), r, c * 2, Qt::AlignTop);
        g->addWidget(box, r, c * 2 + 1);
    }
    return w;
}

QWidget *TFPreferences::BuildEquipmentExtras()
{
    auto *box = new QGroupBox(QStringLiteral("Available Driver Equipment"));
    auto *g = new QGridLayout(box);
    equipmentList = new QListWidget(box);
    equipmentList->setObjectName(QStringLiteral("PrefAvailableDriverEquipment"));
    g->addWidget(equipmentList, 0, 0, 1, 3);
    equipmentEntry = new QLineEdit(box);
    equipmentEntry->setObjectName(QStringLiteral("PrefAvailableDriverEquipmentEntry"));
    g->addWidget(equipmentEntry, 1, 0);
    equipmentAdd = Button(QStringLiteral("Add"), QStringLiteral("PrefAvailableDriverEquipmentAdd"), box);
    auto *del = Button(QStringLiteral("Delete"), QStringLiteral("PrefAvailableDriverEquipmentDelete"), box);
    g->addWidget(equipmentAdd, 1, 1);
    g->addWidget(del, 1, 2);
    g->setRowStretch(2, 1);
    connect(equipmentAdd, &QPushButton::clicked, this, &TFPreferences::driverEquipmentAddClick);
    connect(del, &QPushButton::clicked, this, &TFPreferences::DriverEquipmentDeleteClick);
    return box;
}

void TFPreferences::driverEquipmentAddClick()
{
    equipmentAdd->setEnabled(false);
    const QString name = equipmentEntry->text().trimmed();
    if (name.isEmpty()) {
        equipmentEntry->clear();
        equipmentEntry->setFocus();
    } else if (PrefAvailableDriverEquipment.contains(name, Qt::CaseInsensitive)) {
        ShowErrorMessage(QStringLiteral("Equipment already exists"));
        equipmentEntry->selectAll();
        equipmentEntry->setFocus();
    } else {
        PrefAvailableDriverEquipment.append(name);
        equipmentList->addItem(name);
        equipmentEntry->clear();
    }
    equipmentAdd->setEnabled(true);
}

void TFPreferences::DriverEquipmentDeleteClick()
{
    const QList<QListWidgetItem *> selected = equipmentList->selectedItems();
    if (selected.isEmpty())
        return;
    const QString name = selected.first()->text();
    if (MessageDialog(MsgKind::Confirmation,
                      QStringLiteral("Are you sure you want to remove equipment: '") + name
                          + QStringLiteral("', this will remove it from all drivers as well?"),
                      MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    delete selected.first();
    for (int i = 0; i < PrefAvailableDriverEquipment.size(); ++i)
        if (PrefAvailableDriverEquipment[i].compare(name, Qt::CaseInsensitive) == 0) {
            PrefAvailableDriverEquipment.removeAt(i);
            break;
        }
}

QWidget *TFPreferences::BuildManifestExtras()
{
    // The monitored service areas are the custom control of the
    // PrefManifestServArea family; the page builder places it with the fields.
    return nullptr;
}

// ---------------------------------------------------------------------------
// Service areas, available drivers, user permissions

void TFPreferences::RunEditor(const std::function<bool()> &editor, const std::function<void()> &after)
{
    if (editor() && after)
        after();
}

QWidget *TFPreferences::BuildServiceAreasPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    struct Entry {
        const char *caption;
        std::function<bool()> registered;
        std::function<bool()> open;
        std::function<void()> after;
    };
    const QList<Entry> entries{
        {"Service Area Zone Maint", [] { return bool(ScreenServices.onShowZoneDef); },
         [] { return ScreenServices.ShowZoneDef(); }, [] { LoadZoneNames(); }},
        {"Zone Maint", [] { return bool(ScreenServices.onShowZoneDef); },
         [] { return ScreenServices.ShowZoneDef(); }, [] { LoadZoneNames(); }},
        {"Service Area Names", [] { return bool(ScreenServices.onShowServiceAreas); },
         [] { return ScreenServices.ShowServiceAreas(); }, [] { LoadAreaNames(); }},
        {"Service Areas", [] { return bool(ScreenServices.onShowServiceAreas); },
         [] { return ScreenServices.ShowServiceAreas(); }, [] { LoadAreaNames(); }},
        {"Service Area Zone Map", [] { return bool(ScreenServices.onShowZoneMap); },
         [] { ScreenServices.ShowZoneMap(); return false; }, nullptr},
        {"Zone Map", [] { return bool(ScreenServices.onShowZoneMap); },
         [] { ScreenServices.ShowZoneMap(); return false; }, nullptr},
        {"Serv Area Redirect", [] { return bool(ScreenServices.onShowServAreaMapping); },
         [] { ScreenServices.ShowServAreaMapping(); return false; }, nullptr},
        {"Colour Zones", [] { return bool(ScreenServices.onShowZoneColourDef); },
         [] { ScreenServices.ShowZoneColourDef(); return false; }, nullptr},
        {"Driver Ranks", [] { return bool(ScreenServices.onShowRankMaint); },
         [] { ScreenServices.ShowRankMaint(); return false; }, nullptr},
    };
    int i = 0;
    for (const Entry &e : entries) {
        auto *b = Button(QLatin1String(e.caption), QString::fromLatin1(e.caption).remove(QLatin1Char(' ')), w);
        b->setMinimumWidth(200);
        b->setEnabled(e.registered()); // no editor registered: nothing to open
        g->addWidget(b, i / 2, i % 2);
        connect(b, &QPushButton::clicked, this, [this, e] { RunEditor(e.open, e.after); });
        ++i;
    }
    g->addWidget(BuildSuburbTools(w), 5, 0, 1, 3);
    g->setRowStretch(5, 1);
    g->setColumnStretch(2, 1);
    return w;
}

QWidget *TFPreferences::BuildAvailableDriversPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    availableDrivers = new QListWidget(w);
    availableDrivers->setObjectName(QStringLiteral("AvailableDrivers"));
    availableDrivers->setMaximumWidth(420);
    g->addWidget(availableDrivers, 0, 0, 1, 2);
    auto *all = Button(QStringLiteral("All"), QStringLiteral("Button13"), w);
    auto *none = Button(QStringLiteral("None"), QStringLiteral("Button14"), w);
    g->addWidget(all, 1, 0);
    g->addWidget(none, 1, 1);
    g->setColumnStretch(2, 1);
    connect(all, &QPushButton::clicked, this, [this] { HighlightAllDrivers(true); });
    connect(none, &QPushButton::clicked, this, [this] { HighlightAllDrivers(false); });
    return w;
}

void TFPreferences::FillAvailableDrivers()
{
    availableDrivers->clear();
    if (!DriverListHandler)
        return;
    const TDateTime today = ServerToday();
    for (const auto &d : DriverListHandler->driverList) {
        if (d->drfinish != 0 && d->drfinish < today)
            continue;
        if (d->drstart != 0 && d->drstart > today)
            continue;
        CheckItem(QStringLiteral("%1 %2").arg(d->drNumber, 4, 10, QLatin1Char('0')).arg(QString(d->drname)),
                  d->drAvailable, availableDrivers);
    }
}

void TFPreferences::HighlightAllDrivers(bool sel)
{
    for (int i = 0; i < availableDrivers->count(); ++i)
        availableDrivers->item(i)->setCheckState(sel ? Qt::Checked : Qt::Unchecked);
}

QWidget *TFPreferences::BuildUserPermissionsPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    profilePicker = new QComboBox(w);
    profilePicker->setObjectName(QStringLiteral("userPermissionsList"));
    profilePicker->setMinimumWidth(220);
    g->addWidget(profilePicker, 0, 0);
    auto *add = Button(QStringLiteral("+"), QStringLiteral("addNewUserPermissions"), w);
    add->setToolTip(QStringLiteral("Add new user permissions profile"));
    auto *edit = Button(QStringLiteral("Edit"), QStringLiteral("EditUserPermissions"), w);
    edit->setToolTip(QStringLiteral("Edit selected username"));
    auto *del = Button(QStringLiteral("-"), QStringLiteral("deleteUserPermissions"), w);
    del->setToolTip(QStringLiteral("Delete selected user permissions profile"));
    g->addWidget(add, 0, 1);
    g->addWidget(edit, 0, 2);
    g->addWidget(del, 0, 3);
    permissionChecks = new QListWidget(w);
    permissionChecks->setObjectName(QStringLiteral("UserPermissions"));
    permissionChecks->setMaximumWidth(520);
    g->addWidget(permissionChecks, 1, 0, 1, 4);
    auto *save = Button(QStringLiteral("Save"), QStringLiteral("UPSave"), w);
    auto *discard = Button(QStringLiteral("Discard Changes"), QStringLiteral("UPDiscardChanges"), w);
    g->addWidget(save, 2, 0);
    g->addWidget(discard, 2, 1, 1, 3);
    g->setColumnStretch(4, 1);
    connect(profilePicker, &QComboBox::activated, this, &TFPreferences::userPermissionsListSelect);
    connect(add, &QPushButton::clicked, this, &TFPreferences::addNewUserPermissionsClick);
    connect(edit, &QPushButton::clicked, this, &TFPreferences::EditUserPermissionsClick);
    connect(del, &QPushButton::clicked, this, &TFPreferences::deleteUserPermissionsClick);
    connect(save, &QPushButton::clicked, this, &TFPreferences::UPSaveClick);
    connect(discard, &QPushButton::clicked, this, &TFPreferences::resetPermissionsTab);
    return w;
}

void TFPreferences::FillPermissionPicker()
{
    profilePicker->clear();
    for (const auto &set : UserPermissionSets)
        profilePicker->addItem(set->username);
    profilePicker->setCurrentIndex(-1);
}

namespace {
std::shared_ptr<TUserPermissions> ProfileAt(int index)
{
    return index >= 0 && index < UserPermissionSets.size() ? UserPermissionSets[index] : nullptr;
}

void SaveProfiles()
{
    if (!SaveUserPermissions())
        ShowErrorMessage(QStringLiteral("The user permissions could not be saved on the server."));
}
} // namespace

void TFPreferences::userPermissionsListSelect()
{
    const auto set = ProfileAt(profilePicker->currentIndex());
    for (int i = 0; i < permissionChecks->count(); ++i) {
        QListWidgetItem *item = permissionChecks->item(i);
        bool allowed = false;
        if (set)
            for (const auto &p : set->permissions)
                if (p->caption.compare(item->text(), Qt::CaseInsensitive) == 0)
                    allowed = p->allowed;
        item->setCheckState(allowed ? Qt::Checked : Qt::Unchecked);
    }
}

void TFPreferences::addNewUserPermissionsClick()
{
    QString name;
    if (!InputQuery(QStringLiteral("New User Permissions"), QStringLiteral("Please enter the new username :"), name)
        || name.isEmpty())
        return;
    if (!ValidUserName(name)) {
        ShowErrorMessage(QStringLiteral("Invalid characters in username"));
        return;
    }
    auto set = std::make_shared<TUserPermissions>();
    set->username = name;
    FillAvailablePermissions(set->permissions);
    UserPermissionSets.append(set);
    profilePicker->addItem(name);
    profilePicker->setCurrentIndex(profilePicker->count() - 1);
    userPermissionsListSelect();
}

void TFPreferences::EditUserPermissionsClick()
{
    const int index = profilePicker->currentIndex();
    const auto set = ProfileAt(index);
    if (!set)
        return;
    QString name = set->username;
    if (!InputQuery(QStringLiteral("Modify username"),
                    QStringLiteral("Please enter the username to replace '") + set->username + QStringLiteral("' :"),
                    name)
        || name.isEmpty() || name.compare(set->username, Qt::CaseInsensitive) == 0)
        return;
    if (!ValidUserName(name)) {
        ShowErrorMessage(QStringLiteral("Invalid characters in username"));
        return;
    }
    set->username = name;
    profilePicker->setItemText(index, name);
    SaveProfiles();
}

void TFPreferences::deleteUserPermissionsClick()
{
    const int index = profilePicker->currentIndex();
    const auto set = ProfileAt(index);
    if (!set)
        return;
    if (MessageDialog(MsgKind::Warning,
                      QStringLiteral("Are you sure you want delete permissions for user '") + set->username
                          + QStringLiteral("' ? This can not be undone."),
                      MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    UserPermissionSets.removeAt(index);
    // The grants of this workstation stop using the profile at once.
    MyPermissionSets.removeAll(set);
    profilePicker->removeItem(index);
    SaveProfiles();
    resetPermissionsTab();
}

void TFPreferences::UPSaveClick()
{
    const auto set = ProfileAt(profilePicker->currentIndex());
    if (!set)
        return;
    for (int i = 0; i < permissionChecks->count(); ++i) {
        const QListWidgetItem *item = permissionChecks->item(i);
        for (const auto &p : set->permissions)
            if (p->caption.compare(item->text(), Qt::CaseInsensitive) == 0)
                p->allowed = item->checkState() == Qt::Checked;
    }
    SaveProfiles();
    resetPermissionsTab();
}

void TFPreferences::resetPermissionsTab()
{
    profilePicker->setCurrentIndex(-1);
    for (int i = 0; i < permissionChecks->count(); ++i)
        permissionChecks->item(i)->setCheckState(Qt::Unchecked);
}

// ---------------------------------------------------------------------------

void ShowPreferences()
{
    TFPreferences dialog(QApplication::activeWindow());
    dialog.FormShow();
    dialog.exec();
}

void RegisterPreferencesScreen()
{
    ScreenServices.onShowPreferences = ShowPreferences;
}

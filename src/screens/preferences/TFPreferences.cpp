/*
 * Runs the modal preferences dialog over the global settings. The constructor builds one stacked
 * page per category, generating most controls from the settings vocabulary and recording a Binding
 * that ties a setting to its rule and its control. FormShow then loads the settings from the
 * server and copies them into the bound controls and list editors, so it has to run between
 * construction and exec. Edits to bound settings stay in the controls until OK, when Button2Click
 * copies them back, rebuilds the derived lists and saves. Cancel therefore has nothing to undo
 * unless an earlier save failed, in which case reject reloads the server's values.
 */
#include "screens/preferences/TFPreferences.h"
#include "screens/preferences/TFPreferencesHelpers.h"
#include "core/ReplyJudgement.h"

// ---------------------------------------------------------------------------

const QStringList &TFPreferences::CategoryNames()
{
    // The position of a name is its page number: ListBox1Click uses the chosen row directly as the
    // index in PageControl1. "Radio Channels", for example, is entry 7 and is built by case 7 of
    // the constructor's switch. Moving or inserting a name means renumbering the switch and the
    // page numbers of the list tables too.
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

// Works in a fixed order: the list tables first, then the pages that look themselves up in those
// tables, then the signal connections, and last the passes over the finished children. No setting
// is read into a control here; that is left to FormShow.
TFPreferences::TFPreferences(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    setFixedSize(1405, 900);

    // Creation: the grantable permissions.
    FillAvailablePermissions(availablePermissions);

    // The first value of an entry is the page that shows it; listsOf and case 23 search by that
    // number, so the table must be complete before the page loop. Entries are held by pointer,
    // which keeps their addresses fixed while the vector grows and lets a reference to one stay
    // valid.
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

    // The last value is the kind of name, which also decides how StoreEditors writes the list
    // back: Admins keep their row order, while services and drivers are added through
    // AddSortedName.
    nameLists.push_back(std::make_unique<NameList>(NameList{
        17, "PrefIgnoreServices", "Services left out of the late jobs monitor", "Current Service :",
        &PrefIgnoreServices, NameList::Services}));
    nameLists.push_back(std::make_unique<NameList>(NameList{
        17, "PrefIgnoreDrivers", "Drivers left out of the late jobs monitor", "Current Driver :",
        &PrefIgnoreDrivers, NameList::Drivers}));
    nameLists.push_back(std::make_unique<NameList>(NameList{
        18, "PrefAdminUsers", "Users who may change the preferences", "Current User :", &PrefAdminUsers,
        NameList::Admins}));

    // The form value tells FillEditors which attributes a page's rows carry; attributes the form
    // does not have are loaded as neutral values.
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

    // Returns a column without a parent, which BuildGeneratedPage adopts as its extras. Page 4
    // gets two lists this way and page 2 gets one.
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
    // A page number missing from the table still yields an empty widget, so the stack keeps one
    // widget per page number.
    auto highlightOf = [this](int page) -> QWidget * {
        for (auto &h : highlightPages)
            if (h->page == page)
                return BuildHighlightPage(*h);
        return new QWidget;
    };

    // One widget is added per pass, whatever the case, because the stack index must equal the
    // category row. A pass that added none would shift the later pages against their names.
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
                    // Fills three lists to a row: the five lists of this page take cells (0,0),
                    // (0,1), (0,2), (1,0) and (1,1). Row 2 stays empty and takes the spare height.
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

    // Connected after the pages are built, since the handler fills widgets that live on them.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(OkButton, &QPushButton::clicked, this, &TFPreferences::Button2Click);
    connect(CancelButton, &QPushButton::clicked, this, &TFPreferences::reject);

    // Creation: the vehicle-type names of the block-allocation picker.
    for (auto &c : codeLists)
        if (c->vehicleNames) {
            for (int i = 0; i < VehicleTypeList.count(); ++i)
                c->picker->addItem(VehicleTypeList.object(i)->name);
            // A combo box that was empty selects its first item when filled; this puts it back to
            // no choice.
            c->picker->setCurrentIndex(-1);
        }

    // No button is pressed by Enter in a field.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // Push buttons in a QDialog are auto-default unless told otherwise. findChildren sees only
        // widgets that already exist, so this has to stay after the last page and button are
        // created. keyPressEvent handles the other half, the Enter key itself.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    for (QLabel *l : findChildren<QLabel *>())
        SetTag(l, LabelTag);
    ApplyTheme(this);

    // While the dialog exists the settings load and save include its
    // auto-query file.
    PreferencesDialogHooks.LoadAutoQuery = [this] { return LoadAutoQuery(); };
    PreferencesDialogHooks.SaveAutoQuery = [this](QString *why) { return SaveAutoQuery(why); };
}

TFPreferences::~TFPreferences()
{
    // The hooks hold lambdas that capture this dialog, so they are emptied here; a later settings
    // load or save would otherwise call into a destroyed object.
    PreferencesDialogHooks = TPreferencesDialogHooks();
}

// Gives null for an index outside the stack.
QWidget *TFPreferences::Page(int index) const
{
    return PageControl1->widget(index);
}

// Gives null when no binding has the key, which includes a control that is not built yet. For a
// custom editor the result is its list widget, not the group box around it.
QWidget *TFPreferences::BoundControl(const QString &key) const
{
    for (const Binding &b : bindings)
        if (b.entry->key == key)
            return b.control;
    return nullptr;
}

// The keys come in binding order, which is the order in which the pages created their controls,
// and not in vocabulary order.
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
    // Sorts the page's vocabulary entries into single flags, single fields and families, then lays
    // the three out from top to bottom in one scrolling column. Empty groups take no room. The
    // caller's extras go either beside the scroll area or at the end of its content.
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
    generated->setContentsMargins(0, 0, 8, 0);
    scroll->setWidget(w);
    h->addWidget(scroll, 3);

    // Pointers into the vocabulary are collected here and later kept in the bindings, so the
    // vocabulary entries must outlive the dialog and must not move.
    std::vector<const TPrefEntry *> flags, fields;
    QStringList familyOrder;
    QHash<QString, std::vector<const TPrefEntry *>> families;
    for (const TPrefEntry &e : PrefVocabulary()) {
        if (int(e.page) != page)
            continue;
        const TFieldRule &rule = FieldRule(e);
        if (rule.control == TFieldControl::Hidden)
            continue;
        // Members of a family go together into one group box, the boxes in the order their
        // families are first met. A family with a custom editor is left out here because one
        // editor serves all its members.
        if (!e.family.isEmpty() && rule.control != TFieldControl::Custom) {
            if (!families.contains(e.family))
                familyOrder << e.family;
            families[e.family].push_back(&e);
        } else if (e.kind == TPrefKind::Flag && e.family.isEmpty()) {
            flags.push_back(&e);
        } else if (e.family.isEmpty() || e.index == (e.family == QLatin1String("PrefManifestServArea") ? 0 : 1)) {
            // Of a custom family one member stands for the whole: index 0 for
            // PrefManifestServArea, index 1 for other families. The area family thus gets a single
            // list, and its remaining members get neither a control nor a binding.
            fields.push_back(&e);
        }
    }

    // The binding is put into the list before the control is made, so that CreateControl writes
    // the control into the stored binding and not into the local copy.
    auto bind = [this, page](const TPrefEntry *e, QWidget *parent) {
        Binding b;
        b.entry = e;
        b.rule = &FieldRule(*e);
        b.page = page;
        bindings.push_back(b);
        return CreateControl(bindings.back(), parent);
    };

    if (!flags.empty()) {
        // Each box sits on the first line of its caption, the caption wrapping
        // beside it; a gap between flags keeps one flag's lines apart from the
        // next one's.
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(18);
        grid->setVerticalSpacing(7);
        // One column per 40 flags, rounded up and held between 1 and 3. With 41 flags, (41 + 39) /
        // 40 gives 2 columns and (41 + 1) / 2 gives 21 rows. The grid fills downwards, so flag 21
        // starts the second column at row 0.
        const int cols = std::clamp(int((flags.size() + 39) / 40), 1, 3);
        const int rows = int((flags.size() + cols - 1) / cols);
        for (int i = 0; i < int(flags.size()); ++i) {
            auto *row = new QWidget(w);
            row->setObjectName(flags[i]->key + QStringLiteral("Row"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            QWidget *box = bind(flags[i], row);
            auto *label = WrappedLabel(PrefCaption(flags[i]->key), row);
            label->setObjectName(flags[i]->key + QStringLiteral("Label"));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The buddy link is also what eventFilter follows from a clicked caption to its check
            // box; without it, or without the filter installed below, a click on the caption would
            // do nothing.
            label->setBuddy(box);
            label->installEventFilter(this);
            line->addWidget(box, 0, Qt::AlignTop);
            line->addWidget(label, 1);
            OnFirstLine(box, label);
            grid->addWidget(row, i % rows, i / rows, Qt::AlignTop);
        }
        for (int c = 0; c < cols; ++c)
            grid->setColumnStretch(c, 1);
        generated->addLayout(grid);
        generated->addSpacing(10);
    }

    if (!fields.empty()) {
        // A caption starts level with its field's text and wraps downwards.
        auto *grid = new QGridLayout;
        grid->setVerticalSpacing(5);
        // One column per 18 fields, again between 1 and 3. With 19 fields there are 2 columns of
        // 10 rows.
        const int cols = std::clamp(int((fields.size() + 17) / 18), 1, 3);
        const int rows = int((fields.size() + cols - 1) / cols);
        for (int i = 0; i < int(fields.size()); ++i) {
            const TPrefEntry *e = fields[i];
            // A custom family's one entry is captioned by the family, since its editor covers the
            // whole family.
            const QString caption = PrefCaption(e->family.isEmpty() ? e->key : e->family);
            QWidget *control = bind(e, w);
            auto *label = WrappedLabel(caption, w);
            label->setObjectName(e->key + QStringLiteral("Label"));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setBuddy(control);
            label->setMaximumWidth(cols == 1 ? 330 : 210);
            OnFirstLine(control, label);
            // A column of fields takes two grid columns, the caption in the even one and the
            // control in the odd one. With 10 rows, field 10 has its caption at (0, 2) and its
            // control at (0, 3).
            grid->addWidget(label, i % rows, (i / rows) * 2, Qt::AlignTop);
            grid->addWidget(control, i % rows, (i / rows) * 2 + 1, Qt::AlignTop);
            grid->setColumnStretch((i / rows) * 2 + 1, 1);
        }
        generated->addLayout(grid);
    }

    if (!familyOrder.isEmpty()) {
        auto *row = new QHBoxLayout;
        // Canned messages are numbered by function key, so index 3 is labelled F3; other families
        // show the plain index.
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
            // Row r lies just below the last member and takes the spare height, which keeps a
            // short family's rows together beside a taller one.
            g->setRowStretch(r, 1);
            row->addWidget(box, 1);
        }
        generated->addLayout(row);
    }
    generated->addStretch(1);

    // Extras placed below become part of the scrolled content. Extras placed beside it stay
    // outside the scroll area and share the width with it, two parts to its three.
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

// Chooses the widget by the rule's control and, for ByKind, by the setting's kind. It records the
// widget in the binding and returns what the page should place. ShowBinding and StoreBinding cast
// the control back by the same two switches, so a change of widget type here must be made in all
// three methods.
QWidget *TFPreferences::CreateControl(Binding &b, QWidget *parent)
{
    const TPrefEntry &e = *b.entry;
    QWidget *control = nullptr;
    switch (b.rule->control) {
    case TFieldControl::Custom: {
        // The page places the editor; the binding holds its list.
        QWidget *placed = CustomControl(e, parent);
        // Read after CustomControl, which is what sets these two members. The returned widget can
        // differ from the bound one: the delay times come back as a group box, while the binding
        // holds the list inside it.
        b.control = e.family.isEmpty() ? static_cast<QWidget *>(delayTimes) : manifestAreas;
        return placed;
    }
    case TFieldControl::VehiclePicker: {
        auto *c = new QComboBox(parent);
        // The activated signal comes from a choice by the user and not from setCurrentIndex, so
        // filling and showing the picker leaves touched alone. The handler finds its binding by
        // key because the list of bindings is still growing when the connection is made.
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
        // Tab moves on to the next control, as in the line edits, instead of entering a tab
        // character.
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
            // Ticking one flag of a pair unticks the other, while unticking does nothing more, so
            // both may be off. The partner is looked up at the moment of the click because it may
            // not exist yet when this box is built. If both are stored as on, the one shown last
            // stays ticked.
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
            // The filter is installed only where leaving the field has an effect.
            // PrefManAddAllLimit is named here because FieldLeft handles it by its own check and
            // not by its rule.
            if ((b.rule->number && b.rule->number->leave) || e.key == QLatin1String("PrefManAddAllLimit"))
                l->installEventFilter(this);
            control = l;
            break;
        }
        }
        break;
    }
    // Named by its key, so a control can be found by the setting it shows.
    control->setObjectName(e.key);
    b.control = control;
    return control;
}

// Builds one of two editors: the service-area check list for its family, and the delay times
// editor for whatever other entry comes here. A further custom setting needs its own branch ahead
// of the delay times.
QWidget *TFPreferences::CustomControl(const TPrefEntry &entry, QWidget *parent)
{
    if (entry.family == QLatin1String("PrefManifestServArea")) {
        manifestAreas = new QListWidget(parent);
        manifestAreas->setObjectName(entry.family);
        manifestAreas->setMinimumHeight(220);
        connect(manifestAreas, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
            // The row number is the area's index. Ticks go to the working copy of 101 flags,
            // numbers 0 to 100, and reach the setting in StoreEditors, so Cancel leaves the
            // setting as it was.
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
    // The pattern accepts digits or nothing, so signs, points and letters cannot be typed, but an
    // empty field is possible when Add is pressed.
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
    // Deleting an item takes it out of its list, and with no current item this deletes null, which
    // does nothing.
    connect(del, &QPushButton::clicked, this, [this] { delete delayTimes->currentItem(); });
    connect(all, &QPushButton::clicked, this, [this] { delayTimes->clear(); });
    box->setObjectName(QStringLiteral("DelayTimesGroup"));
    delayTimes->setObjectName(entry.key);
    return box;
}

// Copies one setting into its control. Custom editors are skipped because FillEditors and
// PrepareManifestAreas fill them. Vehicle pickers must already hold their items, otherwise no code
// would match.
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
        // A code that matches no vehicle type cannot be shown, so it is remembered. If the user
        // makes no choice, StoreBinding writes it back; opening the dialog and pressing OK does
        // not erase it.
        b.heldCode = found < 0 ? code : QString();
        b.touched = false;
        return;
    }
    case TFieldControl::NamePicker: {
        auto *box = static_cast<QComboBox *>(c);
        int found = -1;
        // The search does not stop at a match, so of several equal names the last is selected.
        // Case is ignored.
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).compare(PrefText(e), Qt::CaseInsensitive) == 0)
                found = i;
        // With no match the picker shows its first item if the rule asks for that, and otherwise
        // stays blank.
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
        // The box's own text has no space between "Onto:" and the brace, so the space is taken out
        // of the default here. As OK stores what the box shows, an empty setting takes on this
        // text when it is saved.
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
        // Some settings treat "no colour" as a request for their default. StoreBinding makes the
        // same replacement, so such a setting is neither shown nor stored without a colour.
        if (colour == PrefNoColour && (e.options & PrefNoColourGivesDefault))
            colour = DefaultColour(e);
        static_cast<TColourBox *>(c)->setColour(colour);
        break;
    }
    case TPrefKind::TimeOfDay:
        static_cast<QTimeEdit *>(c)->setTime(QTimeOf(PrefNumber(e)));
        break;
    default:
        // A number setting shown by its kind must have a number rule in the field table; show is
        // called here, and ok in StoreBinding, without a test for null.
        static_cast<QLineEdit *>(c)->setText(b.rule->number->show(PrefNumber(e)));
        break;
    }
}

// The reverse of ShowBinding: copies one control into its setting in memory. Nothing is sent to
// the server until Button2Click saves.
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
        // A chosen type stores its code. With a blank picker an untouched binding stores the held
        // code, so an unlisted "XX" goes back as "XX".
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
        // A picker without a choice reports -1, which is stored as index 0.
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
        // Text the rule cannot read gives nullopt, and the setting keeps the value it had before
        // OK.
        if (const auto v = b.rule->number->ok(field->text()))
            SetPrefNumber(e, *v);
        break;
    }
    }
}

// Serves two kinds of watched objects: captions of check boxes, where a mouse release toggles the
// box, and line edits, where losing the focus runs the field's rule.
bool TFPreferences::eventFilter(QObject *watched, QEvent *event)
{
    // A check box's caption toggles its box.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched))
            if (auto *box = qobject_cast<QCheckBox *>(label->buddy())) {
                // Toggling emits the same signal as a click on the box, so the rule for excluding
                // pairs applies here too.
                box->toggle();
                return true;
            }
    }
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching to another window or opening a popup, such as the context menu, does not count
        // as leaving the field. The leaving flag stops a rule from being started again by focus
        // changes it causes itself, for example through a message box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || leaving)
            return QDialog::eventFilter(watched, event);
        if (auto *field = qobject_cast<QLineEdit *>(watched))
            for (const Binding &b : bindings)
                if (b.control == field) {
                    // The field ends its own editing first (it drops its
                    // selection), then the rule may rewrite or reselect it.
                    static_cast<QObject *>(field)->event(event);
                    // The event has already been delivered to the field by hand, so the filter
                    // returns true; passing it on would make the field handle it twice.
                    FieldLeft(field, b);
                    return true;
                }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the field's leave rule: the setting's own rule if there is one, otherwise the rule of its
// number format. The leaving flag is held for the whole call so that eventFilter ignores focus
// changes made by the rule.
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

// An empty field and a whole number such as "12" or "-5" pass without a word. Text such as "1.5"
// brings up the message, after which the field gets the focus back with its text selected, ready
// to be overtyped.
void TFPreferences::ManAddAllLimitExit(QLineEdit *field)
{
    if (field->text().isEmpty() || ReadWholeNumber(field->text()))
        return;
    // Set before the message box opens, because the box and the refocusing below both move the
    // focus and could otherwise bring the same message up again.
    leaving = true;
    ShowErrorMessage(QStringLiteral("Invalid input, please use integer numbers only"));
    field->selectAll();
    field->setFocus(Qt::OtherFocusReason);
    leaving = false;
}

// Enter is swallowed here because QDialog would use it to press the default button. Other keys go
// on to QDialog, so Escape still closes the dialog through reject.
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
    // Set directly as well, because the list signals only a change of row and would stay silent if
    // row 0 were already current.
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
            // The items are in place before ShowBinding runs below. The name is what the user
            // sees; the code goes along as item data, which is what ShowBinding compares and
            // StoreBinding writes.
            box->clear();
            for (int i = 0; i < VehicleTypeList.count(); ++i)
                box->addItem(VehicleTypeList.object(i)->name, QString(VehicleTypeList.object(i)->code));
        }

    // Step 7: the settings as the server holds them.
    // The load's result is the auto-query file's; the settings themselves are
    // judged by PreferencesLoaded.
    LoadPreferences();
    // After a failed load the controls do not show the server's values, and saving would overwrite
    // those with whatever memory holds. The dialog still opens, but OK stays disabled and Cancel
    // is the way out.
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
    // The check list starts with no permission ticked and takes its rows from the same list, in
    // the same order, that the constructor filled.
    permissionChecks->clear();
    for (const auto &p : availablePermissions)
        CheckItem(p->caption, false, permissionChecks);
    FillPermissionPicker();

    // Step 12.
    FillAvailableDrivers();

    // Step 13.
    LoadReminders();
}

// Changes the page and refreshes those whose contents depend on other data at the time of the
// visit. It runs for choices by mouse and keyboard alike, and also when FormShow selects the first
// row.
void TFPreferences::ListBox1Click()
{
    const int page = ListBox1->currentRow();
    // The row is -1 when the list has no current item; the page then stays as it is.
    if (page < 0)
        return;
    PageControl1->setCurrentIndex(page);
    if (page == ManifestGenerationPage)
        PrepareManifestAreas();
    if (page == RadioChannelsPage)
        FillChannelLists();
    if (page == DriverRemindersPage)
        PrepareReminders();
    // Coming back to one of these pages starts with blank entry fields, so an entry typed there
    // but not saved before leaving is dropped. Rows already in the list are kept.
    if (page == HighlightedServicesPage || page == HighlightedVehiclesPage || page == HighlightedCustomersPage)
        for (auto &h : highlightPages)
            if (h->page == page)
                ClearHighlightFields(*h, false);
}

// Rebuilds the list from the current area names and the working copy of the flags. Ticks made on
// an earlier visit return, because the item handler has already written them to that copy.
void TFPreferences::PrepareManifestAreas()
{
    // Setting an item's check state emits itemChanged, whose handler writes to the working copy.
    // Blocking the signals keeps the filling from being taken for edits by the user.
    QSignalBlocker block(manifestAreas);
    manifestAreas->clear();
    for (int i = 0; i < AreaNameList.count(); ++i) {
        // The index is tested before the array is read, so area 101 and later ones are shown
        // unticked without reading past the last flag.
        auto *item = CheckItem(AreaNameList.text(i), i <= 100 && tmpManifestServAreas[size_t(i)], manifestAreas);
        if (i > 100)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable); // the flags stop at 100
    }
}

// OK works in a fixed order: collect the input, rebuild what is derived from it, save, and only
// then refresh the rest of the program. A failed save returns before the refresh and leaves the
// dialog open for another try.
void TFPreferences::Button2Click()
{
    // Step 1: an entry typed but not saved on the service or vehicle page.
    const int page = PageControl1->currentIndex();
    // Done first, so that an entry still sitting in the fields is among the rows when StoreEditors
    // copies them.
    if (page == HighlightedServicesPage || page == HighlightedVehiclesPage)
        for (auto &h : highlightPages)
            if (h->page == page)
                HighlightSave(*h);

    // Steps 2 and 3.
    for (Binding &b : bindings)
        StoreBinding(b);
    // The derived lists are computed from the settings, so they come after both the bound controls
    // and the editors have been stored.
    StoreEditors();
    RebuildDerivedLists();

    // Step 4.
    if (QString why; !SavePreferences(&why)) {
        // The settings in memory already hold the new values although the server refused them. The
        // flag makes reject load the server's values again; a later successful save clears it.
        saveFailed = true;
        ShowErrorMessage(RefusalText(QStringLiteral("The preferences could not be saved on the server."), why));
        return;
    }
    saveFailed = false;

    // Steps 5 and 6.
    ShellServices.ReserviceJobs();
    ShellServices.RefreshFrames();
    // Tests the value just stored, so ranks are loaded at once when this OK has switched them on.
    if (PrefDriverRanks)
        LoadRanks();
    // Step 7.
    if (QString why; remindersChanged && !remindersUnavailable && !SaveReminders(&why))
        ShowErrorMessage(RefusalText(QStringLiteral("The driver reminders could not be saved on the server."), why));
    // The preferences are saved by this point, so the dialog closes even if the reminders could
    // not be stored; that failure is reported by its message alone.
    accept();
}

// Reached from the Cancel button and from Escape. The reload comes before the dialog closes, while
// its hooks for the auto-query file are still in place.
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
        // The rows and the visible list are filled in step, so row i of the list belongs to
        // rows[i]. Code that adds, moves or removes an entry has to change both.
        h->rows.clear();
        h->list->clear();
        for (const auto &src : *h->setting) {
            // A fresh copy is made, so editing a row in the dialog does not alter the setting
            // before OK.
            auto e = std::make_shared<THighlightService>();
            e->code = src->code;
            e->color = src->color;
            e->lineColour = h->hasLine() ? src->lineColour : clNone;
            e->Bold = h->hasFont() ? src->Bold : false;
            e->Italic = h->hasFont() ? src->Italic : false;
            // Notes take bold and italic from the setting whatever hasFont says, which overrides
            // the two lines above for that form.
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
        // The raw field number and colour are kept beside the texts shown, since StoreEditors
        // rebuilds the rule from these and cannot get them back from a column name or a colour
        // name.
        item->setData(0, Qt::UserRole, rule->JFHField);
        item->setData(2, Qt::UserRole, qint64(rule->JFHColour));
    }

    delayReasons->clear();
    for (const QString &r : PrefDJSReasons)
        new QTreeWidgetItem(delayReasons, QStringList{r});
    delayReasons->resizeColumnToContents(0);
    delayTimes->clear();
    // Surrounding spaces are removed first: " 15 " is read as 15, while "15m" is left out of the
    // list and so is gone from the setting after OK.
    for (const QString &t : PrefDJSDelayTimes)
        if (const auto m = ReadWholeNumber(t.trimmed()))
            AddToDelayTimes(*m); // a time that is not a whole number is dropped
    delaySMS->setPlainText(LinesForBox(PrefDJSSMSDefault));

    // Messages are numbered 1 to 8 in both arrays, and element 0 is not used here.
    for (int n = 1; n <= 8; ++n)
        emailMessages[size_t(n)]->setPlainText(LinesForBox(PrefEmailMsg[n]));

    equipmentList->clear();
    equipmentList->addItems(PrefAvailableDriverEquipment);
}

// Replaces the settings behind the editors with what the editors hold. Lists are cleared and
// refilled, so a row deleted in the dialog disappears from the setting. It depends on FillEditors
// having run, because empty editors would store empty lists.
void TFPreferences::StoreEditors()
{
    StoreChannels();
    for (auto &c : codeLists)
        *c->setting = Rows(c->list);
    for (auto &n : nameLists) {
        // Administrators are stored exactly as listed; the other kinds are put in one by one
        // through AddSortedName.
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
        // Copied again on the way out, so the setting and the dialog's rows share no objects and
        // later edits, as after a failed save, stay in the dialog.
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
    // Takes the number kept with the item and not the text on show, so the wording of a row can
    // change without affecting what is stored.
    for (int i = 0; i < delayTimes->count(); ++i)
        PrefDJSDelayTimes << QString::number(delayTimes->item(i)->data(Qt::UserRole).toInt());
    PrefDJSSMSDefault = LinesFromBox(delaySMS);

    for (int n = 1; n <= 8; ++n)
        PrefEmailMsg[n] = LinesFromBox(emailMessages[size_t(n)]);

    // Stored from the working copy and not from the list widget, which stays empty until the
    // manifest page is visited; reading the widget would clear the flags for a user who did not
    // open that page.
    for (int i = 0; i <= 100; ++i)
        PrefManifestServArea[i] = tmpManifestServAreas[size_t(i)];
}

// ---------------------------------------------------------------------------
// Entry

void ShowPreferences()
{
    TFPreferences dialog(QApplication::activeWindow());
    // Loads and fills before exec, so the dialog appears with its values in place. exec returns
    // once it is closed, and the destructor then removes the hooks.
    dialog.FormShow();
    dialog.exec();
}

// Must be called before another part of the program asks ScreenServices for the preferences; the
// dialog itself is built anew at each request and takes nothing over from the last one.
void RegisterPreferencesScreen()
{
    ScreenServices.onShowPreferences = ShowPreferences;
}

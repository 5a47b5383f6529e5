/*
 * Builds the preferences pages for delay texts, SMS wording, canned e-mail messages, driver
 * equipment, service area editors, available drivers and user permissions, and handles their
 * buttons. The Build methods create the widgets and keep those needed later in members, so they
 * must run before the Fill methods and click handlers. Delay times and reasons live in their list
 * widgets, while equipment and permission profiles change shared lists directly. A profile's
 * position in the picker is also its position in UserPermissionSets, so both change together.
 * Renaming, deleting and saving a profile send the profiles to the server at once; adding one does
 * not.
 */
#include "screens/preferences/TFPreferences.h"
#include "screens/preferences/TFPreferencesHelpers.h"
#include "core/ReplyJudgement.h"

// ---------------------------------------------------------------------------
// Delay job settings

QWidget *TFPreferences::PlaceholderGrid(const QStringList &placeholders, const QString &heading,
                                        const std::function<void(const QString &)> &insert,
                                        bool delayTexts, bool legTexts)
{
    // The prefix keeps object names apart when the same wildcard appears in several grids.
    // delayTexts is tested first, so it wins if legTexts is set as well.
    const QString prefix = delayTexts ? QStringLiteral("DJSPlaceholder")
                           : legTexts ? QStringLiteral("LegPlaceholder")
                                      : QStringLiteral("SMSPlaceholder");
    // Built once, on the first call, and shared by later grids. If a card were listed twice, the
    // later description would replace the earlier one.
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
        // Strips the braces for the object name: "{JOBNO}" has 7 characters, mid(1, 5) gives
        // "JOBNO", and a delay grid names the button "DJSPlaceholderJOBNO".
        b->setObjectName(prefix + p.mid(1, p.size() - 2));
        // The button must not take the focus on a click, because the delay page inserts text only
        // while its SMS box still has it.
        b->setFocusPolicy(Qt::NoFocus);
        // Keeps Enter in a dialog field from pressing a wildcard button.
        b->setAutoDefault(false);
        // A card without a description gives an empty label; the tests below replace the general
        // wording where this grid's text means something narrower.
        QString d = descriptions.value(p);
        if (!delayTexts && p == QLatin1String("{DELADDRESS3}"))
            d = QStringLiteral("Last 3 lines of the delivery address");
        if (legTexts && p == QLatin1String("{DELSUBURB}"))
            d = QStringLiteral("Delivery suburb for the leg");
        if (legTexts && p == QLatin1String("{SERVICE}"))
            d = QStringLiteral("Leg Service Code");
        g->addWidget(b, r, 0);
        g->addWidget(new QLabel(d, box), r, 1);
        // Both values are captured by copy, since the connection outlives this call and the loop
        // variable.
        connect(b, &QPushButton::clicked, this, [insert, p] { insert(p); });
        ++r;
    }
    g->setColumnStretch(1, 1);
    return box;
}

// Returns a widget without a parent, so the caller has to place it. The reason list, its entry
// field and the SMS box stay reachable through members.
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
        // Deleting a tree item also takes it out of the tree. With no current item this deletes a
        // null pointer, which does nothing.
        delete delayReasons->currentItem();
        delayReasons->resizeColumnToContents(0);
    });
    v->addWidget(reasons);

    v->addWidget(new QLabel(QStringLiteral("Default SMS"), w));
    delaySMS = new QPlainTextEdit(w);
    delaySMS->setObjectName(QStringLiteral("PrefDJSSMSDefault"));
    // Tab moves on to the next control instead of being typed into the message.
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
            // Inserts at the cursor, and only when the user was already typing in the box;
            // otherwise the click has no effect.
            if (delaySMS->hasFocus())
                delaySMS->insertPlainText(p);
        },
        true));
    return w;
}

// Adds one delay in minutes and rebuilds the list in ascending order: 15 and 60 plus a new 30
// become 15, 30, 60. Zero and negative values are ignored, and a value already listed is added
// again.
void TFPreferences::AddToDelayTimes(int minutes)
{
    if (minutes <= 0)
        return;
    QList<int> all;
    // The minutes are read from the item data, not parsed back from the displayed text, so the
    // wording of DelayText can change freely.
    for (int i = 0; i < delayTimes->count(); ++i)
        all << delayTimes->item(i)->data(Qt::UserRole).toInt();
    all << minutes;
    std::sort(all.begin(), all.end());
    delayTimes->clear();
    for (int m : all) {
        // Passing the list to the constructor appends the item and gives the list ownership.
        auto *item = new QListWidgetItem(DelayText(m), delayTimes);
        item->setData(Qt::UserRole, m);
    }
}

// Joins the two fields into minutes: 1 and 30 give 90. A field that cannot be read counts as 0, so
// two empty fields give 0, which AddToDelayTimes ignores. Both fields are cleared either way.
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
    // The tree owns the new item; the reason exists only as a row of this widget until something
    // reads it from there.
    new QTreeWidgetItem(delayReasons, QStringList{delayReasonEntry->text()});
    delayReasons->resizeColumnToContents(0);
    delayReasonEntry->clear();
}

// ---------------------------------------------------------------------------
// SMS job format, canned e-mail messages, equipment, manifest areas

QWidget *TFPreferences::BuildSMSFormatExtras()
{
    // Makes an insert function for one bound setting. The control is looked up at each click
    // rather than now, and nothing is inserted if it is missing or is not a plain text box. The
    // key is kept as a bare pointer, so callers must pass a string literal.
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
    // The last two arguments select the leg wording and the "LegPlaceholder" names, which keeps
    // these buttons distinct from the same wildcards in the grid above.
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
        // Slots are numbered from 1 like the F keys, so the array needs at least nine elements and
        // slot 0 is not set here.
        emailMessages[size_t(n)] = box;
        // Four messages per column: n = 6 gives row 1 and column pair 1, so its label lands in
        // grid column 2 and its box in column 3.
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

// Adds a trimmed name to both the shared equipment list and the widget. The check ignores case, so
// "trolley" is refused when "Trolley" exists, and the text stays selected for correction. The Add
// button is off until the handler ends.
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

// Removes the selected equipment from the widget and the shared list once the user confirms.
void TFPreferences::DriverEquipmentDeleteClick()
{
    const QList<QListWidgetItem *> selected = equipmentList->selectedItems();
    if (selected.isEmpty())
        return;
    // Copied before the item is deleted, because the search below still needs the name.
    const QString name = selected.first()->text();
    if (MessageDialog(MsgKind::Confirmation,
                      QStringLiteral("Are you sure you want to remove equipment: '") + name
                          + QStringLiteral("', this will remove it from all drivers as well?"),
                      MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    delete selected.first();
    for (int i = 0; i < PrefAvailableDriverEquipment.size(); ++i)
        if (PrefAvailableDriverEquipment[i].compare(name, Qt::CaseInsensitive) == 0) {
            // Removing shifts the later entries, so the loop stops at once; the add handler lets
            // in no second name differing only by case.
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
    // The follow-up runs only when the editor returns true, and may be null for editors that need
    // none.
    if (editor() && after)
        after();
}

QWidget *TFPreferences::BuildServiceAreasPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    // One button of the page: registered tells whether an editor can be opened, open runs it and
    // returns whether to reload, and after does the reload. Editors with nothing to reload return
    // false and leave after null.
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
        // The object name is the caption without spaces, so "Zone Maint" becomes "ZoneMaint";
        // changing a caption changes the name too.
        auto *b = Button(QLatin1String(e.caption), QString::fromLatin1(e.caption).remove(QLatin1Char(' ')), w);
        b->setMinimumWidth(200);
        b->setEnabled(e.registered()); // no editor registered: nothing to open
        // Two buttons per row: the nine entries fill rows 0 to 4, and the suburb tools take row 5.
        // There is room for a tenth entry, but an eleventh would land on row 5.
        g->addWidget(b, i / 2, i % 2);
        // The entry is captured by copy because the list is local to this method.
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

// Lists the drivers whose period covers today by the server's date. A start or finish of 0 sets no
// limit; a driver finishing today is still listed, one starting tomorrow is not.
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
        // The number is padded to four digits, so driver 37 is shown as "0037" followed by the
        // name.
        CheckItem(QStringLiteral("%1 %2").arg(d->drNumber, 4, 10, QLatin1Char('0')).arg(QString(d->drname)),
                  d->drAvailable, availableDrivers);
    }
}

// Changes the check marks of the listed drivers, not the row selection; nothing is written to the
// driver records here.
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
    // activated fires only on a choice by the user, so code that changes the index itself must
    // also refresh the check marks.
    connect(profilePicker, &QComboBox::activated, this, &TFPreferences::userPermissionsListSelect);
    connect(add, &QPushButton::clicked, this, &TFPreferences::addNewUserPermissionsClick);
    connect(edit, &QPushButton::clicked, this, &TFPreferences::EditUserPermissionsClick);
    connect(del, &QPushButton::clicked, this, &TFPreferences::deleteUserPermissionsClick);
    connect(save, &QPushButton::clicked, this, &TFPreferences::UPSaveClick);
    connect(discard, &QPushButton::clicked, this, &TFPreferences::resetPermissionsTab);
    return w;
}

// Fills the picker in the order of UserPermissionSets, which ProfileAt relies on, and leaves no
// profile chosen.
void TFPreferences::FillPermissionPicker()
{
    profilePicker->clear();
    for (const auto &set : UserPermissionSets)
        profilePicker->addItem(set->username);
    profilePicker->setCurrentIndex(-1);
}

namespace {
// Turns a picker index into its profile, or null when nothing is chosen (-1) or the index is past
// the end.
std::shared_ptr<TUserPermissions> ProfileAt(int index)
{
    return index >= 0 && index < UserPermissionSets.size() ? UserPermissionSets[index] : nullptr;
}

// Sends the profiles and shows the reason if that fails. The changes in memory are not undone.
void SaveProfiles()
{
    if (QString why; !SaveUserPermissions(&why))
        ShowErrorMessage(RefusalText(QStringLiteral("The user permissions could not be saved on the server."), why));
}
} // namespace

// Ticks the permissions of the chosen profile, matching by caption without regard to case. A
// permission the profile lacks, or no profile at all, leaves the box unticked.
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

// Creates a profile in memory and selects it. It is not sent to the server here but goes along
// with the next call of SaveProfiles.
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
    // Setting the index does not emit activated, hence the direct call that follows.
    profilePicker->setCurrentIndex(profilePicker->count() - 1);
    userPermissionsListSelect();
}

// Renames the chosen profile and saves at once. An empty name, or one differing only in case,
// changes nothing; pending check marks are not stored.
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

// Deletes the chosen profile after a warning. The local shared pointer keeps it alive while it is
// taken out of both lists.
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
    // The same index is removed from picker and list, so later profiles keep matching positions.
    profilePicker->removeItem(index);
    SaveProfiles();
    resetPermissionsTab();
}

// Copies the check marks into the chosen profile, saves, then clears the tab. A permission with no
// matching row keeps its value.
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

// Discards unsaved ticks: until UPSaveClick they exist only in the widget. No activated signal
// comes from setting -1, so the boxes are cleared here.
void TFPreferences::resetPermissionsTab()
{
    profilePicker->setCurrentIndex(-1);
    for (int i = 0; i < permissionChecks->count(); ++i)
        permissionChecks->item(i)->setCheckState(Qt::Unchecked);
}

#include "core/UserPermissions.h"

#include "core/Globals.h"
#include "core/KeptElements.h"
#include "core/Preferences.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"

#include <pugixml.hpp>

TUserPermissionList UserPermissionSets;
TUserPermissionList MyPermissionSets;

namespace {

const char *const PermissionsFile = "despatchUserPermissions.xml";

bool g_lastLoadOk = false;

struct TGrantable {
    const char *name;
    const char *caption;
};

// Grantable permissions, in the order every set holds them.
const TGrantable Grantable[] = {
    {"advanceTimeScreen", "Enable ''Set advance time screen''"},
    {"disableOverrideAllocateBtn", "Disable override allocate button"},
    {"manifestAllocatedWork", "Enable manifest button on allocated work screen"},
    {"manifestJobFilterTemplates", "Enable editing of Manifest Builder job filter templates"},
    {"lateJobsFilterTemplates", "Enable editing of late jobs screen job filter templates"},
    {"ManifestAddAllButton", "Disable \"Add all\" button in the manifest builder"},
};
// Offered only on the site of the client it was made for.
const TGrantable PardoGrantable = {"pricingSummaryScreenPardo", "Pardo Pricing Summary Screen"};

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether this console offers the permission `name` (as
// FillAvailablePermissions lists them).
bool IsOffered(const QString &name)
{
    for (const TGrantable &g : Grantable)
        if (sameText(QLatin1String(g.name), name))
            return true;
    return sameText(ClientCode, QStringLiteral("Pardo")) && sameText(QLatin1String(PardoGrantable.name), name);
}

std::shared_ptr<TAvailableUserPermissions> makePermission(const TGrantable &g)
{
    auto p = std::make_shared<TAvailableUserPermissions>();
    p->permissionName = QString::fromLatin1(g.name);
    p->caption = QString::fromLatin1(g.caption);
    return p;
}

using TReading = TKeptElements::TReading;

// What the load reads of the file, for what it keeps of the rest: each
// user's set and, in it, each grant this console offers up to the first
// element that is not a grant (told by its name). A grant of a name this
// console does not offer (a newer console's), and whatever a set or a grant
// holds beside what is read, is kept: with the set (TUserPermissions::kept),
// which may be renamed, deleted, or made again under a deleted one's name.
const TReading &GrantReading()
{
    static const TReading reading = [] {
        using V = TKeptElements::TValue;
        TReading r = TKeptElements::TypedAttributes(
            {{"permissionName", V::Text}, {"enabled", V::Flag}, {"caption", V::Text}});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "permissionName"); };
        r.name = "permission";
        return r;
    }();
    return reading;
}

const TReading &SetReading()
{
    static const TReading reading = [] {
        TReading r = TKeptElements::TypedAttributes({{"username", TKeptElements::TValue::Text}});
        r.name = "userpermissions";
        r.element = [](const pugi::xml_node &p) -> const TReading * {
            // Read only up to the first element that is not a grant.
            for (pugi::xml_node e = p.previous_sibling(); e; e = e.previous_sibling())
                if (e.type() == pugi::node_element && !IsElement(e, "permission"))
                    return nullptr;
            if (!IsElement(p, "permission"))
                return nullptr;
            const QString name = GetAttrText(p, "permissionName");
            if (name.isEmpty())
                return nullptr;
            return IsOffered(name) ? &GrantReading() : nullptr;
        };
        return r;
    }();
    return reading;
}

TReading FileReading()
{
    TReading r;
    // A set that names no user is never written: it is kept whole.
    r.element = [](const pugi::xml_node &e) {
        return GetAttrText(e, "username").isEmpty() ? nullptr : &SetReading();
    };
    return r;
}

} // namespace

bool FillAvailablePermissions(QList<std::shared_ptr<TAvailableUserPermissions>> &list)
{
    list.clear();
    for (const TGrantable &g : Grantable)
        list.append(makePermission(g));
    if (sameText(ClientCode, QStringLiteral("Pardo")))
        list.append(makePermission(PardoGrantable));
    return true;
}

bool HasPermission(const QString &permissionName)
{
    for (const QString &admin : PrefAdminUsers)
        if (sameText(admin, OperatorName))
            return true;
    if (MyPermissionSets.isEmpty())
        return false;
    const auto &set = MyPermissionSets.first();
    if (!set || !sameText(set->username, OperatorName))
        return false;
    for (const auto &p : set->permissions)
        if (sameText(p->permissionName, permissionName))
            return p->allowed;
    return false;
}

void ReadUserPermissionsElement(const pugi::xml_node &file)
{
    TUserPermissionList all;
    TUserPermissionList mine;
    pugi::xml_node user = file ? file.first_child() : pugi::xml_node();
    for (; user; user = user.next_sibling()) {
        if (user.type() != pugi::node_element)
            continue;
        auto set = std::make_shared<TUserPermissions>();
        set->username = GetAttrText(user, "username");
        if (!set->username.isEmpty())
            set->kept = KeepEntry(user, SetReading());
        FillAvailablePermissions(set->permissions);
        for (pugi::xml_node p = user.first_child(); p; p = p.next_sibling()) {
            if (p.type() != pugi::node_element)
                continue;
            if (QString::fromUtf8(p.name()).compare(QStringLiteral("permission"),
                                                    Qt::CaseInsensitive) != 0)
                break;
            const QString name = GetAttrText(p, "permissionName");
            if (name.isEmpty())
                continue;
            for (const auto &entry : set->permissions) {
                if (sameText(entry->permissionName, name)) {
                    entry->allowed = GetAttrBool(p, "enabled");
                    break;
                }
            }
        }
        all.append(set);
        if (sameText(set->username, OperatorName))
            mine.append(set);
    }
    UserPermissionSets = all;
    MyPermissionSets = mine;
}

void WriteUserPermissionsElement(pugi::xml_node &file)
{
    for (const auto &set : UserPermissionSets) {
        if (!set || set->username.isEmpty())
            continue;
        pugi::xml_node user = file.append_child("userpermissions");
        SetAttr(user, "username", TextToAttr(set->username));
        for (const auto &p : set->permissions) {
            pugi::xml_node e = user.append_child("permission");
            SetAttr(e, "permissionName", TextToAttr(p->permissionName));
            SetAttr(e, "enabled", BoolToAttr(p->allowed));
            SetAttr(e, "caption", TextToAttr(p->caption));
        }
        WriteBackEntry(set->kept, user);
    }
}

void LoadUserPermissions()
{
    Trace(__FILE__, __LINE__, "LoadUserPermissions", 1);
    pugi::xml_document reply;
    pugi::xml_node file;
    switch (LoadSettingsFile(QString::fromLatin1(PermissionsFile), reply, file)) {
    case TSettingsFileRead::NoAnswer:
    case TSettingsFileRead::NotRead:
        // The file was not read (no answer, or the server could not read it):
        // the previous sets stay and the save is blocked, so that grants that
        // failed to load are never written over the server's file. At log-in
        // the sets are still empty, so only administrators hold permissions.
        g_lastLoadOk = false;
        return;
    case TSettingsFileRead::Read:
        g_lastLoadOk = true;
        // Every element is read as a user's set; one that names no user
        // (another file's content) is never written, so it is kept as it is,
        // and so is what the sets hold that this console does not read.
        KeepUnreadElements(QString::fromLatin1(PermissionsFile), file, FileReading());
        ReadUserPermissionsElement(file);
        return;
    }
}

bool UserPermissionsLoaded()
{
    return g_lastLoadOk;
}

bool SaveUserPermissions(QString *why)
{
    Trace(__FILE__, __LINE__, "SaveUserPermissions", 1);
    if (!g_lastLoadOk) {
        if (why)
            *why = QStringLiteral("they were not read from the server");
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_node file = doc.append_child("qiv");
    WriteUserPermissionsElement(file);
    WriteBackUnreadElements(QString::fromLatin1(PermissionsFile), file);
    return SaveSettingsFile(QString::fromLatin1(PermissionsFile), file, why);
}

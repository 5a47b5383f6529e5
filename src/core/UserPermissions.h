#pragma once
// User permissions: per-despatcher grants of a handful of console functions,
// kept in the server file "despatchUserPermissions.xml" and loaded with the
// site settings. An administrator (a name in PrefAdminUsers) holds every
// permission.
#include "core/KeptElements.h"

#include <QList>
#include <QString>

#include <memory>

namespace pugi {
class xml_node;
}

// One permission of one user.
class TAvailableUserPermissions {
public:
    QString permissionName;
    QString caption; // shown in the preferences dialog
    bool allowed = false;
};

// One user's permission set: always every grantable permission, in order.
class TUserPermissions {
public:
    QString username;
    QList<std::shared_ptr<TAvailableUserPermissions>> permissions;
    // What its element held beside what is read (a newer console's grants,
    // attributes): the set's own, kept when it is renamed; a set made in the
    // console starts with none, whatever its name.
    TKeptEntry kept;
};

using TUserPermissionList = QList<std::shared_ptr<TUserPermissions>>;

// Every set of the file, in file order (the preferences dialog edits these).
extern TUserPermissionList UserPermissionSets;
// The sets of UserPermissionSets whose username is OperatorName (letter case
// ignored): the same objects, so an edited grant takes effect at once.
extern TUserPermissionList MyPermissionSets;

// Whether the logged-in despatcher holds the permission (letter case ignored).
bool HasPermission(const QString &permissionName);
// Empties the list and fills it with every grantable permission, not allowed;
// the client-only one is offered only on that client's site. Returns true.
bool FillAvailablePermissions(QList<std::shared_ptr<TAvailableUserPermissions>> &list);
// Reads the permission file and replaces both lists. A file that cannot be
// read leaves the lists as they were (and blocks SaveUserPermissions).
void LoadUserPermissions();
// Whether the last LoadUserPermissions read the file.
bool UserPermissionsLoaded();
// Writes UserPermissionSets to the file. Refuses (false, nothing written)
// unless the last load read the file; false as well when the server refused,
// with the reason in `why` (when given).
bool SaveUserPermissions(QString *why = nullptr);

// The parts that work on the stored element alone (load, save and tests).
// Replaces both lists from the stored "qiv" element (null gives empty lists).
void ReadUserPermissionsElement(const pugi::xml_node &file);
// Writes UserPermissionSets into an empty "qiv" element.
void WriteUserPermissionsElement(pugi::xml_node &file);

#pragma once
// Folders of the workstation that the console keeps files in. Paths use "/"
// and carry no trailing separator.
#include <QString>

// Data shared by every user of the workstation (distance grids and other local
// caches): the XDG data home, or DESPATCH_DATA_DIR when set (tests). Empty when
// the system names no such folder.
QString GetCommonAppDataFolder();
// The user's own application data (photos, browser data): the same base as
// above on this platform.
QString GetUserAppDataFolder();
// The temporary folder.
QString GetTempFolder();

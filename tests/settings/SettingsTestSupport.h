#pragma once
// Helpers shared by the settings tests: parsing XML text, snapshots of every
// setting (generated from the vocabulary table) and of every list.
#include "core/Preferences.h"

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <vector>

inline bool ParseXml(pugi::xml_document &doc, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return bool(doc.load_buffer(utf8.constData(), size_t(utf8.size())));
}

QString ReadTextFile(const QString &path);
QString DemoFile(const QString &name);

// Current value of every vocabulary entry, in table order.
std::vector<TPrefValue> ScalarSnapshot();
// Describes the value of an entry for failure messages.
QString ValueText(const TPrefValue &v);
// One line per list item (and per element-content setting) of the store.
QStringList ListSnapshot();

// Flags as a string of "1" and "0", e.g. "0110".
QString FlagsText(const QList<bool> &flags);

// Reads a settings element given as text, with the given channel sizes.
void ReadSettingsText(const QString &xml, int areas = 4, int zones = 4, int boxes = 2);
// Writes the store into a fresh document and returns the settings element.
pugi::xml_node WriteSettings(pugi::xml_document &doc, int areas = 4, int zones = 4, int boxes = 2);

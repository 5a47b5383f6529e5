#pragma once
// The display names of the mobile-device app configurations, as the site's
// screen layout lists them under its options ("ios", "iossales",
// "zenkdespatch"), and the look-ups between display name and file name.
#include <QList>
#include <QString>
#include <memory>
#include <pugixml.hpp>

class TConfig {
public:
    QString name;       // display name
    QString filename;   // configuration file name
};

using TConfigList = QList<TConfig>;

// Null until the matching loader has run.
extern std::unique_ptr<TConfigList> IosConfigList;
extern std::unique_ptr<TConfigList> IosSalesConfigList;
extern std::unique_ptr<TConfigList> ZenkDespatchConfigList;

// Each replaces its list with one entry for `first` and for each following
// sibling element (whatever the element's name), in document order.
void LoadIosConfigs(pugi::xml_node first);
void LoadIosSalesConfigs(pugi::xml_node first);
void LoadZenkDespatchConfigs(pugi::xml_node first);

// Look-ups ignore letter case and answer the first match; empty text when the
// list is not loaded or nothing matches.
QString IosConfigNameByFile(const QString &filename);
QString IosConfigFileByName(const QString &name);
QString IosSalesConfigNameByFile(const QString &filename);
QString IosSalesConfigFileByName(const QString &name);
QString ZenkDespatchConfigNameByFile(const QString &filename);
QString ZenkDespatchConfigFileByName(const QString &name);

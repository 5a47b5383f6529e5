/*
 * Keeps three separate lists of configuration names and searches them in both directions. The
 * public functions are thin wrappers that hand their own list to load, nameByFile or fileByName. A
 * list stays null until its loader runs, and the look-ups then answer empty text.
 */
#include "core/ConfigLists.h"

#include "core/XmlHelpers.h"

std::unique_ptr<TConfigList> IosConfigList;
std::unique_ptr<TConfigList> IosSalesConfigList;
std::unique_ptr<TConfigList> ZenkDespatchConfigList;

namespace {

void load(std::unique_ptr<TConfigList> &list, pugi::xml_node first)
{
    // Filled aside and moved in at the end, which frees the old list; pointers to its entries must
    // not be kept across a load.
    auto fresh = std::make_unique<TConfigList>();
    // An empty `first` ends the loop at once and leaves an empty list, not a null one.
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        // Comments and text between the elements are siblings too and must not become entries.
        if (n.type() != pugi::node_element)
            continue;
        TConfig c;
        c.name = GetAttrText(n, "name");
        c.filename = GetAttrText(n, "filename");
        fresh->append(c);
    }
    list = std::move(fresh);
}

QString nameByFile(const std::unique_ptr<TConfigList> &list, const QString &filename)
{
    if (list)
        for (const TConfig &c : *list)
            if (c.filename.compare(filename, Qt::CaseInsensitive) == 0)
                return c.name;
    return QString();
}

QString fileByName(const std::unique_ptr<TConfigList> &list, const QString &name)
{
    if (list)
        for (const TConfig &c : *list)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c.filename;
    return QString();
}

} // namespace

void LoadIosConfigs(pugi::xml_node first) { load(IosConfigList, first); }
void LoadIosSalesConfigs(pugi::xml_node first) { load(IosSalesConfigList, first); }
void LoadZenkDespatchConfigs(pugi::xml_node first) { load(ZenkDespatchConfigList, first); }

QString IosConfigNameByFile(const QString &filename) { return nameByFile(IosConfigList, filename); }
QString IosConfigFileByName(const QString &name) { return fileByName(IosConfigList, name); }
QString IosSalesConfigNameByFile(const QString &filename) { return nameByFile(IosSalesConfigList, filename); }
QString IosSalesConfigFileByName(const QString &name) { return fileByName(IosSalesConfigList, name); }
QString ZenkDespatchConfigNameByFile(const QString &filename)
{
    return nameByFile(ZenkDespatchConfigList, filename);
}
QString ZenkDespatchConfigFileByName(const QString &name) { return fileByName(ZenkDespatchConfigList, name); }

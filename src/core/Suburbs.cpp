#include "core/Suburbs.h"

#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "platform/Cp1252.h"

#include <QCollator>
#include <QLocale>
#include <QStringBuilder>

#include <algorithm>
#include <iterator>
#include <vector>
#include <strings.h>

TSuburbTable SuburbTable;
std::array<QList<TSuburbPtr>, SuburbCompanyCount> CompanySuburbs;
std::array<TStringObjectList<TSuburb>, SuburbCompanyCount> SuburbIndex;
std::unique_ptr<QList<TSuburbPtr>> SuburbList;

namespace {

// Locale-aware order that ignores letter case, used by the suburb index.
const QCollator &IndexCollator()
{
    static const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int CompareIndexText(const QString &a, const QString &b)
{
    return IndexCollator().compare(a, b);
}

TStringObjectList<TSuburb> NewIndex()
{
    return TStringObjectList<TSuburb>(CompareIndexText);
}

// Ordinal comparison with only the letters a to z folded to capitals.
int CompareFolded(const QString &a, const QString &b)
{
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The UTF-16 unit of each Windows-1252 byte, so that stored suburb texts
// compare exactly as their QString forms do, without making them.
const std::array<char16_t, 256> &Cp1252Units()
{
    static const std::array<char16_t, 256> units = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = FromCp1252(all);
        std::array<char16_t, 256> out{};
        for (int i = 0; i < 256 && i < text.size(); ++i)
            out[size_t(i)] = text.at(i).unicode();
        return out;
    }();
    return units;
}

template <int N>
int CompareFolded(const TSuburbText<N> &a, const TSuburbText<N> &b)
{
    const std::array<char16_t, 256> &units = Cp1252Units();
    const qsizetype n = std::min(a.length(), b.length());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = units[static_cast<unsigned char>(a.data()[i])];
        char16_t y = units[static_cast<unsigned char>(b.data()[i])];
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.length() == b.length())
        return 0;
    return a.length() < b.length() ? -1 : 1;
}

bool ValidCompany(int company) { return company >= 0 && company < SuburbCompanyCount; }

} // namespace

TSuburb::TSuburb(const pugi::xml_node &xml)
{
    code = GetAttrInt(xml, "code");
    use = GetAttrInt(xml, "uses");
    name = GetAttrText(xml, "name");
    abbrev = GetAttrText(xml, "abbrev");
    postcode = GetAttrInt(xml, "postcode");
    zone = GetAttrInt(xml, "zone");
    comp = GetAttrInt(xml, "siteid");
    slat = GetAttrFloat(xml, "lat");
    slong = GetAttrFloat(xml, "long");
}

void InitSuburbTable()
{
    for (int c = 0; c < SuburbCompanyCount; ++c) {
        CompanySuburbs[c].clear();
        SuburbIndex[c] = NewIndex();
        for (auto &slot : SuburbTable[c])
            slot.reset();
    }
}

void StoreSuburb(int company, const TSuburbPtr &suburb)
{
    if (!suburb || suburb->code < 1 || suburb->code > MaxSuburbCode)
        return;
    if (company < -1 || company >= SuburbCompanyCount)
        return;
    if (company < 0)
        company = 0;
    SuburbTable[company][suburb->code] = suburb;
}

int LoadSuburbElements(int company, const pugi::xml_node &root)
{
    // Every suburb is read once; the table's object is a copy of the listed
    // one, so the two share their texts.
    std::vector<TSuburbPtr> listed;
    listed.reserve(size_t(std::distance(root.begin(), root.end())));
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || strcasecmp(e.name(), "suburb") != 0)
            continue;
        auto suburb = std::make_shared<TSuburb>(e);
        if (suburb->name.trimmed().isEmpty())
            continue;
        StoreSuburb(company, std::make_shared<TSuburb>(*suburb));
        listed.push_back(std::move(suburb));
    }
    if (!ValidCompany(company) || !SuburbIndex[company].isEmpty() || !SuburbIndex[company].sorted()) {
        for (const TSuburbPtr &suburb : listed)
            AddSuburbToIndex(company, suburb);
        return int(listed.size());
    }

    // An empty index is filled in one pass: each entry text is turned into its
    // collation key once and the keys are sorted. The keys may still tell
    // apart texts the index holds as equal (letter case), so neighbours are
    // compared once more: of equal texts only the first in reply order is
    // indexed. The entries then go in already in order.
    QList<TSuburbPtr> &list = CompanySuburbs[company];
    list.reserve(list.size() + qsizetype(listed.size()));
    struct Keyed {
        QCollatorSortKey key;
        qsizetype at;
    };
    std::vector<Keyed> keys;
    keys.reserve(listed.size());
    QList<TStringObjectList<TSuburb>::Item> items;
    items.reserve(qsizetype(listed.size()));
    const QCollator &collator = IndexCollator();
    for (const TSuburbPtr &suburb : listed) {
        list.append(suburb);
        QString text = SuburbIndexText(*suburb);
        // The key of the folded text: not every collation back end folds
        // letter case in its keys as it does in its comparisons.
        keys.push_back(Keyed{collator.sortKey(text.toCaseFolded()), items.size()});
        items.append({std::move(text), suburb});
    }
    std::sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.at < b.at;
    });
    QList<TStringObjectList<TSuburb>::Item> ordered;
    ordered.reserve(items.size());
    qsizetype kept = -1;  // position in `items` of the last entry kept
    for (const Keyed &k : keys) {
        if (kept >= 0 && collator.compare(ordered.last().text, items[k.at].text) == 0) {
            if (k.at < kept) {
                ordered.last() = std::move(items[k.at]);
                kept = k.at;
            }
            continue;
        }
        ordered.append(std::move(items[k.at]));
        kept = k.at;
    }
    items.clear();
    SuburbIndex[company].appendInOrder(std::move(ordered));
    return int(listed.size());
}

QString SuburbIndexText(const TSuburb &suburb)
{
    if (UsaSettings)
        return suburb.name.str() % QLatin1Char(' ') % suburb.abbrev.str();
    if (suburb.postcode != 0)
        return suburb.name.str() % QLatin1Char(' ') % QString::number(suburb.postcode);
    return suburb.name.str();
}

void AddSuburbToIndex(int company, const TSuburbPtr &suburb)
{
    if (!suburb || !ValidCompany(company))
        return;
    CompanySuburbs[company].append(suburb);
    TStringObjectList<TSuburb> &index = SuburbIndex[company];
    if (!index.sorted())
        index = NewIndex();
    index.add(SuburbIndexText(*suburb), suburb);
}

TSuburbPtr GetSuburb(int company, int code)
{
    if (code < 1 || code > MaxSuburbCode || company >= SuburbCompanyCount)
        return nullptr;
    if (company < 0)
        company = 0;
    return SuburbTable[company][code];
}

QString GetSuburbAbbrev(int company, int code)
{
    const TSuburbPtr s = GetSuburb(company, code);
    return s ? s->abbrev.str() : QString();
}

QString GetSuburbAbbreviation(int company, int code)
{
    return GetSuburbAbbrev(company, code);
}

QString GetSuburbNamePostcode(int company, int code)
{
    const TSuburbPtr s = GetSuburb(company, code);
    if (!s)
        return QString();
    if (UsaSettings)
        return s->abbrev.str();
    if (s->postcode == 0)
        return s->name.trimmed();
    return s->name.trimmed() + ' ' + QStringLiteral("%1").arg(s->postcode, 4, 10, QChar('0'));
}

QString GetSuburbPostcodeText(int company, int code)
{
    const TSuburbPtr s = GetSuburb(company, code);
    if (!s)
        return QString();
    if (UsaSettings)
        return s->abbrev.str();
    if (s->postcode == 0)
        return QString();
    return QString::number(s->postcode);
}

QString PostcodeToState(int postcode)
{
    if (postcode <= 0)
        return QString();
    if (postcode >= 200 && postcode <= 299)
        return QStringLiteral("ACT");
    if (postcode <= 999)
        return QStringLiteral("NT");
    if (postcode <= 1999)
        return QString();
    if ((postcode >= 2600 && postcode <= 2619) || (postcode >= 2900 && postcode <= 2920))
        return QStringLiteral("ACT");
    if (postcode <= 2999)
        return QStringLiteral("NSW");
    if (postcode <= 3999)
        return QStringLiteral("VIC");
    if (postcode <= 4999)
        return QStringLiteral("QLD");
    if (postcode <= 5999)
        return QStringLiteral("SA");
    if (postcode <= 6999)
        return QStringLiteral("WA");
    if (postcode <= 7999)
        return QStringLiteral("TAS");
    return QString();
}

void FillSuburbList(int company, bool allSites)
{
    if (!SuburbList)
        SuburbList = std::make_unique<QList<TSuburbPtr>>();
    SuburbList->clear();
    if (!ValidCompany(company))
        return;
    for (const TSuburbPtr &s : CompanySuburbs[company])
        if (allSites || s->comp == 0)
            SuburbList->append(s);
}

void SortSuburbs(int company, int mode)
{
    std::function<bool(const TSuburbPtr &, const TSuburbPtr &)> less;
    if (mode == 1 && UsaSettings)
        less = [](const TSuburbPtr &a, const TSuburbPtr &b) { return CompareFolded(a->abbrev, b->abbrev) < 0; };
    else if (mode == 1)
        less = [](const TSuburbPtr &a, const TSuburbPtr &b) { return a->postcode < b->postcode; };
    else
        less = [](const TSuburbPtr &a, const TSuburbPtr &b) {
            const int c = CompareFolded(a->name, b->name);
            return c != 0 ? c < 0 : CompareFolded(a->abbrev, b->abbrev) < 0;
        };
    if (ValidCompany(company))
        std::sort(CompanySuburbs[company].begin(), CompanySuburbs[company].end(), less);
    // Every caller fills the shared list first; without it there is nothing
    // more to order.
    if (SuburbList)
        std::sort(SuburbList->begin(), SuburbList->end(), less);
}

TSuburbPtr FindSuburbByAbbrev(const QString &abbrev)
{
    if (!SuburbList)
        return nullptr;
    for (const TSuburbPtr &s : *SuburbList) {
        const int c = CompareFolded(s->abbrev, abbrev);
        if (c < 0)
            continue;
        return c == 0 ? s : nullptr;
    }
    return nullptr;
}

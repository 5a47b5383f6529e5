#include "core/Suburbs.h"

#include "core/Globals.h"
#include "core/TextHelpers.h"
#include "core/XmlHelpers.h"
#include "platform/Cp1252.h"

#include <QCollator>
#include <QtEndian>
#include <QLocale>
#include <QStringBuilder>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>
#include <strings.h>

TSuburbTable SuburbTable;
std::array<QList<TSuburbPtr>, SuburbCompanyCount> CompanySuburbs;
std::array<TSuburbIndex, SuburbCompanyCount> SuburbIndex;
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
    return CompareFoldedUnits(
        a.length(), b.length(), [&](qsizetype i) { return units[static_cast<unsigned char>(a.data()[i])]; },
        [&](qsizetype i) { return units[static_cast<unsigned char>(b.data()[i])]; });
}

bool ValidCompany(int company) { return company >= 0 && company < SuburbCompanyCount; }

// Whether an attribute's name is the given one; compared in line, a
// character at a time.
template <size_t N>
bool NameIs(const char *name, const char (&expected)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name[i] != expected[i])
            return false;
    return true;
}

} // namespace

TSuburb::TSuburb(const pugi::xml_node &xml)
{
    // The attributes are walked once; of two with the same name the first
    // counts, as a look-up by name finds it.
    enum : unsigned { kCode = 1, kUses = 2, kName = 4, kAbbrev = 8, kPostcode = 16, kZone = 32, kSite = 64,
                      kLat = 128, kLong = 256 };
    unsigned seen = 0;
    auto first = [&seen](unsigned bit) {
        if (seen & bit)
            return false;
        seen |= bit;
        return true;
    };
    for (pugi::xml_attribute a = xml.first_attribute(); a; a = a.next_attribute()) {
        const char *n = a.name();
        switch (n[0]) {
        case 'c':
            if (NameIs(n, "code") && first(kCode))
                code = GetAttrInt(a);
            break;
        case 'u':
            if (NameIs(n, "uses") && first(kUses))
                use = GetAttrInt(a);
            break;
        case 'n':
            if (NameIs(n, "name") && first(kName))
                name.assignUtf8(a.value());
            break;
        case 'a':
            if (NameIs(n, "abbrev") && first(kAbbrev))
                abbrev.assignUtf8(a.value());
            break;
        case 'p':
            if (NameIs(n, "postcode") && first(kPostcode))
                postcode = GetAttrInt(a);
            break;
        case 'z':
            if (NameIs(n, "zone") && first(kZone))
                zone = GetAttrInt(a);
            break;
        case 's':
            if (NameIs(n, "siteid") && first(kSite))
                comp = GetAttrInt(a);
            break;
        case 'l':
            if (NameIs(n, "lat") && first(kLat))
                slat = GetAttrFloat(a);
            else if (NameIs(n, "long") && first(kLong))
                slong = GetAttrFloat(a);
            break;
        default:
            break;
        }
    }
}

void InitSuburbTable()
{
    for (int c = 0; c < SuburbCompanyCount; ++c) {
        CompanySuburbs[c].clear();
        SuburbIndex[c].clear();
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
    // one. The objects of one reply are made in blocks that they all share:
    // the blocks live while any of them is held.
    constexpr size_t BlockSize = 512;
    using Blocks = std::vector<std::unique_ptr<TSuburb[]>>;
    auto blocks = std::make_shared<Blocks>();
    // The listed objects and the table's are kept in blocks of their own, so
    // that the index, which reads the listed ones, walks them side by side.
    struct Cursor {
        TSuburb *next = nullptr;
        TSuburb *end = nullptr;
    } listedAt, tableAt;
    auto make = [&blocks](Cursor &at) -> TSuburb & {
        if (at.next == at.end) {
            blocks->push_back(std::make_unique<TSuburb[]>(BlockSize));
            at.next = blocks->back().get();
            at.end = at.next + BlockSize;
        }
        return *at.next++;
    };
    std::vector<TSuburbPtr> listed;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || strcasecmp(e.name(), "suburb") != 0)
            continue;
        TSuburb &suburb = make(listedAt);
        suburb = TSuburb(e);
        if (suburb.name.isBlank()) {
            --listedAt.next;
            continue;
        }
        listed.emplace_back(blocks, &suburb);
        TSuburb &copy = make(tableAt);
        copy = suburb;
        StoreSuburb(company, TSuburbPtr(blocks, &copy));
    }
    if (!ValidCompany(company))
        return int(listed.size());
    QList<TSuburbPtr> &list = CompanySuburbs[company];
    list.reserve(list.size() + qsizetype(listed.size()));
    for (const TSuburbPtr &suburb : listed)
        list.append(suburb);
    SuburbIndex[company].addAll(listed);
    return int(listed.size());
}

namespace {

// The index entry text in either form, made in one go from the stored
// bytes: the name, then a blank and the abbreviation (usa) or the postcode.
QString IndexText(const TSuburb &suburb, bool usa)
{
    char digits[16];
    const char *tail = nullptr;
    qsizetype tailSize = 0;
    if (usa) {
        tail = suburb.abbrev.data();
        tailSize = suburb.abbrev.length();
    } else if (suburb.postcode != 0) {
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, suburb.postcode);
        tail = digits;
        tailSize = end - digits;
    }
    const bool withTail = tail != nullptr;
    const qsizetype nameSize = suburb.name.length();
    QString out(nameSize + (withTail ? 1 + tailSize : 0), Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    const std::array<char16_t, 256> &units = Cp1252Units();
    for (qsizetype i = 0; i < nameSize; ++i)
        *d++ = units[static_cast<unsigned char>(suburb.name.data()[i])];
    if (withTail) {
        *d++ = u' ';
        for (qsizetype i = 0; i < tailSize; ++i)
            *d++ = units[static_cast<unsigned char>(tail[i])];
    }
    return out;
}

} // namespace

QString SuburbIndexText(const TSuburb &suburb)
{
    return IndexText(suburb, UsaSettings);
}

void AddSuburbToIndex(int company, const TSuburbPtr &suburb)
{
    if (!suburb || !ValidCompany(company))
        return;
    CompanySuburbs[company].append(suburb);
    SuburbIndex[company].add(suburb);
}

// ---- TSuburbIndex ----

QString TSuburbIndex::EntryText(const Entry &e)
{
    return IndexText(*e.suburb, e.usa);
}

QString TSuburbIndex::text(int i) const
{
    return EntryText(m_entries.at(size_t(i)));
}

size_t TSuburbIndex::place(const QString &text, bool *found) const
{
    // The first entry that does not sort before the text.
    const auto at = std::partition_point(m_entries.begin(), m_entries.end(), [&text](const Entry &e) {
        return CompareIndexText(EntryText(e), text) < 0;
    });
    *found = at != m_entries.end() && CompareIndexText(EntryText(*at), text) == 0;
    return size_t(at - m_entries.begin());
}

int TSuburbIndex::indexOf(const QString &text) const
{
    bool found = false;
    const size_t at = place(text, &found);
    return found ? int(at) : -1;
}

TSuburbPtr TSuburbIndex::find(const QString &text) const
{
    const int i = indexOf(text);
    return i < 0 ? TSuburbPtr() : m_entries[size_t(i)].suburb;
}

QStringList TSuburbIndex::texts() const
{
    QStringList out;
    out.reserve(count());
    for (const Entry &e : m_entries)
        out << EntryText(e);
    return out;
}

bool TSuburbIndex::add(const TSuburbPtr &suburb)
{
    if (!suburb)
        return false;
    const Entry entry{suburb, UsaSettings};
    bool found = false;
    const size_t at = place(EntryText(entry), &found);
    if (found)
        return false;
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(at), entry);
    return true;
}

namespace {

// Entry texts run to at most 30 name characters, a blank and an 11-character
// tail.
constexpr int MaxTextUnits = decltype(TSuburb::name)::Width + 1 + 11;
// The width of a place key (see OrderByPlaces): room for any entry text.
constexpr int PlaceKeyWidth = 48;
static_assert(MaxTextUnits <= PlaceKeyWidth);

// Calls put(byte) for each Windows-1252 byte of the entry text.
template <class Put>
void ForEachTextByte(const TSuburb &suburb, bool usa, Put put)
{
    for (qsizetype i = 0; i < suburb.name.length(); ++i)
        put(static_cast<unsigned char>(suburb.name.data()[i]));
    if (usa) {
        put(static_cast<unsigned char>(' '));
        for (qsizetype i = 0; i < suburb.abbrev.length(); ++i)
            put(static_cast<unsigned char>(suburb.abbrev.data()[i]));
    } else if (suburb.postcode != 0) {
        char digits[16];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, suburb.postcode);
        put(static_cast<unsigned char>(' '));
        for (const char *p = digits; p < end; ++p)
            put(static_cast<unsigned char>(*p));
    }
}

// The place of each Windows-1252 character, folded to one case (as
// toCaseFolded folds it), in the index collator's order of the single folded
// characters, from 1; characters the collator holds equal share a place.
// All 0 (no places) when a character folds to more than one unit or there
// are more than 255 places.
const std::array<unsigned char, 256> &CharacterPlaces()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> out{};
        const std::array<char16_t, 256> &units = Cp1252Units();
        std::array<char16_t, 256> folded{};
        for (size_t b = 0; b < 256; ++b) {
            const QString f = QString(QChar(units[b])).toCaseFolded();
            if (f.size() != 1)
                return out;
            folded[b] = f.at(0).unicode();
        }
        std::array<char16_t, 256> sorted = folded;
        std::sort(sorted.begin(), sorted.end());
        const auto last = std::unique(sorted.begin(), sorted.end());
        const QCollator &collator = IndexCollator();
        auto order = [&collator](char16_t a, char16_t b) {
            return collator.compare(QStringView(&a, 1), QStringView(&b, 1));
        };
        std::stable_sort(sorted.begin(), last, [&order](char16_t a, char16_t b) { return order(a, b) < 0; });
        std::array<unsigned char, 256> placeOf{}; // by position in sorted
        int place = 0;
        for (auto it = sorted.begin(); it != last; ++it) {
            if (it == sorted.begin() || order(it[-1], *it) != 0)
                ++place;
            if (place > 255)
                return out;
            placeOf[size_t(it - sorted.begin())] = static_cast<unsigned char>(place);
        }
        for (size_t b = 0; b < 256; ++b)
            out[b] = placeOf[size_t(std::find(sorted.begin(), last, folded[b]) - sorted.begin())];
        return out;
    }();
    return table;
}

// The entry text into out (room for MaxTextUnits); gives its length.
qsizetype WriteIndexText(const TSuburb &suburb, bool usa, char16_t *out)
{
    char16_t *d = out;
    const std::array<char16_t, 256> &units = Cp1252Units();
    ForEachTextByte(suburb, usa, [&](unsigned char b) { *d++ = units[b]; });
    return d - out;
}

// The positions of the suburbs in the order of the collation keys of their
// folded entry texts, equal keys in their given order: the collator's key of
// every text, sorted.
std::vector<quint32> OrderByCollationKeys(const std::vector<TSuburbPtr> &suburbs, bool usa)
{
    // The key of the folded text: not every collation back end folds letter
    // case in its keys as it does in its comparisons.
    struct Keyed {
        QCollatorSortKey key;
        quint32 at;
    };
    std::vector<Keyed> keys;
    keys.reserve(suburbs.size());
    const QCollator &collator = IndexCollator();
    for (const TSuburbPtr &suburb : suburbs)
        keys.push_back(Keyed{collator.sortKey(IndexText(*suburb, usa).toCaseFolded()), quint32(keys.size())});
    std::sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.at < b.at;
    });
    std::vector<quint32> order;
    order.reserve(keys.size());
    for (const Keyed &k : keys)
        order.push_back(k.at);
    return order;
}

// The index order found without collation keys, when it can be: each folded
// text is written as the places of its units (see CharacterPlaces), which
// sort as plain bytes, equal places in the given order. For texts whose
// characters each weigh alone (plain letters, digits, blanks and
// punctuation) that is the collator's order; the collator then confirms it
// on the entry texts pair by pair along the sorted list, which proves it for
// the whole list, and with it that the texts it holds equal are exactly
// those of equal places. Gives the positions in that order, each marked
// when its text equals the one before; empty when a text is too long for a
// key or a pair is out of the collator's order (accented letters under most
// locales): the caller then sorts by collation keys.
std::vector<quint32> OrderByPlaces(const std::vector<TSuburbPtr> &suburbs, bool usa, std::vector<char> *sameAsBefore)
{
    const std::array<unsigned char, 256> &places = CharacterPlaces();
    if (places[static_cast<unsigned char>('a')] == 0)
        return {};
    // A key is kept as words whose numeric order is the order of its bytes;
    // the sort moves the first two words and the position, and reads the
    // rest only on a tie.
    constexpr int Words = PlaceKeyWidth / 8;
    struct Placed {
        quint64 head[2];
        quint32 at;
        const TSuburb *suburb;
    };
    std::vector<std::array<quint64, Words>> keys(suburbs.size());
    std::vector<Placed> placed(suburbs.size());
    for (size_t i = 0; i < suburbs.size(); ++i) {
        unsigned char bytes[PlaceKeyWidth] = {};
        int n = 0;
        ForEachTextByte(*suburbs[i], usa, [&](unsigned char b) {
            if (n < PlaceKeyWidth)
                bytes[n++] = places[b];
        });
        for (int w = 0; w < Words; ++w)
            keys[i][size_t(w)] = qFromBigEndian<quint64>(bytes + 8 * w);
        placed[i] = Placed{{keys[i][0], keys[i][1]}, quint32(i), suburbs[i].get()};
    }
    auto compareKeys = [&keys](const Placed &a, const Placed &b) {
        for (int w = 0; w < 2; ++w)
            if (a.head[w] != b.head[w])
                return a.head[w] < b.head[w] ? -1 : 1;
        const auto &ka = keys[a.at];
        const auto &kb = keys[b.at];
        for (size_t w = 2; w < Words; ++w)
            if (ka[w] != kb[w])
                return ka[w] < kb[w] ? -1 : 1;
        return 0;
    };
    std::sort(placed.begin(), placed.end(), [&compareKeys](const Placed &a, const Placed &b) {
        const int c = compareKeys(a, b);
        return c != 0 ? c < 0 : a.at < b.at;
    });
    // Sorted lists are those whose neighbours are in order: each pair must
    // compare as its keys do (equal keys equal, else the first before).
    const QCollator &collator = IndexCollator();
    char16_t bufferA[MaxTextUnits], bufferB[MaxTextUnits];
    char16_t *previous = bufferA, *current = bufferB;
    qsizetype previousSize = 0;
    std::vector<quint32> order;
    order.reserve(placed.size());
    sameAsBefore->assign(placed.size(), 0);
    constexpr size_t Ahead = 8; // suburbs are read in the sorted order: fetched ahead
    for (size_t i = 0; i < placed.size(); ++i) {
        if (i + Ahead < placed.size())
            __builtin_prefetch(placed[i + Ahead].suburb);
        const qsizetype size = WriteIndexText(*placed[i].suburb, usa, current);
        if (i > 0) {
            const int c = collator.compare(QStringView(previous, previousSize), QStringView(current, size));
            const bool sameKey = compareKeys(placed[i - 1], placed[i]) == 0;
            if (sameKey ? c != 0 : c >= 0)
                return {};
            (*sameAsBefore)[i] = sameKey;
        }
        order.push_back(placed[i].at);
        std::swap(previous, current);
        previousSize = size;
    }
    return order;
}

} // namespace

void TSuburbIndex::addAll(const std::vector<TSuburbPtr> &suburbs)
{
    if (!m_entries.empty()) {
        for (const TSuburbPtr &suburb : suburbs)
            add(suburb);
        return;
    }
    // An empty index is filled in one pass: the texts are put in order once,
    // and of equal texts only the first in the given order is indexed.
    const bool usa = UsaSettings;
    m_entries.reserve(suburbs.size());
    std::vector<char> sameAsBefore;
    const std::vector<quint32> placed = OrderByPlaces(suburbs, usa, &sameAsBefore);
    if (placed.size() == suburbs.size()) {
        // Equal texts stand together in their given order: the first of
        // each run is indexed.
        for (size_t i = 0; i < placed.size(); ++i)
            if (!sameAsBefore[i])
                m_entries.push_back(Entry{suburbs[placed[i]], usa});
        m_entries.shrink_to_fit();
        return;
    }
    // The key order may still tell apart texts the index holds as equal
    // (letter case), so neighbours are compared once more.
    const std::vector<quint32> order = OrderByCollationKeys(suburbs, usa);
    const QCollator &collator = IndexCollator();
    char16_t bufferA[MaxTextUnits], bufferB[MaxTextUnits];
    char16_t *keptText = bufferA, *text = bufferB;
    qsizetype keptSize = 0;
    quint32 kept = 0; // position in `suburbs` of the last entry kept
    for (const quint32 at : order) {
        const qsizetype size = WriteIndexText(*suburbs[at], usa, text);
        if (!m_entries.empty()
            && collator.compare(QStringView(keptText, keptSize), QStringView(text, size)) == 0) {
            if (at < kept) {
                m_entries.back().suburb = suburbs[at];
                kept = at;
                std::swap(keptText, text);
                keptSize = size;
            }
            continue;
        }
        m_entries.push_back(Entry{suburbs[at], usa});
        kept = at;
        std::swap(keptText, text);
        keptSize = size;
    }
    m_entries.shrink_to_fit();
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
    QList<TSuburbPtr> &list = *SuburbList;
    if (!ValidCompany(company)) {
        list.clear();
        return;
    }
    // Refilled in place: an entry that already holds its suburb stays as it
    // is (a shared pointer given its own value touches no count), so the
    // pop-up opened again over an unchanged table costs a walk and no more.
    qsizetype n = 0;
    for (const TSuburbPtr &s : CompanySuburbs[company]) {
        if (!allSites && s->comp != 0)
            continue;
        if (n < list.size())
            list[n] = s;
        else
            list.append(s);
        ++n;
    }
    list.resize(n);
}

int CompareNameStart(const TSuburb &suburb, const QString &text)
{
    const std::array<char16_t, 256> &units = Cp1252Units();
    const char *name = suburb.name.data();
    const qsizetype len = text.size();
    return CompareFoldedUnits(
        std::min(suburb.name.length(), len), len,
        [&](qsizetype i) { return units[static_cast<unsigned char>(name[i])]; },
        [&](qsizetype i) { return text.at(i).unicode(); });
}

namespace {

// The rank of each Windows-1252 byte in the order CompareFolded gives (its
// UTF-16 unit, a..z as capitals), from 1: equal ranks for bytes that compare
// equal. A text of ranks, zero-padded to its field's width, then orders by a
// plain byte comparison exactly as CompareFolded orders the texts (a shorter
// text that is a prefix sorts first, as 0 is below every rank).
const std::array<unsigned char, 256> &FoldedRanks()
{
    static const std::array<unsigned char, 256> ranks = [] {
        const std::array<char16_t, 256> &units = Cp1252Units();
        std::array<char16_t, 256> folded{};
        for (size_t i = 0; i < 256; ++i) {
            char16_t u = units[i];
            if (u >= u'a' && u <= u'z')
                u = char16_t(u - 32);
            folded[i] = u;
        }
        std::array<char16_t, 256> sorted = folded;
        std::sort(sorted.begin(), sorted.end());
        const auto last = std::unique(sorted.begin(), sorted.end());
        std::array<unsigned char, 256> out{};
        for (size_t i = 0; i < 256; ++i)
            out[i] = static_cast<unsigned char>(1 + (std::lower_bound(sorted.begin(), last, folded[i]) - sorted.begin()));
        return out;
    }();
    return ranks;
}

template <int N>
void PutRanks(const TSuburbText<N> &text, unsigned char *to)
{
    const std::array<unsigned char, 256> &ranks = FoldedRanks();
    const qsizetype n = text.length();
    for (qsizetype i = 0; i < n; ++i)
        to[i] = ranks[static_cast<unsigned char>(text.data()[i])];
    std::memset(to + n, 0, size_t(N - n));
}

// A list sorted by a key worked out once per suburb, stable (suburbs of equal
// keys keep their order): keys and positions are sorted together, then the
// suburbs are moved into that order. Gives the old position of each suburb in
// the new order.
template <class Key, class MakeKey>
std::vector<quint32> SortByKey(QList<TSuburbPtr> &list, MakeKey makeKey)
{
    struct Keyed {
        Key key;
        quint32 at;
    };
    const size_t n = size_t(list.size());
    std::vector<Keyed> keyed(n);
    for (size_t i = 0; i < n; ++i) {
        makeKey(*list.at(qsizetype(i)), keyed[i].key);
        keyed[i].at = quint32(i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<TSuburbPtr> sorted;
    sorted.reserve(list.size());
    std::vector<quint32> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = keyed[i].at;
        sorted.append(std::move(list[qsizetype(keyed[i].at)]));
    }
    list = std::move(sorted);
    return order;
}

// Ranks of a text from position `from` on against another's, each padded
// with zeros to `width`: < 0, 0, > 0.
template <int N>
int CompareRanksFrom(const TSuburbText<N> &a, const TSuburbText<N> &b, qsizetype from)
{
    const std::array<unsigned char, 256> &ranks = FoldedRanks();
    const qsizetype end = std::max(a.length(), b.length());
    for (qsizetype i = from; i < end; ++i) {
        const unsigned x = i < a.length() ? ranks[static_cast<unsigned char>(a.data()[i])] : 0;
        const unsigned y = i < b.length() ? ranks[static_cast<unsigned char>(b.data()[i])] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The name order (the name's ranks zero-padded to its width, then the
// abbreviation's), stable. The sort moves small records holding the first
// sixteen ranks of the name as two numbers; only names that agree that far
// are compared further, from the stored texts. Gives the old position of
// each suburb in the new order.
std::vector<quint32> SortByName(QList<TSuburbPtr> &list)
{
    constexpr qsizetype Lead = 16;
    struct Record {
        quint64 hi, lo;  // ranks 0..7 and 8..15, the first in the top byte
        quint32 at;
    };
    const std::array<unsigned char, 256> &ranks = FoldedRanks();
    const size_t n = size_t(list.size());
    std::vector<const TSuburb *> suburbs(n);
    std::vector<Record> records(n);
    for (size_t i = 0; i < n; ++i) {
        const TSuburb &s = *list.at(qsizetype(i));
        suburbs[i] = &s;
        unsigned char lead[Lead] = {};
        const qsizetype len = std::min(s.name.length(), Lead);
        for (qsizetype k = 0; k < len; ++k)
            lead[k] = ranks[static_cast<unsigned char>(s.name.data()[k])];
        quint64 hi = 0, lo = 0;
        for (int k = 0; k < 8; ++k) {
            hi = hi << 8 | lead[k];
            lo = lo << 8 | lead[k + 8];
        }
        records[i] = Record{hi, lo, quint32(i)};
    }
    std::sort(records.begin(), records.end(), [&suburbs](const Record &a, const Record &b) {
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.lo != b.lo)
            return a.lo < b.lo;
        const TSuburb &x = *suburbs[a.at], &y = *suburbs[b.at];
        int c = CompareRanksFrom(x.name, y.name, Lead);
        if (c == 0)
            c = CompareRanksFrom(x.abbrev, y.abbrev, 0);
        return c != 0 ? c < 0 : a.at < b.at;  // equal keys keep their order
    });
    QList<TSuburbPtr> sorted;
    sorted.reserve(list.size());
    std::vector<quint32> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = records[i].at;
        sorted.append(std::move(list[qsizetype(records[i].at)]));
    }
    list = std::move(sorted);
    return order;
}

using AbbrevKey = std::array<unsigned char, decltype(TSuburb::abbrev)::Width>;

std::vector<quint32> SortList(QList<TSuburbPtr> &list, int mode)
{
    if (mode == 1 && UsaSettings)
        return SortByKey<AbbrevKey>(list, [](const TSuburb &s, AbbrevKey &k) { PutRanks(s.abbrev, k.data()); });
    if (mode == 1)
        return SortByKey<int>(list, [](const TSuburb &s, int &k) { k = s.postcode; });
    return SortByName(list);
}

} // namespace

void SortSuburbs(int company, int mode)
{
    std::vector<const TSuburb *> before;
    std::vector<quint32> order;
    if (ValidCompany(company)) {
        before.reserve(size_t(CompanySuburbs[company].size()));
        for (const TSuburbPtr &s : CompanySuburbs[company])
            before.push_back(s.get());
        order = SortList(CompanySuburbs[company], mode);
    }
    // Every caller fills the shared list first; without it there is nothing
    // more to order.
    if (!SuburbList)
        return;
    // Filled from the company's list, the shared list is a part of it in the
    // same order: it takes the company's new order without a sort of its own
    // (the same result, as both sorts keep equal suburbs in their order).
    QList<TSuburbPtr> &shared = *SuburbList;
    std::vector<qsizetype> placeOf(before.size(), -1);
    qsizetype j = 0;
    for (size_t i = 0; i < before.size() && j < shared.size(); ++i)
        if (shared.at(j).get() == before[i])
            placeOf[i] = j++;
    if (j < shared.size() || before.empty()) {
        SortList(shared, mode);
        return;
    }
    QList<TSuburbPtr> sorted;
    sorted.reserve(shared.size());
    for (quint32 at : order)
        if (placeOf[at] >= 0)
            sorted.append(std::move(shared[placeOf[at]]));
    shared = std::move(sorted);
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

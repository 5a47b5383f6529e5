#pragma once
// The suburb table: every suburb of every company the despatcher works with,
// loaded once at log-in and then only read.
//
// Three views of the same suburbs:
//  - SuburbTable: direct look-up by company (0..15) and code (1..25000);
//  - CompanySuburbs / SuburbIndex: per company, the suburbs in a list and in
//    a locale-ordered text index (name plus postcode or abbreviation);
//  - SuburbList: one shared working list that the search pop-ups and
//    dialogs fill, sort and read by row.
// The table and the company lists hold separate objects with the same
// values. All objects are shared pointers, so no list ever frees what
// another one holds. The index keeps no text of its own: an entry's text is
// made from its suburb when asked for.
#include "core/ShortString.h"
#include "platform/Cp1252.h"
#include "core/StringObjectList.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

// A text field of a suburb record, at most N characters, cut and converted as
// TShortString does, but kept inline as Windows-1252 bytes: a suburb needs no
// allocation for its name and abbreviation. Reading it makes a QString.
template <int N>
class TSuburbText
{
public:
    TSuburbText() = default;
    TSuburbText(const QString &s) { assign(s); }
    TSuburbText(const char *s) { assign(QString::fromLatin1(s)); }
    TSuburbText &operator=(const QString &s)
    {
        assign(s);
        return *this;
    }
    // Takes an attribute's UTF-8 text, trimmed of blanks and control
    // characters, as `= GetAttrText(...)` would; plain ASCII is copied as it
    // is, anything else goes through the conversion.
    void assignUtf8(const char *s)
    {
        const char *end = s + std::strlen(s);
        while (s < end && static_cast<unsigned char>(*s) <= 32)
            ++s;
        while (end > s && static_cast<unsigned char>(end[-1]) <= 32)
            --end;
        for (const char *p = s; p < end; ++p) {
            if (static_cast<unsigned char>(*p) >= 0x7F) {
                assign(QString::fromUtf8(s, end - s));
                return;
            }
        }
        m_size = static_cast<unsigned char>(std::min<std::ptrdiff_t>(N, end - s));
        std::memcpy(m_bytes, s, m_size);
    }

    QString str() const { return FromCp1252(m_bytes, m_size); }
    const char *data() const { return m_bytes; }
    operator QString() const { return str(); }
    bool isEmpty() const { return m_size == 0; }
    // Empty or only white space (what trimmed().isEmpty() tells, without
    // making the text).
    bool isBlank() const
    {
        for (unsigned char i = 0; i < m_size; ++i) {
            const auto b = static_cast<unsigned char>(m_bytes[i]);
            if (b != ' ' && !(b >= 9 && b <= 13) && b != 0xA0)
                return false;
        }
        return true;
    }
    qsizetype length() const { return m_size; }
    QString trimmed() const { return str().trimmed(); }
    static constexpr int Width = N;

    friend bool operator==(const TSuburbText &a, const TSuburbText &b)
    {
        return a.m_size == b.m_size && std::memcmp(a.m_bytes, b.m_bytes, a.m_size) == 0;
    }
    friend bool operator==(const TSuburbText &a, const QString &b) { return a.str() == b; }
    friend bool operator==(const QString &a, const TSuburbText &b) { return a == b.str(); }

private:
    void assign(const QString &s)
    {
        const QByteArray bytes = ToCp1252(TShortString<N>::Fit(s));
        m_size = static_cast<unsigned char>(std::min<qsizetype>(N, bytes.size()));
        std::memcpy(m_bytes, bytes.constData(), m_size);
    }

    char m_bytes[N] = {};
    unsigned char m_size = 0;
};

class TSuburb {
public:
    TSuburb() = default;
    // Reads one suburb element: "code", "uses", "name", "abbrev",
    // "postcode", "zone", "siteid", "lat", "long".
    explicit TSuburb(const pugi::xml_node &xml);

    int code = 0;
    int use = 0;               // suburb whose distances this one uses
    TSuburbText<30> name;
    TSuburbText<10> abbrev;
    int postcode = 0;          // 0 = none
    int zone = 0;
    int comp = 0;              // site within the company: 0 = its own suburbs
    double slat = 0;
    double slong = 0;
};

using TSuburbPtr = std::shared_ptr<TSuburb>;

constexpr int SuburbCompanyCount = 16;
constexpr int MaxSuburbCode = 25000;

// Slot [company][code]; slot 0 of each company is never used.
using TSuburbTable = std::array<std::array<TSuburbPtr, MaxSuburbCode + 1>, SuburbCompanyCount>;

extern TSuburbTable SuburbTable;
extern std::array<QList<TSuburbPtr>, SuburbCompanyCount> CompanySuburbs;
// The text index of one company: entry text (see SuburbIndexText) to the
// object of the company list, in case-insensitive order under the user's
// locale; an entry whose text equals one already present (compared the same
// way) is not added. The entries hold the suburbs only; each text is made
// again when asked for, in the form of the settings when it was added.
class TSuburbIndex
{
public:
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QString text(int i) const;
    const TSuburbPtr &object(int i) const { return m_entries.at(size_t(i)).suburb; }
    // Position of the entry whose text compares equal, or -1.
    int indexOf(const QString &text) const;
    TSuburbPtr find(const QString &text) const;
    QStringList texts() const;
    // Adds one entry; false when its text is already present.
    bool add(const TSuburbPtr &suburb);
    // Adds the suburbs in their order, as add() one by one would.
    void addAll(const std::vector<TSuburbPtr> &suburbs);
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        TSuburbPtr suburb;
        bool usa = false; // the text names the abbreviation, not the postcode
    };
    static QString EntryText(const Entry &e);
    // Where the text belongs in the order; found tells whether an entry there
    // compares equal to it.
    size_t place(const QString &text, bool *found) const;
    std::vector<Entry> m_entries;
};

extern std::array<TSuburbIndex, SuburbCompanyCount> SuburbIndex;
// Null until the first FillSuburbList.
extern std::unique_ptr<QList<TSuburbPtr>> SuburbList;

// Empties the company lists and indexes and every table slot.
void InitSuburbTable();
// Puts the suburb into the table slot of its code (company -1 means 0).
// Codes outside 1..25000 and companies outside -1..15 are ignored.
void StoreSuburb(int company, const TSuburbPtr &suburb);
// Appends the suburb to the company's list and indexes it under its entry
// text, unless that text is already indexed. Companies outside 0..15 are
// ignored.
void AddSuburbToIndex(int company, const TSuburbPtr &suburb);
// Loads the "suburb" children (any letter case) of a suburb list reply into
// company's list and index and, as a second object, into the table; suburbs
// whose name is blank are dropped. Returns the number kept.
int LoadSuburbElements(int company, const pugi::xml_node &root);
// The index entry text of a suburb: name and abbreviation with UsaSettings,
// otherwise name and postcode (no leading zeros), or the name alone.
QString SuburbIndexText(const TSuburb &suburb);

// Null outside codes 1..25000 or for companies above 15; a negative company
// reads company 0.
TSuburbPtr GetSuburb(int company, int code);
QString GetSuburbAbbrev(int company, int code);
QString GetSuburbAbbreviation(int company, int code);
// "Name 0800" (postcode with four digits), the name alone when the postcode
// is 0, the abbreviation with UsaSettings; empty when there is no suburb.
QString GetSuburbNamePostcode(int company, int code);
// "800", empty for postcode 0, the abbreviation with UsaSettings.
QString GetSuburbPostcodeText(int company, int code);
// The Australian state or territory of a postcode, or empty.
QString PostcodeToState(int postcode);

// Refills SuburbList from the company's list in its current order: every
// suburb when allSites, else only those of site 0.
void FillSuburbList(int company, bool allSites);
// Sorts the company's list and then SuburbList: mode 1 by abbreviation (with
// UsaSettings) or postcode; any other mode by name, then abbreviation.
void SortSuburbs(int company, int mode);
// The suburb's name, cut to the length of `text`, against the text in the
// order names sort in (CompareFolded): < 0, 0, > 0. Reads the stored name in
// place (no text made).
int CompareNameStart(const TSuburb &suburb, const QString &text);
// In a SuburbList ordered by abbreviation, the entry whose abbreviation equals
// the text (ignoring case), or null.
TSuburbPtr FindSuburbByAbbrev(const QString &abbrev);

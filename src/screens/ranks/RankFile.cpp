/*
 * Holds the suburbs as two sides of one set: each one shown is either in a rank or in the
 * available list, and every move takes it from one side and puts it on the other. SetSuburbs has
 * to run before Load, because Load hands out only what is available and leaves the other numbers
 * to the listings. Save joins those kept numbers with the suburbs now in each rank. The two
 * functions at the end tie the model to the settings file and carry over the elements that are not
 * ranks.
 */
#include "screens/ranks/RankFile.h"

#include "core/Preferences.h"
#include "core/UnreadFileGuard.h"
#include "core/TextHelpers.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

bool ByName(const TSuburbPtr &a, const TSuburbPtr &b)
{
    const int c = QString::compare(a->name, b->name, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    // The code settles equal names, so their order does not depend on the order they came in.
    return a->code < b->code;
}

bool ByPostcode(const TSuburbPtr &a, const TSuburbPtr &b)
{
    if (a->postcode != b->postcode)
        return a->postcode < b->postcode;
    return ByName(a, b);
}

} // namespace

void TRankFile::SetSuburbs(const QList<TSuburbPtr> &suburbs)
{
    // Null entries are dropped here because the comparisons and the later loops dereference each
    // pointer without a test.
    available.clear();
    for (const TSuburbPtr &s : suburbs)
        if (s)
            available.append(s);
    std::stable_sort(available.begin(), available.end(), ByName);
}

void TRankFile::SortAvailable()
{
    std::stable_sort(available.begin(), available.end(), availableByPostcode ? ByPostcode : ByName);
}

// Built on the first call and kept while the program runs, which lets LoadRankFile hand out its
// address.
const TKeptElements::TReading &TRankFile::RankReading()
{
    // The code is the rank's place, written again at each save; the text,
    // not changed, goes back as it was read.
    static const TKeptElements::TReading reading = [] {
        TKeptElements::TReading r = TKeptElements::TypedAttributes(
            {{"code", TKeptElements::TValue::Number}, {"name", TKeptElements::TValue::Text}}, true);
        r.name = "area";
        // Passes the element's text through the same parsing and formatting that Save uses, so
        // "1,2,3" and "1-3" come out alike.
        r.writtenText = [](const pugi::xml_node &e) {
            return RangeText(RangeTextSuburbs(QString::fromUtf8(e.child_value()), 999999)).toStdString();
        };
        return r;
    }();
    return reading;
}

// Expects an empty ranks list. ShownIn answers with a rank's number among those read, and that
// number is used below as an index into ranks.
void TRankFile::Load(const pugi::xml_node &root)
{
    QSet<int> suburbs;
    for (const TSuburbPtr &s : available)
        suburbs.insert(s->code);
    const auto isSuburb = [&suburbs](int code) { return suburbs.contains(code); };
    listings.Clear();
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (!IsRankElement(e))
            continue;
        TRankEntry r;
        r.name = QString::fromUtf8(e.attribute("name").value());
        r.fromFile = true;
        r.keptParts = KeepEntry(e, RankReading());
        const QList<int> numbers = RangeTextSuburbs(QString::fromUtf8(e.child_value()), 999999);
        r.listedAs = listings.Read(std::vector<int>(numbers.begin(), numbers.end()), isSuburb);
        ranks.append(r);
    }
    // A suburb goes to the last rank naming it; the ranks' other numbers
    // stay with them (KeptWith).
    QList<TSuburbPtr> left;
    // Walks the available list in its own order, so each rank's suburbs start out in that order
    // too, whatever the file's text looked like.
    for (const TSuburbPtr &s : available) {
        if (const int rank = listings.ShownIn(s->code); rank >= 0)
            ranks[rank].suburbs.append(s);
        else
            left.append(s);
    }
    available = left;
}

// The numbers 7, 2, 1, 3, 2 are sorted and reduced to 1, 2, 3, 7, which gives "1-3,7.".
// RangeListEnd closes the array for ListToRangeText; an empty list returns early, so the end mark
// is never passed alone.
QString TRankFile::RangeText(QList<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.isEmpty())
        return QString();
    std::vector<int> list(numbers.begin(), numbers.end());
    list.push_back(RangeListEnd);
    return ListToRangeText(list.data(), int(list.size()));
}

void TRankFile::Save(pugi::xml_node into) const
{
    // Where each suburb of a rank read is now.
    TSuburbListings::TPlaces now;
    // Ranks added in the window have no listing number, so a suburb moved into one gets no entry
    // here.
    for (const TRankEntry &r : ranks)
        if (r.listedAs >= 0)
            for (const TSuburbPtr &s : r.suburbs)
                now[s->code] = r.listedAs;
    for (int i = 0; i < ranks.size(); ++i) {
        pugi::xml_node a = into.append_child("area");
        // The code is the present position, so moving or deleting a rank renumbers those after it
        // at the next save.
        a.append_attribute("code") = i;
        a.append_attribute("name") = ranks[i].name.trimmed().toUtf8().constData();
        QList<int> numbers;
        for (int n : listings.KeptWith(ranks[i].listedAs, now))
            numbers.append(n);
        for (const TSuburbPtr &s : ranks[i].suburbs)
            numbers.append(s->code);
        // Kept numbers and shown suburbs are joined unsorted; RangeText puts them in order and
        // removes repeats. A rank without numbers gets an element without text.
        const QString text = RangeText(numbers);
        if (!text.isEmpty())
            a.text().set(text.toUtf8().constData());
        WriteBackEntry(ranks[i].keptParts, a);
    }
}

int TRankFile::Add(const QString &name)
{
    TRankEntry r;
    r.name = name;
    ranks.append(r);
    return int(ranks.size()) - 1;
}

void TRankFile::Rename(int rank, const QString &name)
{
    if (rank >= 0 && rank < ranks.size())
        ranks[rank].name = name;
}

// The suburbs become available again before the entry goes. Save asks the listings only for ranks
// still present, so the deleted rank's kept numbers are not written either.
void TRankFile::Delete(int rank)
{
    if (rank < 0 || rank >= ranks.size())
        return;
    for (const TSuburbPtr &s : ranks[rank].suburbs) {
        available.append(s);
        SortAvailable();
    }
    ranks.removeAt(rank);
}

bool TRankFile::MoveUp(int rank)
{
    if (rank <= 0 || rank >= ranks.size())
        return false;
    // The whole entry moves, including listedAs, so the rank keeps its link to the numbers read
    // for it.
    ranks.swapItemsAt(rank, rank - 1);
    return true;
}

bool TRankFile::MoveDown(int rank)
{
    if (rank < 0 || rank + 1 >= ranks.size())
        return false;
    ranks.swapItemsAt(rank, rank + 1);
    return true;
}

int TRankFile::MoveIn(int rank, int index)
{
    if (rank < 0 || rank >= ranks.size() || index < 0 || index >= available.size())
        return -1;
    const TSuburbPtr s = available.takeAt(index);
    TRankEntry &r = ranks[rank];
    if (r.fromFile) {
        r.suburbs.append(s);
        return int(r.suburbs.size()) - 1;
    }
    // The search needs the list in name order. That holds for an added rank, which starts empty
    // and is filled only here: "Bondi" goes between "Ashfield" and "Coogee" and returns 1.
    const auto at = std::upper_bound(r.suburbs.begin(), r.suburbs.end(), s, ByName);
    const int pos = int(at - r.suburbs.begin());
    r.suburbs.insert(pos, s);
    return pos;
}

int TRankFile::MoveOut(int rank, int index)
{
    if (rank < 0 || rank >= ranks.size() || index < 0 || index >= ranks[rank].suburbs.size())
        return -1;
    const TSuburbPtr s = ranks[rank].suburbs.takeAt(index);
    available.append(s);
    SortAvailable();
    // Looked up after sorting, since the sort moves the suburb away from the end where it was
    // appended.
    return int(available.indexOf(s));
}

void TRankFile::OrderAvailable(bool byPostcode)
{
    availableByPostcode = byPostcode;
    SortAvailable();
}

bool LoadRankFile(TRankFile &model, QString *problem)
{
    pugi::xml_document holder;
    pugi::xml_node root;
    QString reason;
    QString why = ReadProblem(LoadSettingsFile(QStringLiteral("ranks.xml"), holder, root, &reason), reason);
    if (why.isEmpty() && root && QString::fromUtf8(root.name()) != QLatin1String("qiv"))
        why = ForeignRootProblem(QString::fromUtf8(root.name()), QStringLiteral("qiv"));
    if (problem)
        *problem = why;
    // An empty file gives false with an empty problem, whereas a failed read or a foreign root
    // gives false with a reason.
    if (!why.isEmpty() || !root)
        return false;
    // Elements that are not ranks, and what the root holds beside them, are
    // written back as they were; each rank keeps what its element held.
    TKeptElements::TReading reading;
    reading.element = [](const pugi::xml_node &e) { return IsRankElement(e) ? &TRankFile::RankReading() : nullptr; };
    KeepUnreadElements(QStringLiteral("ranks.xml"), root, reading);
    model.Load(root);
    return true;
}

bool SaveRankFile(const TRankFile &model, QString *why)
{
    pugi::xml_document doc;
    pugi::xml_node top = doc.append_child("qiv");
    pugi::xml_node child = top.append_child("qiv");
    model.Save(child);
    WriteBackUnreadElements(QStringLiteral("ranks.xml"), child);
    return SaveSettingsFile(QStringLiteral("ranks.xml"), child, why);
}

#pragma once
// The rank list of "ranks.xml" as the rank maintenance window edits it, free
// of widgets: the ranks in order with their suburbs, the suburbs of the first
// company that are in no rank, and the moves between them. Suburb numbers
// the window cannot show (not a suburb of the first company, or at or above
// the look-up table's size) stay with their rank and are written back, and
// so do a rank's listings of suburbs a later rank shows while they stay
// there (core/SuburbListings.h).
#include "core/KeptElements.h"
#include "core/SuburbListings.h"
#include "core/Suburbs.h"

#include <QList>
#include <QString>
#include <pugixml.hpp>

struct TRankEntry {
    QString name;
    QList<TSuburbPtr> suburbs;
    int listedAs = -1;     // its number among the ranks read; -1 for one added
    bool fromFile = false; // suburbs moved in go to the end; else by name
    TKeptEntry keptParts;  // what its element held beside its name and numbers
};

class TRankFile {
public:
    QList<TRankEntry> ranks;
    QList<TSuburbPtr> available;
    bool availableByPostcode = false;
    // What the ranks read list.
    TSuburbListings listings;

    // The first company's suburbs become available, ordered by name.
    void SetSuburbs(const QList<TSuburbPtr> &suburbs);
    // Reads the file's root (one element per rank, IsRankElement; another
    // element is not a rank, and is written back as it was); each suburb
    // it names moves from the available list into its rank (the last rank
    // naming it shows it).
    void Load(const pugi::xml_node &root);
    // Writes one "area" per rank into `into` ("code", "name", range text),
    // with what the rank's element held beside those.
    void Save(pugi::xml_node into) const;
    // What the console reads of a rank's element (whether an element of the
    // file is a rank: IsRankElement).
    static const TKeptElements::TReading &RankReading();

    int Add(const QString &name);
    void Rename(int rank, const QString &name);
    void Delete(int rank);
    bool MoveUp(int rank);
    bool MoveDown(int rank);
    // Moves available[index] into the rank; the index of the suburb in the
    // rank, or -1 when nothing moved.
    int MoveIn(int rank, int index);
    // Moves the rank's suburb back; its index in the available list, or -1.
    int MoveOut(int rank, int index);
    void OrderAvailable(bool byPostcode);

    // The range text of ascending numbers ("1-3,7." / "").
    static QString RangeText(QList<int> numbers);

private:
    void SortAvailable();
};

// Reads "ranks.xml" into the model (false: nothing read, all available);
// `problem` (when given) gets why the file could not be read (no answer, the
// server's reason, XML of another kind), empty when it was read or the
// server holds an empty one.
bool LoadRankFile(TRankFile &model, QString *problem = nullptr);
// Saves the model as "ranks.xml"; false when the server refused it, with the
// reason in `why` (when given).
bool SaveRankFile(const TRankFile &model, QString *why = nullptr);

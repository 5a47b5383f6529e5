#pragma once
// The arithmetic and requests behind the advanced split dialog, without
// widgets: the short entry text of one driver's share of one service line,
// the split values held per stop, the load of a recorded split with its
// defaults and the place of a driver who joins, the row totals, the test that
// refuses to pay more than a line is worth, and the request that records it.
//
// One share is an amount (a percentage, or dollars for kind '$'), a kind
// ('%', '$' or ' ' for an empty entry) and a fixed dollar amount added to it
// (taken off when negative). A job has 51 driver slots; slot n is the n-th
// driver column of the dialog.
#include <QChar>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <array>
#include <optional>
#include <vector>

class TQivJob;

constexpr int SplitSlots = 51;
constexpr int SplitRowsShown = 6;

struct TSplitEntry {
    float perc = 0;
    QChar kind = QLatin1Char('%');
    float fixed = 0;
    bool operator==(const TSplitEntry &) const = default;
};

// Reads an entry text ("." is the decimal point everywhere). A text that is
// blank after trimming is the empty entry (kind ' ').
TSplitEntry parseField(const QString &text);
// Reads an entry text and rewrites it in printed form; a blank text is left
// as typed.
TSplitEntry parseField(QString &text);
// The printed form: "$" and two decimals for '$', else the whole percentage
// and "%", then "+x.xx" or "-x.xx" for a fixed part.
QString PrintField(const TSplitEntry &e);

// True for drivers 500 to 515 on the site whose client code is "borvel".
bool IsBorvelBikeRider(int drno);

// The split values of one stop: a row per service line (at least six, the
// rows shown), each with the 51 driver positions.
struct TStopSplit {
    int lines = 0;
    std::vector<std::array<TSplitEntry, SplitSlots>> rows;
    // From the stop's service lines (their split arrays).
    static TStopSplit FromStop(const TQivJob &job, int stop);
    // Takes position `pos` out, later positions moving one place left.
    void RemovePosition(int pos);
};
std::vector<TStopSplit> StopSplitsOf(const TQivJob &job);

// The "loadadvancedsplit" request of a job into `root`.
void BuildSplitLoadRequest(pugi::xml_node root, int book, int dayNumber);
// Reads the reply root into the job's service lines and slots; true when a
// leg of an existing stop was read. Only an "advancedsplit" section with
// STATUS "SUCCESS" counts.
bool ReadSplitReply(TQivJob &job, const pugi::xml_node &root);
// No split recorded: the job's driver takes slot 0 with 100% of every line.
void ApplyDefaultSplit(TQivJob &job);
// Places a driver joining the split into the first empty slot and shares
// the lines with him; a driver who already holds a slot keeps it. The slot
// he holds, or -1 when every slot is taken.
int PlaceNewDriver(TQivJob &job, int newdriver, int defaultSplit);
// Slot 0's amount for the site's default split (others: unchanged).
float DefaultSplitShare(int defaultSplit, float current);

// The total label of one row from its boxes' texts (rewritten in printed
// form); empty when any box of the row is hidden.
QString TotalText(QStringList &texts, bool anyHidden);

// The first line above 100% per stop (a later stop replacing), summing '%'
// amounts over the positions below `columns` but `skip`; none when no line is.
std::optional<float> OverHundred(const std::vector<TStopSplit> &stops, int columns, int skip);
QString OverHundredText(float sum);

// The record request: the job's stops with service lines, each column but
// `skip`, with `seq` counted per leg.
struct TSplitRecord {
    int book = 0;
    int dayNumber = 0;
    int driver = 0;
    int newdriver = 0;
    QString box;
    QString optr;
    std::vector<int> columnDrivers;
    int skip = -1;
};
void BuildSplitRecordRequest(pugi::xml_node root, const TSplitRecord &r, const std::vector<TStopSplit> &stops);
// The column "Move Job" leaves out: the job's driver's, else the
// second-to-last; -1 for none.
int MoveJobSkippedColumn(const std::vector<int> &columnDrivers, int jobDriver);

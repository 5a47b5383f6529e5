#pragma once
// The live map's marker rules, apart from the window so that they can be
// checked on fixed clocks: driver and job colours, the driver command, the
// placing of job dots so that none hides another, the reading of marker
// clicks, the rank board's cars and the home position a driver's comment
// gives.
#include "commands/CommandSupport.h"   // WholeMinutes
#include "core/DateHelpers.h"
#include "core/FlatKeyTable.h"
#include "frames/drivers/VacantCarLists.h" // TVacantCar
#include "frames/mapbridge/DriverMarker.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>
#include <utility>
#include <vector>

class TdriverDetails;
class TListJob;

// The settings the driver colour reads.
struct TDriverColourRules {
    QString vacantColour = QStringLiteral("blue");
    bool ignoreOverrideIfVacant = false;
    bool alwaysShowVacant = false;
    int grayMin = 9999;    // 9999: off
    int blackMin = 9999;
    // From the site settings.
    static TDriverColourRules FromSettings();
};

// The colour a driver is drawn in. `idle`: no jobs and no allocated jobs;
// `highlighted`: the driver the map highlights; `now` the server's time (the
// position's age is measured on it).
QString DriverMapColour(const TdriverDetails &dd, bool idle, bool highlighted, TDateTime now,
                        const TDriverColourRules &rules);

// The colour of a job's pick-up at `now` (server time): "gray" allocated,
// "magenta" not; "red" past its deadline (time + timesup + delay minutes),
// "orange" when fewer whole minutes than a fifth of that total are left.
QString JobMapColour(const TListJob &job, TDateTime now);


// The drawn job dots by identifier, with an index of the positions taken.
// Every look-up is by hashing (a big day draws a hundred thousand dots);
// an identifier of digits only (a job's dots: its number, day and stop) is
// held as its number, the rest as texts.
class TMapDots {
public:
    // The position to draw `id` at: its own when `id` is drawn at that
    // latitude already, else nudged east by 0.001 while the position is taken.
    std::pair<double, double> PlotDot(const QString &id, double slat, double slong);
    void UnPlotDot(const QString &id);
    bool Has(const QString &id) const;
    int Count() const { return int(m_byNumber.size() + m_byText.size()); }
    void Clear();
    // How many positions the eastward walks have tried since this was made:
    // the placing's whole cost.
    long long PositionsTried() const { return m_tried; }

private:
    // A position (latitude, longitude); 0 and -0 are one position.
    struct TPlace {
        double lat = 0;
        double lng = 0;
        friend bool operator==(const TPlace &a, const TPlace &b) { return a.lat == b.lat && a.lng == b.lng; }
        friend size_t qHash(const TPlace &p, size_t seed = 0)
        {
            return qHashMulti(seed, p.lat == 0 ? 0.0 : p.lat, p.lng == 0 ? 0.0 : p.lng);
        }
    };
    // The place an identifier's dot is drawn at (null when none), and its
    // forgetting.
    const TPlace *PlaceOf(const QString &id, quint64 number) const;
    void Forget(const QString &id, quint64 number);
    // The identifier's dot drawn at `at`; Take also counts the position taken.
    void Record(const QString &id, quint64 number, const TPlace &at);
    void Take(const QString &id, quint64 number, const TPlace &at);
    void Free(const TPlace &at);

    // One starting position's eastward walk, made the first time a dot
    // finds that position taken: the positions it has stepped
    // through so far (each 0.001 east of the one before, as the walk adds
    // it), how many of them from the first were all taken when it last
    // stopped (the next walk from that start resumes there) and those of
    // them freed since (greatest first). Jobs sharing a pick-up then cost
    // one step each instead of a walk over all the others, and a dot taken
    // off and drawn again (every job drawn anew) takes its freed place back
    // at once.
    struct TWalk {
        QVarLengthArray<double, 2> steps;
        size_t taken = 0;
        std::vector<size_t> freed;
    };

    TFlatKeyTable<TPlace> m_byNumber;                        // identifiers of digits
    QHash<QString, TPlace> m_byText;                         // any other
    QHash<TPlace, int> m_taken;                              // dots at each position
    QHash<TPlace, TWalk> m_walks;                            // by starting position
    QHash<double, QVarLengthArray<double, 2>> m_walkStarts;  // the walks' starting longitudes by latitude
    long long m_tried = 0;
};

// A marker click read from the click request's parameters.
struct TMapClick {
    int driver = 0;
    int jobno = 0;
    int jobday = 0;
};
// `driverByDisplay` gives the driver number of a display number (0: none).
TMapClick ReadMapClick(const QStringList &params, const std::function<int(const QString &)> &driverByDisplay);

// Board order: clear cars first, then rank, time, driver number.
bool VacantCarBefore(const TVacantCar &a, const TVacantCar &b);
// The rank of a suburb; -1 outside the table or without a rank.
int RankOfSuburb(int subno);
// A clear car's waiting time for `minutes` whole minutes.
QString WaitingText(int minutes);

// Builds the board from the roster and the active jobs at `now` (server
// time); sets each driver's drTempCount2.
std::vector<TVacantCar> BuildVacantCars(TDateTime now);

// The home position a driver's comment gives ("LAT:" and "LONG:"); false
// when the comment has not both.
bool HomeFromComment(const QString &comment, double &lat, double &lng);

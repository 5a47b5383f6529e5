#pragma once
// The row of one job as the live job lists hold it: the compact element the
// server pushes for every active and completed job of the day (number, day,
// drivers, times, addresses, service, prices, flags, stops and assets).
// TJobListHandler builds one row per pushed element and owns it; views keep
// rows of their own (made empty, filled with Assign) and turn a row into a
// full job with CreateQivJob before a dialog opens it.
//
// Rows are read from elements on the main thread only (texts that repeat
// from row to row are shared through pools of that thread).
//
// Fields are public and read directly. Fixed-width texts hold at most their
// width (TShortString). Arrays numbered 1..5 (mdrno, extra) and 1..3 (sd)
// leave entry 0 unused so that the numbers read as they are written.
#include "core/Money.h"
#include "core/ReferenceLists.h"
#include "core/SharedRecords.h"
#include "core/ShortString.h"
#include "model/OwnedList.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <array>
#include <memory>
#include <optional>

class TQivJob;

// Driver numbers run 1..9999; the per-driver tables have one slot per number
// and slot 0 unused.
constexpr int DriverTableSize = 10000;

// Per driver number, the earliest pick-up or completion time of today among
// the pushed rows of that driver (0 = none yet); startedWork reads it. An
// entry dated before today gives way to today's first time.
extern std::array<TDateTime, DriverTableSize> DriverFirstJobTimes;

// One stop of a row.
class TListJobStop {
public:
    TListJobStop() = default;
    // A stop of the given values; handling times, routed time, closing and
    // depot times are 0. When _lat or _long is 0, subno is 1..24999, company
    // 0..14 and the suburb table has (company, subno), the position is that
    // suburb's; otherwise _lat and _long as given.
    TListJobStop(int company, const QString &sub, const QString &name, const QString &addr, int pcode,
                 int subno, TDateTime ptime, double _lat, double _long, int stopid);

    // Copies everything but scannedpickup.
    void Assign(const TListJobStop &d);

    TShortString<21> sub;
    TShortString<31> name;
    TShortString<31> addr;
    TShortString<31> addr2;
    TDateTime time_ad = 0;
    TDateTime time_ld = 0;
    TDateTime time_ap = 0;
    TDateTime time_p = 0;
    int subno = 0;
    int pcode = 0;
    int stopid = 0;
    TDateTime routedETA = 0;
    double slat = 0;
    double slong = 0;
    int handletime = 0;
    int handletimemod = 0;
    TDateTime routed_etd_time = 0;
    int geocode_confidence = 0;
    bool geocode_failed = false;
    TDateTime closing = 0;
    TDateTime indepot = 0;
    TDateTime scannedpickup = 0;
    int stopAccuracy = 0;
};

// What a job's service gives its pick-up: the allowance of the service's
// highlight entry (or the site default), in whole minutes; failing that, the
// minutes of the late pick-up table's entry for the service.
struct TPickupRule {
    bool hasAllowance = false;
    qint64 allowanceMinutes = 0;
    bool hasEntry = false;
    qint64 entryMinutes = 0;
};
// The rule of a service code (letter case ignored), as the site settings
// stand now.
TPickupRule PickupRuleOf(const QString &service);

class TListJob {
public:
    // An empty row: every field 0 or empty, visible true, no barcodes.
    TListJob();
    // A row read from a pushed row element (the element's name is not looked
    // at). A null element gives a row with every field empty (visible false).
    // Keeps DriverFirstJobTimes up to date for the row's driver; today is
    // the workstation's date when the caller has it at hand (0: ask the clock).
    TListJob(const pugi::xml_node &element, int fromsystem, TDateTime today = 0);
    TListJob(const TListJob &) = delete;
    TListJob &operator=(const TListJob &) = delete;

    // Copies d into this row: every field except pmins, time_ac,
    // ignoreUpdate, manSubSeq, manseqtmp, isProjectJob, cust, lineinfo,
    // remotebook, minsnow, PUMins, barcodes, dgclass, the dangerous-goods
    // detail texts, fee, gst, levy and levygst. svc and veh are shared;
    // stops are reused in place (extra ones appended or removed); assets
    // become copies owned by this row.
    void Assign(const TListJob &d);
    // The copy of a newly pushed version into the stored row: Assign plus the
    // element fields Assign leaves alone (fee, gst, levy, levygst,
    // isProjectJob, lineinfo, remotebook, dgclass; cust looked up again), so
    // a replaced row never keeps first-push values.
    void AssignPushed(const TListJob &d);
    // A full job record filled from the row; the caller owns it.
    std::unique_ptr<TQivJob> CreateQivJob() const;

    // ---- deadlines, texts and look-ups (date-times 0 = no answer) ----
    TDateTime GetETDTime() const;
    TDateTime GetETDTimePerc(int perc) const;
    TDateTime GetETDSortTime() const;
    TDateTime GetETDSortTimePerc(int perc) const;
    TDateTime GetETPTime() const;
    TDateTime GetETPTimePerc(int perc) const;
    TDateTime GetETPSortTime() const;
    TDateTime GetETPSortTimePerc(int perc) const;
    // The same four with the row's service already looked up
    // (PickupRuleOf(rate)): a pass over many rows looks each service up once.
    TDateTime GetETPTime(const TPickupRule &rule) const;
    TDateTime GetETPTimePerc(int perc, const TPickupRule &rule) const;
    TDateTime GetETPSortTime(const TPickupRule &rule) const;
    TDateTime GetETPSortTimePerc(int perc, const TPickupRule &rule) const;
    // Whole minutes from ServerNow to the delivery deadline (negative when
    // past); false (mins 0) when there is no deadline.
    bool MinutesLeft(int &mins) const;
    QString GetQTY() const;
    QString GetJobSMSText(const QString &templ, const QString &ontotemplate) const;
    QString GetGetcodeConfidence() const;
    // Fetches the job's item barcodes into barcodes through FQivP; false when
    // no reply came (barcodes then empty).
    bool GetBarcodes();
    QString truck(int count) const;
    QString trailer(int count) const;
    QString equip(int count) const;
    bool MultiDriverAlloc(int drno) const;
    bool countThisCompany() const;
    // Looks svc, veh and cust up again in the highlight lists.
    void ReService();

    // The fields the lists walk, sort and group by and the map plots by (the
    // job's key, its times, area, driver, box, service and customer, its
    // stops) lead the row, from `book` to `stops`: a walk or sort over
    // thousands of rows reads these few cache lines of each
    // (PrefetchListFields fetches them ahead).
    int book = 0;
    int bday = 0;            // day number
    TDateTime time = 0;      // ready time
    int boxno = 0;
    int sa = 0;
    int company = 0;
    int drno = 0;
    int frs = 0;
    int tos = 0;
    int frp = 0;
    int top = 0;
    int timesup = 0;
    int delay = 0;
    TDateTime time_b = 0;
    TDateTime time_a = 0;
    TDateTime time_p = 0;
    TShortString<1> boxstat;
    TShortString<1> pickupbat;
    std::shared_ptr<THighlightService> svc;
    std::shared_ptr<THighlightService> cust;
    TShortString<20> client;
    TShortString<20> CustName;
    TShortString<10> rate;
    TOwnedList<TListJobStop> stops;
    // The rest of the row.
    int fromsystem = 0;
    int mins = 0;
    int pmins = 0;
    TDateTime time_ap = 0;
    TDateTime time_ac = 0;
    TDateTime time_c = 0;
    TDateTime time_mc = 0;
    int qty = 0;
    TDateTime time_pod = 0;
    TShortString<50> podname;
    int drno2 = 0;
    TShortString<5> despno;
    TShortString<5> despno2;
    TShortString<64> stopName;
    TShortString<64> stopAddr1;
    TShortString<64> stopAddr2;
    bool isStop = false;
    bool ignoreUpdate = false;
    QString url;
    std::array<int, 6> mdrno{};  // 1..5
    int manid = 0;
    int manseq = 0;
    int manSubSeq = 0;
    int mandist = 0;
    int mantime = 0;
    int manseqtmp = 0;
    int mandws = 0;
    int mandwf = 0;
    bool manifestMod = false;
    bool pri = false;
    bool highlight = false;
    bool isCosted = false;
    bool isProjectJob = false;
    int servarea = 0;
    TColor colour = 0;
    TShortString<20> remoteId;
    TShortString<20> remoteSite;
    TShortString<30> fromsub;
    TShortString<5> fpcode;
    TShortString<5> fstate;
    TShortString<30> tosub;
    TShortString<5> tpcode;
    TShortString<5> tstate;
    TShortString<30> connote;
    TShortString<3> basis;
    std::array<TShortString<10>, 6> extra;  // 1..5
    TShortString<20> bflags;
    TShortString<31> fname;
    TShortString<31> faddr;
    TShortString<91> finstr;
    TShortString<31> tname;
    TShortString<31> taddr;
    TShortString<91> tinstr;
    TShortString<20> userno;
    TShortString<20> cref1;
    TShortString<20> cref2;
    TShortString<20> caller;
    TShortString<20> cref4;
    TShortString<60> despnote;
    QString brand;
    bool visible = false;
    bool handled = false;
    TShortString<10> vehicle;
    TShortString<20> sms;
    TShortString<20> dg;
    TShortString<40> lineinfo;
    int remotebook = 0;
    bool advanced = false;
    TShortString<10> vemoCode;
    TShortString<10> vemoLSC;
    TShortString<10> todepot;
    int pcs = 0;
    int wgt = 0;
    int dwgt = 0;
    double vol = 0;
    int rtnJobNo = 0;
    int rtnJobBday = 0;
    bool rtnJobComplete = false;
    int rtnJobDr = 0;
    bool invoiced = false;
    bool paid = false;
    std::array<int, 4> sd{};  // 1..3
    TShortString<1> deliverbat;
    int minsnow = 0;
    std::shared_ptr<THighlightService> veh;
    QChar mobstat;           // character 0 when none
    Money pay;
    Money chg;
    int PUMins = 0;
    bool hasExtendedNote = false;
    // After a read: the shared assets of AllAssets; after Assign: copies.
    QList<TAssetPtr> assets;
    std::optional<QStringList> barcodes;  // none until fetched
    QString dgclass;
    TShortString<40> dgunnumber;
    TShortString<40> dgqty;
    TShortString<40> dgload;
    TShortString<90> dgdescription;
    TShortString<20> dgweight;
    QList<int> compliance;
    QString customerGroup;
    QStringList noteList;
    Money fee;
    Money gst;
    Money levy;
    Money levygst;
    Money baseCost;
    Money nettCost;
    Money baseCharge;
    Money nettCharge;
    int wtpu = 0;
    int wtdel = 0;
    double cubeX = 0;
    double cubeY = 0;
    double cubeZ = 0;
    double cube2X = 0;
    double cube2Y = 0;
    double cube2Z = 0;

private:
    void Read(const pugi::xml_node &element, TDateTime today);
    TDateTime ETDBase() const;
    bool IsAdvanced() const;
};

// Asks the processor to fetch the leading fields of a row (from `book` to
// `stops`) ahead of their use: a walk over thousands of rows scattered in
// memory calls it for a row a few places ahead of the one it reads.
inline void PrefetchListFields(const TListJob *job)
{
    const char *at = reinterpret_cast<const char *>(job);
    const char *end = reinterpret_cast<const char *>(&job->stops + 1);
    for (; at < end; at += 64)
        __builtin_prefetch(at);
    __builtin_prefetch(end - 1);
}

// The colour of the first job field highlight rule (PrefJFHighlights) whose
// field contains its text (letter case ignored); no colour (536870911) when
// none matches. A rule with an empty text never matches.
TColor JobFieldHighlightColour(const TListJob *job);

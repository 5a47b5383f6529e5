#pragma once
// One job as the despatch server describes it in full: customer, references,
// times, drivers, prices, its stops with their service lines, notes, item
// dimensions and assets. Built from a "booking" reply element, written back
// into a request element with CreateXMLJob.
#include <QString>
#include <QStringList>
#include <array>
#include <pugixml.hpp>

#include "core/Money.h"
#include "core/SharedRecords.h"
#include "model/OwnedList.h"
#include "core/ShortString.h"
#include "model/TDimensions.h"
#include "model/TNote.h"
#include "model/TStop.h"

class TQivJob
{
public:
    static constexpr int DriverSlots = 51;

    // An empty job.
    TQivJob() = default;
    // Reads the first "booking" element among xml and its following siblings;
    // without one the job stays empty. withpay has no effect.
    TQivJob(const pugi::xml_node &xml, bool withpay);
    TQivJob(const TQivJob &) = delete;
    TQivJob &operator=(const TQivJob &) = delete;

    // Copies another job into this one (lists are appended to; assign into a
    // new job).
    void Assign(const TQivJob &job);

    TStop *GetStopNo(int stopno) const;
    TService *GetPrimaryService() const;
    QString GetPrimaryServiceCode() const;
    QString GetPrimaryServiceName() const;
    bool IsFixedPrice() const;
    QString GetFromSub() const;
    QString GetToSub() const;
    double GetJobStartTime() const;
    double GetJobFinishTime() const;

    // Writes the job into a request element whose name, command, number and
    // day the caller has set. Always true.
    bool CreateXMLJob(pugi::xml_node xml, bool isreplace) const;
    bool CreateXMLJobWithDriverTimes(pugi::xml_node xml, bool isreplace, bool withdrivertimes) const;

    // Pricing, extra job times, return times and rate overrides, all through
    // the main request link FQivP. False when no reply arrived. The two
    // saves are false too when the server refused them (any STATUS but
    // "SUCCESS", command "ERROR"; a reply to the return times without its
    // "returntime" section), with the reason in `why` when given.
    bool PriceJob();
    bool PricePay();
    bool PriceOmbrelJob();
    bool LoadExtraPayInfo();
    bool LoadPricePayDetails(pugi::xml_node xml, bool notimes);
    bool LoadExtraJobTimes();
    bool SaveExtraJobTimes(QString *why = nullptr);
    bool LoadReturnTimes();
    bool SaveReturnTimes(QString *why = nullptr);
    Money GetRateOverrideRate(const QString &kind, int line, Money def) const;
    bool ClearRateOverrideRate(const QString &kind, int line);
    // The text of a job text message built from template (and, for drops
    // after the first, from ontoTemplate).
    QString GetJobSMSText(const QString &templ, const QString &ontoTemplate) const;

    int book = 0;
    double bday = 0;
    double dday = 0;
    int projectID = 0;
    QString barcode;
    TShortString<10> clno;
    TShortString<30> cname;
    int company = 0;
    TShortString<10> flags;
    TShortString<30> caller;
    TShortString<30> vehicle;
    TShortString<20> lref1;
    TShortString<30> ref1;
    TShortString<20> lref2;
    TShortString<30> ref2;
    QString despatchNote;
    TShortString<30> ownno;
    TShortString<30> ref4;
    TOwnedList<TNote> notes;
    TOwnedList<TStop> Stops;
    TOwnedList<TDimensions> dimensions;
    QStringList labels;
    TOwnedList<TAsset> assets;
    int servarea = 0;
    int driver = 0;
    int driver2 = 0;
    bool ReturnJob = false;
    bool overriderating = false;
    bool IsCosted = false;
    TShortString<1> pickupBat;
    TShortString<1> deliveryBat;
    TShortString<30> remoteInfo;
    bool fromDocket = false;
    bool requirePreload = false;
    double startJob = 0;
    double finishJob = 0;
    double startJobDriver = 0;
    double finishJobDriver = 0;
    int boxno = 0;
    TShortString<1> box;
    TShortString<70> despnote;
    QString palletNote;
    double timeB = 0;
    TShortString<20> optrB;
    double timeAP = 0;
    double timeP = 0;
    double timeA = 0;
    double timeC = 0;
    TShortString<20> optrA;
    double timeR = 0;
    double timeE = 0;
    std::array<double, 2> daroTime1{};
    std::array<double, 2> daroTime2{};
    std::array<int, 6> breaks{};
    std::array<int, DriverSlots> multiDrno{};
    int pieces = 0;
    int weight = 0;
    int volume = 0;
    Money levy;
    Money levygst;
    bool queriesExist = false;
    bool isNegotiated = false;
    double reqTimeChanged = 0;
    QString reqTimeChangeReason;
    QString url;

private:
    bool SendPricePay(const char *command, bool withJob, bool notimes);
    bool ExtraJobTimes(bool save, QString *why = nullptr);
};

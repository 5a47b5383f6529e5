#pragma once
// One driver as the console knows him: the fixed fields of the driver file,
// the pay and vehicle figures loaded at log-in, and the live state that the
// pushed driver lists and the active job list keep current through the day.
// The driver list handler owns every record; views read them and call the
// operations below. Fields of a fixed width keep at most that many
// characters (TShortString).
#include "core/DateHelpers.h"
#include "core/Money.h"
#include "core/ShortString.h"
#include "model/OwnedList.h"
#include "platform/Colour.h"

#include <QList>
#include <QString>
#include <pugixml.hpp>

class TDriverJob;

// One item of a driver's equipment list.
class TDriverEquipment {
public:
    QString equipment;
    bool equipped = false;
};

class TdriverDetails {
public:
    // A plain record (the route optimisation fills its own with Assign).
    TdriverDetails() = default;
    // Reads one driver record element of the driver file.
    explicit TdriverDetails(const pugi::xml_node &xml);

    TShortString<10> drno;       // driver number as the driver file keys it
    TShortString<5> despno;      // display number
    TShortString<4> drcompany;
    int despnono = 0;            // display number as a number; 0 when not numeric
    int drNumber = 0;            // 1..9999
    TShortString<40> drname;
    TShortString<50> drfname;
    TShortString<50> drsname;
    TDateTime drstart = 0;
    TDateTime drfinish = 0;
    TDateTime drBreakStart = 0;
    TShortString<50> drclass;    // vehicle class
    TShortString<20> drmobile;
    TShortString<20> drmob;
    TShortString<50> dremail;
    TShortString<20> drphone;
    TShortString<10> drlic;
    TDateTime drlexpires = 0;
    TDateTime drDOB = 0;
    TShortString<10> draffil;
    TShortString<50> drbname;
    TShortString<20> drmake;
    TShortString<20> drmodel;
    TShortString<20> dryear;
    TShortString<10> drrego;
    TShortString<10> drtrego;
    TShortString<40> drcomm;
    TShortString<20> drequip;
    TShortString<20> drmobid;    // blank when the driver has no mobile device
    TDateTime drUpdated = 0;
    QString drAddress;
    QString drComment;
    Money drPay;
    Money drRevenue;
    Money drMinPay;
    Money drDailyRate;
    Money drHourlyRate;
    Money drWeeklyCustCharge;
    Money drPPay;
    Money drPCharge;
    Money drPHours;
    int drDaysWorked = 0;
    Money drEarn;
    Money drWeeklyEarn;
    Money drAEarn;
    int drDocCount = 0;
    int drBreak = 0;
    TShortString<20> droverridecolour;
    int drHeading = 0;
    QString drBearers;
    QString drAngles;
    QString drLoadBinders;
    QString drTailGate;
    QString drPLTSp;
    QString drDims;
    int drregoExp = 0;
    TShortString<10> drbpcode;
    TShortString<10> drpcode;
    TShortString<20> drbisph;
    TShortString<20> drtfn;
    TShortString<20> dracn;
    TShortString<20> drabn;
    TShortString<20> drbfax;
    QString drbaddr;
    TShortString<20> carrier;
    TShortString<20> battery;
    TShortString<5> device;
    QString payBasis;
    int payQty = 0;
    // 0 at start; drloc sets 1..6 or 8, driver 4 (off) and 5 (on again),
    // drvac 3 (clear) and 7 (no longer clear).
    int drloggedon = 0;
    QString drlocation;
    int drloginsub = 0;
    int drJobs = 0;              // open jobs
    Money drCharge;              // charge of his completed jobs
    int drMulti = 0;
    int drPreAlloc = 0;
    int drMaxCarryWeight = 0;
    bool visible = false;        // on one of the pushed channel lists
    int drClearSub = 0;
    int drClearComp = 0;
    TDateTime drClearTime = 0;
    QString drfromsub;
    QString drtosub;
    QString drtostate;
    TShortString<20> drFromSubAbbrev;
    TShortString<20> drToSubAbbrev;
    int drfromsubno = 0;
    int drtosubno = 0;
    int drfromsubcomp = 0;
    int drlatep = 0;
    int drlatedrop = 0;
    int drlateishp = 0;
    int drlateishdrop = 0;
    int gvm = 0;
    int tare = 0;
    double volume = 0;
    double homelat = 0;
    double homelong = 0;
    bool plottedDot = false;
    bool addressError = false;
    bool isdg = false;
    bool isBFM = false;
    double drlat = 0;
    double drlong = 0;
    QString drgpslocation;
    TDateTime drgpsupdated = 0;
    int drTempCount = 0;
    int drTempCount2 = 0;
    TDateTime drRosteredStartTime = 0;
    QString drLastMessage;
    TDateTime drLastMessageTime = 0;
    bool drAvailable = false;
    QList<int> compliance;
    QString lastMapColour;
    TOwnedList<TDriverEquipment> equipmentList;
    int palletSpaces = 0;
    double drTrayH = 0;
    double drTrayW = 0;
    double drTrayL = 0;
    Money drpayYesterday;
    Money drpayLastWeek;

    // Copies the driver's identity, vehicle, destination, lateness and pay
    // fields; status, position, lists and job counts keep their values.
    void Assign(const TdriverDetails &other);

    // despno, or drNumber when despno is empty.
    QString GetDriverDisplayNumber() const;
    // The driver has a first job time today.
    bool startedWork() const;
    // He holds every compliance code the selected job requires.
    bool CheckCompliance() const;
    // One "." per compliance code when PrefShowComplianceDots is on.
    QString ShowComplianceDots() const;
    // The compliance code texts joined with ","; a code the table does not
    // hold shows as its number.
    QString ShowComplianceInfo() const;
    // Map colour name and map icon name of his vehicle class.
    QString GetIconColour() const;
    QString GetIcon(bool edge) const;
    // Vacant colour of his vehicle class, or defColour.
    TColor GetVacantColour(TColor defColour) const;
    // Recounts drJobs from the driver-job table, leaving out one entry (or
    // none).
    void CountCompleteJobs(const TDriverJob *leaveOut);
    QString GetDriverNoNameDescription() const;
    QString GetDriverDescription() const;
    // The same with the job count given (a list over the driver's rows
    // counts the jobs it shows).
    QString GetDriverNoNameDescription(int jobs) const;
    QString GetDriverDescription(int jobs) const;
    // The home address made fit for a web address query (with or without the
    // postcode).
    QString GetDriverAddressNoPostcode() const;
    QString GetDriverAddress() const;
    TColor GetDriverOverRideColour() const;
    TColor getDriverOverRideFontColour() const;

private:
    QString addressPlusText(bool withPostcode) const;
};

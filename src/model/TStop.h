#pragma once
// One stop of a job: index 0 of a job's stops is the pick-up, the others are
// the drops in order. A stop owns its service lines, times and extra entries.
#include <QString>
#include <pugixml.hpp>

#include "model/OwnedList.h"
#include "core/ShortString.h"
#include "model/TService.h"
#include "model/TStopAddInfo.h"
#include "model/TStopTime.h"

class TCustomer;

class TStop
{
public:
    TStop() = default;
    // Reads a "puaddress" (pickup true) or "stopaddress" element.
    TStop(const pugi::xml_node &xml, bool pickup, bool withpay);
    TStop(const TStop &) = delete;
    TStop &operator=(const TStop &) = delete;

    // Service line servno (0-based). With add false: none when the stop has
    // fewer lines. With add true: empty lines are appended until it exists.
    TService *GetServNumber(int servno, bool add);
    // Copies the stop's address, times, counts, references and flags and
    // appends copies of its service lines (lines already present are kept).
    void Assign(const TStop &stop);
    // Copies the stop and a copy of its first service line, re-coded for an
    // added drop by the customer's rate; no line when the customer lacks it.
    void AssignPrimaryServiceOnly(const TStop &stop, const TCustomer *customer);

    QString SAddress;
    QString SSuburb;
    int SCode = 0;
    int SPostcode = 0;
    QString SPODName;
    double SPODTime = 0;
    int SSigId = 0;
    double SArrive = 0;
    double SLeave = 0;
    double NArrive = 0;
    double NLeave = 0;
    double StopDone = 0;
    int pieces = 0;
    int weight = 0;
    TShortString<128> ref1;
    TShortString<128> ref2;
    TShortString<128> ref4;
    TShortString<128> ownno;
    bool isPickup = false;
    bool atl = false;
    TOwnedList<TService> SServices;
    int stopid = 0;
    TOwnedList<TStopTime> SStopTimes;
    TOwnedList<TStopAddInfo> sStopAddInfo;

private:
    void CopyStopFields(const TStop &stop);
};

#pragma once
// Small record classes and hook types shared by many parts of the console:
// the hooks through which the main window drives each work frame, the
// records of the start-of-day reference lists, of the zone and service-area
// files, of the site settings, of job filters, geofences, driver
// modifications and manifests, and the listener types of the job and driver
// lists.
//
// The records are plain data holders: public fields, created empty (numbers
// 0, texts empty, flags false). Fields of a fixed width keep at most that
// many characters (TShortString). Only TAsset and tmanjob have a copy
// operation of their own (Assign), which copies a fixed subset of fields.
#include "core/KeptElements.h"
#include "core/ShortString.h"
#include "platform/Colour.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QWidget;
namespace pugi {
class xml_node;
}
class TListJob;
class TdriverDetails;

using TDateTime = double;

// ---------------------------------------------------------------------------
// Hook types of a work frame. A hook that is not set is skipped by the caller.
using pCallbackCreate = std::function<bool(QWidget *parent, QObject *obj)>;
using pCallback = std::function<bool(QObject *obj)>;
// The hook may change key and fkey.
using pKeyCallback = std::function<bool(QObject *obj, QChar &key, quint16 &fkey,
                                        Qt::KeyboardModifiers shift)>;
using pShowJobCallback = std::function<bool(QObject *obj, TListJob *ljp, bool forceRefresh,
                                            bool fromDocket)>;
using pShowJobByNoCallback = std::function<bool(QObject *obj, int book, int bday,
                                                bool forceRefresh)>;
using pResizeCallback = std::function<bool(QWidget *parent, QObject *obj)>;
using pSelectDriverCallback = std::function<bool(QObject *obj, int drno)>;
using pSelectJobCallback = std::function<bool(QObject *obj, int book, int bday)>;
using pCallBackmove = std::function<void(QObject *obj)>;
using pMessageToDriverCallback = std::function<void(QObject *obj, int drno, int maxid)>;
using pAvailableDriverRefresh = std::function<bool(QObject *obj, int nvisible)>;
using pCallBackAllocateDateChange = std::function<bool(QObject *obj, TDateTime d)>;
using pCallbackDriverStatusRefresh = std::function<bool(QObject *obj)>;

// Hooks the main window keeps for focusing and walking the frames.
using pFocusUnallocated = std::function<void(QObject *obj)>;
using pFocusAllocated = std::function<void(QObject *obj)>;
using pFocusAllocatedStops = std::function<void(QObject *obj)>;
using pSelectNextDriver = std::function<void(QObject *obj)>;
using pSelectPrevDriver = std::function<void(QObject *obj)>;
using pVisibleDriver = std::function<bool(QObject *obj, int drno)>;

// Listener of the job lists. A registration is identified by the function
// together with its data, so this is a plain function pointer that can be
// compared. action: 0 added, 1 about to be removed, 2 all rows forgotten,
// 3 replay begins, 4 replay ended, 5 values replaced. item is the row or null.
using pHandler = bool (*)(int action, void *obj, int book, int bday, TListJob *item);
// Listener of the driver list: told of every status or position change.
using pDriverListHandler = bool (*)(void *obj, TdriverDetails *item, bool latlongchanged);

// The hooks of one work frame: each frame class declares its table
// (shell/FrameRegister.h) and the main window keeps those its place uses.
// Every hook receives the frame (obj).
class TCallbackRegister {
public:
    QObject *obj = nullptr;
    pCallbackCreate pCreate{};
    pCallback pDestroy{};
    pCallback pRefresh{};
    pKeyCallback pKeypress{};
    pShowJobCallback pShowJob{};
    pShowJobByNoCallback pShowJobByNo{};
    pResizeCallback pResize{};
    pSelectDriverCallback pSelectDriver{};
    pSelectJobCallback pSelectJob{};
    pCallBackmove pFormMoved{};
    pMessageToDriverCallback pMessageToDriver{};
    pAvailableDriverRefresh pDrivAvailableRefresh{};
    pCallBackAllocateDateChange pAllocateDateChange{};
    pCallbackDriverStatusRefresh pDriverStatusRefresh{};
};

// ---------------------------------------------------------------------------
// One geofence of a customer.
class TGeoFence {
public:
    int id = 0;
    QString clno;
    QString name;
    double glat = 0;
    double glong = 0;
    int gradius = 0; // metres
    QString email1;
    QString email2;
};

// One term of a job filter; filter is the kind, 1 to 22 (JobFilterKindNames).
class TJobFilter {
public:
    QString value;
    int filter = 0;
};

// Captions of the job filter kinds, kind = position + 1.
extern const QStringList JobFilterKindNames;

// A vehicle type.
class TVehicle {
public:
    TShortString<10> code;
    TShortString<40> name;
};

// A truck, trailer or other equipment item that can travel with a job.
class TAsset {
public:
    int id = 0;
    TShortString<20> code;
    TShortString<60> name;
    TShortString<10> acat; // "TRUCK", "TRAILER" or another category
    int count = 0;
    TColor colour = 0;
    TColor fontcolour = 0;

    // Copies everything but count.
    void Assign(const TAsset &a);
};

// A note code.
class TNoteCodes {
public:
    TShortString<10> code;
    TShortString<40> name;
};

// One highlight entry of the site settings.
class THighlightService {
public:
    QString code;
    int grouping = 0;
    TColor color = 0;
    TColor lineColour = 0;
    bool Bold = false;
    bool Italic = false;
    int puminutes = 0;

    // The four highlight lists of the settings file differ in the attributes
    // their entries carry.
    enum TForm { ServiceForm, CustomerForm, VehicleForm, NoteForm };
    // Reads an entry of a settings highlight list: "code", "color" and, by
    // form, the line colour ("linecolour" for services, "linecolor" for
    // customers; no colour when absent, always none for vehicles and notes),
    // "puminutes" (services, vehicles), "bold", "italic" (services,
    // customers, vehicles) and "grouping" (services, customers).
    void ReadXml(const pugi::xml_node &e, TForm form);
};

// One driver reminder.
class TReminderService {
public:
    QString code;
    int table = 0;
    int perc1 = 0;
    int perc2 = 0;
    int min1 = 0;
    int min2 = 0;
};

// A zone of the zone-name file.
class TAreaZone {
public:
    QStringList list; // member suburbs
    int advNotice = 0;
    QString zoneEmail;
};

// A colour zone.
class TColourZone {
public:
    QStringList list; // member suburbs
    TColor colour = 0;
    TColor bcolour = 0;
};

// Display options of one service area in the channel selection list.
class TAreaOrder {
public:
    int num = 0; // service-area index, 0 to 100
    bool colourSuburb = false;
    bool sortByZone = false;
    bool showAddr = false;
};

// A late pick-up allowance.
class TLatePU {
public:
    TShortString<5> serv;
    int min = 0;
};

// A service-area name.
class TServAreaName {
public:
    int servno = 0;
    QString name;
    bool sorted = false; // "coloursort" in the file
};

// A despatch channel of the site settings.
class TRadioChannel {
public:
    QString passwd; // empty for none
    QList<bool> companies;
    QList<bool> servarea;
    QList<bool> drzones;
    QList<bool> hubs;
    QStringList IncVehicle;
    QStringList ExVehicle;
    // What its element held beside what is read (a newer console's
    // attributes and children): the channel's own, kept when it is renamed;
    // a channel made in the console starts with none, whatever its name.
    TKeptEntry kept;

    // Reads a channel of the settings file: "passwd"; the range texts
    // "companies" (numbers 0..14 of 16 flags), "servareas", "drzones" and
    // "hubs", each against one flag per service area, zone or box plus one,
    // where only numbers below the count set a flag (an absent "hubs" selects
    // every box, an empty one none); the "code" of each "incvehicle" and
    // "exvehicle" child. A range text is read up to 10,000 numbers.
    void ReadXml(const pugi::xml_node &e, int areaCount, int zoneCount, int boxCount);
};

// One driver modification, an extra recorded against a job by a driver.
class TDrivMods {
public:
    int id = 0;
    int date = 0; // day number
    TDateTime stamp = 0;
    int drno = 0;
    int doc = 0;
    TDateTime docday = 0;
    int sig = 0;
    int kind = 0; // see DrivModKindCaption
    float amt = 0;
    TShortString<20> abbrev;
    QString value;
    QString desc;
    TShortString<32> signame;
    TShortString<40> froms;
    TShortString<40> tos;
    TShortString<10> clno;
    TShortString<10> serv;
    float fee = 0;
};

// Caption of a driver modification kind; empty for an unknown kind.
QString DrivModKindCaption(int kind);
// The same kind as the modification's details name it, and as the printed
// list does; empty for an unknown kind.
QString DrivModDetailsCaption(int kind);
QString DrivModReportCaption(int kind);

// One job of a manifest as the server lists it.
class tmanjob {
public:
    int book = 0;
    int bday = 0;
    TShortString<10> cust;
    TShortString<20> userno;
    TShortString<20> caller;
    TShortString<20> ref1;
    TShortString<20> ref2;
    TShortString<20> ref4;
    int dws = 0;
    int dwf = 0;
    int pcs = 0;
    int wgt = 0;
    int dwgt = 0;
    TDateTime time_b = 0;
    TDateTime time_a = 0;
    TDateTime time_p = 0;
    TDateTime time_c = 0;
    TDateTime time_pod = 0;
    TShortString<20> pod_name;
    QString goods;
    int driver = 0;
    TShortString<5> rate;
    TShortString<30> fromsub;
    TShortString<30> fname;
    TShortString<30> faddr;
    TShortString<90> finstr;
    TShortString<30> tosub;
    int topcode = 0;
    TShortString<30> tname;
    TShortString<30> taddr;
    TShortString<90> tinstr;
    TShortString<20> sms;
    TShortString<40> bflags;
    int frs = 0;
    int tos = 0;
    int company = 0;
    int handlingTime = 0;
    int qty = 0;
    QString basis;
    int sequence = 0;
    TDateTime arrivePU = 0;
    TDateTime arriveDel = 0;
    TShortString<10> vemoCode;
    double lat = 0;
    double lon = 0;
    double vol = 0;

    // Copies every field but vemoCode, lat, lon and vol.
    void Assign(const tmanjob &mj);
};

// One manifest.
class tman {
public:
    int manid = 0;
    int manno = 0;
    int manDate = 0;
    QString manDescription;
    int manCompany = 0;
    int manStartSuburb = 0;
    int manFinishSuburb = 0;
    bool manModsAccepted = false;
    double startLat = 0;
    double startLon = 0;
    double finishLat = 0;
    double FinishLon = 0;
    QString startName;
    QString startAddr;
    QString StartSuburb;
    QString FinishName;
    QString finishAddr;
    QString finishSuburb;
    int startPostcode = 0;
    int finishPostcode = 0;
    int manDriverNumber = 0;
    bool onMap = false;
    int blobID = 0;
    TDateTime manAllocated = 0;
    QString manAllocBy;
    int manBillingDocket = 0;
    int manBillingDate = 0;
    TShortString<20> manBillingOptr;
    TDateTime manBillingCreated = 0;
    QString note;
    QList<std::shared_ptr<tmanjob>> manJobs; // in manifest order
    // The manifest's stops; the windows that build them choose their type.
    QList<std::shared_ptr<void>> manStops;
    TDateTime manstarttime = 0;
};

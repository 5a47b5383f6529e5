/*
 * Turns a booking element into a job object, copies such an object, and writes it back as XML. The
 * constructor reads the booking's attributes and then its child elements;
 * CreateXMLJobWithDriverTimes writes stops and services from the same members. Position in Stops
 * carries meaning throughout: index 0 is the pick-up end and index 1 the first drop, which the
 * service and suburb look-ups rely on.
 */
#include "model/TQivJob.h"

#include <algorithm>
#include <limits>

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/XmlHelpers.h"
#include "model/ReplyNodes.h"

namespace {

QByteArray NumberedName(const char *stem, int i)
{
    return QByteArray(stem) + QByteArray::number(i);
}

// yyyymmddhhnnss: the year-first date-time with seconds.
QString DateTimeToYMDSecondsAttr(double t)
{
    return DateTimeToYMDText(t);
}

} // namespace

// Searches xml and the siblings after it for the booking, not their children. If there is none,
// the job keeps its default member values.
TQivJob::TQivJob(const pugi::xml_node &xml, bool withpay)
{
    Q_UNUSED(withpay);
    pugi::xml_node b = xml;
    while (b && !NameIs(b, "booking"))
        b = b.next_sibling();
    if (!b)
        return;

    book = GetAttrInt(b, "book");
    bday = GetAttrDate(b, "bday");
    projectID = GetAttrInt(b, "projectid");
    clno = GetAttrText(b, "cust");
    cname = GetAttrText(b, "name");
    company = GetAttrInt(b, "company");
    flags = GetAttrText(b, "flags");
    caller = GetAttrText(b, "caller");
    vehicle = GetAttrText(b, "vehicle");
    ref1 = GetAttrText(b, "ref1");
    ref2 = GetAttrText(b, "ref2");
    ownno = GetAttrText(b, "userno");
    ref4 = GetAttrText(b, "ref4");
    servarea = GetAttrInt(b, "sa");
    driver = GetAttrInt(b, "allocatedTo");
    driver2 = GetAttrInt(b, "driver2");
    ReturnJob = GetAttrText(b, "btype").contains(QLatin1Char('R'), Qt::CaseSensitive);
    overriderating = GetAttrBool(b, "overriderating");
    IsCosted = AttrIsTrue(b, "jobcosted");
    pickupBat = GetAttrText(b, "pickupbat");
    deliveryBat = GetAttrText(b, "deliverybat");
    remoteInfo = GetAttrText(b, "offloadinfo");
    fromDocket = GetAttrBool(b, "fromdocket");
    requirePreload = AttrIsTrue(b, "reqpreload");
    // The server counts boxes from 1; widened so that no wire value overflows.
    boxno = int(std::max<qint64>(qint64(GetAttrInt(b, "boxno")) - 1, std::numeric_limits<int>::min()));
    box = GetAttrText(b, "box");
    despnote = GetAttrText(b, "despnote");
    palletNote = GetAttrText(b, "palletNote");
    timeB = GetAttrYMDDateTime(b, "btime");
    optrB = GetAttrText(b, "optr");
    timeAP = GetAttrYMDDateTime(b, "arrivepu");
    timeP = GetAttrYMDDateTime(b, "ptime");
    timeA = GetAttrYMDDateTime(b, "atime");
    timeC = GetAttrYMDDateTime(b, "ctime");
    optrA = GetAttrText(b, "allocby");
    timeR = GetAttrYMDDateTime(b, "reqtime");
    timeE = GetAttrYMDDateTime(b, "etatime");
    // The four attributes form two pairs, one for each array, and CreateXMLJobWithDriverTimes must
    // keep the same split.
    daroTime1[0] = GetAttrYMDDateTime(b, "daro0");
    daroTime1[1] = GetAttrYMDDateTime(b, "daro1");
    daroTime2[0] = GetAttrYMDDateTime(b, "daro2");
    daroTime2[1] = GetAttrYMDDateTime(b, "daro3");
    pieces = GetAttrInt(b, "pieces");
    weight = GetAttrInt(b, "weight");
    volume = GetAttrInt(b, "volume");
    levy = GetAttrCurr(b, "levy");
    levygst = GetAttrCurr(b, "levygst");
    queriesExist = GetAttrBool(b, "queriesExist");
    isNegotiated = GetAttrBool(b, "isnegotiated");
    url = GetAttrText(b, "url");
    // A job just read has no changed time waiting, so writing it back falls to timeR.
    reqTimeChanged = 0;
    reqTimeChangeReason.clear();
    const QString tracking = GetAttrText(b, "trackinglabel");
    // Splitting an empty text would yield one empty label, hence the test.
    if (!tracking.isEmpty())
        labels = tracking.split(QLatin1Char(' '));
    for (int i = 0; i < 6; ++i)
        breaks[size_t(i)] = GetAttrInt(b, NumberedName("breaks", i).constData());
    const bool pickupIsDrop = AttrIsTrue(b, "pickupisdrop");

    // Held until the loop ends, because a goodsdetail element may come before or after the note
    // that holds its instructions.
    QString pendingInstructions;
    for (pugi::xml_node child = b.first_child(); child; child = child.next_sibling()) {
        if (NameIs(child, "puaddress")) {
            auto stop = std::make_unique<TStop>(child, true, false);
            // The pick-up's arrival and leaving times stand on the booking itself; they replace
            // the stop's own values only when set.
            const double arrivepu = GetAttrYMDDateTime(b, "arrivepu");
            if (arrivepu > 0)
                stop->SArrive = arrivepu;
            const double leavepu = GetAttrYMDDateTime(b, "leavepu");
            if (leavepu > 0)
                stop->SLeave = leavepu;
            Stops.push_back(std::move(stop));
        } else if (NameIs(child, "stopaddress")) {
            Stops.push_back(std::make_unique<TStop>(child, false, false));
        } else if (NameIs(child, "asset")) {
            auto a = std::make_unique<TAsset>();
            a->code = GetAttrText(child, "code");
            a->id = GetAttrInt(child, "id");
            a->acat = GetAttrText(child, "cat");
            assets.push_back(std::move(a));
        } else if (NameIs(child, "note")) {
            auto n = std::make_unique<TNote>(child);
            const bool isLink = n->code.str().compare(QLatin1String("LNK"), Qt::CaseInsensitive) == 0;
            // Drops the first 15 characters; a note no longer than that gives an empty url. This
            // overrides the url attribute, and with several LNK notes the last one counts. The
            // text must be read before n is moved into notes, where a link note is kept as well.
            if (isLink)
                url = n->note.mid(15);
            if (n->code.str().compare(QLatin1String("DIM"), Qt::CaseInsensitive) != 0) {
                notes.push_back(std::move(n));
            } else {
                // A DIM note is read for its instructions even when PrefShowDimNotes keeps it out
                // of notes. With several, the last non-empty text wins.
                const QString label = QStringLiteral("Instructions: ");
                if (n->note.contains(label)) {
                    const QString text = TextAfterLabel(n->note, label);
                    if (!text.isEmpty())
                        pendingInstructions = text;
                }
                if (PrefShowDimNotes)
                    notes.push_back(std::move(n));
            }
        } else if (NameIs(child, "goodsdetail")) {
            dimensions.push_back(std::make_unique<TDimensions>(child));
        }
    }
    if (!pendingInstructions.isEmpty())
        for (auto &d : dimensions)
            d->instructions = pendingInstructions;
    // Done after the loop, when the first stop is known, and replacing what the TStop constructor
    // set. The writer turns a false value back into pickupisdrop.
    if (!Stops.empty())
        Stops.front()->isPickup = !pickupIsDrop;
    // Orders by category, then code, ignoring case: trailer B, truck Z, truck A become trailer B,
    // truck A, truck Z. Assets equal in both keep their order in the XML.
    std::stable_sort(assets.begin(), assets.end(), [](const auto &l, const auto &r) {
        const int c = QString(l->acat).compare(QString(r->acat), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return QString(l->code).compare(QString(r->code), Qt::CaseInsensitive) < 0;
    });
}

// Copies member by member, so a new field must be added here to be carried over. Members not
// listed, such as assets, labels and barcode, keep the target's own values. Notes, dimensions and
// stops are held by unique pointers and so cannot be copied by plain assignment.
void TQivJob::Assign(const TQivJob &job)
{
    book = job.book;
    bday = job.bday;
    clno = job.clno;
    cname = job.cname;
    caller = job.caller;
    vehicle = job.vehicle;
    lref1 = job.lref1;
    ref1 = job.ref1;
    lref2 = job.lref2;
    weight = job.weight;
    pieces = job.pieces;
    ref2 = job.ref2;
    ref4 = job.ref4;
    ownno = job.ownno;
    ReturnJob = job.ReturnJob;
    company = job.company;
    queriesExist = job.queriesExist;
    isNegotiated = job.isNegotiated;
    pickupBat = job.pickupBat;
    deliveryBat = job.deliveryBat;
    despnote = job.despnote;
    boxno = job.boxno;
    box = job.box;
    flags = job.flags;
    remoteInfo = job.remoteInfo;
    volume = job.volume;
    levy = job.levy;
    levygst = job.levygst;
    palletNote = job.palletNote;
    url = job.url;
    AppendCopies(notes, job.notes);
    AppendCopies(dimensions, job.dimensions);
    projectID = job.projectID;
    servarea = job.servarea;
    fromDocket = job.fromDocket;
    driver = job.driver;
    driver2 = job.driver2;
    timeB = job.timeB;
    optrB = job.optrB;
    timeA = job.timeA;
    optrA = job.optrA;
    timeC = job.timeC;
    timeR = job.timeR;
    timeE = job.timeE;
    IsCosted = job.IsCosted;
    reqTimeChanged = job.reqTimeChanged;
    reqTimeChangeReason = job.reqTimeChangeReason;
    overriderating = job.overriderating;
    daroTime1 = job.daroTime1;
    daroTime2 = job.daroTime2;
    breaks = job.breaks;
    // Every driver slot is copied: a copy written back must name the same
    // driver for each split service line.
    multiDrno = job.multiDrno;
    AppendCopies(Stops, job.Stops);
}

// Out-of-range numbers give null, which callers must check. The size is made signed before 1 is
// taken off, so an empty list gives -1 instead of wrapping round to a huge number. Stops keeps
// ownership, so the pointer is good only while that entry lives.
TStop *TQivJob::GetStopNo(int stopno) const
{
    if (stopno < 0 || qsizetype(stopno) > qsizetype(Stops.size()) - 1)
        return nullptr;
    return Stops[size_t(stopno)].get();
}

// The first service line of the first drop stands for the whole job; null when the job has no drop
// or that drop no service.
TService *TQivJob::GetPrimaryService() const
{
    TStop *drop = GetStopNo(1);
    if (!drop || drop->SServices.empty())
        return nullptr;
    return drop->SServices.front().get();
}

QString TQivJob::GetPrimaryServiceCode() const
{
    TService *s = GetPrimaryService();
    return s ? s->Code.str() : QString();
}

QString TQivJob::GetPrimaryServiceName() const
{
    TService *s = GetPrimaryService();
    return s ? s->desc.str() : QString();
}

bool TQivJob::IsFixedPrice() const
{
    return flags.str().contains(QLatin1Char('F'), Qt::CaseSensitive);
}

QString TQivJob::GetFromSub() const
{
    TStop *s = GetStopNo(0);
    return s ? s->SSuburb : QString();
}

QString TQivJob::GetToSub() const
{
    TStop *s = GetStopNo(1);
    return s ? s->SSuburb : QString();
}

// Arrival counts as the start only when set and earlier than timeP: arriving 9:10 with timeP 9:25
// gives 9:10, arriving 9:30 gives timeP.
double TQivJob::GetJobStartTime() const
{
    TStop *pickup = GetStopNo(0);
    if (pickup && pickup->SArrive > 0 && pickup->SArrive < timeP)
        return pickup->SArrive;
    return timeP;
}

// Takes the latest of timeC and every stop's leaving, arrival and done times, so a stop closed
// after timeC moves the finish. Unset times are passed over; with no stop time set the result is
// timeC as it stands.
double TQivJob::GetJobFinishTime() const
{
    double latest = timeC;
    for (const auto &s : Stops)
        for (double t : {s->SLeave, s->SArrive, s->StopDone})
            if (t > 0 && t > latest)
                latest = t;
    return latest;
}

bool TQivJob::CreateXMLJob(pugi::xml_node xml, bool isreplace) const
{
    return CreateXMLJobWithDriverTimes(xml, isreplace, false);
}

// The node is a handle passed by value, so what is written here lands in the caller's document. Of
// the two flags, isreplace changes only the format of a changed reqtime, and withdrivertimes adds
// drserv and drqty to first service lines.
bool TQivJob::CreateXMLJobWithDriverTimes(pugi::xml_node xml, bool isreplace, bool withdrivertimes) const
{
    SetAttr(xml, "cust", TextToAttr(clno));
    SetAttr(xml, "drno", IntToAttr(driver));
    SetAttr(xml, "ref1", TextToAttr(ref1));
    SetAttr(xml, "ref2", TextToAttr(ref2));
    SetAttr(xml, "ref4", TextToAttr(ref4));
    SetAttr(xml, "userno", TextToAttr(ownno));
    SetAttr(xml, "volume", IntToAttr(volume));
    SetAttr(xml, "caller", TextToAttr(caller));
    SetAttr(xml, "vehicle", TextToAttr(vehicle));
    if (!barcode.isEmpty())
        SetAttr(xml, "trackinglabel", TextToAttr(barcode));
    SetAttr(xml, "newbtime", TextToAttr(QStringLiteral("true")));
    SetAttr(xml, "btime", DateTimeToYMDAttr(timeB));
    if (ClientCode.compare(QLatin1String("daro"), Qt::CaseInsensitive) == 0
        || ClientCode.compare(QLatin1String("jov"), Qt::CaseInsensitive) == 0) {
        SetAttr(xml, "daro0", DateTimeToAttr(daroTime1[0], false));
        SetAttr(xml, "daro1", DateTimeToAttr(daroTime1[1], false));
        SetAttr(xml, "daro2", DateTimeToAttr(daroTime2[0], false));
        SetAttr(xml, "daro3", DateTimeToAttr(daroTime2[1], false));
    }
    for (int i = 0; i < 6; ++i)
        SetAttr(xml, NumberedName("breaks", i).constData(), IntToAttr(breaks[size_t(i)]));
    // A changed time takes precedence over timeR and carries its reason; timeR is written without
    // one. With neither set, reqtime is left out.
    if (reqTimeChanged > 0) {
        SetAttr(xml, "reqtime",
                isreplace ? DateTimeToYMDSecondsAttr(reqTimeChanged) : DateTimeToAttr(reqTimeChanged, false));
        SetAttr(xml, "reqtimereason", TextToAttr(reqTimeChangeReason));
    } else if (timeR > 0) {
        SetAttr(xml, "reqtime", DateTimeToYMDSecondsAttr(timeR));
    }
    if (ReturnJob)
        SetAttr(xml, "btype", TextToAttr(QStringLiteral("R")));

    // Order in Stops decides the output: entry 0 becomes puaddress and each later one a
    // stopaddress whose stopno is its index, so reordering Stops renumbers the drops.
    for (size_t i = 0; i < Stops.size(); ++i) {
        const TStop &stop = *Stops[i];
        pugi::xml_node el = xml.append_child(i == 0 ? "puaddress" : "stopaddress");
        SetAttr(el, "book", IntToAttr(book));
        SetAttr(el, "subno", IntToAttr(stop.SCode));
        SetAttr(el, "ref1", TextToAttr(stop.ref1));
        SetAttr(el, "ref2", TextToAttr(stop.ref2));
        SetAttr(el, "ref4", TextToAttr(stop.ref4));
        SetAttr(el, "ownno", TextToAttr(stop.ownno));
        if (stop.stopid > 0)
            SetAttr(el, "stopid", IntToAttr(stop.stopid));
        // This flag goes on the booking node, not on the stop, because the constructor looks for
        // it there.
        if (i == 0 && !stop.isPickup)
            SetAttr(xml, "pickupisdrop", TextToAttr(QStringLiteral("true")));
        if (i > 0 && stop.isPickup)
            SetAttr(el, "dropispickup", TextToAttr(QStringLiteral("true")));
        if (i > 0) {
            SetAttr(el, "stopno", IntToAttr(int(i)));
            SetAttr(el, "pieces", IntToAttr(stop.pieces));
            SetAttr(el, "weight", IntToAttr(stop.weight));
        }
        SetNodeText(el, TextToAttr(stop.SAddress));
        for (size_t j = 0; j < stop.SServices.size(); ++j) {
            const TService &s = *stop.SServices[j];
            pugi::xml_node se = el.append_child("service");
            SetAttr(se, "code", TextToAttr(s.Code));
            SetAttr(se, "units", FloatToAttr(s.qty.ToDouble()));
            // Unless PrefTimeModPays is on, dunits repeats the qty already sent as units.
            SetAttr(se, "dunits", FloatToAttr(PrefTimeModPays ? s.dqty.ToDouble() : s.qty.ToDouble()));
            SetAttr(se, "servno", IntToAttr(int(j)));
            SetAttr(se, "schfee", CurrToCentsAttr(s.scharge));
            SetAttr(se, "fee", CurrToCentsAttr(s.charge));
            SetAttr(se, "gst", CurrToCentsAttr(s.gst));
            SetAttr(se, "dpay", CurrToCentsAttr(s.dpay));
            // Only the first line carries these, and drqty is dqty regardless of PrefTimeModPays.
            if (withdrivertimes && j == 0) {
                SetAttr(se, "drserv", TextToAttr(s.Code));
                SetAttr(se, "drqty", FloatToAttr(s.dqty.ToDouble()));
            }
            // Lines past the last driver slot have no driver of their own.
            if (j == 0)
                SetAttr(se, "drno", IntToAttr(driver));
            else if (j < size_t(DriverSlots))
                SetAttr(se, "drno", IntToAttr(multiDrno[j]));
        }
    }
    return true;
}

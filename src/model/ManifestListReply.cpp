/*
 * Turns manifest and job elements of a list reply into tman and tmanjob records by means of two
 * tables. Each row names an attribute, the requests that read it and a function that stores it in
 * one field; ReadColumns walks a table and runs the rows that apply to the request, so supporting
 * an attribute means adding a row. The section functions give the reason for a refusal as text,
 * with an empty text standing for acceptance. The remaining functions convert day values and
 * compose the text that names a manifest.
 */
#include "model/ManifestListReply.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"

#include <functional>
#include <initializer_list>

namespace {

using Req = TManifestListRequest;

// Which requests read an attribute.
class Readers {
public:
    // Sets one bit per request, numbered by its place in TManifestListRequest: ListActive (0) with
    // History (2) gives 1 | 4 = 5, and Has(Billing) then tests bit 3 and fails. The enumerators
    // must stay below the bit width of unsigned.
    Readers(std::initializer_list<Req> list)
    {
        for (Req r : list)
            m_bits |= 1u << unsigned(r);
    }
    // A request added to the enum has to be added here too, or the rows marked All() will skip it.
    static Readers All() { return {Req::ListActive, Req::ListManifest, Req::History, Req::Billing, Req::ActivePanel}; }
    bool Has(Req r) const { return (m_bits >> unsigned(r)) & 1u; }

private:
    unsigned m_bits = 0;
};

template <class Record>
struct Column {
    const char *attribute;
    Readers readers;
    // The attribute name comes in as an argument, so a row states it once and the same kind of
    // reader serves whichever attribute the row names.
    std::function<void(const pugi::xml_node &, const char *, Record &)> read;
};

// The attribute forms; a text field cuts itself to its width.
template <class Record, class Field>
auto Int(Field Record::*f)
{
    // The member pointer is captured by value, so the returned function stays valid after Int has
    // returned; the record is supplied only when a row is run.
    return [f](const pugi::xml_node &n, const char *a, Record &r) { r.*f = GetAttrInt(n, a); };
}
template <class Record, class Field>
auto Text(Field Record::*f)
{
    return [f](const pugi::xml_node &n, const char *a, Record &r) { r.*f = GetAttrText(n, a); };
}
template <class Record>
auto Float(double Record::*f)
{
    return [f](const pugi::xml_node &n, const char *a, Record &r) { r.*f = GetAttrFloat(n, a); };
}
template <class Record>
auto Stamp(TDateTime Record::*f)
{
    return [f](const pugi::xml_node &n, const char *a, Record &r) { r.*f = GetAttrDateTime(n, a); };
}
template <class Record>
auto Bool(bool Record::*f)
{
    return [f](const pugi::xml_node &n, const char *a, Record &r) { r.*f = GetAttrBool(n, a); };
}

const std::vector<Column<tman>> &ManifestColumns()
{
    // Built on the first call and kept for the rest of the program, which is why a reference can
    // be returned. The date row stores the number as sent; ManifestDayNumber is not applied here.
    // The startTime row has its own function because it is parsed with GetAttrYMDDateTime instead
    // of the GetAttrDateTime behind Stamp.
    static const std::vector<Column<tman>> columns = {
        {"manifestid", Readers::All(), Int(&tman::manid)},
        {"manifestno", Readers::All(), Int(&tman::manno)},
        {"date", Readers::All(), Int(&tman::manDate)},
        {"description", Readers::All(), Text(&tman::manDescription)},
        {"startsub", Readers::All(), Int(&tman::manStartSuburb)},
        {"finishsub", Readers::All(), Int(&tman::manFinishSuburb)},
        {"company", Readers::All(), Int(&tman::manCompany)},
        {"driver", Readers::All(), Int(&tman::manDriverNumber)},
        {"note", {Req::ListActive, Req::History}, Text(&tman::note)},
        {"bill_doc", {Req::ListActive, Req::Billing}, Int(&tman::manBillingDocket)},
        {"bill_docday", {Req::ListActive, Req::Billing}, Int(&tman::manBillingDate)},
        {"bill_created", {Req::Billing}, Stamp(&tman::manBillingCreated)},
        {"bill_optr", {Req::Billing}, Text(&tman::manBillingOptr)},
        {"startTime", {Req::ListActive, Req::ListManifest},
         [](const pugi::xml_node &n, const char *a, tman &m) { m.manstarttime = GetAttrYMDDateTime(n, a); }},
        {"a_time", {Req::ListManifest, Req::History, Req::Billing}, Stamp(&tman::manAllocated)},
        {"a_optr", {Req::ListManifest, Req::History, Req::Billing}, Text(&tman::manAllocBy)},
        {"blobid", {Req::History}, Int(&tman::blobID)},
        {"modsAccepted", {Req::History}, Bool(&tman::manModsAccepted)},
    };
    return columns;
}

const std::vector<Column<tmanjob>> &JobColumns()
{
    // Both sets are copied into the rows when the static table is built on the first call; later
    // calls make them again without effect on the table. Neither these sets nor the rows with
    // their own set contain ListActive, so a job read for that request keeps its fields unchanged.
    const Readers jobs{Req::ListManifest, Req::History, Req::Billing, Req::ActivePanel};
    const Readers panel{Req::ActivePanel};
    static const std::vector<Column<tmanjob>> columns = {
        {"book", jobs, Int(&tmanjob::book)},
        {"bday", jobs, Int(&tmanjob::bday)},
        {"cust", jobs, Text(&tmanjob::cust)},
        {"userno", jobs, Text(&tmanjob::userno)},
        {"ref1", jobs, Text(&tmanjob::ref1)},
        {"ref2", jobs, Text(&tmanjob::ref2)},
        {"caller", jobs, Text(&tmanjob::caller)},
        {"dws", jobs, Int(&tmanjob::dws)},
        {"dwf", jobs, Int(&tmanjob::dwf)},
        {"time_b", jobs, Stamp(&tmanjob::time_b)},
        {"time_p", jobs, Stamp(&tmanjob::time_p)},
        {"time_c", jobs, Stamp(&tmanjob::time_c)},
        {"time_a", jobs, Stamp(&tmanjob::time_a)},
        {"time_pod", jobs, Stamp(&tmanjob::time_pod)},
        {"arrivepu", {Req::Billing}, Stamp(&tmanjob::arrivePU)},
        {"arrivedel", {Req::Billing}, Stamp(&tmanjob::arriveDel)},
        {"pod_name", jobs, Text(&tmanjob::pod_name)},
        {"driver", jobs, Int(&tmanjob::driver)},
        {"rate", jobs, Text(&tmanjob::rate)},
        {"fromsub", jobs, Text(&tmanjob::fromsub)},
        {"tosub", jobs, Text(&tmanjob::tosub)},
        {"topostcode", jobs, Int(&tmanjob::topcode)},
        {"sms", jobs, Text(&tmanjob::sms)},
        {"bflags", jobs, Text(&tmanjob::bflags)},
        {"pcs", jobs, Int(&tmanjob::pcs)},
        {"wgt", jobs, Int(&tmanjob::wgt)},
        {"dwgt", {Req::History}, Int(&tmanjob::dwgt)},
        {"vol", {Req::History}, Float(&tmanjob::vol)},
        {"fname", jobs, Text(&tmanjob::fname)},
        {"faddr", jobs, Text(&tmanjob::faddr)},
        {"finstr", jobs, Text(&tmanjob::finstr)},
        {"tname", jobs, Text(&tmanjob::tname)},
        {"taddr", jobs, Text(&tmanjob::taddr)},
        {"tinstr", jobs, Text(&tmanjob::tinstr)},
        {"company", jobs, Int(&tmanjob::company)},
        {"frs", jobs, Int(&tmanjob::frs)},
        {"tos", jobs, Int(&tmanjob::tos)},
        {"basis", jobs, Text(&tmanjob::basis)},
        {"qty", jobs, Int(&tmanjob::qty)},
        {"goods", {Req::ListManifest, Req::Billing, Req::ActivePanel}, Text(&tmanjob::goods)},
        {"handling", {Req::ListManifest}, Int(&tmanjob::handlingTime)},
        {"vemo", panel, Text(&tmanjob::vemoCode)},
        {"seq", panel, Int(&tmanjob::sequence)},
        {"lat", panel, Float(&tmanjob::lat)},
        {"long", panel, Float(&tmanjob::lon)},
    };
    return columns;
}

template <class Record>
void ReadColumns(const std::vector<Column<Record>> &columns, const pugi::xml_node &element, Req request, Record &r)
{
    // Rows that do not apply are passed over without touching the record, so a record that is used
    // again keeps its earlier values in those fields.
    for (const Column<Record> &c : columns)
        if (c.readers.Has(request))
            c.read(element, c.attribute, r);
}

} // namespace

void ReadManifestElement(const pugi::xml_node &element, TManifestListRequest request, tman &man)
{
    ReadColumns(ManifestColumns(), element, request, man);
    man.onMap = false;
}

void ReadManifestJobElement(const pugi::xml_node &element, TManifestListRequest request, tmanjob &job)
{
    ReadColumns(JobColumns(), element, request, job);
}

QString ManifestSectionRefusal(const pugi::xml_node &section)
{
    // A list section is read unless it refuses: a missing STATUS counts as
    // success.
    const TReplyJudgement j = JudgeSection(section, TReplyContract::Section, true);
    // ManifestSectionFailed recognises a refusal by this text alone, so a refusal has to carry a
    // reason that is not empty.
    return j ? QString() : j.reason;
}

bool ManifestSectionFailed(const pugi::xml_node &section)
{
    return !ManifestSectionRefusal(section).isEmpty();
}

int ManifestDayNumber(int value)
{
    // 20240315 becomes 1240315, that is (2024 - 1900) * 10000 + 3 * 100 + 15. The result is below
    // the limit, so converting it a second time changes nothing.
    return value > 19000000 ? value - 19000000 : value;
}

TDateTime ManifestDayDate(int value)
{
    const int n = ManifestDayNumber(value);
    // Accepts both forms of a day, since the value is normalised first; zero and negative values
    // never reach DayNumberToDate.
    return n > 0 ? DayNumberToDate(n) : 0;
}

QString GetManifestDescription(const tman &man)
{
    // Description and date go in through one arg call, so a "%3" inside the description stays as
    // text and is not taken for the date's place.
    QString text = man.manDate != 0
                       ? QStringLiteral("%1 %2 %3").arg(man.manno).arg(man.manDescription, DayNumberShortText(man.manDate))
                       : QString::number(man.manid);
    if (man.manDriverNumber > 0) {
        // Without a driver list the stored driver number itself is shown, so driver 42 still gives
        // " (#42)".
        const QString shown = DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(man.manDriverNumber)
                                                : QString::number(man.manDriverNumber);
        text += QStringLiteral(" (#%1)").arg(shown);
    }
    return text;
}

#include "core/SharedRecords.h"

#include <iterator>

const QStringList JobFilterKindNames = {
    "Customer Code", "Service Code", "Pickup Suburb", "Delivery Suburb",
    "Reference 1", "Reference 2", "Own Number", "Company",
    "Min Job Number", "Max Job Number", "Min Weight", "Max Weight",
    "Min Dead Weight", "Max Dead Weight", "Min Pieces", "Max Pieces",
    "Min Volume", "Max Volume", "Min Book Time", "Max Book Time",
    "Caller", "Customer Group"};

QString DrivModKindCaption(int kind)
{
    static const char *const captions[] = {
        "Extra Weight", "Extra Pieces", "Phone", "Toll", "Cancel", "Extra Fee",
        "Waiting Time", "Waiting Time", "Completed Time", "Hand Unload",
        "Service Change", "Extra Man"};
    if (kind < 0 || kind >= int(std::size(captions)))
        return QString();
    return QString::fromLatin1(captions[kind]);
}

void TAsset::Assign(const TAsset &a)
{
    id = a.id;
    code = a.code;
    name = a.name;
    acat = a.acat;
    colour = a.colour;
    fontcolour = a.fontcolour;
}

void tmanjob::Assign(const tmanjob &mj)
{
    book = mj.book;
    bday = mj.bday;
    cust = mj.cust;
    userno = mj.userno;
    caller = mj.caller;
    ref1 = mj.ref1;
    ref2 = mj.ref2;
    ref4 = mj.ref4;
    dws = mj.dws;
    dwf = mj.dwf;
    pcs = mj.pcs;
    wgt = mj.wgt;
    time_b = mj.time_b;
    time_a = mj.time_a;
    time_p = mj.time_p;
    time_c = mj.time_c;
    time_pod = mj.time_pod;
    pod_name = mj.pod_name;
    goods = mj.goods;
    driver = mj.driver;
    rate = mj.rate;
    fromsub = mj.fromsub;
    fname = mj.fname;
    faddr = mj.faddr;
    finstr = mj.finstr;
    tosub = mj.tosub;
    topcode = mj.topcode;
    tname = mj.tname;
    taddr = mj.taddr;
    tinstr = mj.tinstr;
    sms = mj.sms;
    bflags = mj.bflags;
    frs = mj.frs;
    tos = mj.tos;
    company = mj.company;
    qty = mj.qty;
    arrivePU = mj.arrivePU;
    arriveDel = mj.arriveDel;
    basis = mj.basis;
    dwgt = mj.dwgt;
    handlingTime = mj.handlingTime;
    sequence = mj.sequence;
}

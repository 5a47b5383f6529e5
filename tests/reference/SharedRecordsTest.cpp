/*
 * Checks the shared record types, the caption tables and the text-keyed object list. Text fields
 * cut or convert what is assigned, new records start empty, Assign copies a chosen part of a
 * record, and hooks are called only where one is set. The list keeps insertion order unless it is
 * built with a comparison, which then decides both the order and which texts count as equal. Every
 * test builds its own objects, so the tests can run in any order.
 */
#include "core/SharedRecords.h"

#include <gtest/gtest.h>

TEST(SharedRecords, FixedWidthFieldsKeepTheirFirstCharacters)
{
    TVehicle v;
    // The text is 40 x followed by five Y, 45 characters in all. The different tail shows which
    // end is cut: 40 x must remain and no Y.
    v.name = QString(45, QChar('x')).replace(40, 5, "YYYYY");
    EXPECT_EQ(v.name.length(), 40);
    EXPECT_EQ(QString(v.name), QString(40, QChar('x')));
    v.code = "VAN";
    EXPECT_EQ(v.code, QString("VAN"));

    tmanjob mj;
    mj.finstr = QString(100, QChar('i'));
    EXPECT_EQ(mj.finstr.length(), 90);
    // A character the single-byte code page cannot hold becomes '?'.
    TNoteCodes n;
    n.code = QString::fromUtf8("A\u4e2dB");
    EXPECT_EQ(n.code, QString("A?B"));
}

TEST(SharedRecords, NewRecordsAreEmpty)
{
    TAsset a;
    EXPECT_EQ(a.id, 0);
    EXPECT_TRUE(a.code.isEmpty());
    EXPECT_EQ(a.colour, 0);
    tman m;
    EXPECT_TRUE(m.manJobs.isEmpty());
    EXPECT_FALSE(m.manModsAccepted);
    TCallbackRegister r;
    EXPECT_EQ(r.obj, nullptr);
    EXPECT_FALSE(r.pRefresh);
    EXPECT_FALSE(r.pFormMoved);
}

TEST(SharedRecords, AssetAssignLeavesCount)
{
    TAsset src;
    src.id = 7;
    src.code = "TRK01";
    src.name = "Hino 500";
    src.acat = "TRUCK";
    // The count differs in the two records, 3 here and 11 in dst, so a copied count would show in
    // the last check.
    src.count = 3;
    src.colour = 0x0000FF;
    src.fontcolour = 0xFFFFFF;
    TAsset dst;
    dst.count = 11;
    dst.Assign(src);
    EXPECT_EQ(dst.id, 7);
    EXPECT_EQ(dst.code, QString("TRK01"));
    EXPECT_EQ(dst.name, QString("Hino 500"));
    EXPECT_EQ(dst.acat, QString("TRUCK"));
    EXPECT_EQ(dst.colour, 0x0000FF);
    EXPECT_EQ(dst.fontcolour, 0xFFFFFF);
    EXPECT_EQ(dst.count, 11);
}

TEST(SharedRecords, ManifestJobAssignLeavesPositionVolumeAndClientCode)
{
    tmanjob src;
    src.book = 1234;
    src.bday = 45000;
    src.cust = "ACME";
    src.ref4 = "R4";
    src.time_pod = 45000.5;
    src.goods = "Pallets";
    src.topcode = 3000;
    src.bflags = "DG";
    src.handlingTime = 15;
    src.sequence = 4;
    src.dwgt = 80;
    src.basis = "KG";
    src.arriveDel = 45000.75;
    src.lat = -37.8;
    src.lon = 144.9;
    src.vol = 1.5;
    src.vemoCode = "V1";
    tmanjob dst;
    // These four fields get values other than those in src, because a default that survived would
    // not prove that Assign leaves them alone.
    dst.lat = 1;
    dst.lon = 2;
    dst.vol = 3;
    dst.vemoCode = "KEEP";
    dst.Assign(src);
    EXPECT_EQ(dst.book, 1234);
    EXPECT_EQ(dst.bday, 45000);
    EXPECT_EQ(dst.cust, QString("ACME"));
    EXPECT_EQ(dst.ref4, QString("R4"));
    EXPECT_DOUBLE_EQ(dst.time_pod, 45000.5);
    EXPECT_EQ(dst.goods, QString("Pallets"));
    EXPECT_EQ(dst.topcode, 3000);
    EXPECT_EQ(dst.bflags, QString("DG"));
    EXPECT_EQ(dst.handlingTime, 15);
    EXPECT_EQ(dst.sequence, 4);
    EXPECT_EQ(dst.dwgt, 80);
    EXPECT_EQ(dst.basis, QString("KG"));
    EXPECT_DOUBLE_EQ(dst.arriveDel, 45000.75);
    EXPECT_DOUBLE_EQ(dst.lat, 1);
    EXPECT_DOUBLE_EQ(dst.lon, 2);
    EXPECT_DOUBLE_EQ(dst.vol, 3);
    EXPECT_EQ(dst.vemoCode, QString("KEEP"));
}

TEST(SharedRecords, UnsetHooksAreSkipped)
{
    // The way the main window refreshes its frames: every register in order,
    // a register without the hook is passed over.
    QList<std::shared_ptr<TCallbackRegister>> frames;
    QStringList calls;
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_shared<TCallbackRegister>();
        // Register 1 stays without a hook, so the calls must read 0, 2. The hook captures i by
        // value because it runs after this loop has ended.
        if (i != 1)
            r->pRefresh = [&calls, i](QObject *) { calls << QString::number(i); return true; };
        frames << r;
    }
    for (const auto &r : frames)
        if (r->pRefresh)
            r->pRefresh(r->obj);
    EXPECT_EQ(calls, QStringList({"0", "2"}));
}

TEST(SharedRecords, CaptionTables)
{
    EXPECT_EQ(JobFilterKindNames.size(), 22);
    EXPECT_EQ(JobFilterKindNames.at(0), QString("Customer Code"));
    EXPECT_EQ(JobFilterKindNames.at(21), QString("Customer Group"));
    // Kinds 6 and 7 share one caption. Kinds outside the table, such as 12 and -1, give an empty
    // text.
    EXPECT_EQ(DrivModKindCaption(6), QString("Waiting Time"));
    EXPECT_EQ(DrivModKindCaption(7), QString("Waiting Time"));
    EXPECT_EQ(DrivModKindCaption(11), QString("Extra Man"));
    EXPECT_EQ(DrivModKindCaption(12), QString());
    EXPECT_EQ(DrivModKindCaption(-1), QString());
}

#include "core/StringObjectList.h"

TEST(StringObjectList, UnsortedAndSortedLists)
{
    TStringObjectList<TVehicle> plain;
    auto van = std::make_shared<TVehicle>();
    plain.add("VAN", van);
    plain.add("van", std::make_shared<TVehicle>()); // an unsorted list keeps both
    EXPECT_EQ(plain.count(), 2);
    // The search ignores letter case even without a comparison, and the first match wins: "Van"
    // finds entry 0, not 1.
    EXPECT_EQ(plain.indexOf("Van"), 0);
    EXPECT_EQ(plain.find("VAN"), van);
    EXPECT_EQ(plain.indexOf("car"), -1);

    TStringObjectList<TVehicle> sorted([](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive);
    });
    EXPECT_TRUE(sorted.add("pear", nullptr));
    EXPECT_TRUE(sorted.add("Apple", nullptr));
    // "PEAR" equals "pear" under this comparison, so add returns false and van is dropped. The
    // null object checked at position 2 shows that the first entry kept its object as well.
    EXPECT_FALSE(sorted.add("PEAR", van)); // the first of equal texts stays
    EXPECT_TRUE(sorted.add("fig", van));
    EXPECT_EQ(sorted.texts(), QStringList({"Apple", "fig", "pear"}));
    EXPECT_EQ(sorted.indexOf("FIG"), 1);
    EXPECT_EQ(sorted.object(2), nullptr);

    // A copy keeps its order and its own entries.
    TStringObjectList<TVehicle> copy = sorted;
    EXPECT_TRUE(copy.add("banana", nullptr));
    EXPECT_EQ(copy.texts(), QStringList({"Apple", "banana", "fig", "pear"}));
    EXPECT_EQ(sorted.count(), 3);
    TStringObjectList<TVehicle> moved = std::move(copy);
    // The comparison moves along with the entries: "cherry" lands at 2, after "Apple" and
    // "banana".
    EXPECT_TRUE(moved.add("cherry", nullptr));
    EXPECT_EQ(moved.indexOf("cherry"), 2);
    sorted.clear();
    EXPECT_TRUE(sorted.isEmpty());
    // Clearing drops the entries but leaves a list that still accepts new ones.
    EXPECT_TRUE(sorted.add("kiwi", nullptr));
}

#pragma once
// The reference assets and rows of the asset tests: six assets of three
// categories (trailers in two letter cases, truck codes in two cases) in
// AllAssets and the category lists, and job rows carrying assets pushed
// into a job list handler of the test's own.
#include "AllocatedTestSupport.h"
#include "GuiWait.h"
#include "TempRegistry.h"

#include "core/ReferenceLists.h"
#include "platform/Colour.h"

#include <QString>

#include <memory>

// id, code, name, category, colour, font colour
inline void AddTestAsset(int id, const char *code, const char *name, const char *acat, TColor colour = clNone,
                         TColor font = 0)
{
    auto a = std::make_shared<TAsset>();
    a->id = id;
    a->code = QString::fromLatin1(code);
    a->name = QString::fromLatin1(name);
    a->acat = QString::fromLatin1(acat);
    a->colour = colour;
    a->fontcolour = font;
    AllAssets << a;
    const QString cat = a->acat.str();
    if (cat.compare(QLatin1String("TRUCK"), Qt::CaseInsensitive) == 0)
        TruckAssets << a;
    else if (cat.compare(QLatin1String("TRAILER"), Qt::CaseInsensitive) == 0)
        TrailerAssets << a;
    else
        OtherAssets << a;
}

inline void ClearTestAssets()
{
    AllAssets.clear();
    TruckAssets.clear();
    TrailerAssets.clear();
    OtherAssets.clear();
}

// The six assets, each category list sorted by code ignoring case as the
// start-of-day loader leaves them.
inline void MakeTestAssets()
{
    ClearTestAssets();
    AddTestAsset(11, "TRK-204", "Isuzu NPR 4 tonne", "TRUCK", 0xFF0000, 0xFFFFFF);
    AddTestAsset(12, "trk-101", "Hino 300 2 tonne", "truck");
    AddTestAsset(13, "TRL-07", "Flat-top trailer", "Trailer", 0x00FFFF, 0);
    AddTestAsset(14, "trl-02", "Curtain-sider", "trailer");
    AddTestAsset(15, "PJ-3", "Pallet jack", "");
    AddTestAsset(16, "CAGE-1", "Roll cage", "CAGE");
    auto byCode = [](const TAssetPtr &x, const TAssetPtr &y) {
        return x->code.str().compare(y->code.str(), Qt::CaseInsensitive) < 0;
    };
    std::sort(TruckAssets.begin(), TruckAssets.end(), byCode);
    std::sort(TrailerAssets.begin(), TrailerAssets.end(), byCode);
    std::sort(OtherAssets.begin(), OtherAssets.end(), byCode);
}

inline TAsset *AssetOfId(int id)
{
    const TAssetPtr a = FindAssetById(id);
    return a.get();
}

// A job row of the test day with attributes and attached asset ids.
inline std::string AssetJobRow(int book, const std::string &attrs, std::initializer_list<int> assets, int bday = 0)
{
    std::string children;
    for (int id : assets)
        children += "<asset id=\"" + std::to_string(id) + "\"/>";
    std::string row = JobRow(book, attrs, children);
    if (bday != 0)
        row.replace(row.find("bday=\"1261212\""), 14, "bday=\"" + std::to_string(bday) + "\"");
    return row;
}

#pragma once
// Start-of-day reference lists loaded from the server at log-in: vehicle
// types, note codes, assets by category, box and printer names, the company
// image, and the bike-rider rates of the screen layout. Each loader builds its
// lists anew from one request; a failed request leaves them empty.
#include "core/Money.h"
#include "core/SharedRecords.h"
#include "core/StringObjectList.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <pugixml.hpp>

#include <memory>

using TAssetPtr = std::shared_ptr<TAsset>;

// A bike rate.
class TBikeRate {
public:
    TShortString<5> serv;
    Money value;
};

// Vehicle types by code; the last entry (empty key, name "   --") is the
// choice for no vehicle.
extern TStringObjectList<TVehicle> VehicleTypeList;
// Note codes by name, in reply order.
extern TStringObjectList<TNoteCodes> NoteCodeList;
// Every asset in reply order, and the same assets by category, each sorted by
// code ignoring case.
extern QList<TAssetPtr> AllAssets;
extern QList<TAssetPtr> TruckAssets;
extern QList<TAssetPtr> TrailerAssets;
extern QList<TAssetPtr> OtherAssets;
extern QStringList BoxNames;
extern QStringList PrinterNames;
// The company's picture for printed documents; null when there is none.
extern std::shared_ptr<QImage> CompanyImage;
extern Money DefaultBikeRate;
extern QList<std::shared_ptr<TBikeRate>> BikeRates;

void LoadVehicles();
void LoadNoteCodes();
void LoadAssets();
void LoadPrinterLists();
// Fetches the file CompanyImageName; a file that is not a readable picture,
// or a download that fails or is cancelled, leaves no image (and no message,
// and no file behind).
void LoadCompanyImage();
// The first asset of AllAssets with that id, or null.
TAssetPtr FindAssetById(int id);
// Reads the "borvelbikes" element of the screen layout (may be empty).
void LoadBikeRates(const pugi::xml_node &element);
// The rate of the service (ignoring case), else DefaultBikeRate.
Money GetBikeRate(const QString &serviceCode);

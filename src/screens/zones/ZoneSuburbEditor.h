#pragma once
// The machinery of the two editors that group company 0's suburbs into named
// zones: the zone editor ("zonenames.xml": advance notice and check-list
// e-mail per zone) and the colour zone editor ("zonecolours.xml": font and
// background colour per zone, zones reordered with Move Up / Move Down).
// Suburbs not in a zone are "available"; a suburb is in one zone at most
// (the last the file lists it in: its other listings and the numbers that are
// no suburb of the index are written back, core/SuburbListings.h).
#include "core/KeptElements.h"
#include "core/SuburbListings.h"
#include "core/Suburbs.h"
#include "platform/Colour.h"
#include "screens/zones/ZoneEditingHold.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class TColourBox;
class TZoneGridModel;

// A suburb of a zone or of the available list, under its index entry text.
struct TZoneMember {
    QString text;
    TSuburbPtr suburb;
};

struct TZoneRecord {
    QString name;
    std::vector<TZoneMember> members;
    // Its number among the zones read (TSuburbListings); -1 for one made
    // here.
    int listedAs = -1;
    // Made in this editor: members stay in entry-text order.
    bool madeHere = false;
    int advNotice = 0;
    QString email;
    TColor colour = clNone;
    TColor bcolour = 0;
    TKeptEntry kept;   // what its element held beside what is read
};

class TZoneSuburbEditor : public QDialog {
    Q_OBJECT
public:
    enum Kind { Zones, ColourZones };
    TZoneSuburbEditor(Kind kind, QWidget *parent = nullptr);
    ~TZoneSuburbEditor() override;

    QListWidget *ZoneList = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *ModifyButton = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *MoveUpButton = nullptr;    // colour zones
    QPushButton *MoveDownButton = nullptr;  // colour zones
    QTableView *ZoneGrid = nullptr;         // "Suburbs In This Zone"
    QTableView *AvailableGrid = nullptr;    // "Available Suburbs"
    QLineEdit *AdvNotice = nullptr;         // zones
    QLineEdit *ZoneEmail = nullptr;         // zones
    TColourBox *FontColour = nullptr;       // colour zones
    TColourBox *BackColour = nullptr;       // colour zones
    QLabel *Note = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CancelButton = nullptr;

    std::vector<TZoneRecord> zones;
    std::vector<TZoneMember> available;
    // What the zones read list.
    TSuburbListings listings;
    bool availableByPostcode = false;
    // The zone chosen in the zone list, or -1.
    int selected = -1;

    // Moves the suburb at the row of the available list into the selected
    // zone, and back from the zone's row to the available list.
    void TakeAvailable(int row);
    void ReturnMember(int row);
    // The available list in postcode order (true) or entry-text order.
    void SetPostcodeOrder(bool byPostcode);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString FileName() const;
    // Reads the zones once the dialog's loop runs.
    void Load();
    int SelectedZoneRow() const;
    void SelectZone(int row);
    void ShowZoneSettings();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void MoveZone(int by);
    void SaveClick();
    // Places a suburb in the available list by its current order; its row.
    int PlaceAvailable(const TZoneMember &m);
    void Refresh();
    Kind kind;
    bool shown = false;
    TZoneEditingHold hold;
    TZoneGridModel *zoneModel = nullptr;
    TZoneGridModel *availableModel = nullptr;
};

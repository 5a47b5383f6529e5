#pragma once
// The service area editor: the named service areas in order ("areanames.xml");
// an area's number is its position from 1.
#include "core/KeptElements.h"
#include "screens/zones/ZoneEditingHold.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

// One service area of the editor.
struct TServAreaEntry {
    QString name;
    bool sorted = false; // "coloursort"
    TKeptEntry kept;     // what its element held beside these
};

class TFServiceAreas : public QDialog {
    Q_OBJECT
public:
    explicit TFServiceAreas(QWidget *parent = nullptr);

    QListWidget *AreaList = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *ModifyButton = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QLabel *Note = nullptr;
    std::vector<TServAreaEntry> areas;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the areas once the dialog's loop runs.
    void Load();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void SaveClick();
    bool shown = false;
    TZoneEditingHold hold;
};

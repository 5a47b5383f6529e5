#pragma once
// The zone map: the service area of every ordered pair of zones
// ("areazonemap.xml", zones by their position in "zonenames.xml").
#include "screens/zones/ZoneEditingHold.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TFZoneMap : public QDialog {
    Q_OBJECT
public:
    explicit TFZoneMap(QWidget *parent = nullptr);

    QTableWidget *Grid = nullptr;
    QLabel *PairLabel = nullptr;
    QLineEdit *AreaNumber = nullptr;
    QListWidget *AvailableAreas = nullptr;
    QLabel *Note = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QStringList names;
    // The area of pair (f, t) at f × n + t; n × n + 10 slots.
    std::vector<int> servareas;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the zones, the areas and the pairs once the dialog's loop runs.
    void Load();
    void RowClick(int row);
    void EnterNumber();
    void OkClick();
    bool shown = false;
    TZoneEditingHold hold;
};

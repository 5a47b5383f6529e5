#pragma once
// The area redirect editor: maps a service area to another
// ("servarearedirect.xml"); an area without a mapping maps to itself.
#include "screens/zones/ZoneEditingHold.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFServAreaMapping : public QDialog {
    Q_OBJECT
public:
    static constexpr int AreaCount = 100;
    explicit TFServAreaMapping(QWidget *parent = nullptr);

    QTableWidget *Grid = nullptr;
    QLineEdit *MapTo = nullptr;
    QLabel *Note = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    // map[i]: the area that area i (1..100) goes to; 0 or less: itself.
    std::array<int, AreaCount + 1> map{};
    int areaCount = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the redirects and the areas once the dialog's loop runs.
    void Load();
    void RowClick(int row);
    void EnterNumber();
    void OkClick();
    bool shown = false;
    TZoneEditingHold hold;
};

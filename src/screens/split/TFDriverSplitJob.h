#pragma once
// "Split Job": with whom a job is shared, or to whom it is moved, and the
// pick-up driver's share; on sites that allow it, a second page assigns a
// driver to each extra service line and sends that assignment itself.
#include <QDialog>
#include <QPoint>
#include <QString>

#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDialogFields;
class TListJob;

class TFDriverSplitJob : public QDialog
{
    Q_OBJECT
public:
    // The presets of the split percentage, in the settings dialog's order.
    static constexpr int PresetCount = 6;
    static const std::array<int, PresetCount> PresetValues;

    explicit TFDriverSplitJob(const TListJob &row, QWidget *parent = nullptr);
    ~TFDriverSplitJob() override;

    bool onMultiDriverPage() const;
    // The pick-up driver's percentage as typed (trimmed; 0 when unreadable).
    int Percentage() const;
    // Sends the multi-driver assignment; false when the server did not take
    // it, `why` (when given) learning the reason.
    bool SendMultiDriver(QString *why = nullptr);

    QLabel *JobNumber = nullptr, *JobDate = nullptr, *CustomerCode = nullptr, *CustomerName = nullptr,
           *Label4 = nullptr, *PickupAddress = nullptr, *Label7 = nullptr, *DeliveryAddress = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *MoveJob = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *presets = nullptr;
    QLabel *PercentLabel = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *ErrorDetails = nullptr;
    QPushButton *Button1 = nullptr; // "Split Job"
    QPushButton *Button2 = nullptr; // "&Cancel"
    QPushButton *Button3 = nullptr; // "Assign Multi Driver"
    QLabel *AddDriverHeading = nullptr;
    // Multi-driver rows 0 to 5: service field, driver field, "DrNo" button (none for row 0).
    std::array<QLineEdit *, 6> serviceBoxes{};
    std::array<QLineEdit *, 6> driverBoxes{};
    std::array<QPushButton *, 6> drNoButtons{};
    TDialogFields *fields = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ApplyPreset(int index);
    void MoveJobClicked();
    bool SplitWithExit();
    bool RowOneExit();
    void DrNoClicked(int row);
    void SplitJobClicked();
    void AssignClicked();

    std::unique_ptr<TListJob> j;
    bool shownOnce = false;
};

// The dialog at a screen point for a job row: the driver chosen (0 when
// cancelled or after the multi-driver page, whose assignment the dialog sent
// itself before it closed); `percent` and `moveJob` set on the split page.
int SplitJobDialog(QPoint pt, TListJob *job, int &percent, bool &moveJob, const QString &driverText,
                   int driverNumber);

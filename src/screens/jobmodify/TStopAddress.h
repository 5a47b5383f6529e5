#pragma once
// One stop of the job-modify dialog's strip: a box headed by the stop's
// suburb in a box of its own (there, empty or not, for the despatcher to see
// and click), its number "n/m", five address lines, the pick-up mark and
// three buttons (frequent-address search, the customer's address, add to the
// frequent addresses). A click on the suburb, or on the box's head, asks for
// another suburb; the address lines and the room between them are the
// address's alone.
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TStop;

class TStopAddress : public QObject {
    Q_OBJECT
public:
    static constexpr int Width = 257;
    static constexpr int HeightWithPickup = 166;
    static constexpr int HeightWithoutPickup = 153;

    // Builds the box at `left` in the strip `sb`; with `withPickup` it has the
    // "Pickup at this stop" mark.
    TStopAddress(int left, QWidget *sb, int legno, bool withPickup);
    ~TStopAddress() override;

    // Shows the stop: the title (the suburb title the caller made), the five
    // lines of its address, the pick-up mark and "legno/legs".
    void SetAddress(const TStop &stp, const QString &title, int legno, int legs);
    void SetNumber(int legno, int legs);
    void SetTitle(const QString &title);
    // The box's colours in the theme in force.
    void TakeTheme();
    QString Title() const;
    // The five typed lines; replaces them.
    QStringList Lines() const;
    void SetLines(const QStringList &lines);

    int left() const;
    void moveTo(int left);
    void moveBy(int dx);
    void raise();

    // Actions the dialog attaches.
    std::function<void(TStopAddress *)> onSuburbClick;
    std::function<void(TStopAddress *)> onFrequentSearch;
    std::function<void(TStopAddress *)> onCustomerAddress;
    std::function<void(TStopAddress *)> onAddToFrequent;
    std::function<void(TStopAddress *, bool)> onPickup;

    QGroupBox *gb = nullptr;
    QLineEdit *suburb = nullptr;  // the stop's suburb (read-only; a click asks for another)
    QToolButton *fa = nullptr;
    QToolButton *ca = nullptr;
    QLabel *lbl = nullptr;
    std::array<QLineEdit *, 5> edit{};
    static constexpr int FirstLineTop = 27;
    QCheckBox *pickup = nullptr;
    QToolButton *addToFreq = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *pressedOn_ = nullptr;  // where the mouse button went down
};

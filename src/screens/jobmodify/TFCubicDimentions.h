#pragma once
// "Cubic Dimensions": up to ten lines of freight for one leg of a job (items,
// size of one item in centimetres, dead weight, dangerous goods). Each line's
// cubic weight comes from the customer's conversion factor (kilograms per
// cubic metre, asked of the server for the customer and rate); the charge
// weight is the larger of cubic and dead weight. OK hands back the lines, the
// total pieces and the total charge weight in whole kilograms.
#include "model/TCubic.h"

#include <QDialog>
#include <QStringList>

#include <pugixml.hpp>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDialogFields;
class TNote;

// The dangerous-goods classes the drop-downs offer; nothing fills it yet.
inline QStringList DangerousGoodsClasses;

class TFCubicDimentions : public QDialog {
    Q_OBJECT
public:
    static constexpr int Lines = 10;

    explicit TFCubicDimentions(QWidget *parent = nullptr);
    ~TFCubicDimentions() override;

    // Boxes per column, index 1..10 (0 unused).
    std::array<QLineEdit *, Lines + 1> pitems{}, plength{}, pwidth{}, pheight{}, parea{}, pweight{}, pcweight{},
        pdesc{}, pdgun{}, pdgqty{}, pconv{};
    std::array<QComboBox *, Lines + 1> pdgclass{};
    std::array<TCubic, Lines + 1> cubics{};
    QLabel *totalPieces = nullptr;
    QLabel *TotalWeight = nullptr;
    QPushButton *Button1 = nullptr; // OK
    QPushButton *Button2 = nullptr; // Cancel

    std::vector<const TNote *> anote;
    QString _custcode;
    QString _rate;
    double _cubic = 0;
    int _totalPieces = 0;
    double _totalWeight = 0;
    // False when the conversion look-up failed.
    bool lookedUp = false;

    void ShowLine(int line);
    int GetLineNumber(const QObject *e) const;
    void CalculateTotals();
    // Fills the line a "DIM" note's position chooses (0..9: lines 1..10).
    void ParseDIM(int i, const QString &note);

    // The weight text of grams: "%.2f kg" above 1000 g, else "%.0f g".
    static QString GetWeightString(double grams);
    // Grams of a shown weight text: " kg" kilograms, " g" or none grams.
    static double GetWeightFromString(const QString &text);
    // Grams of a typed weight: kilograms unless it ends in "g" (not "kg"); a
    // unit may follow the number with or without a blank.
    static double TypedWeight(const QString &text);
    // Fills a line from the labelled values of a "DIM" note; false (line
    // untouched) when its position is not 0..9. position receives it.
    static bool ParseDIMNote(const QString &note, TCubic &line, int *position);
    // The request under the root "qiv".
    static void BuildCubicRequest(pugi::xml_node root, const QString &custcode, const QString &rate);

    // The whole kilograms of a total in grams, halves going up.
    static int WholeKilograms(double grams);
    // A line box left: items (a blank box keeps the items), length, width,
    // height or weight taken into the line, the line and totals shown again.
    void LineExit(int line, QLineEdit *box);

    // Sends the look-up and fills the lines (the entry does it before showing).
    void FormShow();
    // Takes the description and dangerous-goods boxes into the lines.
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SelectDGClass(int line);
    TDialogFields *fields_ = nullptr;
    bool shown_ = false;
};

// The entry routine: true on OK with lines, weight (whole kilograms) and
// pieces; Cancel changes nothing. The incoming weight and pieces are not read.
bool ShowCubicDimensions(const std::vector<const TNote *> &notes, const QString &custcode, const QString &rate,
                         std::vector<TCubic> &lines, int &weight, int &pieces);

#pragma once
// One line of freight of the cubic calculator: items of one size and weight.
#include <QString>

#include <cstdint>

class TCubic
{
public:
    int64_t items = 0;   // a line counts only with items > 0
    int64_t length = 0;  // one item, whole centimetres
    int64_t width = 0;
    int64_t height = 0;
    double area = 0;     // volume of the whole line, cubic metres
    double weight = 0;   // dead weight of the whole line, grams
    double cweight = 0;  // charge weight, carried and copied
    QString description;
    QString dgClass;
    QString dgUN;
    QString dgQty;
    int64_t conv = 0;    // kilograms per cubic metre; 0 or less: not set
};

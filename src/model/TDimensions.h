#pragma once
// One item dimension line (goods detail) of a job.
#include <QString>
#include <pugixml.hpp>

#include "core/Money.h"

class TNote;

class TDimensions
{
public:
    TDimensions() = default;
    // Reads a "goodsdetail" element.
    explicit TDimensions(const pugi::xml_node &xml);
    // Reads the labelled lines of a dimension ("DIM") note. Dimensions are
    // given in metres and kept in whole centimetres.
    explicit TDimensions(const TNote &n);
    TDimensions(const TDimensions &) = delete;
    TDimensions &operator=(const TDimensions &) = delete;

    // Copies everything except itemkg, conv and the three dimension texts.
    void Assign(const TDimensions &n);

    int item = 0;
    double x = 0;
    double y = 0;
    double z = 0;
    double itemkg = 0;
    double kg = 0;  // pounds on a US site
    double conv = 0;
    QString xstr;
    QString ystr;
    QString zstr;
    QString description;
    int items = 0;
    QString weight;
    QString volume;
    QString instructions;
    QString dgclass;
    QString dgUN;
    QString dgqty;
};

// The decimal number that follows the first occurrence of label in text (a run
// of digits and "."), read as money; 0 when the label or the number is missing.
Money NumberAfterLabel(const QString &text, const QString &label);
// The text that follows the first occurrence of label up to the end of its
// line, trimmed; empty when the label is missing.
QString TextAfterLabel(const QString &text, const QString &label);

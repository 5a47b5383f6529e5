#pragma once
// One note of a job. Code "DIM" marks a note describing item dimensions,
// "LNK" a note carrying a tracking link.
#include <QString>
#include <pugixml.hpp>

#include "core/ShortString.h"

class TNote
{
public:
    TNote() = default;
    // Reads a "note" element; the element's text content is the note.
    explicit TNote(const pugi::xml_node &xml);
    TNote(const TNote &) = delete;
    TNote &operator=(const TNote &) = delete;

    // Copies code, optr, created and note only.
    void Assign(const TNote &n);

    TShortString<10> code;
    TShortString<20> optr;
    double created = 0;
    int driver = 0;
    QString note;
    int index = 0;
    int id = 0;
    double timestamp = 0;
};

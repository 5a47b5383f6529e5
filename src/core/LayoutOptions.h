#pragma once
// The site settings that the server-held screen layout ("despatch.xml")
// carries in its "options" element, as globals every upper layer reads, and
// the reader that fills them. The vocabulary is LayoutOptions.def; the reader
// needs no window, so it is tested on its own.
#include <QString>
#include <QStringList>

#include <array>
#include <pugixml.hpp>

enum class TLayoutOptionKind {
    Flag, Integer, Text, IntegerIfPresent, IntegerIfText, TextNotEmpty, TextOrDefault, TextList,
    OptionalList, ClientText, MarkerWidth, MarkerHeight
};

template <TLayoutOptionKind K> struct TLayoutOptionType { using type = QString; };
template <> struct TLayoutOptionType<TLayoutOptionKind::Flag> { using type = bool; };
template <> struct TLayoutOptionType<TLayoutOptionKind::Integer> { using type = int; };
template <> struct TLayoutOptionType<TLayoutOptionKind::IntegerIfPresent> { using type = int; };
template <> struct TLayoutOptionType<TLayoutOptionKind::IntegerIfText> { using type = int; };
template <> struct TLayoutOptionType<TLayoutOptionKind::MarkerWidth> { using type = int; };
template <> struct TLayoutOptionType<TLayoutOptionKind::MarkerHeight> { using type = int; };
template <> struct TLayoutOptionType<TLayoutOptionKind::TextList> { using type = QStringList; };
template <> struct TLayoutOptionType<TLayoutOptionKind::OptionalList> { using type = QStringList; };

#define LAYOUT_OPTION(kind, var, attr, def) extern TLayoutOptionType<TLayoutOptionKind::kind>::type var;
#include "core/LayoutOptions.def"
#undef LAYOUT_OPTION

// Set with ClientCode: the client code is "state" (letter case ignored).
extern bool ClientIsState;
// The twelve preset texts of the raise-query dialog ("query1".."query12").
constexpr int LayoutQueryCount = 12;
extern std::array<QString, LayoutQueryCount> LayoutQueries;

// The route-planner import (the `ptv` child of "options").
extern bool PtvAvailable;
extern QString PtvServer, PtvUser, PtvPassword, PtvDatabase, PtvState;

// One entry of the vocabulary, for tables and tests.
struct TLayoutOptionInfo {
    TLayoutOptionKind kind;
    const char *variable;
    const char *attribute;
};
const TLayoutOptionInfo *LayoutOptionTable(int *count);

// Reads every attribute of an "options" element into the globals, then walks
// its children with LoadOptionEntries.
void ReadLayoutOptions(const pugi::xml_node &options);
// The children of "options" from `first` on: ptv, ios, iossales,
// zenkdespatch, borvelbikes and the `default` entries of OptionsList.
void LoadOptionEntries(pugi::xml_node first);
// Every setting back to its start value and OptionsList emptied (tests).
void ResetLayoutOptions();

#pragma once
// Typed XML attributes: the one place where an attribute value becomes a
// typed value and back. Every message, reply, pushed list element and
// server-held XML file goes through these helpers; nothing above them parses
// attribute text by itself.
//
// The element type is pugixml's node. Documents hold UTF-8 text; the links
// convert to and from the wire's Windows-1252 at the socket. A null node is
// accepted everywhere and read like an element without the attribute.
//
// Readers never fail: absent, empty or unreadable values give 0, the empty
// text, false or no colour. Integer, float, money and Boolean readers take
// the value as it stands (a blank before or after the digits makes it
// unreadable);
// the text, character, colour, alignment and date/time readers trim it.
// Numbers are read and written with "." whatever the workstation locale.
#include "core/DateHelpers.h"
#include "core/Money.h"

#include "platform/Colour.h"

#include <QString>
#include <pugixml.hpp>

constexpr TColor ColourBlack = 0x000000;
constexpr TColor ColourWhite = 0xFFFFFF;

// Alignment codes of GetAttrAlign.
enum TAttrAlign { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

// Removes leading and trailing blanks and control characters (codes up to 32).
QString TrimText(const QString &text);

// The raw attribute text (untrimmed), empty when absent.
QString GetAttrRaw(const pugi::xml_node &node, const char *name);
bool HasAttr(const pugi::xml_node &node, const char *name);

QString GetAttrText(const pugi::xml_node &node, const char *name);
int GetAttrInt(const pugi::xml_node &node, const char *name);
double GetAttrFloat(const pugi::xml_node &node, const char *name);
Money GetAttrCurr(const pugi::xml_node &node, const char *name);
bool GetAttrBool(const pugi::xml_node &node, const char *name);
char GetAttrChar(const pugi::xml_node &node, const char *name);
TColor GetAttrColour(const pugi::xml_node &node, const char *name, TColor *fontColour = nullptr);
int GetAttrAlign(const pugi::xml_node &node);
TDateTime GetAttrDateTime(const pugi::xml_node &node, const char *name);     // ddmmyyyyhhnn[ss]
TDateTime GetAttrISODateTime(const pugi::xml_node &node, const char *name);  // yyyy-mm-dd hh:nn:ss
TDateTime GetAttrYMDDateTime(const pugi::xml_node &node, const char *name);  // yyyymmdd[hhnn[ss]]
TDateTime GetAttrDate(const pugi::xml_node &node, const char *name);         // ddmmyyyy
TDateTime GetAttrYMDDate(const pugi::xml_node &node, const char *name);      // yymmdd, day number, yyyymmdd
TDateTime GetAttrTime(const pugi::xml_node &node, const char *name);         // hhnnss
TDateTime GetAttrHHMMTime(const pugi::xml_node &node, const char *name);     // integer hhmm

// The same readers on an attribute already found (a null attribute reads as
// absent), for readers that walk an element's attributes once.
QString GetAttrRaw(const pugi::xml_attribute &a);
QString GetAttrText(const pugi::xml_attribute &a);
int GetAttrInt(const pugi::xml_attribute &a);
double GetAttrFloat(const pugi::xml_attribute &a);
Money GetAttrCurr(const pugi::xml_attribute &a);
bool GetAttrBool(const pugi::xml_attribute &a);
TDateTime GetAttrDateTime(const pugi::xml_attribute &a);
TDateTime GetAttrISODateTime(const pugi::xml_attribute &a);
TDateTime GetAttrTime(const pugi::xml_attribute &a);
TDateTime GetAttrHHMMTime(const pugi::xml_attribute &a);

// Writers: the attribute text the server and the stored files expect.
QString IntToAttr(qint64 value);
QString FloatToAttr(double value);          // up to 15 significant digits: 12.5, 3
QString BoolToAttr(bool value);             // "True" / "False"
QString TextToAttr(const QString &text);    // trimmed
QString DateTimeToAttr(TDateTime value, bool withSeconds = false);  // ddmmyyyyhhnn[ss]
QString DateTimeToYMDAttr(TDateTime value); // yyyymmddhhnn
QString DateToYMDAttr(TDateTime value);     // yyyymmdd
QString DateToAttr(TDateTime value);        // ddmmyyyy
QString DateToDayNumberAttr(TDateTime value);
QString DayNumberToDateAttr(int dayNumber); // ddmmyyyy
QString TimeToAttr(TDateTime value);        // hhnnss
QString CurrToCentsAttr(Money value);       // whole cents, taken down
QString CurrToAttr(Money value);            // plain amount with ".": 12.5, 3

// Setting attributes. SetAttr adds the attribute or replaces its value; the
// typed forms write the writer's text above.
void SetAttr(pugi::xml_node node, const char *name, const QString &value);
void SetAttr(pugi::xml_node node, const char *name, const char *value);
void SetAttrInt(pugi::xml_node node, const char *name, qint64 value);
void SetAttrFloat(pugi::xml_node node, const char *name, double value);
void SetAttrBool(pugi::xml_node node, const char *name, bool value);
void SetAttrText(pugi::xml_node node, const char *name, const QString &value);  // trimmed
void SetAttrCurr(pugi::xml_node node, const char *name, Money value);
void SetAttrCents(pugi::xml_node node, const char *name, Money value);
void SetAttrDateTime(pugi::xml_node node, const char *name, TDateTime value, bool withSeconds = false);
void SetAttrDate(pugi::xml_node node, const char *name, TDateTime value);
void SetAttrTime(pugi::xml_node node, const char *name, TDateTime value);

// Element names compared without regard to case, as the server's replies
// vary it: whether the node is an element of that name, and the first child
// element of that name (a null node when there is none).
bool IsElement(const pugi::xml_node &node, const char *name);
pugi::xml_node ChildElement(const pugi::xml_node &node, const char *name);
// The first child that is an element, whatever its name (a null node when
// there is none): text and comments before it are passed over.
pugi::xml_node FirstElement(const pugi::xml_node &node);
// The root element of a document when it is the only element of its top
// level; a null node when there is none, or two or more: such a text is not
// one XML document, whichever of its roots a lenient parser would offer.
pugi::xml_node SoleRootElement(const pugi::xml_node &document);

// Element text (content), as UTF-8 text of the node's first text child.
QString GetNodeText(const pugi::xml_node &node);
void SetNodeText(pugi::xml_node node, const QString &value);

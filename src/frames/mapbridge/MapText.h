#pragma once
// Texts of the map pages: the commands the console queues for a page's map
// script, the values written into a page, and the values a page reports back.
// Numbers always use a point, whatever the workstation's number format.
#include <QByteArray>
#include <QString>

// The form a command takes in a poll reply: every double quote, square
// bracket and backslash becomes a blank; the length is kept.
QString EscapeMapCommand(const QString &command);

// A text placed between single quotes in a command (a name, a display number,
// a colour or icon name, an address): quotes, backslash, square and angle
// brackets, CR, LF, other control characters and the line and paragraph
// separators become blanks, so that no text can end its string or the
// command.
QString MapSafeText(const QString &text);

// A text placed in a single-quoted script string inside a double-quoted HTML
// attribute (the page's createMap call): escaped for the script string and
// then for the attribute.
QString ScriptTextInAttribute(const QString &text);

// A query parameter value for a page URL.
QString MapUrlValue(const QString &text);

// A number with `decimals` decimals and a point ("%.6f" style).
QString MapNumber(double value, int decimals = 6);

// A number a page reported: "" and texts that are not numbers give 0.
double ReadMapNumber(const QString &text);
int ReadMapInteger(const QString &text);

// True when the text reads as a decimal number (an optional sign, digits, an
// optional point and digits).
bool IsMapDecimal(const QString &text);

// A map page: lines split by CR alone, "</html>" without a line end. The
// page loads "<scriptBase>/jsapi" and "<scriptBase>/gmap/<scriptName>" and
// calls createMap with `createMapOptions` (the text between the braces) when
// its body has loaded; without `loader` the "/jsapi" line is left out.
QByteArray BuildMapPage(const QString &scriptBase, const QString &scriptName, const QString &createMapOptions,
                        bool loader = true);

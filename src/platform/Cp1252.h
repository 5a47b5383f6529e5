#pragma once
// Single-byte Windows-1252 text, the character set of every byte that crosses
// the wire to the despatch server (both the request link and the list-push link).
#include <QByteArray>
#include <QString>

// Encodes text as Windows-1252; characters the code page cannot hold become '?'.
QByteArray ToCp1252(const QString &text);
// Encodes serialised XML (UTF-8, as pugixml writes it) as Windows-1252. A
// character the code page cannot hold is written as a character reference
// ("&#x4E2D;") in element text and attribute values, where a reader takes it
// back as the character; in names, comments, processing instructions and
// CDATA, where a reference would be read as those characters themselves, it
// becomes '?'. A byte that is not UTF-8 becomes '?'.
QByteArray XmlToCp1252(const char *utf8, qsizetype size);
// Decodes Windows-1252 bytes; the five undefined bytes map to their own code points.
QString FromCp1252(const QByteArray &bytes);
QString FromCp1252(const char *data, qsizetype size);
// The same text as UTF-8 (what FromCp1252(bytes).toUtf8() gives). Plain ASCII
// is the same in both and comes back as it is, without a copy.
QByteArray Cp1252ToUtf8(const QByteArray &bytes);
// The bytes the UTF-8 form of `size` Windows-1252 bytes takes.
qsizetype Cp1252Utf8Size(const char *data, qsizetype size);
// Writes the UTF-8 form of `size` Windows-1252 bytes to `out`, which has room
// for Cp1252Utf8Size of them; returns the bytes written.
qsizetype Cp1252ToUtf8(const char *data, qsizetype size, char *out);
// True when no byte is 128 or above: the text reads the same as ASCII,
// Windows-1252 and UTF-8.
bool IsAscii(const char *data, qsizetype size);

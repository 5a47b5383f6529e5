#pragma once
// Single-byte Windows-1252 text, the character set of every byte that crosses
// the wire to the despatch server (both the request link and the list-push link).
#include <QByteArray>
#include <QString>

// Encodes text as Windows-1252; characters the code page cannot hold become '?'.
QByteArray ToCp1252(const QString &text);
// Decodes Windows-1252 bytes; the five undefined bytes map to their own code points.
QString FromCp1252(const QByteArray &bytes);
QString FromCp1252(const char *data, qsizetype size);

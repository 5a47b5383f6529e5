#pragma once
// The server-held files of the territory editors (service areas, zones, the
// zone map, area redirects, colour zones): read through the small-file
// service, written as a "qiv" element of children.
#include "core/KeptElements.h"

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// How a file read went: read; answered but not read (the editor starts empty
// and a save creates the file, after the server has kept a file it could not
// read beside it, as it was, and the despatcher has been told where); or no
// reply (nothing may be saved, or the server's file would be overwritten
// with an empty one).
enum class TZoneFileRead { Read, Unreadable, NoReply };

// Reads a file. With Read, `root` holds a copy of the file's root element
// (whatever its name) as its document element. With a `reading` (for an
// editor that writes the file), what the file holds that it does not read is
// kept for WriteZoneFile (KeptElements.h); each read forgets what an
// earlier one kept.
TZoneFileRead ReadZoneFile(const QString &name, pugi::xml_document &root,
                           const TKeptElements::TReading *reading = nullptr);
// Whether an element of a file's root is one of its entries; every element
// is when empty.
using TZoneFileEntry = std::function<bool(const pugi::xml_node &element)>;
// The element children of a file's root that are entries, in order.
std::vector<pugi::xml_node> ZoneFileElements(const pugi::xml_document &root, const TZoneFileEntry &isEntry = {});
// Stores the children of `qiv` as the file, with what its last read kept;
// false (after saying so, with the server's reason) when the server does not
// confirm it.
bool WriteZoneFile(const QString &name, const pugi::xml_node &qiv);
// The reading of a file whose entries (`isEntry`; every element when empty)
// are read as `entry`; another element is kept whole in its place.
TKeptElements::TReading ZoneFileReading(const TKeptElements::TReading &entry, TZoneFileEntry isEntry = {});
// A "qiv" element under a "qiv" root in doc, for WriteZoneFile.
pugi::xml_node NewZoneFile(pugi::xml_document &doc);

// The note an editor shows when files got no reply, and the save button it
// disables then; nothing when every file was answered. `unread` names the
// files that give the editor its rows and could not be read, each with why
// ("zonenames.xml (not XML)"): a save would write the edited file without
// the entries of the rows it cannot show, so it is off too.
void NoteUnansweredFiles(QLabel *note, QPushButton *save, const QStringList &unanswered,
                         const QStringList &unread = {});
// A file that gives an editor its rows, as `unread` of NoteUnansweredFiles
// names it after its last read: empty when it was read, when the server has
// no such file (a site without any yet) and when it did not answer.
QString UnreadRowsFile(const QString &name);

// Member codes of a range text ("1-3,5."): single values and runs; a text
// without the closing "." is read whole; items that are not numbers are
// skipped.
std::vector<int> ReadRangeCodes(const QString &text);

// Runs handler for Enter in the edit and consumes the key (the editors' number
// boxes, which store and move on).
void OnEnterKey(QLineEdit *edit, std::function<void()> handler);

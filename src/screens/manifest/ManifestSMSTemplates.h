#pragma once
// The manifest SMS templates: named texts kept by the server in one file,
// "despatchSMSTemplates.xml", shared by every workstation and rewritten whole
// after each change.
#include "core/KeptElements.h"

#include <QList>
#include <QString>

#include <pugixml.hpp>

// One template; every field is text.
class ttemplate {
public:
    QString replyTo;
    QString subjectLine;
    QString Text;      // line breaks as CR LF
    QString Title;
    QString createdby;
    QString created;   // "dd/mm/yyyy hh:nn"
    // What the template's element held beside its six attributes (what a
    // newer console added): the template's own, written back with it and
    // gone with it when it is deleted; none for one made or imported here.
    TKeptEntry kept;
};

using TTemplateList = QList<ttemplate>;

extern const char *const SmsTemplatesFile;

// The templates of a file's elements: `first` and its following siblings;
// when `first` is named "qiv" its children instead. Elements not named
// "template" are skipped; values are trimmed; a missing author or creation
// time reads "n/a". Each template keeps what its element holds beside.
TTemplateList ReadSmsTemplates(pugi::xml_node first);
// Writes the list under `root` (usually "qiv"), one "template" element each,
// values trimmed, with what each template kept of its element.
void WriteSmsTemplates(pugi::xml_node root, const TTemplateList &list);
// Inserts at the sorted place (titles compared without regard to letter
// case; a title equal to others goes after them). The index inserted at.
int InsertSmsTemplate(TTemplateList &list, const ttemplate &t);

// The author of a new or imported template: the log-in user name, else the
// operator name.
QString SmsTemplateAuthor();
// The backup file name of the current time: "despatchSMSTemplates." +
// "ddmmyyyyhhnn" + ".xml".
QString SmsTemplatesBackupName(double now);

// The server's file into `list`; false (and an empty list) when it could not
// be read or is XML with a root other than the templates' ("qiv"), with what
// is known of why in `problem`. What the file holds that the console does not
// read (elements that are not templates, what a template holds beside its six
// attributes, comments) is kept for the next save.
bool LoadSmsTemplates(TTemplateList &list, QString *problem);
// Stores the list as `file`, with what the last load kept of the server's
// file as it found it, in its places (each template's own in that template,
// whatever others share its title); false when the server did not store it, with the reason in
// `why` (when given).
bool SaveSmsTemplates(const TTemplateList &list, const QString &file = QString::fromLatin1(SmsTemplatesFile),
                      QString *why = nullptr);

// The sheet of an export: a header row and one row per template.
class TSheetWriter;
void FillSmsTemplatesSheet(TSheetWriter &sheet, const TTemplateList &list);

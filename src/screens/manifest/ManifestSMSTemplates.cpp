#include "screens/manifest/ManifestSMSTemplates.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/KeptElements.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/UnreadFileGuard.h"
#include "core/XmlHelpers.h"
#include "platform/SheetWriter.h"

const char *const SmsTemplatesFile = "despatchSMSTemplates.xml";

namespace {

QString Attr(const pugi::xml_node &n, const char *name, const QString &absent = QString())
{
    const pugi::xml_attribute a = n.attribute(name);
    return a ? GetAttrText(a).trimmed() : absent;
}

// What the console reads of a template: its six attributes. The rest of a
// template is the template's own (ttemplate::kept), not found again by its
// title: two templates may share one, and a deleted one's must not pass to
// another of its title, nor come back with a new one. What the file holds
// beside the templates is written back as it was.
const TKeptElements::TReading &TemplateReading()
{
    using V = TKeptElements::TValue;
    static const TKeptElements::TReading reading = TKeptElements::TypedAttributes({{"replyTo", V::Text},
                                                                                    {"subjectLine", V::Text},
                                                                                    {"text", V::Text},
                                                                                    {"title", V::Text},
                                                                                    {"createdBy", V::Text},
                                                                                    {"created", V::Text}});
    return reading;
}

TKeptElements::TReading FileReading()
{
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &e) {
        return QLatin1String(e.name()) == QLatin1String("template") ? &TemplateReading() : nullptr;
    };
    return r;
}

} // namespace

TTemplateList ReadSmsTemplates(pugi::xml_node first)
{
    TTemplateList list;
    if (first && QLatin1String(first.name()) == QLatin1String("qiv"))
        first = first.first_child();
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || QLatin1String(n.name()) != QLatin1String("template"))
            continue;
        ttemplate t;
        t.replyTo = Attr(n, "replyTo");
        t.subjectLine = Attr(n, "subjectLine");
        t.Text = Attr(n, "text");
        t.Title = Attr(n, "title");
        t.createdby = Attr(n, "createdBy", QStringLiteral("n/a"));
        t.created = Attr(n, "created", QStringLiteral("n/a"));
        t.kept = KeepEntry(n, TemplateReading());
        list << t;
    }
    return list;
}

void WriteSmsTemplates(pugi::xml_node root, const TTemplateList &list)
{
    for (const ttemplate &t : list) {
        pugi::xml_node n = root.append_child("template");
        SetAttr(n, "replyTo", t.replyTo.trimmed());
        SetAttr(n, "subjectLine", t.subjectLine.trimmed());
        SetAttr(n, "text", t.Text.trimmed());
        SetAttr(n, "title", t.Title.trimmed());
        SetAttr(n, "createdBy", t.createdby.trimmed());
        SetAttr(n, "created", t.created.trimmed());
        WriteBackEntry(t.kept, n);
    }
}

int InsertSmsTemplate(TTemplateList &list, const ttemplate &t)
{
    int at = 0;
    while (at < list.size() && list[at].Title.compare(t.Title, Qt::CaseInsensitive) <= 0)
        ++at;
    list.insert(at, t);
    return at;
}

QString SmsTemplateAuthor()
{
    return LoginUserName.isEmpty() ? OperatorName : LoginUserName;
}

QString SmsTemplatesBackupName(double now)
{
    return QStringLiteral("despatchSMSTemplates.") + FormatDateTime(QStringLiteral("ddmmyyyyhhnn"), now) +
           QStringLiteral(".xml");
}

bool LoadSmsTemplates(TTemplateList &list, QString *problem)
{
    list.clear();
    pugi::xml_document holder;
    pugi::xml_node root;
    QString reason;
    *problem = ReadProblem(LoadSettingsFile(QString::fromLatin1(SmsTemplatesFile), holder, root, &reason), reason);
    if (!problem->isEmpty())
        return false;
    // A file stored as "qiv" (or as a lone "template") is the templates';
    // XML with another root (a settings file, a web page) is not, and is
    // treated as unreadable: a save asks first and keeps it beside.
    if (root) {
        const QString name = QString::fromUtf8(root.name());
        if (name != QLatin1String("qiv") && name != QLatin1String("template")) {
            *problem = ForeignRootProblem(name, QStringLiteral("qiv"));
            return false;
        }
    }
    // Beside the templates the file may hold elements of other kinds (a
    // wrong file saved under the templates' name has that form), and a
    // template what a newer console added to it: they are written back as
    // they are at each save.
    if (root && QLatin1String(root.name()) == QLatin1String("qiv"))
        KeepUnreadElements(QString::fromLatin1(SmsTemplatesFile), root, FileReading());
    list = ReadSmsTemplates(root);
    return true;
}

bool SaveSmsTemplates(const TTemplateList &list, const QString &file, QString *why)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    WriteSmsTemplates(root, list);
    WriteBackUnreadElements(QString::fromLatin1(SmsTemplatesFile), root);
    return SaveSettingsFile(file, root, why);
}

void FillSmsTemplatesSheet(TSheetWriter &sheet, const TTemplateList &list)
{
    const char *heads[] = {"Template Name", "SMS reply email address", "Subject Line", "SMS Template", "Created",
                           "Created by"};
    for (int c = 0; c < 6; ++c)
        sheet.SetText(1, c + 1, QString::fromLatin1(heads[c]));
    sheet.SetBoldRange(1, 1, 1, 4);
    int row = 2;
    for (const ttemplate &t : list) {
        const QString cells[] = {t.Title, t.replyTo, t.subjectLine, t.Text, t.created, t.createdby};
        for (int c = 0; c < 6; ++c)
            sheet.SetText(row, c + 1, cells[c]);
        ++row;
    }
}

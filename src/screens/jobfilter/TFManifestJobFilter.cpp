/*
 * Runs a modal dialog that edits a list of filter criteria, each a kind number with a text value,
 * and keeps named sets of them as templates in a settings file. The list widget is the working
 * copy: the constructor fills it from the caller's criteria, the buttons change it, and closing
 * the dialog reads it back into them. The templates are held in memory beside the combo box, and a
 * save or delete writes the whole set again. Loading sets aside what it does not read as a
 * template or criterion, so that saving can put it back.
 */
#include "screens/jobfilter/TFManifestJobFilter.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/KeptElements.h"
#include "core/NaturalDateTime.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/UnreadFileGuard.h"
#include "core/UserPermissions.h"
#include "core/XmlHelpers.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include <QApplication>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// The kinds whose value is a date and time. A kind is the row in the selection type box plus one,
// so these are rows 18 and 19.
bool BookTimeKind(int kind) { return kind == 19 || kind == 20; }

// The workstation's date and time separators in a stored book time: "/" and
// ":" are written whatever the locale.
QString BookTimeText(TDateTime t, bool withYear)
{
    // Half past two on 5 March 2024 gives "05/03/2024 14:30" with the year and "05/03 14:30"
    // without it.
    return FormatDateTime(withYear ? QStringLiteral("dd/mm/yyyy hh:nn") : QStringLiteral("dd/mm hh:nn"), t);
}

} // namespace

TFManifestJobFilter::TFManifestJobFilter(TJobFilterList &filter, bool fromLateJobs, QWidget *parent)
    : QDialog(parent)
    , oldFilter(filter)
    , fromlatejobs(fromLateJobs)
    , m_templatesFile(TemplateFile(fromLateJobs), QStringLiteral("filter templates"), QStringLiteral("template file"),
                      QStringLiteral("templates listed here"))
{
    setWindowTitle(fromLateJobs ? QStringLiteral("Late Jobs Filter") : QStringLiteral("Manifest Job Filter"));
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Current Filters"), this), 0, 0, 1, 3);
    currentFilters = new QListWidget(this);
    g->addWidget(currentFilters, 1, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Selection Type"), this), 2, 0);
    selectionType = new QComboBox(this);
    // The order of these names fixes the kind numbers, in the criteria and in saved templates
    // alike, so a new name belongs at the end. Inserting one earlier would change what stored
    // numbers mean.
    selectionType->addItems(JobFilterKindNames);
    g->addWidget(selectionType, 2, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Value"), this), 3, 0);
    value = new QLineEdit(this);
    g->addWidget(value, 3, 1, 1, 2);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    g->addWidget(btnAdd, 4, 0);
    g->addWidget(btnDelete, 4, 1);
    g->addWidget(btnClear, 4, 2);
    g->addWidget(new QLabel(QStringLiteral("Filter Template"), this), 5, 0);
    filterTemplate = new QComboBox(this);
    g->addWidget(filterTemplate, 5, 1, 1, 2);
    btnSaveTemplate = new QPushButton(QStringLiteral("Save New Template"), this);
    btnDeleteTemplate = new QPushButton(QStringLiteral("Delete This Template"), this);
    g->addWidget(btnSaveTemplate, 6, 0);
    g->addWidget(btnDeleteTemplate, 6, 1);
    btnDone = new QPushButton(QStringLiteral("Done"), this);
    g->addWidget(btnDone, 7, 2);
    // Enter in the value field presses Add. The field signals the end of editing first, so
    // ValueExit has already rewritten a book time when AddClick reads it.
    btnAdd->setDefault(true);

    connect(currentFilters, &QListWidget::itemClicked, this, [this] { FilterListClick(); });
    // The activated signal comes only from the user's own choice. FilterListClick can therefore
    // set the row from code without SelectionTypeChange disabling Delete again.
    connect(selectionType, &QComboBox::activated, this, [this] { SelectionTypeChange(); });
    // textEdited is not sent for setText, so writing the capitals back does not call this again,
    // and FilterListClick can fill the field without disabling Delete. The cursor is put back
    // because setText moves it to the end, which would spoil typing in the middle of a value.
    connect(value, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = value->cursorPosition();
        value->setText(t.toUpper());
        value->setCursorPosition(pos);
        btnDelete->setEnabled(false);
    });
    connect(value, &QLineEdit::editingFinished, this, [this] { ValueExit(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnClear, &QPushButton::clicked, this, [this] { ClearClick(); });
    // Again only the user's choice counts. Saving a template selects its new row from code, and
    // ClearClick and DeleteTemplateClick deselect; none of these may reload the criteria through
    // TemplateChange.
    connect(filterTemplate, &QComboBox::activated, this, [this] { TemplateChange(); });
    connect(btnSaveTemplate, &QPushButton::clicked, this, [this] { SaveTemplateClick(); });
    connect(btnDeleteTemplate, &QPushButton::clicked, this, [this] { DeleteTemplateClick(); });
    connect(btnDone, &QPushButton::clicked, this, [this] { accept(); });

    btnSaveTemplate->setEnabled(CanEditTemplates());
    btnDeleteTemplate->setEnabled(CanEditTemplates());
    btnDelete->setEnabled(false);
    ApplyTheme(this);
    // With no row selected the kind works out as 0, which AddClick refuses, so a type must be
    // chosen for each criterion.
    selectionType->setCurrentIndex(-1);
    for (const TJobFilter &c : oldFilter)
        AppendCriterion(c);
    QString problem;
    templates = LoadTemplates(TemplateFile(fromlatejobs), &problem);
    m_templatesFile.Read(problem);
    if (!problem.isEmpty()) {
        // Said at the list itself; a save asks before it replaces the file.
        const QString text = QStringLiteral("The filter templates could not be read: %1").arg(problem);
        filterTemplate->setPlaceholderText(text);
        filterTemplate->setToolTip(text);
    }
    // The blank first row shifts the templates by one: the template at index i is at combo row i +
    // 1. Code that adds or removes a template must change both lists together to keep this true.
    filterTemplate->addItem(QString());
    for (const TJFtemplate &t : templates)
        filterTemplate->addItem(t.Name);
    filterTemplate->setCurrentIndex(-1);
}

QString TFManifestJobFilter::TemplateFile(bool fromLateJobs)
{
    return fromLateJobs ? QStringLiteral("despatchLateJobsFilterTemplates.xml")
                        : QStringLiteral("despatchJobFilterTemplates.xml");
}

bool TFManifestJobFilter::CanEditTemplates() const
{
    return HasPermission(fromlatejobs ? QStringLiteral("lateJobsFilterTemplates")
                                      : QStringLiteral("manifestJobFilterTemplates"));
}

// The row shows a description, while the kind and the raw value travel with it as item data. Shown
// rebuilds the criteria from that data and never has to parse the visible text.
void TFManifestJobFilter::AppendCriterion(const TJobFilter &c)
{
    auto *item = new QListWidgetItem(DescribeFilterCriterion(c), currentFilters);
    item->setData(Qt::UserRole, c.filter);
    item->setData(Qt::UserRole + 1, c.value);
}

TJobFilterList TFManifestJobFilter::Shown() const
{
    TJobFilterList list;
    for (int i = 0; i < currentFilters->count(); ++i) {
        TJobFilter c;
        c.filter = currentFilters->item(i)->data(Qt::UserRole).toInt();
        c.value = currentFilters->item(i)->data(Qt::UserRole + 1).toString();
        list.append(c);
    }
    return list;
}

// Copies the clicked criterion into the entry fields and allows Delete. The row itself is not
// edited in place: pressing Add afterwards appends another criterion.
void TFManifestJobFilter::FilterListClick()
{
    QListWidgetItem *item = currentFilters->currentItem();
    if (!item) {
        value->clear();
        btnDelete->setEnabled(false);
        return;
    }
    selectionType->setCurrentIndex(item->data(Qt::UserRole).toInt() - 1);
    value->setText(item->data(Qt::UserRole + 1).toString());
    btnDelete->setEnabled(true);
}

void TFManifestJobFilter::SelectionTypeChange()
{
    // The fields no longer describe the clicked row, so it must be clicked again before it can be
    // deleted.
    btnDelete->setEnabled(false);
    value->setFocus();
}

// Shows how a typed book time was understood as soon as the field is left. Other kinds and blank
// text are left alone.
void TFManifestJobFilter::ValueExit()
{
    if (!BookTimeKind(selectionType->currentIndex() + 1) || value->text().trimmed().isEmpty())
        return;
    value->setText(BookTimeText(ParseNaturalDateTime(value->text(), false), false));
}

void TFManifestJobFilter::AddClick()
{
    const int kind = selectionType->currentIndex() + 1;
    if (kind < 1) {
        ShowErrorMessage(QStringLiteral("You must define a selection type"));
        return;
    }
    if (value->text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("You must enter a value"));
        value->setFocus();
        return;
    }
    // The text is parsed again here and stored with its year, so the criterion names a definite
    // day whereas the field shows only day and month.
    if (BookTimeKind(kind))
        value->setText(BookTimeText(ParseNaturalDateTime(value->text(), false), true));
    TJobFilter c;
    c.filter = kind;
    c.value = value->text();
    AppendCriterion(c);
    value->clear();
    selectionType->setCurrentIndex(-1);
    btnDelete->setEnabled(false);
}

// Deleting a list item also takes it out of its list, and deleting null does nothing. Delete is
// then disabled because the list may make a neighbouring row current, which a second click would
// remove unasked.
void TFManifestJobFilter::DeleteClick()
{
    delete currentFilters->currentItem();
    btnDelete->setEnabled(false);
}

void TFManifestJobFilter::ClearClick()
{
    currentFilters->clear();
    filterTemplate->setCurrentIndex(-1);
}

// Replaces the criteria with those of the chosen template rather than adding to them. Row 3 loads
// templates[2]; the blank row gives -1 and leaves the list empty.
void TFManifestJobFilter::TemplateChange()
{
    currentFilters->clear();
    const int i = filterTemplate->currentIndex() - 1;
    if (i < 0 || i >= templates.size())
        return;
    for (const TJobFilter &c : templates[i].filters)
        AppendCriterion(c);
    btnDeleteTemplate->setEnabled(CanEditTemplates());
}

void TFManifestJobFilter::SaveTemplateClick()
{
    QString name;
    if (!InputQuery(QStringLiteral("Save Template"), QStringLiteral("Enter the name of this template"), name)
        || name.isEmpty())
        return;
    // Asked before anything changes, so a refusal leaves the templates and the combo box as they
    // were.
    if (!m_templatesFile.BeforeSave())
        return;
    TJFtemplate t;
    t.Name = name;
    t.filters = Shown();
    // Names are not compared, so saving under an existing name adds a second template. With two
    // templates the combo box has three rows; the new one becomes row 3 and index 2, which keeps
    // the shift of one.
    templates.append(t);
    filterTemplate->addItem(name);
    filterTemplate->setCurrentIndex(filterTemplate->count() - 1);
    StoreTemplates();
}

// Writes the full list of templates, not just the changed one. After a failure the window keeps
// its change, and a later save that succeeds includes it. Success also removes the read warning
// from the combo box, since the file now holds what is listed.
void TFManifestJobFilter::StoreTemplates()
{
    if (QString why; !SaveTemplates(TemplateFile(fromlatejobs), templates, &why))
        ShowErrorMessage(RefusalText(QStringLiteral("The filter templates could not be saved on the server."), why));
    else {
        m_templatesFile.Saved();
        filterTemplate->setPlaceholderText(QString());
        filterTemplate->setToolTip(QString());
    }
}

void TFManifestJobFilter::DeleteTemplateClick()
{
    const int i = filterTemplate->currentIndex() - 1;
    if (i < 0 || i >= templates.size())
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete the currently selected Filter Template?")))
        return;
    if (!m_templatesFile.BeforeSave())
        return;
    templates.removeAt(i);
    filterTemplate->removeItem(i + 1);
    filterTemplate->setCurrentIndex(-1);
    StoreTemplates();
}

void TFManifestJobFilter::Apply()
{
    oldFilter = Shown();
    m_applied = true;
}

// Accept, Escape and the window's close button all end here, so each way of closing applies the
// criteria and there is no cancel. A rejected result is turned into an accepted one to match.
void TFManifestJobFilter::done(int r)
{
    if (!m_applied)
        Apply();
    QDialog::done(r == QDialog::Rejected ? QDialog::Accepted : r);
}

namespace {

using TReading = TKeptElements::TReading;

// Whether a template's child element is a criterion: one whose type is a
// criterion kind, whatever its name (the window writes "filter"). Another
// (what a newer console or another tool keeps in a template: a sort order, a
// kind this console does not know) is not read as a criterion that matches
// no job, which would empty the template: it is written back as it was, in
// its place.
bool IsCriterion(const pugi::xml_node &e)
{
    if (e.type() != pugi::node_element)
        return false;
    const int kind = GetAttrInt(e, "type");
    return kind >= 1 && kind <= int(JobFilterKindNames.size());
}

// What the console reads of a template: its name and its criteria (told by
// their kind and value). The rest is the template's own (TJFtemplate::kept),
// not found again by its name: a deleted one's must not pass to another
// saved under its name.
const TReading &TemplateReading()
{
    // Both readings are static because the element function below hands out the address of this
    // one, which must stay valid after the call returns.
    static const TReading criterion = [] {
        TReading r = TKeptElements::TypedAttributes(
            {{"type", TKeptElements::TValue::Number}, {"value", TKeptElements::TValue::Text}});
        // The separator keeps kind and value apart: without it, kind 1 with "23" and kind 12 with
        // "3" would both give "123".
        r.key = [](const pugi::xml_node &e) {
            return QString::number(GetAttrInt(e, "type")) + QChar(0x1F) + TKeptElements::AttributeKey(e, "value");
        };
        r.name = "filter";
        return r;
    }();
    static const TReading jfTemplate = [] {
        TReading r = TKeptElements::TypedAttributes({{"name", TKeptElements::TValue::Text}});
        r.element = [](const pugi::xml_node &c) { return IsCriterion(c) ? &criterion : nullptr; };
        r.name = "JFtemplate";
        return r;
    }();
    return jfTemplate;
}

// What the console reads of a templates file: its templates. What it holds
// beside them is written back as it was, in its place.
TReading TemplatesFileReading()
{
    TReading file;
    file.element = [](const pugi::xml_node &t) { return IsElement(t, "JFtemplate") ? &TemplateReading() : nullptr; };
    return file;
}

} // namespace

QList<TJFtemplate> TFManifestJobFilter::LoadTemplates(const QString &file, QString *problem)
{
    QList<TJFtemplate> list;
    // Owns the parsed tree that e points into, so it has to live until the loop below has
    // finished.
    pugi::xml_document holder;
    pugi::xml_node e;
    QString reason;
    // A read of the templates file: anything but "SUCCESS" lists none, and
    // so does XML of another kind (a settings file, a web page stored under
    // the name); either is why a save must not replace the file unasked.
    QString why = ReadProblem(LoadSettingsFile(file, holder, e, &reason, QStringLiteral("qiv")), reason);
    // A read that succeeds but yields no element is not a problem: it gives an empty list, and the
    // loop below does not run.
    if (why.isEmpty() && e) {
        const QString name = QString::fromUtf8(e.name());
        if (name == QLatin1String("qiv")) {
            // Elements other than templates are written back as they are; a
            // template keeps what it holds beside what is read.
            KeepUnreadElements(file, e, TemplatesFileReading());
            // Steps inside the root to its children. When the root is itself a JFtemplate, the
            // loop starts at that element instead; any other root is reported as a problem.
            e = e.first_child();
        } else if (name.compare(QLatin1String("JFtemplate"), Qt::CaseInsensitive) != 0) {
            why = ForeignRootProblem(name, QStringLiteral("qiv"));
        }
    }
    if (problem)
        *problem = why;
    if (!why.isEmpty())
        return list;
    for (; e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element
            || QString::fromUtf8(e.name()).compare(QLatin1String("JFtemplate"), Qt::CaseInsensitive) != 0)
            continue;
        TJFtemplate t;
        t.Name = GetAttrText(e, "name");
        // Stays with this template in memory, so it goes when the template is deleted and returns
        // to the right one on saving, even where two share a name.
        t.kept = KeepEntry(e, TemplateReading());
        for (pugi::xml_node f = e.first_child(); f; f = f.next_sibling()) {
            if (!IsCriterion(f))
                continue;
            TJobFilter c;
            c.filter = GetAttrInt(f, "type");
            c.value = GetAttrRaw(f, "value");
            t.filters.append(c);
        }
        list.append(t);
    }
    return list;
}

// Builds a complete new document from the templates and sends it off. Without a connection object
// it returns false and gives the reason, if the caller wants one.
bool TFManifestJobFilter::SaveTemplates(const QString &file, const QList<TJFtemplate> &templates, QString *why)
{
    if (!FQivP) {
        if (why)
            *why = NoReplyReason();
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_node qiv = doc.append_child("qiv").append_child("qiv");
    for (const TJFtemplate &t : templates) {
        pugi::xml_node te = qiv.append_child("JFtemplate");
        te.append_attribute("name").set_value(t.Name.toUtf8().constData());
        for (const TJobFilter &c : t.filters) {
            pugi::xml_node f = te.append_child("filter");
            f.append_attribute("type").set_value(c.filter);
            f.append_attribute("value").set_value(c.value.trimmed().toUtf8().constData());
        }
        // Comes after the name and criteria are written, so that the kept parts join an element
        // that already holds them. The same order holds for the file as a whole below.
        WriteBackEntry(t.kept, te);
    }
    WriteBackUnreadElements(file, qiv);
    return FQivP->SaveFile(file, qiv, why);
}

// Blocks until the dialog closes; by then done has applied the criteria.
void ShowJobFilter(TJobFilterList &filter, bool fromLateJobs)
{
    TFManifestJobFilter dlg(filter, fromLateJobs, QApplication::activeWindow());
    dlg.exec();
}

// Installs the hook through which other screens open this dialog; it has to run before the hook is
// used.
void RegisterJobFilterEditor()
{
    ScreenServices.onShowJobFilter = [](QList<TJobFilter> &criteria, bool fromLateJobs) {
        ShowJobFilter(criteria, fromLateJobs);
    };
}

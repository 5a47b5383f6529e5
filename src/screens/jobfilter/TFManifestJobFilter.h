#pragma once
// The job filter editor ("Manifest Job Filter", or "Late Jobs Filter"): the
// despatcher builds a list of criteria (kind and value) and keeps named
// templates of them in a server-held file. Closing the editor in any way
// hands the list shown back to the caller.
#include "core/KeptElements.h"
#include "core/UnreadFileGuard.h"
#include "model/JobFilterMatch.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// One named template.
class TJFtemplate {
public:
    QString Name;
    TJobFilterList filters;
    // What its element held beside the name and criteria: written back into
    // it at each save; none for a template saved here.
    TKeptEntry kept;
};

class TFManifestJobFilter : public QDialog {
    Q_OBJECT
public:
    TFManifestJobFilter(TJobFilterList &filter, bool fromLateJobs, QWidget *parent = nullptr);

    static QString TemplateFile(bool fromLateJobs);
    // Reads the template file from the server (an empty list on failure);
    // what the file holds beside templates is kept for the next save.
    // `problem` (when given) gets why the file could not be read: no answer,
    // the server's reason, or XML of another kind; empty when it was read.
    static QList<TJFtemplate> LoadTemplates(const QString &file, QString *problem = nullptr);
    // Writes the templates, with what the last read found beside them in
    // its places; false when the server did not store them, with the reason
    // in `why` (when given).
    static bool SaveTemplates(const QString &file, const QList<TJFtemplate> &templates, QString *why = nullptr);

    void FilterListClick();
    void SelectionTypeChange();
    void ValueExit();
    void AddClick();
    void DeleteClick();
    void ClearClick();
    void TemplateChange();
    void SaveTemplateClick();
    void DeleteTemplateClick();
    // Hands the list shown back to the caller.
    void Apply();

    QListWidget *currentFilters = nullptr;
    QComboBox *selectionType = nullptr;
    QLineEdit *value = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnClear = nullptr;
    QComboBox *filterTemplate = nullptr;
    QPushButton *btnSaveTemplate = nullptr;
    QPushButton *btnDeleteTemplate = nullptr;
    QPushButton *btnDone = nullptr;
    QList<TJFtemplate> templates;

protected:
    void done(int r) override;

private:
    void AppendCriterion(const TJobFilter &c);
    bool CanEditTemplates() const;
    TJobFilterList Shown() const;
    // Saves the list; a refusal is said.
    void StoreTemplates();

    TJobFilterList &oldFilter;
    bool fromlatejobs;
    bool m_applied = false;
    // Why the template file could not be read at the opening (none when it
    // was read, or replaced since with the despatcher's leave).
    TUnreadFileGuard m_templatesFile;
};

// The editor modally on the caller's list.
void ShowJobFilter(TJobFilterList &filter, bool fromLateJobs);
void RegisterJobFilterEditor();

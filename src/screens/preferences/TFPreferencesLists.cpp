/*
 * Builds the code lists, name lists, highlight lists and job-field rules of the dialog, and
 * handles their buttons. Code lists, name lists and job-field rules live in their widgets while
 * the dialog is open, whereas a highlight page also keeps a record for each row. A click on a name
 * or highlight row loads it into the fields below or beside the list, and the buttons then act on
 * the fields and the current row. Nothing here writes through the `setting` pointers, so edits to
 * the lists' rows stay in the dialog's own data until other code stores them.
 */
#include "screens/preferences/TFPreferences.h"
#include "screens/preferences/TFPreferencesHelpers.h"

// ---------------------------------------------------------------------------
// Code lists

QWidget *TFPreferences::BuildCodeList(CodeList &c, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(WrappedLabel(c.label, box), 0, 0, 1, 2);
    c.list = new QListWidget(box);
    c.list->setObjectName(c.key);
    c.list->setMinimumHeight(110);
    box->setMaximumWidth(420);
    g->addWidget(c.list, 1, 0, 1, 2);
    QWidget *entry = nullptr;
    if (c.vehicleNames) {
        c.picker = new QComboBox(box);
        entry = c.picker;
    } else {
        c.entry = new QLineEdit(box);
        if (c.maxLength > 0)
            c.entry->setMaxLength(c.maxLength);
        entry = c.entry;
    }
    // Field and picker share the name suffix, so a lookup by name finds the entry control of
    // either sort.
    entry->setObjectName(c.key + QStringLiteral("Entry"));
    g->addWidget(entry, 2, 0, 1, 2);
    auto *add = Button(QStringLiteral("Add"), c.key + QStringLiteral("Add"), box);
    auto *del = Button(QStringLiteral("Delete"), c.key + QStringLiteral("Delete"), box);
    g->addWidget(add, 3, 0);
    g->addWidget(del, 3, 1);
    // The lambdas hold `c` by reference, so the record must keep its address as long as the
    // buttons live. The dialog stores these records through unique_ptr, which lets the vector grow
    // without moving them.
    connect(add, &QPushButton::clicked, this, [this, &c] { CodeListAdd(c); });
    connect(del, &QPushButton::clicked, this, [&c] {
        // A row can stay current after its selection is gone, so both are checked. takeItem hands
        // the item over to the caller, hence the delete.
        if (c.list->currentRow() >= 0 && c.list->currentItem()->isSelected())
            delete c.list->takeItem(c.list->currentRow());
    });
    return box;
}

// Appends the entry exactly as typed or picked. It neither trims nor looks for duplicates, so the
// same code can stand in the list twice.
void TFPreferences::CodeListAdd(CodeList &c)
{
    if (c.picker) {
        if (c.picker->currentIndex() >= 0)
            c.list->addItem(c.picker->currentText());
        // With no choice left in the picker, a second press of Add adds nothing.
        c.picker->setCurrentIndex(-1);
        return;
    }
    const QString text = c.entry->text();
    if (!text.isEmpty())
        c.list->addItem(text);
    if (!text.isEmpty() || c.alwaysEmpty)
        c.entry->clear();
}

// ---------------------------------------------------------------------------
// Name lists

QWidget *TFPreferences::BuildNameList(NameList &n, QWidget *parent)
{
    auto *box = new QGroupBox(n.heading, parent);
    box->setMaximumWidth(380);
    auto *g = new QGridLayout(box);
    n.list = new QListWidget(box);
    n.list->setObjectName(n.key);
    n.list->setMinimumHeight(300);
    g->addWidget(n.list, 0, 0, 1, 3);
    g->addWidget(new QLabel(n.fieldLabel, box), 1, 0);
    n.field = new QLineEdit(box);
    n.field->setObjectName(n.key + QStringLiteral("Field"));
    g->addWidget(n.field, 1, 1, 1, 2);
    auto *add = Button(QStringLiteral("Add"), n.key + QStringLiteral("Add"), box);
    auto *mod = Button(QStringLiteral("Modify"), n.key + QStringLiteral("Modify"), box);
    auto *del = Button(QStringLiteral("Delete"), n.key + QStringLiteral("Delete"), box);
    g->addWidget(add, 2, 0);
    g->addWidget(mod, 2, 1);
    g->addWidget(del, 2, 2);
    // itemClicked comes from the mouse only, so a row made current by code or by the arrow keys
    // does not overwrite the field.
    connect(n.list, &QListWidget::itemClicked, this, [this, &n] { NameListClick(n); });
    connect(add, &QPushButton::clicked, this, [this, &n] { NameListAdd(n); });
    connect(mod, &QPushButton::clicked, this, [this, &n] { NameListModify(n); });
    connect(del, &QPushButton::clicked, this, [this, &n] { NameListDelete(n); });
    return box;
}

// Copies the clicked name into the field. For services and drivers the text is also selected, so
// typing replaces it at once; for admins the focus stays in the list.
void TFPreferences::NameListClick(NameList &n)
{
    if (!n.list->currentItem())
        return;
    n.field->setText(n.list->currentItem()->text());
    if (n.kind != NameList::Admins) {
        n.field->setFocus();
        n.field->selectAll();
    }
}

void TFPreferences::NameListAdd(NameList &n)
{
    const QString trimmed = n.field->text().trimmed();
    if (trimmed.isEmpty())
        return;
    // An admin name keeps its outer blanks and the other kinds lose them; a field of blanks alone
    // was refused above for every kind.
    const QString value = n.kind == NameList::Admins ? n.field->text() : trimmed;
    // Letter case is ignored: with "Bob" listed, "bob" is not added and stays in the field to be
    // corrected.
    if (FindRow(n.list, value) >= 0)
        return;
    n.list->addItem(value);
    n.field->clear();
    n.field->setFocus();
}

void TFPreferences::NameListModify(NameList &n)
{
    const int row = n.list->currentRow();
    if (row < 0)
        return;
    const QString text = n.field->text();
    // A new text that matches another row merges the two by removing the current one: in Ann, Bob,
    // changing Ann to "bob" leaves just Bob. A change of letter case alone, Bob to BOB, skips this
    // test and goes on to the rename.
    if (text.compare(n.list->item(row)->text(), Qt::CaseInsensitive) != 0
        && FindRow(n.list, text, row) >= 0) {
        delete n.list->takeItem(row);
        return;
    }
    if (text.trimmed().isEmpty())
        return;
    n.list->item(row)->setText(text);
    n.field->setFocus();
    // Drivers keep the text in the field, ready for a further change to the same row.
    if (n.kind != NameList::Drivers)
        n.field->clear();
}

// Services and drivers need only a current row. Admins also need text in the field, and the
// operator must confirm before removing their own name.
void TFPreferences::NameListDelete(NameList &n)
{
    const int row = n.list->currentRow();
    if (n.kind != NameList::Admins) {
        if (row < 0)
            return;
        n.field->clear();
        delete n.list->takeItem(row);
        return;
    }
    if (n.field->text().trimmed().isEmpty() || row < 0)
        return;
    // The question is about the row that goes, whatever the field now holds.
    if (n.list->item(row)->text().compare(OperatorName, Qt::CaseInsensitive) == 0
        && MessageDialog(MsgKind::Confirmation,
                         QStringLiteral("You are about to delete your self from having access to preferences!\r"
                                        "Are you sure you want to do this?"),
                         MsgButtons::YesNo) != MsgResult::Yes)
        return;
    delete n.list->takeItem(row);
    n.field->setFocus();
    n.field->clear();
}

// ---------------------------------------------------------------------------
// Highlight lists

QWidget *TFPreferences::BuildHighlightPage(HighlightPage &h)
{
    // Created without a parent, so the caller must place the page in a container that takes
    // ownership.
    auto *w = new QWidget;
    auto *outer = new QHBoxLayout(w);
    h.list = new QListWidget(w);
    h.list->setObjectName(h.key);
    h.list->setMaximumWidth(260);
    outer->addWidget(h.list);
    auto *g = new QGridLayout;
    outer->addLayout(g);
    outer->addStretch(1);
    int r = 0;
    // Names a control after the page key, puts it in the next grid row and moves `r` on. The check
    // boxes pass an empty label because they carry their own text.
    auto row = [&](const QString &label, QWidget *control, const QString &suffix) {
        control->setObjectName(h.key + suffix);
        if (!label.isEmpty())
            g->addWidget(new QLabel(label, w), r, 0);
        g->addWidget(control, r, 1);
        ++r;
    };
    h.code = new QLineEdit(w);
    row(h.codeLabel, h.code, QStringLiteral("Code"));
    h.colour = new TColourBox(w);
    row(QStringLiteral("Highlight Colour :"), h.colour, QStringLiteral("Colour"));
    // Controls the form does not use stay null. A service page fills rows 0 to 6 and has its
    // buttons in row 7; a note page has only code and colour, with the buttons in row 2.
    if (h.hasLine()) {
        h.lineColour = new TColourBox(w);
        row(QStringLiteral("Job Line Text Colour :"), h.lineColour, QStringLiteral("LineColour"));
    }
    if (h.hasFont()) {
        h.bold = new QCheckBox(QStringLiteral("Bold Font"), w);
        row(QString(), h.bold, QStringLiteral("Bold"));
        h.italic = new QCheckBox(QStringLiteral("Italic Font"), w);
        row(QString(), h.italic, QStringLiteral("Italic"));
    }
    if (h.hasGrouping()) {
        h.grouping = new QLineEdit(w);
        row(QStringLiteral("Despatch Grouping :"), h.grouping, QStringLiteral("Grouping"));
    }
    if (h.hasMinutes()) {
        h.minutes = new QLineEdit(w);
        row(QStringLiteral("Minutes To Pickup :"), h.minutes, QStringLiteral("Minutes"));
    }
    auto *save = Button(QStringLiteral("&Save"), h.key + QStringLiteral("Save"), w);
    auto *del = Button(QStringLiteral("&Delete"), h.key + QStringLiteral("Delete"), w);
    g->addWidget(save, r, 0);
    g->addWidget(del, r, 1, Qt::AlignLeft);
    // The empty row below the buttons takes the spare height and keeps the fields together at the
    // top.
    g->setRowStretch(r + 1, 1);
    connect(h.list, &QListWidget::itemClicked, this, [this, &h] { HighlightClick(h); });
    connect(save, &QPushButton::clicked, this, [this, &h] { HighlightSave(h); });
    connect(del, &QPushButton::clicked, this, [this, &h] { HighlightDelete(h); });
    return w;
}

// Resets the fields that exist. `noChoice` leaves the colour boxes with nothing chosen, as after a
// deletion; otherwise they are set to colour value 0.
void TFPreferences::ClearHighlightFields(HighlightPage &h, bool noChoice)
{
    h.code->clear();
    if (noChoice)
        h.colour->clearChoice();
    else
        h.colour->setColour(0);
    if (h.lineColour) {
        if (noChoice)
            h.lineColour->clearChoice();
        else
            h.lineColour->setColour(0);
    }
    // Bold and italic are created together, so one test covers both.
    if (h.bold) {
        h.bold->setChecked(false);
        h.italic->setChecked(false);
    }
    if (h.grouping)
        h.grouping->clear();
    if (h.minutes)
        h.minutes->clear();
}

// Loads the record of the current row into the fields; a row without a record empties them
// instead.
void TFPreferences::HighlightClick(HighlightPage &h)
{
    const int row = h.list->currentRow();
    if (row < 0 || row >= int(h.rows.size())) {
        ClearHighlightFields(h, false);
        return;
    }
    THighlightService &e = *h.rows[size_t(row)];
    h.code->setText(e.code);
    h.colour->setColour(e.color);
    if (h.lineColour)
        h.lineColour->setColour(e.lineColour);
    if (h.bold) {
        h.bold->setChecked(e.Bold);
        h.italic->setChecked(e.Italic);
    }
    if (h.grouping) {
        // A grouping of 0 stands for the default 50. It is written into the record as well as
        // shown, so a mere click changes the entry.
        if (e.grouping == 0)
            e.grouping = 50;
        h.grouping->setText(QString::number(e.grouping));
    }
    // 0 minutes is shown as an empty field.
    if (h.minutes)
        h.minutes->setText(e.puminutes == 0 ? QString() : QString::number(e.puminutes));
}

// Updates the entry with the typed code or adds a new one. The code decides, not the selected row:
// clicking ABC, typing XYZ and saving leaves ABC as it was and adds XYZ.
void TFPreferences::HighlightSave(HighlightPage &h)
{
    h.code->setText(h.code->text().trimmed());
    const QString code = h.code->text();
    if (code.isEmpty())
        return;
    std::shared_ptr<THighlightService> e;
    for (const auto &r : h.rows)
        if (r->code.compare(code, Qt::CaseInsensitive) == 0) {
            e = r;
            break;
        }
    if (!e) {
        e = std::make_shared<THighlightService>();
        e->code = code;
        e->lineColour = clNone; // vehicle and note entries have no line colour
        // Record and row are appended together, so their indexes stay equal.
        h.rows.push_back(e);
        h.list->addItem(code);
    }
    e->color = h.colour->colour();
    // From here on a control the page lacks leaves its value in the record untouched.
    if (h.lineColour)
        e->lineColour = h.lineColour->colour();
    if (h.bold) {
        e->Bold = h.bold->isChecked();
        e->Italic = h.italic->isChecked();
    }
    if (h.grouping) {
        const auto g = ReadWholeNumber(h.grouping->text().trimmed());
        // Text that gives no whole number falls back to 50 here, and to 0 for the minutes below.
        e->grouping = g ? *g : 50;
    }
    if (h.minutes) {
        const auto m = ReadWholeNumber(h.minutes->text().trimmed());
        e->puminutes = m ? *m : 0;
    }
    ClearHighlightFields(h, false);
    // No row stays current, so Delete does nothing until another one is chosen.
    h.list->setCurrentRow(-1);
    h.list->clearSelection();
    h.code->setFocus();
}

void TFPreferences::HighlightDelete(HighlightPage &h)
{
    const int row = h.list->currentRow();
    if (row < 0 || !h.list->currentItem()->isSelected())
        return;
    // The same index goes from both sides; removing only one would show every later row with its
    // neighbour's record.
    h.rows.erase(h.rows.begin() + row);
    delete h.list->takeItem(row);
    // Taking a row out makes a neighbour current, which must not become the target of the next
    // Delete.
    h.list->setCurrentRow(-1);
    ClearHighlightFields(h, true);
}

// ---------------------------------------------------------------------------
// Job-field highlight rules

QWidget *TFPreferences::BuildJobFieldPage()
{
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    g->addWidget(new QLabel(QStringLiteral("Field :"), w), 0, 0);
    jfhField = new QComboBox(w);
    jfhField->setObjectName(QStringLiteral("JFHField"));
    jfhField->addItems(JobFieldNames);
    jfhField->setCurrentIndex(-1);
    g->addWidget(jfhField, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Highlight if field contains :"), w), 0, 2);
    jfhText = new QLineEdit(w);
    jfhText->setObjectName(QStringLiteral("JFHText"));
    g->addWidget(jfhText, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Highlight colour :"), w), 0, 4);
    jfhColour = new TColourBox(w);
    jfhColour->setObjectName(QStringLiteral("JFHColour"));
    // Starts without a colour, because JFHAddClick refuses a rule until one has been picked.
    jfhColour->clearChoice();
    g->addWidget(jfhColour, 0, 5);
    auto *add = Button(QStringLiteral("Add"), QStringLiteral("JFHAdd"), w);
    g->addWidget(add, 0, 6);

    jfhList = new QTreeWidget(w);
    jfhList->setObjectName(QStringLiteral("PrefJFHighlights"));
    jfhList->setHeaderLabels({"Field", "Highlight if field contains", "Colour"});
    jfhList->setRootIsDecorated(false);
    jfhList->setSelectionBehavior(QAbstractItemView::SelectRows);
    jfhList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    jfhList->setColumnWidth(0, 220);
    jfhList->setColumnWidth(1, 420);
    g->addWidget(jfhList, 1, 0, 1, 7);
    auto *buttons = new QVBoxLayout;
    auto *up = Button(QStringLiteral("Up"), QStringLiteral("JFHMoveUp"), w);
    auto *down = Button(QStringLiteral("Down"), QStringLiteral("JFHMoveDown"), w);
    auto *del = Button(QStringLiteral("&Delete"), QStringLiteral("JFHDelete"), w);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addWidget(del);
    buttons->addStretch(1);
    g->addLayout(buttons, 1, 7);
    connect(add, &QPushButton::clicked, this, &TFPreferences::JFHAddClick);
    // Deleting a tree item also takes it out of the tree, and with no current item this deletes
    // null, which does nothing.
    connect(del, &QPushButton::clicked, this, [this] { delete jfhList->currentItem(); });
    connect(up, &QPushButton::clicked, this, [this] { JFHMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { JFHMove(1); });
    return w;
}

// Adds a rule at the end of the list once field, text and colour are all given. The text is not
// trimmed, and an identical rule is not refused.
void TFPreferences::JFHAddClick()
{
    const TColor colour = jfhColour->colour();
    if (jfhField->currentIndex() < 0 || jfhText->text().isEmpty() || jfhColour->currentIndex() < 0
        || colour == clNone)
        return;
    auto *item = new QTreeWidgetItem(jfhList);
    item->setText(0, jfhField->currentText());
    item->setText(1, jfhText->text());
    item->setText(2, ColourDisplayName(colour));
    item->setIcon(2, ColourSwatch(colour));
    // The rule's values travel in the user roles, the field's position in column 0 and the colour
    // number in column 2; the visible texts are for reading only.
    item->setData(0, Qt::UserRole, jfhField->currentIndex());
    item->setData(2, Qt::UserRole, qint64(colour));
    jfhField->setCurrentIndex(-1);
    jfhColour->clearChoice();
    jfhText->clear();
}

void TFPreferences::JFHMove(int delta)
{
    QTreeWidgetItem *item = jfhList->currentItem();
    if (!item)
        return;
    const int row = jfhList->indexOfTopLevelItem(item);
    // Up on row 0 gives -1 and down on the last row gives the row count; both leave the list as it
    // is.
    const int to = row + delta;
    if (to < 0 || to >= jfhList->topLevelItemCount())
        return;
    // Taking the item out does not delete it, and `to` needs no adjustment afterwards: moving row
    // 1 of three down takes it out, leaves two, and inserts at 2, the end.
    jfhList->takeTopLevelItem(row);
    jfhList->insertTopLevelItem(to, item);
    // Makes the moved rule current again, so repeated presses carry the same rule further.
    jfhList->setCurrentItem(item);
    jfhList->setFocus();
}

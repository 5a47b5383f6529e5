/*
 * Lays out the import dialog in code and keeps each time and minute setting twice: as text in a
 * line edit and as an int member. The constructor writes the members into the edits, and the exit
 * handlers given to TDialogFields write an edit back to its member. The radio buttons and
 * ignoreServices have no member behind them, so their state lives in the controls alone. SetTours
 * fills the grid, and SelectedRows and ImportName read the choice back, both counting rows from 1.
 */
#include "screens/manifest/TFManifestBuilderPTVImport.h"

#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "screens/common/TDialogFields.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Splits an hhmm number at the hundreds and pads only the minutes: 800 gives "8:00", 1205 gives
// "12:05" and 0 gives "0:00".
QString HHMMText(int hhmm)
{
    return QStringLiteral("%1:%2").arg(hhmm / 100).arg(hhmm % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

TFManifestBuilderPTVImport::TFManifestBuilderPTVImport(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("PTV Import"));
    setObjectName(QStringLiteral("FManifestBuilderPTVImport"));
    resize(832, 470);
    auto *root = new QVBoxLayout(this);
    auto *modes = new QGridLayout;
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(70);
        return e;
    };
    auto label = [this](const QString &text) { return new QLabel(text, this); };
    RadioButton1 = new QRadioButton(QStringLiteral("Dont import delivery windows"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Cut off windows"), this);
    RadioButton3 = new QRadioButton(QStringLiteral("Set Delivery window size"), this);
    Edit1 = edit("Edit1"); Edit2 = edit("Edit2"); Edit3 = edit("Edit3"); Edit4 = edit("Edit4");
    Edit5 = edit("Edit5"); Edit6 = edit("Edit6"); Edit7 = edit("Edit7"); Edit8 = edit("Edit8");
    Edit9 = edit("Edit9");
    ignoreServices = edit("ignoreServices");
    ignoreServices->setMaximumWidth(200);
    modes->addWidget(RadioButton1, 0, 0, 1, 2);
    modes->addWidget(RadioButton2, 1, 0, 1, 2);
    modes->addWidget(label(QStringLiteral("Cutoff Time")), 1, 2);
    modes->addWidget(Edit9, 1, 3);
    modes->addWidget(label(QStringLiteral("Start")), 2, 0);
    modes->addWidget(Edit1, 2, 1);
    modes->addWidget(label(QStringLiteral("Finish")), 2, 2);
    modes->addWidget(Edit2, 2, 3);
    modes->addWidget(label(QStringLiteral("Start")), 3, 0);
    modes->addWidget(Edit7, 3, 1);
    modes->addWidget(label(QStringLiteral("Finish")), 3, 2);
    modes->addWidget(Edit8, 3, 3);
    modes->addWidget(RadioButton3, 4, 0, 1, 2);
    modes->addWidget(label(QStringLiteral("Minutes")), 5, 0);
    modes->addWidget(Edit3, 5, 1);
    modes->addWidget(label(QStringLiteral("Round To Minutes")), 5, 2);
    modes->addWidget(Edit6, 5, 3);
    modes->addWidget(label(QStringLiteral("Start")), 6, 0);
    modes->addWidget(Edit4, 6, 1);
    modes->addWidget(label(QStringLiteral("Finish")), 6, 2);
    modes->addWidget(Edit5, 6, 3);
    modes->addWidget(label(QStringLiteral("Ignore Services \n(Comma separated list)")), 7, 0);
    modes->addWidget(ignoreServices, 7, 1, 1, 3);
    root->addLayout(modes);
    root->addWidget(label(QStringLiteral("Select Tours to Import")));
    StringGrid1 = new QTableWidget(1, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Name"), QStringLiteral("Import Name")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(18);
    StringGrid1->setColumnWidth(0, 279);
    StringGrid1->setColumnWidth(1, 162);
    StringGrid1->setColumnWidth(2, 250);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(StringGrid1, 1);
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Select All"), this);
    Button3 = new QPushButton(QStringLiteral("Import"), this);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    root->addLayout(buttons);

    // Values when shown.
    stoptime = PrefManifestDefaultDeliveryWindow;
    Edit1->setText(HHMMText(starttimea));
    Edit2->setText(HHMMText(finishtimea));
    Edit7->setText(HHMMText(starttimeb));
    Edit8->setText(HHMMText(finishtimeb));
    Edit9->setText(HHMMText(cutofftime));
    Edit3->setText(QString::number(stoptime));
    Edit4->setText(HHMMText(opentime));
    Edit5->setText(HHMMText(closetime));
    Edit6->setText(QString::number(roundTo));
    ignoreServices->setText(QStringLiteral("TRK,RTS"));
    RadioButton1->setChecked(true);
    // The toggled handlers are connected further down, so checking RadioButton1 above triggers
    // nothing and the edits' first enabled state has to be set by hand.
    ModeChanged();

    fields_ = new TDialogFields(this);
    fields_->setCancelButton(Button2);
    // Ties each time edit to the member it feeds, so that one handler, LeaveTime, serves all
    // seven. The members must keep their addresses, as the handlers hold pointers to them.
    const std::pair<QLineEdit *, int *> times[] = {{Edit1, &starttimea}, {Edit2, &finishtimea}, {Edit4, &opentime},
                                                   {Edit5, &closetime},  {Edit7, &starttimeb},  {Edit8, &finishtimeb},
                                                   {Edit9, &cutofftime}};
    // The handlers run long after the loop, so they take copies of e and field. The copies are
    // named explicitly because a lambda cannot capture structured bindings directly before C++20.
    for (const auto &[e, field] : times)
        fields_->setExit(e, [this, e = e, field = field] { return LeaveTime(e, field); });
    fields_->setExit(Edit3, [this] { return LeaveMinutes(); });
    fields_->setExit(Edit6, [this] { return LeaveRoundTo(); });

    for (QRadioButton *b : {RadioButton1, RadioButton2, RadioButton3})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // One choice toggles two buttons, the old one off and the new one on; acting only on
            // the latter updates the edits once.
            if (on)
                ModeChanged();
        });
    connect(Button1, &QPushButton::clicked, this, &TFManifestBuilderPTVImport::Button1Click);
    // The dialog closes only if applyFocused() returns true; otherwise it stays open and nothing
    // is accepted.
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (fields_->applyFocused())
            accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Only the import names are edited.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int, int column) {
        // Edit triggers belong to the whole table, not to a column, so they are switched each time
        // the current cell moves.
        StringGrid1->setEditTriggers(column == 2 ? QAbstractItemView::AllEditTriggers
                                                 : QAbstractItemView::NoEditTriggers);
    });
    ApplyTheme(this);
}

// Enables the edits that go with the chosen mode. With RadioButton1 both flags are false and the
// six edits handled here are disabled; their text and members stay as they were, so going back to
// a mode shows its earlier values.
void TFManifestBuilderPTVImport::ModeChanged()
{
    const bool cut = RadioButton2->isChecked();
    const bool size = RadioButton3->isChecked();
    Edit1->setEnabled(cut);
    Edit2->setEnabled(cut);
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit6})
        e->setEnabled(size);
}

// Exit handler of the time edits. False refuses the text and leaves the member at its last
// accepted value; an accepted empty edit stores 0.
bool TFManifestBuilderPTVImport::LeaveTime(QLineEdit *edit, int *field)
{
    TDateTime t = 0;
    if (!ParseTimeText(edit, &t, true))
        return false;
    *field = edit->text().trimmed().isEmpty() ? 0 : TimeToHHMM(t);
    return true;
}

// Never refuses: unusable text becomes 0 and the edit is blanked to show it. "90" is kept as 90,
// while "abc", "-5" and "1440" all end as 0 with an empty edit.
bool TFManifestBuilderPTVImport::LeaveMinutes()
{
    bool ok = false;
    int v = Edit3->text().trimmed().toInt(&ok);
    // A window of a day or more cannot be represented: refused like 0.
    if (!ok || v <= 0 || v >= 1440)
        v = 0;
    stoptime = v;
    Edit3->setText(v > 0 ? QString::number(v) : QString());
    return true;
}

// Text that is not a whole number becomes 0, and 0 is shown as an empty edit. It returns true in
// every case, so the edit can always be left.
bool TFManifestBuilderPTVImport::LeaveRoundTo()
{
    bool ok = false;
    int v = Edit6->text().trimmed().toInt(&ok);
    if (!ok)
        v = 0;
    roundTo = v;
    Edit6->setText(v != 0 ? QString::number(v) : QString());
    return true;
}

// The grid keeps at least one row even for an empty list, in which case no cell is written.
void TFManifestBuilderPTVImport::SetTours(const QList<QStringList> &rows)
{
    StringGrid1->setRowCount(std::max<qsizetype>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c) {
            // value() gives an empty string for a column the row lacks, so a short row needs no
            // check. The table takes ownership of the item and deletes the one it replaces.
            auto *item = new QTableWidgetItem(rows[r].value(c));
            if (c != 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            StringGrid1->setItem(r, c, item);
        }
}

void TFManifestBuilderPTVImport::Button1Click()
{
    StringGrid1->clearSelection();
    // Covers every row and all three columns as one block, so with four rows SelectedRows then
    // returns 1, 2, 3, 4.
    StringGrid1->setRangeSelected(QTableWidgetSelectionRange(0, 0, StringGrid1->rowCount() - 1, 2), true);
    StringGrid1->viewport()->update();
}

// Without a selection the current row stands in for it, and the result is empty only if there is
// no current row either.
QList<int> TFManifestBuilderPTVImport::SelectedRows() const
{
    QList<int> rows;
    const auto ranges = StringGrid1->selectedRanges();
    if (ranges.isEmpty()) {
        if (StringGrid1->currentRow() >= 0)
            rows.append(StringGrid1->currentRow() + 1);
        return rows;
    }
    // A selection can be reported as several ranges, so their outer bounds are taken and every row
    // between them is returned once. Ranges over grid rows 2 to 3 and 3 to 4 give 3, 4, 5.
    int top = ranges.first().topRow(), bottom = ranges.first().bottomRow();
    for (const auto &r : ranges) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
    }
    for (int r = top; r <= bottom; ++r)
        rows.append(r + 1);
    return rows;
}

// Takes a row number as SelectedRows returns it, so ImportName(1) reads the first grid row. A cell
// without an item gives an empty string.
QString TFManifestBuilderPTVImport::ImportName(int row) const
{
    const QTableWidgetItem *item = StringGrid1->item(row - 1, 2);
    return item ? item->text() : QString();
}

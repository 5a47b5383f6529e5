/*
 * Builds and runs the dialog that edits the times, quantities and prices on a job's service lines.
 * One class serves several variants: the constructor picks a builder by the variant's flags, then
 * Prepare loads the customer, fills the model and shows the result. The model holds the state, so
 * each user action copies the widgets into it (SyncFromWidgets), calls one model method, copies
 * back (SyncToWidgets) and, where the model answers an Outcome, hands that to Apply. Repricing and
 * a postponed OK run from two timers. Prepare must succeed before the dialog is used, since most
 * handlers read the job and customer.
 */
#include "screens/settime/SetTimeDialog.h"

#include "core/CellInks.h"
#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "model/TCustomer.h"
#include "model/TDriverListHandler.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TRate.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/JobEditSession.h"
#include "screens/lookups/TFRateSearch.h"
#include "screens/notes/TFNote.h"
#include "screens/routemap/TRouteMapPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <cmath>

using namespace SetTime;

namespace {

// Horizontal place and width of each field on a line.
struct Column {
    int x;
    int w;
    // Null for the fields that kColumns doesn't list; QString::fromLatin1 turns that into an empty
    // caption.
    const char *caption;
};
// Filled by position, so the entries must follow the order of the field numbers; the name beside
// each entry shows which field it serves. FPriceInc comes last here yet stands at x 352, between
// FPriceEx (ending at 348) and the driver side (from 432). Fields past the end of the list get
// zero place and width.
const std::array<Column, FieldCount> kColumns = {{
    {8, 60, "Service"},        // FCode
    {72, 48, "From\nTime"},    // FFrom
    {124, 48, "To\nTime"},     // FTo
    {176, 44, "Break\nMins"},  // FBreak
    {224, 48, "Qty"},          // FQty
    {276, 72, "Price\n(Ex)"},  // FPriceEx
    {432, 48, "From\nTime"},   // FDFrom
    {484, 48, "To\nTime"},     // FDTo
    {536, 44, "Break\nMins"},  // FDBreak
    {584, 48, "Qty"},          // FDQty
    {636, 72, "Driver\nPay"},  // FDPay
    {716, 52, "Driver"},       // FDriver
    {352, 72, "Price\n(Inc)"}, // FPriceInc
}};
constexpr int kLineTop = 152;
constexpr int kLineStep = 28;
// With a step of 28 this leaves 6 pixels between lines; the docket's step of 24 leaves 2.
constexpr int kLineHeight = 22;
constexpr int kCustomerShift = 230;  // the customer side without the driver side
// Used by the reference and docket layouts. Vorta has narrower break boxes and works out its own
// shift in BuildVorta.
constexpr int kBreakShift = 55;      // quantities without breaks

// The parent owns the label, so callers keep the pointer only when they change the text later. A
// width and height of 0 make a placeholder that takes no room.
QLabel *MakeLabel(QWidget *parent, const QString &text, int x, int y, int w, int h = 18)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// A stop's suburb over its address's first line.
QString StopPlace(const TStop *s)
{
    // The pattern takes a run of CR and LF as one break, so "1 High St\r\nLevel 2" gives "1 High
    // St" and no stray CR. Static, so the expression is built once. value(0) gives an empty string
    // should the list have no entry, where an index would fail.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]+"));
    return s->SSuburb + QLatin1Char('\n') + s->SAddress.split(lineBreak).value(0);
}

} // namespace

// Runs the whole layout before any job is loaded, so the builders may read the variant and the
// site settings but not the job. The derived classes pass only a variant; anything they set
// afterwards, such as Vorta's title, replaces what is set here.
SetTimeDialog::SetTimeDialog(const SetTimeVariant &variant, QWidget *parent) : QDialog(parent), model_(variant)
{
    setWindowTitle(QStringLiteral("Set Time"));
    // The flags are tested in the same order as in the choice of builder below, so a variant with
    // several flags set gets the name and the layout of the same one. Keep the two chains in step.
    setObjectName(variant.fromManifest   ? QStringLiteral("FManifestDocket")
                  : variant.returnLegs   ? QStringLiteral("FSetTimeWithReturn")
                  : variant.hourlyRates  ? QStringLiteral("FSetTimeKesh")
                  : variant.lineManual   ? QStringLiteral("FSetTimeVorta")
                                         : QStringLiteral("FSetTime"));
    timer_.setSingleShot(true);
    // One millisecond is enough to let the event that asked for a new price finish first; the
    // pricing then runs from the event loop and not inside a focus change.
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, &SetTimeDialog::TimerFired);
    // Repeats until stopped. OkClicked starts it when the model defers the closing, and each tick
    // looks whether the OK can be pressed again.
    okRetry_.setInterval(250);
    connect(&okRetry_, &QTimer::timeout, this, [this] {
        // The wish to close may have been withdrawn in the meantime; the retry then ends without
        // pressing OK.
        if (!model_.closeWindow) {
            okRetry_.stop();
            return;
        }
        // Still busy with the link or with a price: keep ticking and look again in 250 ms.
        if ((FQivP && FQivP->busy) || model_.runningPrice)
            return;
        // Stopped before the press, because OkClicked starts the timer again if the model defers
        // once more.
        okRetry_.stop();
        OkClicked();
    });
    // Exactly one builder runs. Each must leave fields_, the line boxes, all headings, the totals,
    // override_, addNote_, ok_ and cancel_ non-null, as the shared methods use them without a
    // check. Parts that only some variants have (clears_, manuals_, depots_, costed_,
    // costingNote_) are tested for null where they are used.
    if (variant.fromManifest)
        BuildDocket();
    else if (variant.returnLegs)
        BuildWithReturn();
    else if (variant.hourlyRates)
        BuildKesh();
    else if (variant.lineManual)
        BuildVorta();
    else
        Build();
    // The route map: with return legs 871 to 1329 wide with its frame, Kesh
    // 1051 to 1400 (its page loaded once more after the first), Vorta 996 to
    // 1329. A browser taller or wider than the widened dialog is cut to it.
    if (variant.returnLegs)
        BuildRouteMap(QRect(290, 500, 102, 28), QPoint(864, 0), QSize(393, 541), 1329 - 871, 0);
    else if (variant.hourlyRates)
        BuildRouteMap(QRect(440, 472, 110, 28), QPoint(1048, 0), QSize(345, 609), 1400 - 1051, 200);
    else if (variant.lineManual)
        BuildRouteMap(QRect(656, 532, 118, 28), QPoint(988, 2), QSize(431, 566), 1329 - 996, 0);
    ApplyTheme(this);
}

// Reads width() and height() of the dialog, so it must run after the builder has set the fixed
// size. The button gets no keyboard focus, so clicking it doesn't leave the current box and runs
// no exit.
void SetTimeDialog::BuildRouteMap(QRect button, QPoint at, QSize browser, int widen, int reloadMs)
{
    TRouteMapSettings map;
    map.narrowWidth = width();
    map.wideWidth = width() + widen;
    map.place = at;
    // Worked through: Kesh is 1045 wide and widens by 349 to 1394, leaving 1394 - 1048 = 346 by
    // 510 for the browser, so 345 x 609 becomes 345 x 510. Vorta widens from 978 to 1311, leaving
    // 323 by 568, so 431 x 566 becomes 323 x 566. With return legs 393 x 541 fits in 453 x 542 and
    // stays.
    map.browserSize = browser.boundedTo(QSize(map.wideWidth - at.x(), height() - at.y()));
    map.reloadMs = reloadMs;
    map.pageInPixels = true;
    showRoute_ = new QPushButton(map.showCaption, this);
    showRoute_->setObjectName(QStringLiteral("btnShowRoute"));
    showRoute_->setGeometry(button);
    showRoute_->setAutoDefault(false);
    showRoute_->setFocusPolicy(Qt::NoFocus);
    routeMap_ = new TRouteMapPanel(this, map);
    routeMap_->hide();
    connect(showRoute_, &QPushButton::clicked, this, [this] {
        // The job is looked up at the click, since the button exists before any job is loaded.
        if (model_.job)
            routeMap_->btnShowRouteClick(showRoute_, RouteJobOf(*model_.job));
    });
}

SetTimeDialog::~SetTimeDialog()
{
    HidePopup();
}

// Creates fields_, which BuildLines needs for its exits, so the builders call this (or create
// fields_ themselves, as the docket does) before they make lines.
void SetTimeDialog::BuildHeading()
{
    fields_ = new TDialogFields(this);
    auto *heading = MakeLabel(this, QStringLiteral("Change Job Times"), 8, 4, 300, 22);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 3);
    heading->setFont(big);
    MakeLabel(this, QStringLiteral("Job No :"), 8, 30, 120);
    jobNumber_ = MakeLabel(this, QString(), 130, 30, 110);
    qivJobNo_ = MakeLabel(this, QString(), 242, 30, 80);
    MakeLabel(this, QStringLiteral("Customer Code :"), 8, 48, 120);
    customerCode_ = MakeLabel(this, QString(), 130, 48, 70);
}

void SetTimeDialog::Build()
{
    setFixedSize(891, 548);
    BuildReferenceHeading();
    BuildReferenceLines();
}

// The heading shared by the reference, Kesh and Vorta layouts. It creates every label that
// ShowHeading writes to without a check: caller, references, own number, driver and both places.
void SetTimeDialog::BuildReferenceHeading()
{
    BuildHeading();
    customerName_ = MakeLabel(this, QString(), 204, 48, 230);
    MakeLabel(this, QStringLiteral("Driver :"), 8, 66, 120);
    driverNo_ = MakeLabel(this, QString(), 130, 66, 200);
    MakeLabel(this, QStringLiteral("Caller :"), 440, 84, 60);
    caller_ = MakeLabel(this, QString(), 500, 84, 180);
    MakeLabel(this, QStringLiteral("Ref 1 :"), 440, 30, 60);
    ref1_ = MakeLabel(this, QString(), 500, 30, 180);
    MakeLabel(this, QStringLiteral("Ref 2 :"), 440, 48, 60);
    ref2_ = MakeLabel(this, QString(), 500, 48, 180);
    MakeLabel(this, QStringLiteral("Own No :"), 440, 66, 60);
    ownno_ = MakeLabel(this, QString(), 500, 66, 180);
    MakeLabel(this, QStringLiteral("From :"), 690, 32, 40);
    pickup_ = MakeLabel(this, QString(), 730, 32, 155, 36);
    pickup_->setWordWrap(true);
    MakeLabel(this, QStringLiteral("To :"), 690, 70, 40);
    delivery_ = MakeLabel(this, QString(), 730, 70, 155, 36);
    delivery_->setWordWrap(true);
}

// Lays out lines, notes, totals and buttons, then bends the result to the site settings. The
// settings come last because they move or hide widgets that must exist by then, and DriversFirst
// swaps the places left by the shifts before it.
void SetTimeDialog::BuildReferenceLines()
{
    customerGroup_ = MakeLabel(this, QStringLiteral("Customer Charge"), kColumns[FFrom].x, 102, 150);
    driverGroup_ = MakeLabel(this, QStringLiteral("Driver Pay"), kColumns[FDFrom].x, 102, 150);
    for (int f = 0; f < FieldCount; ++f)
        headings_[size_t(f)] = MakeLabel(this, QString::fromLatin1(kColumns[size_t(f)].caption),
                                         kColumns[size_t(f)].x, 120, kColumns[size_t(f)].w + 4, 32);

    // BuildLines takes plain place and width pairs, as the other layouts have their own; here they
    // are copied out of kColumns.
    std::array<std::pair<int, int>, FieldCount> cols{};
    for (int f = 0; f < FieldCount; ++f)
        cols[size_t(f)] = {kColumns[size_t(f)].x, kColumns[size_t(f)].w};
    BuildLines(cols, kLineTop, kLineStep);
    // Tab order: line after line in column order.
    QWidget *prev = nullptr;
    // Written out because FPriceInc has the last number of these fields but stands after FPriceEx
    // on screen. Each box is chained to the one before it, and prev ends as the last box of the
    // last line, from which the chain goes on to the check box and the buttons.
    for (int line = 1; line <= Lines; ++line)
        for (int f : {FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc, FDFrom, FDTo, FDBreak, FDQty, FDPay,
                      FDriver}) {
            if (prev)
                setTabOrder(prev, edit(line, f));
            prev = edit(line, f);
        }

    // Everything under the lines is placed from here, so a change in the number of lines moves it
    // along. The three buttons have a fixed y of 510 and don't follow.
    const int bottom = kLineTop + Lines * kLineStep + 8;
    notesLabel_ = MakeLabel(this, QStringLiteral("Notes"), 8, bottom, 100);
    notes_ = new QTableWidget(0, 2, this);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setGeometry(8, bottom + 18, 440, 150);
    notes_->horizontalHeader()->hide();
    notes_->verticalHeader()->hide();
    notes_->setColumnWidth(0, 80);
    notes_->horizontalHeader()->setStretchLastSection(true);
    notes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    notes_->setFocusPolicy(Qt::NoFocus);
    // Notes stay hidden until Prepare finds some to show.
    notesLabel_->hide();
    notes_->hide();

    override_ = new QCheckBox(QStringLiteral("Manual price override"), this);
    override_->setGeometry(460, bottom, 200, 20);
    // Uses clicked, which only the user's action raises. SyncToWidgets also sets this box, and
    // with a signal such as toggled that would call the model again from inside the copy.
    connect(override_, &QCheckBox::clicked, this, [this](bool on) {
        SyncFromWidgets();
        model_.SetOverride(on);
        SyncToWidgets();
    });

    const char *totalCaptions[] = {"Total Price :", "Fuel Levy :", "Total :"};
    for (int i = 0; i < 3; ++i) {
        MakeLabel(this, QString::fromLatin1(totalCaptions[i]), 600, bottom + 24 * i + 2, 90);
        // Two boxes per row, (ex) then (inc), at index i * 2 + k: the second row, right box, is 1
        // * 2 + 1 = 3, TFuelInc. Index 6, the driver pay, is added by itself below. UpdateTotals
        // fills the array in this same order.
        for (int k = 0; k < 2; ++k) {
            auto *t = new QLineEdit(this);
            t->setReadOnly(true);
            t->setFocusPolicy(Qt::NoFocus);
            t->setGeometry(690 + k * 96, bottom + 24 * i, 90, kLineHeight);
            totals_[size_t(i * 2 + k)] = t;
        }
    }
    MakeLabel(this, QStringLiteral("Driver Pay :"), 600, bottom + 74, 90);
    totals_[6] = new QLineEdit(this);
    totals_[6]->setReadOnly(true);
    totals_[6]->setFocusPolicy(Qt::NoFocus);
    totals_[6]->setGeometry(690, bottom + 72, 90, kLineHeight);
    const char *totalNames[] = {"costEx", "CostInc", "TFuelEx", "TFuelInc", "TotalEx", "TotalInc", "TDrvPay"};
    for (size_t i = 0; i < totals_.size(); ++i)
        totals_[i]->setObjectName(QString::fromLatin1(totalNames[i]));

    addNote_ = new QPushButton(QStringLiteral("Add Note"), this);
    addNote_->setGeometry(460, 510, 90, 28);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(690, 510, 90, 28);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(786, 510, 90, 28);
    // Without this, Enter in a line box would press a button of the dialog, because QDialog gives
    // its push buttons autoDefault.
    for (QPushButton *b : {addNote_, ok_, cancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(prev, override_);
    setTabOrder(override_, ok_);
    setTabOrder(ok_, cancel_);
    setTabOrder(cancel_, addNote_);
    // Lets eventFilter see the focus reach OK, where it may send it on to a driver box that the
    // model wants filled.
    ok_->installEventFilter(this);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Ok); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addNote_, &QPushButton::clicked, this, &SetTimeDialog::AddNoteClicked);

    // Site settings that shape the dialog.
    const Settings &s = model_.settings();
    // Without driver pay the customer side moves right into the freed room: FFrom from 72 to 302,
    // FPriceInc from 352 to 582. The group label is no column, so it is moved separately.
    if (!s.timeModPays) {
        driverGroup_->hide();
        ShiftColumns({FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc}, kCustomerShift);
        customerGroup_->move(customerGroup_->x() + kCustomerShift, customerGroup_->y());
    }
    if (s.noBreakMins)
        ShiftColumns({FQty, FDQty}, -kBreakShift);
    if (!s.manualPricedTimeBased)
        override_->hide();
    if (s.paysFirst)
        DriversFirst();
    // Runs after the shifts and the swap, which move hidden headings too, so that a heading's
    // place agrees with its box whether it is shown or not.
    for (int f = 0; f < FieldCount; ++f)
        headings_[size_t(f)]->setVisible(model_.columnShown(f));
    // The descriptions stand at the x of the driver column, so they would cover the driver boxes
    // that a site with several drivers per job uses. SyncToWidgets doesn't show them again here,
    // as this layout has no clear buttons.
    if (s.allowMultiDriver)
        for (int line = 1; line <= Lines; ++line)
            captions_[size_t(line)]->hide();
}

// Creates no caller_, ref1_, ref2_ or ownno_ labels: the references are edit boxes here. Prepare
// therefore fills this layout through ShowReturnHeading and not ShowHeading.
void SetTimeDialog::BuildWithReturn()
{
    setFixedSize(859, 542);
    BuildHeading();
    MakeLabel(this, QStringLiteral("Customer Name :"), 8, 66, 120);
    customerName_ = MakeLabel(this, QString(), 130, 66, 240);
    MakeLabel(this, QStringLiteral("Driver :"), 8, 84, 120);
    driverNo_ = MakeLabel(this, QString(), 130, 84, 240);
    // Index 0 is a filler, so the captions, refs_ and model_.SetReference share the numbers 1 to
    // 3.
    const char *refCaptions[] = {"", "Reference 1 :", "Reference 2 :", "Own Number :"};
    for (int i = 1; i <= 3; ++i) {
        MakeLabel(this, QString::fromLatin1(refCaptions[i]), 380, 30 + (i - 1) * 26, 100);
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ref%1").arg(i));
        e->setGeometry(480, 28 + (i - 1) * 26, 130, kLineHeight);
        e->setMaxLength(i == 3 ? 16 : 30);
        // textEdited is raised by typing and not by setText, so the upper-casing doesn't trigger
        // itself. setText puts the caret at the end, hence the saved position: typing in the
        // middle of a reference goes on where it was.
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            if (t != t.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(at);
            }
        });
        // Hands the text to the model as the box is left, and always lets the focus go.
        // SyncFromWidgets doesn't read these boxes, so this is how their text reaches the model.
        fields_->setExit(e, [this, i, e] {
            model_.SetReference(i, e->text());
            return true;
        });
        refs_[size_t(i)] = e;
    }
    pickup_ = MakeLabel(this, QString(), 620, 28, 232, 36);
    pickup_->setWordWrap(true);
    pickupTime_ = MakeLabel(this, QString(), 620, 64, 232);
    delivery_ = MakeLabel(this, QString(), 620, 84, 232, 36);
    delivery_->setWordWrap(true);
    dropTime_ = MakeLabel(this, QString(), 620, 120, 232);

    // Left to right: service, description, rate, pick-up return, from, to,
    // delivery return, break, quantity, clear button, price (ex), price (inc).
    const int top = 176;
    // Fields without an entry, the driver side among them, keep place 0 and width 0; BuildLines
    // still makes a box for each, so that edit() never answers null.
    std::array<std::pair<int, int>, FieldCount> cols{};
    cols[FCode] = {8, 60};
    cols[FRate] = {196, 58};
    cols[FPuReturn] = {258, 64};
    cols[FFrom] = {326, 48};
    cols[FTo] = {378, 48};
    cols[FDelReturn] = {430, 64};
    cols[FBreak] = {498, 64};
    cols[FQty] = {566, 64};
    cols[FPriceEx] = {662, 90};
    cols[FPriceInc] = {756, 90};
    const std::pair<int, const char *> captions[] = {
        {FCode, "Service"}, {FRate, "Rate"},       {FPuReturn, "Return"}, {FFrom, "From\nTime"},
        {FTo, "To\nTime"}, {FDelReturn, "Return"}, {FBreak, "Break"},     {FQty, "Qty"},
        {FPriceEx, "Price (Ex)"}, {FPriceInc, "Price (Inc)"}};
    for (auto [f, text] : captions)
        headings_[size_t(f)] = MakeLabel(this, QString::fromLatin1(text), cols[size_t(f)].first, top - 34,
                                         cols[size_t(f)].second + 2, 32);
    MakeLabel(this, QStringLiteral("Descr"), 72, top - 34, 120, 32);
    BuildLines(cols, top, kLineStep);
    for (int line = 1; line <= Lines; ++line) {
        const int y = top + (line - 1) * kLineStep;
        QLabel *d = captions_[size_t(line)];
        // BuildLines put the description at the reference layout's driver column; here it belongs
        // between service and rate.
        d->setGeometry(72, y, 120, kLineHeight);
        d->setAutoFillBackground(true);
        QPalette p = d->palette();
        p.setColor(QPalette::Window, QColor(166, 202, 240));  // sky blue
        p.setColor(QPalette::WindowText, Qt::black);
        d->setPalette(p);
        auto *clear = new QPushButton(QStringLiteral("X"), this);
        clear->setObjectName(QStringLiteral("clear%1").arg(line));
        clear->setGeometry(634, y, 24, kLineHeight);
        // Takes the focus on a click but is no Tab stop. Taking it matters: the box being left
        // runs its exit, and RunExit recognises this button as the destination.
        clear->setFocusPolicy(Qt::ClickFocus);
        clear->setAutoDefault(false);
        connect(clear, &QPushButton::clicked, this, [this, line] {
            QLineEdit *qty = edit(line, FQty);
            // Only the widget is emptied here; the model learns of it at the next SyncFromWidgets.
            // Putting the focus in the quantity means that leaving it runs the normal exit with
            // the empty text. A disabled box can't take the focus, hence the test.
            qty->clear();
            if (qty->isEnabled())
                qty->setFocus(Qt::OtherFocusReason);
        });
        clears_[size_t(line)] = clear;
    }
    const int bottom = top + Lines * kLineStep + 10;
    override_ = new QCheckBox(QStringLiteral("Manual price override"), this);
    override_->setGeometry(8, bottom, 200, 20);
    connect(override_, &QCheckBox::clicked, this, [this](bool on) {
        SyncFromWidgets();
        model_.SetOverride(on);
        SyncToWidgets();
    });
    if (!model_.settings().manualPricedTimeBased)
        override_->hide();
    project_ = new QPushButton(QStringLiteral("JOBS IN THIS PROJECT"), this);
    project_->setToolTip(QStringLiteral("View Other Jobs in this Project"));
    project_->setGeometry(8, 500, 180, 28);
    connect(project_, &QPushButton::clicked, this, [this] {
        if (model_.job)
            ScreenServices.ShowProjectInfo(model_.job->book, model_.job->bday);
    });
    project_->hide();
    addNote_ = new QPushButton(QStringLiteral("Add Note"), this);
    addNote_->setGeometry(196, 500, 90, 28);
    costed_ = new QPushButton(QStringLiteral("Mark as Costed"), this);
    costed_->setGeometry(396, 500, 130, 28);
    email_ = new QPushButton(QStringLiteral("E-Mail and Costed"), this);
    email_->setGeometry(530, 500, 130, 28);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(664, 500, 90, 28);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(758, 500, 90, 28);
    for (QPushButton *b : {addNote_, ok_, cancel_, costed_, email_, project_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    costed_->hide();
    email_->hide();
    ok_->installEventFilter(this);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Ok); });
    connect(costed_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Costed); });
    connect(email_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Email); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addNote_, &QPushButton::clicked, this, &SetTimeDialog::AddNoteClicked);
    // The notes grid and totals of the reference layout are made but kept hidden, because shared
    // code such as UpdateTotals clears the totals without asking for the variant.
    notes_ = new QTableWidget(0, 2, this);
    notes_->hide();
    notesLabel_ = new QLabel(this);
    notesLabel_->hide();
    for (size_t i = 0; i < totals_.size(); ++i) {
        totals_[i] = new QLineEdit(this);
        totals_[i]->hide();
    }
    // Tab order: line after line, ten places per line.
    QWidget *prev = nullptr;
    for (int line = 1; line <= Lines; ++line)
        for (int f : {FCode, FRate, FPuReturn, FFrom, FTo, FDelReturn, FBreak, FQty, FPriceEx, FPriceInc}) {
            if (prev)
                setTabOrder(prev, edit(line, f));
            prev = edit(line, f);
        }
}

// Makes the boxes and description for every line, numbered from 1, with a box for every field
// whether the variant shows it or not, so other methods need no null checks. fields_ must exist,
// and the headings a layout wants must be made before the call, because the end of this method
// fills the empty places.
void SetTimeDialog::BuildLines(const std::array<std::pair<int, int>, FieldCount> &columns, int top, int step)
{
    for (int line = 1; line <= Lines; ++line) {
        const int y = top + (line - 1) * step;
        for (int f = 0; f < FieldCount; ++f) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("line%1_%2").arg(line).arg(f));
            e->setGeometry(columns[size_t(f)].first, y, columns[size_t(f)].second, kLineHeight);
            if (!model_.columnShown(f))
                e->hide();
            if (f == FCode)
                e->setMaxLength(10);
            edits_[size_t(line)][size_t(f)] = e;
            // The field helper calls this when the box is left; RunExit answers false when the
            // focus must stay.
            fields_->setExit(e, [this, line, f] { return RunExit(line, f); });
            e->installEventFilter(this);
        }
        // textChanged also fires when the program sets the text, so CodeChanged ignores the calls
        // made while syncing_ is set.
        connect(edits_[size_t(line)][FCode], &QLineEdit::textChanged, this, [this, line] { CodeChanged(line); });
        // The x is that of the reference layout whatever columns were passed; the other layouts
        // move the description afterwards.
        captions_[size_t(line)] = MakeLabel(this, QString(), kColumns[FDriver].x, y + 2, 170);
    }
    // Placeholders of no size for headings the layout left out. DriversFirst, ShiftColumns and the
    // visibility loops go over headings without a null test.
    for (int f = 0; f < FieldCount; ++f)
        if (!headings_[size_t(f)])
            headings_[size_t(f)] = MakeLabel(this, QString(), 0, 0, 0, 0);
}

// Needs a loaded job. For a docket the big number is the manifest's. Otherwise, with showOwnNo set
// and an own number " A77 " on job 1234, the main label reads "A77" and the second "1234"; with a
// blank own number the main label reads "1234" and the second is empty.
void SetTimeDialog::ShowJobNumbers()
{
    const TQivJob *job = model_.job.get();
    if (model_.variant().fromManifest) {
        jobNumber_->setText(QStringLiteral("Manifest %1").arg(model_.manifestNo));
        qivJobNo_->clear();
        customerCode_->setText(job->clno.str());
        customerName_->setText(job->cname.str());
        return;
    }
    const bool own = model_.settings().showOwnNo && !job->ownno.str().trimmed().isEmpty();
    jobNumber_->setText(own ? job->ownno.str().trimmed() : QString::number(job->book));
    qivJobNo_->setText(own ? QString::number(job->book) : QString());
    customerCode_->setText(job->clno.str());
    customerName_->setText(job->cname.str());
}

// The counterpart of ShowHeading for the return-leg layout. Besides filling labels it can change
// the model: a job already marked as overriding its rating switches the manual override on, and so
// Prepare calls Display again after it.
void SetTimeDialog::ShowReturnHeading()
{
    const TQivJob *job = model_.job.get();
    ShowJobNumbers();
    refs_[1]->setText(job->ref1.str());
    refs_[2]->setText(job->ref2.str());
    refs_[3]->setText(job->ownno.str());
    driverNo_->setText(job->driver > 0 && DriverListHandler
                           ? DriverListHandler->GetDriverDisplayNumber(job->driver) + QLatin1Char(' ')
                                 + DriverListHandler->GetDriverName(job->driver)
                           : QString());
    // Arrive and leave are fractions of a day, and 0 or less counts as not set. The difference
    // times 1440 gives minutes: 25 minutes are stored as about 0.017361, which comes back as
    // roughly 25, and lround keeps a result just below 25 from being cut to 24. With neither time
    // set the text ends after "Leave".
    auto onSite = [](const TStop *s) {
        if (!s)
            return QString();
        if (s->SArrive > 0 && s->SLeave > 0)
            return QStringLiteral("On Site: ") + TimeText(s->SArrive) + QStringLiteral(" to ") + TimeText(s->SLeave)
                   + Format(" (%d mins)", int(std::lround((s->SLeave - s->SArrive) * 1440)));
        if (s->SArrive > 0)
            return QStringLiteral("On Site: Arrive ") + TimeText(s->SArrive);
        return QStringLiteral("On Site: Leave ") + (s->SLeave > 0 ? TimeText(s->SLeave) : QString());
    };
    if (const TStop *s = job->GetStopNo(0)) {
        pickup_->setText(StopPlace(s));
        pickupTime_->setText(onSite(s));
    }
    if (const TStop *s = job->GetStopNo(1)) {
        delivery_->setText(StopPlace(s));
        dropTime_->setText(onSite(s));
    }
    // SetOverride is called only on a real change, and only ever to switch it on; a job without
    // the mark leaves the present state alone.
    if (job->overriderating && !model_.override())
        model_.SetOverride(true);
}

// Swaps the driver and customer columns on screen by exchanging x positions; field numbers, widths
// and contents stay with their boxes, so the model doesn't notice. In the reference layout FDFrom
// goes from 432 to 72 and FFrom from 72 to 432. Works on the places as they are now, so any column
// shift must come first, and calling it twice would undo the swap.
void SetTimeDialog::DriversFirst()
{
    const std::pair<int, int> pairs[] = {
        {FDFrom, FFrom}, {FDTo, FTo}, {FDBreak, FBreak}, {FDQty, FQty}, {FDPay, FPriceEx}};
    for (auto [a, b] : pairs) {
        for (int line = 1; line <= Lines; ++line) {
            QLineEdit *ea = edit(line, a);
            QLineEdit *eb = edit(line, b);
            // Kept aside because the first move overwrites it; without it both boxes would end at
            // the same x.
            const int xa = ea->x();
            ea->move(eb->x(), ea->y());
            eb->move(xa, eb->y());
        }
        const int xa = headings_[size_t(a)]->x();
        headings_[size_t(a)]->move(headings_[size_t(b)]->x(), headings_[size_t(a)]->y());
        headings_[size_t(b)]->move(xa, headings_[size_t(b)]->y());
    }
    // The group labels stay where they are and trade texts instead.
    customerGroup_->setText(QStringLiteral("Driver Pay"));
    driverGroup_->setText(QStringLiteral("Customer Chg"));
    // The column captions moved with their boxes, so the customer place now
    // reads "Driver Pay" and the driver place "Price (Ex)".
    if (model_.variant().lineManual) {
        // These layouts have their own field order, which already allows for paysFirst and ends at
        // OK and Cancel, so the chain below is not for them.
        MinutesTabOrder();
        return;
    }
    // FPriceInc takes no part in the swap and stays in its old place, so its heading is blanked.
    headings_[FPriceInc]->setText(QString());
    QWidget *prev = nullptr;
    for (int line = 1; line <= Lines; ++line)
        for (int f : {FCode, FDriver, FDFrom, FDTo, FDBreak, FDQty, FDPay, FFrom, FTo, FBreak, FQty, FPriceEx,
                      FPriceInc}) {
            if (prev)
                setTabOrder(prev, edit(line, f));
            prev = edit(line, f);
        }
    // Joins the check box to the new last box; the links from there to the buttons were made in
    // BuildReferenceLines.
    setTabOrder(prev, override_);
}

// The common part of the Kesh and Vorta layouts: heading, on-site times, lines and "Manual" ticks.
// manualX is the x of the ticks and captionX that of the descriptions. It makes no buttons, so the
// caller has to add them and only then set the Tab order.
void SetTimeDialog::BuildMinutes(const std::array<std::pair<int, int>, FieldCount> &columns, int manualX,
                                 int captionX, int top)
{
    const SetTimeVariant &v = model_.variant();
    BuildReferenceHeading();
    MakeLabel(this, v.functionKeys ? QStringLiteral("On Site (F2):") : QStringLiteral("On Site:"), 8, 86, 90);
    pickupTime_ = MakeLabel(this, QString(), 100, 86, 220);
    pickupTime_->setObjectName(QStringLiteral("lblPickupTime"));
    MakeLabel(this, v.functionKeys ? QStringLiteral("On Site (F3):") : QStringLiteral("On Site:"), 330, 104, 90);
    dropTime_ = MakeLabel(this, QString(), 422, 104, 220);
    dropTime_->setObjectName(QStringLiteral("lblDropTime"));

    customerGroup_ = MakeLabel(this, QStringLiteral("Customer Charge"), columns[FFrom].first, top - 52, 150);
    driverGroup_ = MakeLabel(this, QStringLiteral("Driver Pay"), columns[FDFrom].first, top - 52, 150);
    const char *returns = v.hourlyRates ? "Tot\nRet" : "Return";
    const std::pair<int, const char *> captions[] = {
        {FCode, "Service"},        {FFrom, "From\nTime"},   {FTo, "To\nTime"},       {FBreak, "Break"},
        {FQty, "Qty"},             {FPriceEx, "Price\n(Ex)"}, {FDFrom, "From\nTime"}, {FDTo, "To\nTime"},
        {FDBreak, "Break"},        {FDQty, "Qty"},          {FDPay, "Driver\nPay"},  {FDriver, "Driver"},
        {FPriceInc, "Price\n(Inc)"}, {FChargeRate, "Cust\nRate"}, {FPayRate, "Pay\nRate"},
        {FDelReturn, returns},     {FDReturn, returns}};
    // Must come before BuildLines, which gives every field skipped here an empty heading.
    for (auto [f, text] : captions)
        if (v.hasField[size_t(f)])
            headings_[size_t(f)] = MakeLabel(this, QString::fromLatin1(text), columns[size_t(f)].first, top - 34,
                                             columns[size_t(f)].second + 2, 32);
    manualHeading_ = MakeLabel(this, QStringLiteral("Manual"), manualX - 12, top - 34, 44, 32);
    BuildLines(columns, top, kLineStep);
    for (int line = 1; line <= Lines; ++line) {
        const int y = top + (line - 1) * kLineStep;
        captions_[size_t(line)]->setGeometry(captionX, y + 2, v.hourlyRates ? 84 : 154, 18);
        // The hourly layout has only 84 pixels for the description, from 64 to 148, before the
        // ticks at 166. The property makes SyncToWidgets shorten the text and put the whole of it
        // in the tooltip.
        if (v.hourlyRates) {
            captions_[size_t(line)]->setProperty(ElidesTextProperty, true);
            // The hourly charge rate takes clicks and typing but is no Tab stop.
            model_.box(line, FChargeRate).tabStop = false;
        }
    }
    BuildManualTicks(manualX, top, kLineStep);
    // Creates the hidden totals, of which BuildVorta later brings two back into view.
    HideReferenceParts();
    const Settings &st = model_.settings();
    if (!st.manualPricedTimeBased) {
        manualHeading_->hide();
        for (int line = 1; line <= Lines; ++line)
            manuals_[size_t(line)]->hide();
    }
    for (int f = 0; f < FieldCount; ++f)
        headings_[size_t(f)]->setVisible(model_.columnShown(f));
}

void SetTimeDialog::BuildManualTicks(int manualX, int top, int step)
{
    for (int line = 1; line <= Lines; ++line) {
        auto *man = new QCheckBox(this);
        man->setObjectName(QStringLiteral("man%1").arg(line - 1));
        man->setGeometry(manualX, top + (line - 1) * step + 2, 20, 18);
        man->setFocusPolicy(Qt::ClickFocus);
        connect(man, &QCheckBox::clicked, this, [this, line](bool on) { ManualClicked(line, on); });
        manuals_[size_t(line)] = man;
    }
}

void SetTimeDialog::HideReferenceParts()
{
    notes_ = new QTableWidget(0, 2, this);
    notes_->hide();
    notesLabel_ = new QLabel(this);
    notesLabel_->hide();
    override_ = new QCheckBox(this);
    override_->hide();
    for (size_t i = 0; i < totals_.size(); ++i) {
        totals_[i] = new QLineEdit(this);
        totals_[i]->hide();
    }
}

// Moves the headings and the boxes of the given fields by dx, relative to where they are, so
// shifts add up: the docket's FQty with both settings goes from 350 to 350 + 230 - 55 = 525. Call
// it after BuildLines. Group labels, descriptions and ticks are not columns and must be moved by
// the caller.
void SetTimeDialog::ShiftColumns(std::initializer_list<int> fields, int dx)
{
    for (int f : fields) {
        headings_[size_t(f)]->move(headings_[size_t(f)]->x() + dx, headings_[size_t(f)]->y());
        for (int line = 1; line <= Lines; ++line)
            edit(line, f)->move(edit(line, f)->x() + dx, edit(line, f)->y());
    }
}

// Needs fields_ to exist, as it also tells it which button cancels. The event filter on OK is what
// makes the redirect to a driver box in eventFilter work.
void SetTimeDialog::MakeOkCancel(const QRect &ok, const QRect &cancel)
{
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(ok);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(cancel);
    for (QPushButton *b : {ok_, cancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ok_->installEventFilter(this);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Ok); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    fields_->setCancelButton(cancel_);
}

// Doesn't use BuildHeading or BuildMinutes: the heading sits in a panel, so this creates fields_
// and every label that ShowHeading needs itself. It alone sets pickupAddress_ and
// deliveryAddress_, which makes ShowHeading write whole addresses.
void SetTimeDialog::BuildDocket()
{
    setFixedSize(868, 417);
    setWindowTitle(QStringLiteral("Create Docket"));
    fields_ = new TDialogFields(this);
    auto *heading = MakeLabel(this, QStringLiteral("Create Docket From Manifest"), 8, 1, 300, 19);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    // The details panel: the manifest, customer and driver, the references
    // and the two stops.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("DetailsPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(8, 21, 848, 160);
    SetTag(panel, 48);
    jobNumber_ = MakeLabel(panel, QString(), 8, 2, 270, 22);
    QFont big = bold;
    big.setPointSize(big.pointSize() + 4);
    jobNumber_->setFont(big);
    // Never seen, but ShowJobNumbers clears it without a check.
    qivJobNo_ = MakeLabel(panel, QString(), 0, 0, 0, 0);
    qivJobNo_->hide();
    MakeLabel(panel, QStringLiteral("Customer Code :"), 8, 26, 110, 17);
    customerCode_ = MakeLabel(panel, QString(), 120, 26, 160, 17);
    MakeLabel(panel, QStringLiteral("Customer Name :"), 8, 43, 110, 17);
    customerName_ = MakeLabel(panel, QString(), 120, 43, 160, 17);
    customerName_->setProperty(ElidesTextProperty, true);
    MakeLabel(panel, QStringLiteral("Driver :"), 8, 60, 110, 17);
    driverNo_ = MakeLabel(panel, QString(), 120, 60, 160, 17);
    auto *refs = new QGroupBox(QStringLiteral("Reference Information"), panel);
    refs->setGeometry(8, 77, 276, 82);
    const char *refCaptions[] = {"Caller :", "Reference 1 :", "Reference 2 :", "Own Number :"};
    // Addresses of the members, so that the loop below both creates each label and stores it in
    // the right member.
    QLabel **refValues[] = {&caller_, &ref1_, &ref2_, &ownno_};
    for (int i = 0; i < 4; ++i) {
        MakeLabel(refs, QString::fromLatin1(refCaptions[i]), 6, 16 + i * 16, 92, 16);
        *refValues[i] = MakeLabel(refs, QString(), 100, 16 + i * 16, 170, 16);
        (*refValues[i])->setProperty(ElidesTextProperty, true);
    }
    pickup_ = MakeLabel(panel, QString(), 294, 30, 250);
    pickupAddress_ = MakeLabel(panel, QString(), 294, 50, 250, 100);
    delivery_ = MakeLabel(panel, QString(), 590, 30, 250);
    deliveryAddress_ = MakeLabel(panel, QString(), 590, 50, 250, 100);
    for (QLabel *l : {pickupAddress_, deliveryAddress_}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // findChildren also goes into the reference group box, so this reaches the labels there. It
    // must stay after the last label made in the panel, or later ones go without the tag.
    for (QLabel *l : panel->findChildren<QLabel *>())
        SetTag(l, 14);

    // The lines: service, description, "Manual", the customer's from, to,
    // break, quantity, price (ex) and price (inc), then the driver's from,
    // to, break, quantity and pay.
    const int top = 236;
    const int step = 24;
    std::array<std::pair<int, int>, FieldCount> cols{};
    cols[FCode] = {8, 41};
    cols[FFrom] = {158, 57};
    cols[FTo] = {226, 57};
    cols[FBreak] = {289, 49};
    cols[FQty] = {350, 49};
    cols[FPriceEx] = {405, 62};
    cols[FPriceInc] = {472, 62};
    cols[FDFrom] = {548, 57};
    cols[FDTo] = {615, 57};
    cols[FDBreak] = {678, 49};
    cols[FDQty] = {739, 49};
    cols[FDPay] = {794, 62};
    customerGroup_ = MakeLabel(this, QStringLiteral("Customer Charge"), 159, 184, 112);
    driverGroup_ = MakeLabel(this, QStringLiteral("Driver Pay"), 548, 184, 92);
    auto rule = [this](int x, int w) {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setGeometry(x, 192, w, 1);
        return line;
    };
    QFrame *customerRule = rule(274, 260);
    QFrame *driverRule = rule(642, 214);
    const std::pair<int, const char *> captions[] = {
        {FCode, "Service"},         {FFrom, "From\nTime"},  {FTo, "To\nTime"},        {FBreak, "Break\nMins"},
        {FQty, "Qty"},              {FPriceEx, "Price\n(Ex)"}, {FPriceInc, "Price\n(Inc)"}, {FDFrom, "From\nTime"},
        {FDTo, "To\nTime"},         {FDBreak, "Break\nMins"}, {FDQty, "Qty"},         {FDPay, "Driver\nPay"}};
    // At least 46 wide, since "Service" stands over a narrow box: 41 + 2 = 43 is raised to 46,
    // while FFrom keeps 57 + 2 = 59.
    for (auto [f, text] : captions)
        headings_[size_t(f)] = MakeLabel(this, QString::fromLatin1(text), cols[size_t(f)].first, top - 34,
                                         std::max(cols[size_t(f)].second + 2, 46), 32);
    manualHeading_ = MakeLabel(this, QStringLiteral("Manual"), 108, top - 34, 48, 32);
    BuildLines(cols, top, step);
    for (int line = 1; line <= Lines; ++line) {
        QLabel *caption = captions_[size_t(line)];
        caption->setGeometry(53, top + (line - 1) * step + 2, 54, 18);
        caption->setProperty(ElidesTextProperty, true);
    }
    BuildManualTicks(131, top, step);
    HideReferenceParts();

    // Hidden, but it must not be null: RunExit compares the focused widget with it, and a null
    // pointer would match whenever no widget has the focus, making the exit look like a move to
    // Add Note.
    addNote_ = new QPushButton(this);
    addNote_->hide();
    MakeOkCancel(QRect(705, 384, 75, 28), QRect(785, 384, 75, 28));
    ok_->setObjectName(QStringLiteral("Button1"));
    cancel_->setObjectName(QStringLiteral("Button2"));

    // Site settings that shape the window.
    const Settings &st = model_.settings();
    for (int f = 0; f < FieldCount; ++f)
        headings_[size_t(f)]->setVisible(model_.columnShown(f));
    if (!st.timeModPays) {
        driverGroup_->hide();
        driverRule->hide();
        ShiftColumns({FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc}, kCustomerShift);
        // What ShiftColumns leaves behind on the customer side: the group label with its rule, the
        // "Manual" heading, the descriptions and the ticks.
        std::vector<QWidget *> moved{customerGroup_, customerRule, manualHeading_};
        for (int line = 1; line <= Lines; ++line) {
            moved.push_back(captions_[size_t(line)]);
            moved.push_back(manuals_[size_t(line)]);
        }
        for (QWidget *w : moved)
            w->move(w->x() + kCustomerShift, w->y());
    }
    if (st.noBreakMins)
        ShiftColumns({FQty, FDQty}, -kBreakShift);
    if (!st.manualPricedTimeBased)
        manualHeading_->hide();
    // Either way the Tab order is set at the very end, because it needs ok_ and cancel_.
    if (st.paysFirst)
        DriversFirst();
    else
        MinutesTabOrder();
}

// Chains the boxes line by line and then OK and Cancel, so both buttons must exist. An order given
// by the variant wins over the lists here, in its paysFirst form where that is set. Hidden boxes
// may stay in the chain, since Qt passes over them when tabbing. The Kesh lists leave out FDriver,
// FPriceInc and FChargeRate.
void SetTimeDialog::MinutesTabOrder()
{
    const bool kesh = model_.variant().hourlyRates;
    std::vector<int> order;
    const SetTimeVariant &v = model_.variant();
    if (!v.tabOrder.empty())
        order = model_.settings().paysFirst ? v.tabOrderPaysFirst : v.tabOrder;
    else if (model_.settings().paysFirst)
        order = kesh ? std::vector<int>{FCode,  FDFrom, FDTo,     FDBreak,  FDQty,     FDPay,   FFrom,
                                        FTo,    FBreak, FQty,     FPriceEx, FDelReturn, FDReturn, FPayRate}
                     : std::vector<int>{FCode,  FDriver, FDFrom,   FDTo,      FDBreak,   FDQty,   FDPay, FFrom,
                                        FTo,    FBreak,  FQty,     FPriceEx,  FPriceInc, FDelReturn, FDReturn};
    else
        order = kesh ? std::vector<int>{FCode,  FFrom,   FTo,        FDelReturn, FBreak, FQty,     FPriceEx,
                                        FDFrom, FDTo,    FDReturn,   FDBreak,    FPayRate, FDQty, FDPay}
                     : std::vector<int>{FCode,    FDriver, FFrom,  FTo,      FDelReturn, FBreak, FQty,  FPriceEx,
                                        FPriceInc, FDFrom, FDTo,   FDReturn, FDBreak,    FDQty,  FDPay};
    QWidget *prev = nullptr;
    for (int line = 1; line <= Lines; ++line)
        for (int f : order) {
            if (prev)
                setTabOrder(prev, edit(line, f));
            prev = edit(line, f);
        }
    for (QWidget *w : {static_cast<QWidget *>(ok_), static_cast<QWidget *>(cancel_)}) {
        setTabOrder(prev, w);
        prev = w;
    }
}

// Adds depot times, return choices and the fuel levy to the lines from BuildMinutes. These parts
// exist in this layout only, so shared code tests depots_ for null.
void SetTimeDialog::BuildKesh()
{
    setFixedSize(1045, 510);
    setWindowTitle(QStringLiteral("Set Time Kesh"));
    // Left to right: service, description, "Manual", customer from, to,
    // return, break, rate, quantity, price (ex); then driver from, to,
    // return, break, pay rate, quantity, pay.
    const int top = 176;
    std::array<std::pair<int, int>, FieldCount> cols{};
    cols[FCode] = {8, 52};
    cols[FFrom] = {198, 44};
    cols[FTo] = {244, 44};
    cols[FDelReturn] = {290, 38};
    cols[FBreak] = {330, 38};
    cols[FChargeRate] = {370, 58};
    cols[FQty] = {430, 42};
    cols[FPriceEx] = {474, 66};
    cols[FDFrom] = {556, 44};
    cols[FDTo] = {602, 44};
    cols[FDReturn] = {648, 38};
    cols[FDBreak] = {688, 38};
    cols[FPayRate] = {728, 58};
    cols[FDQty] = {788, 42};
    cols[FDPay] = {832, 66};
    BuildMinutes(cols, 166, 64, top);

    const int depotTop = top + Lines * kLineStep + 12;
    MakeLabel(this, QStringLiteral("Depot Times"), 8, depotTop, 120);
    const char *names[] = {"startJob", "finishJob", "startJobDriver", "finishJobDriver"};
    // The index gives side and row: 0 and 1 are the customer's leave and arrive, 2 and 3 the
    // driver's. So i = 3 is at x 556 in the second row. The same index picks model_.depot and is
    // passed to DepotExit, so the order must not change.
    for (int i = 0; i < 4; ++i) {
        const bool driver = i >= 2;
        const int x = driver ? 556 : 198;
        const int y = depotTop + 22 + (i % 2) * 28;
        MakeLabel(this, i % 2 == 0 ? QStringLiteral("Leave") : QStringLiteral("Arrive"), x - 50, y + 2, 48);
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(names[i]));
        e->setGeometry(x, y, 56, kLineHeight);
        depots_[size_t(i)] = e;
        fields_->setExit(e, [this, i] { return RunDepotExit(i); });
    }
    customerReturn_ = new QComboBox(this);
    customerReturn_->setObjectName(QStringLiteral("customerReturn"));
    // The model is told the index of the choice and not its text, so the order of the entries
    // matters, and it is the same in both lists.
    customerReturn_->addItems({QStringLiteral("Depot to Depot"), QStringLiteral("No Return Time"),
                               QStringLiteral("Return Depot")});
    customerReturn_->setGeometry(262, depotTop + 22, 150, kLineHeight);
    driverReturn_ = new QComboBox(this);
    driverReturn_->setObjectName(QStringLiteral("driverReturn"));
    driverReturn_->addItems({QStringLiteral("Depot to Depot"), QStringLiteral("No Return Time"),
                             QStringLiteral("Return to Depot")});
    driverReturn_->setGeometry(620, depotTop + 22, 150, kLineHeight);
    for (QComboBox *list : {customerReturn_, driverReturn_}) {
        // A combo box selects its first entry when entries are added; -1 leaves it blank until the
        // user chooses. The activated signal below comes from the user's choice alone.
        list->setCurrentIndex(-1);
        const bool driver = list == driverReturn_;
        connect(list, &QComboBox::activated, this, [this, driver](int index) {
            SyncFromWidgets();
            const Outcome o = model_.ReturnChoice(driver, index);
            SyncToWidgets();
            Apply(o);
        });
    }
    const int levyTop = depotTop + 86;
    MakeLabel(this, QStringLiteral("Fuel Levy"), 8, levyTop + 2, 70);
    fuelLevy_ = new QLineEdit(this);
    fuelLevy_->setObjectName(QStringLiteral("fuelLevyP"));
    fuelLevy_->setGeometry(80, levyTop, 56, kLineHeight);
    MakeLabel(this, QStringLiteral("%"), 140, levyTop + 2, 14);
    calculate_ = new QPushButton(QStringLiteral("Calculate"), this);
    calculate_->setGeometry(160, levyTop - 3, 90, 28);
    connect(calculate_, &QPushButton::clicked, this, [this] {
        // Ignored until PrepareMinutes has filled the dialog and switched exits on; before that
        // the boxes would be copied over the model half filled.
        if (!model_.processExits)
            return;
        SyncFromWidgets();
        const Outcome o = model_.FuelLevy(fuelLevy_->text());
        SyncToWidgets();
        Apply(o);
    });

    addNote_ = new QPushButton(QStringLiteral("Add Note"), this);
    addNote_->setGeometry(560, 472, 90, 28);
    costed_ = new QPushButton(QStringLiteral("Mark as Costed"), this);
    costed_->setGeometry(656, 472, 130, 28);
    // PrepareMinutes shows it if the model offers it for the loaded job.
    costed_->hide();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setGeometry(850, 472, 90, 28);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(946, 472, 90, 28);
    for (QPushButton *b : {addNote_, ok_, cancel_, costed_, calculate_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ok_->installEventFilter(this);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Ok); });
    connect(costed_, &QPushButton::clicked, this, [this] { OkClicked(Sender::Costed); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addNote_, &QPushButton::clicked, this, &SetTimeDialog::AddNoteClicked);
    fields_->setCancelButton(cancel_);
    if (model_.settings().paysFirst)
        DriversFirst();
    else
        MinutesTabOrder();
}

// Adds the costing note, two totals and the buttons to the lines from BuildMinutes, which must run
// first because the totals used here are created there.
void SetTimeDialog::BuildVorta()
{
    setFixedSize(978, 570);
    // Left to right: service, driver, "Manual", customer from, to, return,
    // break, quantity, price (ex), price (inc); then driver from, to,
    // return, break, quantity, pay.
    const int top = 176;
    std::array<std::pair<int, int>, FieldCount> cols{};
    cols[FCode] = {8, 52};
    cols[FDriver] = {62, 42};
    cols[FFrom] = {154, 44};
    cols[FTo] = {200, 44};
    cols[FDelReturn] = {246, 46};
    cols[FBreak] = {294, 38};
    cols[FQty] = {334, 42};
    cols[FPriceEx] = {378, 64};
    cols[FPriceInc] = {444, 64};
    cols[FDFrom] = {524, 44};
    cols[FDTo] = {570, 44};
    cols[FDReturn] = {616, 46};
    cols[FDBreak] = {664, 38};
    cols[FDQty] = {704, 42};
    cols[FDPay] = {748, 64};
    BuildMinutes(cols, 118, 818, top);

    const int bottom = top + Lines * kLineStep + 10;
    MakeLabel(this, QStringLiteral("Costing Note"), 8, bottom, 120);
    costingNote_ = new QPlainTextEdit(this);
    costingNote_->setObjectName(QStringLiteral("CostingNote"));
    costingNote_->setGeometry(8, bottom + 18, 480, 150);
    costingNote_->setReadOnly(true);
    costingNote_->setFocusPolicy(Qt::NoFocus);
    const char *totalCaptions[] = {"Price Ex :", "Price Inc :"};
    const char *totalNames[] = {"costEx", "CostIncFuel"};
    for (int i = 0; i < 2; ++i) {
        MakeLabel(this, QString::fromLatin1(totalCaptions[i]), 700, bottom + 26 * i + 2, 80);
        // Reuses the first two hidden totals; UpdateTotals fills just these two for this kind of
        // variant. They were hidden explicitly, so they need the show() below to appear with the
        // dialog.
        QLineEdit *t = totals_[size_t(i)];
        t->setObjectName(QString::fromLatin1(totalNames[i]));
        t->setReadOnly(true);
        t->setFocusPolicy(Qt::NoFocus);
        t->setGeometry(780, bottom + 26 * i, 100, kLineHeight);
        t->show();
    }
    addNote_ = new QPushButton(QStringLiteral("Add Note"), this);
    addNote_->setGeometry(560, 532, 90, 28);
    addNote_->setAutoDefault(false);
    connect(addNote_, &QPushButton::clicked, this, &SetTimeDialog::AddNoteClicked);
    MakeOkCancel(QRect(780, 532, 90, 28), QRect(876, 532, 90, 28));

    // Site settings that shape the dialog.
    const Settings &st = model_.settings();
    if (!st.timeModPays) {
        driverGroup_->hide();
        ShiftColumns({FCode, FFrom, FTo, FBreak, FQty, FPriceEx, FPriceInc, FDelReturn}, kCustomerShift);
        // ShiftColumns doesn't know the group label, the "Manual" heading or the ticks, so they
        // follow by hand.
        for (QWidget *w : {static_cast<QWidget *>(customerGroup_), static_cast<QWidget *>(manualHeading_)})
            w->move(w->x() + kCustomerShift, w->y());
        for (int line = 1; line <= Lines; ++line)
            manuals_[size_t(line)]->move(manuals_[size_t(line)]->x() + kCustomerShift, manuals_[size_t(line)]->y());
    }
    if (st.noBreakMins)
        for (int f : {FQty, FDQty}) {
            // Exactly the break column and its gap: 38 + 2 = 40, so FQty goes from 334 to 294 and
            // FDQty from 704 to 664, the places where the break boxes stood.
            const int shift = cols[FBreak].second + 2;
            headings_[size_t(f)]->move(headings_[size_t(f)]->x() - shift, headings_[size_t(f)]->y());
            for (int line = 1; line <= Lines; ++line)
                edit(line, f)->move(edit(line, f)->x() - shift, edit(line, f)->y());
        }
    if (st.allowMultiDriver)
        for (int line = 1; line <= Lines; ++line)
            captions_[size_t(line)]->hide();
    if (st.paysFirst)
        DriversFirst();
    else
        MinutesTabOrder();
}

// The boxes are copied in first, because SyncToWidgets afterwards writes every box from the model
// and would drop text typed but not yet taken over.
void SetTimeDialog::ManualClicked(int line, bool on)
{
    SyncFromWidgets();
    model_.SetLineManual(line, on);
    SyncToWidgets();
}

// The exit of a depot box, built like RunExit. Only Cancel matters as a destination here. Answers
// false when the model wants the focus kept in the box.
bool SetTimeDialog::RunDepotExit(int which)
{
    QWidget *to = QApplication::focusWidget();
    const Dest dest = to == cancel_ ? Dest::Cancel : Dest::Other;
    SyncFromWidgets();
    const Outcome o = model_.DepotExit(which, dest);
    SyncToWidgets();
    Apply(o);
    return !o.focusBack;
}

void SetTimeDialog::ShowOnSite()
{
    const TQivJob *job = model_.job.get();
    // Layouts without the two on-site labels, such as the docket, have nothing to show.
    if (!pickupTime_ || !dropTime_)
        return;
    pickupTime_->setText(SetTimeModel::OnSiteText(job->GetStopNo(0)));
    // A job with a single stop has no delivery, so the second text is left empty.
    dropTime_->setText(job->Stops.size() >= 2 ? SetTimeModel::OnSiteText(job->GetStopNo(1)) : QString());
}

// Prepare for the variants with manual ticks per line. The order counts: customer, the job's extra
// data, Display to fill the model, then the widgets, and only then an exit that reprices. Answers
// false, after a message, when the customer can't be loaded.
bool SetTimeDialog::PrepareMinutes()
{
    if (pickupTime_ && dropTime_) {
        pickupTime_->clear();
        dropTime_->clear();
    }
    if (!model_.LoadCustomer()) {
        ShowErrorMessage(QStringLiteral("Error loading customer"));
        return false;
    }
    TQivJob &job = *model_.job;
    const SetTimeVariant &v = model_.variant();
    if (v.fromManifest)
        job.cname = model_.customer->name.left(30);
    job.LoadExtraPayInfo();
    // Return times and hourly rates have to be in place before Display works out the lines.
    if (v.depotTimes) {
        job.LoadExtraJobTimes();
        job.LoadReturnTimes();
        model_.TakeHourlyRates();
    }
    model_.Display();
    if (costed_)
        costed_->setVisible(model_.CostedOffered());
    ShowHeading();
    ShowOnSite();
    if (costingNote_)
        costingNote_->setPlainText(model_.CostingNote());
    // From here on typing a code opens the rate search and Calculate responds.
    model_.processExits = true;
    // With depot times, every line that shows a "Manual" tick starts ticked.
    if (v.depotTimes)
        for (int line = 1; line <= Lines; ++line)
            if (model_.manualShown(line))
                model_.SetLineManual(line, true);
    // Must come before the RunExit below, which starts by reading the widgets: they are still
    // empty at this point and would wipe what Display put in the model.
    SyncToWidgets();
    edit(1, FCode)->setFocus(Qt::OtherFocusReason);
    // Acts as if the user had left the first line's To time, so the job is priced afresh on
    // opening.
    if (model_.settings().repriceTimesOnOpen)
        RunExit(1, FTo);
    UpdateTotals();
    return true;
}

// Answers the line, from 1, that a box belongs to, or -1 for other widgets and for null. The event
// filter relies on that, since it also gets events of the OK button.
int SetTimeDialog::GetServiceNumber(const QWidget *w) const
{
    for (int line = 1; line <= Lines; ++line)
        for (int f = 0; f < FieldCount; ++f)
            if (edits_[size_t(line)][size_t(f)] == w)
                return line;
    return -1;
}

// Takes over texts only; visibility, colour and the like flow one way, from the model. Call it
// before each model method that works on the boxes, or the model computes with what it knew before
// the last typing.
void SetTimeDialog::SyncFromWidgets()
{
    for (int line = 1; line <= Lines; ++line)
        for (int f = 0; f < FieldCount; ++f)
            model_.box(line, f).text = edit(line, f)->text();
    for (size_t i = 0; i < depots_.size(); ++i)
        if (depots_[i])
            model_.depot[i].text = depots_[i]->text();
}

// The other half of the round trip: makes the boxes, descriptions, ticks and depot times match the
// model. Call it after each model method that may change them, before the widgets are read again.
void SetTimeDialog::SyncToWidgets()
{
    // Setting a service code raises textChanged; with this flag CodeChanged doesn't open the rate
    // search for it.
    syncing_ = true;
    for (int line = 1; line <= Lines; ++line) {
        for (int f = 0; f < FieldCount; ++f) {
            const Box &b = model_.box(line, f);
            QLineEdit *e = edit(line, f);
            // Written only if different, as setText moves the caret to the end and drops the
            // selection, which would disturb the box being typed in.
            if (e->text() != b.text)
                e->setText(b.text);
            e->setVisible(b.visible && model_.columnShown(f));
            e->setEnabled(b.enabled);
            e->setReadOnly(b.readOnly);
            // A box that is no Tab stop can still be clicked into.
            e->setFocusPolicy(b.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            if (model_.variant().themeColours && !b.colour.isValid() && !(line == 1 && f == FDriver)) {
                // Back to the box's theme colour.
                e->setPalette(palette());
                ApplyThemeToControl(e);
                continue;
            }
            QPalette p = palette();
            if (b.colour.isValid())
                p.setColor(QPalette::Base, b.colour);
            if (line == 1 && f == FDriver && !b.colour.isValid())
                p.setColor(QPalette::Base, QColor(255, 251, 240));  // cream: the job's own driver
            if (b.colour.isValid() || (line == 1 && f == FDriver))
                p.setColor(QPalette::Text, Qt::black);
            e->setPalette(p);
        }
        QLabel *caption = captions_[size_t(line)];
        if (caption->property(ElidesTextProperty).toBool()) {
            // A narrow caption shows what fits; the whole description is its tip.
            caption->setText(caption->fontMetrics().elidedText(model_.caption(line), Qt::ElideRight, caption->width()));
            caption->setToolTip(model_.caption(line));
        } else {
            caption->setText(model_.caption(line));
        }
        // With clear buttons, a line shows its description and button only while it is bound to a
        // service.
        if (clears_[size_t(line)]) {
            const bool bound = model_.Service(line) != nullptr;
            clears_[size_t(line)]->setVisible(bound);
            captions_[size_t(line)]->setVisible(bound);
        }
        if (QCheckBox *man = manuals_[size_t(line)]) {
            man->setVisible(model_.manualShown(line));
            man->setChecked(model_.lineManual(line));
        }
    }
    for (size_t i = 0; i < depots_.size(); ++i)
        if (depots_[i] && depots_[i]->text() != model_.depot[i].text)
            depots_[i]->setText(model_.depot[i].text);
    override_->setChecked(model_.override());
    syncing_ = false;
}

// Fills the heading for all layouts but the one with return legs, which lacks these labels. Does
// nothing without a job.
void SetTimeDialog::ShowHeading()
{
    const TQivJob *job = model_.job.get();
    if (!job)
        return;
    ShowJobNumbers();
    caller_->setText(job->caller.str());
    ref1_->setText(job->ref1.str());
    ref2_->setText(job->ref2.str());
    ownno_->setText(job->ownno.str());
    driverNo_->setText(job->driver > 0 && DriverListHandler ? DriverListHandler->GetDriverDisplayNumber(job->driver)
                                                            : QString());
    // A suburb over its whole address where the window has room, else the
    // suburb over the address's first line.
    auto place = [](QLabel *suburb, QLabel *address, const TStop *s) {
        if (!address) {
            suburb->setText(StopPlace(s));
            return;
        }
        suburb->setText(s->SSuburb);
        QString text = s->SAddress;
        address->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    };
    if (const TStop *s = job->GetStopNo(0))
        place(pickup_, pickupAddress_, s);
    if (const TStop *s = job->GetStopNo(1))
        place(delivery_, deliveryAddress_, s);
}

// Clears every total first, so a variant without totals shows none. With ticks per line only the
// first two boxes are used; otherwise the values below fill all of them and must stay in the order
// in which the boxes were created.
void SetTimeDialog::UpdateTotals()
{
    for (QLineEdit *t : totals_)
        t->clear();
    if (!model_.variant().totals)
        return;
    if (model_.variant().lineManual) {
        Money ex, inc;
        model_.ChargeTotals(&ex, &inc);
        totals_[0]->setText(MoneyText(ex));
        totals_[1]->setText(MoneyText(inc));
        return;
    }
    const SetTimeModel::Totals t = model_.ComputeTotals();
    const Money values[] = {t.costEx, t.costInc, t.fuelEx, t.fuelInc, t.totalEx, t.totalInc, t.drvPay};
    for (size_t i = 0; i < totals_.size(); ++i)
        totals_[i]->setText(MoneyText(values[i]));
}

// Loads the data for the job held by the model and fills the dialog; call it before showing. Each
// kind of variant takes its own path, but all of them load the customer first and stop with false
// when that fails.
bool SetTimeDialog::Prepare()
{
    if (routeMap_)
        routeMap_->ResetPort();
    if (model_.variant().lineManual)
        return PrepareMinutes();
    if (!model_.LoadCustomer()) {
        ShowErrorMessage(QStringLiteral("Error loading customer"));
        return false;
    }
    if (model_.variant().returnLegs) {
        TQivJob &job = *model_.job;
        job.LoadExtraPayInfo();
        job.LoadReturnTimes();
        model_.Display();
        project_->setVisible(job.projectID > 0);
        ShowReturnHeading();
        // Run a second time because ShowReturnHeading may just have switched the manual override
        // on.
        model_.Display();
        const Settings &s = model_.settings();
        // The number of closing buttons and their captions depend on the site's checking steps and
        // on how far the job has come, so they are decided per job and not in the builder.
        const ClosingButtons b = ClosingButtonsFor(s.singleCheck, s.doubleCheck, job.timeC > 0, job.IsCosted,
                                                   model_.fromComplete, s.clientCode);
        ok_->setText(b.okCaption);
        costed_->setText(b.costedCaption);
        costed_->setVisible(b.costedShown);
        email_->setText(b.emailCaption);
        email_->setVisible(b.emailShown);
        // Before the focus and the repricing, for the same reason as in PrepareMinutes: RunExit
        // reads the widgets first.
        SyncToWidgets();
        edit(1, FCode)->setFocus(Qt::OtherFocusReason);
        if (s.repriceTimesOnOpen)
            RunExit(1, FTo);
        return true;
    }
    const auto rows = model_.NoteRows();
    if (model_.variant().notesGrid && !rows.isEmpty()) {
        // One row more than there are notes: row 0 holds the headings, since the grid's own header
        // is hidden, and note i goes to row i + 1.
        notes_->setRowCount(int(rows.size()) + 1);
        auto put = [this](int r, int c, const QString &text, bool bold) {
            auto *item = new QTableWidgetItem(text);
            QFont f = notes_->font();
            f.setBold(bold);
            item->setFont(f);
            notes_->setItem(r, c, item);
        };
        put(0, 0, QStringLiteral("Note Code"), true);
        put(0, 1, QStringLiteral("Note"), true);
        for (int i = 0; i < rows.size(); ++i) {
            put(i + 1, 0, rows[i].first, false);
            put(i + 1, 1, rows[i].second, false);
        }
        notes_->show();
        notesLabel_->show();
    }
    model_.job->LoadExtraPayInfo();
    model_.Display();
    ShowHeading();
    SyncToWidgets();
    // Here the exit of the first service code triggers the repricing, where the other variants use
    // the To time.
    if (model_.settings().repriceTimesOnOpen)
        RunExit(1, FCode);
    UpdateTotals();
    return true;
}

// Runs when a line box is left. The focus has already moved, so the focused widget tells where the
// user is going, which the model takes into account, for example on the way to Cancel. Answers
// false when the focus must go back into the box. Also called directly by the Prepare methods to
// reprice on opening.
bool SetTimeDialog::RunExit(int line, int field)
{
    QWidget *to = QApplication::focusWidget();
    Dest dest = Dest::Other;
    if (to == cancel_)
        dest = Dest::Cancel;
    else if (to == addNote_)
        dest = Dest::AddNote;
    else if (to && to == clears_[size_t(line)])
        dest = Dest::ClearButton;
    SyncFromWidgets();
    const Outcome o = model_.Exit(line, field, dest);
    SyncToWidgets();
    Apply(o);
    // The model may name another box of the same line to go to next. That is queued because a
    // focus change is still under way, and skipped when the focus is to stay here.
    if (model_.focusTo && !o.focusBack) {
        QLineEdit *e = edit(line, *model_.focusTo);
        model_.focusTo.reset();
        QMetaObject::invokeMethod(this, [e] { e->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
    return !o.focusBack;
}

// Carries out what the model asked for. Call it after SyncToWidgets, so that the widgets are up to
// date when totals are shown or the dialog closes.
void SetTimeDialog::Apply(const Outcome &o)
{
    if (o.hidePopup)
        HidePopup();
    if (o.refilled)
        UpdateTotals();
    if (o.reprice)
        ArmPrice();
    // Queued, because this may run inside the exit of a box; the dialog closes once that exit and
    // its focus change are over.
    if (o.closeCancel)
        QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
}

void SetTimeDialog::ArmPrice()
{
    // Starting a running timer begins it anew, so several requests close together end in one
    // repricing. While the model is already repricing no new run is set up.
    if (!model_.repricing)
        timer_.start();
}

// Reprices from the event loop and shows the outcome. If a price is still running, the timer is
// started directly and the method comes back to it; once done, an OK that had been waiting is
// pressed.
void SetTimeDialog::TimerFired()
{
    // Keeps a tick that arrives during a repricing from starting a second one inside it.
    if (model_.repricing)
        return;
    const bool press = model_.Reprice();
    SyncToWidgets();
    UpdateTotals();
    if (model_.runningPrice)
        timer_.start();
    else if (press)
        OkClicked();
}

// Shared by OK, "Mark as Costed", the e-mail button, the retry timer and the repricing; sender
// tells the model which button it was. The model decides what happens and this method turns the
// answer into closing, waiting or staying.
void SetTimeDialog::OkClicked(Sender sender)
{
    // The box with the focus may hold text its exit hasn't handled yet. If that exit refuses,
    // nothing is saved.
    if (!fields_->applyFocused())
        return;
    if (!FQivP)
        return;
    SyncFromWidgets();
    // Decided once before saving, because runningPrice may change during the call and the same
    // answer must govern switching off and on.
    const bool buttonsOff = model_.variant().buttonsOffWhileSaving && !model_.runningPrice;
    if (buttonsOff) {
        ok_->setEnabled(false);
        cancel_->setEnabled(false);
    }
    const SetTimeModel::OkResult result = model_.Ok(*FQivP, sender);
    if (buttonsOff) {
        // Enabled again whatever the outcome, so a busy link cannot leave them off.
        ok_->setEnabled(true);
        cancel_->setEnabled(true);
    }
    switch (result) {
    case SetTimeModel::OkResult::Close:
        accept();
        break;
    case SetTimeModel::OkResult::Cancel:
        reject();
        break;
    case SetTimeModel::OkResult::Defer:
        // Not possible yet; okRetry_ presses OK again when the link and the pricing are free.
        okRetry_.start();
        break;
    case SetTimeModel::OkResult::Stay:
        SyncToWidgets();
        // The model can point at the reference that needs attention, numbered 1 to 3. Only the
        // layout with return legs has these boxes, so the entry is tested before use.
        if (model_.focusReference && refs_[size_t(*model_.focusReference)]) {
            refs_[size_t(*model_.focusReference)]->setFocus(Qt::OtherFocusReason);
            model_.focusReference.reset();
        }
        break;
    }
}

// Searches rates as a code is typed. Ignored while the program itself sets texts, before the
// dialog is ready, and without a customer, whose rates are the ones searched.
void SetTimeDialog::CodeChanged(int line)
{
    if (syncing_ || !model_.processExits || !model_.customer)
        return;
    QLineEdit *e = edit(line, FCode);
    // Made at the first key and dropped by HidePopup, so each new search starts from the rates of
    // the customer loaded at that time.
    if (!rateSearch_) {
        rateSearch_ = new TFRateSearch(this);
        rateSearch_->InitSearch(true, model_.customer->rates,
                                [this](QLineEdit *box, const TRate &rate) { RateChosen(box, rate); });
    }
    rateSearch_->RunSearch(e);
}

// Called by the rate search with the chosen rate. The code is set under syncing_, since the change
// would otherwise start a new search. The focus first returns to the code box and then moves on
// from there.
void SetTimeDialog::RateChosen(QLineEdit *box, const TRate &rate)
{
    syncing_ = true;
    if (box)
        box->setText(rate.code.str());
    syncing_ = false;
    HidePopup();
    if (box)
        box->setFocus(Qt::OtherFocusReason);
    fields_->focusNextQueued();
}

// Safe to call with no search open. deleteLater is needed because RateChosen gets here from within
// the search's own callback, and deleting it at once would pull the object from under that call.
void SetTimeDialog::HidePopup()
{
    if (rateSearch_) {
        rateSearch_->HideSearch();
        rateSearch_->deleteLater();
        rateSearch_ = nullptr;
    }
}

void SetTimeDialog::AddNoteClicked()
{
    const TQivJob *job = model_.job.get();
    if (!job)
        return;
    auto note = AddJobNote(job->book, job->cname.str(), QString());
    // No note came back from the note window, so there is nothing to send.
    if (!note)
        return;
    int y = 0, m = 0, d = 0;
    DecodeDate(job->timeB, &y, &m, &d);
    // The day as one number with years counted from 1900: y 2024, m 3, d 5 gives 124 * 10000 + 300
    // + 5 = 1240305.
    const int day = (y - 1900) * 10000 + m * 100 + d;
    if (!FQivP || !FQivP->AddQivPNote(job->book, day, note.get()))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(FQivP)));
}

void SetTimeDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
}

// accept() and reject() both end here, so this one place stops the timers. A tick after closing
// could otherwise reprice or press OK on a dialog that is gone from the screen.
void SetTimeDialog::done(int r)
{
    HidePopup();
    timer_.stop();
    okRetry_.stop();
    QDialog::done(r);
}

// Receives events of every line box and of OK. It selects a clicked time, redirects the focus from
// OK, handles the function keys and lets the Down key reach the rate search. Events it doesn't use
// up go on to QDialog.
bool SetTimeDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A time box clicked into holds its whole text selected, as one tabbed
    // into does, so a time typed there replaces the one shown rather than
    // running on from where the click put the caret. Queued: the click
    // itself places the caret after the focus has arrived.
    if (event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason) {
        const int line = GetServiceNumber(qobject_cast<QWidget *>(watched));
        if (line > 0)
            for (int f : {FFrom, FTo, FDFrom, FDTo})
                if (QLineEdit *e = edit(line, f); e == watched)
                    QMetaObject::invokeMethod(e, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    // The model may ask for a driver on some line before the job is closed. When the focus gets to
    // OK, it is sent to that line's driver box instead. The request is reset first so it acts
    // once, and the move is queued so that OK finishes receiving the focus.
    if (watched == ok_ && event->type() == QEvent::FocusIn && model_.changeFocus) {
        const int line = *model_.changeFocus;
        model_.changeFocus.reset();
        QLineEdit *e = edit(line, FDriver);
        QMetaObject::invokeMethod(
            this,
            [e] {
                e->setFocus(Qt::OtherFocusReason);
                e->selectAll();
            },
            Qt::QueuedConnection);
        return false;
    }
    if (model_.variant().functionKeys) {
        const int line = GetServiceNumber(qobject_cast<QWidget *>(watched));
        // Remembers the code as it was on entering the box, for the model to refer to later.
        if (line > 0 && event->type() == QEvent::FocusIn && watched == edit(line, FCode))
            model_.originalValue = edit(line, FCode)->text();
        if (line > 0 && event->type() == QEvent::KeyRelease
            && (watched == edit(line, FCode) || watched == edit(line, FFrom) || watched == edit(line, FTo))) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F3) {
                SyncFromWidgets();
                // F1, F2 and F3 become 1, 2 and 3, as their key codes follow one another. They
                // work in the service, From and To boxes, and on release of the key.
                const Outcome o = model_.FunctionKey(line, key - Qt::Key_F1 + 1);
                SyncToWidgets();
                Apply(o);
                return true;
            }
        }
    }
    // Down in a code box moves into the list of rates when it is open, or opens a search for the
    // present code when there is none. A search that exists but is hidden leaves the key to its
    // usual handling.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        const int line = GetServiceNumber(qobject_cast<QWidget *>(watched));
        if (line > 0 && watched == edit(line, FCode)) {
            if (rateSearch_ && rateSearch_->isVisible()) {
                rateSearch_->grid()->setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (!rateSearch_) {
                CodeChanged(line);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

TFSetTime::TFSetTime(QWidget *parent) : SetTimeDialog(SetTimeVariant::Reference(), parent) {}

TFSetTimeKesh::TFSetTimeKesh(QWidget *parent) : SetTimeDialog(SetTimeVariant::Kesh(), parent) {}

namespace {
// Counts the Vorta dialogs that exist, raised in the constructor and lowered in the destructor, so
// the two must stay paired.
int vortaDialogs = 0;
} // namespace

TFSetTimeVorta::TFSetTimeVorta(QWidget *parent) : SetTimeDialog(SetTimeVariant::Vorta(), parent)
{
    // Replaces the general title set by the base constructor, which has already run.
    setWindowTitle(QStringLiteral("Set Time Vorta"));
    ++vortaDialogs;
}

TFSetTimeVorta::~TFSetTimeVorta()
{
    --vortaDialogs;
}

// True while at least one such dialog exists, whether or not it is on screen: a dialog that was
// closed but not destroyed still counts.
bool TFSetTimeVorta::Open()
{
    return vortaDialogs > 0;
}

TFSetTimeWithReturn::TFSetTimeWithReturn(QWidget *parent) : SetTimeDialog(SetTimeVariant::WithReturn(), parent) {}

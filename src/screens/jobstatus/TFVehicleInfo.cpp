/*
 * Shows a driver's details and lets the vehicle and trailer registrations be changed, with a
 * pop-up asset search following what is typed. Entering a box, changing its text and leaving it
 * run EnterField, FieldChange and LeaveField, which work through the RegoSearch functions on one
 * shared pop-up and the pointer to the box it serves. While code writes to a box, processExits is
 * off so that FieldChange ignores the write. OkClick sends both values through SendVehicleRequest,
 * which on success also calls PushDriverRego. ChangeVehicleInfo runs the form and then updates the
 * driver list's record.
 */
#include "screens/jobstatus/TFVehicleInfo.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/SharedRecords.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Beep.h"
#include "platform/MessageDialog.h"
#include "screens/assets/TFAssetSearch.h"
#include "screens/common/TDialogFields.h"
#include "shell/TFQivDespatch.h"

#include <QCloseEvent>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <sstream>

namespace {

QLabel *ValueLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// Passes the registrations to DListComms1 as a single "drrego" element, printed raw, without
// indents or line breaks. Nothing happens when DListComms1 is absent.
void PushDriverRego(int driver, const QString &rego, const QString &trego)
{
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("drrego");
    SetAttr(n, "number", IntToAttr(driver));
    SetAttr(n, "trego", trego);
    SetAttr(n, "rego", rego);
    std::ostringstream s;
    n.print(s, "", pugi::format_raw);
    if (DListComms1)
        DListComms1->InsertListItem(QStringLiteral("drrego"), driver, 0, QString::fromStdString(s.str()));
}

bool SendVehicleRequest(int driver, const QString &rego, const QString &trego)
{
    if (!FQivP)
        return false;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node n = FQivP->xml.document_element().append_child("setvehicle");
    SetAttr(n, "command", "setvehicle");
    SetAttr(n, "driver", IntToAttr(driver));
    SetAttr(n, "rego", rego);
    SetAttr(n, "trego", trego);
    // Its answer must come back; a STATUS is read only where given.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
    if (!j) {
        // Two wordings: a reason found in the reply's node is added to the "new rego number" text,
        // otherwise the "try again" text goes with the judgement's own reason. The node can be
        // missing, so it is tested before it is read.
        const QString reason = j.node ? RefusalReason(j.node) : QString();
        ShowErrorMessage(reason.isEmpty()
                             ? RefusalText(QStringLiteral("Failed to update driver details. Please try again"), j.reason)
                             : QStringLiteral("Failed to update driver with new rego number\r") + reason);
        return false;
    }
    // Reached only once the request was taken, so refused values never get into the local list.
    PushDriverRego(driver, rego, trego);
    return true;
}

// Everything needed is copied out of the record here and no reference to it is kept, as the record
// may be replaced while the form is open.
TFVehicleInfo::TFVehicleInfo(const TdriverDetails &dr, QWidget *parent)
    : QDialog(parent), number(dr.drNumber), despno(dr.despno), drcompany(dr.drcompany), drrego(dr.drrego),
      drtrego(dr.drtrego)
{
    setObjectName(QStringLiteral("FVehicleInfo"));
    setWindowTitle(QStringLiteral("Change Vehicle Info"));
    setModal(true);
    QFont bold = font();
    bold.setBold(true);

    auto *outer = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(panel);
    auto *title = ValueLabel(panel, "PanelTitle", QStringLiteral("Driver Details"));
    title->setFont(bold);
    form->addRow(title);
    DespatchNumberCaption = ValueLabel(panel, "DespatchNumberCaption", QStringLiteral("Despatch No :"));
    DespatchNumber = ValueLabel(panel, "DespatchNumber", despno + QLatin1Char(' ') + drcompany);
    form->addRow(DespatchNumberCaption, DespatchNumber);
    DriverNumber = ValueLabel(panel, "DriverNumber", dr.drno);
    form->addRow(QStringLiteral("Driver Number :"), DriverNumber);
    DriverName = ValueLabel(panel, "DriverName", dr.drname);
    form->addRow(QStringLiteral("Driver Name :"), DriverName);
    auto *contact = ValueLabel(panel, "ContactTitle", QStringLiteral("Driver Contact Info"));
    contact->setFont(bold);
    form->addRow(contact);
    DriverMobile = ValueLabel(panel, "DriverMobile", dr.drmobile);
    form->addRow(QStringLiteral("Mobile :"), DriverMobile);
    DriverPhone = ValueLabel(panel, "DriverPhone", dr.drphone);
    form->addRow(QStringLiteral("Phone :"), DriverPhone);
    DriverEmail = ValueLabel(panel, "DriverEmail", dr.dremail);
    form->addRow(QStringLiteral("E-Mail :"), DriverEmail);
    DriverAddress = ValueLabel(panel, "DriverAddress", dr.drAddress);
    DriverAddress->setWordWrap(true);
    form->addRow(QStringLiteral("Address :"), DriverAddress);
    outer->addWidget(panel);

    auto *regos = new QFormLayout;
    Rego = new QLineEdit(this);
    Rego->setObjectName(QStringLiteral("Rego"));
    TRego = new QLineEdit(this);
    TRego->setObjectName(QStringLiteral("TRego"));
    for (QLineEdit *e : {Rego, TRego}) {
        e->setMaxLength(8);
        // Typed letters are made capitals. setText moves the cursor to the end, so its place is
        // put back: a "b" typed between "A" and "C" gives "ABC" with the cursor still after the
        // "B". setText does not emit textEdited, so this does not call itself.
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString &t) {
            if (t != t.toUpper()) {
                const int at = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(at);
            }
        });
        connect(e, &QLineEdit::textChanged, this, [this, e] { FieldChange(e); });
        // The filter sees the focus arriving and the Down key, for which QLineEdit has no signals.
        e->installEventFilter(this);
    }
    regos->addRow(QStringLiteral("Rego Number :"), Rego);
    regos->addRow(QStringLiteral("Trailer Rego :"), TRego);
    outer->addLayout(regos);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2})
        b->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);

    fields = new TDialogFields(this);
    fields->setCancelButton(Button2);
    fields->setExit(Rego, [this] { return LeaveField(Rego); });
    fields->setExit(TRego, [this] { return LeaveField(TRego); });

    connect(Button1, &QPushButton::clicked, this, &TFVehicleInfo::OkClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    resize(498, 228);
    ApplyTheme(this);
}

TFAssetSearch *TFVehicleInfo::AssetSearch() const
{
    return asearch.data();
}

// Accepting the form sends no close event, so closeEvent alone would not remove the pop-up in that
// case.
TFVehicleInfo::~TFVehicleInfo()
{
    FreeSearch();
}

void TFVehicleInfo::PlaceAt(QPoint pt)
{
    placeAt_ = pt;
}

void TFVehicleInfo::place()
{
    if (!placeAt_)
        return;
    // Keeps the form on the screen holding the point, or the primary one if the point lies on
    // none. QRect's bottom() and right() are the last pixel inside, hence the + 1. On a screen
    // 1080 high, a form 300 high asked for at y = 800 needs 1110 with its margin of 10, so it goes
    // to 1080 - 300 - 30 = 750.
    QPoint pt = *placeAt_;
    QScreen *screen = QGuiApplication::screenAt(pt);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        const QSize size = frameGeometry().size();
        if (pt.y() + size.height() + 10 > s.bottom() + 1)
            pt.setY(s.bottom() + 1 - size.height() - 30);
        if (pt.x() + size.width() + 10 > s.right() + 1)
            pt.setX(s.right() + 1 - size.width() - 30);
    }
    move(pt);
}

void TFVehicleInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    place();
    // The despatch line is hidden when it would only repeat the driver's number: "12" with no
    // company matches driver 12, whereas "12 Acme" differs and is shown.
    const bool same = (despno + QLatin1Char(' ') + drcompany).trimmed().compare(QString::number(number),
                                                                                Qt::CaseInsensitive) == 0;
    DespatchNumberCaption->setVisible(!same);
    DespatchNumber->setVisible(!same);
    // Loading the saved values is not typing and must not start a search.
    processExits = false;
    Rego->setText(drrego);
    TRego->setText(drtrego);
    processExits = true;
}

void TFVehicleInfo::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (asearch)
        asearch->Move(false);
}

void TFVehicleInfo::closeEvent(QCloseEvent *event)
{
    FreeSearch();
    QDialog::closeEvent(event);
}

void TFVehicleInfo::EnterField(QLineEdit *field)
{
    // A pick in the pop-up writes the asset's code into the box. FieldChange is silenced
    // meanwhile, or the write would run the search again.
    RegoSearchEnter(asearch, searchField, field, field == TRego, this, [this](QLineEdit *edit, TAsset *asset) {
        processExits = false;
        edit->setText(asset->code);
        processExits = true;
        selected = asset;
    });
    if (asearch && searchField == field && !field->text().isEmpty())
        FieldChange(field); // the highlight follows the text
}

void TFVehicleInfo::FieldChange(QLineEdit *field)
{
    if (!processExits)
        return;
    if (TAsset *asset = RegoSearchFollow(asearch, searchField, field))
        selected = asset;
}

bool TFVehicleInfo::LeaveField(QLineEdit *field)
{
    // RegoSearchLeave may complete or clear the box, and FieldChange must not take either for
    // typing.
    processExits = false;
    if (TAsset *asset = RegoSearchLeave(asearch, searchField, field))
        selected = asset;
    processExits = true;
    // Leaving is never refused; text that does not match has been cleared instead.
    return true;
}

void TFVehicleInfo::FreeSearch() { RegoSearchFree(asearch, searchField); }

// ---- The registration boxes' pop-up, shared with the job-modify dialog ----

void RegoSearchEnter(QPointer<TFAssetSearch> &search, QLineEdit *&searchField, QLineEdit *field, bool trailer,
                     QWidget *owner, const RegoPicked &picked)
{
    // The focus arrives before the box it left is told (the focus change
    // comes after the focus events): leave that box first.
    if (search && searchField != field)
        RegoSearchLeave(search, searchField, searchField);
    // A trailer box always gets the pop-up, a vehicle box only while PrefNoValidRego is off.
    // Without a pop-up RegoSearchLeave does no matching, so whatever was typed stays. A pop-up
    // already serving this box is kept.
    if (search || !(trailer || !PrefNoValidRego))
        return;
    search = new TFAssetSearch(owner);
    searchField = field;
    // The wrapper drops calls lacking a box or an asset, so `picked` may use both without testing
    // them.
    search->InitSearch(trailer, false, [picked](QLineEdit *edit, TAsset *asset) {
        if (edit && asset)
            picked(edit, asset);
    });
    if (!field->text().isEmpty())
        search->RunSearch(field); // shows it under the field
}

// Runs the search for the box's present text and returns the asset on the current row. Null means
// that the pop-up is absent, serves another box or has no valid current row.
TAsset *RegoSearchFollow(QPointer<TFAssetSearch> &search, QLineEdit *searchField, QLineEdit *field)
{
    if (!search || searchField != field)
        return nullptr;
    search->RunSearch(field);
    const int row = search->CurrentRow();
    return row >= 0 && row < search->Entries().size() ? search->SelectedAsset() : nullptr;
}

// Settles the box's text against the selected asset and removes the pop-up. With "AB123" selected,
// "ab1" is completed to "AB123", while "xy" is cleared with a beep; a blank box stays blank and
// returns null.
TAsset *RegoSearchLeave(QPointer<TFAssetSearch> &search, QLineEdit *&searchField, QLineEdit *field)
{
    if (!search || searchField != field)
        return nullptr;
    const QString typed = field->text().trimmed();
    // Read before the pop-up is deleted below. The pointer is returned after that, so the asset
    // must not belong to the pop-up.
    TAsset *asset = search->Entries().isEmpty() ? nullptr : search->SelectedAsset();
    TAsset *taken = nullptr;
    if (!typed.isEmpty()) {
        if (asset && QString(asset->code).startsWith(typed, Qt::CaseInsensitive)) {
            taken = asset;
            field->setText(asset->code);
        } else {
            field->clear();
            Beep();
        }
    }
    RegoSearchFree(search, searchField);
    return taken;
}

// Removes the pop-up at once and resets both pointers together, so that no box is left marked as
// served without one. Calling it with no pop-up is harmless, which lets closeEvent and the
// destructor both do so.
void RegoSearchFree(QPointer<TFAssetSearch> &search, QLineEdit *&searchField)
{
    if (search) {
        search->HideSearch();
        delete search.data();
    }
    search = nullptr;
    searchField = nullptr;
}

bool TFVehicleInfo::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && (field == Rego || field == TRego)) {
        if (event->type() == QEvent::FocusIn)
            EnterField(field);
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down &&
                 asearch && asearch->isVisible()) {
            // Down moves the keyboard into the visible pop-up. Returning true keeps the key from
            // the box; the focus event above is passed on as usual, since the box needs it too.
            asearch->activateWindow();
            asearch->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFVehicleInfo::OkClick()
{
    // applyFocused comes before the boxes are read, and if it gives false nothing is sent and the
    // form stays open.
    if (!fields->applyFocused() || !FQivP)
        return;
    const QString rego = Rego->text().trimmed();
    const QString trego = TRego->text().trimmed();
    if (!SendVehicleRequest(number, rego, trego))
        return; // refused (said) or no answer: stays open
    // The form's own values change only after the server took the request.
    drrego = rego;
    drtrego = trego;
    accept();
}

bool ChangeVehicleInfo(TdriverDetails *driver, QPoint pt)
{
    if (!driver)
        return false;
    // The number is kept because it, unlike the caller's pointer, still identifies the driver
    // after the dialog has run.
    const int number = driver->drNumber;
    QString rego;
    QString trego;
    {
        // The inner scope destroys the form, and its pop-up with it, before the driver list's
        // record is changed.
        TFVehicleInfo form(*driver, FQivDespatch);
        form.PlaceAt(pt);
        if (form.exec() != QDialog::Accepted)
            return false;
        rego = form.Rego->text().trimmed();
        trego = form.TRego->text().trimmed();
    }
    // Pushes during the dialog may have replaced the caller's record.
    if (DriverListHandler)
        if (TdriverDetails *d = DriverListHandler->GetDriverDetails(number)) {
            // The record is looked up afresh by number, and each value is cut to 10 characters. If
            // the driver is no longer listed, nothing is stored here and the result is still true,
            // as the server has taken the change.
            d->drrego = rego.left(10);
            d->drtrego = trego.left(10);
        }
    return true;
}

/*
 * Lets the despatcher give one stop of a job a location, either by picking a looked-up address or
 * by typing coordinates. Typing in the address box leads through LookUp to a candidate list, and a
 * choice there sets selectedLat and selectedLon; the manual boxes bypass that pair. Accepting the
 * dialog runs UpdateLocation from done, and a failed update keeps the dialog open. Register
 * installs the entry point, which copies the job's key into the dialog, runs it, then finds the
 * job row again to clear the stop's failed mark.
 */
#include "screens/suburbs/TFGeocodeAddress.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Fewest characters of address text that are looked up.
const int LookUpLength = 10;
// Seconds both geocode requests wait for their reply.
const int GeocodeTimeout = 10;

QLabel *Label(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 17);
    return l;
}

// The items of a comma text: commas and blanks separate, double quotes
// enclose an item holding either ("" inside quotes is one quote).
QStringList CommaTextItems(const QString &text)
{
    // Blanks separate as well as commas, so "-33.8, 151.2" and "-33.8 151.2" both give two items.
    // A leading comma gives an empty first item, while a trailing one adds nothing: "-33.8," is a
    // single item. A quote left open runs to the end of the text.
    QStringList items;
    int i = 0;
    const int n = int(text.size());
    auto separator = [&](QChar c) { return c == QLatin1Char(',') || c.unicode() <= ' '; };
    while (i < n && text[i].unicode() <= ' ')
        ++i;
    // Blanks are skipped before each pass, so a pass that starts on a separator starts on a comma.
    // The item is then empty and the comma is consumed below, which keeps the loop moving forward.
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && !separator(text[i]))
                item += text[i++];
        }
        items << item;
        while (i < n && text[i].unicode() <= ' ')
            ++i;
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            while (i < n && text[i].unicode() <= ' ')
                ++i;
        }
    }
    return items;
}

// A coordinate typed by hand, with "." or the workstation's decimal
// separator, within ±limit.
bool ReadCoordinate(const QString &typed, double limit, double *value)
{
    // The "." reading is tried first and the workstation's own format only when that fails. The
    // limit itself is accepted, and *value is left untouched when the result is false.
    const QString t = typed.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > limit)
        return false;
    *value = v;
    return true;
}

} // namespace

// Builds the controls and copies what is needed from the job and stop: the address lines, the
// job's key, the stop's id and its position. Neither reference is kept, so the dialog doesn't
// depend on the job row living on while it is open.
TFGeocodeAddress::TFGeocodeAddress(const TListJob &job, const TListJobStop &stop, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FGeocodeAddress"));
    setWindowTitle(QStringLiteral("Geocode Address"));
    setFixedSize(640, 308);

    Label(this, QStringLiteral("Original Address :"), 16, 12, 120);
    for (int i = 0; i < 5; ++i) {
        AddressLine[i] = Label(this, QString(), 140, 12 + i * 18, 480);
        AddressLine[i]->setObjectName(QStringLiteral("AddressLine%1").arg(i + 1));
    }
    QFont bold = AddressLine[0]->font();
    bold.setBold(true);
    AddressLine[0]->setFont(bold);

    Label(this, QStringLiteral("Fixed Address :"), 16, 111, 120);
    FixedAddress = new QComboBox(this);
    FixedAddress->setObjectName(QStringLiteral("FixedAddress"));
    FixedAddress->setGeometry(140, 108, 484, 23);

    GPSLocation = Label(this, QString(), 140, 138, 484);
    GPSLocation->setObjectName(QStringLiteral("GPSLocation"));
    GPSLocation->setFont(bold);

    manualEntry = new QCheckBox(QStringLiteral("Manually Enter Lat/Lon"), this);
    manualEntry->setObjectName(QStringLiteral("manualEntry"));
    manualEntry->setGeometry(140, 162, 240, 19);
    auto *latlonLabel = Label(this, QStringLiteral("\"Lat, Lon\": "), 140, 192, 70);
    latlonstring = new QLineEdit(this);
    latlonstring->setObjectName(QStringLiteral("latlonstring"));
    latlonstring->setGeometry(212, 189, 240, 21);
    auto *latLabel = Label(this, QStringLiteral("lat :"), 140, 220, 40);
    latentry = new QLineEdit(this);
    latentry->setObjectName(QStringLiteral("latentry"));
    latentry->setGeometry(180, 217, 110, 21);
    auto *lonLabel = Label(this, QStringLiteral("lon :"), 300, 220, 40);
    lonentry = new QLineEdit(this);
    lonentry->setObjectName(QStringLiteral("lonentry"));
    lonentry->setGeometry(340, 217, 112, 21);
    for (QWidget *w : {static_cast<QWidget *>(latlonLabel), static_cast<QWidget *>(latlonstring),
                       static_cast<QWidget *>(latLabel), static_cast<QWidget *>(latentry),
                       static_cast<QWidget *>(lonLabel), static_cast<QWidget *>(lonentry)}) {
        // The mark lets ManualClick find these widgets again, including the three labels, which
        // are held in local variables here.
        w->setProperty("manualPart", true);
        w->hide();
    }

    UpdateButton = new QPushButton(QStringLiteral("Update"), this);
    UpdateButton->setGeometry(468, 270, 75, 25);
    UpdateButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setGeometry(550, 270, 75, 25);
    // A focused auto-default button takes over the Enter key in a dialog. With that off, Enter
    // still means Update when Cancel has the focus.
    CancelButton->setAutoDefault(false);

    Candidates = new TGeocodeCandidateBox(FixedAddress);
    Candidates->onTyped = [this] { changed = true; };
    CandidateList = Candidates->list;
    CandidateList->setObjectName(QStringLiteral("CandidateList"));

    busyTimer = new QTimer(this);
    busyTimer->setInterval(10);
    // Stopped on its first tick, so each start gives one repeat look-up, run from the event loop
    // and not from inside the look-up that asked for it.
    connect(busyTimer, &QTimer::timeout, this, [this] {
        busyTimer->stop();
        LookUp();
    });

    // The stop as booked.
    QString first = stop.sub.str();
    // With a pcode of 2042 the line reads as the sub text, a blank and 2042; with 0 the number is
    // left out.
    if (stop.pcode > 0)
        first += QLatin1Char(' ') + QString::number(stop.pcode);
    AddressLine[0]->setText(first);
    AddressLine[1]->setText(stop.name.str());
    AddressLine[2]->setText(stop.addr.str());
    AddressLine[3]->setText(stop.addr2.str());
    selectedBook = job.book;
    selectedBDay = job.bday;
    selectedStopid = stop.stopid;
    // Found by comparing addresses, so the stop must be the object held in job.stops, not a copy.
    // Register uses the position to tell apart stops that share an id.
    for (size_t i = 0; i < job.stops.size(); ++i)
        if (job.stops[i].get() == &stop)
            stopIndex = int(i);

    // textEdited fires for the user's typing and not for text set by the program, unlike the
    // textChanged signals used for the coordinate boxes below.
    connect(FixedAddress->lineEdit(), &QLineEdit::textEdited, this, [this] { LookUp(); });
    connect(FixedAddress, &QComboBox::currentIndexChanged, this, [this](int index) { ChooseCandidate(index); });
    connect(manualEntry, &QCheckBox::toggled, this, [this] { ManualClick(); });
    connect(latentry, &QLineEdit::textChanged, this, [this] { LatLonChanged(); });
    connect(lonentry, &QLineEdit::textChanged, this, [this] { LatLonChanged(); });
    connect(latlonstring, &QLineEdit::textChanged, this, [this] { LatLonStringChanged(); });
    connect(UpdateButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    ApplyTheme(this);
}

TFGeocodeAddress::~TFGeocodeAddress() = default;

// Picks the first stop whose geocoding failed, or the last stop when none did; null for a job
// without stops. The job still owns the stop returned.
const TListJobStop *TFGeocodeAddress::ChooseStop(const TListJob &job)
{
    if (job.stops.empty())
        return nullptr;
    for (const auto &s : job.stops)
        if (s->geocode_failed)
            return s.get();
    return job.stops.back().get();
}

void TFGeocodeAddress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The starting state is set on the first show alone, so a later show event doesn't wipe a
    // choice or text already entered.
    if (shown)
        return;
    shown = true;
    GPSLocation->clear();
    selectedLat = 0;
    selectedLon = 0;
    FixedAddress->setFocus();
    // Set as text, not typed: no look-up until the despatcher types.
    FixedAddress->setEditText(AddressLine[2]->text() + QStringLiteral(", ") + AddressLine[0]->text());
}

void TFGeocodeAddress::moveEvent(QMoveEvent *event)
{
    // A candidate list that is open is dropped again once the dialog has moved; a closed one stays
    // closed.
    QDialog::moveEvent(event);
    if (Candidates->Dropped())
        Candidates->Drop();
}

void TFGeocodeAddress::LookUp()
{
    const QString text = FixedAddress->currentText();
    if (text.size() < LookUpLength || !changed)
        return;
    // Typing that arrives while a look-up is running is noted, not nested. Several key presses
    // collapse into one repeat, which reads the box afresh and so uses the latest text.
    if (busy) {
        pending = true;
        return;
    }
    busy = true;
    // The former choice belongs to the former text. Clearing it before the request keeps old
    // coordinates from being sent with a new address.
    selectedLat = 0;
    selectedLon = 0;
    GPSLocation->clear();
    // The dialog may be destroyed while the look-up waits, so no member may be touched afterwards
    // until this pointer has been checked.
    QPointer<TFGeocodeAddress> self(this);
    const bool answered = Candidates->LookUp(text);
    if (!self)
        return;
    busy = false;
    if (!answered) {
        // Dropped silently: the next key press looks up again.
        changed = false;
        return;
    }
    if (pending) {
        pending = false;
        busyTimer->start();
    }
}

void TFGeocodeAddress::ChooseCandidate(int index)
{
    // An index without a candidate clears the selection, and UpdateLocation then refuses to send
    // until another is chosen.
    const TAddr *chosen = Candidates->Candidate(index);
    if (!chosen) {
        GPSLocation->clear();
        selectedLat = 0;
        selectedLon = 0;
        return;
    }
    selectedLat = chosen->lat;
    selectedLon = chosen->lon;
    GPSLocation->setText(QString::asprintf("Selected GPS Location: %.6f, %.6f", selectedLat, selectedLon));
}

void TFGeocodeAddress::ManualClick()
{
    const bool on = manualEntry->isChecked();
    // Manual entry starts with empty boxes each time it is switched on. The chosen candidate's
    // coordinates are left alone, so switching off again returns to that choice.
    if (on) {
        latlonstring->clear();
        latentry->clear();
        lonentry->clear();
        Candidates->Close();
    }
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property("manualPart").toBool())
            w->setVisible(on);
    FixedAddress->setEnabled(!on);
}

void TFGeocodeAddress::LatLonChanged()
{
    // This and LatLonStringChanged write into each other's boxes. Acting only when the focus is on
    // their own side stops the update from coming back and rewriting the text under the user's
    // cursor.
    if (!latentry->hasFocus() && !lonentry->hasFocus())
        return;
    latlonstring->setText(latentry->text() + QLatin1Char(',') + lonentry->text());
}

void TFGeocodeAddress::LatLonStringChanged()
{
    if (!latlonstring->hasFocus())
        return;
    const QStringList items = CommaTextItems(latlonstring->text());
    // A single item is taken as the latitude and leaves the longitude as it was; items after the
    // second are ignored. Typing "-33.8,151.2" fills both boxes.
    if (items.size() == 1) {
        latentry->setText(items[0]);
    } else if (items.size() >= 2) {
        latentry->setText(items[0]);
        lonentry->setText(items[1]);
    }
}

// Checks the input, sends it and judges the reply; true lets done close the dialog. In manual mode
// the lat and lon boxes are what is read, not the combined one, and the despatcher must confirm
// before anything is sent.
bool TFGeocodeAddress::UpdateLocation()
{
    QString lat, lon;
    if (manualEntry->isChecked()) {
        double la = 0, lo = 0;
        if (!ReadCoordinate(latentry->text(), 90, &la)) {
            ShowErrorMessage(QStringLiteral("Please enter a valid Lat coordinate"));
            latentry->setFocus();
            latentry->selectAll();
            return false;
        }
        if (!ReadCoordinate(lonentry->text(), 180, &lo)) {
            ShowErrorMessage(QStringLiteral("Please enter a valid Lon coordinate"));
            lonentry->setFocus();
            lonentry->selectAll();
            return false;
        }
        // Sent and shown with "." whatever the workstation writes.
        lat = FloatToAttr(la);
        lon = FloatToAttr(lo);
        if (MessageDialog(MsgKind::Confirmation,
                          QStringLiteral("Are you sure you want to update the address location to lat:") + lat
                              + QStringLiteral(" lon: ") + lon + QStringLiteral("?"),
                          MsgButtons::OkCancel)
            != MsgResult::Ok)
            return false;
    } else {
        // Zero stands for "nothing chosen", as set by showEvent, LookUp and ChooseCandidate, so a
        // zero in either value stops the update here.
        if (selectedLat == 0 || selectedLon == 0) {
            GPSLocation->setText(QStringLiteral("NO LOCATION SELECTED"));
            return false;
        }
        lat = FloatToAttr(selectedLat);
        lon = FloatToAttr(selectedLon);
    }
    TDCRequest r("geocode", QStringLiteral("setlocation"));
    r.Add("lat", lat).Add("lon", lon);
    r.Add("book", selectedBook).Add("bday", selectedBDay).Add("stopid", selectedStopid);
    r.Add("address", FixedAddress->currentText()).Optr();
    // The dialog can also go away during this wait. False is returned then, and done leaves at
    // once without touching a member.
    QPointer<TFGeocodeAddress> self(this);
    r.Send(QStringLiteral("despatch"), GeocodeTimeout);
    if (!self)
        return false;
    // Moved unless the server refuses it (the answer's STATUS is not read);
    // the dialog stays open otherwise.
    const TReplyJudgement j = r.Judge(TReplyContract::RefusalOnly);
    if (!j) {
        GPSLocation->setText(QStringLiteral("FAILED TO UPDATE LOCATION"));
        ShowErrorMessage(RefusalText(QStringLiteral("The address location was not updated."), j.reason));
        return false;
    }
    return true;
}

void TFGeocodeAddress::done(int r)
{
    // Both accept and reject end up here. Returning before QDialog::done keeps the dialog open
    // with its entries, so the despatcher can correct them and try again; Cancel skips the update.
    if (r == QDialog::Accepted && !UpdateLocation())
        return;
    Candidates->Close();
    busyTimer->stop();
    QDialog::done(r);
}

void TFGeocodeAddress::Register()
{
    ScreenServices.onShowGeocodeAddress = [](TListJob *job) {
        const TListJobStop *stop = job ? ChooseStop(*job) : nullptr;
        if (!stop)
            return;
        TFGeocodeAddress dialog(*job, *stop);
        // The job may be gone when the dialog closes: only the key is used now.
        job = nullptr;
        stop = nullptr;
        if (dialog.exec() != QDialog::Accepted || !JobListHandler)
            return;
        // The row is fetched again by its key, since the list may have changed while the dialog
        // was open. No row means there is no mark to clear.
        TListJob *row = JobListHandler->GetJob(dialog.selectedBook, dialog.selectedBDay);
        if (!row)
            return;
        TListJobStop *target = nullptr;
        const auto index = size_t(dialog.stopIndex);
        // The remembered position counts only if it still exists and holds the same stop id.
        // Otherwise the first stop with that id is taken, and if there is none nothing is changed.
        if (dialog.stopIndex >= 0 && index < row->stops.size() && row->stops[index]->stopid == dialog.selectedStopid)
            target = row->stops[index].get();
        for (size_t i = 0; !target && i < row->stops.size(); ++i)
            if (row->stops[i]->stopid == dialog.selectedStopid)
                target = row->stops[i].get();
        if (target)
            target->geocode_failed = false;
    };
}

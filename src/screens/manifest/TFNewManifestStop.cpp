/*
 * Collects the details of a manifest stop that belongs to no job, sends them as a "createstop"
 * request and builds a list row from the same details for the caller. The start time's exit check
 * leaves the parsed time in m_start, which AddClick later reads. AddClick combines start and
 * duration through StopWindowOf, then fills newStop and accepts once the reply is judged good. A
 * refusal keeps the dialog open and newStop null, and that null is how ShowNewManifestStop tells
 * its caller that there is no new stop.
 */
#include "screens/manifest/TFNewManifestStop.h"

#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/Themes.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/manifest/ManifestSuburbField.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

TStopWindow StopWindowOf(int start, int duration)
{
    TStopWindow w;
    // The sum is done in minutes because hhmm values cannot be added directly: 930 with 45 minutes
    // gives 570 + 45 = 615, which is 1015. Without a start the count begins at 0, so 90 minutes
    // alone give 130.
    const int from = start >= 0 ? start / 100 * 60 + start % 100 : 0;
    const int to = from + std::max(0, duration);
    const int finish = to / 60 * 100 + to % 60;
    if (start >= 0) {
        w.start = start;
        // With no duration the finish sent equals the start, while rowFinish stays 0.
        w.sentFinish = duration >= 0 ? finish : start;
    }
    if (duration >= 0)
        w.rowFinish = finish;
    return w;
}

TFNewManifestStop::TFNewManifestStop(int sequence, int manid, int company, QWidget *parent)
    : QDialog(parent), m_sequence(sequence), m_manid(manid), m_company(company)
{
    setObjectName(QStringLiteral("frmNewManifestStop"));
    setWindowTitle(QStringLiteral("New Manifest Stop"));
    auto *form = new QFormLayout;
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    StopName = edit("StopName");
    stopAddress1 = edit("stopAddress1");
    stopAddress2 = edit("stopAddress2");
    suburbName = edit("suburbName");
    startTime = edit("startTime");
    Duration = edit("Duration");
    JobNumber = edit("JobNumber");
    JobNumber->setEnabled(false);
    JobNumber->setFocusPolicy(Qt::NoFocus);
    // AddClick reads this text back for the row's manseq, while the request takes m_sequence, so
    // the two must stay equal.
    JobNumber->setText(QString::number(sequence));
    form->addRow(QStringLiteral("Stop Name :"), StopName);
    form->addRow(QStringLiteral("Address :"), stopAddress1);
    form->addRow(QString(), stopAddress2);
    form->addRow(QStringLiteral("Suburb :"), suburbName);
    form->addRow(QStringLiteral("Start Time :"), startTime);
    auto *duration = new QHBoxLayout;
    duration->addWidget(Duration);
    duration->addWidget(new QLabel(QStringLiteral("minutes"), this));
    form->addRow(QStringLiteral("Duration :"), duration);
    form->addRow(QStringLiteral("Stop Number:"), JobNumber);
    Add = new QPushButton(QStringLiteral("Add"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Add);
    buttons->addWidget(Cancel);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    connect(Add, &QPushButton::clicked, this, &TFNewManifestStop::AddClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    suburb = new TManifestSuburbField(suburbName, [this] { return m_company; }, true);
    m_fields = new TDialogFields(this);
    m_fields->setCancelButton(Cancel);
    // This exit returns true whatever Exit found, so a suburb without a match is not refused here.
    m_fields->setExit(suburbName, [this] { suburb->Exit(); return true; });
    m_fields->setExit(startTime, [this] { return StartTimeExit(); });
    m_fields->setExit(Duration, [this] { return DurationExit(); });
    ApplyTheme(this);
    StopName->setFocus();
}

TFNewManifestStop::~TFNewManifestStop() = default;

bool TFNewManifestStop::StartTimeExit()
{
    // Cleared first, so a blank or refused time does not leave the earlier one in m_start.
    m_start = 0;
    if (startTime->text().trimmed().isEmpty())
        return true;
    TDateTime t = 0;
    if (!ParseTimeText(startTime, &t, true)) {
        startTime->selectAll();
        return false;
    }
    m_start = t;
    return true;
}

bool TFNewManifestStop::DurationExit()
{
    const QString text = Duration->text().trimmed();
    bool ok = true;
    // Blank is allowed and means no duration; "45" passes and "1.5" is refused.
    if (!text.isEmpty())
        text.toInt(&ok);
    if (ok)
        return true;
    ShowErrorMessage(QStringLiteral("Please enter a valid whole number"));
    Duration->selectAll();
    return false;
}

void TFNewManifestStop::AddClick()
{
    // A false result stops the add before anything is sent.
    if (!m_fields->applyFocused())
        return;
    // A pop-up still open gives its suburb.
    if (suburb->popup() && suburb->popup()->isVisible())
        suburb->Exit();
    int start = -1;
    if (!startTime->text().trimmed().isEmpty()) {
        // The fraction of m_start is the time of day: 0.375 * 1440 = 540 minutes, sent as 900. It
        // is rounded because a fraction can land just under a whole minute, and cutting 569.9999
        // down to 569 would turn 930 into 929.
        const int minutes = int(std::lround((m_start - std::floor(m_start)) * 1440.0));
        start = minutes / 60 * 100 + minutes % 60;
    }
    bool ok = false;
    int duration = Duration->text().trimmed().toInt(&ok);
    if (!ok)
        duration = -1;
    const TStopWindow w = StopWindowOf(start, duration);
    TDCRequest r("manifest", QStringLiteral("createstop"));
    r.Add("manid", m_manid)
        .Add("name", StopName->text())
        .Add("address1", stopAddress1->text())
        .Add("address2", stopAddress2->text());
    // Name and code go out together or not at all; the row below keeps the typed suburb text
    // either way.
    if (suburb->selected)
        r.Add("suburb", QString(suburb->selected->name.str())).Add("subno", suburb->selected->code);
    if (start >= 0)
        r.Add("swindow", w.start).Add("fwindow", w.sentFinish);
    r.Add("sequence", m_sequence).Add("subsequence", 0);
    QPointer<TFNewManifestStop> self(this);
    r.Send();
    if (!self)
        return;
    // The stop is made when its answer came back and does not refuse it (a
    // STATUS, where given, of "SUCCESS"); otherwise the dialog stays open with
    // what was typed, and the manifest shows no stop the server does not hold.
    if (const TReplyJudgement j = r.Judge(TReplyContract::Section); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to add stop to manifest"), j.reason));
        return;
    } else {
        // The row holds trimmed texts cut to 64 characters and a suburb cut to 30, while the
        // request above carries the address lines as typed.
        newStop = std::make_unique<TListJob>();
        newStop->manid = m_manid;
        newStop->stopName = StopName->text().trimmed().left(64);
        newStop->stopAddr1 = stopAddress1->text().trimmed().left(64);
        newStop->stopAddr2 = stopAddress2->text().trimmed().left(64);
        newStop->fromsub = suburbName->text().left(30);
        if (start >= 0)
            newStop->mandws = w.start;
        if (duration >= 0)
            newStop->mandwf = w.rowFinish;
        newStop->manseq = JobNumber->text().trimmed().toInt();
        newStop->isStop = true;
    }
    if (self)
        accept();
}

std::unique_ptr<TListJob> ShowNewManifestStop(int sequence, int manid, int company)
{
    TFNewManifestStop d(sequence, manid, company, QApplication::activeWindow());
    d.exec();
    // The result of exec is not needed, as newStop is filled only on success. It is moved out
    // before d is destroyed.
    return std::move(d.newStop);
}

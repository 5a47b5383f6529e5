/*
 * Imports planned tours from a PTV transfer database as manifests. ImportPTV opens the database,
 * reads the export headers into a list of tours, lets the user choose tours and delivery window
 * rules, and calls PTVCreateManifest for each chosen tour. That function makes a manifest on the
 * server, gathers the tour's stops into one request, sends it, and marks the export as taken over
 * once the jobs were not refused. Failures of single tours are collected as notes and shown
 * together at the end. Events are processed along the way, so the builder window may close at
 * several points and is watched through a QPointer.
 */
#include "screens/manifest/PTVImport.h"

#include "commands/DespatchRequest.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/XmlHelpers.h"
#include "model/ManifestListReply.h"
#include "model/TJobListHandler.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/ManifestBuilderLists.h"
#include "screens/manifest/TFManifestBuilderPTVImport.h"
#include "screens/manifest/TransferDatabase.h"
#include "screens/map/TFStatus.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <memory>
#include <vector>

// Reads "2024-03-05 14:30:00" by fixed positions. The character between date and time is not
// checked, and anything after the seconds, such as a fraction, is ignored. The output is written
// on success alone.
bool ParsePTVDateTime(const QString &text, TDateTime *out)
{
    if (text.size() < 19 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') ||
        text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
        return false;
    bool ok[6] = {};
    const int y = text.mid(0, 4).toInt(&ok[0]), mo = text.mid(5, 2).toInt(&ok[1]), d = text.mid(8, 2).toInt(&ok[2]);
    const int h = text.mid(11, 2).toInt(&ok[3]), mi = text.mid(14, 2).toInt(&ok[4]), s = text.mid(17, 2).toInt(&ok[5]);
    for (bool b : ok)
        if (!b)
            return false;
    TDateTime date = 0, time = 0;
    // The digits may be numbers and still no real date, such as 30 February, so the encoding has
    // the last word.
    if (!TryEncodeDate(y, mo, d, &date) || !TryEncodeTime(h, mi, s, 0, &time))
        return false;
    *out = date + time;
    return true;
}

namespace {

// Seconds are dropped: 14:30:59 gives 870.
int MinutesOfDay(TDateTime t)
{
    int h = 0, m = 0, s = 0;
    DecodeTime(t, &h, &m, &s);
    return h * 60 + m;
}

int ToHHMM(int minutes)
{
    // The double remainder brings negative minutes into the day too, as C++ keeps the sign of a
    // remainder. -30 becomes 1410 and gives 2330, and 1500 becomes 60 and gives 100, which is one
    // o'clock.
    minutes = ((minutes % 1440) + 1440) % 1440;
    return minutes / 60 * 100 + minutes % 60;
}

// The reverse of ToHHMM for a time within the day: 1430 gives 14 * 60 + 30 = 870.
int FromHHMM(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

} // namespace

// Works out a job's delivery window as HHMM numbers from its planned service start. A positive
// length in the rules takes precedence over the cut-off times. On false the outputs are left
// untouched, and the caller then sends no window.
bool PtvDeliveryWindow(const TPtvWindowRules &rules, const QString &rate, TDateTime serviceStart, int *dws,
                       int *dwf)
{
    // Rates in the comma list keep whatever window they have. The comparison ignores case and the
    // spaces around the job's rate.
    if (!rules.ignoresvc.trimmed().isEmpty() &&
        SplitCommaList(rules.ignoresvc).contains(rate.trimmed(), Qt::CaseInsensitive))
        return false;
    const int at = MinutesOfDay(serviceStart);
    if (rules.mins > 0) {
        // A window of a day or more cannot be written as a time of day.
        if (rules.mins >= 1440)
            return false;
        int start = at, finish = at + rules.mins;
        // Both ends are rounded down to a multiple of roundTo minutes. With a start of 14:37, a
        // length of 60 and roundTo 15, 877 becomes 870 and 937 becomes 930, so the window is 1430
        // to 1530.
        if (rules.roundTo > 0) {
            start = ToHHMM(start) / 100 * 60 + ToHHMM(start) % 100;
            finish = ToHHMM(finish) / 100 * 60 + ToHHMM(finish) % 100;
            start -= start % rules.roundTo;
            finish -= finish % rules.roundTo;
        }
        int s = ToHHMM(start), f = ToHHMM(finish);
        // A window that starts too early is moved, not cut, so its length stays. With opening at
        // 700 and a length of 60, a start of 630 gives 700 to 800.
        if (s < rules.opentime) {
            s = rules.opentime;
            f = ToHHMM(FromHHMM(rules.opentime) + rules.mins);
        }
        // A window that ends too late is moved back in the same way: with closing at 1700 and a
        // length of 60, 1640 to 1740 becomes 1600 to 1700. This test comes second, so closing time
        // wins when the window does not fit between the two.
        if (f > rules.closetime) {
            f = rules.closetime;
            s = ToHHMM(FromHHMM(rules.closetime) - rules.mins);
        }
        *dws = s;
        *dwf = f;
        return true;
    }
    if (rules.st > 0 || rules.ft > 0) {
        // In this mode roundTo holds the cut-off as an HHMM number, not a rounding step. With a
        // cut-off of 1200, a start at 930 takes st and ft, and a start at 1200 or later takes
        // opentime and closetime.
        if (ToHHMM(at) < rules.roundTo) {
            *dws = rules.st;
            *dwf = rules.ft;
        } else {
            *dws = rules.opentime;
            *dwf = rules.closetime;
        }
        return true;
    }
    return false;
}

// Takes the job number and day from the second and third parts of an order reference:
// "A_1234_20240305" gives 1234 and 20240305. False means that the text does not have this form.
// True with both values 0 means that it has the form but a part is not a number.
bool ParsePtvOrderReference(const QString &reference, int *job, int *yyyymmdd)
{
    const qsizetype first = reference.indexOf(QLatin1Char('_'));
    const QString rest = first >= 0 ? reference.mid(first + 1) : reference;
    const qsizetype second = rest.indexOf(QLatin1Char('_'));
    // After the first underscore is cut off there must be another one, so a reference needs at
    // least two.
    if (second < 0)
        return false;
    // Both numbers must be readable or both are set to 0, so a caller never gets a job number
    // without its day.
    bool okJob = false, okDay = false;
    const int j = rest.left(second).toInt(&okJob);
    const int d = rest.mid(second + 1, 99).toInt(&okDay);
    *job = okJob && okDay ? j : 0;
    *yyyymmdd = okJob && okDay ? d : 0;
    return true;
}

namespace {

QString RoutedText(TDateTime t)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t);
}

// Thrown by DateTimeColumn and caught in PTVCreateManifest. One unreadable time thus ends the
// reading of the whole tour instead of sending part of it.
struct TourRowError {};

QVariant Column(const QSqlQuery &q, const char *name)
{
    // Reading by name makes the order of the columns irrelevant. A column that is absent gives an
    // invalid value, which reads as an empty text or 0.
    return q.record().value(QLatin1String(name));
}

TDateTime DateTimeColumn(const QSqlQuery &q, const char *name, bool emptyIsZero)
{
    const QVariant v = Column(q, name);
    const QString text = v.isNull() ? QString() : v.toString().trimmed();
    // An empty cell counts as 0 where the caller allows it. In other cases the empty text fails
    // the parse below and throws, just as a malformed one does.
    if (text.isEmpty() && emptyIsZero)
        return 0;
    TDateTime t = 0;
    if (!ParsePTVDateTime(text, &t))
        throw TourRowError{};
    return t;
}

int IntColumn(const QSqlQuery &q, const char *name)
{
    // Null and text that is not a number both come out as 0, so a caller cannot tell them from a
    // real 0.
    return Column(q, name).toInt();
}

// The one message of a tour's stops that were not imported: a line each,
// the first MaxListed of them, then their number.
constexpr int MaxListed = 20;
QString UnimportedStopsText(const QString &tourid, const QStringList &lines)
{
    // The values are filled in by one arg call, so a percent sign with a digit inside the tour id
    // is not taken for another placeholder.
    QString text = QStringLiteral("WARNING: PTV Returned %1 job number%2 on tour %3 that %4 not imported:")
                       .arg(QString::number(lines.size()), lines.size() == 1 ? QString() : QStringLiteral("s"), tourid,
                            lines.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    // With 23 lines, the first 20 are listed and the text ends with "... and 3 more."
    for (int i = 0; i < lines.size() && i < MaxListed; ++i)
        text += QLatin1Char('\n') + lines[i];
    if (lines.size() > MaxListed)
        text += QStringLiteral("\n... and %1 more.").arg(lines.size() - MaxListed);
    return text;
}

// The one message of a whole import: its tours' messages in order, whole,
// as long as they fit in about twice a tour's list; the rest counted.
QString ImportNotesText(const QStringList &notes)
{
    // This is 44 lines, room for two of the longest stop lists: a heading, 20 stops and the
    // closing count make 22 lines each.
    constexpr int maxLines = 2 * MaxListed + 4;
    QString text;
    int lines = 0, shown = 0;
    for (const QString &note : notes) {
        const int n = int(note.count(QLatin1Char('\n'))) + 1;
        // The first message is shown whatever its length, so the box is never empty of content.
        // The loop stops at the first message that does not fit rather than trying shorter ones
        // after it, so the messages shown are an unbroken run from the start and the rest can be
        // given as a number.
        if (shown > 0 && lines + n > maxLines)
            break;
        if (shown > 0)
            text += QLatin1Char('\n');
        text += note;
        lines += n;
        ++shown;
    }
    if (shown < notes.size())
        text += QStringLiteral("\n... and %1 more message%2 of the import.")
                    .arg(QString::number(notes.size() - shown), notes.size() - shown == 1 ? QString() : QStringLiteral("s"));
    return text;
}

} // namespace

// Carries one tour over in three steps: make the manifest, read the stops, send the jobs. Each
// failure adds a note and returns without a message box. The export is marked in the last step, so
// a return before it leaves the tour unmarked.
void PTVCreateManifest(TManifestBuilderHost &w, TransferDatabase &db, const TPTV &tour, const TPtvWindowRules &rules,
                       QStringList &notes)
{
    // The window may close while the function works. From then on the host is left alone, but the
    // tour is still carried through, since the later steps need just the manifest id, the database
    // and the tour.
    QPointer<QWidget> self(w.Window());
    // 1. The new manifest.
    TDCRequest nm("manifest", QStringLiteral("newManifest"));
    nm.Add("user", OperatorName)
        .Add("date", DayNumber(tour.ptvdate))
        .Add("starttime", DateTimeToYMDText(tour.ptvdate))
        .Add("company", "0")
        .Add("description", tour.ptvname);
    if (!nm.Send()) {
        notes << RefusalText(QStringLiteral("Failed to allocate a manifest number"), nm.Judge().reason);
        return;
    }
    // Made when its answer came back, not refused (a STATUS, where given,
    // of "SUCCESS"), holding the new manifest.
    const TReplyJudgement verdict = nm.Judge(TReplyContract::Section);
    const pugi::xml_node section = nm.FirstSection();
    pugi::xml_node made;
    // The first element child is the manifest. Text and comment nodes before it are passed over.
    if (verdict)
        for (pugi::xml_node c = section.first_child(); c && !made; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                made = c;
    if (!made) {
        notes << RefusalText(QStringLiteral("Failed to create manifest"),
                             verdict ? QStringLiteral("the server's reply holds no manifest") : verdict.reason);
        return;
    }
    auto m = std::make_unique<TListManifest>();
    ReadManifestElement(made, TManifestListRequest::ListActive, m->man);
    // The id is taken out now, because m is moved into the host's list below and the stops need
    // the id afterwards.
    const int manid = m->man.manid;
    if (self) {
        // The combo entry and the list entry must both exist before the new manifest is selected,
        // so that the selection finds its data.
        w.ComboBox1->addItem(GetManifestDescription(m->man), manid);
        w.lists.manifests.push_back(std::move(m));
        w.ComboBox1->setCurrentIndex(w.ComboBox1->count() - 1);
        w.ComboBox1Select();
    }

    // 2. The tour's stops, read into one "createmanifest".
    TDCRequest jobs("ptv", QStringLiteral("createmanifest"));
    int matched = 0;
    bool readFailed = false;
    QStringList unimported;
    {
        // The hold lasts to the end of this block, so it covers the reading and is gone before the
        // jobs are sent.
        TDespatchBusyHold busy;
        QSqlQuery q = db.Query();
        if (!q.exec(db.Dialect(PtvStatements::TourStops(tour.ptvid)))) {
            readFailed = true;
        } else {
            // Neither value can match a parsed reference with a positive job number, so the first
            // row is not taken for a repeat.
            int lastJob = -1, lastDay = -1;
            try {
                while (q.next()) {
                    RunPendingEvents();
                    const QString reference = Column(q, "ETPA_ORDER_EXTID1").toString();
                    int job = 0, ymd = 0;
                    // A reference of another form is passed over without a note, whereas one with
                    // the right form but unreadable numbers is listed below.
                    if (!ParsePtvOrderReference(reference, &job, &ymd))
                        continue;
                    // Several rows in a row for one job count once, and the first of them supplies
                    // the values. Just the row before is remembered, so the same job further on is
                    // taken again. Unreadable references have job 0 and are not merged, so that
                    // each one is listed.
                    if (job > 0 && job == lastJob && ymd == lastDay)
                        continue;
                    lastJob = job;
                    lastDay = ymd;
                    // The service start is required, because the delivery window is worked out
                    // from it. The arrival and break times may be empty and are then 0.
                    const TDateTime serviceStart = DateTimeColumn(q, "ETPA_START_SERVICE_TIME", false);
                    const TDateTime eta = DateTimeColumn(q, "ETPS_START_SERVICE_TIME", true);
                    const double lat = Column(q, "ETPS_LATITUDE").toDouble();
                    const double lon = Column(q, "ETPS_LONGITUDE").toDouble();
                    const int handling = IntColumn(q, "ETPS_SERVICE_PERIOD");
                    const int distance = IntColumn(q, "ETPS_PRED_DISTANCE");
                    const int driveTime = IntColumn(q, "ETPS_DRIVING_PERIOD");
                    const int sequence = IntColumn(q, "ETPS_TOURPOINT_SEQUENCE");
                    const QString volume = Column(q, "ETPA_VOLUME").toString().trimmed();
                    const QString weight = Column(q, "ETPA_WEIGHT").toString().trimmed();
                    const TDateTime breakStart = DateTimeColumn(q, "latest_break_time", true);
                    int breakMinutes = IntColumn(q, "Breaktime_in_minutes");
                    // Without a break length in minutes, the rest period at the stop is used,
                    // divided by 60: 1800 gives 30.
                    if (breakMinutes == 0)
                        breakMinutes = IntColumn(q, "ETPS_REST_PERIOD_AT_STOP") / 60;
                    const QString action = Column(q, "ETPA_ACTION").toString();
                    if (job == 0 || ymd == 0) {
                        unimported << reference + QStringLiteral(" Not Importing Job");
                        continue;
                    }
                    // The job list keys its days from 1900, so 20240305 is looked up as 1240305.
                    const TListJob *row = JobListHandler ? JobListHandler->GetJob(job, ymd - 19000000) : nullptr;
                    if (!row) {
                        unimported << QStringLiteral("%1 Failed to find job in despatch %2 %3")
                                          .arg(reference)
                                          .arg(job)
                                          .arg(ymd);
                        continue;
                    }
                    // The live row may be replaced while messages are processed.
                    const std::shared_ptr<TListJob> copy = CopyListJob(*row);
                    // Either sign is enough: the letter y among the job's flags, or the planner's
                    // action "Pickup" in any case.
                    const bool pickup = copy->bflags.str().contains(QLatin1Char('y')) ||
                                        action.trimmed().compare(QLatin1String("Pickup"), Qt::CaseInsensitive) == 0;
                    int stopid = 0;
                    // A pick-up takes the job's first stop and a delivery its second. A job
                    // without stops is sent with stopid 0.
                    if (!copy->stops.empty()) {
                        // One stop only: that stop is sent whatever the kind.
                        const size_t at = pickup || copy->stops.size() < 2 ? 0 : 1;
                        stopid = copy->stops[at]->stopid;
                    }
                    int dws = 0, dwf = 0;
                    const bool window = PtvDeliveryWindow(rules, copy->rate.str(), serviceStart, &dws, &dwf);
                    // The manifest sequence is the number of jobs added so far. It starts at 0 and
                    // has no gaps, because skipped rows do not raise it. The planner's sequence,
                    // drive time and distance are left out when they are -1, and the distance is
                    // divided by 1000, so 12500 is sent as 12.5. Empty texts and absent windows or
                    // breaks are left out too, so the server can tell them from real values.
                    jobs.Child("job")
                        .Book(*copy)
                        .BdayText(*copy)
                        .Add("routed_eta_time", RoutedText(eta))
                        .AddIf(breakStart != 0, "routed_startbreak", RoutedText(breakStart))
                        .AddIf(breakMinutes > 0, "routed_breaktime", breakMinutes)
                        .Add("stopid", stopid)
                        .Add("servarea", copy->servarea)
                        .AddIf(window, "dws", dws)
                        .AddIf(window, "dwf", dwf)
                        .Optr()
                        .Add("manifestid", manid)
                        .Add("manifestseq", matched)
                        .Add("lat", FloatToAttr(lat))
                        .Add("lon", FloatToAttr(lon))
                        .Add("handling", handling)
                        .AddIf(sequence != -1, "ptvseq", sequence)
                        .AddIf(driveTime != -1, "ptvdrivetime", driveTime)
                        .AddIf(distance != -1, "ptvdistance", FloatToAttr(distance / 1000.0))
                        .AddIf(!volume.isEmpty(), "ptvvolume", volume)
                        .AddIf(!weight.isEmpty(), "ptvweight", weight)
                        .AddIf(!tour.ptvvehicle.isEmpty(), "ptvvehicle", tour.ptvvehicle)
                        .AddIf(!tour.ptvmanifest.isEmpty(), "ptvmanifest", tour.ptvmanifest)
                        .AddIf(!tour.ptvdrivefactor.isEmpty(), "ptvdrivefactor", tour.ptvdrivefactor)
                        .AddIf(tour.ptvOrderCount > 0, "ptvordercount", tour.ptvOrderCount);
                    ++matched;
                }
                // next() also returns false when fetching fails, so the error is checked to tell a
                // broken read from the end of the rows.
                if (q.lastError().isValid())
                    readFailed = true;
            } catch (const TourRowError &) {
                readFailed = true;
            }
        }
    }
    // The jobs gathered so far are dropped with the request, and the export stays unmarked.
    if (readFailed) {
        notes << QStringLiteral("Failed to read tour %1 from the SQL Database").arg(tour.ptvid);
        return;
    }
    if (!unimported.isEmpty())
        notes << UnimportedStopsText(tour.ptvid, unimported);
    if (matched == 0)
        notes << QStringLiteral("WARNING: PTV Import failed to find any jobs on tourid ") + tour.ptvid;

    // 3. The jobs, then the export is marked as taken over once they are on.
    // The jobs went on unless the server refused them: the answer's STATUS
    // is not read.
    jobs.Send();
    if (const TReplyJudgement j = jobs.Judge(TReplyContract::RefusalOnly); !j) {
        notes << RefusalText(QStringLiteral("The jobs of tour %1 could not be put on manifest %2; the tour will be "
                                            "offered again.")
                                 .arg(tour.ptvid)
                                 .arg(manid),
                             j.reason);
        return;
    }
    // Marking comes after the refusal check. In the other order, a refused tour would count as
    // taken over although its jobs are on no manifest.
    QSqlQuery mark = db.Query();
    mark.exec(PtvStatements::MarkTakenOver(tour.ptvid));
}

namespace {

QPushButton *MapJobsButton(TManifestBuilderHost &w)
{
    // The button is found by its object name, and the result is null when the window has none by
    // that name.
    return w.Window()->findChild<QPushButton *>(QStringLiteral("Map Jobs"));
}

void SetImportButtons(TManifestBuilderHost &w, bool on)
{
    // All three are switched together, so that no second import, new manifest or map is started
    // from them during an import. Null buttons are passed over.
    for (QPushButton *b : {w.btnCreateManifest, MapJobsButton(w), w.btnImportManifest})
        if (b)
            b->setEnabled(on);
}

void Status(TManifestBuilderHost &w, const QString &text)
{
    if (w.ImportStatus)
        w.ImportStatus->setText(text);
    // Events are processed so that the text is painted before the next long step. The window may
    // close during this, so callers check it again before they touch the host.
    RunPendingEvents();
}

} // namespace

void ImportPTV(TManifestBuilderHost &w)
{
    QPointer<QWidget> self(w.Window());
    SetImportButtons(w, false);
    // Puts the buttons and the status text back as they were. Paths that end the import call it,
    // and it does nothing once the window is gone, so it can also be called after a dialog.
    auto finish = [&] {
        if (!self)
            return;
        SetImportButtons(w, true);
        if (w.ImportStatus)
            w.ImportStatus->clear();
    };
    TransferDatabase db;
    Status(w, QStringLiteral("Connecting to PTV Database .."));
    QString notTransferFile;
    bool fileMissing = false;
    if (!db.Open(PtvServer, PtvUser, PtvPassword, PtvDatabase, &notTransferFile, &fileMissing)) {
        const QString file = TransferDatabase::TransferFilePath(PtvServer);
        // The two outputs of Open tell the reasons apart. A missing file is tested first, then a
        // file of the wrong kind, and what remains is reported as a failed connection.
        if (fileMissing)
            ShowErrorMessage(file.isEmpty()
                                 ? QStringLiteral("The route planner's transfer file is not named.")
                                 : QStringLiteral("The route planner's transfer file \"%1\" is not there.").arg(file));
        else if (!notTransferFile.isEmpty())
            ShowErrorMessage(
                QStringLiteral("The route planner's transfer file is not a transfer database: %1").arg(notTransferFile));
        else
            ShowErrorMessage(QStringLiteral("Failed to connect to the SQL Database"));
        finish();
        return;
    }
    if (!self)
        return;
    Status(w, QStringLiteral("Downloading exports .."));
    std::vector<TPTV> tours;
    int otherStates = 0; // tours read that are not of the site's state
    // Exports that could not be read, each with why.
    QStringList unreadable;
    {
        QSqlQuery exports = db.Query();
        if (!exports.exec(PtvStatements::ExportHeaders())) {
            // No such tables (an empty or foreign file) or no database at all.
            ShowErrorMessage(QStringLiteral("The route planner's transfer database could not be read: %1")
                                 .arg(exports.lastError().text()));
            db.Close();
            finish();
            return;
        }
        while (exports.next()) {
            // Column 0 is the reference that the header is looked up by, so an export without one
            // cannot be followed further. It is noted and the others go on.
            if (exports.value(0).isNull() || exports.value(0).toString().trimmed().isEmpty()) {
                unreadable << QStringLiteral("an export without a reference");
                continue;
            }
            const QString reference = exports.value(0).toString();
            const QString driver = exports.value(3).isNull() ? QString() : exports.value(3).toString();
            // Each header gets a query of its own, because the outer one is still stepping through
            // the exports.
            QSqlQuery header = db.Query();
            if (!header.exec(PtvStatements::TourHeader(reference))) {
                unreadable << QStringLiteral("%1: %2").arg(reference, header.lastError().text());
                continue;
            }
            if (!header.next()) {
                unreadable << QStringLiteral("%1: no tour header").arg(reference);
                continue;
            }
            TPTV t;
            t.ptvid = reference;
            t.ptvname = Column(header, "ETPT_EXTID1").toString();
            t.ptvmanifest = t.ptvname;
            t.ptvdriver = driver;
            t.ptvvehicle = Column(header, "ETPT_VEHICLE_EXTID1").toString();
            t.ptvdrivefactor = Column(header, "ETPT_DRIVING_TIME_FACTOR").toString();
            const QVariant count = Column(header, "ETPT_ORDER_COUNT");
            bool countOk = true;
            // A null count is accepted as 0. A text that is empty or not a whole number sets
            // countOk to false, and the export is listed as unreadable.
            t.ptvOrderCount = count.isNull() ? 0 : count.toString().trimmed().toInt(&countOk);
            if (!countOk) {
                unreadable << QStringLiteral("%1: the order count is not a whole number").arg(reference);
                continue;
            }
            if (!ParsePTVDateTime(Column(header, "ETPT_START_DATETIME").toString().trimmed(), &t.ptvdate)) {
                unreadable << QStringLiteral("%1: the start is not a date and time").arg(reference);
                continue;
            }
            // With a PtvState set, a tour is offered when its name contains that text in the same
            // case. The others are counted, so that an empty offer can be explained by the state.
            if (PtvState.isEmpty() || t.ptvname.contains(PtvState, Qt::CaseSensitive))
                tours.push_back(t);
            else
                ++otherStates;
        }
        if (exports.lastError().isValid())
            unreadable << exports.lastError().text();
    }
    // Unreadable exports are reported before the tours are offered, and they do not stop the
    // import as long as one tour could be read.
    if (!unreadable.isEmpty()) {
        QString text = QStringLiteral("%1 export%2 of the route planner could not be read:")
                           .arg(QString::number(unreadable.size()),
                                unreadable.size() == 1 ? QString() : QStringLiteral("s"));
        for (int i = 0; i < unreadable.size() && i < MaxListed; ++i)
            text += QLatin1Char('\n') + unreadable[i];
        if (unreadable.size() > MaxListed)
            text += QStringLiteral("\n... and %1 more.").arg(unreadable.size() - MaxListed);
        ShowErrorMessage(text);
        if (!self)
            return;
        if (tours.empty()) {
            db.Close();
            finish();
            return;
        }
    }
    if (tours.empty()) {
        // Nothing to offer: said, not an import dialog with one empty row.
        ShowErrorMessage(otherStates > 0
                             ? QStringLiteral("The route planner's transfer database holds no tour of \"%1\" to import.")
                                   .arg(PtvState)
                             : QStringLiteral("The route planner's transfer database holds no tour to import."));
        db.Close();
        if (self)
            finish();
        return;
    }
    TFManifestBuilderPTVImport dialog(w.Window());
    QList<QStringList> rows;
    for (const TPTV &t : tours)
        rows.append({DateText(t.ptvdate), t.ptvname, t.ptvname + QLatin1Char(' ') + t.ptvdriver});
    dialog.SetTours(rows);
    // The window may have closed while the dialog was up, so an accepted dialog alone is not
    // enough to go on.
    if (dialog.exec() == QDialog::Accepted && self) {
        TPtvWindowRules rules;
        // The rules carry their mode in the fields that are filled. The first choice sets a
        // rounding step alone, the second puts the cut-off time into roundTo, and the last sets a
        // window length with roundTo as the step in minutes. PtvDeliveryWindow reads roundTo
        // according to that.
        if (dialog.RadioButton1->isChecked()) {
            rules.roundTo = dialog.roundTo;
        } else if (dialog.RadioButton2->isChecked()) {
            rules.st = dialog.starttimea;
            rules.ft = dialog.finishtimea;
            rules.opentime = dialog.starttimeb;
            rules.closetime = dialog.finishtimeb;
            rules.roundTo = dialog.cutofftime;
        } else {
            rules.mins = dialog.stoptime;
            rules.opentime = dialog.opentime;
            rules.closetime = dialog.closetime;
            rules.roundTo = dialog.roundTo;
        }
        rules.ignoresvc = dialog.ignoreServices->text();
        QList<int> selected;
        // The dialog's rows count from 1, so row 1 is tours[0]. Rows past the tours are dropped
        // here, which also keeps the progress range right.
        for (int row : dialog.SelectedRows())
            if (row - 1 < int(tours.size()))
                selected.append(row);
        TFStatus status(w.Window());
        status.Label1->setText(QStringLiteral("Importing data from PTV Please Wait!"));
        status.ProgressBar1->setRange(0, int(selected.size()));
        status.ProgressBar1->setValue(0);
        status.show();
        RunPendingEvents();
        // The tours' messages, said once for the whole import.
        QStringList notes;
        for (int row : selected) {
            // The window is checked before each tour and again after Status, because both the
            // previous tour and the status text let events run.
            if (!self)
                break;
            TPTV &t = tours[size_t(row - 1)];
            // The name from the dialog becomes the manifest's description, while ptvmanifest keeps
            // the planner's own name for the jobs.
            t.ptvname = dialog.ImportName(row);
            Status(w, QStringLiteral("Creating manifest ") + t.ptvname);
            if (!self)
                break;
            PTVCreateManifest(w, db, t, rules, notes);
            status.ProgressBar1->setValue(status.ProgressBar1->value() + 1);
        }
        // The progress window is closed first, so it does not stand beside the message box.
        status.close();
        if (!notes.isEmpty())
            ShowErrorMessage(ImportNotesText(notes));
    }
    db.Close();
    finish();
}

void RegisterPTVImport()
{
    // The host finds the import by this text, so it must match the caption used to start the
    // action.
    TManifestBuilderHost::Actions()[QStringLiteral("Import Manifest")] = [](TManifestBuilderHost &w) { ImportPTV(w); };
}

// The current manifest's own stops: the list beside the grid, "Add Stop"
// and "Del Stop".
#include "screens/manifest/CurrentManifest.h"

#include "commands/DespatchRequest.h"
#include "core/DateHelpers.h"
#include "core/XmlHelpers.h"
#include "platform/MessageDialog.h"
#include "screens/manifest/ManifestBuilderHost.h"
#include "screens/manifest/TFNewManifestStop.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace {

// A missing attribute reads as 0.
int IntAttr(const pugi::xml_node &n, const char *name) { return n.attribute(name).as_int(); }

QString TextAttr(const pugi::xml_node &n, const char *name, int most)
{
    // The cut comes after decoding, so the limit counts QString characters and not UTF-8 bytes,
    // and cannot split an encoded sequence.
    return QString::fromUtf8(n.attribute(name).value()).left(most);
}

} // namespace

std::shared_ptr<TListJob> ReadStopRow(const pugi::xml_node &e)
{
    // A stop is held in a job record and borrows its fields: the suburb goes to fromsub, the subno
    // to tos and the window to mandws and mandwf. isStop tells it from a real job.
    auto s = std::make_shared<TListJob>();
    s->manseq = IntAttr(e, "sequence");
    s->manSubSeq = IntAttr(e, "subsequence");
    s->mins = IntAttr(e, "minutes");
    s->stopName = TextAttr(e, "name", 64);
    s->stopAddr1 = TextAttr(e, "address1", 64);
    s->stopAddr2 = TextAttr(e, "address2", 64);
    s->fromsub = TextAttr(e, "suburb", 30);
    s->mandws = IntAttr(e, "swindow");
    s->mandwf = IntAttr(e, "fwindow");
    s->tos = IntAttr(e, "subno");
    s->isStop = true;
    return s;
}

QString StopCaption(const TListJob &stop)
{
    return QString(stop.stopName) + QStringLiteral(" - ") + TimeAndDurationText(stop.mandws, stop.mandwf);
}

void LoadManifestStops(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    // The list widget and stopRows run in parallel, row i of one being entry i of the other.
    // DeleteManifestStop relies on this, so they are cleared, filled and shortened together.
    w.currentStopsList->clear();
    w.stopRows.clear();
    TDCRequest r("manifest", QStringLiteral("listManifestStops"));
    r.Add("manid", m->man.manid);
    // The window can go away while the request waits. The guarded pointer is then null, and
    // nothing of the host may be touched after that.
    QPointer<QWidget> self(w.Window());
    QString why;
    const bool read = r.SendJudged(&why, QStringLiteral("despatch"), 60, TReplyContract::RefusalOnly);
    if (!self)
        return;
    // Not read is not a manifest without stops.
    if (!read) {
        w.Button10->setEnabled(false);
        ShowErrorMessage(RefusalText(QStringLiteral("The manifest's stops could not be read."), why));
        return;
    }
    // root -> section -> container -> the stops; a reply without the three
    // levels has no stops.
    const pugi::xml_node container = FirstElement(r.FirstSection());
    for (pugi::xml_node e = FirstElement(container); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        auto row = ReadStopRow(e);
        // The caption is made before the row is moved into stopRows, since the move leaves the
        // pointer empty.
        w.currentStopsList->addItem(StopCaption(*row));
        w.stopRows.push_back(std::move(row));
    }
    w.Button10->setEnabled(!w.stopRows.empty());
}

void AddManifestStop(TManifestBuilderHost &w)
{
    const TListManifest *m = w.CurrentManifest();
    if (!m)
        return;
    QPointer<QWidget> self(w.Window());
    // The first argument is one more than the stops now listed, so 4 when there are three. A
    // negative company is passed as 0.
    ShowNewManifestStop(int(w.stopRows.size()) + 1, m->man.manid, std::max(0, m->man.manCompany));
    if (self)
        LoadManifestStops(w);
}

void DeleteManifestStop(TManifestBuilderHost &w)
{
    const int row = w.currentStopsList->currentRow();
    const TListManifest *m = w.CurrentManifest();
    // currentRow is -1 when no row is current; the index is also checked against stopRows before
    // it is used there.
    if (!m || row < 0 || size_t(row) >= w.stopRows.size()) {
        ShowErrorMessage(QStringLiteral("No stop currently selected"));
        return;
    }
    // This shared copy keeps the stop alive if the list is reloaded meanwhile, and its address
    // identifies the stop after the reply.
    const std::shared_ptr<TListJob> stop = w.stopRows[size_t(row)];
    if (MessageDialog(MsgKind::Warning,
                      QStringLiteral("Are you sure you want to delete stop: '%1  %2'?")
                          .arg(TimeAndDurationText(stop->mandws, stop->mandwf), QString(stop->stopName)),
                      MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    TDCRequest r("manifest", QStringLiteral("deletestop"));
    r.Add("manid", m->man.manid).Add("sequence", stop->manseq);
    QPointer<QWidget> self(w.Window());
    r.Send();
    if (!self)
        return;
    // Deleted when its answer came back and does not refuse it (a STATUS,
    // where given, of "SUCCESS"); the list keeps the stop otherwise.
    if (const TReplyJudgement j = r.Judge(TReplyContract::Section); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to delete stop"), j.reason));
        return;
    }
    // Found again: the list may have been reloaded while the request waited.
    for (size_t i = 0; i < w.stopRows.size(); ++i)
        if (w.stopRows[i] == stop) {
            // Matching by object and not by row number keeps another stop from being removed in
            // its place. A reload creates new objects, so nothing matches then and the reloaded
            // list stays as it is.
            w.stopRows.erase(w.stopRows.begin() + qsizetype(i));
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete w.currentStopsList->takeItem(int(i));
            break;
        }
    if (w.stopRows.empty())
        w.Button10->setEnabled(false);
}

#include "screens/pricing/TClosedJobWorker.h"

#include "core/KeyedSearch.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "screens/pricing/PricingRows.h"

#include "core/Globals.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

// The stop and hand-over flags, shared with the hand-over posted to the main
// thread (which may run after the worker is gone). Standard mutex and
// condition: the waits release the lock where the thread checker sees it.
struct TClosedJobWorker::Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool stopped = false;
    bool handedOver = false;
    bool finished = false;  // set last in run(): every write of the worker is done
    bool freed = false;     // the worker is gone: its end is told to no one
};

TClosedJobWorker::TClosedJobWorker(TDateTime from, TDateTime to, bool usePodTime, THandOver handOver,
                                   TEnded ended)
    : fromDate(from), ToDate(to), m_usePodTime(usePodTime), m_handOver(std::move(handOver)),
      m_ended(std::move(ended)), m_server(ServerAddress), m_port(-1), m_shared(std::make_shared<Shared>())
{
    bool ok = false;
    const int port = QivPPort.trimmed().toInt(&ok);
    if (ok && port > 0)
        m_port = port;
}

TClosedJobWorker::~TClosedJobWorker()
{
    {
        std::lock_guard hold(m_shared->lock);
        m_shared->freed = true;
    }
    Terminate();
    wait();
    // QThread::wait() orders the worker's last writes before what follows
    // inside Qt, out of the thread checker's sight; the lock the worker
    // released last shows the same order to it before the members go.
    std::lock_guard hold(m_shared->lock);
}

void TClosedJobWorker::Terminate()
{
    {
        std::lock_guard hold(m_shared->lock);
        m_shared->stopped = true;
    }
    m_shared->wake.notify_all();
}

bool TClosedJobWorker::Terminated() const
{
    std::lock_guard hold(m_shared->lock);
    return m_shared->stopped;
}

bool TClosedJobWorker::Finished() const
{
    std::lock_guard hold(m_shared->lock);
    return m_shared->finished;
}

void TClosedJobWorker::run()
{
    {
        // The link lives on this thread and ends with it.
        TFQivP link;
        link.Connect(m_server, m_port);
        while (!Terminated()) {
            joblist.clear();
            ReadSpan(link);
            if (Terminated())
                break;
            newDates = false;
            HandOver();
            if (!newDates) {
                Terminate();
                break;
            }
        }
        joblist.clear();
        link.Disconnect();
    }
    // Once the end is final the owner may free the worker at any moment:
    // what the telling of it needs is copied first, under the lock.
    std::shared_ptr<Shared> shared = m_shared;
    TEnded ended;
    {
        std::lock_guard hold(shared->lock);
        shared->finished = true;
        ended = m_ended;
    }
    if (!ended)
        return;
    PostToMainThread([shared, ended = std::move(ended)] {
        {
            std::lock_guard hold(shared->lock);
            if (shared->freed)
                return;
        }
        ended();
    });
}

void TClosedJobWorker::PostToMainThread(std::function<void()> call)
{
    // Qt's queue of posted events is locked inside Qt, where the thread
    // checker cannot see it: readers post one at a time under a lock of
    // their own, so two posts are ordered for it too.
    static std::mutex posting;
    std::lock_guard post(posting);
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void TClosedJobWorker::ReadSpan(TFQivP &link)
{
    link.InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link.xml.document_element().append_child("docket");
    SetAttr(e, "command", "search");
    SetAttr(e, "seek", "gteq");
    SetAttr(e, "resultcount", "200");
    SetAttr(e, "key", "d_docday");
    SetAttr(e.append_child("fromkey").append_child("d_fromdate"), "value", DateToAttr(fromDate));
    SetAttr(e.append_child("tokey").append_child("d_todate"), "value", DateToAttr(ToDate));
    if (Terminated())
        return;
    for (;;) {
        // A page not read cuts the span short and is counted, with why; the
        // range's own end is not.
        const TKeyedPage page = SendKeyedPage(link, "docket");
        if (page.state == TKeyedPage::Refused) {
            if (failedPages++ == 0)
                failedReason = page.reason;
            return;
        }
        if (page.state == TKeyedPage::End)
            return;
        const pugi::xml_node section = page.section;
        for (pugi::xml_node r = section.first_child(); r; r = r.next_sibling())
            if (r.type() == pugi::node_element && QLatin1String(r.name()) == QLatin1String("record"))
                if (auto row = DocketToSummaryRow(r, m_usePodTime))
                    joblist.push_back(std::move(row));
        if (Terminated())
            return;
        link.InitXML(QStringLiteral("qiv"));
        pugi::xml_node next = link.xml.document_element().append_child("docket");
        SetAttr(next, "command", "read");
        SetAttr(next, "resultcount", "200");
        SetAttr(next, "seek", "next");
        SetAttr(next, "key", "d_docday");
    }
}

void TClosedJobWorker::HandOver()
{
    std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard hold(shared->lock);
        shared->handedOver = false;
    }
    TClosedJobWorker *self = this;
    PostToMainThread([shared, self] {
        {
            std::lock_guard hold(shared->lock);
            // A stopped worker may be gone already: its rows are dropped.
            if (shared->stopped)
                return;
        }
        self->m_handOver(*self);
        {
            std::lock_guard hold(shared->lock);
            shared->handedOver = true;
        }
        shared->wake.notify_all();
    });
    std::unique_lock hold(shared->lock);
    shared->wake.wait(hold, [&] { return shared->handedOver || shared->stopped; });
}

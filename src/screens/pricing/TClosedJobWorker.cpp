#include "screens/pricing/TClosedJobWorker.h"

#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "screens/pricing/PricingRows.h"

#include <QCoreApplication>
#include <QMutex>
#include <QWaitCondition>

struct TClosedJobWorker::Shared {
    QMutex lock;
    QWaitCondition wake;
    bool stopped = false;
    bool handedOver = false;
};

TClosedJobWorker::TClosedJobWorker(TDateTime from, TDateTime to, bool usePodTime, THandOver handOver)
    : fromDate(from), ToDate(to), m_usePodTime(usePodTime), m_handOver(std::move(handOver)),
      m_shared(std::make_shared<Shared>())
{
}

TClosedJobWorker::~TClosedJobWorker()
{
    Terminate();
    wait();
}

void TClosedJobWorker::Terminate()
{
    QMutexLocker hold(&m_shared->lock);
    m_shared->stopped = true;
    m_shared->wake.wakeAll();
}

bool TClosedJobWorker::Terminated() const
{
    QMutexLocker hold(&m_shared->lock);
    return m_shared->stopped;
}

void TClosedJobWorker::run()
{
    // The link lives on this thread and ends with it.
    TFQivP link;
    link.Connect();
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
        if (!link.MessageQiv(QStringLiteral("qivpisam"), 1, 1, 60)) {
            ++failedPages;
            return;
        }
        const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("docket"), link.xml.document_element());
        if (!section) {
            ++failedPages;
            return;
        }
        const QString status = GetAttrRaw(section, "status");
        if (status.compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0) {
            // The end of the range is the server's "EOF"; anything else cut the span short.
            if (status.compare(QLatin1String("EOF"), Qt::CaseInsensitive) != 0)
                ++failedPages;
            return;
        }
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
        QMutexLocker hold(&shared->lock);
        shared->handedOver = false;
    }
    TClosedJobWorker *self = this;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, self] {
            {
                QMutexLocker hold(&shared->lock);
                // A stopped worker may be gone already: its rows are dropped.
                if (shared->stopped)
                    return;
            }
            self->m_handOver(*self);
            QMutexLocker hold(&shared->lock);
            shared->handedOver = true;
            shared->wake.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker hold(&shared->lock);
    while (!shared->handedOver && !shared->stopped)
        shared->wake.wait(&shared->lock);
}

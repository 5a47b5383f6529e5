#pragma once
// Keeps the last printed document while alive: its title, plain text and a
// copy laid out on the printer's page, which can be saved as a PNG of its
// first page. Also tells whether the PDF target was written.
#include "reports/Reports.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QTextDocument>

#include <memory>

class TReportCapture
{
public:
    TReportCapture()
    {
        previous = SetReportDocumentHook([this](const QString &t, const QTextDocument &doc, const QPageLayout &page) {
            title = t;
            text = doc.toPlainText();
            document.reset(doc.clone());
            layout = page;
            ++count;
        });
    }
    ~TReportCapture() { SetReportDocumentHook(std::move(previous)); }
    TReportCapture(const TReportCapture &) = delete;
    TReportCapture &operator=(const TReportCapture &) = delete;

    // The first page of the last document, laid out on the printable area of
    // its page at 96 dots per inch, saved as a PNG.
    bool SaveFirstPage(const QString &path) const
    {
        if (!document)
            return false;
        const QRect area = layout.paintRectPixels(96);
        std::unique_ptr<QTextDocument> page(document->clone());
        page->setPageSize(area.size());
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page->drawContents(&painter, QRectF(QPointF(0, 0), area.size()));
        painter.end();
        return image.save(path);
    }

    // The file exists and starts as a PDF does.
    static bool IsPdf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
    }

    QString title;
    QString text;
    QPageLayout layout;
    int count = 0;

private:
    std::unique_ptr<QTextDocument> document;
    TReportDocumentHook previous;
};

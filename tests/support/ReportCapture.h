#pragma once
// Keeps the last printed document while alive: the composed pages with their
// title and texts, and paints them into images. Also tells whether the PDF
// target was written, and reads the barcodes of a painted page.
#include "reports/ReportComposer.h"
#include "reports/Reports.h"

#include <QFile>
#include <QImage>
#include <QStringList>

class TReportCapture
{
public:
    TReportCapture()
    {
        previous = SetReportDocumentHook([this](const TReportDocument &doc) {
            document = doc;
            title = doc.title;
            text = doc.Text();
            ++count;
        });
    }
    ~TReportCapture() { SetReportDocumentHook(std::move(previous)); }
    TReportCapture(const TReportCapture &) = delete;
    TReportCapture &operator=(const TReportCapture &) = delete;

    // Page `page` of the last document painted at `dpi`.
    QImage Page(int page = 0, int dpi = 300) const
    {
        if (page < 0 || page >= int(document.pages.size()))
            return QImage();
        return RenderReportPage(document.pages[page], dpi);
    }
    // The first page of the last document at 300 dpi, saved as a PNG.
    bool SaveFirstPage(const QString &path) const
    {
        const QImage image = Page(0);
        return !image.isNull() && image.save(path);
    }

    // The file exists and starts as a PDF does.
    static bool IsPdf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
    }

    TReportDocument document;
    QString title;
    QString text;
    int count = 0;

private:
    TReportDocumentHook previous;
};

// The data of every barcode found in the image (zbar), top to bottom.
QStringList ReadBarcodes(const QImage &image);

#include "frames/jobdetails/JobPageView.h"

#include <QFile>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

QWebEngineView *NewJobPageView(QWidget *parent)
{
    auto *wb = new QWebEngineView(parent);
    wb->setObjectName(QStringLiteral("WB"));
    wb->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    wb->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    wb->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    return wb;
}

void ShowJobPage(QWebEngineView *wb, const QString &html, const std::function<QString()> &folder)
{
    wb->stop();
    if (html.isEmpty()) {
        wb->setHtml(QString());
        return;
    }
    const QString file = folder() + QStringLiteral("/page.html");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write("\xEF\xBB\xBF");
    f.write(html.toUtf8());
    f.close();
    wb->load(QUrl::fromLocalFile(file));
}

QToolButton *JobDetailsButton(QWidget *parent, const char *name, const QString &hint, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(text.isEmpty() ? hint : text);
    b->setAutoRaise(true);
    return b;
}

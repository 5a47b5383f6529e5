#include "frames/jobdetails/TJobPageView.h"

#include "core/Themes.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

TJobPageView::TJobPageView(QWidget *parent) : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("WB"));
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page()->setBackgroundColor(ThemeColour(ThemeTagGrid));
    // Only the end of the page last asked for ends the wait: a load the next
    // page replaced ends too (stopped, or failed as aborted), often after the
    // next one began, and its page is not the one asked for.
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            if (IsAskedPage(info.url()))
                setProperty(JobPageOnItsWayProperty, true);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (IsAskedPage(info.url()))
                setProperty(JobPageOnItsWayProperty, false);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        }
    });
    connect(page(), &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (m_asks > 0 && title == Mark(m_asks))
            setProperty(JobPageOnItsWayProperty, false);
    });
}

QString TJobPageView::Mark(unsigned ask)
{
    return QStringLiteral("job page %1").arg(ask);
}

bool TJobPageView::IsAskedPage(const QUrl &url) const
{
    // An empty page is given as text: the browser loads it under a data
    // address of its own making.
    if (m_asked.isEmpty())
        return url.scheme() == QLatin1String("data") || url.isEmpty() || url == QUrl(QStringLiteral("about:blank"));
    return url.matches(m_asked, QUrl::StripTrailingSlash);
}

void TJobPageView::ThemeChanged()
{
    page()->setBackgroundColor(ThemeColour(ThemeTagGrid));
    if (m_themeRedraw)
        m_themeRedraw();
    // A view that never showed a page has drawn no ground yet: an empty page
    // shows the new one (unless a page is already on its way).
    if (url().isEmpty() && !property(JobPageOnItsWayProperty).toBool()) {
        setHtml(PageAsked());
    }
}

QString TJobPageView::PageAsked(const QUrl &url)
{
    m_asked = url;
    ++m_asks;
    setProperty(JobPageOnItsWayProperty, true);
    // After the closing tag the title is read into the body, last; the
    // first title of a document is its title, and the job pages have none.
    return QStringLiteral("<TITLE>%1</TITLE>").arg(Mark(m_asks));
}

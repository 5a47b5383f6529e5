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
    // A load the next page stopped is no end: that page's load goes on, and
    // the browser may carry it on under the stopped one's start.
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: setProperty(JobPageOnItsWayProperty, true); break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus: setProperty(JobPageOnItsWayProperty, false); break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        }
    });
}

void TJobPageView::ThemeChanged()
{
    page()->setBackgroundColor(ThemeColour(ThemeTagGrid));
    if (m_themeRedraw)
        m_themeRedraw();
    // A view that never showed a page has drawn no ground yet: an empty page
    // shows the new one (unless a page is already on its way).
    if (url().isEmpty() && !property(JobPageOnItsWayProperty).toBool()) {
        PageAsked();
        setHtml(QString());
    }
}

void TJobPageView::PageAsked()
{
    setProperty(JobPageOnItsWayProperty, true);
}

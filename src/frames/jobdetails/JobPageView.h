#pragma once
// The widgets both job details windows (the frame and the older window) are
// made of: the browser the page is shown in, loaded from a file in the
// window's private folder, and the small flat buttons of their panels.

#include <QString>

#include <functional>

class QToolButton;
class QWebEngineView;
class QWidget;

// The browser named "WB": no scripts, local files only.
QWebEngineView *NewJobPageView(QWidget *parent);
// Shows `html` in the browser: written as UTF-8 (with a byte order mark) to
// "page.html" in the folder `folder` gives, then loaded from there; an empty
// page clears the browser without asking for the folder.
void ShowJobPage(QWebEngineView *wb, const QString &html, const std::function<QString()> &folder);
// A flat tool button with its object name and hint; the text is the hint
// when none is given.
QToolButton *JobDetailsButton(QWidget *parent, const char *name, const QString &hint, const QString &text = QString());

#pragma once
// The widgets the job pages (the job details frame, the older job details
// window and the driver modifications window) are made of: the browser the
// page is shown in, loaded from a file in the window's private folder and
// drawn in the theme in force, and the small flat buttons of their panels.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;
class QToolButton;
class QWebEngineView;
class TJobPageView;

// The browser named "WB": no scripts, local files only.
TJobPageView *NewJobPageView(QWidget *parent);
// The page colours of the theme in force as a style block: the ground and
// text of the theme's lists (colours 77 and 78), its tables taking that text
// colour, and links in a blue that reads on that ground. In Classic these
// are the browser's own white, black and link blue.
QString JobPageThemeStyle();
// `html` with JobPageThemeStyle() first in it: just after its opening <HTML>
// tag (any letter case), or before the whole when it has none. The page's
// own colours, written later, stand over it.
QString ThemedJobPage(const QString &html);
// Shows `html` in the browser in the theme in force (ThemedJobPage), with
// the view's mark of the page at its end (TJobPageView::PageAsked): given as
// text under the address "page.html" or "page2.html" (in turn) in the folder
// `folder` gives, beside the images it names; a page too long to be given as
// text is written there as UTF-8 (with a byte order mark) and loaded from
// the file. An empty page clears the browser to the theme's ground without
// asking for the folder.
void ShowJobPage(QWebEngineView *wb, const QString &html, const std::function<QString()> &folder);
// A flat tool button with its object name and hint; the text is the hint
// when none is given.
QToolButton *JobDetailsButton(QWidget *parent, const char *name, const QString &hint, const QString &text = QString());

// A row of buttons that never squeezes them under each other: the buttons
// that are shown and fit stand side by side from the left; those that do not
// fit go into the menu of the "»" button at the bar's end, whose items click
// them. A button hidden by its owner (setVisible, hide) is in neither. Buttons
// that do not fit are moved past the bar's right edge, so they stay "shown"
// for their owner's logic.
class TButtonBar : public QWidget
{
public:
    explicit TButtonBar(QWidget *parent);
    void addButton(QToolButton *button);
    // The buttons shown but not fitting, in their order (the overflow menu's items).
    std::vector<QToolButton *> Overflowing() const;
    QToolButton *OverflowButton() const { return m_more; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Arrange();
    void FillMenu();

    std::vector<QToolButton *> m_buttons;
    std::vector<QToolButton *> m_overflow;
    QToolButton *m_more = nullptr;
    QMenu *m_menu = nullptr;
    bool m_arranging = false;
};

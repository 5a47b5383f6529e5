#include "frames/jobdetails/JobPageView.h"

#include "core/Themes.h"
#include "frames/jobdetails/TJobPageView.h"
#include "frames/joblist/JobListStyle.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>
#include <QRegularExpression>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

TJobPageView *NewJobPageView(QWidget *parent)
{
    return new TJobPageView(parent);
}

namespace {

// Property of a browser: how many pages it was given.
constexpr const char *PageTurnProperty = "jobPageTurn";

// The longest page the browser takes as text: it makes an address of it, at
// most 2 MB long, in which each byte but a letter, a digit and "-._~" takes
// three characters (a margin left for the page's mark and the address's
// start).
constexpr qsizetype PageAsTextLimit = 2 * 1024 * 1024 - 4096;

QString CssColour(const QColor &c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The browser's link blue, paled toward white until it reads on `ground`.
QColor LinkColourOn(const QColor &ground)
{
    const QColor blue(0x00, 0x00, 0xEE);
    const QColor white(Qt::white);
    for (int step = 0; step <= 10; ++step) {
        const double t = step / 10.0;
        const QColor c(qRound(blue.red() + (white.red() - blue.red()) * t),
                       qRound(blue.green() + (white.green() - blue.green()) * t),
                       qRound(blue.blue() + (white.blue() - blue.blue()) * t));
        if (ContrastRatio(ground, c) >= 4.5)
            return c;
    }
    return ThemeColour(78);
}

} // namespace

QString JobPageThemeStyle()
{
    const QColor ground = ThemeColour(77);
    const QColor text = ThemeColour(78);
    // A page without a document type is read in quirks mode, where tables
    // do not take the body's text colour unless told to.
    return QStringLiteral("<STYLE>BODY { background-color:%1; color:%2; } TABLE { color:inherit; } "
                          "A:link,A:visited { color:%3; }</STYLE>")
        .arg(CssColour(ground), CssColour(text), CssColour(LinkColourOn(ground)));
}

QString ThemedJobPage(const QString &html)
{
    static const QRegularExpression open(QStringLiteral("<HTML[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = open.match(html);
    QString out = html;
    out.insert(m.hasMatch() ? m.capturedEnd() : 0, JobPageThemeStyle());
    return out;
}

void ShowJobPage(QWebEngineView *wb, const QString &html, const std::function<QString()> &folder)
{
    // No stop() first: a new load supersedes the one under way, while a stop
    // the browser carries out late can cancel the new load instead, leaving
    // the old page (or none) shown.
    // The ground the browser shows before the page and behind an empty one.
    wb->page()->setBackgroundColor(ThemeColour(77));
    auto *view = dynamic_cast<TJobPageView *>(wb);
    if (html.isEmpty()) {
        wb->setHtml(view ? view->PageAsked() : QString());
        return;
    }
    // Two addresses in turn, each view its own turn: a page is never asked
    // for under the address of the load it replaces (whose end would read
    // as the new page's), nor written over the file the browser may still
    // be reading. A turn shared by the views would give a view the name of
    // its own last page whenever another view loaded one in between.
    const unsigned turn = wb->property(PageTurnProperty).toUInt();
    wb->setProperty(PageTurnProperty, turn + 1);
    const QString file = folder() + ((turn & 1) ? QStringLiteral("/page2.html") : QStringLiteral("/page.html"));
    const QUrl url = QUrl::fromLocalFile(file);
    const QString page = ThemedJobPage(html);
    // Given as text, under the address in the folder its images are in: the
    // browser shows every page so given, where a page loaded from a file
    // while the one before was loading was now and then dropped, the one
    // before left shown.
    if (page.toUtf8().toPercentEncoding().size() <= PageAsTextLimit) {
        const QString mark = view ? view->PageAsked(url) : QString();
        wb->setHtml(page + mark, url);
        return;
    }
    // Too long to be given as text: written to the file and loaded from it.
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QString mark = view ? view->PageAsked(url) : QString();
    f.write("\xEF\xBB\xBF");
    f.write((page + mark).toUtf8());
    f.close();
    wb->load(url);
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

namespace {
constexpr int BarSpacing = 2;
}

TButtonBar::TButtonBar(QWidget *parent) : QWidget(parent)
{
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("MoreButtons"));
    m_more->setText(QStringLiteral("\u00BB"));
    m_more->setToolTip(QStringLiteral("More"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_more);
    m_more->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { FillMenu(); });
    m_more->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TButtonBar::addButton(QToolButton *button)
{
    button->setParent(this);
    button->installEventFilter(this);
    m_buttons.push_back(button);
    Arrange();
}

std::vector<QToolButton *> TButtonBar::Overflowing() const
{
    return m_overflow;
}

QSize TButtonBar::sizeHint() const
{
    int w = 0;
    int h = m_more->sizeHint().height();
    for (QToolButton *b : m_buttons) {
        if (b->isHidden())
            continue;
        w += b->sizeHint().width() + BarSpacing;
        h = std::max(h, b->sizeHint().height());
    }
    return {w, h};
}

QSize TButtonBar::minimumSizeHint() const
{
    return {m_more->sizeHint().width(), sizeHint().height()};
}

void TButtonBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

bool TButtonBar::event(QEvent *event)
{
    // A button's size changed (its text, font or icon).
    if (event->type() == QEvent::LayoutRequest) {
        Arrange();
        updateGeometry();
    }
    return QWidget::event(event);
}

bool TButtonBar::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (!m_arranging && (t == QEvent::ShowToParent || t == QEvent::HideToParent || t == QEvent::LayoutRequest
                         || t == QEvent::FontChange)) {
        Arrange();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void TButtonBar::Arrange()
{
    if (m_arranging)
        return;
    m_arranging = true;
    std::vector<QToolButton *> shown;
    int total = 0;
    for (QToolButton *b : m_buttons)
        if (!b->isHidden()) {
            shown.push_back(b);
            total += b->sizeHint().width() + BarSpacing;
        }
    const bool overflow = total - BarSpacing > width();
    const int room = overflow ? width() - m_more->sizeHint().width() - BarSpacing : width();
    m_overflow.clear();
    int x = 0;
    int past = width() + 1;
    for (QToolButton *b : shown) {
        const QSize s = b->sizeHint();
        const int top = (height() - s.height()) / 2;
        if (m_overflow.empty() && x + s.width() <= room) {
            b->setGeometry(x, top, s.width(), s.height());
            x += s.width() + BarSpacing;
        } else {
            // Out of sight past the right edge, reached through the menu.
            m_overflow.push_back(b);
            b->setGeometry(past, top, s.width(), s.height());
            past += s.width() + BarSpacing;
        }
    }
    m_more->setVisible(!m_overflow.empty());
    if (!m_overflow.empty()) {
        const QSize s = m_more->sizeHint();
        m_more->setGeometry(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
        m_more->raise();
    }
    m_arranging = false;
}

void TButtonBar::FillMenu()
{
    m_menu->clear();
    for (QToolButton *b : m_overflow) {
        QAction *a = m_menu->addAction(b->icon(), b->toolTip().isEmpty() ? b->text() : b->toolTip());
        a->setEnabled(b->isEnabled());
        if (b->menu())
            a->setMenu(b->menu());
        else
            connect(a, &QAction::triggered, b, [b] { b->click(); });
    }
}

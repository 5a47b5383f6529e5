#include "Readability.h"
#include "PaintedPixels.h"
#include "ReadabilityDimming.h"
#include "ReadabilityFills.h"
#include "ReadabilityWidgets.h"

#include "core/CellInks.h"
#include "core/GridLook.h"
#include "core/Globals.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QStyledItemDelegate>
#include <QItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The pixel reading (PaintedPixels.h) and the widget and colour measures
// (ReadabilityWidgets.h) the check is made of.
using namespace readability;

constexpr double MinimumContrast = 3.0;
// Text painted in a grid's cell on a strong, saturated colour.
constexpr double StrongGroundContrast = 4.5;
// Rows of an item view whose cells are read (a list longer than this is read
// in its first rows: every row kind of the demo day is among them).
constexpr int MaxRowsRead = 400;

// Cases the check lets pass, each with the behaviour it stands for: a
// finding passes when it holds both pieces.
struct KnownException {
    const char *widget;    // a piece of the widget's path
    const char *finding;   // a piece of what was found
    const char *behaviour;
};
// Colours a Part fixes: kept as they are.
const std::vector<KnownException> PartDefaults = {
    {"FrameHMenu1/Panel", "on #6ca4ff",
     "the Classic theme's heading: container colour 1 (#6CA4FF) with its container text colour 2 "
     "(white), 2.5:1, as the theme table gives them"},
    {"FRouteOptimisation/Panel1/jobgrid (QTableView)", "draws #ffff00 on #ff0000",
     "route optimisation: a job whose address could not be geocoded is yellow on red, as the grid's "
     "painting rules give it"},
    {"FDriverHours/QTableView (QTableView)", "draws a bar of",
     "driver hours: a driver's worked time is a bar in the face and shadow colours its painting rules give "
     "(pale green 13369047 over 10091951, light red 8421631 over 7697919 past the warning hours), on the "
     "list's cream or a selected row's blue; the hours written over it say what it shows"},
};
// Findings that are the behaviour wanted, each with its reason: map pages are
// drawn in the map's own colours, not the console's theme, and a list's rows
// in the colours of what they tell.
const std::vector<KnownException> KnownExceptions = {
    {"mapArea/EdgeBrowser1", "page is painted on #f2efe9",
     "a map page shows the map's own land colour in either theme: the map's colours tell land, water and "
     "roads, not the console's theme"},
    {"(QWebEngineView) page is painted on #f2efe9", "page is painted on #f2efe9",
     "a map page shows the map's own land colour in either theme"},
};


bool IsKnown(const QString &finding)
{
    for (const auto *list : {&PartDefaults, &KnownExceptions})
        for (const KnownException &k : *list)
            if (finding.contains(QString::fromLatin1(k.widget)) && finding.contains(QString::fromLatin1(k.finding)))
                return true;
    return false;
}

class Checker {
public:
    explicit Checker(QWidget *window) : m_window(window) {}

    QStringList Run()
    {
        CheckWindowSize();
        Walk(m_window);
        CheckMenus();
        CheckToolTips();
        return m_findings;
    }

private:
    void Add(const QWidget *w, const QString &what)
    {
        const QString line = Describe(w, m_window) + QLatin1Char(' ') + what;
        if (!IsKnown(line))
            m_findings << line;
    }

    // The size the window asks for: the size it had when it was shown (the
    // screen or a test may make it smaller since), or the smallest its
    // contents let it take when that is larger; with its frame.
    void CheckWindowSize()
    {
        QSize asked = m_window->size();
        const QVariant shown = m_window->property(ShownSizeProperty);
        if (shown.isValid())
            asked = asked.expandedTo(shown.toSize());
        QSize smallest = m_window->minimumSize();
        if (m_window->layout())
            smallest = smallest.expandedTo(m_window->minimumSizeHint());
        // The frame a window manager draws (the offscreen screen draws next
        // to none): a title bar and borders at the least.
        QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
        if (!m_window->windowFlags().testFlag(Qt::FramelessWindowHint)
            && (m_window->windowType() == Qt::Window || m_window->windowType() == Qt::Dialog))
            frame = frame.expandedTo(QSize(8, 32));
        asked += frame;
        smallest += frame;
        // A maximised or full-screen window takes the screen's area whatever
        // size it had: only what its contents need counts.
        const bool fitsTheScreen = m_window->isMaximized() || m_window->isFullScreen();
        if (!fitsTheScreen && (asked.width() > DemoScreenSize.width() || asked.height() > DemoScreenSize.height()))
            Add(m_window, QStringLiteral("asks for %1x%2, larger than the %3x%4 screen")
                              .arg(asked.width())
                              .arg(asked.height())
                              .arg(DemoScreenSize.width())
                              .arg(DemoScreenSize.height()));
        if (smallest.width() > DemoScreenSize.width() || smallest.height() > DemoScreenSize.height())
            Add(m_window, QStringLiteral("cannot be smaller than %1x%2, larger than the %3x%4 screen")
                              .arg(smallest.width())
                              .arg(smallest.height())
                              .arg(DemoScreenSize.width())
                              .arg(DemoScreenSize.height()));
    }

    void Walk(QWidget *w)
    {
        // A widget folded away to nothing (a collapsed side panel) shows no text.
        if (Shows(w)) {
            CheckText(w);
            CheckColours(w);
            if (auto *header = qobject_cast<QHeaderView *>(w))
                CheckHeadings(header);
            else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
                CheckCells(view);
                CheckPaintedCells(view);
                CheckTickBoxes(view);
                ReadLights(view);
            } else if (auto *tabs = qobject_cast<QTabBar *>(w))
                CheckTabs(tabs);
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                ReadLight(Describe(button, m_window), button->icon());
            else if (auto *progress = qobject_cast<QProgressBar *>(w))
                CheckProgressBar(progress);
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && m_dark) {
                CheckStaysLight(area);
                CheckScrollBars(area);
            }
            if (m_dark) {
                CheckPanelStaysLight(w);
                CheckInputStaysLight(w);
            }
        }
        // A browser shows through the widget its page is drawn in.
        if (m_dark && w->inherits("QWebEngineView") && w->isVisible() && !w->size().isEmpty())
            CheckPageStaysLight(w);
        QList<QWidget *> shown;
        for (QObject *o : w->children()) {
            auto *child = qobject_cast<QWidget *>(o);
            if (!child || child->isWindow() || !child->isVisible() || IsInternal(child))
                continue;
            shown << child;
        }
        CheckOverlaps(shown);
        for (QWidget *child : shown)
            Walk(child);
    }

    void CheckOverlaps(const QList<QWidget *> &siblings)
    {
        for (int i = 0; i < siblings.size(); ++i) {
            const QRect a = siblings[i]->geometry();
            if (a.isEmpty())
                continue;
            for (int j = i + 1; j < siblings.size(); ++j) {
                const QRect b = siblings[j]->geometry();
                if (b.isEmpty() || !a.intersects(b))
                    continue;
                const QRect both = a.intersected(b);
                Add(siblings[i], QStringLiteral("%1 overlaps %2 %3 by %4x%5 px")
                                     .arg(Quoted(TextOf(siblings[i])), Describe(siblings[j], m_window),
                                          Quoted(TextOf(siblings[j])))
                                     .arg(both.width())
                                     .arg(both.height()));
            }
        }
    }

    void Cut(const QWidget *w, const QString &text, int needed, int has)
    {
        Add(w, QStringLiteral("%1 needs %2 px, has %3").arg(Quoted(text)).arg(needed).arg(has));
    }

    // A short value (a number, a code, a phone number: at most
    // ShortValueLength characters) shown in a line edit is read whole: the
    // box shows all of it; longer free texts scroll in their box by design.
    // The entry shown by a drop-down list that cannot be typed in (a choice,
    // at most ChoiceLength characters) shows whole too.
    static constexpr int ShortValueLength = 24;
    static constexpr int ChoiceLength = 40;

    void CheckValueBox(QWidget *w)
    {
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            const QString text = edit->displayText();
            if (text.trimmed().isEmpty() || text.size() > ShortValueLength)
                return;
            QStyleOptionFrame opt;
            opt.initFrom(edit);
            opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
            const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit)
                                   .marginsRemoved(edit->textMargins());
            // The line edit's own inner margin of two pixels a side.
            const int has = area.width() - 4;
            const int needed = edit->fontMetrics().horizontalAdvance(text);
            if (needed > has)
                Cut(w, text, needed, has);
            return;
        }
        auto *combo = qobject_cast<QComboBox *>(w);
        if (!combo || combo->isEditable())
            return;
        const QString text = combo->currentText();
        if (text.trimmed().isEmpty() || text.size() > ChoiceLength)
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.currentText = text;
        opt.currentIcon = combo->itemIcon(combo->currentIndex());
        opt.iconSize = combo->iconSize();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        int needed = combo->fontMetrics().horizontalAdvance(text);
        if (!opt.currentIcon.isNull())
            needed += opt.iconSize.width() + 4;
        if (needed > field.width())
            Cut(w, text, needed, field.width());
    }

    // A label that says it shortens its text must show the cut: painted the
    // way a plain label paints the same text, it is merely clipped at its
    // edge and the rest of the text is lost without a sign.
    void CheckElidesShown(QLabel *label)
    {
        const QString text = label->text();
        if (text.trimmed().isEmpty() || label->wordWrap() || Qt::mightBeRichText(text) || !label->pixmap().isNull()
            || TextWidth(label->fontMetrics(), text) <= label->contentsRect().width())
            return;
        QLabel plain(text);
        plain.setAttribute(Qt::WA_DontShowOnScreen);
        plain.setFont(label->font());
        plain.setPalette(label->palette());
        plain.setAlignment(label->alignment());
        plain.setIndent(label->indent());
        plain.setMargin(label->margin());
        plain.setContentsMargins(label->contentsMargins());
        plain.setStyleSheet(label->styleSheet());
        plain.setEnabled(label->isEnabled());
        plain.resize(label->size());
        auto paint = [](QWidget *w) {
            QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        if (paint(label) == paint(&plain))
            Add(label, QStringLiteral("%1 is cut at its edge with no ellipsis: needs %2 px, has %3")
                           .arg(Quoted(text))
                           .arg(TextWidth(label->fontMetrics(), text))
                           .arg(label->contentsRect().width()));
    }

    void CheckText(QWidget *w)
    {
        if (w->property(ElidesTextProperty).toBool()) {
            if (auto *label = qobject_cast<QLabel *>(w))
                CheckElidesShown(label);
            return;
        }
        CheckValueBox(w);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().trimmed().isEmpty())
                return;
            const QSize hint = label->sizeHint();
            if (label->wordWrap() || Qt::mightBeRichText(label->text())) {
                const int h = label->heightForWidth(label->width());
                if (label->wordWrap() && h > label->height() + 1)
                    Add(w, QStringLiteral("%1 needs %2 px of height, has %3")
                               .arg(Quoted(label->text()))
                               .arg(h)
                               .arg(label->height()));
                else if (!label->wordWrap() && hint.width() > label->width())
                    Cut(w, label->text(), hint.width(), label->width());
                return;
            }
            if (hint.width() > label->width())
                Cut(w, label->text(), hint.width(), label->width());
            else if (hint.width() > ShownWidth(label, m_window))
                Cut(w, label->text(), hint.width(), ShownWidth(label, m_window));
            else if (label->fontMetrics().height() > label->height() + 2)
                Add(w, QStringLiteral("%1 needs %2 px of height, has %3")
                           .arg(Quoted(label->text()))
                           .arg(label->fontMetrics().height())
                           .arg(label->height()));
            return;
        }
        if (auto *box = qobject_cast<QGroupBox *>(w)) {
            if (box->title().isEmpty())
                return;
            QStyleOptionGroupBox opt;
            opt.initFrom(box);
            opt.text = box->title();
            opt.subControls = QStyle::SC_GroupBoxLabel;
            if (box->isCheckable())
                opt.subControls |= QStyle::SC_GroupBoxCheckBox;
            int needed = box->fontMetrics().horizontalAdvance(StripMnemonic(box->title())) + 8;
            if (box->isCheckable())
                needed += box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, box) + 6;
            if (needed > box->width())
                Cut(w, box->title(), needed, box->width());
            return;
        }
        auto *button = qobject_cast<QAbstractButton *>(w);
        if (!button || button->text().trimmed().isEmpty())
            return;
        const QString text = StripMnemonic(button->text());
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            const int needed = button->sizeHint().width();
            if (needed > button->width())
                Cut(w, button->text(), needed, button->width());
            return;
        }
        int iconExtra = 0;
        if (!button->icon().isNull())
            iconExtra = button->iconSize().width() + 4;
        if (auto *tool = qobject_cast<QToolButton *>(w)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                || tool->toolButtonStyle() == Qt::ToolButtonTextOnly || tool->icon().isNull())
                iconExtra = 0;
            if (tool->menu() || tool->popupMode() == QToolButton::MenuButtonPopup)
                iconExtra += 12;
        }
        if (auto *push = qobject_cast<QPushButton *>(w); push && push->menu())
            iconExtra += 12;
        const int needed = TextWidth(button->fontMetrics(), text) + iconExtra + 4;
        const int has = std::min(button->width(), ShownWidth(button, m_window));
        if (needed > has)
            Cut(w, button->text(), needed, has);
    }

    // The headings of a grid: each shown section is as wide as its caption
    // with the header's margins (and the sort mark where it is drawn), unless
    // the grid's columns are the despatcher's to size (the header sets
    // ElidesTextProperty): then a caption is cut where its column is narrow.
    void CheckHeadings(QHeaderView *header)
    {
        QAbstractItemModel *model = header->model();
        if (!model || header->orientation() != Qt::Horizontal || header->property(ElidesTextProperty).toBool())
            return;
        const Qt::Orientation o = header->orientation();
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical) || header->sectionSize(logical) <= 0)
                continue;
            const QString text = model->headerData(logical, o, Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            int wants = HeadingWidth(header, logical);
            // A header that highlights the sections of the selection paints
            // their captions bold: a selected row bolds every heading.
            if (header->highlightSections() && header->selectionModel()
                && header->selectionModel()->columnIntersectsSelection(logical, header->rootIndex())) {
                QFont bold = header->font();
                const QVariant f = model->headerData(logical, o, Qt::FontRole);
                if (f.canConvert<QFont>())
                    bold = qvariant_cast<QFont>(f).resolve(bold);
                const int plain = QFontMetrics(bold).horizontalAdvance(text);
                bold.setBold(true);
                wants += QFontMetrics(bold).horizontalAdvance(text) - plain;
            }
            const int has = header->sectionSize(logical);
            if (wants > has)
                Add(header, QStringLiteral("heading %1 of column %2 needs %3 px, has %4")
                                .arg(Quoted(text))
                                .arg(logical)
                                .arg(wants)
                                .arg(has));
        }
    }

    // True when every pixel painted along the top and bottom edges of `w`
    // (where a label or flat button draws no text) reads against `fg`: the
    // background a parent paints itself (a gradient) that no palette tells.
    bool PaintedEdgesRead(const QWidget *w, const QColor &fg)
    {
        WindowGrab();
        const qreal ratio = m_grab.devicePixelRatio();
        const QRect r(w->mapTo(m_window, QPoint(0, 0)), w->size());
        if (r.width() < 4 || r.height() < 4)
            return false;
        for (int y : {r.top(), r.bottom()})
            for (int x = r.left(); x <= r.right(); x += 3) {
                const QPoint at(qRound(x * ratio), qRound(y * ratio));
                if (!m_grab.rect().contains(at) || Contrast(fg, m_grab.pixelColor(at)) < MinimumContrast)
                    return false;
            }
        return true;
    }

    // The colour most of what shows of `w` is painted in, read from the
    // window as painted: the ground under a text that fills none of its own.
    QColor PaintedGround(const QWidget *w)
    {
        const QRect shown = w->visibleRegion().boundingRect();
        if (shown.width() < 4 || shown.height() < 4)
            return QColor();
        return MostPainted(WindowGrab(), InGrab(w, shown));
    }

    // `painted`: the background is a parent's, which may paint it itself.
    void LowContrast(const QWidget *w, const QString &text, const QColor &fg, const QColor &bg, bool painted = false)
    {
        const double ratio = Contrast(fg, bg);
        if (ratio >= MinimumContrast) {
            // What a parent paints under the text need not be its palette's
            // window colour (a tab widget's pane is drawn in a shade of its
            // button colour): the text must read on the ground as painted.
            if (!painted)
                return;
            const QColor ground = PaintedGround(w);
            if (ground.isValid() && Contrast(fg, ground) < MinimumContrast)
                Add(w, QStringLiteral("%1 draws %2 on %3 as painted: contrast %4:1")
                           .arg(Quoted(text), ColourName(fg), ColourName(ground))
                           .arg(Contrast(fg, ground), 0, 'f', 1));
            return;
        }
        if (painted && PaintedEdgesRead(w, fg))
            return;
        Add(w, QStringLiteral("%1 draws %2 on %3: contrast %4:1")
                   .arg(Quoted(text), ColourName(fg), ColourName(bg))
                   .arg(ratio, 0, 'f', 1));
    }

    void CheckColours(QWidget *w)
    {
        if (!w->isEnabled())
            return;
        const QPalette &pal = w->palette();
        const QPalette::ColorGroup g = QPalette::Active;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().trimmed().isEmpty())
                return;
            LowContrast(w, label->text(), pal.color(g, label->foregroundRole()), BackgroundUnder(w),
                        !FillsBackground(w));
            // A style sheet's text colour (a changed value's red) is not the
            // palette's: the text is read as painted.
            if (label->styleSheet().contains(QLatin1String("color")))
                CheckPaintedText(label, label->text());
            return;
        }
        if (auto *box = qobject_cast<QGroupBox *>(w)) {
            if (!box->title().isEmpty())
                LowContrast(w, box->title(), pal.color(g, QPalette::WindowText), BackgroundUnder(w));
            return;
        }
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            const QString text = static_cast<QAbstractButton *>(w)->text();
            if (!text.trimmed().isEmpty())
                LowContrast(w, text, pal.color(g, QPalette::WindowText), BackgroundUnder(w), !FillsBackground(w));
            return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().trimmed().isEmpty())
                return;
            bool flat = false;
            if (auto *push = qobject_cast<QPushButton *>(w))
                flat = push->isFlat();
            if (auto *tool = qobject_cast<QToolButton *>(w))
                flat = tool->autoRaise();
            const bool under = flat && !FillsBackground(w);
            const QColor back = under ? BackgroundUnder(w) : pal.color(g, QPalette::Button);
            LowContrast(w, button->text(), pal.color(g, QPalette::ButtonText), back, under);
            // Pointed at, pressed or open, a flat tool button shows the panel
            // the style draws in its button colour: its caption reads on it.
            if (qobject_cast<QToolButton *>(w) && under && pal.color(g, QPalette::Button).alpha() > 0)
                LowContrast(w, button->text() + QStringLiteral(" (pointed at)"), pal.color(g, QPalette::ButtonText),
                            pal.color(g, QPalette::Button));
            return;
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            CheckOpenList(combo);
            if (combo->currentText().trimmed().isEmpty())
                return;
            if (combo->isEditable())
                return;   // its line edit is checked as an input
            LowContrast(w, combo->currentText(), pal.color(g, QPalette::ButtonText), pal.color(g, QPalette::Button));
            return;
        }
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
            || qobject_cast<QAbstractSpinBox *>(w)) {
            QString text = TextOf(w);
            if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
                text = plain->toPlainText().left(60);
            if (auto *rich = qobject_cast<QTextEdit *>(w))
                text = rich->toPlainText().left(60);
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
                text = spin->text();
            if (qobject_cast<QLineEdit *>(w) && qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                return;   // the spin box's own editor, checked with the spin box
            LowContrast(w, text, pal.color(g, QPalette::Text), pal.color(g, QPalette::Base));
        }
    }

    // A drop-down list's list as it drops: its entries in view read from the
    // pixels (the style draws them as a menu's, in the colours the list was
    // given and the menu's for the rest). The list is dropped here as the
    // despatcher drops it, and put away again; a list never dropped before
    // is made now, as a first drop makes it.
    void CheckOpenList(QComboBox *combo)
    {
        if (combo->count() == 0 || !combo->model() || !combo->view())
            return;
        QAbstractItemView *list = combo->view();
        const bool dropped = list->isVisible();
        if (!dropped)
            combo->showPopup();
        const QImage image = list->isVisible() ? list->grab().toImage() : QImage();
        if (!dropped)
            combo->hidePopup();
        if (image.isNull())
            return;
        const qreal ratio = image.devicePixelRatio();
        int read = 0;
        for (int r = 0; r < combo->count() && read < 4; ++r) {
            const QString text = combo->itemText(r).trimmed();
            const QRect shown = list->visualRect(combo->model()->index(r, combo->modelColumn()))
                                    .intersected(list->viewport()->rect())
                                    .translated(list->viewport()->pos());
            const QRect cell = QRect(qRound(shown.x() * ratio), qRound(shown.y() * ratio),
                                     qRound(shown.width() * ratio), qRound(shown.height() * ratio))
                                   .intersected(image.rect());
            if (text.isEmpty() || cell.width() < 8 || cell.height() < 6)
                continue;
            ++read;
            std::unordered_map<QRgb, int> counts;
            const QColor back = MostPainted(image, cell, &counts);
            if (m_dark && PaleLight(back)) {
                Add(combo, QStringLiteral("drops its list with %1 on %2, a light ground in the dark theme")
                               .arg(Quoted(text), ColourName(back)));
                return;
            }
            const QColor ink = StandingOut(counts, back);
            if (!ink.isValid() || Contrast(ink, back) >= MinimumContrast)
                continue;
            Add(combo, QStringLiteral("drops its list with %1 in %2 on %3: contrast %4:1")
                           .arg(Quoted(text), ColourName(ink), ColourName(back))
                           .arg(Contrast(ink, back), 0, 'f', 1));
            return;
        }
    }

    // The text of `w` as the window paints it: the ink that stands out most
    // against the colour most of the widget is painted in.
    void CheckPaintedText(const QWidget *w, const QString &text)
    {
        const QRect shown = w->visibleRegion().boundingRect();
        if (shown.width() < 4 || shown.height() < 6)
            return;
        std::unordered_map<QRgb, int> counts;
        const QColor back = MostPainted(WindowGrab(), InGrab(w, shown), &counts);
        const QColor ink = StandingOut(counts, back);
        if (!ink.isValid() || Contrast(ink, back) < 1.2)
            return;   // nothing drawn on it
        if (Contrast(ink, back) < MinimumContrast)
            Add(w, QStringLiteral("%1 draws %2 on %3 as painted: contrast %4:1")
                       .arg(Quoted(text), ColourName(ink), ColourName(back))
                       .arg(Contrast(ink, back), 0, 'f', 1));
    }

    // The ink among `counts` of pixels on `back`: the third pixel that stands
    // out most (one or two stray pixels are no text; the edges of a glyph are
    // softer than its ink).
    static QColor StandingOut(const std::unordered_map<QRgb, int> &counts, const QColor &back)
    {
        std::vector<std::pair<double, QRgb>> standing;
        for (const auto &[rgb, n] : counts)
            standing.push_back({Contrast(QColor::fromRgb(rgb), back), rgb});
        std::sort(standing.begin(), standing.end(), std::greater<>());
        int seen = 0;
        for (const auto &[k, rgb] : standing) {
            seen += counts.at(rgb);
            if (seen >= 3)
                return QColor::fromRgb(rgb);
        }
        return QColor();
    }

    // Cells of one view drawn in the same colours make one finding, naming
    // the first cell (and its row state) and how many more there are.
    struct CellFinding {
        QString first;
        int more = 0;
    };
    // Notes a finding under `key`: the first of its kind, or one more.
    static void Note(std::map<QString, CellFinding> &found, const QString &key, const QString &first)
    {
        if (auto it = found.find(key); it != found.end())
            ++it->second.more;
        else
            found[key].first = first;
    }

    void CellInk(std::map<QString, CellFinding> &found, const QString &text, const QColor &fg, const QColor &bg,
                 int row, int column, const QString &state, double least = MinimumContrast)
    {
        const double ratio = Contrast(fg, bg);
        if (ratio >= least)
            return;
        Note(found, ColourName(fg) + ColourName(bg),
             QStringLiteral("%1 (row %2, column %3%4) draws %5 on %6: contrast %7:1")
                 .arg(Quoted(text))
                 .arg(row)
                 .arg(column)
                 .arg(state.isEmpty() ? QString() : QStringLiteral(", ") + state, ColourName(fg), ColourName(bg))
                 .arg(ratio, 0, 'f', 1));
    }

    // The tick box of a list's entry, read from the pixels: its edge (the
    // colour most of the box's outline is painted in) against the entry's
    // ground. An empty box whose edge does not stand out looks like no box.
    void CheckTickBoxes(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        const int rows = std::min(model->rowCount(view->rootIndex()), MaxRowsRead);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, 0, view->rootIndex());
            if (!(model->flags(index) & Qt::ItemIsUserCheckable) || !index.data(Qt::CheckStateRole).isValid())
                continue;
            const QRect cell = view->visualRect(index);
            if (!view->viewport()->rect().contains(cell))
                continue;
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = cell;
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            option.text = index.data(Qt::DisplayRole).toString();
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
            const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
            if (box.width() < 6 || box.height() < 6)
                continue;
            const QImage &image = WindowGrab();
            const QRect inGrab = InGrab(view->viewport(), box);
            std::unordered_map<QRgb, int> edge;
            for (int x = inGrab.left(); x <= inGrab.right(); ++x)
                for (int y : {inGrab.top(), inGrab.bottom()})
                    if (image.rect().contains(x, y))
                        ++edge[image.pixel(x, y)];
            for (int y = inGrab.top() + 1; y < inGrab.bottom(); ++y)
                for (int x : {inGrab.left(), inGrab.right()})
                    if (image.rect().contains(x, y))
                        ++edge[image.pixel(x, y)];
            if (edge.empty())
                continue;
            const auto most = std::max_element(edge.begin(), edge.end(),
                                               [](const auto &a, const auto &b) { return a.second < b.second; });
            const QColor edgeColour = QColor::fromRgb(most->first);
            const QColor ground = MostPainted(image, InGrab(view->viewport(), cell));
            if (Contrast(edgeColour, ground) < MinimumContrast)
                Add(view, QStringLiteral("draws the tick box of %1 with its edge %2 on %3: contrast %4:1")
                              .arg(Quoted(option.text), ColourName(edgeColour), ColourName(ground))
                              .arg(Contrast(edgeColour, ground), 0, 'f', 1));
            return;
        }
    }

    void CheckCells(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        if (!model || !view->isEnabled())
            return;
        auto *inks = dynamic_cast<TCellInkSource *>(view->itemDelegate());
        const QPalette &pal = view->palette();
        const int rows = std::min(model->rowCount(view->rootIndex()), MaxRowsRead);
        const int cols = model->columnCount(view->rootIndex());
        const bool selectable = view->selectionMode() != QAbstractItemView::NoSelection;
        auto *table = qobject_cast<QTableView *>(view);
        std::map<QString, CellFinding> found;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (table && table->isColumnHidden(c))
                    continue;
                const QModelIndex index = model->index(r, c, view->rootIndex());
                if (inks) {
                    for (const TCellInk &ink : inks->CellInks(index))
                        CellInk(found, ink.text, ink.colour, ink.background, r, c, ink.state);
                    continue;
                }
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                QColor fg = pal.color(QPalette::Active, QPalette::Text);
                QColor bg = pal.color(QPalette::Active,
                                      view->alternatingRowColors() && r % 2 ? QPalette::AlternateBase : QPalette::Base);
                const QVariant f = index.data(Qt::ForegroundRole);
                if (f.canConvert<QBrush>() && f.value<QBrush>().style() != Qt::NoBrush)
                    fg = f.value<QBrush>().color();
                const QVariant b = index.data(Qt::BackgroundRole);
                if (b.canConvert<QBrush>() && b.value<QBrush>().style() != Qt::NoBrush)
                    bg = b.value<QBrush>().color();
                CellInk(found, text, fg, bg, r, c, QString());
                if (selectable)
                    CellInk(found, text, pal.color(QPalette::Active, QPalette::HighlightedText),
                            pal.color(QPalette::Active, QPalette::Highlight), r, c, QStringLiteral("selected"));
            }
        }
        for (const auto &[key, finding] : found)
            Add(view, finding.more ? finding.first + QStringLiteral(" (and %1 more cells)").arg(finding.more)
                                   : finding.first);
    }

    const QImage &WindowGrab()
    {
        if (m_grab.isNull())
            m_grab = m_window->grab().toImage();
        return m_grab;
    }

    QRect InGrab(const QWidget *w, QRect r)
    {
        const qreal ratio = WindowGrab().devicePixelRatio();
        r.moveTopLeft(w->mapTo(m_window, r.topLeft()));
        return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio),
                     qRound(r.height() * ratio));
    }

    // Each tab's caption in its colour on the tab as the style paints it.
    void CheckTabs(QTabBar *bar)
    {
        if (!bar->isEnabled())
            return;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i) || bar->tabText(i).trimmed().isEmpty())
                continue;
            const QRect tab = bar->tabRect(i).adjusted(3, 3, -3, -3);
            if (tab.isEmpty() || bar->visibleRegion().intersected(tab).isEmpty())
                continue;
            const QColor ink = bar->tabTextColor(i).isValid()
                ? bar->tabTextColor(i)
                : bar->palette().color(bar->isTabEnabled(i) ? QPalette::Active : QPalette::Disabled,
                                       bar->foregroundRole());
            const QColor under = MostPainted(WindowGrab(), InGrab(bar, tab));
            if (!under.isValid())
                continue;
            const double ratio = Contrast(ink, under);
            if (ratio < MinimumContrast)
                Add(bar, QStringLiteral("tab %1 draws %2 on %3: contrast %4:1")
                             .arg(Quoted(bar->tabText(i)), ColourName(ink), ColourName(under))
                             .arg(ratio, 0, 'f', 1));
        }
    }

    // The cells in view of a grid whose delegate paints them itself, read
    // from their pixels (the inks a delegate tells may not be what it
    // paints): each band of a cell painted in one background (a note block
    // under a line of text) against the colour that stands out most from it.
    void CheckPaintedCells(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        if (!model || !view->isEnabled())
            return;
        // The view's delegate, or one of a column's own (a progress column).
        const auto paints = [](const QAbstractItemDelegate *d) {
            return d && typeid(*d) != typeid(QStyledItemDelegate) && typeid(*d) != typeid(QItemDelegate);
        };
        bool anyPainted = paints(view->itemDelegate());
        for (int c = 0; c < model->columnCount(view->rootIndex()) && !anyPainted; ++c)
            anyPainted = paints(view->itemDelegateForColumn(c));
        if (!anyPainted)
            return;
        // The cells as the view paints them, without what stands over them
        // (an editor, a panel of the window's own, read on their own).
        QWidget *port = view->viewport();
        const qreal ratio = port->devicePixelRatioF();
        QImage image((QSizeF(port->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        port->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        auto *table = qobject_cast<QTableView *>(view);
        const int rows = std::min(model->rowCount(view->rootIndex()), MaxRowsRead);
        const int cols = model->columnCount(view->rootIndex());
        std::map<QString, CellFinding> found;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (table && (table->isColumnHidden(c) || table->isRowHidden(r)))
                    continue;
                const QModelIndex index = model->index(r, c, view->rootIndex());
                if (!paints(view->itemDelegateForIndex(index)))
                    continue;
                QRect cell = view->visualRect(index).adjusted(2, 1, -2, -1);
                // A row the view's top or bottom edge cuts shows only part
                // of its glyphs (a "1" without its foot is all soft edges):
                // its ink is read where the row shows whole.
                if (cell.top() < port->rect().top() || cell.bottom() > port->rect().bottom())
                    continue;
                // So does a column its left or right edge cuts (the last
                // column in view, its right-aligned figure half past the
                // edge): which columns stand cut depends on the rows and
                // widths of the moment.
                if (cell.left() < port->rect().left() || cell.right() > port->rect().right())
                    continue;
                cell = cell.intersected(port->rect());
                if (cell.width() < 4 || cell.height() < 6)
                    continue;
                cell = QRect(qRound(cell.x() * ratio), qRound(cell.y() * ratio), qRound(cell.width() * ratio),
                             qRound(cell.height() * ratio))
                           .intersected(image.rect());
                // A cell with no text to tell may show a mark (a status
                // mark), against the ground it stands on.
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty()) {
                    const QList<TCellMark> marks = MarksInCell(image, cell);
                    for (qsizetype k = 0; k < marks.size(); ++k)
                        m_seen.marks[Describe(view, m_window) + QStringLiteral(" (row %1, column %2) mark %3")
                                                                    .arg(r).arg(c).arg(k + 1)] = marks[k];
                    continue;
                }
                for (const QRect &band : Bands(image, cell)) {
                    ReadBand(found, image, band, text, r, c);
                    // A part of the band filled in another colour (a
                    // progress bar under the text) is read on its own.
                    // A part narrower than a glyph is a gap between glyphs
                    // (where the glyphs' ink tipped the band's rows to the
                    // other ground): its ink is the glyphs' each side of it,
                    // not the soft edges of the thin ones in it (the dots of
                    // "...").
                    for (const QRect &part : Parts(image, band))
                        ReadBand(found, image, part, text, r, c,
                                 part.width() < readability::PartWidth ? part.adjusted(-3, 0, 3, 0).intersected(band) : QRect());
                }
                ReadCutAtFillEnd(found, view, index, image, cell, text, r, c);
                // A bar along the cell (its share of the work) against the
                // ground it runs on.
                if (const TCellBar bar = BarInCell(image, cell);
                    bar.fill.isValid() && Contrast(bar.fill, bar.ground) < MinimumBarContrast)
                    Note(found, QStringLiteral("bar") + ColourName(bar.fill) + ColourName(bar.ground),
                         QStringLiteral("%1 (row %2, column %3) draws a bar of %4 on %5: contrast %6:1")
                             .arg(Quoted(text)).arg(r).arg(c)
                             .arg(ColourName(bar.fill), ColourName(bar.ground))
                             .arg(Contrast(bar.fill, bar.ground), 0, 'f', 1));
            }
        }
        for (const auto &[key, finding] : found)
            Add(view, finding.more ? finding.first + QStringLiteral(" (and %1 more cells)").arg(finding.more)
                                   : finding.first);
    }

    // The colour that stands out most from the colour most of `area` is
    // painted in (its `ground`): a glyph's ink, or none where nothing stands
    // out by 2:1.
    static QColor InkIn(const QImage &image, const QRect &area, QColor &ground)
    {
        std::unordered_map<QRgb, int> counts;
        ground = MostPainted(image, area, &counts);
        QColor ink;
        double best = 2.0;
        for (const auto &[rgb, n] : counts)
            if (const double k = Contrast(QColor::fromRgb(rgb), ground); k >= best) {
                best = k;
                ink = QColor::fromRgb(rgb);
            }
        return ink;
    }

    // A cell whose grid painter fills a part of it under the text (the
    // driver hours bar, core/GridLook.h): where a line of text runs across
    // the part's end, its glyphs there are read on both sides of the end.
    // Inks that differ (dark over the bar, light after it) cut the glyphs in
    // two colours, and the text reads as neither.
    void ReadCutAtFillEnd(std::map<QString, CellFinding> &found, QAbstractItemView *view, const QModelIndex &index,
                          const QImage &image, const QRect &cell, const QString &text, int row, int column)
    {
        const auto *look = dynamic_cast<const TGridLookDelegate *>(view->itemDelegateForIndex(index));
        if (!look || !look->groundUnderText)
            return;
        const QRect full = view->visualRect(index);
        const QRect part = look->groundUnderText(full, index).area.boundingRect().intersected(full);
        if (part.isEmpty())
            return;
        const qreal ratio = image.devicePixelRatio();
        // The three pixel columns each side of the part's end, over the
        // rows the part covers.
        const int end = qRound((part.right() + 1) * ratio);
        const int top = std::max(cell.top(), qRound(part.top() * ratio));
        const int bottom = std::min(cell.bottom(), qRound((part.bottom() + 1) * ratio) - 1);
        const int side = qRound(3 * ratio);
        const QRect over(end - side, top, side, bottom - top + 1), after(end, top, side, bottom - top + 1);
        if (!cell.contains(over) || !cell.contains(after) || over.height() < 6)
            return;
        QColor groundOver, groundAfter;
        const QColor inkOver = InkIn(image, over, groundOver), inkAfter = InkIn(image, after, groundAfter);
        if (!inkOver.isValid() || !inkAfter.isValid())
            return;
        // One ink, darker than both grounds or lighter than both, reads as
        // one text however its soft edges blend; a glyph dark on one side
        // and light on the other does not.
        const bool darkOver = Luminance(inkOver) < Luminance(groundOver);
        const bool darkAfter = Luminance(inkAfter) < Luminance(groundAfter);
        if (darkOver == darkAfter)
            return;
        Note(found, QStringLiteral("cut") + ColourName(inkOver) + ColourName(inkAfter),
             QStringLiteral("%1 (row %2, column %3) is cut in two inks where what is painted under it "
                            "ends: %4 over it, %5 after it")
                 .arg(Quoted(text))
                 .arg(row)
                 .arg(column)
                 .arg(ColourName(inkOver), ColourName(inkAfter)));
    }

    // True when what stands out of `back` in `band` stands only in its top
    // or bottom two pixel rows: the foot or the tail of a glyph of the line
    // beside it (a "Q"'s tail under a line whose feet fill a pixel row of
    // their own, which ends that line's band), no text of the band's own.
    static bool InkOnlyAtEdges(const QImage &image, const QRect &band, const QColor &back)
    {
        const QRect r = band.intersected(image.rect());
        for (int y = r.top() + 2; y <= r.bottom() - 2; ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (Contrast(image.pixelColor(x, y), back) >= 1.2)
                    return false;
        return true;
    }

    // `inkArea` (when set): where the ink is looked for, around the band
    // whose colour is the ground.
    void ReadBand(std::map<QString, CellFinding> &found, const QImage &image, const QRect &band, const QString &text,
                  int row, int column, const QRect &inkArea = QRect())
    {
        if (band.height() < 6)
            return;   // a rule or an edge, no line of text
        std::unordered_map<QRgb, int> counts;
        const QColor back = MostPainted(image, band, &counts);
        if (inkArea.isValid()) {
            counts.clear();
            (void)MostPainted(image, inkArea, &counts);
        } else if (InkOnlyAtEdges(image, band, back)) {
            return;
        }
        // The ink: the third pixel that stands out most (one or two stray
        // pixels are no text; the edges of a glyph are softer than its ink).
        std::vector<std::pair<double, QRgb>> standing;
        for (const auto &[rgb, n] : counts)
            standing.push_back({Contrast(QColor::fromRgb(rgb), back), rgb});
        std::sort(standing.begin(), standing.end(), std::greater<>());
        QColor ink;
        double best = 0;
        int seen = 0;
        for (const auto &[k, rgb] : standing) {
            seen += counts[rgb];
            if (seen >= 3) {
                best = k;
                ink = QColor::fromRgb(rgb);
                break;
            }
        }
        if (!ink.isValid() || best < 1.2)
            return;   // nothing drawn on it
        CellInk(found, text, ink, back, row, column, QStringLiteral("painted"));
        // On a strong colour (a late row's red) a thin glyph's soft edges
        // blend into the ground and the text reads well under its colour's
        // contrast: it is drawn on the side, lighter or darker than the
        // ground, that reads better, where that side gives small text its
        // contrast (white on a pure red reads at 4:1, black at 5.3:1).
        const QColor hsv = back.toHsv();
        if (hsv.hsvSaturationF() <= 0.6 || hsv.valueF() <= 0.6 || Contrast(ink, back) >= StrongGroundContrast)
            return;
        const QColor black(Qt::black), white(Qt::white);
        const bool darkReadsBetter = Contrast(back, black) >= Contrast(back, white);
        const bool inkDarker = Luminance(ink) < Luminance(back);
        if (darkReadsBetter != inkDarker
            && Contrast(back, darkReadsBetter ? black : white) >= StrongGroundContrast)
            CellInk(found, text, ink, back, row, column,
                    darkReadsBetter ? QStringLiteral("painted light on a strong colour that dark text reads on")
                                    : QStringLiteral("painted dark on a strong colour that light text reads on"),
                    StrongGroundContrast);
    }

    // ---- light grounds in the dark theme ----

    // What scrolls in `area` as it is painted, what stands in it included
    // (a scroll box's buttons), or only the cells of an item view.
    static QImage PaintedViewport(QAbstractScrollArea *area, bool withChildren)
    {
        QWidget *port = area->viewport();
        const qreal ratio = port->devicePixelRatioF();
        QImage image((QSizeF(port->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        port->render(&image, QPoint(), QRegion(),
                     withChildren ? QWidget::DrawWindowBackground | QWidget::DrawChildren
                                  : QWidget::DrawWindowBackground);
        return image;
    }

    // In the dark theme, a grid, list, text view or scroll box whose cells or
    // ground are painted in a light paper colour did not take the theme.
    // Each cell of an item view is read (a row in a colour that tells a
    // state is no paper colour and passes), then the view's ground.
    void CheckStaysLight(QAbstractScrollArea *area)
    {
        if (!area->viewport() || !area->viewport()->isVisible() || area->viewport()->size().isEmpty())
            return;
        auto *view = qobject_cast<QAbstractItemView *>(area);
        std::map<QString, CellFinding> found;
        if (view && view->model()) {
            const QImage image = PaintedViewport(area, false);
            const qreal ratio = image.devicePixelRatio();
            QAbstractItemModel *model = view->model();
            auto *table = qobject_cast<QTableView *>(view);
            const int rows = std::min(model->rowCount(view->rootIndex()), MaxRowsRead);
            const int cols = model->columnCount(view->rootIndex());
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    if (table && (table->isColumnHidden(c) || table->isRowHidden(r)))
                        continue;
                    const QModelIndex index = model->index(r, c, view->rootIndex());
                    const QRect cell = view->visualRect(index).adjusted(1, 1, -1, -1).intersected(
                        view->viewport()->rect());
                    if (cell.width() < 4 || cell.height() < 4)
                        continue;
                    const QColor back = MostPainted(
                        image, QRect(qRound(cell.x() * ratio), qRound(cell.y() * ratio),
                                     qRound(cell.width() * ratio), qRound(cell.height() * ratio)));
                    if (!back.isValid() || !LightPaper(back))
                        continue;
                    const QString key = ColourName(back);
                    if (found.count(key)) {
                        ++found[key].more;
                        continue;
                    }
                    found[key].first = QStringLiteral("%1 (row %2, column %3) is painted on %4, a light ground in "
                                                      "the dark theme")
                                           .arg(Quoted(index.data(Qt::DisplayRole).toString()))
                                           .arg(r)
                                           .arg(c)
                                           .arg(key);
                }
        }
        for (const auto &[key, finding] : found)
            Add(area, finding.more ? finding.first + QStringLiteral(" (and %1 more cells)").arg(finding.more)
                                   : finding.first);
        if (!found.empty())
            return;
        const QImage whole = PaintedViewport(area, !view);
        const QColor ground = MostPainted(whole, whole.rect());
        if (ground.isValid() && LightPaper(ground))
            Add(area, QStringLiteral("%1 is painted on %2 over most of it, a light ground in the dark theme")
                          .arg(Quoted(TextOf(area)), ColourName(ground)));
    }

    // In the dark theme, a panel (a frame, a group box, a plain or own
    // widget) that fills its ground in a light, pale colour did not take the
    // theme: read from the window as painted. A strong colour tells a state.
    void CheckPanelStaysLight(QWidget *w)
    {
        if (w->isWindow() || !FillsBackground(w) || qobject_cast<QAbstractScrollArea *>(w)
            || qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QTabBar *>(w)
            || qobject_cast<QHeaderView *>(w) || w->objectName() == QLatin1String("qt_scrollarea_viewport"))
            return;
        // What a scroll box holds is read with the scroll box; a panel laid
        // over a grid's rows (a row's details) is read as a panel.
        if (QWidget *port = w->parentWidget(); port && port->objectName() == QLatin1String("qt_scrollarea_viewport")
            && qobject_cast<QScrollArea *>(port->parentWidget()))
            return;
        const char *cls = w->metaObject()->className();
        const bool panel = qobject_cast<QGroupBox *>(w) || qstrcmp(cls, "QFrame") == 0 || qstrcmp(cls, "QWidget") == 0
            || cls[0] != 'Q';
        const QRect shown = w->visibleRegion().boundingRect();
        if (!panel || shown.width() < 24 || shown.height() < 24)
            return;
        // Its own ground: what shows of it between the widgets it holds.
        QRegion own = w->visibleRegion();
        for (QObject *o : w->children())
            if (auto *child = qobject_cast<QWidget *>(o); child && child->isVisible() && !child->isWindow())
                own -= child->geometry();
        std::unordered_map<QRgb, int> counts;
        QColor ground;
        for (const QRect &r : own)
            ground = MostPainted(WindowGrab(), InGrab(w, r), &counts);
        if (!ground.isValid() || Luminance(ground) < 0.45 || ground.toHsv().hsvSaturationF() > 0.45)
            return;
        Add(w, QStringLiteral("panel is painted on %1 over most of it, a light ground in the dark theme")
                   .arg(ColourName(ground)));
    }

    // In the dark theme, an input box (a line edit, a spin box) whose inside
    // is painted in a light, pale colour did not take the theme: read from
    // the window as painted (a style sheet's white is in no palette). A
    // strong colour tells a state (a required field's yellow).
    void CheckInputStaysLight(QWidget *w)
    {
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w))
            return;
        if (qobject_cast<QLineEdit *>(w) && qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            return;   // the spin box's own editor, read with the spin box
        const QRect inside = w->visibleRegion().boundingRect().intersected(w->rect().adjusted(2, 2, -2, -2));
        const QColor ground = InputGround(WindowGrab(), InGrab(w, inside));
        if (PaleLight(ground))
            Add(w, QStringLiteral("%1 is an input box painted on %2, a light ground in the dark theme")
                       .arg(Quoted(TextOf(w)), ColourName(ground)));
    }

    // A progress bar's chunk (its value) against its groove (the rest), as
    // painted; in the dark theme a groove painted light did not take the
    // theme.
    void CheckProgressBar(QProgressBar *bar)
    {
        const TProgressFill fill = ProgressFillOf(bar);
        if (!fill.chunk.isValid() || !fill.groove.isValid())
            return;
        if (m_dark && PaleLight(fill.groove))
            Add(bar, QStringLiteral("progress bar has its groove painted on %1, a light ground in the dark theme")
                         .arg(ColourName(fill.groove)));
        else if (Contrast(fill.chunk, fill.groove) < MinimumBarContrast)
            Add(bar, QStringLiteral("progress bar shows its chunk %1 on its groove %2: contrast %3:1")
                         .arg(ColourName(fill.chunk), ColourName(fill.groove))
                         .arg(Contrast(fill.chunk, fill.groove), 0, 'f', 1));
    }

    // A browser's page (the job details page), read from the window as
    // painted: in the dark theme a page painted mostly in a light paper
    // colour did not take the theme.
    void CheckPageStaysLight(QWidget *browser)
    {
        // What it shows until a page is drawn, each time one is loaded: a
        // light ground flashes white on the dark window.
        const QColor before = PageGround(browser);
        if (!before.isValid() || LightPaper(before))
            Add(browser, QStringLiteral("shows %1 until its page is drawn, a light ground in the dark theme")
                             .arg(before.isValid() ? ColourName(before) : QStringLiteral("the browser's white")));
        const QColor ground = MostPainted(WindowGrab(), InGrab(browser, browser->rect()));
        if (ground.isValid() && LightPaper(ground))
            Add(browser, QStringLiteral("page is painted on %1 over most of it, a light ground in the dark theme")
                             .arg(ColourName(ground)));
    }

    // ---- what the application draws in its own colours ----

    // In the dark theme, a scroll bar of a grid, list or scroll box painted
    // in a light, pale colour did not take the theme: read as painted.
    void CheckScrollBars(QAbstractScrollArea *area)
    {
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            if (!bar || !bar->isVisible() || bar->width() < 8 || bar->height() < 8 || bar->visibleRegion().isEmpty())
                continue;
            const QImage image = bar->grab().toImage();
            const QColor ground = MostPainted(image, image.rect());
            if (PaleLight(ground))
                Add(area, QStringLiteral("%1 scroll bar is painted on %2 over most of it, a light ground in the "
                                         "dark theme")
                              .arg(bar->orientation() == Qt::Vertical ? QStringLiteral("its") : QStringLiteral("its side"),
                                   ColourName(ground)));
        }
    }

    // The window's menus (a menu bar's, a button's, a list's right-click
    // menu it keeps), each read as it opens: every entry's text against the
    // ground it is painted on, and in the dark theme a menu painted in a
    // light, pale colour.
    void CheckMenus()
    {
        for (QMenu *menu : m_window->findChildren<QMenu *>()) {
            bool any = false;
            for (QAction *a : menu->actions())
                any = any || (a->isVisible() && !a->isSeparator() && !a->text().trimmed().isEmpty());
            if (!any)
                continue;
            menu->ensurePolished();
            menu->resize(menu->sizeHint());
            const QImage image = menu->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            const QColor ground = MostPainted(image, image.rect());
            const QString name = QStringLiteral("menu %1").arg(Quoted(menu->title().isEmpty() ? menu->objectName()
                                                                                               : menu->title()));
            if (m_dark && PaleLight(ground)) {
                Add(menu, QStringLiteral("%1 is painted on %2 over most of it, a light ground in the dark theme")
                              .arg(name, ColourName(ground)));
                continue;
            }
            for (QAction *a : menu->actions()) {
                if (!a->isVisible() || a->isSeparator() || !a->isEnabled() || a->text().trimmed().isEmpty())
                    continue;
                const QRect r = menu->actionGeometry(a);
                const QRect cell = QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio),
                                         qRound(r.height() * ratio))
                                       .intersected(image.rect());
                if (cell.width() < 8 || cell.height() < 6)
                    continue;
                std::unordered_map<QRgb, int> counts;
                const QColor back = MostPainted(image, cell, &counts);
                const QColor ink = StandingOut(counts, back);
                if (ink.isValid() && Contrast(ink, back) < MinimumContrast) {
                    Add(menu, QStringLiteral("%1 shows %2 in %3 on %4: contrast %5:1")
                                  .arg(name, Quoted(StripMnemonic(a->text())), ColourName(ink), ColourName(back))
                                  .arg(Contrast(ink, back), 0, 'f', 1));
                    break;
                }
            }
        }
    }

    // The tool tips of the window's controls, in the colours every tip
    // shows in: their text on their ground, and in the dark theme a light,
    // pale ground.
    void CheckToolTips()
    {
        const QWidget *tipped = nullptr;
        for (QWidget *w : m_window->findChildren<QWidget *>())
            if (w->isVisible() && !w->toolTip().trimmed().isEmpty()) {
                tipped = w;
                break;
            }
        if (!tipped)
            return;
        const QPalette tips = QToolTip::palette();
        const QColor ground = tips.color(QPalette::Inactive, QPalette::ToolTipBase);
        const QColor ink = tips.color(QPalette::Inactive, QPalette::ToolTipText);
        if (m_dark && PaleLight(ground))
            Add(tipped, QStringLiteral("shows its tool tip %1 on %2, a light ground in the dark theme")
                            .arg(Quoted(tipped->toolTip()), ColourName(ground)));
        else if (Contrast(ink, ground) < MinimumContrast)
            Add(tipped, QStringLiteral("shows its tool tip %1 in %2 on %3: contrast %4:1")
                            .arg(Quoted(tipped->toolTip()), ColourName(ink), ColourName(ground))
                            .arg(Contrast(ink, ground), 0, 'f', 1));
    }

    // ---- status lights ----

    // The light of an icon: the colour most of its lit pixels (opaque, not
    // its dark outline) are painted in, and how bright they are on average.
    static TStatusLight LightOf(const QIcon &icon)
    {
        TStatusLight light;
        if (icon.isNull())
            return light;
        const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        std::unordered_map<QRgb, int> counts;
        double sum = 0;
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 200 || c.value() < 40)
                    continue;
                ++counts[c.rgb()];
                sum += c.valueF();
                ++lit;
            }
        if (lit == 0)
            return light;
        light.brightness = sum / lit;
        int most = -1;
        for (const auto &[rgb, n] : counts)
            if (n > most) {
                most = n;
                light.colour = QColor::fromRgb(rgb);
            }
        return light;
    }

    void ReadLight(const QString &where, const QIcon &icon)
    {
        const TStatusLight light = LightOf(icon);
        if (light.colour.isValid())
            m_seen.lights[where] = light;
    }

    // The icons of an item view's cells in view (the driver list's lights).
    void ReadLights(QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        const QRect port = view->viewport()->rect();
        const int rows = std::min(model->rowCount(view->rootIndex()), MaxRowsRead);
        const int cols = model->columnCount(view->rootIndex());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const QModelIndex index = model->index(r, c, view->rootIndex());
                if (!view->visualRect(index).intersects(port))
                    continue;
                const QVariant d = index.data(Qt::DecorationRole);
                QIcon icon;
                if (d.canConvert<QIcon>())
                    icon = d.value<QIcon>();
                else if (d.canConvert<QPixmap>())
                    icon = QIcon(d.value<QPixmap>());
                if (!icon.isNull())
                    ReadLight(Describe(view, m_window) + QStringLiteral(" (row %1, column %2)").arg(r).arg(c),
                              icon);
            }
    }

    QWidget *m_window;
    const bool m_dark = CurrentTheme == 0;
    QStringList m_findings;
    QImage m_grab;   // the window as painted, read where a parent paints its own background

public:
    // The status lights and cells' marks seen, compared between the themes.
    TThemeSeen m_seen;
};

// The findings of the dark theme's lights and marks against Classic's.
QStringList DimmedInDark(const TThemeSeen &classic, const TThemeSeen &dark)
{
    QStringList findings;
    for (const QString &line : DimmedInTheDarkTheme(classic, dark))
        if (!IsKnown(line))
            findings << line;
    return findings;
}

} // namespace

namespace {

class TShownSizes : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                w->setProperty(ShownSizeProperty, w->size());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void WatchShownSizes()
{
    static QPointer<TShownSizes> watcher;
    if (watcher || !qApp)
        return;
    watcher = new TShownSizes(qApp);
    qApp->installEventFilter(watcher);
}

QStringList ReadabilityFindings(QWidget *window)
{
    if (!window)
        return {QStringLiteral("no window to check")};
    return Checker(window).Run();
}

QStringList ReadabilityFindingsInBothThemes(QWidget *window, const std::function<void(const QString &)> &shown)
{
    if (!window)
        return {QStringLiteral("no window to check")};
    const int before = CurrentTheme;
    QStringList findings;
    TThemeSeen classicSeen;
    const struct {
        int theme;
        const char *label;
    } themes[] = {{1, "classic"}, {0, "dark"}};
    for (const auto &t : themes) {
        UseThemeEverywhere(t.theme);
        const QString label = QString::fromLatin1(t.label);
        if (shown)
            shown(label);
        Checker checker(window);
        QStringList found = checker.Run();
        if (t.theme == 1)
            classicSeen = checker.m_seen;
        else
            found << DimmedInDark(classicSeen, checker.m_seen);
        for (const QString &f : found)
            findings << QStringLiteral("[%1]: %2").arg(label, f);
    }
    UseThemeEverywhere(before);
    return findings;
}

QStringList ReadabilityFindingsAsOpened(const std::function<QWidget *(const QString &)> &open,
                                       const std::function<void(QWidget *)> &close, const QString &grabPath)
{
    const int before = CurrentTheme;
    QStringList findings;
    TThemeSeen classicSeen;
    const struct {
        int theme;
        const char *label;
    } themes[] = {{1, "classic"}, {0, "dark"}};
    for (const auto &t : themes) {
        UseThemeEverywhere(t.theme);
        const QString label = QString::fromLatin1(t.label);
        QWidget *window = open(label);
        if (!window || !window->isVisible()) {
            findings << QStringLiteral("[%1]: no window shown to check").arg(label);
            if (window && close)
                close(window);
            continue;
        }
        QTest::qWait(50);
        if (!grabPath.isEmpty()) {
            QDir().mkpath(QFileInfo(grabPath).path());
            window->grab().save(grabPath.arg(label));
        }
        Checker checker(window);
        QStringList found = checker.Run();
        if (t.theme == 1)
            classicSeen = checker.m_seen;
        else
            found << DimmedInDark(classicSeen, checker.m_seen);
        for (const QString &f : found)
            findings << QStringLiteral("[%1]: %2").arg(label, f);
        if (close)
            close(window);
        QCoreApplication::processEvents();
    }
    UseThemeEverywhere(before);
    return findings;
}

void CheckReadableAsOpened(const QString &name, const std::function<QWidget *(const QString &)> &open,
                           const std::function<void(QWidget *)> &close, const QString &grabDir)
{
    const QString path = grabDir.isEmpty() ? QString() : grabDir + QStringLiteral("/") + name + QStringLiteral("-%1.png");
    for (const QString &finding : ReadabilityFindingsAsOpened(open, close, path))
        ADD_FAILURE() << name.toStdString() << " " << finding.toStdString();
}

void CheckReadableInBothThemes(QWidget *window, const QString &name, const QString &grabDir)
{
    ASSERT_TRUE(window) << name.toStdString();
    ASSERT_TRUE(window->isVisible()) << name.toStdString() << ": the check reads a shown window";
    const QStringList findings = ReadabilityFindingsInBothThemes(window, [&](const QString &label) {
        if (!grabDir.isEmpty()) {
            QDir().mkpath(grabDir);
            window->grab().save(grabDir + QStringLiteral("/%1-%2.png").arg(name, label));
        }
    });
    for (const QString &finding : findings)
        ADD_FAILURE() << name.toStdString() << " " << finding.toStdString();
}

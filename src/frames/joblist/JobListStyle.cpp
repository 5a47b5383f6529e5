/*
 * Turns a cell's style and its row's state into pixels. The painter reads the row's state, has
 * resolve give a style for it, lets CellColours settle the two colours, then draws background,
 * balls, icons and either buttons or text. Inks takes the same path without painting, so that the
 * colours it reports match the drawn ones. ReadableText, resting on ContrastRatio, picks a legible
 * ink for cells, group rows and the row toolbar. The other helpers build the address, service and
 * export texts and the marks that go into a style or a sheet.
 */
#include "frames/joblist/JobListStyle.h"
#include "core/GridLook.h"
#include "core/ShapedText.h"
#include "core/Themes.h"

#include "core/Money.h"
#include "core/Preferences.h"
#include "platform/Colour.h"
#include "platform/SheetWriter.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QToolButton>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Pixels between a cell's left edge and its text. WidthForTextBesideRight adds the same amount, so
// a measured column still fits what is drawn.
constexpr int TextOffset = 4;

// The view's font in the weight and slant a cell asks for, made once per
// font rather than once a cell (a font set on the view afresh is another).
// Only the main thread paints.
const QFont &CellFont(const QFont &base, bool bold, bool italic)
{
    // The copy of the base font keeps its shared data alive, so isCopyOf cannot match a later font
    // that happens to reuse a freed one's memory.
    struct TVariants {
        QFont base;
        std::array<QFont, 4> fonts;
    };
    static std::vector<TVariants> made;
    // Bold counts 2 and italic 1, so bold italic is entry 3; the loop that fills the fonts below
    // must keep this numbering.
    const size_t which = (bold ? 2 : 0) + (italic ? 1 : 0);
    for (const TVariants &v : made)
        if (v.base.isCopyOf(base))
            return v.fonts[which];
    // The store is emptied at eight fonts, which bounds its size; a font still in use is simply
    // made again.
    if (made.size() >= 8)
        made.clear();
    TVariants v{base, {}};
    for (size_t k = 0; k < v.fonts.size(); ++k) {
        QFont f = base;
        f.setBold(k >= 2);
        f.setItalic(k % 2 == 1);
        v.fonts[k] = f;
    }
    // The reference handed back points into this vector: the next call may clear it or move its
    // entries, so a caller must be done with the font by then.
    made.push_back(std::move(v));
    return made.back().fonts[which];
}

void DrawIcon(QPainter *p, TCellIcon icon, const QPoint &topLeft)
{
    // Both sides are 16 pixels, so right() and bottom() lie 15 past the top left corner; the
    // insets below count from there.
    const QRect r(topLeft, QSize(16, 16));
    // Pen, brush and antialiasing are put back at the end, so an icon leaves the cell's later
    // drawing as it was.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case TCellIcon::Notes:  // a page of text lines
        p->setPen(Qt::darkGray);
        p->setBrush(Qt::white);
        p->drawRect(r.adjusted(2, 1, -3, -1));
        // With the top at 0 the bottom is 15, so lines fall at 4, 7 and 10.
        for (int y = r.top() + 4; y < r.bottom() - 2; y += 3)
            p->drawLine(r.left() + 4, y, r.right() - 5, y);
        break;
    case TCellIcon::Map:  // a globe under a magnifying glass
        p->setPen(QColor(0, 90, 160));
        p->setBrush(QColor(120, 190, 240));
        p->drawEllipse(r.adjusted(1, 1, -5, -5));
        p->setPen(QPen(Qt::black, 2));
        p->drawLine(r.right() - 5, r.bottom() - 5, r.right() - 1, r.bottom() - 1);
        break;
    case TCellIcon::Project:  // a folder
        p->setPen(QColor(150, 110, 0));
        p->setBrush(QColor(250, 210, 90));
        p->drawRect(r.adjusted(1, 4, -2, -2));
        p->drawRect(QRect(r.left() + 1, r.top() + 2, 6, 2));
        break;
    case TCellIcon::DangerousGoods: {  // a yellow warning triangle
        QPainterPath t;
        t.moveTo(r.center().x(), r.top() + 1);
        t.lineTo(r.right() - 1, r.bottom() - 1);
        t.lineTo(r.left() + 1, r.bottom() - 1);
        t.closeSubpath();
        p->setPen(Qt::black);
        p->setBrush(QColor(255, 220, 0));
        p->drawPath(t);
        p->drawLine(r.center().x(), r.top() + 6, r.center().x(), r.bottom() - 5);
        break;
    }
    }
    p->restore();
}

QColor BallColour(TContactBall b)
{
    switch (b) {
    case TContactBall::Green: return QColor(0, 170, 0);
    case TContactBall::Blue: return QColor(0, 80, 230);
    case TContactBall::Red: return QColor(220, 0, 0);
    case TContactBall::Yellow: return QColor(240, 220, 0);
    case TContactBall::None: break;
    }
    // No ball gives an invalid colour, which the painter takes as a box to leave empty.
    return {};
}

}  // namespace

TCellStyle GridCellStyle(const QColor &background, const QColor &text)
{
    TCellStyle st;
    st.background = background;
    st.foreground = text;
    return st;
}

// An invalid result lets CellColours fall back to the grid's own colour, where converting clNone
// or clDefault would give a colour to paint.
QColor OptionalColour(TColor windowsColour)
{
    if (!HasColourValue(windowsColour))
        return {};
    return ColorToQColor(windowsColour);
}

bool HasColourValue(TColor windowsColour)
{
    return windowsColour != clNone && windowsColour != clDefault;
}

int SuggestedButtonWidth(int detailSize)
{
    // Whole-number steps, each cutting off its fraction: size 9 gives 100 and then 32; size 10
    // gives 111 and then 35.
    return ((detailSize * 100) / 9) * 3200 / 10000;
}

std::array<QRect, 3> SuggestedButtonRects(int left, int top, int rowHeight, int width, bool expanded)
{
    // QRect's corner points are inclusive, hence the -1 in make. For left 0, top 0, row height 18
    // and width 32 the closed row's buttons span x 1 to 32, 35 to 67 and 70 to 102, y 1 to 15: the
    // last two are a pixel wider than the first, with two pixels between neighbours. An expanded
    // row's buttons are one pixel taller.
    const int bottom = top + rowHeight - (expanded ? 1 : 2);
    auto make = [&](int l, int r) { return QRect(QPoint(l, top + 1), QPoint(r - 1, bottom - 1)); };
    return {make(left + 1, left + 1 + width), make(left + width + 3, left + 2 * width + 4),
            make(left + 2 * width + 6, left + 3 * width + 7)};
}

// Any cell of a group row paints the whole band and caption again, so the row looks whole
// whichever of its cells is repainted. The style's background must be valid by now; the painter
// fills it in from the grid.
void PaintGroupCell(QPainter *p, const QRect &cell, int gridWidth, const QFont &font, const TGroupStyle &style,
                    const QString &caption, int count, const QColor &rule)
{
    p->save();
    const QRect band(0, cell.top(), gridWidth, cell.height());
    // The band is wider than the cell, so the clip to the cell has to go; restore brings it back.
    p->setClipping(false);
    p->fillRect(band, style.background);
    QFont f = font;
    f.setBold(true);
    f.setItalic(false);
    p->setFont(f);
    p->setPen(ReadableText(style.background, style.text));
    const QRect tr = band.adjusted(TextOffset, 0, 0, 0);
    // A negative count means none is shown: "North" with 3 reads "North  (3)", with -1 just
    // "North".
    const QString text =
        count < 0 ? caption : caption + QStringLiteral("  (") + QString::number(count) + QLatin1Char(')');
    DrawTextLine(p, tr, Qt::AlignVCenter | Qt::AlignLeft, text);
    p->setPen(rule);
    // The rule runs from the grid's left only to this cell's right edge, since the cells further
    // right draw their own longer one.
    p->drawLine(4, cell.bottom() - 3, cell.right() - 1, cell.bottom() - 3);
    p->restore();
}

TRowState TJobListPainter::StateOf(int viewRow) const
{
    TRowState s;
    s.viewRow = viewRow;
    if (view) {
        // The chosen row is the view's current index, not its selection model's selected rows.
        s.selected = view->currentIndex().isValid() && view->currentIndex().row() == viewRow;
        s.active = view->hasFocus();
        // Only the exact expanded height counts as open; a row of another height is drawn as a
        // closed one.
        s.expanded = view->rowHeight(viewRow) == ExpandedRowHeight;
    }
    // This tells whether a toolbar shows at all, not whether it is over this row; CellColours
    // therefore looks at it together with selected.
    s.toolbar = toolbarShown && toolbarShown();
    return s;
}

void TJobListPainter::CellColours(const TCellStyle &st, const TRowState &state, const QColor &grid,
                                  const QColor &gridText, QColor &bg, QColor &fg) const
{
    // A row rule's white or cream is the Classic list's own: Dark Mode shows
    // its list colour there; a colour that tells a state stays.
    bg = st.background.isValid() ? ThemeListColour(st.background, ThemeTagGrid) : grid;
    // An invalid colour in the style means it asks for none, and the grid's text colour stands in.
    fg = st.foreground.isValid() ? st.foreground : gridText;
    if (state.expanded) {
        // One band colour across the row; the selected row in the selection colour.
        const bool sel = state.selected && state.active;
        // An open row drops the background its style asked for. It drops the text colour too,
        // unless it is selected in a focused list: then the style's ink stays on the selection
        // colour.
        bg = sel ? selectedColour : grid;
        if (!sel)
            fg = gridText;
    } else if (state.selected && state.toolbar) {
        // A closed row takes the selection colour only while the toolbar shows, focused or not;
        // otherwise it keeps its own background.
        bg = selectedColour;
    }
    // Anti-aliased glyphs read lighter than their colour: a pair that only
    // just stands out takes a shade of its ink that does.
    fg = LegibleVariant(bg, ReadableText(bg, fg));
}

// Lists the text, ink and background of a cell for the states its row can take, using the same
// resolve and CellColours as the painting. A change to how colours are chosen belongs in
// CellColours, so that both follow it.
QList<TCellInk> TJobListPainter::Inks(const QModelIndex &index) const
{
    QList<TCellInk> inks;
    if (!rows || !model)
        return inks;
    const SJob *row = model->RowAt(index.row());
    // An index without a row behind it has nothing to report.
    if (!row)
        return inks;
    const QColor grid = view ? view->palette().color(QPalette::Base) : Qt::white;
    const QColor gridText = view ? view->palette().color(QPalette::Text) : Qt::black;
    if (row->group) {
        // The fallbacks to the grid's colours match those the painting makes before it calls
        // PaintGroupCell.
        TGroupStyle g = groupStyle ? groupStyle() : TGroupStyle{};
        const QColor band = g.background.isValid() ? g.background : grid;
        inks.append({row->caption, ReadableText(band, g.text.isValid() ? g.text : gridText), band,
                     QStringLiteral("group")});
        return inks;
    }
    if (!resolve)
        return inks;
    const TListJob *job = row->JobOf();
    const int id = model->ColumnId(index.column());
    // Every state the row can be drawn in, whatever it is now.
    struct Variant {
        const char *name;
        bool selected, active, expanded, toolbar;
    };
    // "selected" also sets active, because an open row takes the selection colour only when both
    // hold.
    static const Variant variants[] = {{"plain", false, false, false, false},
                                       {"selected", true, true, false, false},
                                       {"selected with the row toolbar", true, true, false, true},
                                       {"opened", false, false, true, false},
                                       {"opened and selected", true, true, true, false}};
    for (const Variant &v : variants) {
        TRowState state;
        state.viewRow = index.row();
        state.selected = v.selected;
        state.active = v.active;
        state.expanded = v.expanded;
        state.toolbar = v.toolbar;
        // The style is asked for again in each state, since text as well as colours may depend on
        // it.
        const TCellStyle st = resolve(job, id, state);
        QColor bg, fg;
        CellColours(st, state, grid, gridText, bg, fg);
        // A cell of blanks alone has no ink to judge; a right-hand text counts as soon as it is
        // not empty.
        if (!st.text.trimmed().isEmpty() || !st.rightText.isEmpty())
            inks.append({st.text + st.rightText, fg, bg, QString::fromLatin1(v.name)});
    }
    return inks;
}

void TJobListPainter::operator()(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The model gives the row and the row list gives the group's count, so without either there is
    // nothing to draw.
    if (!rows || !model)
        return;
    p->save();
    const QRect rc = option.rect;
    const int r = index.row();
    const SJob *row = model->RowAt(r);
    const QFont base = view ? view->font() : option.font;
    // The height of one closed line, which places the first line and the buttons even when the row
    // itself is taller.
    const int lineH = defaultRowHeight ? defaultRowHeight() : 18;
    const QColor grid = view ? view->palette().color(QPalette::Base) : Qt::white;
    const QColor gridText = view ? view->palette().color(QPalette::Text) : Qt::black;
    const int gridWidth = view ? view->viewport()->width() : rc.right();
    if (row && row->group) {
        TGroupStyle g = groupStyle ? groupStyle() : TGroupStyle{};
        if (!g.background.isValid())
            g.background = grid;
        if (!g.text.isValid())
            g.text = gridText;
        // A count of -1 makes PaintGroupCell leave the number out.
        PaintGroupCell(p, rc, gridWidth, base, g, row->caption, groupCountShown ? GroupCount(*rows, r) : -1,
                       groupRule.isValid() ? groupRule : QColor(Qt::black));
        // An early return has to undo the save above, or the painter's state would leak into the
        // next cell.
        p->restore();
        return;
    }
    const TListJob *job = row ? row->JobOf() : nullptr;
    const int id = model->ColumnId(index.column());
    const TRowState state = StateOf(r);
    // Without a row or a resolver the style is empty, and the cell still gets its background.
    TCellStyle st = resolve && row ? resolve(job, id, state) : TCellStyle{};
    QColor bg, fg;
    CellColours(st, state, grid, gridText, bg, fg);
    // Column 0 alone lays the band: a later column doing so would wipe out the cells already drawn
    // to its left.
    if (state.expanded && index.column() == 0) {
        // The expanded row is one band across the whole grid.
        p->setClipping(false);
        p->fillRect(QRect(0, rc.top(), gridWidth, rc.height() + 1), bg);
    }
    // One pixel more to the right and below, over the place of the grid lines.
    p->fillRect(rc.adjusted(0, 0, 1, 1), bg);
    // Contact balls: four fixed boxes from the grid's left edge.
    for (int k = 0; k < 4; ++k) {
        const QColor c = BallColour(st.balls[size_t(k)]);
        if (!c.isValid())
            continue;
        // The boxes start at 1, 16, 32 and 48, counted from the grid's edge and not from the
        // cell's.
        const int x0 = 1 + 16 * k - (k ? 1 : 0);
        const int h = rc.height() - 4;
        // A ball is at most 15 across and is centred in the height: an 18 pixel row gives 14 from
        // 2 below the top, a 60 pixel row gives 15 from 22 below it.
        const int d = std::min(15, h);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(ThemeMarkColour(c, bg));
        p->drawEllipse(QRect(x0 + (15 - d) / 2, rc.top() + 2 + (h - d) / 2, d, d));
    }
    // The first icon stands nearest the right edge and the next ones go leftwards in steps of 24:
    // 16 for the icon and 8 free. In a cell from 0 to 99 they start at 76, then 52.
    int ix = rc.right() + 1 - 24;
    for (TCellIcon icon : st.icons) {
        DrawIcon(p, icon, QPoint(ix, rc.top()));
        ix -= 24;
    }
    if (!st.buttons.empty()) {
        // The line height is passed, not the cell's, so in an open row the buttons stay on its
        // first line.
        const auto rects = SuggestedButtonRects(rc.left(), rc.top(), lineH, st.buttonWidth, state.expanded);
        // The rectangles are recorded for the open row alone. They are emptied first, so a button
        // not drawn this time keeps no old place.
        if (state.expanded && buttons)
            buttons->fill(QRect());
        QFont bf = base;
        // The floor of 1 is there because QFont takes no point size of zero or less.
        if (!state.expanded)
            bf.setPointSizeF(std::max(1.0, bf.pointSizeF() - 1));
        p->setFont(bf);
        for (size_t k = 0; k < 3 && k < st.buttons.size(); ++k) {
            // A suggestion of zero or less leaves its place blank; the others do not move up.
            if (st.buttons[k] <= 0)
                continue;
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(QApplication::palette().color(QPalette::Dark));
            p->drawRoundedRect(rects[k].translated(1, 1), 3, 3);
            p->setBrush(state.expanded ? QColor(117, 254, 114) : QColor(177, 254, 175));
            p->drawRoundedRect(rects[k], 3, 3);
            p->setPen(Qt::black);
            DrawTextLine(p, rects[k], Qt::AlignCenter, QString::number(st.buttons[k]));
            if (state.expanded && buttons)
                (*buttons)[k] = rects[k];
        }
        // A cell with buttons ends here and draws none of its texts.
        p->restore();
        return;
    }
    // The painter takes the grid's font already: a cell in it sets none.
    const QFont &font = CellFont(base, st.bold, st.italic);
    if (!(p->font() == font))
        p->setFont(font);
    p->setPen(fg);
    // In an open row the main text is centred in the first line's height, not in the whole cell,
    // which leaves the rest for the lines below.
    const QRect first(rc.left() + TextOffset, rc.top(), rc.width() - TextOffset, state.expanded ? lineH : rc.height());
    DrawTextBesideRight(p, first, Qt::AlignVCenter, st.text, st.rightText);
    if (state.expanded) {
        QFont plain = base;
        p->setFont(plain);
        const int th = p->fontMetrics().height();
        // Lines are spaced by the height of a capital A plus 2, tighter than the font's full
        // height.
        const int step = p->fontMetrics().boundingRect(QLatin1Char('A')).height() + 2;
        for (int i = 0; i < st.lines.size(); ++i) {
            // Line i starts i + 1 steps down and its box ends at the same place near the cell's
            // bottom. With step 12, top 100 and bottom 159 the first starts at 112 with height 45,
            // the second at 124 with height 33.
            const QRect lr(rc.left() + TextOffset, rc.top() + (i + 1) * step, rc.width() - TextOffset,
                           rc.bottom() - 2 - (rc.top() + (i + 1) * step));
            // value(i) gives an empty string where rightLines is shorter, and the left text then
            // has the full width.
            DrawTextBesideRight(p, lr, Qt::AlignTop, st.lines[i], st.rightLines.value(i));
        }
        const int right = st.blockToGridEdge ? gridWidth : rc.right();
        if (!st.secondLine.isEmpty()) {
            // With blockToGridEdge the text may run past its own column, which the cell's clip
            // would cut off.
            p->setClipping(false);
            const QRect sr(rc.left() + TextOffset, rc.top() + th, right - rc.left() - TextOffset, th);
            DrawTextLine(p, sr, Qt::AlignLeft | Qt::AlignTop, st.secondLine);
        }
        if (!st.block.isEmpty()) {
            p->setClipping(false);
            // The block starts 4 pixels before the first line's height ends: 14 below the top for
            // a line of 18.
            const QRect br(rc.left() + TextOffset, rc.top() + lineH - 4, right - rc.left() - TextOffset,
                           rc.bottom() - 2 - (rc.top() + lineH - 4));
            // The block holds line breaks, so it goes through drawText, which lays out several
            // lines, and not through DrawTextLine.
            p->drawText(br, Qt::AlignLeft | Qt::AlignTop, st.block);
        }
    }
    // Only a closed row gets these lines; an open one is already marked by its band.
    if (st.selectionLines && state.selected && !state.expanded) {
        p->setPen(QApplication::palette().color(QPalette::Dark));
        p->drawLine(rc.left() - 1, rc.top(), rc.right() - 1, rc.top());
        p->drawLine(rc.left() - 1, rc.bottom() - 1, rc.right() - 1, rc.bottom() - 1);
    }
    p->restore();
}

namespace {
double Luminance(const QColor &c)
{
    // Every cell painted asks for its colours' contrast: a channel of 8 bits
    // (a value a multiple of 257) comes from a table of the 256 values, made
    // once from the same channel values; any other is worked out.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = LinearChannelOf(QColor(i, 0, 0).redF());
        return t;
    }();
    // Qt widens an 8 bit channel by 257, so 200 becomes 51400 and finds entry 200. A value between
    // two steps has no entry and is worked out.
    if (c.spec() == QColor::Rgb) {
        const QRgba64 v = c.rgba64();
        auto channel = [&](quint16 x, float f) { return x % 257 == 0 ? table[x / 257] : LinearChannelOf(f); };
        return 0.2126 * channel(v.red(), c.redF()) + 0.7152 * channel(v.green(), c.greenF())
            + 0.0722 * channel(v.blue(), c.blueF());
    }
    return 0.2126 * LinearChannelOf(c.redF()) + 0.7152 * LinearChannelOf(c.greenF()) + 0.0722 * LinearChannelOf(c.blueF());
}
} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: equal colours
    // give 1, black and white 21. The 0.05 also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Keeps the text colour when it reaches a contrast of 3, else answers black or white, whichever
// stands out more, black on a tie. White on white has a contrast of 1 and becomes black. An
// invalid text colour on a valid background is replaced too, but with no valid background the text
// comes back unchanged, even if invalid.
QColor ReadableText(const QColor &background, const QColor &text)
{
    if (!background.isValid() || (text.isValid() && ContrastRatio(background, text) >= 3.0))
        return text;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

namespace {
// The band a row toolbar was last painted in, for a theme change.
const char *const kRowToolbarBand = "rowToolbarBand";
} // namespace

void PaintRowToolbar(QWidget *toolbar, const QColor &band)
{
    // A style sheet: the theme's palette would otherwise paint the panel.
    const QColor text = ReadableText(band, Qt::white);
    // A button that does nothing for this row shows so: its letters half
    // way between the band and their own colour.
    const QColor dimmed((text.red() + band.red()) / 2, (text.green() + band.green()) / 2,
                        (text.blue() + band.blue()) / 2);
    // The first rule is tied to the toolbar's object name, so the background and border do not
    // spread to its children; the toolbar must have a name for it to match.
    const QString sheet = QStringLiteral("#%1 { background: %2; border: 1px solid %3; }"
                                         " QToolButton { color: %4; } QToolButton:disabled { color: %5; }")
                              .arg(toolbar->objectName(), band.name(), band.darker(140).name(), text.name(),
                                   dimmed.name());
    // The toolbar is painted for every job opened: the same sheet is not set
    // again (that would style every button afresh for nothing).
    if (toolbar->styleSheet() != sheet)
        toolbar->setStyleSheet(sheet);
    // Noted even when the sheet was the same, since RepaintRowToolbar has only this to go by.
    toolbar->setProperty(kRowToolbarBand, band);
    // The palette says the same, for whatever reads the panel's colours.
    QPalette pal = toolbar->palette();
    pal.setColor(QPalette::Window, band);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    toolbar->setPalette(pal);
    // Pointed at, a button shows a panel in its button colour under its
    // letters: the theme colours the buttons for the band they sit on (the
    // theme's pass colours them for the window colour it gives the toolbar,
    // and a new sheet gives them back the colours they had when a sheet
    // first styled them, another theme's after a switch).
    for (QToolButton *b : toolbar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        ApplyThemeToControl(b);
}

void RepaintRowToolbar(QWidget *toolbar)
{
    if (!toolbar)
        return;
    // A toolbar not painted yet has no such property; the colour then comes out invalid and
    // nothing is done.
    const QColor band = toolbar->property(kRowToolbarBand).value<QColor>();
    if (band.isValid())
        PaintRowToolbar(toolbar, band);
}

// The width left for the left-hand text once the right-hand one and a space are taken off: 100
// less 30 and a space of 4 leaves 66. It stops at 0 when the right-hand text fills the line.
int TextWidthBesideRight(const QFontMetrics &metrics, int lineWidth, const QString &right)
{
    if (right.isEmpty())
        return lineWidth;
    const int gap = metrics.horizontalAdvance(QLatin1Char(' '));
    return std::max(0, lineWidth - metrics.horizontalAdvance(right) - gap);
}

// The reverse of TextWidthBesideRight, with the cell's left offset added: texts of 50 and 30 with
// a space of 4 need 88. A cell that wide has a line of 84, which leaves exactly 50 for the left
// text.
int WidthForTextBesideRight(const QFontMetrics &metrics, const QString &text, const QString &right)
{
    const int gap = right.isEmpty() ? 0 : metrics.horizontalAdvance(QLatin1Char(' '));
    return TextOffset + metrics.horizontalAdvance(text) + gap + metrics.horizontalAdvance(right);
}

void DrawTextBesideRight(QPainter *p, const QRect &line, int flags, const QString &text, const QString &right)
{
    const QFontMetrics metrics = p->fontMetrics();
    // The right-hand text gets the whole line and the left-hand one what remains, so in a narrow
    // cell it is the left one that gives way.
    if (!right.isEmpty())
        DrawTextLine(p, line, Qt::AlignRight | Qt::Alignment(flags), right);
    QRect left = line;
    left.setWidth(TextWidthBesideRight(metrics, line.width(), right));
    DrawTextLine(p, left, Qt::AlignLeft | Qt::Alignment(flags), text);
}

QString AddressBlockText(const QString &name, const QString &addr, const QString &instr)
{
    // The name takes the first line as it stands, even when empty, so an address keeps to the
    // second.
    QStringList parts{name};
    if (!addr.trimmed().isEmpty())
        parts << addr.trimmed();
    // At most 90 characters of the instructions are shown, cut every 30 whether or not a word ends
    // there: 70 characters make lines of 30, 30 and 10. Blank pieces leave no empty line.
    for (int k = 0; k < 3; ++k) {
        const QString piece = instr.mid(k * 30, 30).trimmed();
        if (!piece.isEmpty())
            parts << piece;
    }
    return parts.join(QLatin1Char('\n'));
}

// Only the first character decides, and only as a capital; any other value, or an empty one, gives
// no prefix.
QString PickupTimePrefix(const QString &pickupbat)
{
    if (pickupbat.startsWith(QLatin1Char('A')))
        return QStringLiteral("AF ");
    if (pickupbat.startsWith(QLatin1Char('B')))
        return QStringLiteral("B4 ");
    if (pickupbat.startsWith(QLatin1Char('T')))
        return QStringLiteral("AT ");
    return QString();
}

bool DeliverByTime(const QString &deliverbat)
{
    // The test for empty must come first, as at(0) needs a character to be there. A leading space
    // counts as no time.
    return !deliverbat.isEmpty() && deliverbat.at(0) != QLatin1Char(' ');
}

QStringList ExtraServices(const TListJob &job)
{
    QStringList extras;
    for (int i = 1; i <= 5; ++i) {
        const QString e = job.extra[size_t(i)].str().trimmed();
        // The first blank slot ends the list, so a service in a slot after it is not shown. Slots
        // count from 1.
        if (e.isEmpty())
            break;
        extras << e;
    }
    return extras;
}

QString PickupDeliveryBlock(const TListJob &job, int columnId)
{
    if (columnId == 4)
        return AddressBlockText(job.fname, job.faddr, job.finstr);
    if (columnId != 5)
        return QString();
    // With more than two stops the last one's name stands alone, without address or instructions.
    // A null last stop falls through to the job's own delivery fields.
    if (PrefShowFinalSuburb && job.stops.size() > 2 && job.stops.back())
        return AddressBlockText(job.stops.back()->name, QString(), QString());
    return AddressBlockText(job.tname, job.taddr, job.tinstr);
}

void DrawAddressBlock(QPainter *p, const QRect &cell, int rowHeight, const QString &block)
{
    // The same placing as the painter's block: a cell 60 high with a row height of 18 has its text
    // from 14 below the top, ending 2 above the bottom.
    const QRect area(cell.left() + TextOffset, cell.top() + rowHeight - 4, cell.width() - TextOffset,
                     cell.height() - rowHeight + 2);
    p->drawText(area, Qt::AlignLeft | Qt::AlignTop, block);
}

QRect CellTextLine(const QRect &cell, int top, int height)
{
    // top is a position in the grid, as cell.top() is, not a distance from the cell's top.
    return QRect(cell.left() + TextOffset, top, cell.width() - TextOffset, height);
}

QString ServicesListText(const TListJob &job)
{
    QString t = job.rate.str();
    for (const QString &e : ExtraServices(job)) {
        bool ignored = false;
        // Case is ignored: rate "STD" with extras "A" and "B" and an ignored "b" gives "STD/A".
        for (const QString &ig : PrefServiceColIgnore)
            ignored = ignored || ig.compare(e, Qt::CaseInsensitive) == 0;
        if (!ignored)
            t += QLatin1Char('/') + e;
    }
    return t;
}

bool JobOfDriver(const TListJob &job, int drno)
{
    // Zero stands for no driver here; without this test it would match jobs whose own drno is 0.
    if (drno == 0)
        return false;
    if (job.drno == drno)
        return true;
    // The further driver slots, 1 to 5, count only while the setting allows several drivers.
    if (PrefAllowMultiDriver)
        for (int i = 1; i <= 5; ++i)
            if (job.mdrno[size_t(i)] == drno)
                return true;
    return false;
}

int WriteDimensionsHeading(TSheetWriter &sheet, int col, const QString &caption)
{
    sheet.SetText(2, col, caption);
    sheet.SetText(3, col, QStringLiteral("X"));
    sheet.SetText(3, col + 1, QStringLiteral("Y"));
    sheet.SetText(3, col + 2, QStringLiteral("Z"));
    // The next free column. WriteDimensions moves on by the same three, which keeps headings and
    // numbers in line.
    return col + 3;
}

int WriteDimensions(TSheetWriter &sheet, int row, int col, const TListJob &job, int item)
{
    // Item 35 writes the first set of dimensions, any other item the second.
    const bool first = item == 35;
    sheet.SetNumber(row, col, first ? job.cubeX : job.cube2X);
    sheet.SetNumber(row, col + 1, first ? job.cubeY : job.cube2Y);
    sheet.SetNumber(row, col + 2, first ? job.cubeZ : job.cube2Z);
    return col + 3;
}

QString SharedExportItemText(int item, const TListJob &j)
{
    switch (item) {
    case 22: return j.truck(0);
    case 23: return j.trailer(0);
    case 24: return j.equip(0);
    case 25: return MoneyText(j.fee);
    case 26: return MoneyText(j.levy);
    case 27: return MoneyText(j.fee + j.levy);
    case 28: return MoneyText(j.fee + j.levy + j.levygst + j.gst);
    // Items 29 to 33 are the extra services 1 to 5: item 31 reads slot 3.
    case 29: case 30: case 31: case 32: case 33: return j.extra[size_t(item - 28)].str();
    case 34: return j.dg.str();
    default: return QString();
    }
}

namespace {
// Case matters: 'N' and 'n' would be different flags.
bool HasFlag(const TListJob &job, char c) { return job.bflags.str().contains(QLatin1Char(c)); }
}  // namespace

// Each mark has its own slot, and the painter a fixed box for it, so a missing mark leaves a gap
// instead of moving the others. Slots are only set here, so the style should come in with its
// balls at None.
void SetContactBalls(TCellStyle &st, const TListJob &j, bool withYellow)
{
    if (HasFlag(j, 'c'))
        st.balls[0] = TContactBall::Green;
    if (HasFlag(j, 'd'))
        st.balls[1] = TContactBall::Blue;
    if (j.delay > 0)
        st.balls[2] = TContactBall::Red;
    if (withYellow && HasFlag(j, 'a'))
        st.balls[3] = TContactBall::Yellow;
}

// The order of adding is the order on screen from the right edge leftwards: notes, map, dangerous
// goods.
void AddServiceIcons(TCellStyle &st, const TListJob &j, bool withMap)
{
    if (PrefUseNotesIcon && HasFlag(j, 'N'))
        st.icons.push_back(TCellIcon::Notes);
    if (withMap && HasFlag(j, 'm'))
        st.icons.push_back(TCellIcon::Map);
    if (!j.dg.str().isEmpty())
        st.icons.push_back(TCellIcon::DangerousGoods);
}

TJobListDelegate *MakeJobListDelegate(const TJobListPainter &painter, QObject *parent)
{
    // The lambda keeps its own copy of the painter: a later change to the caller's object does not
    // reach the inks, while the view, model and rows it points to are shared and must outlive it.
    return new TJobListDelegate(painter, parent, [painter](const QModelIndex &index) { return painter.Inks(index); });
}

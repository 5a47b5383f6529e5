/*
 * Holds a sheet as a sparse map from (row, column) to cell and turns it into a workbook only in
 * Save. The setters go through At, which makes a missing cell; the readers go through Cell, which
 * does not, so reading back leaves the sheet as it was. Save writes the cells, then the merges,
 * then the column widths, shifting 1-based positions to the library's 0-based ones. Merges and
 * widths are kept apart from the cells, so they can be set before or after the text they concern.
 */
#include "platform/SheetWriter.h"

#include <xlsxwriter.h>

#include <QByteArray>

#include <algorithm>
#include <set>
#include <tuple>

// A new cell starts as empty text, so setting a format alone also creates one.
TSheetWriter::TCell &TSheetWriter::At(int row, int col)
{
    return m_cells[{row, col}];
}

void TSheetWriter::SetText(int row, int col, const QString &text)
{
    // Only kind and text change, so formatting set earlier survives. A number from an earlier
    // SetNumber stays behind, unread while kind is Text.
    TCell &c = At(row, col);
    c.kind = TCell::Text;
    c.text = text;
}

void TSheetWriter::SetNumber(int row, int col, double value)
{
    TCell &c = At(row, col);
    c.kind = TCell::Number;
    c.number = value;
    c.text.clear();
}

void TSheetWriter::SetFormula(int row, int col, const QString &formula)
{
    TCell &c = At(row, col);
    c.kind = TCell::Formula;
    c.text = formula;
}

void TSheetWriter::SetBold(int row, int col, bool bold)
{
    At(row, col).bold = bold;
}

void TSheetWriter::SetSize(int row, int col, int points)
{
    At(row, col).size = points;
}

void TSheetWriter::SetColour(int row, int col, unsigned rgb)
{
    At(row, col).colour = rgb;
}

void TSheetWriter::SetCentred(int row, int col, bool centred)
{
    At(row, col).centred = centred;
}

void TSheetWriter::SetBoldRange(int row1, int col1, int row2, int col2)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c)
            SetBold(r, c);
}

void TSheetWriter::MergeAcross(int row1, int col1, int row2, int col2)
{
    // Rows 2 to 4 over columns 1 to 3 become three merges, one per row; a row2 smaller than row1
    // adds none.
    for (int r = row1; r <= row2; ++r)
        m_merges.push_back({r, col1, r, col2});
}

void TSheetWriter::SetColumnWidth(int col, double characters)
{
    m_widths[col] = characters;
}

const TSheetWriter::TCell *TSheetWriter::Cell(int row, int col) const
{
    const auto it = m_cells.find({row, col});
    return it == m_cells.end() ? nullptr : &it->second;
}

QString TSheetWriter::Text(int row, int col) const
{
    const TCell *c = Cell(row, col);
    if (!c)
        return {};
    return c->kind == TCell::Number ? QString::number(c->number) : c->text;
}

bool TSheetWriter::Bold(int row, int col) const
{
    const TCell *c = Cell(row, col);
    return c && c->bold;
}

int TSheetWriter::Size(int row, int col) const
{
    const TCell *c = Cell(row, col);
    return c ? c->size : 0;
}

unsigned TSheetWriter::Colour(int row, int col) const
{
    const TCell *c = Cell(row, col);
    return c ? c->colour : 0;
}

bool TSheetWriter::Centred(int row, int col) const
{
    const TCell *c = Cell(row, col);
    return c && c->centred;
}

int TSheetWriter::LastRow() const
{
    int r = 0;
    // Empty text cells are skipped, so a row that has only formatting does not count; 0 means no
    // content at all.
    for (const auto &[k, c] : m_cells)
        if (!(c.kind == TCell::Text && c.text.isEmpty()))
            r = std::max(r, k.first);
    return r;
}

int TSheetWriter::LastColumn() const
{
    int col = 0;
    for (const auto &[k, c] : m_cells)
        if (!(c.kind == TCell::Text && c.text.isEmpty()))
            col = std::max(col, k.second);
    return col;
}

double TSheetWriter::ColumnWidth(int col) const
{
    if (const auto it = m_widths.find(col); it != m_widths.end())
        return it->second;
    // Every position under a merge is left out, or a long title spread over several columns would
    // widen its first one.
    std::set<std::pair<int, int>> merged;
    for (const TMerge &m : m_merges)
        for (int r = m.row1; r <= m.row2; ++r)
            for (int c = m.col1; c <= m.col2; ++c)
                merged.insert({r, c});
    int longest = 0;
    for (const auto &[k, c] : m_cells) {
        if (k.second != col || merged.count(k))
            continue;
        // A formula counts as length 0, since its text is not what the cell shows. If "Total" is
        // the longest text, the width is 5 + 2 = 7.
        const QString t = c.kind == TCell::Formula ? QString() : Text(k.first, k.second);
        longest = std::max(longest, int(t.size()));
    }
    return longest == 0 ? 0 : longest + 2;
}

QString TSheetWriter::ColumnName(int col)
{
    QString name;
    // The letters have no zero digit, hence n - 1 at each step: 28 gives 'B' (27 % 26 = 1), then
    // 27 / 26 = 1 puts 'A' in front, making "AB".
    for (int n = col; n > 0; n = (n - 1) / 26)
        name.prepend(QChar('A' + (n - 1) % 26));
    return name;
}

bool TSheetWriter::Save(const QString &path, QString *error) const
{
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb) {
        if (error)
            *error = QStringLiteral("The workbook could not be created.");
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // One format per (bold, size, colour, centring).
    std::map<std::tuple<bool, int, unsigned, bool>, lxw_format *> formats;
    auto formatOf = [&](const TCell &c) -> lxw_format * {
        if (!c.bold && c.size == 0 && c.colour == 0 && !c.centred)
            return nullptr;
        // The reference points into the map, so the assignment below stores the new format for
        // later cells with the same look. The workbook owns the formats.
        lxw_format *&f = formats[{c.bold, c.size, c.colour, c.centred}];
        if (!f) {
            f = workbook_add_format(wb);
            if (c.bold)
                format_set_bold(f);
            if (c.size > 0)
                format_set_font_size(f, c.size);
            if (c.colour != 0)
                format_set_font_color(f, lxw_color_t(c.colour));
            if (c.centred)
                format_set_align(f, LXW_ALIGN_CENTER);
        }
        return f;
    };
    for (const auto &[k, c] : m_cells) {
        const lxw_row_t r = lxw_row_t(k.first - 1);
        const lxw_col_t col = lxw_col_t(k.second - 1);
        lxw_format *f = formatOf(c);
        const QByteArray text = c.text.toUtf8();
        switch (c.kind) {
        case TCell::Number:
            worksheet_write_number(ws, r, col, c.number, f);
            break;
        case TCell::Formula:
            worksheet_write_formula(ws, r, col, text.constData(), f);
            break;
        case TCell::Text:
            if (c.text.isEmpty())
                worksheet_write_blank(ws, r, col, f);
            else
                worksheet_write_string(ws, r, col, text.constData(), f);
            break;
        }
    }
    // Merges come after the cells because merging writes the range's first cell again, which is
    // why its text and format are passed once more.
    for (const TMerge &m : m_merges) {
        const TCell *first = Cell(m.row1, m.col1);
        const QByteArray text = first && first->kind == TCell::Text ? first->text.toUtf8() : QByteArray();
        worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                              lxw_col_t(m.col2 - 1), text.constData(), first ? formatOf(*first) : nullptr);
    }
    // A width may be set for a column beyond the last written cell, so the highest key in m_widths
    // counts too.
    const int last = std::max(LastColumn(), m_widths.empty() ? 0 : m_widths.rbegin()->first);
    for (int col = 1; col <= last; ++col) {
        const double w = ColumnWidth(col);
        if (w > 0)
            worksheet_set_column(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), w, nullptr);
    }
    // Closing is what writes the file, and it frees the workbook even when it fails, so wb and its
    // formats must not be used afterwards.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

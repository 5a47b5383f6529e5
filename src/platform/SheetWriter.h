#pragma once
// A small spreadsheet writer for the exports: cells (text, number, formula),
// bold, font size, font colour and centring per cell, merged ranges and column widths, saved as an
// .xlsx workbook with one sheet. The sheet is kept in memory until Save, so
// an export can be checked cell by cell without a file (Text, Bold, ...).
//
// Rows and columns count from 1, as the exports name them ("A1" is 1, 1).
// Columns without a width set are fitted at Save: the width follows the
// longest text written into the column (merged cells do not count).
#include <QString>

#include <map>
#include <utility>
#include <vector>

class TSheetWriter
{
public:
    struct TCell {
        enum Kind { Text, Number, Formula } kind = Text;
        QString text;      // text, or the formula (with its leading "=")
        double number = 0;
        bool bold = false;
        int size = 0;      // font size in points; 0 = the default
        unsigned colour = 0; // font colour 0xRRGGBB; 0 = the default (black)
        bool centred = false; // centred horizontally
    };
    struct TMerge {
        int row1, col1, row2, col2;
    };

    void SetText(int row, int col, const QString &text);
    void SetNumber(int row, int col, double value);
    void SetFormula(int row, int col, const QString &formula);
    void SetBold(int row, int col, bool bold = true);
    void SetSize(int row, int col, int points);
    // Font colour as 0xRRGGBB (0 leaves the default).
    void SetColour(int row, int col, unsigned rgb);
    void SetCentred(int row, int col, bool centred = true);
    // Bold over a range (cells not written yet are made empty text cells).
    void SetBoldRange(int row1, int col1, int row2, int col2);
    // Merges a range row by row (merge across): one merged range per row.
    void MergeAcross(int row1, int col1, int row2, int col2);
    void SetColumnWidth(int col, double characters);

    // Reading back (tests and callers).
    const TCell *Cell(int row, int col) const;
    QString Text(int row, int col) const;   // empty for no cell; numbers as written by QString::number
    bool Bold(int row, int col) const;
    int Size(int row, int col) const;
    unsigned Colour(int row, int col) const;
    bool Centred(int row, int col) const;
    const std::vector<TMerge> &Merges() const { return m_merges; }
    int LastRow() const;
    int LastColumn() const;
    // The width Save gives a column (set, else fitted; 0 for an empty one).
    double ColumnWidth(int col) const;

    // Writes the workbook; false (with `error` set) when it cannot be written.
    bool Save(const QString &path, QString *error = nullptr) const;

    // "A", "B", ... "Z", "AA" ... for column numbers from 1.
    static QString ColumnName(int col);

private:
    TCell &At(int row, int col);
    std::map<std::pair<int, int>, TCell> m_cells;
    std::vector<TMerge> m_merges;
    std::map<int, double> m_widths;
};

#pragma once
// The columns of a job list that the workstation keeps no width for. Such a
// column starts at its table's width (40 pixels for most), which in the
// list's font holds no six-digit job number, client or suburb: a second
// floating list (whose frame has no stored widths) read "100…" and "Ac…".
// While the despatcher has not sized it himself, such a column widens to
// its heading and to the widest text its rows show (those in view, in a
// list of many rows), to at most 240 pixels, and never narrows; a stored
// width, or one the despatcher set with the mouse, is his and stays.
#include "core/WidestText.h"
#include "frames/joblist/JobListView.h"

#include <QFont>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QTableView;
class TFrameSettingsReader;

class TUnstoredColumns
{
public:
    using TTextOf = std::function<QString(int id, const SJob &row)>;

    // Takes the ids of the table's columns, up to its end mark, whose
    // "col%d" width the frame's key does not keep (none when the key could
    // not be opened: the frame then takes the grid's widths).
    void Read(const TFrameSettingsReader &reg, const std::vector<TColumnInfo> &columns);
    // The ids the frame read itself.
    void Set(std::vector<int> ids);
    bool Empty() const { return m_ids.empty(); }

    // Widens the shown columns of `grid` (grid column s shows active[s])
    // whose id is one of them, as above, over the grid's rows `first` to
    // before `end` (the rows `rows`, the text of a job row of column id `id`
    // from `textOf`; heading rows have none), and takes the widths into
    // `active`. Each text's width is measured once while the grid's font
    // stays (a change re-reads the rows in view, not their widths).
    void Widen(QTableView *grid, std::vector<TColumnInfo> &active, const TJobRows &rows, const TTextOf &textOf,
               int first, int end);

    // The widest a column grows by itself.
    static constexpr int Widest = 240;

private:
    std::vector<int> m_ids;
    QFont m_font;
    // By column id: the width its heading wants and the widest text seen in
    // it, in the font measured in.
    struct TSeen {
        int heading = 0;
        std::unique_ptr<TWidestText> widest;
    };
    std::map<int, TSeen> m_seen;
    int m_added = 0;
};

// The grid rows in view, first to before end (the first rows a page holds
// while the grid is not laid out yet): a big list's columns widen to what
// the despatcher sees, not by reading every row at every change.
std::pair<int, int> RowsInView(const QTableView *grid);

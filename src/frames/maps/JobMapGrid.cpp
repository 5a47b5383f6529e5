/*
 * Shows a list of jobs as a table, one job to a row, and paints its cells. The model holds the
 * shared job records and turns them into text through JobMapCellText; the delegate looks up the
 * same job by row for its colours and takes the text back from the model. The SMS preference moves
 * the SMS number between columns 5 and 16, in headings and cells alike.
 */
#include "frames/maps/JobMapGrid.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"

#include <QApplication>
#include <QPainter>

namespace {

// Splits the number by hundreds: 905 gives "9:05" and 1430 gives "14:30". Zero and below give an
// empty text, so 0 shows as blank, not as midnight.
QString HourMinutes(int hhmm)
{
    if (hhmm < 1)
        return QString();
    return QStringLiteral("%1:%2").arg(hhmm / 100).arg(hhmm % 100, 2, 10, QLatin1Char('0'));
}

// The empty entries at 5 and 16 are never read, as JobMapHeader answers those columns itself;
// column 1 has no heading.
const char *const Headers[JobMapColumns] = {"Sequence", "", "Job No", "Job Date", "Cust", "", "Ref 1", "Ref 2",
                                            "Suburb", "Postcode", "Rate", "Drno", "DWS", "DWF", "Completed",
                                            "POD Name", ""};

} // namespace

QString JobMapHeader(int column, bool sms)
{
    if (column == 5)
        return sms ? QStringLiteral("SMS Number") : QStringLiteral("Own No");
    if (column == 16)
        return sms ? QString() : QStringLiteral("SMS Number");
    return column >= 0 && column < JobMapColumns ? QString::fromLatin1(Headers[column]) : QString();
}

// The case numbers must stay in step with Headers and JobMapHeader, as nothing else ties a value
// to its heading. A time_c above zero marks the job completed and fills columns 1 and 14 together.
QString JobMapCellText(const tmanjob &job, int column, bool sms, bool usa)
{
    const bool completed = job.time_c > 0;
    switch (column) {
    case 0: return QString::number(job.sequence + 1);
    case 1: return completed ? QStringLiteral("COMPLETED") : QString();
    case 2: return QString::number(job.book);
    case 3: return DayNumberShortText(job.bday);
    case 4: return job.cust;
    case 5: return sms ? QString(job.sms) : QString(job.userno);
    case 6: return job.ref1;
    case 7: return job.ref2;
    case 8: return QString(job.bflags).contains(QLatin1Char('y')) ? QStringLiteral("P/U - ") + job.tosub.str() : job.tosub.str();
    case 9: return job.topcode > 0 ? QString::number(job.topcode) : QString();
    case 10: return job.rate;
    case 11: return job.driver != 0 ? QString::number(job.driver) : QString();
    case 12: return HourMinutes(job.dws);
    case 13: return HourMinutes(job.dwf);
    case 14:
        return completed ? FormatDateTime(usa ? QStringLiteral("m/d hh:nn") : QStringLiteral("d/mm hh:nn"), job.time_c)
                         : QString();
    case 15: return job.pod_name;
    case 16: return sms ? QString() : QString(job.sms);
    default: return QString();
    }
}

// The reset makes attached views drop their indexes into the old list. The shared pointers keep a
// job alive while it is listed, so a pointer from JobAt should not be kept past the next call.
void TJobMapGridModel::SetJobs(const QList<std::shared_ptr<tmanjob>> &jobs)
{
    beginResetModel();
    m_jobs = jobs;
    endResetModel();
}

const tmanjob *TJobMapGridModel::JobAt(int row) const
{
    return row >= 0 && row < m_jobs.size() ? m_jobs.at(row).get() : nullptr;
}

int TJobMapGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_jobs.size());
}

int TJobMapGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : JobMapColumns;
}

QVariant TJobMapGridModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which the range check in JobAt turns into an empty answer.
    const tmanjob *job = JobAt(index.row());
    if (!job || role != Qt::DisplayRole)
        return {};
    return JobMapCellText(*job, index.column(), PrefManShowSMSNumber, UsaSettings);
}

QVariant TJobMapGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return JobMapHeader(section, PrefManShowSMSNumber);
    return {};
}

void TJobMapDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked: the view must use this model directly, as a proxy's indexes would
    // name another model.
    const auto *model = static_cast<const TJobMapGridModel *>(index.model());
    const tmanjob *job = model->JobAt(index.row());
    const QRect cell = option.rect;
    const QPalette &pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const auto [fore, back] = Ink(job, selected, pal);
    painter->save();
    painter->fillRect(cell.adjusted(0, 0, 0, 1), back);
    if (!job) {
        painter->restore();
        return;
    }
    int textTop = 0;
    // The bar marks which side of the selected, uncompleted row the pointer is on. With row 5
    // selected, a pointerRow of 2 puts it at the top edge; 7, or a negative value, puts it at the
    // bottom.
    if (selected && job->time_c <= 0 && index.column() == 0) {
        const bool top = pointerRow >= 0 && pointerRow <= index.row();
        const int y = top ? cell.top() + 3 : cell.bottom() - 5;
        painter->fillRect(QRect(cell.left() + 5, y, cell.width() - 10, 3), Qt::black);
    }
    // The text rectangle is lowered in every column, though the bar is drawn only in the first, so
    // the row's text stays level.
    if (selected && job->time_c <= 0 && pointerRow >= 0 && pointerRow <= index.row())
        textTop = 3;
    QFont font = option.font;
    font.setBold(false);
    font.setItalic(false);
    painter->setFont(font);
    painter->setPen(fore);
    const QRect textRect = cell.adjusted(4, textTop, -2, 0);
    const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (selected) {
        painter->setPen(pal.color(QPalette::Shadow));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (index.column() == 0)
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        if (index.column() == JobMapColumns - 1)
            painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
}

// Selection is tested first, so it hides the RTG colour. A null job is accepted, as paint asks for
// colours before it checks the job.
std::pair<QColor, QColor> TJobMapDelegate::Ink(const tmanjob *job, bool selected, const QPalette &palette)
{
    // The selection's mid blue reads with black text (6.4:1) in every theme.
    if (selected)
        return {Qt::black, QColor(0x3D, 0x95, 0xFF)};
    // The light green of a route-to-go row keeps dark text in every theme.
    if (job && job->vemoCode.str().compare(QLatin1String("RTG"), Qt::CaseInsensitive) == 0)
        return {Qt::black, QColor(0x82, 0xEC, 0xA2)};
    return {palette.color(QPalette::Text), palette.color(QPalette::Base)};
}

// Lists the plain and then the selected colours, from the same Ink that paint uses, so both agree.
// Without a widget as parent the default palette stands in.
QList<TCellInk> TJobMapDelegate::CellInks(const QModelIndex &index) const
{
    const auto *model = static_cast<const TJobMapGridModel *>(index.model());
    const tmanjob *job = model->JobAt(index.row());
    const auto *view = qobject_cast<const QWidget *>(parent());
    const QPalette pal = view ? view->palette() : QPalette();
    const QString text = index.data().toString();
    QList<TCellInk> out;
    for (const bool selected : {false, true}) {
        const auto [fore, back] = Ink(job, selected, pal);
        out.append({text, fore, back, selected ? QStringLiteral("selected") : QStringLiteral("plain")});
    }
    return out;
}

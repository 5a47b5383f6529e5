#pragma once
// What the demo script (scripts/demo.sh, DEMO_SCRIPT) stores on a new demo
// workstation, as a site's despatcher would have left it, read back for the
// window tests that open a window with it; and the grid cells a window then
// shows cut.
//
// The script writes each window's values with lines of the form
//     seed <key> <prefix> <id>=<value> ...
// where a value list may come from a variable set earlier (late='0=40 ...').
#include <QAbstractItemModel>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#ifdef DEMO_SCRIPT
// The "<name>=<value>" pairs the demo stores under `key` with `prefix`, in
// script order (tests built with DEMO_SCRIPT, the script's path).
inline QList<QPair<QString, int>> DemoSeedValues(const QString &key, const QString &prefix)
{
    QFile script(QStringLiteral(DEMO_SCRIPT));
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QHash<QString, QString> variables;
    static const QRegularExpression assignment(QStringLiteral("^\\s*([A-Za-z_]+)='([^']*)'\\s*$"));
    QList<QPair<QString, int>> out;
    for (const QString &raw : QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'))) {
        if (const auto m = assignment.match(raw); m.hasMatch()) {
            variables.insert(m.captured(1), m.captured(2));
            continue;
        }
        // Words split at blanks outside quotes.
        QStringList words;
        QString word;
        QChar quote;
        for (const QChar ch : raw.trimmed() + QLatin1Char(' ')) {
            if (!quote.isNull()) {
                word += ch;
                if (ch == quote)
                    quote = QChar();
            } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                word += ch;
                quote = ch;
            } else if (ch == QLatin1Char(' ')) {
                if (!word.isEmpty())
                    words << word;
                word.clear();
            } else {
                word += ch;
            }
        }
        if (words.size() < 3 || words[0] != QLatin1String("seed"))
            continue;
        auto unquote = [](QString w) {
            if (w.size() >= 2 && (w.startsWith(QLatin1Char('\'')) || w.startsWith(QLatin1Char('"'))))
                w = w.mid(1, w.size() - 2);
            return w.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        };
        if (unquote(words[1]) != key || unquote(words[2]) != prefix)
            continue;
        QStringList pairs;
        for (int i = 3; i < words.size(); ++i)
            pairs += words[i].startsWith(QLatin1Char('$'))
                         ? variables.value(words[i].mid(1)).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                         : QStringList{unquote(words[i])};
        for (const QString &p : pairs)
            out.append({p.section(QLatin1Char('='), 0, 0), p.section(QLatin1Char('='), 1).toInt()});
    }
    return out;
}

// The same, for values named by a number ("col<id>"): the ids and values.
inline QList<QPair<int, int>> DemoSeeds(const QString &key, const QString &prefix)
{
    QList<QPair<int, int>> out;
    for (const auto &[name, value] : DemoSeedValues(key, prefix))
        out.append({name.toInt(), value});
    return out;
}
#endif

// The cells of a grid or a tree's report view (of `column` only, when
// given) whose text needs more room than their column gives it, as "row,
// heading: text" (each text in its cell's font, else the view's).
template <typename View>
inline QStringList CutCells(const View *view, int column = -1)
{
    QStringList cut;
    const QAbstractItemModel *m = view->model();
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int c = 0; c < m->columnCount(); ++c) {
        if (view->isColumnHidden(c) || (column >= 0 && c != column))
            continue;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, c);
            const QString text = i.data().toString();
            if (text.isEmpty())
                continue;
            const QVariant f = i.data(Qt::FontRole);
            const QFontMetrics fm(f.isValid() ? f.value<QFont>() : view->font());
            if (fm.horizontalAdvance(text) + margin > view->columnWidth(c))
                cut << QStringLiteral("%1, %2: %3").arg(r).arg(m->headerData(c, Qt::Horizontal).toString(), text);
        }
    }
    return cut;
}

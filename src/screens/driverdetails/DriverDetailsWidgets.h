#pragma once
// Widget makers the driver details window's files share.
#include <QAbstractItemView>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

namespace DriverDetailsWidgets {

inline QPushButton *Button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A read-only list of rows with whole-row selection.
inline QTreeWidget *ReportView(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *v = new QTreeWidget(parent);
    v->setObjectName(QLatin1String(name));
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setAllColumnsShowFocus(true);
    v->setHeaderLabels(columns);
    return v;
}

} // namespace DriverDetailsWidgets

#pragma once
// Widget makers the driver details window's files share.
#include <QAbstractItemView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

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

// A page of the window: its name and the column its parts stand in, with
// the given margin all round.
inline QVBoxLayout *PageColumn(QWidget *page, const char *name, int margin)
{
    page->setObjectName(QLatin1String(name));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(margin, margin, margin, margin);
    return v;
}

// The bar a page of one day's records starts with: the caption, the day
// picker (a calendar pop-up) and the button that loads the chosen day.
inline QHBoxLayout *DayBar(QWidget *page, const QString &caption, QDateEdit *date, const char *dateName,
                           QPushButton *load)
{
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(caption, page));
    date->setObjectName(QLatin1String(dateName));
    date->setCalendarPopup(true);
    bar->addWidget(date);
    bar->addWidget(load);
    return bar;
}

} // namespace DriverDetailsWidgets

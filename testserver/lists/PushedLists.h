#pragma once
// The server's pushed lists: each named list holds rows under a key (for most
// lists "id/subid", see Key) in the order they were first inserted. Modules
// change a list with one call; every change goes out at once, as an Insert,
// Delete or Clear item, to each list-port connection subscribed to that list,
// and a refresh replays the rows held.
//
//     pugi::xml_node row = ...;                       // the row element
//     PushedLists::instance().insert("joblist", PushedLists::Key(book, bday), row);
//     PushedLists::instance().remove("joblist", PushedLists::Key(book, bday));
//     PushedLists::instance().clear("drvac");
//
// List names are matched without regard to case or surrounding blanks.
// Items carry the row's `id` and `subid` (taken from a key of the Key form).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <pugixml.hpp>

#include <map>

class PushedLists : public QObject
{
    Q_OBJECT
public:
    static PushedLists &instance();

    // The usual row key of a list: "id/subid".
    static QString Key(qint64 id, qint64 subid);
    // The normalised list name (trimmed, lower case).
    static QString Name(const QString &list);
    // Wire text of one item: <item type="..." list="..." id="..." subid="...">content</item>;
    // id and subid only when key has the Key form "id/subid".
    static QByteArray Item(const char *type, const QString &list, const QByteArray &content = QByteArray(),
                           const QString &key = QString());

    // Adds the row, or replaces the row held under key in its place, and sends
    // it to the subscribers as an Insert item.
    void insert(const QString &list, const QString &key, const pugi::xml_node &row);
    // The same with the row already rendered as wire text (Windows-1252).
    void insertWire(const QString &list, const QString &key, const QByteArray &row);
    // Removes the row held under key and sends a Delete item carrying it;
    // false (and nothing sent) when no such row is held.
    bool remove(const QString &list, const QString &key);
    // Forgets every row of the list and sends a Clear item.
    void clear(const QString &list);

    // The rows of a list in their order, as wire text.
    QList<QByteArray> rows(const QString &list) const;
    // The same as the Insert items a refresh sends.
    QList<QByteArray> insertItems(const QString &list) const;
    // The row held under key (wire text); empty when none.
    QByteArray row(const QString &list, const QString &key) const;
    int count(const QString &list) const;

signals:
    // One item for the subscribers of list (normalised name).
    void published(const QString &list, const QByteArray &item);

private:
    struct Rows {
        std::map<quint64, std::pair<QString, QByteArray>> bySequence;
        QHash<QString, quint64> sequenceOf;
        quint64 next = 0;
    };
    QHash<QString, Rows> m_lists;
};

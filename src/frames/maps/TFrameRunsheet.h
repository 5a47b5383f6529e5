#pragma once
// The run-sheet map frame: one driver's run sheet as a list of stop cards
// beside a map page on which the stops are numbered points joined along the
// paths the server gives with them. The run sheet is read once, with the
// "runsheet" request of the module "runsheet"; clicking a card marks that
// stop red on the map. Opened modally in a floating window of kind 12 by
// ShowRunsheetMap.
#include "shell/FrameRegister.h"
#include "frames/mapbridge/TMapPageServer.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <vector>

#include "core/CellInks.h"

class QListView;
class QTimer;
class QWebEngineView;
namespace pugi { class xml_node; }

using TDateTime = double;

struct TRSAction {
    int sequence = 0;
    QString parenttype, Description, notes;
    bool complete = false;
    int id = 0;
    int book = 0;
    int bstopid = 0;
    int bday = 0;
    QString kind, arrive, command;
};

struct TRsStop {
    QString name, addr, addr2;
    int postcode = 0;
    QString Suburb;
    double lat = 0;
    double lon = 0;
    int sequence = 0;
    bool complete = false;
    std::vector<TRSAction> actions;
    bool noLatLon = false;
    int stopID = 0;
    QString route;   // "[{lat:..,lon:..},...]" or empty
    TDateTime ETD = 0;
};

// A server route (a JSON array of [lon, lat] pairs) as the script's array of
// {lat, lon}, each number's text as written; empty for anything else.
QString RunsheetRouteText(const QString &json);

// The connector bars of card `i`: shown or not, and their colours.
struct TCardBars {
    bool upper = false, lower = false;
    QColor upperColour, lowerColour;
};
TCardBars StopCardBars(const std::vector<TRsStop> &stops, int i);

class TRunsheetStopModel : public QAbstractListModel
{
public:
    explicit TRunsheetStopModel(const std::vector<TRsStop> &stops, QObject *parent)
        : QAbstractListModel(parent), m_stops(stops) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void Reset() { beginResetModel(); endResetModel(); }
    const std::vector<TRsStop> &Stops() const { return m_stops; }

private:
    const std::vector<TRsStop> &m_stops;
};

// Paints one card per stop: bars, status dot, number, four address lines,
// ETA and the number of actions.
class TRunsheetCardDelegate : public QStyledItemDelegate, public TCellInkSource
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QList<TCellInk> CellInks(const QModelIndex &index) const override;
    // The four address lines, the ETA and the action count of a card.
    static QStringList CardTexts(const TRsStop &stop);
    // A card's ground (the chosen card's when `selected`) and its text colour
    // in the theme in force.
    static QColor CardColour(bool selected);
    static QColor CardInk();
};

class TFrameRunsheet : public QWidget, public TFrameCalls
{
public:
    explicit TFrameRunsheet(QWidget *parent = nullptr);
    ~TFrameRunsheet() override;

    static constexpr quint16 BasePort = 8555;

    QListView *ControlList1 = nullptr;
    QWebEngineView *EdgeBrowser1 = nullptr;
    QTimer *Timer1 = nullptr;

    int driver = 0;
    std::vector<TRsStop> StopsList;
    int rsID = 0, lastupdate = 0, date = 0, active = 0;
    int hotItem = -1;   // the card under the pointer

    // Both false when the run sheet could not be read (said to the despatcher).
    bool InitRunsheetFrame(bool navigate = true);
    bool loadrunsheet(int runsheetid);
    // Reads a reply's first section (the walk of the run sheet).
    void ReadRunsheet(const pugi::xml_node &section);
    QString RouteCommand() const;
    void PlotRunSheet();
    void ReleaseRunsheetFrame();
    TMapPageServer *Server() const { return m_server.get(); }

    // The theme switch: the frame's ground follows it.
    void ThemeChanged() override { FollowTheme(); }

private:
    // The frame's light blue in Classic, the theme's list colours in Dark Mode.
    void FollowTheme();
    std::unique_ptr<TMapPageServer> m_server;
    TRunsheetStopModel *m_model = nullptr;
};

// Returns when the despatcher has closed the window.
void ShowRunsheetMap(int drno);

// Fills ScreenServices.onShowRunsheetMap.
void RegisterRunsheetMap();

/*
 * Shows one driver's run sheet as a list of stop cards beside a map page. loadrunsheet asks for
 * the sheet, ReadRunsheet turns the XML into StopsList with addresses taken from the loaded jobs,
 * and the model and its card painter work from that list. Filling the list starts a one-second
 * timer, whose single shot queues the route command on the local map server; a click on a card
 * marks it hot and queues the route again. Changes to StopsList are followed by a model reset, and
 * driver has to be set before InitRunsheetFrame.
 */
#include "frames/maps/TFrameRunsheet.h"

#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Themes.h"
#include "core/WebHosts.h"
#include "core/XmlHelpers.h"
#include "frames/mapbridge/MapText.h"
#include "frames/maps/MapLaunch.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "shell/TFLaunch.h"
#include "frames/mapbridge/ThemedBrowser.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

namespace {

const QString RunsheetKey = QStringLiteral("runsheet");
const QColor BarGreen(0x0E, 0xD1, 0x45);
const QColor BarOrange(0xFF, 0x7F, 0x27);

bool Named(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A small scanner over the route text: it keeps each number's own text.
class TRouteScanner
{
public:
    explicit TRouteScanner(const QString &text) : m_text(text) {}
    // Accepts an array of [longitude, latitude] pairs and writes it with the order turned and
    // named: [[151.2,-33.8]] becomes [{lat:-33.8,lon:151.2}]. One mistake anywhere gives an empty
    // string, never part of a route. The result holds nothing but punctuation, the two names and
    // number text, so it can go into a script command unquoted.
    QString Read()
    {
        QStringList points;
        if (!Take('['))
            return QString();
        // An empty array is a valid route: "[]" is not an empty string, so RouteCommand does not
        // drop the stop for it.
        if (Take(']'))
            return End() ? QStringLiteral("[]") : QString();
        do {
            QString lon, lat;
            if (!Take('[') || !Number(lon) || !Take(',') || !Number(lat) || !Take(']'))
                return QString();
            points << QStringLiteral("{lat:%1,lon:%2}").arg(lat, lon);
        } while (Take(','));
        if (!Take(']') || !End())
            return QString();
        return QLatin1Char('[') + points.join(QLatin1Char(',')) + QLatin1Char(']');
    }

private:
    void Blanks()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }
    // Steps over the character only on a match; otherwise it stays put past the blanks, so the
    // caller can try another.
    bool Take(char c)
    {
        Blanks();
        if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char(c)) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool End()
    {
        Blanks();
        return m_at == m_text.size();
    }
    // A JSON number.
    bool Number(QString &out)
    {
        Blanks();
        const qsizetype start = m_at;
        // Takes the longest run of number characters and lets TryReadFloat judge it whole. The
        // value is thrown away: the text itself is kept, so no digits are lost in conversion.
        while (m_at < m_text.size() && QStringLiteral("+-0123456789.eE").contains(m_text.at(m_at)))
            ++m_at;
        out = m_text.mid(start, m_at - start);
        double v = 0;
        return !out.isEmpty() && TryReadFloat(out, &v);
    }
    QString m_text;
    qsizetype m_at = 0;
};

// Tracks the card under the pointer.
class THotCards : public QObject
{
public:
    THotCards(QListView *view, TFrameRunsheet *frame) : QObject(view), m_view(view), m_frame(frame) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // indexAt off the cards gives row -1, the same as leaving the list. Nothing is plotted
        // here; the new hotItem shows red at the next plot.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
            m_frame->hotItem = m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row();
        else if (event->type() == QEvent::Leave)
            m_frame->hotItem = -1;
        return false;
    }

private:
    QListView *m_view;
    TFrameRunsheet *m_frame;
};

} // namespace

QString RunsheetRouteText(const QString &json)
{
    return TRouteScanner(json).Read();
}

// The upper bar joins the previous stop and the lower bar the next. With stops done, done, open:
// the first has a green lower bar, the second green above and orange below, the third orange
// above. Black remains between an open stop and a finished one after it. The first stop has no
// upper bar, the last no lower one, and an index out of range gets the default bars.
TCardBars StopCardBars(const std::vector<TRsStop> &stops, int i)
{
    TCardBars b;
    const int n = int(stops.size());
    if (i < 0 || i >= n)
        return b;
    const bool self = stops[i].complete;
    const bool prev = i == 0 ? true : stops[i - 1].complete;
    const bool next = i == n - 1 ? false : stops[i + 1].complete;
    b.upperColour = b.lowerColour = Qt::black;
    if (prev && self)
        b.upperColour = BarGreen;
    else if (!self)
        b.upperColour = BarOrange;
    if (self && next)
        b.lowerColour = BarGreen;
    else if (!next)
        b.lowerColour = BarOrange;
    b.upper = i > 0;
    b.lower = i < n - 1;
    return b;
}

int TRunsheetStopModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_stops.size());
}

QVariant TRunsheetStopModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(m_stops.size()))
        return {};
    return TRunsheetCardDelegate::CardTexts(m_stops[size_t(index.row())]).join(QLatin1Char('\n'));
}

// Gives six texts in fixed places, empty ones included, because paint picks them by index: four
// address lines, then the ETA at 4 and the action count at 5. A postcode of 0 is left off, and an
// ETD of 0 gives an empty time.
QStringList TRunsheetCardDelegate::CardTexts(const TRsStop &s)
{
    QString line1 = s.Suburb;
    if (s.postcode > 0)
        line1 += QLatin1Char(' ') + QString::number(s.postcode);
    return {line1, s.name, s.addr, s.addr2, s.ETD != 0 ? TimeStampText(s.ETD, false) : QString(),
            QString::number(s.actions.size())};
}

QSize TRunsheetCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(640, 85);
}

QColor TRunsheetCardDelegate::CardColour(bool selected)
{
    // White, or pale blue when chosen; in Dark Mode the theme's list colour,
    // or its heading colour when chosen.
    if (selected)
        return CurrentTheme == 0 ? ThemeColour(ThemeTagGrid + 2) : QColor(0xE8, 0xF0, 0xFF);
    return ThemeListColour(QColor(Qt::white), ThemeTagGrid);
}

QColor TRunsheetCardDelegate::CardInk()
{
    return ThemeListColour(QColor(Qt::black), ThemeTagGrid + 1);
}

QList<TCellInk> TRunsheetCardDelegate::CellInks(const QModelIndex &index) const
{
    QList<TCellInk> out;
    for (const QString &t : index.data().toString().split(QLatin1Char('\n')))
        out.append({t, CardInk(), CardColour(false), QStringLiteral("plain")});
    return out;
}

void TRunsheetCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the model to be a TRunsheetStopModel itself; a proxy in between would break
    // it.
    const auto *model = static_cast<const TRunsheetStopModel *>(index.model());
    const int i = index.row();
    const TRsStop &stop = model->Stops()[size_t(i)];
    const QPoint o = option.rect.topLeft();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The bars are drawn longer than the row, the lower one from 53 to 103 in a row 85 high, so
    // the clip cuts them at the edge and they meet the next card's bar without a gap.
    painter->setClipRect(option.rect);
    // The card.
    painter->setPen(QColor(0x9A, 0xA4, 0xAE));
    painter->setBrush(CardColour(option.state & QStyle::State_Selected));
    painter->drawRoundedRect(QRect(o + QPoint(32, 3), QSize(600, 78)), 8, 8);
    // The connector bars and the status dot.
    const TCardBars bars = StopCardBars(model->Stops(), i);
    painter->setPen(Qt::NoPen);
    if (bars.upper)
        painter->fillRect(QRect(o + QPoint(15, -1), QSize(6, 40)), bars.upperColour);
    if (bars.lower)
        painter->fillRect(QRect(o + QPoint(15, 53), QSize(6, 50)), bars.lowerColour);
    painter->setBrush(stop.complete ? QColor(Qt::green) : QColor(0xFF, 0xA5, 0x00));
    // Drawn after the bars: the dot covers 37 to 53 and closes the gap between the upper bar's end
    // at 39 and the lower one's start at 53.
    painter->drawEllipse(QRect(o + QPoint(10, 37), QSize(16, 16)));
    // The number, the address lines, ETA and actions.
    const QStringList t = CardTexts(stop);
    painter->setPen(CardInk());
    QFont number(QStringLiteral("Segoe UI"));
    number.setPixelSize(20);
    number.setBold(true);
    painter->setFont(number);
    painter->drawText(QRect(o + QPoint(47, 4), QSize(40, 30)), Qt::AlignLeft | Qt::AlignTop, QString::number(i + 1));
    QFont line = option.font;
    line.setPixelSize(12);
    const QFontMetrics fm(line);
    for (int k = 0; k < 4; ++k) {
        line.setBold(k == 0);
        painter->setFont(line);
        painter->drawText(QRect(o + QPoint(88, 10 + 16 * k), QSize(360, 16)), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(t[k], Qt::ElideRight, 360));
    }
    QFont bold = line;
    bold.setBold(true);
    painter->setFont(bold);
    painter->drawText(QRect(o + QPoint(460, 10), QSize(70, 16)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("ETA :"));
    painter->drawText(QRect(o + QPoint(460, 30), QSize(70, 16)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Actions :"));
    line.setBold(false);
    painter->setFont(line);
    painter->drawText(QRect(o + QPoint(536, 10), QSize(90, 16)), Qt::AlignLeft | Qt::AlignVCenter, t[4]);
    painter->drawText(QRect(o + QPoint(536, 30), QSize(90, 16)), Qt::AlignLeft | Qt::AlignVCenter, t[5]);
    painter->restore();
}

// ---------------------------------------------------------------------------

void TFrameRunsheet::FollowTheme()
{
    // Light blue in Classic; in Dark Mode the theme's list colour, as the
    // cards on it.
    const QColor ground = CurrentTheme == 0 ? ThemeColour(ThemeTagGrid) : QColor(0xD3, 0xE3, 0xFE);
    QPalette p = palette();
    if (p.color(QPalette::Window) == ground)
        return;
    p.setColor(QPalette::Window, ground);
    setPalette(p);
}

TFrameRunsheet::TFrameRunsheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFrameRunsheet"));
    setAutoFillBackground(true);
    FollowTheme();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ControlList1 = new QListView(this);
    ControlList1->setObjectName(QStringLiteral("ControlList1"));
    // StopsList is handed over once; later changes are told to the model by Reset.
    m_model = new TRunsheetStopModel(StopsList, ControlList1);
    ControlList1->setModel(m_model);
    ControlList1->setItemDelegate(new TRunsheetCardDelegate(ControlList1));
    ControlList1->setMouseTracking(true);
    // Holds because sizeHint gives the same size for each card, and saves the view measuring them
    // all.
    ControlList1->setUniformItemSizes(true);
    ControlList1->setMinimumWidth(640);
    ControlList1->viewport()->installEventFilter(new THotCards(ControlList1, this));
    connect(ControlList1, &QListView::clicked, this, [this](const QModelIndex &index) {
        hotItem = index.row();
        PlotRunSheet();
    });
    EdgeBrowser1 = NewThemedBrowser(this);
    EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
    layout->addWidget(ControlList1);
    layout->addWidget(EdgeBrowser1, 1);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        PlotRunSheet();
    });
}

TFrameRunsheet::~TFrameRunsheet()
{
    ReleaseRunsheetFrame();
}

// Returns false when the driver's sheet could not be read, after loadrunsheet has told the user.
// With driver at 0 or below nothing is asked for and the result is true. The server comes first,
// as the plot that a load sets off goes to it.
bool TFrameRunsheet::InitRunsheetFrame(bool navigate)
{
    StopsList.clear();
    m_model->Reset();
    m_server = StartMapFrameServer(this);
    if (navigate && m_server->Running())
        EdgeBrowser1->setUrl(QUrl(m_server->PageUrl(MapKey)));
    return driver <= 0 || loadrunsheet(0);
}

// Empties the list before asking, so a failed read leaves no stops of an earlier sheet. runsheetid
// only seeds rsID; the request names the driver, and a matching rs element then sets rsID from its
// own rsid.
bool TFrameRunsheet::loadrunsheet(int runsheetid)
{
    rsID = runsheetid;
    StopsList.clear();
    m_model->Reset();
    TDCRequest r("runsheet", QStringLiteral("list"));
    r.Add("driver", driver).Add("dumpall", "true");
    r.Send(QStringLiteral("runsheet"), 60);
    // A refused read is not an empty run sheet: it is said, with the reason.
    // The run sheet must come back; its STATUS is read only where given.
    if (const TReplyJudgement j = r.Judge(TReplyContract::Section); !j) {
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to load runsheet: the run sheet could not be read."),
                                     j.reason));
        return false;
    }
    ReadRunsheet(r.FirstSection());
    return true;
}

// Walks a single chain of nodes: rs elements for other drivers are passed over, and at the first
// one for this driver the walk goes down into its children and does not come back up, so later rs
// elements are not read. An rs without children ends the loop with an empty list.
void TFrameRunsheet::ReadRunsheet(const pugi::xml_node &section)
{
    StopsList.clear();
    pugi::xml_node node = section.first_child();
    while (node) {
        if (Named(node, "rs")) {
            if (GetAttrInt(node, "driver") == driver) {
                rsID = GetAttrInt(node, "rsid");
                lastupdate = GetAttrInt(node, "lastupdate");
                date = GetAttrInt(node, "date");
                active = GetAttrInt(node, "active");
                node = node.first_child();
                continue;
            }
        } else if (Named(node, "rss")) {
            TRsStop stop;
            stop.lat = GetAttrFloat(node, "latitude");
            stop.lon = GetAttrFloat(node, "longitude");
            stop.sequence = GetAttrInt(node, "seq");
            stop.stopID = GetAttrInt(node, "stopid");
            stop.ETD = GetAttrISODateTime(node, "etd");
            // A route that the scanner refuses ends up empty like a missing one, and RouteCommand
            // leaves such a stop off the map; its card still shows.
            if (node.attribute("route"))
                stop.route = RunsheetRouteText(GetAttrRaw(node, "route"));
            for (pugi::xml_node a = node.first_child(); a && Named(a, "rsa"); a = a.next_sibling()) {
                TRSAction act;
                act.id = GetAttrInt(a, "id");
                act.sequence = GetAttrInt(a, "seq");
                act.kind = GetAttrText(a, "kind");
                act.book = GetAttrInt(a, "book");
                act.bday = GetAttrInt(a, "bday");
                act.bstopid = GetAttrInt(a, "bstopid");
                act.arrive = GetAttrText(a, "arrive");
                act.command = GetAttrText(a, "command");
                stop.actions.push_back(act);
            }
            bool found = false;
            // The address comes from the first action whose job is loaded and has a stop with the
            // action's bstopid. If none matches, name and address stay as TRsStop starts them.
            for (const TRSAction &act : stop.actions) {
                const TListJob *job = JobListHandler ? JobListHandler->GetJob(act.book, act.bday) : nullptr;
                if (!job)
                    continue;
                for (const auto &js : job->stops)
                    if (js->stopid == act.bstopid) {
                        stop.name = js->name;
                        stop.addr = js->addr;
                        stop.addr2 = js->addr2;
                        stop.Suburb = js->sub;
                        stop.postcode = js->pcode;
                        found = true;
                        break;
                    }
                if (found)
                    break;
            }
            StopsList.push_back(std::move(stop));
        }
        node = node.next_sibling();
    }
    m_model->Reset();
    ControlList1->viewport()->update();
    Timer1->stop();
    Timer1->setInterval(1000);
    Timer1->start();
}

// Builds one point per stop that has a route. Its number is the place in StopsList plus one, the
// same as on the card, so a stop left out leaves a gap in the numbers.
QString TFrameRunsheet::RouteCommand() const
{
    QString cmd = QStringLiteral("createRoute({name:'runsheet', colour:'green',markers:false,opacity:1,"
                                 "numberdots:true,fullarrows:true},[");
    const int n = int(StopsList.size());
    for (int i = 0; i < n; ++i) {
        const TRsStop &s = StopsList[size_t(i)];
        if (!s.noLatLon && !s.route.isEmpty()) {
            QString back = QStringLiteral("blue"), fore = QStringLiteral("white"), colour = QStringLiteral("blue");
            if (s.complete)
                back = colour = QStringLiteral("green"), fore = QStringLiteral("black");
            // Tested last, so the hot stop is red even when complete.
            if (i == hotItem)
                back = colour = QStringLiteral("red"), fore = QStringLiteral("black");
            // custompath takes s.route without quotes, as an array literal made by
            // RunsheetRouteText.
            cmd += QStringLiteral("{'lat':%1,'lon':%2,'numberbackground':'%3','numberforeground':'%4','number':'%5',"
                                  "'colour':'%6','custompath':%7}")
                       .arg(FloatText(s.lat), FloatText(s.lon), back, fore)
                       .arg(i + 1)
                       .arg(colour, s.route);
            if (i != n - 1)
                cmd += QLatin1Char(',');
        }
    }
    return cmd + QStringLiteral("]);");
}

void TFrameRunsheet::PlotRunSheet()
{
    if (m_server)
        m_server->Queue(RouteCommand());
}

// Runs from the release step and again from the destructor, so it must stand being called twice.
void TFrameRunsheet::ReleaseRunsheetFrame()
{
    Timer1->stop();
    if (m_server)
        m_server->Stop();
}

void ShowRunsheetMap(int drno)
{
    auto *frame = new TFrameRunsheet;
    frame->driver = drno;
    TFLaunch *launch = MakeMapLaunch(frame, RunsheetKey);
    ApplyTheme(launch);
    // A run sheet that could not be read is said and no window opens: an
    // empty map would pass for a driver with nothing to do.
    if (!frame->InitRunsheetFrame()) {
        // The frame is released first, while it surely exists; the window, never shown, is then
        // deleted directly.
        frame->ReleaseRunsheetFrame();
        delete launch;
        return;
    }
    QPointer<TFrameRunsheet> keep(frame);
    RunMapLaunch(launch, RunsheetKey, [keep] {
        if (keep)
            keep->ReleaseRunsheetFrame();
    });
}

void RegisterRunsheetMap()
{
    ScreenServices.onShowRunsheetMap = ShowRunsheetMap;
}

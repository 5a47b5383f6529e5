#pragma once
// The driver trail map: one driver's GPS trail of one day on a map page
// served through the map-page bridge, coloured where the driver picked up (green)
// and completed (blue) that day's jobs, with red dots for the day's
// messages on request. One window at most.
#include "core/DateHelpers.h"
#include "screens/driversnail/TDriverSnailMap.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPrinter;
class QPushButton;
class QTimer;
class QWebEngineView;
class TMapPageServer;

class TFDriverSnail : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint16 BasePort = 8553;
    explicit TFDriverSnail(QWidget *parent = nullptr);
    ~TFDriverSnail() override;

    static QString RegistryKey();
    // An opening: the caption, the trail and the day; the jobs load again
    // when the driver or the day changes.
    void Open(int drno, TDateTime date, const QString &caption, std::vector<TLocation> points);
    void LoadJobs();
    void FormShow();
    void ShowMsgClick();
    void Button1Click();            // Print: asks for the printer, then PrintTo
    // Prints the page shown to `printer` (taken over; deleted when done) and
    // calls `done` with the result once the printing has ended.
    void PrintTo(QPrinter *printer, std::function<void(bool)> done = nullptr);
    void CenterMapTo(double lat, double lon);
    QString PageUrl() const;
    quint16 Port() const;
    // Puts a script command on the page's command queue.
    void Queue(const QString &command);

    TDriverSnailMap map;
    int currentDriver = 0;
    TDateTime currentDate = 0;
    std::vector<TJobTimes> completedJobList;

    QLabel *Heading = nullptr, *browserVersion = nullptr;
    QPushButton *ShowMsg = nullptr, *Button1 = nullptr;
    QWebEngineView *EdgeBrowser1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SaveView(const TMapView &view);
    void SaveGeometry();
    void Timer1Timer();
    std::unique_ptr<TMapPageServer> server;
    QTimer *Timer1 = nullptr;
    bool pendingSize = false, initialLoad = true, dontrefresh = false;
    int jobsDriver = -1;
    TDateTime jobsDate = -1;
};

extern QPointer<TFDriverSnail> FDriverSnail;
// Opens the window (or re-uses the open one) for the trail.
void ShowDriverSnailWindow(int drno, TDateTime date, const QString &caption, std::vector<TLocation> points);
// Fills the GPS history page's entry with the window.
void RegisterDriverSnail();

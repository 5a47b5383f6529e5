#pragma once
// The main window. The program entry creates it before the log-in (so it is
// the application's main window) and shows it after a successful log-in. Its
// show handler does nothing while the log-in has failed. The work area, the
// frames and the list subscriptions are added here as they are built.
#include <QList>
#include <QMainWindow>
#include <QWidget>

class TFQivDespatch : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFQivDespatch(QWidget *parent = nullptr);
    ~TFQivDespatch() override;

    // ---- State ----
    QList<QWidget *> panelList;   // layout panels (not owned)
    QList<QWidget *> frameList;   // layout frames (not owned)
    QList<QWidget *> windowList;  // open floating frame windows (not owned)
    QList<int> currentCompliance;
    bool hasCompliance = false;   // currentCompliance has been made (first show)
    int lastDriverCount = -1;
    bool refreshingDrivers = false;
    bool reconnecting = false;
    bool closing = false;
    bool maximisedPref = false;
    double despatchStarted = 0;   // local time the window was created
    // Number of shows that went past the log-in test (tests read it).
    int showsRun = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    QString m_designCaption;
};

// The one main window; null until the program entry creates it.
extern TFQivDespatch *FQivDespatch;

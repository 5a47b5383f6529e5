#pragma once
// The heading menu: the strip at the top of the main window (layout element
// "hheading") with the command buttons and their pop-up menus, the server's
// date and time, the day's job counters and the unread-mail notice.
//
// Commands open other windows through ScreenServices; a command whose window
// is not registered yet shows an information box naming that window. The
// "Show Window" list and "Driver Stop Sequence" open floating frame windows
// through the main window.
#include "core/DateHelpers.h"
#include "core/SharedRecords.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TFLaunch;

class TFrameHMenu : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameHMenu(QWidget *parent = nullptr);
    ~TFrameHMenu() override;

    // Hooks: the table the frame answers with (FrameRegister.h), and its routines.
    static const TCallbackRegister &Hooks();
    bool HMenuCreate();
    bool HMenuRefresh();

    void ShowChannels();
    void UpdateUnreadMail(int unread);
    void ShowConnected(bool connected);

    // Handlers.
    void Panel4Resize();
    void ClockCheckTimer();
    // The heading's job counts, once a minute once both lists are in.
    void CountJobsWhenDue();
    void ToolsPopupMenuPopup();
    void MailImageClick();
    void Button1Click();            // Options
    void DarkModeClick(QAction *item);
    void GeneratePermanentsClick();
    void AboutClick();
    TFLaunch *OpenFloating(int kind);

    // The registry key of the frame's own values (HKEY_CURRENT_USER).
    QString RegistryKey() const;

    int oldButton1Left = 0;
    TDateTime lastCount = 0;
    QString wavMailAlert;

    QWidget *Panel4 = nullptr;   // buttons
    QWidget *Panel2 = nullptr;   // counters
    QWidget *Panel1 = nullptr;   // clock and icons
    QPushButton *btnBook = nullptr;
    QPushButton *Button3 = nullptr;      // Channel Select
    QPushButton *Button4 = nullptr;      // Job Search
    QPushButton *LMDButton2 = nullptr;   // Tools
    QPushButton *LMDButton1 = nullptr;   // Show Window
    QPushButton *Button1 = nullptr;      // Options
    QPushButton *Button5 = nullptr;
    QPushButton *menuBtn = nullptr;
    QLabel *ActiveCaption = nullptr;
    QLabel *CompletedCaption = nullptr;
    QLabel *TodayCaption = nullptr;
    QLabel *TomorrowCaption = nullptr;
    QLabel *OldCaption = nullptr;
    QLabel *ActiveCount = nullptr;
    QLabel *CompletedCount = nullptr;
    QLabel *TodayCount = nullptr;
    QLabel *TomorrowCount = nullptr;
    QLabel *OldCount = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *DateLabel = nullptr;
    QLabel *ClockLabel = nullptr;
    QLabel *SecLabel = nullptr;
    QLabel *IsConnected = nullptr;
    QLabel *IsNotConnected = nullptr;
    QLabel *MailImage = nullptr;
    QTimer *ClockCheck = nullptr;
    QMenu *RunWindowsMenu = nullptr;
    QMenu *ToolsPopupMenu = nullptr;
    QMenu *mainMenu = nullptr;

    // The items of each list by caption: the Tools pop-up, the Show Window
    // pop-up, the compact menu and its Tools and Show Window copies.
    QMap<QString, QAction *> toolsItems;
    QMap<QString, QAction *> windowItems;
    QMap<QString, QAction *> menuItems;
    QMap<QString, QAction *> menuToolsItems;
    QMap<QString, QAction *> menuWindowItems;

    // Seams: the mail sound's file dialog (answers the chosen file or empty).
    static std::function<QString(const QString &current)> ChooseMailSound;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTools(QMenu *menu, QMap<QString, QAction *> &items);
    void buildWindows(QMenu *menu, QMap<QString, QAction *> &items);
    void buildMainMenu();
    void runCommand(const QString &caption);
    void layoutPanels();
    // Shows each counter (caption and number) that fits whole in the
    // counters' panel and hides the ones the panel is too narrow for, so no
    // caption is cut part way through.
    void fitCounters();
    void fillClock();
    void countJobs();
    bool isAdmin() const;
    static void popUnder(QPushButton *button, QMenu *menu);
};

// Registers the "hheading" factory with the frame register.
void RegisterHeadingMenuFrame();

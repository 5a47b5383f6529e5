#include "shell/TFQivDespatch.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QSysInfo>

TFQivDespatch *FQivDespatch = nullptr;

TFQivDespatch::TFQivDespatch(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Trevalo"));
    resize(886, 644);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setCentralWidget(new QWidget(this));

    // Creation: the guards, the three non-owning lists and the start time.
    refreshingDrivers = false;
    panelList.clear();
    windowList.clear();
    frameList.clear();
    despatchStarted = Now();
    reconnecting = false;
}

TFQivDespatch::~TFQivDespatch()
{
    if (FQivDespatch == this)
        FQivDespatch = nullptr;
}

void TFQivDespatch::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFQivDespatch::FormShow()
{
    if (LoginFailed)
        return;
    ++showsRun;
    currentCompliance.clear();
    hasCompliance = true;
    if (m_designCaption.isEmpty())
        m_designCaption = windowTitle();
    QString caption = m_designCaption;
    if (!LoginCompanyName.isEmpty())
        caption = LoginCompanyName + QStringLiteral(" : ") + caption;
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
        caption += QStringLiteral(" 64bit");
    setWindowTitle(caption);
    lastDriverCount = -1;
    closing = false;
}

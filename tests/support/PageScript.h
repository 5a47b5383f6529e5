#pragma once
// Runs a script in a browser's page and waits for its answer (tests of the
// windows that show map pages).
#include "GuiWait.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>

// The script's value; an invalid QVariant when none came within `ms`.
inline QVariant RunPageScript(QWebEngineView *view, const QString &script, int ms = 10000)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [answer](const QVariant &v) { *answer = v; });
    WaitFor([&] { return answer->has_value(); }, ms);
    return answer->value_or(QVariant());
}

// The number of trail points the project's map script holds, -1 before the
// script has loaded.
inline int MapTrailLength(QWebEngineView *view)
{
    const QVariant n = RunPageScript(
        view, QStringLiteral("typeof mapModel === 'undefined' || !mapModel.trail ? -1 : mapModel.trail.length"));
    return n.isValid() ? n.toInt() : -1;
}

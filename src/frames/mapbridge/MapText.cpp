/*
 * Makes text fit for the place it is going to in a map page or command, and turns a page's reports
 * back into numbers. Text inside a command loses its unsafe characters to blanks, one for one,
 * while text for the page's createMap call keeps them as escapes. A report that cannot be read
 * gives 0, which a caller cannot tell from a real zero.
 */
#include "frames/mapbridge/MapText.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

QString EscapeMapCommand(const QString &command)
{
    // Single quotes are left alone here because they delimit the texts within a command;
    // MapSafeText has to remove them from each value beforehand.
    auto breaks = [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\\');
    };
    // Most commands have nothing to blank: they are passed on unchanged,
    // shared, without a copy.
    const qsizetype first = std::find_if(command.cbegin(), command.cend(), breaks) - command.cbegin();
    if (first == command.size())
        return command;
    QString out = command;
    for (auto c = out.begin() + first; c != out.end(); ++c)
        if (breaks(*c))
            *c = QLatin1Char(' ');
    return out;
}

QString MapSafeText(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u == '\'' || u == '"' || u == '\\' || u == '[' || u == ']' || u == '<' || u == '>' || u < 0x20 ||
            u == 0x7F || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return out;
}

QString ScriptTextInAttribute(const QString &text)
{
    QString script;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '\'')
            script += QLatin1Char('\\') + c;
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == '<' || u == '>' || u == '"' || u == '&')
            script += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            script += c;
    }
    // Script escaping comes first because the browser undoes the attribute's escaping before it
    // runs the script.
    return script.toHtmlEscaped();
}

QString MapUrlValue(const QString &text)
{
    // Percent encoding yields ASCII alone, so Latin-1 loses nothing; a blank becomes %20.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString MapNumber(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

double ReadMapNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

int ReadMapInteger(const QString &text)
{
    bool ok = false;
    // Whole numbers only: "12.5" gives 0, not 12.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool IsMapDecimal(const QString &text)
{
    // "5." and ".5" match; "", "." and "1e3" do not.
    static const QRegularExpression decimal(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return decimal.match(text.trimmed()).hasMatch();
}

QByteArray BuildMapPage(const QString &scriptBase, const QString &scriptName, const QString &createMapOptions,
                        bool loader)
{
    // `createMapOptions` goes into the double-quoted onload attribute as it stands, so its texts
    // must arrive already escaped.
    QStringList lines{
        QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />"),
        QStringLiteral("<title>Calvane Maps</title>"),
        QStringLiteral("<script type=\"text/javascript\" src=\"%1/jsapi\"></script>").arg(scriptBase.toHtmlEscaped()),
        QStringLiteral("<script type=\"text/javascript\" src=\"%1/gmap/%2\"></script>")
            .arg(scriptBase.toHtmlEscaped(), scriptName.toHtmlEscaped()),
        QStringLiteral("</head>"),
        QStringLiteral("<body style=\"overflow: hidden\" onload=\"javascript:createMap({") + createMapOptions +
            QStringLiteral("});\"><div id=\"mapview\" style=\"float: left; width: 1px; height: 1px; position: "
                           "relative; overflow: hidden; border: 0px solid black;\"></div></body>"),
        QStringLiteral("</html>"),
    };
    // Index 4 is the "/jsapi" line, counted from 0; a line added above it shifts this number.
    if (!loader)
        lines.removeAt(4);
    return lines.join(QLatin1Char('\r')).toUtf8();
}

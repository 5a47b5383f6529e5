#pragma once
// The driver marker every map window draws: the plotDriver command and the
// short location text it carries.
#include <QString>

// The plotDriver command; `pairs` writes the colour as an HTML colour with
// a matching text colour.
struct TDriverMarker {
    QString id;         // the display number
    double lat = 0;
    double lng = 0;
    QString label;
    QString colour;
    QString icon;
    QString lastsub;
    QString lasttime;
    int heading = 0;
};
QString DriverCommand(const TDriverMarker &m, bool pairs);
// The first 15 characters of a reported location, blanks for anything but
// blanks, digits and letters.
QString LastSuburbText(const QString &location);

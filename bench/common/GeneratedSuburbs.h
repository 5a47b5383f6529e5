/*
 * Builds the whole suburbs.xml text in memory from fixed word lists and writes it in one go. Each
 * value follows from the running code alone, so the same count gives the same file on each run.
 */
#pragma once
// A full-size suburb table for the benchmarks: suburbs.xml with `count`
// suburbs of company 0, distinct names, postcodes across the states and
// plausible coordinates.
#include <QByteArray>
#include <QFile>
#include <QString>

constexpr int SuburbCount = 25000;

// A count of zero or less writes an empty suburbs element; a count above 25,000 still gives 25,000
// rows, as 50 bases x 20 ends x 25 qualifiers is all the lists hold.
inline bool WriteGeneratedSuburbs(const QString &dir, int count)
{
    static const char *const bases[] = {
        "Ash", "Bel", "Bay", "Black", "Brook", "Cam", "Clare", "Cole", "Dale", "Dun", "East", "Elm",
        "Fair", "Fern", "Glen", "Green", "Hazel", "High", "Hill", "Kings", "Lake", "Lang", "Lind",
        "Marl", "Mill", "Moor", "New", "North", "Oak", "Park", "Pine", "Queens", "Red", "River",
        "Rose", "Sand", "South", "Spring", "Stan", "Stone", "Sun", "West", "White", "Wil", "Wood",
        "Yarra", "Avon", "Bran", "Carl", "Dar"};
    static const char *const ends[] = {
        "field", "ford", "wood", "dale", "vale", "ton", "ville", "bury", "leigh", "mont",
        "brook", "hurst", "more", "stead", "wick", "worth", "haven", "gate", "ridge", "lea"};
    static const char *const qualifiers[] = {
        "", " North", " South", " East", " West", " Heights", " Park", " Vale", " Hills", " Beach",
        " Central", " Downs", " Gardens", " Meadows", " Plains", " Point", " Ridge", " Valley",
        " Waters", " Junction", " Creek", " Grove", " Springs", " Lakes", " Rise"};
    QByteArray out = "<suburbs>\n";
    int code = 0;
    for (const char *q : qualifiers)
        for (const char *b : bases)
            for (const char *e : ends) {
                // The break leaves only the innermost loop; code stays above count, so the outer
                // loops run out without adding rows.
                if (++code > count)
                    break;
                // Stays within 2000 to 7999: code 1 gives 2037, code 163 wraps round to 2031.
                const int postcode = 2000 + (code * 37) % 6000;
                // Runs from -10.5 down to -41.49, and the longitude from 113.5 to 153.49.
                const double lat = -10.5 - (code % 3100) * 0.01;
                const double lon = 113.5 + (code % 4000) * 0.01;
                // Each arg fills the lowest place marker left, so the calls must keep this order;
                // %1 is filled in both places at once.
                out += QStringLiteral(R"(  <suburb company="0" code="%1" uses="0" name="%2%3%4" abbrev="S%1" )"
                                      R"(postcode="%5" zone="%6" siteid="%7" lat="%8" long="%9"/>)")
                           .arg(code)
                           .arg(QLatin1String(b), QLatin1String(e), QLatin1String(q))
                           .arg(postcode)
                           .arg(code % 50)
                           .arg(code % 7 == 0 ? 1 : 0)
                           .arg(lat, 0, 'f', 4)
                           .arg(lon, 0, 'f', 4)
                           .toUtf8();
                out += '\n';
            }
    out += "</suburbs>\n";
    QFile f(dir + "/suburbs.xml");
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}


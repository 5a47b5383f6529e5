#pragma once
// The printed manifest: the driver's run sheet of one manifest on A4
// landscape, titled "Driver Manifest". Every row of the list prints once, in
// order: a job with its pick-up and delivery blocks, references, window,
// quantities and the road distance from the previous row; a manifest stop
// (builder list only) in the stop layout. Totals and a name and signature
// line close it.
//
// The builder's list may hold manifest stops between the jobs; the history's
// list prints every row as a job, with the pick-up marker and instruction
// lines of the history layout.
#include "reports/ReportComposer.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TListJob;

// What one row of the list prints as, worked out from the rows alone.
struct TManifestPrintLine {
    enum Kind { FirstStop, Job, Stop };
    Kind kind = Job;
    int row = 0;           // index into the list
    int stopNumber = 0;    // "Stop %d": every row counts
    bool shaded = false;   // light grey, else white: alternates over every band
    bool distanceShown = false;
    QString distance;      // km from the start suburb or the previous row, and the return
};

struct TManifestPrintTotals {
    int stops = 0, pieces = 0, weight = 0, deadWeight = 0, chargeQty = 0;
    double volume = 0;
};

// Road distance in km between two suburbs of a company.
using TSuburbDistance = std::function<int(int company, int from, int to)>;

class TFManifestBuilderPrintManifest
{
public:
    TFManifestBuilderPrintManifest(const QList<std::shared_ptr<TListJob>> &rows, bool history, int manno,
                                   int manDate, const QString &description, const QString &startSuburb,
                                   const QString &finishSuburb, int driver, int startSubno, int finishSubno,
                                   const QString &note);

    // The band of each row, in print order.
    static std::vector<TManifestPrintLine> Lines(const QList<std::shared_ptr<TListJob>> &rows, bool history,
                                                 int startSubno, int finishSubno, const TSuburbDistance &distance);
    static TManifestPrintTotals Totals(const QList<std::shared_ptr<TListJob>> &rows, bool history);
    // The suburb a row goes to: its pick-up suburb for a pick-up-only job
    // ("y" in the flags), else its delivery suburb.
    static int RowSuburb(const TListJob &row);

    TReportDocument Compose() const;

    QList<std::shared_ptr<TListJob>> joblist;
    bool history;
    int mno, mdate;
    QString description, startSuburb, finishSuburb, note;
    int allocDriver, startSubno, finishSubno;
};

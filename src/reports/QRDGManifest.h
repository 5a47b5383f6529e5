#pragma once
// The dangerous-goods summary: the server's dangerous-goods lines of a set of
// jobs, grouped by class under the class label, with a weight subtotal per
// class and a grand total, on A4 landscape.
#include "core/DateHelpers.h"
#include "reports/ReportComposer.h"

#include <QImage>
#include <QString>
#include <pugixml.hpp>

#include <vector>

class TListJob;

// One dangerous-goods line of the server's reply, joined to its job.
struct TDGLine {
    const TListJob *job = nullptr;
    QString dgclass;
    QString dgunnumber;
    QString dgqty;
    QString dgload;
    QString dgweight;
    QString dgdescription; // details of the line
    QString classDescription;
};

// The lines of a `dg` reply section whose (book, bday) is one of `jobs` (the
// first such row), sorted by class (letter case ignored), then job number.
std::vector<TDGLine> ReadDGLines(const pugi::xml_node &section, const std::vector<const TListJob *> &jobs);

// Major and minor number of a class ("2.1": 2 and 1; "3": 3 and 0); major -1
// when the class does not start with a digit.
void DGClassNumbers(const QString &dgclass, int *major, int *minor);
// The class label picture of a class: the first label of its major number,
// or the one of its major and minor numbers when there is one; a null image
// for a class without a label.
QImage DGPictogram(const QString &dgclass);
// The name of the picture DGPictogram picks ("dgclass21"), empty for none.
QString DGPictogramName(const QString &dgclass);

class TFQRDGManifest
{
public:
    // `drname` is the area caption's name (for the drop box, the title).
    TFQRDGManifest(const QString &drname, const QString &snumber, std::vector<TDGLine> lines);
    TReportDocument Compose() const;

    std::vector<TDGLine> lines;
    QString areaCaption;
    QString snumber;
    int drno = 0;
    TDateTime fromdate = 0;
    TDateTime todate = 0;
};

#pragma once
// What the printed documents share: the consignment number of a job, the
// depot code of a postcode, the label settings of the screen layout, the date
// texts, the tracked barcodes of a job and the page sizes.
#include "core/DateHelpers.h"
#include "reports/ReportComposer.h"

#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class TListJob;

// "ddmmyyyy" of the day number followed by the job number as at least six
// digits (a longer number in full).
QString ConnoteNumberText(int job, int dayNumber);
// The three-letter depot of an Australian postcode; empty for 0, a text that
// is not a number, 1000 to 1999, 8000 and above and negative numbers.
QString DepotCodeForPostcode(const QString &postcode);

// "dd mmm yy" with English month names; empty for 0.
QString LabelDateText(TDateTime value);
// Today on this workstation as "dd/mm/yyyy".
QString TodayText();

// The label settings of the screen layout for client and link labels: the
// designed page and a single column unless a setting above 0 changes it.
struct TLabelPage {
    QSizeF size{150, 100};
    int columns = 1;
    bool pagePerLabel = false;  // "labelcolumns" exactly 1
};
TLabelPage ClientLabelPage();
// "labelformat" is "ZTL" (letter case ignored): address and driver job labels
// print as client labels.
bool LabelsAreClientLabels();

// The job's tracked item barcodes as the server lists them; none when the
// request failed.
std::optional<QStringList> FetchTrackedBarcodes(int book, int bday);

// Trimmed text of a fixed-width field or string.
template <class T> QString Trimmed(const T &value) { return QString(value).trimmed(); }

// Characters `from` (1-based) to from + 29 of a text, as the instruction lines
// cut their texts.
QString Piece30(const QString &text, int from);

// The order of drop-box rows: by onward driver, then (by customer) by client
// code ignoring letter case, then by day and job number.
bool DropBoxOrder(const TListJob &a, const TListJob &b, bool byCustomer);

// The trimmed name, a comma and the suburb; the suburb alone without a name.
QString NameAndSuburb(const QString &name, const QString &suburb);

constexpr QSizeF A4Portrait{210, 297};
constexpr QSizeF A4Landscape{297, 210};
constexpr QSizeF A5Landscape{210, 148};
inline const QMarginsF TenMm{10, 10, 10, 10};

// Fonts of the documents.
inline TReportFont Tahoma(double pt, bool bold = false) { return TReportFont{QStringLiteral("Tahoma"), pt, bold}; }
inline TReportFont Arial(double pt, bool bold = false) { return TReportFont{QStringLiteral("Arial"), pt, bold}; }

#pragma once
// The rows of the pricing summary and the rules that read them: a closed
// docket record made into a row, the division of a day range into the spans
// the docket readers share out, the column kinds with their texts and sort
// order, the cell colours, the margin, the notes that are listed, and the
// grid edits that become an instant-price request.
#include "core/DateHelpers.h"
#include "core/Money.h"
#include "core/ReplyJudgement.h"
#include "model/TListJob.h"
#include "platform/Colour.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <memory>

// ---- closed dockets ----

// One `record` of the docket file as a summary row; none for a record linked
// to another docket (`d_blink` above 0). With `usePodTime` the completion is
// the proof-of-delivery time when its year is after 1970.
std::unique_ptr<TListJob> DocketToSummaryRow(const pugi::xml_node &record, bool usePodTime);

// The next span of at most three days of a range: from `current` to two days
// on or to `last`, whichever comes first; `current` moves past the span.
// False (nothing changed) when `current` lies after `last`.
bool NextDocketSpan(TDateTime &current, TDateTime last, TDateTime &from, TDateTime &to);

// The most docket readers of one read.
constexpr int MaxDocketWorkers = 9;

// ---- the Open view ----

// A live job its driver has finished that is not completed yet.
bool IsAwaitingClose(const TListJob &row);

// ---- columns ----

constexpr int SummaryColumnKinds = 20;
// The captions of the column kinds 0 to 19, in the column manager's order.
const QStringList &SummaryColumnCaptions();
// The kind of a caption; -1 for none.
int SummaryColumnKind(const QString &caption);
// Kinds whose heading does not sort.
bool SummaryKindSorts(int kind);
// A cell's text.
QString SummaryCellText(const TListJob &row, int kind);
// The sort order of two rows on a kind: below 0 when `a` goes first; every
// row compares equal on a kind that does not sort.
int CompareSummaryRows(const TListJob &a, const TListJob &b, int kind);
// Sorts rows on a kind in the order of CompareSummaryRows (descending
// reverses the whole comparison; equal rows keep their order). Numeric kinds
// are sorted on keys read once per row, not by reaching into both rows at
// every comparison.
void SortSummaryRows(QList<TListJob *> &rows, int kind, bool ascending);

// ---- details ----

// The margin box: "123.45  -  12.5%" on red below 15 %, yellow below 30 %,
// lime green above; "---" on red when the nett charge is 0.
QString SummaryMarginText(const TListJob &row, QColor *background);
// Whether a note is listed in the details (signatures, pictures, PDFs,
// dimensions and notes of unknown or automatic writers are not).
bool SummaryNoteListed(const QString &code, const QString &optr);

// ---- painting ----

struct TSummaryCellState {
    int kind = -1;
    bool openedRow = false;      // the grid's current row while the details are open
    bool multiSelected = false;  // a selected cell in multi-select mode
};
bool SummaryLatePickup(const TListJob &row, TDateTime now);
bool SummaryLateDelivery(const TListJob &row, TDateTime now);
// Background and font colours of a data cell, starting from the grid's: the
// row's own rules, then those of the cell, which come after them all.
void SummaryRowColours(const TListJob &row, TDateTime now, TColor &background, TColor &font);
void SummaryCellOverrides(const TListJob &row, const TSummaryCellState &cell, TColor &background, TColor &font);
void SummaryCellColours(const TListJob &row, const TSummaryCellState &cell, TDateTime now, TColor &background,
                        TColor &font);
// Whether a data cell is drawn in bold: the customer's code and name, and
// every cell of the grid's current row.
bool SummaryCellBold(int kind, bool currentRow);

// ---- repricing ----

// Whether a caption's cell of a row can be edited (the details being open).
bool SummaryCellEditable(const QString &caption, const TListJob &row);

enum class TSummaryEdit {
    Send,          // the copy holds the new values
    Unchanged,     // an amount equal to the stored one: nothing to send
    BadTime,       // a start or finish that reads as no time
    BadNumber,     // a text that is no number, or a time on a row without stops
};
struct TSummaryEditResult {
    TSummaryEdit outcome = TSummaryEdit::Send;
    bool askManualPrice = false;  // the column asks about a hand-set price
    bool override = false;        // the amounts go as sent
};
// Applies the text typed into a caption's cell to a copy of the row.
TSummaryEditResult ApplySummaryEdit(TListJob &copy, const QString &caption, const QString &text);
// Hours as typed ("4.15") in whole minutes, rounded up; false when the text
// is no decimal number.
bool HoursTextToMinutes(const QString &text, int *minutes);
// Booking flags that mark a cost or charge set by hand.
bool HasManualPrice(const TListJob &row);

// The jobs an instant-price reply refused: the reply's n-th `instantprice`
// section answers the n-th job sent (`sent`, RequestSent of the request;
// `books` the job of each); a job whose section refuses it (command "ERROR",
// a STATUS other than "SUCCESS", another request's command or job number)
// was not repriced, one without a section of its own or without STATUS was.
// `reason` is the first refused section's reason.
struct TRepriceOutcome {
    QList<int> refused;
    QString reason;
};
TRepriceOutcome JudgeInstantPrices(const TSentSections &sent, const pugi::xml_node &replyRoot, const QList<int> &books);
// "<action>: job 5 was not repriced." or "<action>: jobs 5, 6 were not
// repriced.", then the reason on a line of its own.
QString RepriceRefusalText(const QString &action, const TRepriceOutcome &outcome);

// One `instantprice` element under `parent`. With `withMoney` (an edit) the
// finish is the last stop's `time_ld` (left out without stops) and `pay`,
// `fee` and, when asked, `override` follow; without it (F1 and the menu) the
// finish is `time_mc`.
void AppendInstantPrice(pugi::xml_node parent, const TListJob &row, int puwt, int delwt, bool withMoney,
                        bool override);

#pragma once
// The job details page: the lines of HTML that the job details frame shows
// for one job, built from a "booking" reply (or the preliminary document made
// from a list row), the job built from the same element and the frame's
// display options. The builder is a pure function of its inputs and the site
// settings; it touches no widget and fetches nothing. It also reports the
// signature and photo ids the page refers to, the attachments it lists and
// the number of images it left out.
//
// Every text that comes from the reply, the list row or the screen layout is
// HTML-escaped once before it joins the page, attribute values included.
// Image files live in the frame's private folder (`folder`).
#include "core/SharedRecords.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

class TQivJob;

// Display options of the frame (check boxes and spin edits), by caption.
struct TJobPageOptions {
    bool references = true;      // "References"
    bool showChecklists = false; // "Show Checklists"
    bool showBarcodes = false;   // "Show barcodes"
    bool notes = false;          // "Notes"
    bool pricing = true;         // "Pricing Details"
    bool badRatings = false;     // "Only Show Bad Driver Ratings"
    bool biggerPrice = false;    // "Bigger Price"
    bool biggerDims = false;     // "Bigger Dims"
    bool biggerAddress = false;  // "Bigger Address"
    bool biggerPhone = false;    // "Bigger Phone #"
    bool biggerDriver = false;   // "Bigger Dr No"
    bool vertical = false;       // "Show Vertical"
    bool times = true;           // "Job Times"
    bool signatures = false;     // "Signatures"
    bool weightPieces = true;    // "Wgt and Pcs"
    bool allocDetails = false;   // "Alloc Details"
    bool showQty = false;        // "Show Quantity"
    int fontSize = 9;            // "Detail Size :" 9..20
    // Frame state the page reads.
    bool forceSignatures = false;
    bool showDriver = false;     // currentShowDriver
};

// One attached file of the job (an item of the attachments list).
struct TAttachDetail {
    int sigid = 0;           // the server's number of the file (its photo id)
    QString name;            // descriptive name
    TDateTime stamp = 0;     // when attached
    QString filename;        // caption and local copy name
    QString photofilename;   // the server's file name
    int thumbID = -1;        // the server's number of the thumbnail; -1 none
    QImage thumbnail;        // 64 x 64 once fetched; null: generic icon
};

// What one build gives.
struct TJobPage {
    QStringList sl;          // the page lines
    QStringList sigfiles;    // signature ids in page order
    QStringList photofiles;  // photo ids in page order
    QList<TAttachDetail> attachments;
    int imageCount = 0;      // signature/photo elements left out
    int deliveryCount = 0;   // delivery columns written
    QString serviceCode;     // code of the first service of the first delivery
    int currentDriver = 0;   // "allocatedTo" as a number
    // Title-bar flags decided while the header is written.
    bool remoteNoModsOff = false;  // "Change Job Fee's" must be disabled (remote job)
};

// The page of one job. `folder` is the frame's private image folder (no
// trailing separator). `theme` colours come from the theme in force.
TJobPage BuildJobPage(const pugi::xml_node &booking, const TQivJob &job, const TJobPageOptions &options,
                      const QString &folder);

// ---- pieces, public for the frame and the tests ----
// `& < > " '` as entities.
QString HtmlEscape(const QString &text);
// Escapes, then turns each line feed into "<BR>". A text holding
// "Signature ID: " gives the id read from the raw text after the marker up to
// the next line feed or "<" and is cut before the marker; with neither after
// the marker the text stays whole and the id is 0.
QString NoteTextToHtml(const QString &text, int *signatureId);
// The value after the first `label` in `text`: at most 999 characters, up to
// the first CR or LF (to the end of the text on the last line); empty when the
// label is absent.
QString GetNoteField(const QString &text, const QString &label);
// A job time for the page: empty for 0; the time alone on today's server
// date, else with the day and month.
QString JobTimeText(TDateTime value);
// The file names of the image cache in `folder`.
QString SignatureFileName(const QString &folder, int id);  // spysignature<id>.gif
QString PhotoFileName(const QString &folder, int id);      // spyphoto<id>.jpg
QString ThumbnailFileName(const QString &folder, int book, int thumbId); // Thumbnail_<book>_<id>.png
// Face image of rating position `id` (1..5) for `rating`, written to the
// folder when missing.
QString StarFileName(const QString &folder, int id, int rating);
// The minutes between two times as "(%d mins)"/"(%d min)", or empty. With
// `absolute` the order of the two times does not matter.
QString MinutesText(TDateTime from, TDateTime to, bool absolute = false);
// How a page writes a stop's arrive and leave row.
struct TStopTimesStyle {
    QString (*timeText)(TDateTime) = JobTimeText; // each time
    bool absoluteMinutes = false;                  // the stay whatever the order of the times
    QString pickupRow = QStringLiteral("<TR style=\"vertical-align:top\">"); // a pickup row's opening
};
// The arrive/leave row of a stop: from its "stoptime" children when it has
// any, else from the arrive, leave and done times of the booking (pickup) or
// of the stop (drop). Empty when the stop has neither.
QString StopTimesRow(const pugi::xml_node &stop, const pugi::xml_node &booking, bool pickup,
                     const TStopTimesStyle &style = {});
// Removes the first line naming `filename` and a following "<TD><B>At: " line.
void DeleteFileFromDisplay(QStringList &sl, const QString &filename);
// The attachment a "PDF"/"FIL" note describes; false when its id is not a
// whole number.
bool AttachmentFromNote(const QString &detail, TDateTime stamp, TAttachDetail *out);
// An attachment record from its parts; false when `id` is not a whole number.
bool MakeAttachment(const QString &id, const QString &name, TDateTime stamp, const QString &filename,
                    const QString &thumbID, const QString &photofilename, TAttachDetail *out);

#pragma once
// A read-only view of a plain text of any length (a server's reason of
// megabytes, a million lines): the text is wrapped at the view's width into
// display lines, by the width each line takes (its characters' advances and
// the font's kerning of each pair in it, platform/TextAdvances.h), and only
// the lines in view are ever laid out and drawn. The lines in view are
// wrapped when painted, the rest a slice at a time while the event loop
// runs (60 MB take the better part of a second), the scroll bar growing as
// they come; asked for its line count or its end, the view wraps through at
// once. A word wider than
// the view is broken anywhere but within a grapheme cluster; a cluster shows
// no more than kMostShownInACluster code points (platform/GraphemeClusters.h).
// A line whose marks stack above the font's ascent or below its descent is
// drawn that much further from the lines beside it (platform/MarksRoom.h),
// measured as it is drawn.
// The whole text stays reachable: Ctrl+C (and Copy()) puts all of it on the
// clipboard, whatever is in view.
//
// Its lines end in LF; made with TLineEnds::Any, in CR LF or CR too (a
// server's reason as it came: the text is not copied to make them LF, a
// copy as large as the text, tens of megabytes; text() and Copy() give the
// whole with LF line ends). The text is wrapped once the view has its width
// (when first painted or asked for its lines), not at each size it passes
// through while its window is laid out.
#include <QAbstractScrollArea>
#include <QString>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QTimer;
class TTextAdvances;

class TLongTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class TLineEnds { Lf, Any };
    explicit TLongTextView(const QString &text, QWidget *parent = nullptr, TLineEnds ends = TLineEnds::Lf);
    ~TLongTextView() override;

    // The whole text, its lines ending in LF.
    QString text() const;
    // The whole text on the clipboard.
    void Copy() const;

    // The display lines at the view's width (wrapped when first needed).
    qsizetype LineCount() const;
    // Where a line starts in the text, and what it shows (its line break
    // and what its clusters do not show left out, control characters as
    // blanks).
    qsizetype LineStart(qsizetype line) const;
    QString LineText(qsizetype line) const;
    // The first line in view and how many lines of the font's height the
    // view shows (a line whose marks stack above the font's ascent or below
    // its descent is given their room, and fewer of those show).
    qsizetype TopLine() const;
    int LinesInView() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    char32_t ShownPoint(qsizetype i) const;
    qsizetype BreakBefore(qsizetype i, qsizetype lineStart, qsizetype afterBlank) const;
    using THiddenRanges = std::vector<std::pair<qsizetype, qsizetype>>;
    // The first unshown range that ends after `at`.
    THiddenRanges::const_iterator HiddenFrom(qsizetype at) const;
    // A line as far as it is read: its width, the last code point it shows
    // (0 none), the code units it shows.
    struct TRun {
        qreal x = 0;
        char32_t last = 0;
        qsizetype shown = 0;
    };
    qreal Step(char32_t &last, char32_t c) const;
    TRun Width(qsizetype from, qsizetype to) const;
    int WrapWidth() const;
    // Begins the lines anew at `width`.
    void StartWrap(int width) const;
    // Wraps on from where it stopped until more than `lines` lines have
    // begun (the last of them known to end where the next begins), or the
    // code unit at `until` is passed, or the text's end.
    void WrapOn(qsizetype lines, qsizetype until) const;
    void WrapPiece(qsizetype end, qsizetype lines) const;
    // A slice of the wrapping left, run from the event loop.
    void WrapSome();
    // Wrapped at the view's width (begun anew when it changed), as far as
    // it has gone.
    void EnsureWrapped() const;
    void UpdateScrollBar();
    int LinesAtTheEnd(int inView) const;

    // Whether the code unit at `i` ends a line; `next` is set to where the
    // next line starts.
    bool EndsLine(qsizetype i, qsizetype &next) const;

    QString text_;
    bool anyEnds_;   // CR LF and CR end lines too
    // Start of each display line in text_; the text's end closes the last.
    // In blocks: ten million lines are never moved to make room for more.
    mutable std::deque<qsizetype> starts_;
    mutable int wrappedAt_ = -1;   // the width the lines were made for; -1 none
    // Where the wrapping stopped, to go on from: the next code unit, the
    // line it is in as far as read, and the next unshown range.
    struct TWrapAt {
        qsizetype i = 0, lineStart = 0, afterBlank = -1;
        TRun run;
        size_t hidden = 0;
    };
    mutable TWrapAt wrapAt_;
    mutable bool wrapDone_ = false;
    // Goes on with the wrapping while the event loop runs.
    QTimer *wrapTimer_ = nullptr;
    // The code units of clusters left unshown, as sorted ranges [first,
    // second), read as far as hiddenReadTo_ (every range that starts before
    // it), as the wrapping goes.
    mutable qsizetype hiddenReadTo_ = 0;
    mutable THiddenRanges hidden_;
    // The font's widths, measured as met.
    mutable std::unique_ptr<TTextAdvances> advances_;
};

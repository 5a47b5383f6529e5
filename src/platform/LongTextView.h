#pragma once
// A read-only view of a plain text of any length (a server's reason of
// megabytes, a million lines): the text is wrapped at the view's width into
// display lines once, by the width each line takes (its characters'
// advances and the font's kerning of each pair in it, platform/TextAdvances.h),
// and only the lines in view are ever laid out and drawn. A word wider than
// the view is broken anywhere but within a grapheme cluster; a cluster shows
// no more than kMostShownInACluster code points (platform/GraphemeClusters.h).
// The whole text stays reachable: Ctrl+C (and Copy()) puts all of it on the
// clipboard, whatever is in view.
#include <QAbstractScrollArea>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TTextAdvances;

class TLongTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLongTextView(const QString &text, QWidget *parent = nullptr);
    ~TLongTextView() override;

    const QString &text() const { return text_; }
    // The whole text on the clipboard.
    void Copy() const;

    // The display lines at the view's width (wrapped when first needed).
    qsizetype LineCount() const;
    // Where a line starts in the text, and what it shows (its line break
    // and what its clusters do not show left out, control characters as
    // blanks).
    qsizetype LineStart(qsizetype line) const;
    QString LineText(qsizetype line) const;
    // The first line in view and how many lines the view shows.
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
    void Wrap(int width) const;
    void EnsureWrapped() const;
    void UpdateScrollBar();

    QString text_;
    // Start of each display line in text_; the text's end closes the last.
    mutable std::vector<qsizetype> starts_;
    mutable int wrappedAt_ = -1;   // the width the lines were made for; -1 none
    // The code units of clusters left unshown, as sorted ranges [first,
    // second), read when first wrapped.
    mutable bool clustersRead_ = false;
    mutable THiddenRanges hidden_;
    // The font's widths, measured as met.
    mutable std::unique_ptr<TTextAdvances> advances_;
};

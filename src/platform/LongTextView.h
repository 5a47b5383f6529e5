#pragma once
// A read-only view of a plain text of any length (a server's reason of
// megabytes, a million lines): the text is wrapped at the view's width into
// display lines once, by the characters' advances alone, and only the lines
// in view are ever laid out and drawn. A word wider than the view is broken
// anywhere. The whole text stays reachable: Ctrl+C (and Copy()) puts all of
// it on the clipboard, whatever is in view.
#include <QAbstractScrollArea>
#include <QString>

#include <vector>

class TLongTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLongTextView(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    // The whole text on the clipboard.
    void Copy() const;

    // The display lines at the view's width (wrapped when first needed).
    qsizetype LineCount() const;
    // Where a line starts in the text, and what it shows (its line break
    // left out, control characters as blanks).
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
    qreal Advance(QChar c) const;
    int WrapWidth() const;
    void Wrap(int width) const;
    void EnsureWrapped() const;
    void UpdateScrollBar();

    QString text_;
    // Start of each display line in text_; the text's end closes the last.
    mutable std::vector<qsizetype> starts_;
    mutable int wrappedAt_ = -1;   // the width the lines were made for; -1 none
    // Advances of the UTF-16 code units met so far, by code unit; < 0 not yet measured.
    mutable std::vector<float> advances_;
};

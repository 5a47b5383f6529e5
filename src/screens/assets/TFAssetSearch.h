#pragma once
// The asset search pop-up: a small borderless list of assets (code, name)
// under an edit box that follows what is typed; Enter or a double click hands
// the chosen asset to the dialog's callback, Escape hides it. Trailer edits
// list the trailers, truck edits everything else. Each pop-up keeps its own
// list (references into AllAssets); a dialog reads the chosen asset through
// its pop-up.
#include "core/ReferenceLists.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTableWidget;

using PAssetSearchCallback = std::function<void(QLineEdit *edit, TAsset *asset)>;

class TFAssetSearch : public QWidget {
    Q_OBJECT
public:
    explicit TFAssetSearch(QWidget *owner = nullptr);

    // Stores the flags and the callback and fills the list: the assets of
    // category "TRAILER" (any case) when `trailer`, every other asset when
    // not; by code ignoring case.
    void InitSearch(bool trailer, bool forceValidSelection, PAssetSearchCallback callback);
    // Hidden: remembers the edit, places the pop-up under it and shows it,
    // the focus staying in the edit. Shown: moves the selection to the
    // first asset whose code sorts at or after the typed text.
    void RunSearch(QLineEdit *edit);
    void HideSearch();
    // Places the pop-up under its edit (above it at the bottom of the
    // screen); does nothing when hidden unless forced.
    void Move(bool force);
    // Hands the selected asset to the callback (when both exist), then hides.
    void AcceptSelection();

    // The row a text selects: the first entry whose code prefix (as long as
    // the text) sorts at or after the text, ignoring case; -1 for a blank
    // text, an empty list or a text after every entry.
    int FollowRow(const QString &text) const;
    // Where the pop-up goes for an edit whose bottom-left corner is at
    // `bottomLeft` on a screen of `available` size.
    static QPoint Placement(QPoint bottomLeft, int editHeight, QSize popup, QSize available);

    const QList<TAsset *> &Entries() const { return m_list; }
    TAsset *SelectedAsset() const;
    int CurrentRow() const;
    QLineEdit *MyControl() const { return m_edit.data(); }
    bool Trailer() const { return m_trailer; }
    bool ForceValidSelection() const { return m_force; }

    QTableWidget *StringGrid = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // Widens the columns to their widest text and the pop-up to its columns.
    void FitTexts();

    QList<TAsset *> m_list;
    PAssetSearchCallback m_callback;
    QPointer<QLineEdit> m_edit;
    bool m_trailer = false;
    bool m_force = false;
};

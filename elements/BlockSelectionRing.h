#pragma once

// BlockSelectionRing — the accent ring around the block element that the
// editor's selection holds as a whole, with the text view's own selection
// fill hidden meanwhile so that the ring is the only mark of the selection.
//
// One ring per editor, moved from element to element; the editor's
// coordinator says which element (selectedBlockChanged). The ringed view is
// held weakly: when it goes, the ring goes with it. Main thread.

#include <QPointer>
#include <QWidget>

#include <optional>

class QTextEdit;

namespace lumivarka {

// The ring itself: a 2-point rounded border in the accent colour that lets
// every click through to the element beneath.
class BlockSelectionRingView final : public QWidget {
    Q_OBJECT
public:
    explicit BlockSelectionRingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class BlockSelectionRing final {
public:
    BlockSelectionRing();
    ~BlockSelectionRing();
    BlockSelectionRing(const BlockSelectionRing&) = delete;
    BlockSelectionRing& operator=(const BlockSelectionRing&) = delete;

    // Rings `view` (none takes the ring away) and hides the text view's
    // selection fill while a view is ringed or `suppressHighlight` is set.
    void update(QWidget* view, bool suppressHighlight, QTextEdit& textView);
    void setSelectionHighlightSuppressed(bool suppressed, QTextEdit& textView);

    QWidget* ringed() const { return m_ringed; }
    BlockSelectionRingView* ringView() const { return m_ring; }
    bool isHighlightSuppressed() const { return m_standardPalette.has_value(); }

private:
    QPointer<BlockSelectionRingView> m_ring;
    QPointer<QWidget> m_ringed;
    std::optional<QPalette> m_standardPalette; // the text view's palette while its fill is hidden
};

// The dashed rounded panel that stands in for missing content.
class BlockPlaceholderView final : public QWidget {
    Q_OBJECT
public:
    explicit BlockPlaceholderView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumivarka

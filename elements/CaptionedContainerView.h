#pragma once

// CaptionedContainerView — the base of block element views that carry a
// caption under or over their content (figures): a lead label (the kind
// label, number and the caption style's punctuation), a wrapping, editable
// caption field, and an options button that fades in while the pointer is
// over the element and opens the element's menu.
//
// The base owns the caption: editing (captions are one paragraph: a pasted
// line break becomes a space), measuring and laying out (the lead on its own
// line above the caption, or lead and caption side by side and centred),
// Escape and Return leaving the element, the hover fade, and the menu. A
// subclass gives the content, the menu's actions, where the caption is kept,
// and the caption's height at a width; it makes its own children first and
// then calls configureCaption(), so that the caption controls lie above them.
// Main thread.

#include "elements/CircleIconButton.h"
#include "elements/EmbeddedElement.h"

#include <QLabel>
#include <QRectF>
#include <QTextEdit>

class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;

namespace lumivarka {

// The caption's editor: plain text, wrapping, no frame or background.
class CaptionField final : public QTextEdit {
    Q_OBJECT
public:
    explicit CaptionField(QWidget* parent = nullptr);

Q_SIGNALS:
    void exitRequested();
    void editingBegan();
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

class CaptionedContainerView : public EmbeddedElementView {
    Q_OBJECT
public:
    static constexpr double captionPointSize = 9.5;
    static constexpr int chevronSize = 22;
    static constexpr std::chrono::milliseconds fadeDuration{120};

    struct CaptionFrames {
        QRectF lead;
        QRectF caption;
    };

    ~CaptionedContainerView() override;

    void setEditable(bool editable) override;

    // Lead and caption frames for `lead` at `width` from `top`: stacked (the
    // lead on its own line, the caption the full width under it) or inline
    // (side by side, centred; the caption at least 60 wide, the lead at most
    // 120). An empty caption is measured as its placeholder.
    CaptionFrames captionFrames(
        const QString& lead, bool stacked, bool italic, double width, double top, double numberHeight) const;

    // The element menu, built now from menuActions().
    std::unique_ptr<QMenu> makeMenu();
    // The element's actions, parented to `menu`, in order.
    virtual void addMenuActions(QMenu& menu) = 0;

    CaptionField* captionField() const { return m_captionField; }
    QLabel* numberLabel() const { return m_numberLabel; }
    CircleIconButton* chevron() const { return m_chevron; }
    // The chevron's opacity now (0 at rest, 1 while hovered).
    double chevronOpacity() const;

protected:
    explicit CaptionedContainerView(std::shared_ptr<TextAttachment> attachment, QWidget* parent = nullptr);

    void configureCaption(const QString& menuDescription, const QString& caption);
    void applyCaptionLayout(const QString& lead, bool italic, const CaptionFrames& frames);

    // The caption field's height at `width`; the base answers its current one.
    virtual double captionHeight(double width) const;
    virtual void captionChanged(const QString& text) { Q_UNUSED(text); }
    virtual void captionEditingBegan() { }
    virtual void captionEditingEnded() { }
    // Places the caption (and what goes with it) at the view's size now.
    virtual void layoutChildren() { }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void captionTextDidChange();
    void fadeChevron(double to);
    void popUpMenu();
    QFont captionFont(bool italic) const;

    CaptionField* m_captionField = nullptr;
    QLabel* m_numberLabel = nullptr;
    CircleIconButton* m_chevron = nullptr;
    QGraphicsOpacityEffect* m_chevronOpacity = nullptr;
    QPropertyAnimation* m_chevronFade = nullptr;
    bool m_rewritingCaption = false;
};

} // namespace lumivarka

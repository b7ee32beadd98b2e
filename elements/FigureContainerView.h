#pragma once

// FigureContainerView — the live view of one figure in the editor's text: the
// picture centred at no more than its own size (at most 680 wide and 520
// high), or, without one, a 200-high panel that invites the user to add one;
// a "from output …" line under a figure that a code cell's output fills; and
// the caption with its lead under or over the picture.
//
// The view changes nothing in the paper: choosing or replacing the picture,
// connecting it to a code output, moving and deleting the figure are
// requests to its editor about the figure (ElementRequest.h), and the editor
// carries them out. Typing in the caption writes the attachment's alt text
// and tells the editor (figureCaptionEdited); the caption edit as a whole becomes one
// undo step "Edit Caption". A figure whose picture changes gets a new
// attachment and so a new view. Main thread.

#include "elements/CaptionedContainerView.h"
#include "richtext/FigureTextAttachment.h"

#include <memory>

class QPainter;

namespace lumivarka {

class FigureContainerView final : public CaptionedContainerView {
    Q_OBJECT
public:
    static constexpr double maxImageWidth = 680;
    static constexpr double maxImageHeight = 520;
    static constexpr double placeholderHeight = 200;
    static constexpr double captionGap = 10;
    static constexpr double leadHeight = 22;
    static constexpr double bindingHeight = 16;

    explicit FigureContainerView(std::shared_ptr<FigureTextAttachment> attachment, QWidget* parent = nullptr);

    const std::shared_ptr<FigureTextAttachment>& attachment() const { return m_figure; }

    // EmbeddedElementView.
    QSize sizeForWidth(int width) const override;
    void setEditable(bool editable) override;
    // A figure with a new picture is a new attachment and a new view.
    void refreshFromAttachment() override { }
    bool focusPrimaryField() override;

    // "Replace Image…" (or "Choose Image…" without a picture), "Connect to
    // Code Output…", "Move Up", "Move Down", "Delete Figure"; the moves
    // enabled only where the figure has a paragraph to pass.
    void addMenuActions(QMenu& menu) override;

    // The lead: kind label, number and the style's punctuation.
    QString leadText() const;
    // The frames of the last layout, in the view's coordinates.
    QRect imageRect() const { return m_imageRect; }
    QRect placeholderRect() const { return m_placeholderRect; }
    QLabel* bindingLabel() const { return m_bindingLabel; }

    // The menu's requests, as the menu items send them.
    void replaceFigure();
    void useCodeOutput();
    void moveFigure(bool down);
    void removeFigure();

protected:
    double captionHeight(double width) const override;
    void captionChanged(const QString& text) override;
    void captionEditingBegan() override;
    void captionEditingEnded() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The square in the top-right corner whose click the text takes, to open
    // the figure's menu; drawn while the pointer is over the figure.
    QRect badgeRect() const;
    void paintBadge(QPainter& painter) const;
    bool hasUsableImage() const;
    double imageAreaHeight(double width) const;
    void layoutChildren() override;

    std::shared_ptr<FigureTextAttachment> m_figure;
    QLabel* m_bindingLabel = nullptr;
    QRect m_imageRect;
    QRect m_placeholderRect;
    bool m_pressOnPlaceholder = false;
};

} // namespace lumivarka

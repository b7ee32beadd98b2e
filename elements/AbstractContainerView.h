#pragma once

// AbstractContainerView — the live view of one abstract in the editor's
// text: a faintly tinted card with a header strip (the abstract word of its
// language, the language code, the length count, the expand and menu
// buttons) over an inner editor in which the abstract is written.
//
// The inner editor shows the abstract's Markdown rendered like the main
// text (inline styles and chips) and writes every change back to the
// attachment's Markdown, then tells its editor (abstractEdited); the editor writes
// the manuscript after its usual sync delay. Typing goes to the inner
// editor's own undo stack, never the manuscript's. Comments anchored inside
// the abstract are painted here (AbstractCommentHost); find searches its
// text (ElementFindTarget). Main thread.

#include "bibliography/ChipPopoverHost.h"
#include "editor/AbstractCommentHost.h"
#include "editor/AbstractStyleSource.h"
#include "editor/DocumentFind.h"
#include "elements/CircleIconButton.h"
#include "elements/EmbeddedElement.h"
#include "richtext/AbstractTextAttachment.h"

#include <QTextEdit>

#include <memory>

class QLabel;
class QMenu;
class QToolButton;

namespace lumivarka {

class CodeBlockContainerView;

// The abstract's own editor. Escape, and Up or Down on its first or last
// line, ask to leave the element.
class AbstractInnerTextView final : public QTextEdit {
    Q_OBJECT
public:
    explicit AbstractInnerTextView(QWidget* parent = nullptr);

Q_SIGNALS:
    void exitRequested();
    void focusChanged();
    // A double click on an attachment character (a chip) at `position`.
    void chipDoubleClicked(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

class AbstractContainerView final : public EmbeddedElementView,
                                    public AbstractCommentHost,
                                    public AbstractStyleSource,
                                    public ElementFindTarget {
    Q_OBJECT
public:
    explicit AbstractContainerView(std::shared_ptr<AbstractTextAttachment> attachment, QWidget* parent = nullptr);
    ~AbstractContainerView() override;

    static constexpr int topStrip = 36;
    static constexpr int insetX = 14;
    static constexpr int insetBottom = 12;
    static constexpr int collapsedHeight = 38;

    const std::shared_ptr<AbstractTextAttachment>& attachment() const { return m_attachment; }

    // EmbeddedElementView.
    QSize sizeForWidth(int width) const override;
    void setEditable(bool editable) override;
    void refreshFromAttachment() override;
    bool focusPrimaryField() override;

    // Gives the inner editor the keyboard, caret at its start or end,
    // expanding a collapsed abstract first.
    void focusEditor(bool atEnd);
    void toggleCollapsed();

    // Opens the formula field under the math chip at `chipPosition`, or,
    // without one, for a new formula at the caret. Done puts the formula in
    // (an empty one removes the chip); at most one field is open.
    void beginMathEdit(std::optional<int> chipPosition);
    CodeBlockContainerView* mathField() const { return m_mathField; }
    void finishMathEdit();

    // Opens the citation picker under the citation chip at `chipPosition`,
    // its key preselected, closing one still open. Picking another reference
    // rewrites the chip as one undo step of the abstract's editor.
    void presentCitationPicker(int chipPosition, const QString& key);
    ChipPopoverHost* citationPopover() const { return m_citationPopover; }
    // Replaces the chip at `chipPosition` by one citing `reference`, then
    // closes the picker; only a chip of another key still at that position
    // changes.
    void citationPicked(const Reference& reference, int chipPosition);

    // The abstract menu: the four languages, "Add Abstract" with the missing
    // ones, "Remove Abstract".
    std::unique_ptr<QMenu> makeMenu();

    // AbstractCommentHost.
    void paintCommentHighlights(
        const QList<PaperCommentHighlight>& highlights, std::function<void(const QSet<QString>&)> onOpen) override;
    std::optional<AbstractCommentAnchor> selectionCommentAnchor() const override;

    // AbstractStyleSource: the window's commands while the abstract has the
    // keyboard. Inline styles and citations apply here; block commands
    // beep; navigation is left to the main text.
    AbstractStyleState activeStyleState() const override;
    bool perform(const EditorCommand& command) override;

    // ElementFindTarget.
    QString findableText() const override;
    bool revealFindRange(TextRange range) override;
    QWidget* findFocusWidget() const override;

    AbstractInnerTextView* editor() const { return m_editor; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* languageLabel() const { return m_languageLabel; }
    QLabel* countLabel() const { return m_countLabel; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* commentBadge() const { return m_commentBadge; }
    // The painted comment ranges in the inner text, by id.
    const QList<std::pair<QString, TextRange>>& paintedComments() const { return m_paintedComments; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void reloadEditorText();
    void commitEditorText();
    void updateCountLabel();
    void updateCollapseChrome();
    void updateCommentBadge();
    void applyCommentSelections();
    void layoutChildren();
    int innerWidth(int width) const;

    std::shared_ptr<AbstractTextAttachment> m_attachment;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_languageLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    CircleIconButton* m_menuButton = nullptr;
    CircleIconButton* m_expandButton = nullptr;
    QToolButton* m_commentBadge = nullptr;
    AbstractInnerTextView* m_editor = nullptr;
    QList<std::pair<QString, TextRange>> m_paintedComments;
    std::function<void(const QSet<QString>&)> m_onOpenCommentThread;
    bool m_isReloading = false;
    QPointer<CodeBlockContainerView> m_mathField;
    std::optional<int> m_mathChip; // the chip the field edits; none: a new formula
    int m_mathInsertAt = 0;
    QPointer<ChipPopoverHost> m_citationPopover;
};

} // namespace lumivarka

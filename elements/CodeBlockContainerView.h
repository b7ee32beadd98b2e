#pragma once

// CodeBlockContainerView — the live view of one code cell in the editor's
// text: a dark card with a 32-point header (language chip and the last name
// the source assigns, equation label or linked file, stale dot, run status,
// and the menu, expand and run buttons), the source editor with syntax
// colouring, and the output area (output text, plots, error).
//
// A collapsed cell shows the header only; the collapsed state is the
// attachment's, so it survives the view. The view writes the cell's source
// and language itself and tells its editor (codeSourceEdited); a run it asks
// of its own editor's CodeRunProvider; moving, deleting and the script links
// it asks of its editor too (ElementRequest.h), the data files and packages
// by notification. Changes made to its cell elsewhere (a run's output, the
// source read from a linked script) reach it from its editor through
// CodeCellContainer (editor/CodeCellChanges.h); the editor's values mark it
// stale and light it through setStale() and setSourceLit(), having found it
// as the cell's view in the editor.
//
// Typing in the source goes to the source editor's own undo stack, never to
// the manuscript's. Main thread.

#include "editor/CodeCellChanges.h"
#include "editor/DocumentFind.h"
#include "elements/CircleIconButton.h"
#include "elements/CodeBlockAttachment.h"
#include "elements/EmbeddedElement.h"

#include <QKeySequence>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

class QLabel;
class QMenu;

namespace lumivarka {

class BoundedTextUndo;
class CodeRunProvider;

class CodeSyntaxHighlighter;
class HoverFade;

// The source editor of a code cell: plain text in the card's monospaced
// font. Ctrl+Return (also with Shift, or Meta in place of Ctrl) asks to run;
// Escape, and Up or Down on the first or last line, ask to leave the element.
class CodeSourceTextView final : public QTextEdit {
    Q_OBJECT
public:
    explicit CodeSourceTextView(QWidget* parent = nullptr);

    // The keys the Run button's tooltip names.
    static QKeySequence runKeys();

    // How many source edits Undo takes back.
    static constexpr int undoLimit = 50;
    // The source's own undo history, apart from the window's; its Undo and
    // Redo keys and the Edit menu's items (while this has the keyboard) walk it.
    BoundedTextUndo* undoHistory() const { return m_undo; }

Q_SIGNALS:
    void runRequested();
    void exitRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BoundedTextUndo* m_undo = nullptr;
};

class CodeBlockContainerView final : public EmbeddedElementView, public ElementFindTarget, public CodeCellContainer {
    Q_OBJECT
public:
    explicit CodeBlockContainerView(std::shared_ptr<CodeBlockTextAttachment> attachment, QWidget* parent = nullptr);
    ~CodeBlockContainerView() override;

    static constexpr int headerHeight = 32;
    static constexpr int padding = 14;
    static constexpr int sectionGap = 10;
    static constexpr int circleSize = 22;

    const std::shared_ptr<CodeBlockTextAttachment>& attachment() const { return m_attachment; }

    // EmbeddedElementView.
    QSize sizeForWidth(int width) const override;
    void setEditable(bool editable) override;
    void refreshFromAttachment() override;
    bool focusPrimaryField() override;

    // CodeCellContainer.
    void showCellOutput() override;
    void loadReplacedSource() override;
    bool showsCell(const CodeBlockTextAttachment& cell) const override { return &cell == m_attachment.get(); }

    // ElementFindTarget: find inside the source.
    QString findableText() const override;
    bool revealFindRange(TextRange range) override;
    QWidget* findFocusWidget() const override;

    // The menu as the menu button and a right click show it; empty on a
    // read-only view.
    std::unique_ptr<QMenu> makeMenu();
    // The chip title: the language, and the last name the source assigns.
    QString chipLabelText() const;
    // Changes the cell's language (a raw name) and tells the editor; false
    // for an unknown name or the current language.
    bool setLanguage(const QString& languageRaw);

    // Where the language tag lies in the card; a click there offers the
    // languages (while the cell is editable, not transient and not running).
    QRect languageTagRect() const;
    void presentLanguageMenu();

    // Collapses or expands, as a click on the header does; in transient use
    // it finishes the edit instead.
    void toggleCollapsed();

    // Transient use: the view edits a formula outside the text (an inline
    // math chip). The header's button then reads Done, Delete asks its owner
    // to delete, and the menu offers no language, data or script items.
    void setTransient(bool transient);
    bool isTransient() const { return m_isTransient; }
    // Asks the editor to run, stop or dequeue this cell.
    void requestRun();

Q_SIGNALS:
    void transientDone();
    void transientDeleteRequested();

public:
    CodeSourceTextView* sourceView() const { return m_sourceView; }
    QToolButton* runButton() const { return m_runButton; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* expandButton() const { return m_expandButton; }
    const HoverFade& menuFade() const { return *m_menuFade; }
    const HoverFade& expandFade() const { return *m_expandFade; }
    QLabel* statusIcon() const { return m_statusIcon; }
    // The equation label of a numbered LaTeX cell ("Equation 2").
    QLabel* runtimeLabel() const { return m_runtimeLabel; }
    QLabel* outputLabel() const { return m_outputText; }
    QLabel* errorLabel() const { return m_errorLabel; }
    bool isStale() const { return m_isStale; }
    bool isSourceLit() const { return m_isSourceLit; }
    // A value the cell computes went stale, or all of them fresh: the stale
    // dot in the header.
    void setStale(bool stale);
    // A value the cell computes is pointed at elsewhere in the text; a
    // collapsed cell shows it lit (an expanded one shows its source itself).
    void setSourceLit(bool lit);
    // The tooltip of the status icon; empty while it is hidden.
    QString statusTip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dropMeasurementCache() override { m_cachedMeasuredSize.reset(); }

private:
    void addLanguageItems(QMenu* menu);
    bool offersLanguageTag() const;
    void layoutChildren();
    void applyVisibility();
    void applyRunState();
    void applySourceEditability();
    // Whether anything in the window runs code cells; without it the run
    // button shows disabled.
    // The run queue of the editor the view stands in, when it has one.
    CodeRunProvider* runner() const;
    bool canRun() const;
    void followRunAvailability();
    void refreshLinkIndicator();
    void rebuildPlotViews();
    void presentMenu();
    void expandIfCollapsed();
    void sourceChanged();
    bool canMove(bool up) const;
    int measureSourceHeight(int width) const;
    int measureOutputHeight(int width) const;

    std::shared_ptr<CodeBlockTextAttachment> m_attachment;
    QWidget* m_header = nullptr;
    QLabel* m_chipIcon = nullptr;
    QLabel* m_chipLabel = nullptr;
    QLabel* m_runtimeLabel = nullptr;
    QLabel* m_linkIcon = nullptr;
    QLabel* m_linkLabel = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_spinner = nullptr;
    QWidget* m_staleDot = nullptr;
    CircleIconButton* m_runButton = nullptr;
    CircleIconButton* m_menuButton = nullptr;
    CircleIconButton* m_expandButton = nullptr;
    HoverFade* m_menuFade = nullptr; // child of the menu button
    HoverFade* m_expandFade = nullptr; // child of the expand button
    QWidget* m_headerSeparator = nullptr;
    CodeSourceTextView* m_sourceView = nullptr;
    CodeSyntaxHighlighter* m_highlighter = nullptr;
    QWidget* m_outputSeparator = nullptr;
    QLabel* m_outputText = nullptr;
    QLabel* m_errorLabel = nullptr;
    QList<QLabel*> m_plotViews;
    QList<QImage> m_images;
    bool m_isHovered = false;
    QMetaObject::Connection m_runAvailability;
    bool m_isStale = false;
    bool m_isSourceLit = false;
    bool m_isLoadingSource = false;
    bool m_pressedOnHeader = false;
    bool m_isTransient = false;
    mutable std::optional<std::pair<int, QSize>> m_cachedMeasuredSize;
};

} // namespace lumivarka

/*
 * Shows a paper's abstract as a card inside the text: labels and buttons around an inner text
 * editor. The attachment's Markdown is the lasting state. reloadEditorText() turns it into styled
 * text, and an edit comes back through textChanged to commitEditorText(), which stores the
 * Markdown and asks for a new layout; m_isReloading keeps the first way from setting off the
 * second. Formulas and citations are single-character chips, replaced by position from a field or
 * a picker, so the position is checked again when the answer comes. Comment marks are painted over
 * the text and leave it unchanged.
 */
#include "elements/AbstractContainerView.h"

#include "bibliography/CitationPickerList.h"
#include "editor/PaperColumnTextView.h"
#include "elements/BlockElementStyle.h"
#include "elements/CodeBlockContainerView.h"
#include "manuscript/ManuscriptLength.h"
#include "model/DocumentLanguage.h"
#include "model/LanguageLabels.h"
#include "model/LengthCount.h"
#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentRendering.h"
#include "richtext/CitationChip.h"
#include "richtext/InlineStyling.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/MathChip.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// A raw value that names no known language counts as English. makeMenu() uses the same rule, so
// such an abstract also takes up the place for English.
DocumentLanguage abstractLanguage(const AbstractTextAttachment& abstract)
{
    return enumFromRawValue<DocumentLanguage>(abstract.languageRaw).value_or(DocumentLanguage::english);
}

constexpr DocumentLanguage allLanguages[]
    = {DocumentLanguage::english, DocumentLanguage::german, DocumentLanguage::french, DocumentLanguage::spanish};

const PaperTheme& themeOf(const AbstractTextAttachment& abstract)
{
    return abstract.theme.has_value() ? *abstract.theme : PaperTheme::standard();
}

// The colour is taken from the given role but stored as WindowText, the role a QLabel draws its
// text with. alpha thins it to the grade the label needs.
QLabel* makeLabel(QWidget* parent, double pointSize, QFont::Weight weight, QPalette::ColorRole role, double alpha)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor colour = palette.color(role);
    colour.setAlphaF(float(alpha));
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// MARK: - AbstractInnerTextView

AbstractInnerTextView::AbstractInnerTextView(QWidget* parent)
    : QTextEdit(parent)
{
    // The card paints the background and grows to the height of the whole text, so the editor
    // shows no frame, scroll bars or fill of its own. The zero document margin has to match the
    // one in sizeForWidth(), or text would be measured in another size than it is shown.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

// Escape, Up on the first line and Down on the last hand the caret back to the text around the
// card. The arrows count without modifiers alone, so Shift+Up on the first line still extends the
// selection.
void AbstractInnerTextView::keyPressEvent(QKeyEvent* event)
{
    const bool edge = (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && event->modifiers() == Qt::NoModifier && isCaretOnEdgeLine(*this, event->key() == Qt::Key_Up);
    if (event->key() == Qt::Key_Escape || edge) {
        Q_EMIT exitRequested();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void AbstractInnerTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int position = cursorForPosition(event->position().toPoint()).position();
    // The click lands between characters: the chip is on either side.
    for (const int candidate : {position, position - 1}) {
        if (candidate < 0)
            continue;
        QTextCursor probe(document());
        probe.setPosition(candidate);
        // Behind the last character this position does not exist: the cursor then stays where it
        // is, the selection is empty and the next candidate is tried.
        probe.setPosition(candidate + 1, QTextCursor::KeepAnchor);
        if (probe.selectedText() != QString(QChar::ObjectReplacementCharacter))
            continue;
        // Sends the position before the chip. A receiver reading the chip's format has to add one,
        // since QTextCursor::charFormat() describes the character in front of the cursor.
        Q_EMIT chipDoubleClicked(candidate);
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

// The base class runs first, and focus in and out share one signal: the receiver asks hasFocus()
// which of the two it was.
void AbstractInnerTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    Q_EMIT focusChanged();
}

void AbstractInnerTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged();
}

// Paste and drop both end here. Content without a text form, such as a bare image, is ignored, and
// a selection is replaced by what comes in.
void AbstractInnerTextView::insertFromMimeData(const QMimeData* source)
{
    // Pasted text arrives as plain text in the typing attributes.
    if (source != nullptr && source->hasText())
        textCursor().insertText(source->text());
}

// MARK: - AbstractContainerView

AbstractContainerView::AbstractContainerView(std::shared_ptr<AbstractTextAttachment> attachment, QWidget* parent)
    : EmbeddedElementView(attachment, parent)
    , m_attachment(std::move(attachment))
{
    setCursor(Qt::ArrowCursor);
    m_titleLabel = makeLabel(this, 10, QFont::DemiBold, QPalette::WindowText, 0.55);
    m_languageLabel = makeLabel(this, 8, QFont::DemiBold, QPalette::WindowText, 0.35);
    m_countLabel = makeLabel(this, 8, QFont::Medium, QPalette::WindowText, 0.35);
    m_countLabel->setToolTip(u"Length of this abstract"_s);

    const QColor secondary = [this] {
        QColor colour = palette().color(QPalette::WindowText);
        colour.setAlphaF(0.55f);
        return colour;
    }();
    m_menuButton = new CircleIconButton(this, false);
    m_menuButton->setSymbol(CircleIconButton::Symbol::more);
    m_menuButton->setTint(secondary);
    m_menuButton->setAccessibleName(u"Abstract options"_s);
    m_menuButton->setToolTip(u"Abstract language and actions"_s);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        // Popped up, not run in a loop of its own under the click.
        QMenu* menu = makeMenu().release();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // QRect's bottom is the last row inside, hence the + 1; the 2 is the gap. A button from 7
        // with height 22 ends in row 28, so the menu opens at 31.
        menu->popup(mapToGlobal(QPoint(m_menuButton->x(), m_menuButton->geometry().bottom() + 1 + 2)));
    });
    m_expandButton = new CircleIconButton(this, false);
    m_expandButton->setTint(secondary);
    connect(m_expandButton, &QToolButton::clicked, this, &AbstractContainerView::toggleCollapsed);

    m_editor = new AbstractInnerTextView(this);
    // Loading the text emits textChanged too. Without the flag each reload would be written back
    // and reported as an edit by the user.
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (!m_isReloading)
            commitEditorText();
    });
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_isReloading)
            return;
        const QTextCursor cursor = m_editor->textCursor();
        // With a selection, setCurrentCharFormat() would restyle the selected text itself, so
        // moving the caret sets the typing format only where nothing is selected.
        if (!cursor.hasSelection()) {
            if (const std::optional<AttributeSet> typing
                = typingAttributes(*m_editor->document(), cursor.position(), themeOf(*m_attachment)))
                m_editor->setCurrentCharFormat(typing->character);
        }
        requestOfEditor(ElementAction::abstractSelectionChanged);
        updateCommentBadge();
    });
    connect(m_editor, &AbstractInnerTextView::focusChanged, this, [this] {
        requestOfEditor(ElementAction::abstractSelectionChanged);
        if (!m_editor->hasFocus())
            requestOfEditor(ElementAction::abstractEditingEnded);
        updateCommentBadge();
    });
    connect(m_editor, &AbstractInnerTextView::chipDoubleClicked, this, [this](int position) {
        if (!m_isEditable)
            return;
        QTextCursor probe(m_editor->document());
        // One behind the chip, where charFormat() describes the chip. A formula is looked for
        // first; an object character with neither attribute is ignored.
        probe.setPosition(position + 1);
        if (stringAttribute(probe.charFormat(), TextAttribute::paperMathLatex).has_value())
            beginMathEdit(position);
        else if (const std::optional<QString> key
            = stringAttribute(probe.charFormat(), TextAttribute::paperCitationKey))
            presentCitationPicker(position, *key);
    });
    connect(m_editor, &AbstractInnerTextView::exitRequested, this, [this] { exitToText(); });

    // A view is made again for a new look (its attachment's context
    // changes with a re-render), so the handlers are installed once.
    installAttachmentHandlers(*m_editor->document(), themeOf(*m_attachment));
    reloadEditorText();
    refreshFromAttachment();
    setEditable(true);
}

AbstractContainerView::~AbstractContainerView()
{
    // The inner editor goes with the widget base, after this object's
    // members: nothing it emits then may reach them.
    m_editor->disconnect(this);
}

void AbstractContainerView::reloadEditorText()
{
    const PaperTheme& theme = themeOf(*m_attachment);
    QTextDocument* document = m_editor->document();
    const StyledText text = MarkdownRichText::styledText(m_attachment->contentMarkdown, theme, m_attachment->references,
        m_attachment->media, m_attachment->computeCache, m_attachment->supplements);
    m_isReloading = true;
    document->clear();
    text.writeInto(*document);
    QTextCharFormat body;
    body.setFont(theme.font(false, false, theme.bodyPointSize));
    // An empty document has no character to carry a font, so the first letter typed would
    // otherwise come in the widget's default font.
    if (document->isEmpty())
        m_editor->setCurrentCharFormat(body);
    m_isReloading = false;
    // clear() collapsed the cursors of the earlier highlights, so they are built again from the
    // stored ranges.
    applyCommentSelections();
}

// Order matters: the count label reads the stored Markdown, so that is written first, and the new
// layout comes last because the text may now need another height.
void AbstractContainerView::commitEditorText()
{
    m_attachment->contentMarkdown = MarkdownRichText::markdown(*m_editor->document());
    updateCountLabel();
    requestOfEditor(ElementAction::abstractEdited);
    requestRelayout();
}

void AbstractContainerView::refreshFromAttachment()
{
    const DocumentLanguage language = abstractLanguage(*m_attachment);
    m_titleLabel->setText(exportLabels(language).abstract);
    m_languageLabel->setText(rawValue(language).toUpper());
    updateCountLabel();
    // A reload replaces the document and loses caret and selection, so it is left out while
    // someone is writing here.
    if (!m_editor->hasFocus())
        reloadEditorText();
    updateCollapseChrome();
    layoutChildren();
}

void AbstractContainerView::updateCountLabel()
{
    const LengthCount count = ManuscriptLength::countWords(m_attachment->contentMarkdown);
    const PaperTheme& theme = themeOf(*m_attachment);
    const std::optional<LengthLimit>& limit = theme.abstractLengthLimit;
    m_countLabel->setText(countText(count, limit));
    bool over = false;
    if (limit.has_value()) {
        // A limit in any unit but characters is measured in words. The comparison is strict: with
        // a limit of 250 words, 250 is still within it and 251 turns the label amber.
        const qint64 measured = limit->unit == LengthUnit::characters ? count.characters : count.words;
        over = limit->value < measured;
    }
    QPalette palette = m_countLabel->palette();
    QColor colour = over ? BlockElementStyle::staleAmber() : this->palette().color(QPalette::WindowText);
    if (!over)
        colour.setAlphaF(0.35f);
    palette.setColor(QPalette::WindowText, colour);
    m_countLabel->setPalette(palette);
    // Without a limit, an empty abstract shows no count; with one, zero is worth showing against
    // it. The theme's switch turns the label off in both cases.
    m_countLabel->setVisible(theme.showsLengthCounts && (limit.has_value() || count.words != 0));
    m_countLabel->adjustSize();
    layoutChildren();
}

// Shows or hides the editor and turns the arrow, but asks for no new size. Callers that change the
// flag follow up with requestRelayout().
void AbstractContainerView::updateCollapseChrome()
{
    const bool collapsed = m_attachment->isCollapsed;
    m_editor->setVisible(!collapsed);
    m_expandButton->setSymbol(collapsed ? CircleIconButton::Symbol::chevronDown : CircleIconButton::Symbol::chevronUp);
    m_expandButton->setAccessibleName(collapsed ? u"Expand"_s : u"Collapse"_s);
    m_expandButton->setToolTip(collapsed ? u"Show abstract"_s : u"Hide abstract"_s);
}

int AbstractContainerView::innerWidth(int width) const
{
    return std::max(width - 2 * insetX, 120);
}

QSize AbstractContainerView::sizeForWidth(int width) const
{
    if (m_attachment->isCollapsed)
        return QSize(width, collapsedHeight);
    // Measure on a copy so that the editor's own layout keeps its width.
    std::unique_ptr<QTextDocument> measured(m_editor->document()->clone());
    // Handlers are registered with a document's layout, and the copy has a new one. Without them
    // the chips would have no size in the measurement.
    installAttachmentHandlers(*measured, themeOf(*m_attachment));
    measured->setDocumentMargin(0);
    measured->setTextWidth(innerWidth(width));
    const double used = measured->isEmpty() ? 0 : measured->size().height();
    // Empty and single-line abstracts share one fixed height, so the card does not jump when the
    // first line is begun. Above 22 the text decides: a height of 40.2 is rounded up to 41 before
    // the strips are added, so the last line is not cut.
    if (used <= 22)
        return QSize(width, 70);
    return QSize(width, int(std::ceil(used)) + topStrip + insetBottom);
}

void AbstractContainerView::setEditable(bool editable)
{
    m_isEditable = editable;
    m_editor->setReadOnly(!editable);
    // setReadOnly() picks interaction flags of its own, so these have to come after it. They keep
    // selecting by keyboard possible in a read-only abstract.
    m_editor->setTextInteractionFlags(
        editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_menuButton->setVisible(editable);
}

void AbstractContainerView::focusEditor(bool atEnd)
{
    if (m_attachment->isCollapsed) {
        m_attachment->isCollapsed = false;
        updateCollapseChrome();
        requestRelayout();
    }
    m_editor->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = m_editor->textCursor();
    cursor.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
    m_editor->setTextCursor(cursor);
}

bool AbstractContainerView::focusPrimaryField()
{
    focusEditor(false);
    return true;
}

void AbstractContainerView::toggleCollapsed()
{
    m_attachment->isCollapsed = !m_attachment->isCollapsed;
    updateCollapseChrome();
    layoutChildren();
    requestRelayout();
}

void AbstractContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AbstractContainerView::layoutChildren()
{
    const int W = width();
    m_titleLabel->adjustSize();
    m_titleLabel->move(insetX, 11);
    // The top row is built from the right, each part placed from the one before, so the order of
    // these lines counts. With W = 600 the menu button stands at 568, the fold button at 544, and
    // the language label ends at 536. A hidden menu button keeps its place, so the others do not
    // shift when editing is switched off.
    m_menuButton->setGeometry(W - 22 - 10, 7, 22, 22);
    m_expandButton->setGeometry(m_menuButton->x() - 22 - 2, 7, 22, 22);
    m_languageLabel->adjustSize();
    m_languageLabel->move(m_expandButton->x() - m_languageLabel->width() - 8, 12);
    m_countLabel->adjustSize();
    m_countLabel->move(m_languageLabel->x() - m_countLabel->width() - 12, 12);
    // A folded or not yet sized card can be smaller than its insets; the bounds keep the editor's
    // size from going negative.
    m_editor->setGeometry(
        insetX, topStrip, std::max(0, W - 2 * insetX), std::max(0, height() - topStrip - insetBottom));
    updateCommentBadge();
}

void AbstractContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    QColor fill = palette().color(QPalette::Text);
    fill.setAlphaF(0.04f);
    painter.fillPath(path, fill);
}

void AbstractContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_attachment->wantsInitialFocus)
        return;
    // Cleared before the focus moves, so that the wish is granted once and a later show leaves the
    // focus where it is.
    m_attachment->wantsInitialFocus = false;
    m_editor->setFocus(Qt::OtherFocusReason);
}

void AbstractContainerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_isEditable)
        armBlockDrag(event->globalPosition().toPoint());
    // Accepted for each button, or the press would go on to the text view behind and act there.
    event->accept();
}

void AbstractContainerView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && continueBlockDrag(event->globalPosition().toPoint()))
        return;
    QWidget::mouseMoveEvent(event);
}

void AbstractContainerView::mouseReleaseEvent(QMouseEvent* event)
{
    disarmBlockDrag();
    event->accept();
}

std::unique_ptr<QMenu> AbstractContainerView::makeMenu()
{
    // Languages in use, seeded with the card's own, so the menu also works outside a text view or
    // without a registry.
    QSet<DocumentLanguage> present{abstractLanguage(*m_attachment)};
    if (const PaperColumnTextView* textView = enclosingTextView(this)) {
        const QTextDocument& text = *textView->document();
        if (const AttachmentRegistry* registry = AttachmentRegistry::find(&text)) {
            for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    if (auto other = registry->attachmentAs<AbstractTextAttachment>(it.fragment().charFormat()))
                        present.insert(abstractLanguage(*other));
                }
            }
        }
    }
    const DocumentLanguage own = abstractLanguage(*m_attachment);
    auto menu = std::make_unique<QMenu>();
    for (const DocumentLanguage language : allLanguages) {
        QAction* item = menu->addAction(languageOwnName(language));
        item->setCheckable(true);
        item->setChecked(language == own);
        // Each language is meant to have one abstract. In an English one beside a German one,
        // English is checked, German is greyed out, and French and Spanish can be chosen; the same
        // two are offered for adding below.
        item->setEnabled(language == own || !present.contains(language));
        item->setData(rawValue(language));
        // The view is the context of the connection, so a menu still open after the view is gone
        // does nothing. The raw value is copied, since the loop variable ends before the click.
        connect(item, &QAction::triggered, this,
            [this, raw = rawValue(language)] { requestOfEditor(ElementAction::abstractSetLanguage, raw); });
    }
    menu->addSeparator();
    QList<DocumentLanguage> missing;
    for (const DocumentLanguage language : allLanguages) {
        if (!present.contains(language))
            missing.append(language);
    }
    if (missing.isEmpty()) {
        QAction* add = menu->addAction(u"Add Abstract"_s);
        add->setEnabled(false);
        add->setToolTip(u"Every language already has an abstract"_s);
    } else {
        QMenu* add = menu->addMenu(u"Add Abstract"_s);
        for (const DocumentLanguage language : missing) {
            QAction* item = add->addAction(languageOwnName(language));
            item->setData(rawValue(language));
            connect(item, &QAction::triggered, this,
                [this, raw = rawValue(language)] { requestOfEditor(ElementAction::abstractAdd, raw); });
        }
    }
    menu->addSeparator();
    connect(menu->addAction(u"Remove Abstract"_s), &QAction::triggered, this,
        [this] { requestOfEditor(ElementAction::abstractRemove); });
    return menu;
}

// MARK: - Formulas

void AbstractContainerView::beginMathEdit(std::optional<int> chipPosition)
{
    if (m_mathField != nullptr)
        finishMathEdit();
    QString latex;
    QTextCursor anchor = m_editor->textCursor();
    if (chipPosition.has_value()) {
        QTextCursor probe(m_editor->document());
        probe.setPosition(*chipPosition + 1);
        const std::optional<QString> chipLatex = stringAttribute(probe.charFormat(), TextAttribute::paperMathLatex);
        if (!chipLatex.has_value())
            return;
        latex = *chipLatex;
        anchor.setPosition(*chipPosition);
    }
    // finishMathEdit() reads these two: a chip position means replace that chip, none means insert
    // at m_mathInsertAt.
    m_mathChip = chipPosition;
    m_mathInsertAt = anchor.position();

    auto cell = std::make_shared<CodeBlockTextAttachment>();
    cell->source = latex;
    cell->language = ComputeLanguage::latex;
    cell->isCollapsed = false;
    // Over the text, so that it is not clipped by the abstract's card.
    PaperColumnTextView* textView = enclosingTextView(this);
    QWidget* host = textView != nullptr ? textView->viewport() : this;
    auto* field = new CodeBlockContainerView(cell, host);
    field->setTransient(true);
    field->setEditable(m_isEditable);
    if (textView != nullptr)
        connect(textView, &PaperColumnTextView::editableChanged, field, &EmbeddedElementView::setEditable);
    connect(field, &CodeBlockContainerView::transientDone, this, &AbstractContainerView::finishMathEdit);
    // Deleting is finishing with an empty source: finishMathEdit() then takes the chip out, or
    // inserts nothing for a new formula.
    connect(field, &CodeBlockContainerView::transientDeleteRequested, this, [this] {
        if (m_mathField != nullptr)
            m_mathField->sourceView()->clear();
        finishMathEdit();
    });
    const int width = std::max(m_editor->width(), 240);
    const QRect line = m_editor->cursorRect(anchor);
    // Six below the line that holds the formula: a line whose last row is 39 gives 46, which is
    // then mapped to the host's coordinates.
    const QPoint topLeft = m_editor->viewport()->mapTo(host, QPoint(0, line.bottom() + 1 + 6));
    field->setGeometry(topLeft.x(), topLeft.y(), width, field->sizeForWidth(width).height());
    field->show();
    field->raise();
    m_mathField = field;
    field->sourceView()->setFocus(Qt::OtherFocusReason);
    field->sourceView()->moveCursor(QTextCursor::End);
}

void AbstractContainerView::finishMathEdit()
{
    if (m_mathField == nullptr)
        return;
    const QString latex = unicode::trimmingWhitespaceAndNewlines(m_mathField->attachment()->source);
    m_mathField->hide();
    // Deleted later, because this runs in answer to the field's own signals and the field is still
    // in use up the call stack.
    m_mathField->deleteLater();
    m_mathField = nullptr;
    const std::optional<int> chip = std::exchange(m_mathChip, std::nullopt);
    QTextDocument& document = *m_editor->document();
    const int length = int(m_editor->toPlainText().size());
    if (chip.has_value()) {
        // The text may have changed under the field: only a chip still there
        // is replaced.
        QTextCursor probe(&document);
        // With a length of 10 the last chip can stand at 9 and is probed at 10; a position of 10
        // or more lies behind the text.
        if (*chip >= length)
            return;
        probe.setPosition(*chip + 1);
        if (!stringAttribute(probe.charFormat(), TextAttribute::paperMathLatex).has_value())
            return;
        // The replacement emits textChanged, which stores the new Markdown through
        // commitEditorText().
        if (latex.isEmpty())
            replaceCharacters(document, TextRange{*chip, 1}, StyledText());
        else
            replaceCharacters(document, TextRange{*chip, 1}, makeMathChip(latex, themeOf(*m_attachment), 0, true));
    } else if (!latex.isEmpty()) {
        // The text may have become shorter under the field: a place of 12 in a text of 8 turns
        // into 8, the end.
        replaceCharacters(document, TextRange{std::min(m_mathInsertAt, length), 0},
            makeMathChip(latex, themeOf(*m_attachment), 0, true));
    }
    m_editor->setFocus(Qt::OtherFocusReason);
}

// MARK: - Citations

void AbstractContainerView::presentCitationPicker(int chipPosition, const QString& key)
{
    if (m_citationPopover != nullptr) {
        // Otherwise the closing popover would send the focus back to the editor while the new one
        // is opening.
        m_citationPopover->session().setFocusReturnTarget(nullptr);
        m_citationPopover->close();
    }
    auto* host = new ChipPopoverHost(this);
    CitationPickerOptions options;
    options.title = u"Citation"_s;
    options.references = m_attachment->references;
    options.yearSuffixes = m_attachment->citationSuffixes;
    options.currentKey = key;
    auto* picker = new CitationPickerList(std::move(options));
    picker->setFixedSize(320, 360);
    QPointer<AbstractContainerView> self(this);
    connect(picker, &CitationPickerList::picked, this, [self, chipPosition](const Reference& reference) {
        if (self != nullptr)
            self->citationPicked(reference, chipPosition);
    });
    host->setContent(picker);
    host->session().setFocusReturnTarget(m_editor);
    m_citationPopover = host;
    QTextCursor chip(m_editor->document());
    chip.setPosition(chipPosition);
    const QRect rect = m_editor->cursorRect(chip);
    host->showBelow(QRect(m_editor->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}

void AbstractContainerView::citationPicked(const Reference& reference, int chipPosition)
{
    QTextDocument& document = *m_editor->document();
    const int length = int(m_editor->toPlainText().size());
    QTextCursor probe(&document);
    std::optional<QString> current;
    // The position dates from when the picker opened. If it now lies outside the text or on
    // something else, current stays empty and nothing is replaced, but the picker closes all the
    // same.
    if (chipPosition >= 0 && chipPosition < length) {
        probe.setPosition(chipPosition + 1);
        current = stringAttribute(probe.charFormat(), TextAttribute::paperCitationKey);
    }
    // The same key again would write the same Markdown: no step for it.
    if (current.has_value() && *current != reference.key) {
        const StyledText chip = makeCitationChip(reference.key, m_attachment->references,
            m_attachment->citationSuffixes.value(reference.key), themeOf(*m_attachment), std::nullopt);
        replaceCharacters(document, TextRange{chipPosition, 1}, chip);
    }
    if (m_citationPopover != nullptr)
        m_citationPopover->session().dismiss();
}

// MARK: - Commands

AbstractStyleState AbstractContainerView::activeStyleState() const
{
    // Over a selection the state is the style its runs have in common; without one it is the style
    // the next letter typed would get. The flag tells the two apart.
    const QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection()) {
        const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        return AbstractStyleState{commonInlineStyle(attributeRuns(*m_editor->document(), range)), true};
    }
    return AbstractStyleState{inlineStyle(m_editor->currentCharFormat()), false};
}

// True means the command ends here, false leaves it to the caller. A command that cannot be
// carried out, as in a read-only abstract, still returns true, so that it is not taken for one
// meant for the paper's own text.
bool AbstractContainerView::perform(const EditorCommand& command)
{
    const PaperTheme& theme = themeOf(*m_attachment);
    const auto toggle = [&](InlineStyle style) {
        if (!m_isEditable)
            return true;
        const QTextCursor cursor = m_editor->textCursor();
        if (cursor.hasSelection()) {
            toggleInlineStyle(*m_editor->document(), style,
                TextRange{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}, theme);
            commitEditorText();
        } else {
            const AttributeSet typing{m_editor->currentCharFormat(), cursor.blockFormat()};
            m_editor->setCurrentCharFormat(attributesTogglingInlineStyle(style, typing, theme).character);
        }
        return true;
    };
    switch (command.kind()) {
    case EditorCommandKind::bold:
        return toggle(InlineStyle::bold());
    case EditorCommandKind::italic:
        return toggle(InlineStyle::italic());
    case EditorCommandKind::underline:
        return toggle(InlineStyle::underline());
    case EditorCommandKind::inlineCode:
        return toggle(InlineStyle::code());
    case EditorCommandKind::insertCitation: {
        const QString* key = command.payloadAs<QString>();
        if (!m_isEditable || key == nullptr)
            return true;
        const StyledText chip = makeCitationChip(
            *key, m_attachment->references, m_attachment->citationSuffixes.value(*key), theme, std::nullopt);
        QTextCursor cursor = m_editor->textCursor();
        const int at = cursor.selectionStart();
        // With no selection the length is 0, so this is a plain insertion; otherwise the chip
        // takes the selection's place.
        replaceCharacters(*m_editor->document(), TextRange{at, cursor.selectionEnd() - at}, chip);
        cursor.setPosition(std::min(at + int(chip.length()), int(m_editor->toPlainText().size())));
        m_editor->setTextCursor(cursor);
        m_editor->setFocus(Qt::OtherFocusReason);
        return true;
    }
    case EditorCommandKind::insertInlineMath:
        if (m_isEditable)
            beginMathEdit(std::nullopt);
        return true;
    case EditorCommandKind::restructure:
    case EditorCommandKind::appendStructure:
    case EditorCommandKind::scrollToHeading:
    case EditorCommandKind::scrollToCitation:
    case EditorCommandKind::scrollToComment:
    case EditorCommandKind::focusBody:
        return false;
    default:
        // Block and element commands do not apply inside an abstract.
        QApplication::beep();
        return true;
    }
}

// MARK: - Comments

void AbstractContainerView::paintCommentHighlights(
    const QList<PaperCommentHighlight>& highlights, std::function<void(const QSet<QString>&)> onOpen)
{
    // Comment ranges count Unicode scalars in the Markdown, while the editor counts UTF-16 units
    // in the styled text. The map leads from one to the other: in a text that starts with a bold
    // word of four letters, the range 2 to 6 behind the two asterisks becomes 0 to 4.
    const MarkdownRichText::MarkdownWithOffsetMap mapped
        = MarkdownRichText::markdownWithOffsetMap(*m_editor->document());
    const int length = int(m_editor->toPlainText().size());
    // Offsets past the abstract's Markdown would be clamped onto its end.
    const qint64 scalars = mapped.markdown.toUcs4().size();
    m_paintedComments.clear();
    for (const PaperCommentHighlight& highlight : highlights) {
        if (std::max(highlight.range.lower, highlight.range.upper) > scalars)
            continue;
        const auto a = int(mapped.offsetMap.attributedUTF16Offset(highlight.range.lower));
        const auto b = int(mapped.offsetMap.attributedUTF16Offset(highlight.range.upper));
        const int start = std::min(a, b);
        const int end = std::max(a, b);
        if (end - start > 0 && end <= length)
            m_paintedComments.append({highlight.id, TextRange{start, end - start}});
    }
    m_onOpenCommentThread = std::move(onOpen);
    applyCommentSelections();
    updateCommentBadge();
}

void AbstractContainerView::applyCommentSelections()
{
    // Extra selections paint without touching the text, so the Markdown
    // never sees them.
    QList<QTextEdit::ExtraSelection> selections;
    const int length = int(m_editor->toPlainText().size());
    for (const auto& [id, range] : std::as_const(m_paintedComments)) {
        // The stored ranges date from the last paint and the text may have become shorter since;
        // such a range is passed over now but kept in the list.
        if (range.end() > length)
            continue;
        QTextEdit::ExtraSelection selection;
        // A cursor moves along with later edits, so the mark stays on its words while the user
        // types.
        selection.cursor = QTextCursor(m_editor->document());
        selection.cursor.setPosition(range.location);
        selection.cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
        selection.format.setBackground(QColor::fromRgbF(0.85f, 0.62f, 0.0f, 0.22f));
        selections.append(selection);
    }
    m_editor->setExtraSelections(selections);
}

void AbstractContainerView::updateCommentBadge()
{
    if (m_editor == nullptr)
        return;
    const int caret = m_editor->textCursor().position();
    QStringList ids;
    for (const auto& [id, range] : std::as_const(m_paintedComments)) {
        // Both ends count: a range at 3 with length 4 shows the badge for a caret from 3 to 7. A
        // comment with several ranges at the caret is listed once.
        if (range.location <= caret && caret <= range.end() && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty() || !m_editor->hasFocus()) {
        if (m_commentBadge != nullptr)
            m_commentBadge->hide();
        return;
    }
    if (m_commentBadge == nullptr) {
        // Made on first need and then reused; the click handler reads the current ids from the
        // object name, so they must not contain a comma.
        m_commentBadge = new QToolButton(this);
        m_commentBadge->setAutoRaise(true);
        // Taking the focus on a click would make the editor lose it, and that hides the badge.
        m_commentBadge->setFocusPolicy(Qt::NoFocus);
        m_commentBadge->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_commentBadge->setIcon(QIcon::fromTheme(u"mail-message"_s));
        m_commentBadge->setAccessibleName(u"Comments on this text"_s);
        m_commentBadge->setToolTip(u"Show the comments on this text"_s);
        connect(m_commentBadge, &QToolButton::clicked, this, [this] {
            const QStringList parts = m_commentBadge->objectName().split(u',', Qt::SkipEmptyParts);
            if (!parts.isEmpty() && m_onOpenCommentThread)
                m_onOpenCommentThread(QSet<QString>(parts.cbegin(), parts.cend()));
        });
    }
    std::sort(ids.begin(), ids.end());
    m_commentBadge->setText(ids.size() > 1 ? QString::number(ids.size()) : QString());
    m_commentBadge->setObjectName(ids.join(u','));
    m_commentBadge->adjustSize();
    // cursorRect() counts from the editor's viewport; the editor has no frame, so adding its
    // position gives the card's coordinates.
    const QRect line = m_editor->cursorRect().translated(m_editor->pos());
    m_commentBadge->move(width() - m_commentBadge->width() - 6, line.center().y() - m_commentBadge->height() / 2);
    m_commentBadge->show();
    m_commentBadge->raise();
}

std::optional<AbstractCommentAnchor> AbstractContainerView::selectionCommentAnchor() const
{
    const QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection() || window() == nullptr)
        return std::nullopt;
    const MarkdownRichText::MarkdownWithOffsetMap mapped
        = MarkdownRichText::markdownWithOffsetMap(*m_editor->document());
    // The way back from paintCommentHighlights(): from positions in the styled text to scalar
    // offsets in this abstract's Markdown, not in the whole paper's.
    const qint64 s = mapped.offsetMap.markdownScalarOffset(cursor.selectionStart());
    const qint64 e = mapped.offsetMap.markdownScalarOffset(cursor.selectionEnd());
    QTextCursor start(m_editor->document());
    start.setPosition(cursor.selectionStart());
    const QRect rect = m_editor->cursorRect(start).translated(m_editor->pos());
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return AbstractCommentAnchor{std::min(s, e), std::max(s, e), text, rect};
}

// MARK: - Find

QString AbstractContainerView::findableText() const
{
    return m_editor->toPlainText();
}

bool AbstractContainerView::revealFindRange(TextRange range)
{
    // The range belongs to the text findableText() gave earlier, so it is checked before the card
    // is opened or the selection moved. An empty range is allowed and just sets the caret.
    const int length = int(m_editor->toPlainText().size());
    if (range.location < 0 || range.length < 0 || range.end() > length)
        return false;
    if (m_attachment->isCollapsed)
        toggleCollapsed();
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    return true;
}

QWidget* AbstractContainerView::findFocusWidget() const
{
    return m_editor;
}

} // namespace lumivarka

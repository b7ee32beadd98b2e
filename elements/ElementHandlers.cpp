/*
 * Carries out changes that concern a paper's figures, tables, equations and abstracts as elements
 * of the text. Requests arrive through the interfaces and effects that registerOn hands to the
 * registry, and act on the editor through its coordinator, which is held weakly and checked before
 * use. An element is found again by its attachment, not by a remembered position, just before the
 * text is changed. Most edits swap one attachment character for another, which keeps positions
 * gathered beforehand valid; renumbering relies on this as it first collects, then replaces.
 */
#include "elements/ElementHandlers.h"

#include "editor/BlockElements.h"
#include "editor/BlockOperations.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementObservers.h"
#include "editor/ImageDrop.h"
#include "editor/ImageFileDialog.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/ProviderRegistration.h"
#include "editor/TextUndoRecorder.h"
#include "elements/EmbeddedElement.h"
#include "elements/FigureContainerView.h"
#include "elements/FigureElementText.h"
#include "model/DocumentLanguage.h"
#include "model/ReferenceKind.h"
#include "model/Supplement.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <type_traits>
#include <utility>
#include <vector>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The position is gathered before any replacement is applied. It stays right only while each text
// is one character long, as it takes the place of one character.
struct Replacement {
    int position = 0;
    StyledText text;
};

// Held apart from Replacement because an equation's cell is kept and updated in place, not swapped
// for a new attachment.
struct EquationNumbering {
    std::shared_ptr<CodeBlockTextAttachment> cell;
    int position = 0;
    std::optional<qint64> number; // none: the cell is no equation any more
};

// Replaces one character each, in order, without an undo step of their own;
// the selection stays where it was.
void applyReplacements(MarkdownTextViewCoordinator& coordinator, const std::vector<Replacement>& replacements)
{
    if (replacements.empty())
        return;
    // The view is used unchecked, so callers must have made sure that there is one;
    // renumberElementsNow does so at its start.
    PaperColumnTextView* view = coordinator.textView();
    const TextRange selection = view->selection();
    TextUndoRecorder& recorder = view->undoRecorder();
    recorder.disableRegistration();
    for (const Replacement& replacement : replacements)
        coordinator.replaceProgrammatically(replacement.position, 1, replacement.text);
    recorder.enableRegistration();
    const int length = textLength(coordinator.core().document());
    // Clamped in case the text became shorter: with a length of 10, a selection at 8 of 5
    // characters becomes one at 8 of 2.
    const int location = std::min(selection.location, length);
    view->setSelection({location, std::min(selection.length, length - location)});
}

// Media are keyed by bare file name while figures hold a path, so "media/ab.png" is looked up as
// "ab.png". A missing file gives no value, which differs from a file with empty bytes.
std::optional<QByteArray> mediaBytes(const MarkdownTextCore& core, const QString& path)
{
    const auto found = core.media.constFind(lastPathComponent(path));
    if (found == core.media.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

bool replaceFigureImage(MarkdownTextViewCoordinator& coordinator, const std::shared_ptr<FigureTextAttachment>& figure,
    const QByteArray& data, const QString& fileExtension, const std::optional<FigureSource>& source, bool undoable)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr || figure == nullptr)
        return false;
    // Looked up before anything is stored, so a figure that has left the text adds no media file.
    const std::optional<int> location = coordinator.observers().attachmentLocation(figure);
    if (!location.has_value())
        return false;
    MarkdownTextCore& core = coordinator.core();
    // The name is chosen against the media already present and then added under the bare name; the
    // figure gets the same name behind "media/", the form mediaBytes takes apart again.
    const QString name = freshMediaName(fileExtension, core.media);
    const QString path = u"media/"_s + name;
    coordinator.inputs().addMediaFile(name, data);

    auto fresh = std::make_shared<FigureTextAttachment>();
    fresh->figurePath = path;
    fresh->figureAlt = figure->figureAlt;
    fresh->figureNumber = figure->figureNumber;
    fresh->figureImage = cachedFigureImage(path, data);
    fresh->referenceLabel = core.theme.labels.inTextName(ReferenceKind::figure);
    fresh->captionStyle = core.theme.labels.presentation.figureCaption;
    // Cross-references find their target by this id, so dropping it would leave the chips that
    // point at the figure without a number.
    fresh->elementID = figure->elementID;
    fresh->source = source;
    const StyledText text = figureElementText(std::move(fresh), core.theme);

    // One character replaces one, so the saved selection can be put back without clamping. In the
    // undoable case the recorder is told to end what it was gathering, so that the swap does not
    // merge with typing just before it; in the other case registration is off for this one
    // replacement only.
    const TextRange selection = view->selection();
    if (!undoable)
        view->undoRecorder().disableRegistration();
    else
        view->undoRecorder().breakCoalescing();
    const bool replaced = coordinator.replaceProgrammatically(*location, 1, text);
    if (!undoable)
        view->undoRecorder().enableRegistration();
    view->setSelection(selection);
    // Runs after the text holds the new attachment, so that the mirrored state and the Markdown
    // are both taken from the new figure.
    coordinator.mirroring().refresh();
    coordinator.syncMarkdownNow();
    return replaced;
}

ElementHandlers::ElementHandlers(MarkdownTextViewCoordinator* coordinator)
    : m_coordinator(coordinator)
{
}

// Works in two passes. The first walks the attachments, counts each kind in text order, fills a
// map from id to number and then applies the changed numbers. The second compares each
// cross-reference chip with that map. The chips must come last, since a chip may stand before its
// target in the text.
void ElementHandlers::renumberElementsNow()
{
    // The flag turns away a call that arrives while this one is still replacing text, which would
    // otherwise work on half-updated numbers.
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr || m_renumbering)
        return;
    m_renumbering = true;
    MarkdownTextCore& core = m_coordinator->core();
    const QTextDocument& document = core.document();
    const PaperTheme& theme = core.theme;

    QHash<QString, qint64> numbers;
    // Supplements are numbered by their place in the list, from 1, and share the map with the
    // other elements, so a chip resolves the same way whatever it points at.
    for (qsizetype i = 0; i < core.supplements.size(); ++i)
        numbers.insert(core.supplements[i].anchor(), i + 1);

    qint64 figures = 0;
    qint64 tables = 0;
    qint64 equations = 0;
    // Changes are only collected during the walk, because replacing characters would alter the
    // document being walked.
    std::vector<Replacement> elements;
    std::vector<EquationNumbering> equationNumbers;
    // Counts an element in its kind; its id, if any, stands for that number.
    const auto count = [&numbers](qint64& counter, const std::optional<QString>& elementID) {
        // Counting happens before the caller compares numbers, so an element that is already right
        // still enters the map. When two elements share an id the later one wins: figures 1 and 2
        // with the same id leave 2.
        const qint64 n = ++counter;
        if (elementID)
            numbers.insert(*elementID, n);
        return n;
    };
    // A copy, so that whatever else the element holds goes along; a
    // renumbered element does not ask for the focus again.
    const auto relabelledCopy = [&theme](const auto& element, ReferenceKind kind, const CaptionStyle& captionStyle) {
        auto fresh = std::make_shared<std::remove_cvref_t<decltype(*element)>>(*element);
        fresh->wantsInitialFocus = false;
        fresh->referenceLabel = theme.labels.inTextName(kind);
        fresh->captionStyle = captionStyle;
        return fresh;
    };
    forEachAttachment(document,
        [&](int position, const QTextCharFormat&, const QTextBlockFormat&,
            const std::shared_ptr<TextAttachment>& attachment) {
            if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment)) {
                const qint64 n = count(figures, figure->elementID);
                if (n == figure->figureNumber)
                    return;
                auto fresh = relabelledCopy(figure, ReferenceKind::figure, theme.labels.presentation.figureCaption);
                fresh->figureNumber = n;
                // The copied picture is dropped and fetched again from the media by path, so a
                // figure whose file is no longer there ends up without a picture.
                fresh->figureImage.reset();
                if (const std::optional<QByteArray> bytes = mediaBytes(core, figure->figurePath))
                    fresh->figureImage = cachedFigureImage(figure->figurePath, *bytes);
                elements.push_back({position, figureElementText(std::move(fresh), theme)});
            } else if (auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment)) {
                // If the first of three tables is deleted, the remaining two hold 2 and 3 but
                // count to 1 and 2, so both are replaced; a table added at the end leaves the
                // earlier ones untouched.
                const qint64 n = count(tables, table->elementID);
                if (n == table->number)
                    return;
                auto fresh = relabelledCopy(table, ReferenceKind::table, theme.labels.presentation.tableCaption);
                fresh->number = n;
                elements.push_back({position, tableElementText(std::move(fresh), theme)});
            } else if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment)) {
                // Reading numbers a LaTeX block as a display equation and no
                // other cell; counting the same keeps the numbers of a reload.
                // A cell switched away from LaTeX loses its number, which
                // would still offer it as an equation to cross-references.
                if (cell->language != ComputeLanguage::latex) {
                    if (cell->equationNumber.has_value())
                        equationNumbers.push_back({cell, position, std::nullopt});
                    return;
                }
                const qint64 n = count(equations, cell->elementID);
                // A cell without a number is unequal to any count, so a cell just switched to
                // LaTeX is caught here as well.
                if (cell->equationNumber != n)
                    equationNumbers.push_back({cell, position, n});
            }
        });
    // Done before the equations are updated; their positions still hold because each replacement
    // is one character for one.
    applyReplacements(*m_coordinator, elements);

    for (const EquationNumbering& equation : equationNumbers) {
        // The number is kept both on the cell and in the character's format, so both are updated
        // together. The format is read first and changed in one attribute, since setCharFormat
        // replaces it whole and would otherwise lose the rest, including what ties the character
        // to its attachment.
        equation.cell->equationNumber = equation.number;
        if (std::optional<QTextCursor> cursor = core.textRange(equation.position, 1)) {
            QTextCharFormat format = characterFormatAt(document, equation.position);
            if (equation.number.has_value())
                setAttribute(format, TextAttribute::paperEquationNumber, *equation.number);
            else
                removeAttribute(format, TextAttribute::paperEquationNumber);
            cursor->setCharFormat(format);
        }
        m_coordinator->cellOutputChanged(equation.cell);
    }

    std::vector<Replacement> chips;
    // Chips of one id and paragraph kind share their chip and format.
    QHash<std::pair<QString, int>, StyledText> made;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const std::optional<QString> id = stringAttribute(format, TextAttribute::paperReferenceID);
            if (!id.has_value())
                continue;
            const auto found = numbers.constFind(*id);
            // An id that is not in the map belongs to a target that is gone. A chip that showed 3
            // is then rebuilt without a number, while one that had none already compares equal and
            // is left alone.
            const std::optional<qint64> resolved
                = found == numbers.constEnd() ? std::nullopt : std::optional<qint64>(*found);
            const std::optional<qint64> current = intAttribute(format, TextAttribute::paperReferenceNumber);
            if (resolved == current)
                continue;
            // The chip is made to suit its paragraph, so the heading level is part of the key
            // below, with 0 standing for a paragraph that has none. The number need not be in the
            // key, as an id has one number throughout the pass.
            const std::optional<qint64> level
                = paragraphIntAttribute(document, fragment.position(), TextAttribute::paperHeadingLevel);
            auto known = made.constFind({*id, int(level.value_or(0))});
            if (known == made.constEnd())
                known = made.insert({*id, int(level.value_or(0))},
                    makeCrossReferenceChip(
                        *id, resolved, theme, level ? std::optional<int>(int(*level)) : std::optional<int>()));
            // Neighbouring equal chips share a fragment; each is replaced.
            for (int i = 0; i < fragment.length(); ++i)
                chips.push_back({fragment.position() + i, *known});
        }
    }
    // Applied after the loop, since editing the text would invalidate the block and fragment
    // iterators.
    applyReplacements(*m_coordinator, chips);
    m_renumbering = false;
}

// Resolves the stored range anew at each call, because the text can change between opening the
// menu and choosing an action. Gives null when the position is now outside the text or holds
// something other than a figure.
std::shared_ptr<FigureTextAttachment> ElementHandlers::figureAtMenuRange() const
{
    if (m_coordinator == nullptr || !m_figureMenuRange.has_value())
        return nullptr;
    const QTextDocument& document = m_coordinator->core().document();
    const int location = m_figureMenuRange->location;
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (registry == nullptr || location < 0 || location >= textLength(document))
        return nullptr;
    return std::dynamic_pointer_cast<FigureTextAttachment>(registry->attachment(characterFormatAt(document, location)));
}

QMenu* ElementHandlers::figureMenu(TextRange figure, QWidget* parent)
{
    // Stored first, because figureAtMenuRange reads it both here and later, when an action is
    // triggered.
    m_figureMenuRange = figure;
    if (const std::shared_ptr<FigureTextAttachment> attachment = figureAtMenuRange()) {
        if (auto* view = qobject_cast<FigureContainerView*>(m_coordinator->observers().elementContainer(attachment))) {
            auto* menu = new QMenu(parent);
            view->addMenuActions(*menu);
            return menu;
        }
    }
    auto* menu = new QMenu(parent);
    QPointer<MarkdownTextViewCoordinator> coordinator = m_coordinator;
    // The menu is the connection's context object, so the action's handler is dropped along with
    // the menu.
    menu->addAction(QIcon::fromTheme(u"insert-image"_s), u"Replace Image…"_s, menu, [this] {
        if (const std::shared_ptr<FigureTextAttachment> attachment = figureAtMenuRange())
            chooseReplacementImage(attachment);
    });
    menu->addSeparator();
    menu->addAction(QIcon::fromTheme(u"edit-delete"_s), u"Delete Figure"_s, menu, [this, coordinator] {
        const std::shared_ptr<FigureTextAttachment> attachment = figureAtMenuRange();
        if (attachment == nullptr || coordinator == nullptr)
            return;
        // The location is asked for at the moment of deletion, so text typed or removed elsewhere
        // since the menu opened does not shift the target.
        if (const std::optional<int> location = coordinator->observers().attachmentLocation(attachment))
            coordinator->blocks().deleteBlockCharacters(*location, 1);
    });
    return menu;
}

// The registry is given this object and its Effect members, which hold a reference back to it. The
// receipts must therefore be released before the handlers are destroyed.
void ElementHandlers::registerOn(EditorProviderRegistry& registry, std::vector<ProviderRegistration>& receipts)
{
    receipts.push_back(registry.add<ElementRenumbering>(*this));
    receipts.push_back(registry.add<FigureMenuProvider>(*this));
    receipts.push_back(registry.addEffect(ElementAction::figureReplace, m_figureReplace));
    receipts.push_back(registry.addEffect(ElementAction::abstractSetLanguage, m_abstractSetLanguage));
    receipts.push_back(registry.addEffect(ElementAction::abstractAdd, m_abstractAdd));
}

void ElementHandlers::figureReplaceRequested(const ElementRequest& request)
{
    if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(request.attachment))
        chooseReplacementImage(figure);
}

namespace {

// A missing or unknown language counts as English, so such an abstract also blocks another from
// being set to or added in English.
DocumentLanguage languageOfAbstract(const AbstractTextAttachment& abstract)
{
    return enumFromRawValue<DocumentLanguage>(abstract.languageRaw).value_or(DocumentLanguage::english);
}

QSet<DocumentLanguage> abstractLanguages(const QTextDocument& document)
{
    QSet<DocumentLanguage> languages;
    forEachAttachment(document,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& attachment) {
            if (const auto* abstract = dynamic_cast<const AbstractTextAttachment*>(attachment.get()))
                languages.insert(languageOfAbstract(*abstract));
        });
    return languages;
}

} // namespace

void ElementHandlers::abstractSetLanguage(const ElementRequest& request)
{
    const auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(request.attachment);
    if (abstract == nullptr || m_coordinator == nullptr)
        return;
    const std::optional<DocumentLanguage> language = enumFromRawValue<DocumentLanguage>(request.language);
    // Choosing the language the abstract already has ends quietly here. It must be tested before
    // the set below, which contains this abstract's own language and would answer with a beep.
    if (!language.has_value() || *language == languageOfAbstract(*abstract) || m_coordinator->textView() == nullptr)
        return;
    if (abstractLanguages(m_coordinator->core().document()).contains(*language)) {
        QApplication::beep();
        return;
    }
    // The writer reads the language from the attachment: no text changes.
    abstract->languageRaw = rawValue(*language);
    // The abstract may have no view at the moment; the attachment is already changed, so only the
    // refresh is skipped. A relayout follows because the new content may need a different height.
    if (auto* container = dynamic_cast<EmbeddedElementView*>(m_coordinator->observers().elementContainer(abstract))) {
        container->refreshFromAttachment();
        container->requestRelayout();
    }
    m_coordinator->scheduleMarkdownSync(false);
}

void ElementHandlers::abstractAdd(const ElementRequest& request)
{
    const auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(request.attachment);
    if (abstract == nullptr || m_coordinator == nullptr)
        return;
    const std::optional<DocumentLanguage> language = enumFromRawValue<DocumentLanguage>(request.language);
    const std::optional<int> location = m_coordinator->observers().attachmentLocation(abstract);
    if (!language.has_value() || !location.has_value() || m_coordinator->textView() == nullptr)
        return;
    MarkdownTextCore& core = m_coordinator->core();
    // The posting abstract is in this set too, so asking for its own language beeps as well.
    if (abstractLanguages(core.document()).contains(*language)) {
        QApplication::beep();
        return;
    }
    // After the posting abstract, before its paragraph's line break.
    const QTextBlock posting = core.document().findBlock(*location);
    // A block's length includes its line break, so this is the position of the break itself. A
    // block at 40 holding just the attachment has length 2, which gives 40 + 2 - 1 = 41.
    const int insertion = posting.position() + posting.length() - 1;

    auto added = std::make_shared<AbstractTextAttachment>();
    added->languageRaw = rawValue(*language);
    // The new attachment takes the paper's shared context from the core, so that it starts with
    // the same labels, theme, references and media as the rest of the text.
    added->labels = core.theme.labels;
    added->theme = core.theme;
    added->references = core.references;
    added->media = core.media;
    added->computeCache = core.computeCache;
    added->supplements = core.supplements;
    added->wantsInitialFocus = true;

    QTextCharFormat body;
    body.setFont(core.theme.font(false, false, core.theme.bodyPointSize), QTextCharFormat::FontPropertiesSpecifiedOnly);
    QTextCharFormat format = body;
    setAttribute(format, TextAttribute::paperAbstractLanguage, added->languageRaw);
    setAttribute(format, TextAttribute::paperAbstractContent, QString());
    QTextBlockFormat paragraph;
    paragraph.setTopMargin(16);
    paragraph.setBottomMargin(16);
    StyledText text;
    // The inserted line break ends the posting abstract's paragraph and carries that paragraph's
    // format; the break that was there before now ends the new abstract's paragraph, with its own
    // margins.
    text.append(u"\n", body, posting.blockFormat());
    text.append(StyledText::attachmentCharacter(std::move(added), format, paragraph));
    m_coordinator->replaceProgrammatically(insertion, 0, text);
    m_coordinator->scheduleMarkdownSync(false);
}

void ElementHandlers::chooseReplacementImage(const std::shared_ptr<FigureTextAttachment>& figure)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    // A figure showing "Add an image…" is given a picture, not a new one.
    const bool hasPicture = figure->figureImage.has_value();
    const std::optional<QString> chosen
        = chooseFigureImageFile(m_coordinator->textView()->window(), hasPicture ? u"Replace"_s : u"Insert"_s);
    if (!chosen.has_value())
        return;
    const QString& path = *chosen;
    QFile file(path);
    // The size is tested before reading, so an oversized file is not loaded into memory.
    if (file.size() > maximumDroppedImageBytes || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // Tested a second time because the dialog lets events run while it is open, and the editor may
    // have been closed meanwhile. A figure deleted in that time is caught by replaceFigureImage,
    // which looks up its location again.
    if (m_coordinator == nullptr)
        return;
    // The suffix is lower-cased for the new media name, so "Plot.PNG" is stored with "png". No
    // source is passed, which unbinds the figure from one it had before.
    replaceFigureImage(*m_coordinator, figure, bytes, QFileInfo(path).suffix().toLower(), std::nullopt, true);
}

} // namespace lumivarka

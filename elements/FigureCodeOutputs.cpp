/*
 * Brings the image outputs of code cells into figures along two paths. On request, a menu is built
 * from the list of outputs and the picked one is put in the figure; after a run, the figures bound
 * to that language are compared with the fresh outputs and only those that differ are replaced.
 * Both paths count an output by its position among all image outputs of its language in text
 * order, so a binding made from the menu is found again by the refresh. The two counts must stay
 * in step.
 */
#include "elements/FigureCodeOutputs.h"

#include "editor/EditorProviderRegistry.h"
#include "editor/ElementObservers.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/ProviderRegistration.h"
#include "elements/ElementHandlers.h"
#include "elements/TableCapture.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MathChip.h"

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The size LaTeX outputs are typeset at when a figure takes them.
constexpr double latexFigurePointSize = 22;
constexpr int thumbnailHeight = 18;

// The output 18 points high and as wide as its proportions ask (never
// narrower than high), the picture stretched over the whole of it.
QIcon thumbnail(const QByteArray& data, qreal devicePixelRatio)
{
    // Bytes that do not decode give an empty icon, and the menu item then shows its title alone.
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        return QIcon();
    // A 400 by 100 picture becomes 400 / 100 * 18 = 72 wide; a 50 by 100 one would be 9 wide and
    // is raised to 18. The inner max keeps the division from ever having a zero divisor.
    const qreal width
        = std::max<qreal>(thumbnailHeight, qreal(image.width()) / std::max(1, image.height()) * thumbnailHeight);
    const QSize logical(int(std::ceil(width)), thumbnailHeight);
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2, a 72 by
    // 18 icon has 144 by 36 pixels.
    QPixmap pixmap(logical * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(width, thumbnailHeight)), image);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

std::vector<CodeOutputChoice> codeOutputChoices(const QTextDocument& document)
{
    std::vector<CodeOutputChoice> choices;
    // Two counts run side by side: cells across languages for the titles, outputs per language for
    // the bindings. A Python cell with two outputs, an R cell with one and a Python cell with one
    // are titled as cells 1, 2 and 3, while their bindings are Python 0 and 1, R 0 and Python 2.
    int cells = 0;
    // Indexed by the language's enum value; at() throws for a value above 2, so a further language
    // needs a larger array.
    std::array<qsizetype, 3> perLanguage{};
    forEachAttachment(document,
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& attachment) {
            const auto* cell = dynamic_cast<const CodeBlockTextAttachment*>(attachment.get());
            if (cell == nullptr || cell->outputImageData.isEmpty())
                return;
            ++cells;
            const qsizetype count = cell->outputImageData.size();
            for (qsizetype u = 0; u < count; ++u) {
                const qsizetype k = perLanguage.at(size_t(cell->language))++;
                CodeOutputChoice choice;
                choice.title = languageDisplayName(cell->language) + u" cell "_s + QString::number(cells);
                if (count >= 2)
                    choice.title += u" \u00B7 output "_s + QString::number(u + 1);
                choice.data = cell->outputImageData[u];
                // A LaTeX choice carries its source text instead of a binding, so later runs leave
                // the figure it fills alone.
                if (cell->language == ComputeLanguage::latex)
                    choice.latex = cell->source;
                else
                    choice.source = FigureSource{rawValue(cell->language), k};
                choices.push_back(std::move(choice));
            }
        });
    return choices;
}

FigureCodeOutputs::FigureCodeOutputs(MarkdownTextViewCoordinator* coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
}

FigureCodeOutputs::~FigureCodeOutputs()
{
    // The popped-up menu is a child of the text view, not of this object. If it has already closed
    // and been deleted, the guarded pointer is null and this does nothing.
    delete m_menu;
}

void FigureCodeOutputs::registerOn(EditorProviderRegistry& registry, std::vector<ProviderRegistration>& receipts)
{
    // Both entries refer to this object, so the receipts have to be dropped before it is
    // destroyed.
    receipts.push_back(registry.add<BoundFigureRefresh>(*this));
    receipts.push_back(registry.addEffect(ElementAction::figureUseCodeOutput, *this));
}

void FigureCodeOutputs::apply(const ElementRequest& request)
{
    // A request about any other kind of attachment, or about none, is ignored.
    if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(request.attachment))
        showCodeOutputMenu(figure);
}

std::unique_ptr<QMenu> FigureCodeOutputs::makeCodeOutputMenu(const std::shared_ptr<FigureTextAttachment>& figure)
{
    auto menu = std::make_unique<QMenu>();
    if (m_coordinator == nullptr)
        return menu;
    PaperColumnTextView* view = m_coordinator->textView();
    const qreal ratio = view != nullptr ? view->devicePixelRatioF() : 1.0;
    // The list is taken once, when the menu is made. Picking an item therefore uses the bytes from
    // that moment, even if a cell has run since.
    for (CodeOutputChoice& choice : codeOutputChoices(m_coordinator->core().document())) {
        QAction* action = menu->addAction(choice.title);
        // Needs the bytes, so it comes before the choice is moved into the lambda.
        action->setIcon(thumbnail(choice.data, ratio));
        connect(action, &QAction::triggered, this,
            [this, figure, choice = std::move(choice)] { useCodeOutput(figure, choice); });
    }
    if (menu->actions().isEmpty())
        menu->addAction(u"No outputs available"_s)->setEnabled(false);
    return menu;
}

void FigureCodeOutputs::showCodeOutputMenu(const std::shared_ptr<FigureTextAttachment>& figure)
{
    if (m_coordinator == nullptr)
        return;
    PaperColumnTextView* view = m_coordinator->textView();
    if (view == nullptr)
        return;
    const std::optional<int> location = m_coordinator->observers().attachmentLocation(figure);
    if (!location.has_value())
        return;
    // Leaves at most one menu open per editor.
    delete m_menu;
    std::unique_ptr<QMenu> menu = makeCodeOutputMenu(figure);
    // Setting a parent without flags would reset them and turn the popup into a plain child
    // widget, so the menu's own flags are passed along.
    menu->setParent(view, menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The viewport's top-left corner serves when the figure has no rectangle to open under.
    QPoint at = view->viewport()->mapToGlobal(QPoint(0, 0));
    if (const std::optional<QRect> rect = view->elementViewHost().objectRect(*location))
        at = view->viewport()->mapToGlobal(rect->bottomLeft());
    // From here the menu belongs to its parent view and deletes itself on closing; the member only
    // watches it.
    m_menu = menu.release();
    m_menu->popup(at);
}

void FigureCodeOutputs::useCodeOutput(
    const std::shared_ptr<FigureTextAttachment>& figure, const CodeOutputChoice& choice)
{
    if (m_coordinator == nullptr)
        return;
    if (choice.latex.has_value() && !choice.latex->trimmed().isEmpty()) {
        if (const std::optional<QByteArray> pdf = renderLatexPDF(*choice.latex, latexFigurePointSize)) {
            // The typeset PDF goes in without a binding. The final true asks for an undo step,
            // where the refresh below passes false.
            replaceFigureImage(*m_coordinator, figure, *pdf, u"pdf"_s, std::nullopt, true);
            return;
        }
    }
    // LaTeX that does not typeset falls back on the picture the cell shows.
    replaceFigureImage(*m_coordinator, figure, choice.data, u"png"_s, choice.source, true);
}

FigureCodeOutputs::OutputsAndFigures FigureCodeOutputs::codeOutputsAndBoundFigures(ComputeLanguage language) const
{
    OutputsAndFigures found;
    if (m_coordinator == nullptr)
        return found;
    for (const CodeRunIndex::Attachment& item :
        CodeRunIndex::of(m_coordinator->core().document()).current()->attachments) {
        if (const auto* cell = dynamic_cast<const CodeBlockTextAttachment*>(item.attachment.get())) {
            // Appending joins the lists, so positions run on across cells: after a cell with two
            // outputs, the next cell's first output is number 2.
            if (cell->language == language)
                found.outputs.append(cell->outputImageData);
        } else if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(item.attachment)) {
            // The binding's language is read as a table's source is.
            if (figure->source.has_value() && tableSourceLanguage(figure->source->languageRaw) == language)
                found.figures.push_back({figure, figure->source->languageRaw, figure->source->outputIndex});
        }
    }
    return found;
}

void FigureCodeOutputs::refreshFiguresFromCodeOutputs(ComputeLanguage language)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    // Collected before anything is replaced, because a new picture means a new attachment in the
    // text; the loop works on its own copies of the bytes and pointers.
    const OutputsAndFigures found = codeOutputsAndBoundFigures(language);
    for (const BoundFigure& bound : found.figures) {
        // A binding past the end keeps its old picture: with three outputs, positions 0 to 2 are
        // served and 3 is passed over.
        if (bound.outputIndex < 0 || bound.outputIndex >= found.outputs.size())
            continue;
        const QByteArray& plot = found.outputs[bound.outputIndex];
        const QMap<QString, QByteArray>& media = m_coordinator->core().media;
        const auto stored = media.constFind(lastPathComponent(bound.figure->figurePath));
        // Equal bytes are skipped, which spares the figure a new attachment and view. A picture
        // that is not among the stored media counts as changed.
        if (stored != media.constEnd() && *stored == plot)
            continue;
        // The same binding is handed over again, so the figure stays connected for the next run.
        replaceFigureImage(
            *m_coordinator, bound.figure, plot, u"png"_s, FigureSource{bound.languageRaw, bound.outputIndex}, false);
    }
}

} // namespace lumivarka

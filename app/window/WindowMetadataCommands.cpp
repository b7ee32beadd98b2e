#include "app/window/WindowMetadataCommands.h"

#include "app/EditorView.h"
#include "app/window/WindowPanels.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/LibraryDrawerProvider.h"
#include "inspector/outline/StructureStartView.h"
#include "manuscript/AbstractSections.h"
#include "platform/Unicode.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

WindowMetadataCommands::WindowMetadataCommands(WindowPanels* panels, QObject* parent)
    : QObject(parent)
    , m_panels(panels)
{
}

void WindowMetadataCommands::setView(EditorView* view)
{
    m_view = view;
}

void WindowMetadataCommands::openAuthors()
{
    if (m_panels)
        m_panels->openSetupDrawer();
}

bool WindowMetadataCommands::canOpenLibrary() const
{
    return m_view && m_view->controller() != nullptr
        && m_view->controller()->providers().get<LibraryDrawerProvider>() != nullptr;
}

void WindowMetadataCommands::openLibrary()
{
    if (!canOpenLibrary())
        return;
    // The drawer opens on its list: an entry with no key focuses none.
    m_view->controller()->providers().get<LibraryDrawerProvider>()->openBibliographyLibrary(
        BibliographyLibraryFocus::entry(QString()));
}

DocumentLanguage WindowMetadataCommands::documentLanguage() const
{
    return m_view && m_view->document() != nullptr ? m_view->document()->settings().language
                                                   : DocumentLanguage::english;
}

std::optional<QString> WindowMetadataCommands::withAbstract(
    const QString& manuscript, DocumentLanguage paperLanguage, DocumentLanguage language)
{
    const DocumentExporter::AbstractScan scan = DocumentExporter::scanAbstractSections(manuscript, paperLanguage);
    for (const AbstractSectionSummary& section : scan.summaries) {
        if (section.language == language)
            return std::nullopt;
    }
    const QString abstract = DocumentExporter::abstractTemplate(language);
    if (scan.summaries.isEmpty())
        return abstract + manuscript;
    QStringList lines = manuscript.split(u'\n');
    QStringList inserted = abstract.split(u'\n');
    inserted.removeLast();
    qsizetype at = 0;
    for (const AbstractSectionSummary& section : scan.summaries)
        at = std::max(at, section.lineRange.upperBound);
    at = std::min(at, lines.size());
    for (qsizetype i = 0; i < inserted.size(); ++i)
        lines.insert(at + i, inserted[i]);
    return lines.join(u'\n');
}

namespace {

// Whether `line` may be the heading of an abstract: its title, lower-cased,
// would stand in the line lower-cased.
bool mayOpenAbstract(QStringView line)
{
    const QString lower = line.toString().toLower();
    return std::ranges::any_of(
        DocumentExporter::abstractHeadingTitles(), [&](const QString& title) { return lower.contains(title); });
}

} // namespace

bool WindowMetadataCommands::takesStructure(const QString& manuscript, DocumentLanguage language)
{
    // The first line that is not blank belongs to the body unless it opens an
    // abstract (a marker, or a heading with an abstract's title): a paper that
    // starts with words or with another heading has a body without the scan,
    // which reads the whole of it.
    for (const QStringView line : QStringView(manuscript).tokenize(u'\n')) {
        const QStringView start = unicode::trimmedWhitespaceAndNewlines(line);
        if (start.isEmpty())
            continue;
        if (start.startsWith(u'<'))
            break;
        if (!start.startsWith(u'#') || !mayOpenAbstract(start))
            return false;
        break;
    }
    return unicode::trimmedWhitespaceAndNewlines(DocumentExporter::extractAbstracts(manuscript, language).body)
        .isEmpty();
}

void WindowMetadataCommands::insertAbstract(DocumentLanguage language)
{
    if (!m_view || m_view->document() == nullptr)
        return;
    PaperDocument* paper = m_view->document();
    paper->requestEditorFlush();
    // A language that has its abstract already is gone to instead.
    if (const std::optional<QString> changed = withAbstract(paper->manuscript(), paper->settings().language, language))
        paper->setManuscript(*changed);
    const QStringList lines = DocumentExporter::abstractTemplate(language).split(u'\n');
    const std::optional<QString> heading = lines.size() > 1 ? DocumentExporter::headingText(lines[1]) : std::nullopt;
    if (!heading)
        return;
    QTimer::singleShot(0, this, [this, title = *heading] {
        if (m_view && m_view->controller() != nullptr)
            m_view->controller()->send(EditorCommand::scrollToHeading(title, 2));
    });
}

bool WindowMetadataCommands::canApplyStructure() const
{
    if (!m_view || m_view->document() == nullptr || m_view->controller() == nullptr
        || !m_view->controller()->canPerform(EditorCommandKind::appendStructure))
        return false;
    // Asked whenever the menus are brought up to date; the answer is kept
    // until the text or its language changes.
    PaperDocument* paper = m_view->document();
    const DocumentLanguage language = paper->settings().language;
    if (!m_structureCheck || m_structureCheck->paper != paper || m_structureCheck->language != language) {
        QObject::disconnect(m_structureCheckExpiry);
        m_structureCheck = StructureCheck{paper, language, takesStructure(paper->manuscript(), language)};
        m_structureCheckExpiry
            = connect(paper, &PaperContent::manuscriptChanged, this, [this] { m_structureCheck.reset(); });
    }
    return m_structureCheck->takesStructure;
}

void WindowMetadataCommands::applyStructure(StructurePreset preset)
{
    if (!m_view || m_view->document() == nullptr || m_view->controller() == nullptr)
        return;
    // The same as choosing the structure in the start view of an empty paper.
    m_view->document()->requestEditorFlush();
    StructureStartView::apply(*m_view->document(), *m_view->controller(), preset);
}

} // namespace lumivarka

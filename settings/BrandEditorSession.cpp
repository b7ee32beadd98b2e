/*
 * Holds one brand's files and two copies of its draft, the one last read or saved and the one
 * being edited, and moves them between disk and editor. load() fills all three; setDraft() and
 * setBundle() then replace the working copies. savePending() compares the drafts, writes through
 * the store and makes the result the new starting point.
 */
#include "settings/BrandEditorSession.h"

#include "brands/BrandFolder.h"
#include "brands/BrandLibraryStore.h"
#include "platform/Unicode.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace lumivarka {

BrandEditorSession::BrandEditorSession(BrandLibraryStore& store, BrandLibraryEntry entry)
    : m_store(store)
    , m_entry(std::move(entry))
{
}

// Names are compared trimmed and in composed form, but with case: "Red" and "Red " clash, "Red"
// and "red" don't. A blank name is refused like a duplicate.
std::optional<QString> BrandEditorSession::paletteNamesProblem(const BrandDraft& draft)
{
    QSet<QString> seen;
    for (const BrandDraft::Swatch& swatch : draft.palette) {
        // Canonically equivalent spellings are one name in the file.
        const QString name = unicode::trimmingSpacesAndTabs(swatch.name).normalized(QString::NormalizationForm_C);
        if (name.isEmpty() || seen.contains(name))
            return namesProblem;
        seen.insert(name);
    }
    return std::nullopt;
}

// The members are assigned only after both the folder and its YAML have been read, so a failure
// can't leave files and draft from different loads.
void BrandEditorSession::load()
{
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(m_store.root(), m_entry.id));
    if (!bundle) {
        m_problem = u"The brand file couldn't be read: "_s + bundle.error().description();
        return;
    }
    std::expected<BrandDraft, BrandParseError> draft = BrandDraft::fromYaml(bundle->yamlText());
    if (!draft) {
        m_problem = u"The brand file couldn't be read: "_s + draft.error().errorDescription();
        return;
    }
    // Done before the draft is copied, so both copies get the name and filling it in doesn't count
    // as an edit.
    if (draft->name.isEmpty())
        draft->name = m_entry.name;
    m_bundle = *bundle;
    m_original = *draft;
    m_draft = std::move(*draft);
}

void BrandEditorSession::setDraft(BrandDraft draft)
{
    m_draft = std::move(draft);
}

void BrandEditorSession::setBundle(BrandBundle bundle)
{
    m_bundle = std::move(bundle);
}

void BrandEditorSession::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
}

bool BrandEditorSession::hasUnsavedChanges() const
{
    return m_draft && m_original && *m_draft != *m_original;
}

QString BrandEditorSession::displayName() const
{
    const QString name = m_draft ? unicode::trimmingSpacesAndTabs(m_draft->name) : QString();
    return name.isEmpty() ? m_entry.name : name;
}

bool BrandEditorSession::savePending()
{
    // hasUnsavedChanges() also guarantees that m_draft and m_original are set, which the code
    // below relies on. A changed bundle alone isn't a pending edit.
    if (!hasUnsavedChanges() || !m_bundle)
        return true;
    const std::optional<BrandLibraryEntry> current = m_store.library().entry(m_entry.id);
    if (!current)
        return true;
    if (const std::optional<QString> refused = paletteNamesProblem(*m_draft)) {
        m_problem = refused;
        return false;
    }
    auto fail = [this](const QString& reason) {
        m_problem = u"Couldn't save the brand: "_s + reason;
        return false;
    };
    const std::expected<QString, BrandWriteError> text = m_draft->yaml(m_bundle->yamlText(), *m_original);
    if (!text)
        return fail(text.error().errorDescription());
    BrandBundle kept;
    kept.files.insert(u"_brand.yml"_s, text->toUtf8());
    // Parses the text about to be written, so the files to keep follow from the new YAML. When a
    // logo changes from old.png to new.png, new.png is kept if setBundle() supplied it, and
    // old.png is left out.
    const std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(kept.yamlText());
    if (!definition)
        return fail(definition.error().errorDescription());
    for (auto it = m_bundle->files.cbegin(); it != m_bundle->files.cend(); ++it) {
        if (it.key() != u"_brand.yml" && definition->referencedFiles.contains(it.key()))
            kept.files.insert(it.key(), it.value());
    }
    // Starts from the library's present entry, not m_entry, and changes only the name; a blank
    // draft name keeps the one it has.
    BrandLibraryEntry target = *current;
    const QString name = unicode::trimmingSpacesAndTabs(m_draft->name);
    if (!name.isEmpty())
        target.name = name;
    // The session's own state stays untouched until this succeeds, so a failed write leaves the
    // edits pending.
    const std::expected<void, BrandImportError> written = m_store.update(kept, target);
    if (!written)
        return fail(describe(written.error()));

    // The saved names become the original ones: after Blue is renamed to Navy, the next save has
    // to look for Navy in the file.
    BrandDraft saved = *m_draft;
    saved.originalNames.clear();
    for (BrandDraft::Swatch& swatch : saved.palette) {
        swatch.originalName = swatch.name;
        saved.originalNames.append(swatch.name);
    }
    m_entry = target;
    m_bundle = std::move(kept);
    m_original = saved;
    m_draft = std::move(saved);
    m_problem.reset();
    return true;
}

// Doesn't save first, so a caller that wants pending edits in the copy has to call savePending()
// before this.
bool BrandEditorSession::exportTo(const QString& destination)
{
    const std::expected<void, BrandFileError> exported = m_store.exportBrand(m_entry.id, destination);
    if (!exported) {
        m_problem = u"Couldn't export the brand: "_s + exported.error().description();
        return false;
    }
    m_problem.reset();
    return true;
}

// The draft stays in memory, but a later savePending() finds no library entry and writes nothing.
bool BrandEditorSession::deleteBrand()
{
    const std::expected<void, BrandFileError> removed = m_store.remove(m_entry.id);
    if (!removed) {
        m_problem = u"Couldn't delete the brand: "_s + removed.error().description();
        return false;
    }
    return true;
}

} // namespace lumivarka

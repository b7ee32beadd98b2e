/*
 * Turns calls on the editor's extension interfaces into text that a test can compare. One object
 * implements the interfaces, a test registers it under the ones it needs, and each overridden
 * method passes a line to note(), which stores it beside the view's current selection. Calls that
 * carry bytes or cells also keep these in lists of their own, since the text line can't hold them.
 * Methods that must return an answer read it from a public flag, which a test sets before it
 * triggers the call.
 */
#pragma once

// A stand-in for every part that extends the editor: each call is noted as a
// line of text ("table", "citation k1", ...) with the editor's selection at
// that moment. register() puts it on a controller's registry for as long as
// the object lives.

#include "editor/BlockInsertionProvider.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorController.h"
#include "editor/ElementRenumbering.h"
#include "editor/InlineInsertionProvider.h"
#include "editor/InlineMathInsertion.h"
#include "editor/MentionSearchProvider.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PickerProvider.h"
#include "editor/ScrollTargetProvider.h"
#include "editor/StructureEditProvider.h"
#include "platform/RawEnum.h"

#include <QPointer>
#include <QStringList>

#include <vector>

namespace lumivarka {

class RecordingProviders final : public StructureEditProvider,
                                 public ScrollTargetProvider,
                                 public BlockInsertionProvider,
                                 public InlineInsertionProvider,
                                 public InlineMathInsertion,
                                 public PickerProvider,
                                 public CodeRunProvider,
                                 public MentionSearchProvider,
                                 public ElementRenumbering {
public:
    // Without a view, calls are still recorded, but each one gets a default TextRange as its
    // selection.
    explicit RecordingProviders(PaperColumnTextView* view = nullptr)
        : m_view(view)
    {
    }

    // Registers the command providers (structure, scrolling, insertions,
    // pickers) on `controller`.
    void registerCommandProviders(EditorController& controller)
    {
        EditorProviderRegistry& registry = controller.providers();
        // Running code, mention search and renumbering are not registered here; a test that wants
        // them adds each one through registerAs.
        m_registrations.push_back(registry.add<StructureEditProvider>(*this));
        m_registrations.push_back(registry.add<ScrollTargetProvider>(*this));
        m_registrations.push_back(registry.add<BlockInsertionProvider>(*this));
        m_registrations.push_back(registry.add<InlineInsertionProvider>(*this));
        m_registrations.push_back(registry.add<InlineMathInsertion>(*this));
        m_registrations.push_back(registry.add<PickerProvider>(*this));
    }
    // Registers one interface, for tests that need only that one.
    template <typename P>
    void registerAs(EditorController& controller)
    {
        // P can't be deduced from the arguments, so the caller names it, as in
        // registerAs<CodeRunProvider>(controller).
        m_registrations.push_back(controller.providers().add<P>(*this));
    }
    // Ends every registration.
    void unregister() { m_registrations.clear(); }
    // Empties only the two lists that note() fills. Kept images, cells, the answer flags and the
    // registrations stay as they are.
    void clear()
    {
        calls.clear();
        selections.clear();
    }

    QStringList calls;
    // Runs parallel to calls: selections[i] is the selection at the time of calls[i].
    QList<TextRange> selections;
    // What insertImageData and recomputeAtCaret answer.
    bool takesImages = true;
    bool recomputes = false;
    QList<QByteArray> insertedImages;
    QStringList insertedImageExtensions;
    QList<std::shared_ptr<TextAttachment>> cancelledCells;
    // Keeps the request itself, because the text line tells only rerun apart from the rest.
    struct CellRun {
        std::shared_ptr<TextAttachment> cell;
        CellRunRequest request = CellRunRequest::toggle;
    };
    QList<CellRun> ranCells;

    void applyStructureOp(const StructureOp& op) override
    {
        // Only a rename adds its title. Any other operation is noted as "structure " with the
        // trailing space, which an expected string has to include.
        const auto* rename = std::get_if<StructureOp::Rename>(&op.value);
        note(QStringLiteral("structure ") + (rename != nullptr ? rename->title : QString()));
    }
    void appendStructure(const QString& markdown) override { note(QStringLiteral("append ") + markdown); }
    void scrollToHeading(const QString& text, int level) override
    {
        note(QStringLiteral("heading %1 %2").arg(text).arg(level));
    }
    void scrollToCitation(const QString& key) override { note(QStringLiteral("scroll citation ") + key); }
    void scrollToComment(MarkdownRange range) override
    {
        note(QStringLiteral("comment %1-%2").arg(range.lower).arg(range.upper));
    }
    void insertFigure(const QString& path, const QString& alt, const std::optional<QByteArray>& data) override
    {
        // Missing data reads "none", while present but empty data leaves nothing after the last
        // space. With path a.png, alt A and bytes xy the line is "figure 'a.png' 'A' xy".
        note(QStringLiteral("figure '%1' '%2' %3")
                 .arg(path, alt, data ? QString::fromLatin1(*data) : QStringLiteral("none")));
    }
    bool insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt) override
    {
        note(QStringLiteral("image %1 '%2'").arg(fileExtension, alt));
        // The bytes and the extension are kept even when takesImages is false, so a test can see
        // what was offered and refused.
        insertedImages.append(bytes);
        insertedImageExtensions.append(fileExtension);
        return takesImages;
    }
    void insertCodeBlock(ComputeLanguage language) override { note(QStringLiteral("code ") + rawValue(language)); }
    void insertTable() override { note(QStringLiteral("table")); }
    void insertCitation(const QString& key) override { note(QStringLiteral("citation ") + key); }
    void insertValueReference(const QString& expression, ComputeLanguage language) override
    {
        note(QStringLiteral("value %1 %2").arg(expression, rawValue(language)));
    }
    void beginInlineMathInsertAtCaret() override { note(QStringLiteral("math")); }
    void presentImagePicker() override { note(QStringLiteral("image picker")); }
    void presentValueReferencePicker() override { note(QStringLiteral("value picker")); }
    void presentCrossReferencePicker() override { note(QStringLiteral("cross-reference picker")); }
    void runCell(const std::shared_ptr<TextAttachment>& cell, CellRunRequest request) override
    {
        note(request == CellRunRequest::rerun ? QStringLiteral("rerun cell") : QStringLiteral("run cell"));
        ranCells.append({cell, request});
    }
    void runAllCodeCells() override { note(QStringLiteral("run all")); }
    bool recomputeAtCaret() override
    {
        note(QStringLiteral("recompute"));
        return recomputes;
    }
    void cancelRemovedCodeCell(const std::shared_ptr<TextAttachment>& cell) override
    {
        note(QStringLiteral("cancel cell"));
        cancelledCells.append(cell);
    }
    void runCodeForExport(std::function<void(int, int)>, std::function<void(const QStringList&)> finished) override
    {
        // Noted before the callback runs, so calls made from inside it come later in the list.
        note(QStringLiteral("run for export"));
        // Finishes at once, before this method returns, with an empty list and no progress
        // reports. The callback must be set, as calling an empty std::function throws.
        finished({});
    }
    void cancelExportRun() override { note(QStringLiteral("cancel export run")); }
    void beginMentionSearch() override { note(QStringLiteral("begin mention")); }
    void refreshMentionSearch() override { note(QStringLiteral("refresh mention")); }
    void mentionSearchChangeComing(const std::optional<QString>& replacement) override
    {
        // No replacement is noted as "(attributes)"; an empty replacement string leaves nothing
        // after "mention change ".
        note(QStringLiteral("mention change ") + replacement.value_or(QStringLiteral("(attributes)")));
    }
    void renumberElementsNow() override { note(QStringLiteral("renumber")); }

private:
    // Every recorded call goes through here, which keeps calls and selections the same length.
    void note(const QString& call)
    {
        calls.append(call);
        selections.append(m_view != nullptr ? m_view->selection() : TextRange{});
    }

    // Becomes null when the view is destroyed, so calls arriving after that are noted with a
    // default range.
    QPointer<PaperColumnTextView> m_view;
    // Declared last so that it is destroyed first: the registrations end while the lists above
    // still exist.
    std::vector<ProviderRegistration> m_registrations;
};

} // namespace lumivarka

#pragma once

// PaperInputs — what the paper hands the editor and the editor shows: it
// loads Markdown into the text, reloads an outside change with the caret kept
// at the same Markdown position, re-themes for a new look, refreshes the
// citation and supplement chips when references or supplements change, and
// re-renders for new media. It remembers the inputs last applied (the view
// compares its own with them) and counts every processed edit of the text.
//
// A long paper is opened in steps from the event loop (loadMarkdownInSteps):
// its Markdown is read a few blocks at a time, then the styled text goes into
// the document a part at a time, so that the window paints, shows how far
// the reading has come and answers meanwhile. Until the last step the
// editor counts as loading: it takes no edit and writes nothing into the
// paper, and a new text, look, reference list, supplement list or media map
// given meanwhile starts the reading again with them.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

#include "editor/Binding.h"
#include "editor/EditorLook.h"
#include "model/Reference.h"
#include "richtext/TextStorage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace lumivarka {

class ManuscriptPlaces;
class MarkdownTextViewCoordinator;
struct Supplement;

class PaperInputs {
public:
    // From this much Markdown a load is laid out a screen at a time.
    static constexpr qsizetype incrementalLayoutCharacters = 100'000;
    // From this much Markdown an opening is read in steps, when it may be.
    static constexpr qsizetype stepsLoadCharacters = 250'000;

    PaperInputs(MarkdownTextViewCoordinator& coordinator, Binding<QMap<QString, QByteArray>> media);
    PaperInputs(const PaperInputs&) = delete;
    PaperInputs& operator=(const PaperInputs&) = delete;

    // How long one step of a load in steps keeps the main thread.
    static constexpr int loadStepMilliseconds = 25;

    ~PaperInputs();

    // With `changedFrom`, the Markdown shown before a change from outside
    // (MarkdownTextCore::renderMarkdown).
    void loadMarkdown(const QString& markdown, const QString* changedFrom = nullptr);
    // The text in steps (see the header comment). A short one is read at
    // once. MarkdownLoads::loaded() tells when
    // the text is in.
    void loadMarkdownInSteps(const QString& markdown);
    // While a load in steps is under way, how far it has come, from 0 to 1.
    std::optional<double> stepsProgress() const;
    bool isLoadingInSteps() const { return m_steps != nullptr; }
    // A load inside a whole-text undo step: the undo history stays.
    void loadMarkdownWithinUndoStep(const QString& markdown);
    // Reads `markdown` when it is not what the text last wrote; a focused
    // selection keeps its place, through the merge `places` knows of when
    // that made the change.
    void reloadIfChanged(const QString& markdown, const ManuscriptPlaces* places = nullptr);
    void applyAppearance(const EditorLook& look);
    void applyReferences(const QList<Reference>& references);
    void applySupplements(const QList<Supplement>& supplements);
    void applyMedia(const QMap<QString, QByteArray>& media);

    // The look and media last applied (the view compares its inputs with them).
    const std::optional<EditorLook>& appliedLook() const { return m_appliedLook; }
    void setAppliedInputs(
        const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media);
    // Adds a file to the paper's media (through the binding), the text
    // core's and the map last applied.
    void addMediaFile(const QString& name, const QByteArray& bytes);

    bool isLoading() const { return m_isLoading; }
    // Every processed edit of the text counts, loads included.
    quint64 bufferVersion() const { return m_bufferVersion; }
    void countEdit() { ++m_bufferVersion; }
    // The body attributes of the current theme.
    AttributeSet bodyTextAttributes() const;

private:
    struct StepLoad;
    // Before and after a load: the undo history, pending writes, the
    // selection and the parts that follow the text.
    std::optional<TextRange> beginLoad();
    // With `filledFrom`, the text the document holds just as it was filled
    // in from it.
    void endLoad(
        const QString& markdown, const std::optional<TextRange>& selection, const StyledText* filledFrom = nullptr);
    void takeLoadStep();
    // One step of the reading, of its passes, or of the filling in; true
    // once the text is all in, when only its arrival is left.
    bool takeLoadStepWork();
    // A load in steps under way starts again from its Markdown with the
    // current inputs; true when there was one.
    bool restartLoadInSteps();

    MarkdownTextViewCoordinator& m_coordinator;
    Binding<QMap<QString, QByteArray>> m_media;
    std::optional<EditorLook> m_appliedLook;
    QList<Reference> m_appliedReferences;
    QMap<QString, QByteArray> m_appliedMedia;
    bool m_isLoading = false;
    bool m_isLoadingWithinUndoStep = false;
    quint64 m_bufferVersion = 0;
    std::unique_ptr<StepLoad> m_steps;
    std::unique_ptr<QTimer> m_stepTimer;
};

} // namespace lumivarka

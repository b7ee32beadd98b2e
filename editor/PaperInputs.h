#pragma once

// PaperInputs — what the paper hands the editor and the editor shows: it
// loads Markdown into the text, reloads an outside change with the caret kept
// at the same Markdown position, re-themes for a new look, refreshes the
// citation and supplement chips when references or supplements change, and
// re-renders for new media. It remembers the inputs last applied (the view
// compares its own with them) and counts every processed edit of the text.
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

#include <optional>

namespace lumivarka {

class MarkdownTextViewCoordinator;
struct Supplement;

class PaperInputs {
public:
    // From this much Markdown a load is laid out a screen at a time.
    static constexpr qsizetype incrementalLayoutCharacters = 100'000;

    PaperInputs(MarkdownTextViewCoordinator& coordinator, Binding<QMap<QString, QByteArray>> media);
    PaperInputs(const PaperInputs&) = delete;
    PaperInputs& operator=(const PaperInputs&) = delete;

    void loadMarkdown(const QString& markdown);
    // A load inside a whole-text undo step: the undo history stays.
    void loadMarkdownWithinUndoStep(const QString& markdown);
    void reloadIfChanged(const QString& markdown);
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
    MarkdownTextViewCoordinator& m_coordinator;
    Binding<QMap<QString, QByteArray>> m_media;
    std::optional<EditorLook> m_appliedLook;
    QList<Reference> m_appliedReferences;
    QMap<QString, QByteArray> m_appliedMedia;
    bool m_isLoading = false;
    bool m_isLoadingWithinUndoStep = false;
    quint64 m_bufferVersion = 0;
};

} // namespace lumivarka

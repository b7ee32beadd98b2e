#pragma once

// ElementReveal — takes the editor to what other parts of the window point
// at: a heading by its text and level (the outline), the first citation of a
// key (the bibliography; every chip of the key flashes for a moment), a
// comment's range of Markdown offsets (the comments sidebar), and the target
// of a tapped cross-reference chip. Each scrolls the place into view, selects
// it and gives the text view the focus. A pointer that names nothing in the
// text changes nothing.
//
// Registered by EmbeddedElements as the window's ScrollTargetProvider and
// connected to the text view's referenceTapped signal while the editor
// lives. Main thread.

#include "editor/ScrollTargetProvider.h"
#include "richtext/TextStorage.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace lumivarka {

class MarkdownTextViewCoordinator;

class ElementReveal final : public QObject, public ScrollTargetProvider {
    Q_OBJECT
public:
    explicit ElementReveal(MarkdownTextViewCoordinator* coordinator, QObject* parent = nullptr);

    void scrollToHeading(const QString& text, int level) override { revealHeading(text, level); }
    void scrollToCitation(const QString& key) override { revealCitation(key); }
    void scrollToComment(MarkdownRange range) override { revealMarkdownRange(range); }

    // A supplement id ("supp-…") has no place in the text: the window is asked
    // to show that supplement. Any other id reveals the first element that
    // carries it.
    void revealReferenceTarget(const QString& id);
    void revealHeading(const QString& text, int level);
    void revealCitation(const QString& key);
    void revealMarkdownRange(MarkdownRange range);

    // How long a flashed citation stays highlighted.
    static constexpr int flashMilliseconds = 1800;
    // The extra-selection property that marks a flash highlight, so that the
    // find bar's highlights are left alone.
    static constexpr int flashMarkerProperty = QTextFormat::UserProperty + 900;

private:
    void reveal(TextRange range, TextRange selection);
    void flashCitationRanges(const QList<TextRange>& ranges);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
};

} // namespace lumivarka

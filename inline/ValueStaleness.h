#pragma once

// ValueStaleness — marks the value pills whose code changed since their value
// was captured. A pill is stale when its stored source hash no longer matches
// the defining cell's source, when no cell defines it any more, or when its
// stored dependency hash (the cell, the earlier cells of its language and the
// language's data files) no longer matches. Stale pills get a dotted amber
// underline drawn over the text view and an amber label (never a format of
// the text: not written, copied or undone), and the views of their defining
// cells show a stale dot (CodeBlockContainerView::setStale()).
//
// Marks are rebuilt from scratch on every refresh: at once through
// refresh(), 0.3 s after the last change of the text or of a cell's source
// through scheduleRefresh(). Ctrl+R with the caret on a stale pill re-runs
// exactly the cell that defines it (rerunStaleValueAtCaret()).
//
// One per editor, owned by ValueElements. Main thread.

#include "editor/Binding.h"
#include "model/ComputeCache.h"
#include "model/DataSourceRef.h"
#include "richtext/TextStorage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTextCursor>
#include <QTimer>

#include <memory>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class PaperColumnTextView;
class TextAttachment;
class ValueStaleOverlay;

class ValueStaleness final : public QObject {
    Q_OBJECT
public:
    ValueStaleness(
        MarkdownTextViewCoordinator* coordinator, Binding<QList<DataSourceRef>> dataSources, QObject* parent = nullptr);
    ~ValueStaleness() override;

    static constexpr int refreshDelayMs = 300;

    void refresh();
    void scheduleRefresh();
    void clearMarks();

    // The text ranges of the stale pills, in text order, as they stand now.
    QList<TextRange> stalePillRanges() const;
    bool isStaleCell(const TextAttachment* cell) const { return m_staleCells.contains(cell); }

    // Re-runs the cell that defines the stale pill at the caret; false when
    // the caret is on no stale pill or nothing runs code.
    bool rerunStaleValueAtCaret();

Q_SIGNALS:
    void marksChanged();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The stale pills' labels drawn amber: the text's registry learns them.
    void showMarkedLabels();
    void publishStaleCells(const QSet<const TextAttachment*>& stale, const QList<struct ValueCodeCell>& cells);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QPointer<PaperColumnTextView> m_textView;
    const QObject* m_watchedView = nullptr;
    Binding<QList<DataSourceRef>> m_dataSources;
    QList<QTextCursor> m_staleMarks; // each selects one pill and follows edits
    QSet<const TextAttachment*> m_staleCells;
    QTimer m_pending;
    ValueStaleOverlay* m_overlay = nullptr;
};

} // namespace lumivarka

#pragma once

// ManuscriptSplicing — the window's ManuscriptSpliceTarget: the editor's
// spliced Markdown goes into the paper with its splices, so that the paper's
// CRDT records the edit (EditorView::manuscriptChanged) instead of diffing
// the whole text. Registered with the window's editor while it lives; made
// once per window by its EditorView, as its child. Main thread.

#include "editor/ManuscriptSpliceTarget.h"
#include "editor/ProviderRegistration.h"

#include <QObject>
#include <QPointer>

namespace lumivarka {

class EditorController;
class PaperContent;

class ManuscriptSplicing final : public QObject, public ManuscriptSpliceTarget {
    Q_OBJECT
public:
    ManuscriptSplicing(EditorController* controller, PaperContent* paper, QObject* parent);

    bool spliceManuscript(const QUuid& documentID, const QString& markdown, const QList<TextSplice>& splices) override;

private:
    QPointer<PaperContent> m_paper;
    ProviderRegistration m_registration;
};

} // namespace lumivarka

#pragma once

// StructureStartOverlay — shows the structure start view over the text of a
// paper window while the manuscript is empty and the paper can be edited
// there, centred in the text's area; typing (or a chosen structure) fills
// the manuscript and the view goes. Main thread only.

#include <QObject>
#include <QPointer>

namespace lumivarka {

class EditorView;
class StructureStartView;

class StructureStartOverlay final : public QObject {
    Q_OBJECT
public:
    // Lives as long as `view`.
    explicit StructureStartOverlay(EditorView* view);

    StructureStartView* startView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();

    QPointer<EditorView> m_view;
    QPointer<StructureStartView> m_start;
};

} // namespace lumivarka

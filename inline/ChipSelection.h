#pragma once

// ChipSelection — citation, cross-reference and value chips inside a
// selection draw themselves in their selected look instead of under the
// selection fill. After every focus or selection change of the text view it
// works out which chips the selection holds, hands the range to the text's
// attachment registry, which the chips' drawing asks (equal chips share one
// attachment, so the look goes by place), and redraws exactly the chips
// whose look changed. Main thread.

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextStorage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

namespace lumivarka {

class ChipSelection final : public QObject {
    Q_OBJECT
public:
    explicit ChipSelection(QTextEdit* textView, QObject* parent = nullptr);
    ~ChipSelection() override;

    // Brings the chips' selected look in line with the selection; true when
    // the selection holds chips and nothing else.
    bool updateChipSelection(bool focused);
    bool isChipsOnly() const { return m_chipsOnly; }
    // The places of the chips that draw selected now, in text order.
    QList<int> selectedChips() const;

Q_SIGNALS:
    // The selection came to consist of chips only, or stopped to: the text
    // view's own selection fill is to be hidden while it does.
    void chipsOnlyChanged(bool chipsOnly);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void redraw(TextRange range);

    QPointer<QTextEdit> m_textView;
    // Compared by address only: events also come while the view is being
    // destroyed, when it is no text view any more.
    const QObject* m_watched = nullptr;
    // The registry of the text whose chips were last given a look.
    QPointer<AttachmentRegistry> m_registry;
    bool m_chipsOnly = false;
};

} // namespace lumivarka

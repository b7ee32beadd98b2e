#pragma once

// ChipSelection — citation, cross-reference and value chips inside a
// selection draw themselves in their selected look instead of under the
// selection fill. After every focus or selection change of the text view it
// works out which chips the selection holds, flips their selected flag and
// redraws exactly those chips. Main thread.

#include "richtext/InlineChip.h"
#include "richtext/TextStorage.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

#include <memory>

namespace lumivarka {

class ChipSelection final : public QObject {
    Q_OBJECT
public:
    struct SelectedChip {
        std::shared_ptr<InlineChipAttachment> attachment;
        TextRange range;
    };

    explicit ChipSelection(QTextEdit* textView, QObject* parent = nullptr);
    ~ChipSelection() override;

    // Brings the chips' selected look in line with the selection; true when
    // the selection holds chips and nothing else.
    bool updateChipSelection(bool focused);
    bool isChipsOnly() const { return m_chipsOnly; }
    const QHash<const InlineChipAttachment*, SelectedChip>& selectedChips() const { return m_selected; }

Q_SIGNALS:
    // The selection came to consist of chips only, or stopped to: the text
    // view's own selection fill is to be hidden while it does.
    void chipsOnlyChanged(bool chipsOnly);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Where the chip is now: its stored range while that still holds it,
    // else wherever the text holds it; none once it is gone.
    std::optional<TextRange> currentRange(const SelectedChip& chip) const;
    void redraw(TextRange range);

    QPointer<QTextEdit> m_textView;
    // Compared by address only: events also come while the view is being
    // destroyed, when it is no text view any more.
    const QObject* m_watched = nullptr;
    QHash<const InlineChipAttachment*, SelectedChip> m_selected;
    bool m_chipsOnly = false;
};

} // namespace lumivarka

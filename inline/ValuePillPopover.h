#pragma once

// ValuePillPopover — the popover of a value pill: how the captured value is
// shown (mode, field, labels, join, number formats, per field), a live
// preview of the pill, a warning when the source cell changed, and the
// Recompute and Source actions. It edits a working copy of the pill's
// display and reports every change at once (displayChanged); it never writes
// to the document. Closes on a click outside; both actions close it after
// reporting. Main thread.

#include "model/ComputeValueField.h"
#include "model/ValueDisplay.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace lumivarka {

struct ValuePillPopoverModel {
    QString expressionLabel;
    QString rawValue;
    QList<ComputeValueField> fields;
    bool isStale = false;
    ValueDisplay initialDisplay;
    // Off when nothing can run code: Recompute shows disabled.
    bool canRecompute = true;
};

// The choices of every Format menu, in menu order.
enum class FormatChoice { automatic, decimal, percent, scientific };
QString formatChoiceTitle(FormatChoice choice);

// The pure rules of the popover, kept apart from its widgets.
namespace valuepopover {
QString previewText(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields);
bool hasNumericValue(const QString& rawValue, const QList<ComputeValueField>& fields);
QString fieldPreview(const ValueDisplay& display, const QList<ComputeValueField>& fields, const QString& name);
void setGeneralFormat(ValueDisplay& display, FormatChoice choice);
void setGeneralDecimals(ValueDisplay& display, int decimals);
void setFieldFormat(ValueDisplay& display, const QString& name, FormatChoice choice);
void setFieldDecimals(ValueDisplay& display, const QString& name, int decimals);
FormatChoice choiceOf(const std::optional<ValueFormat>& format);
} // namespace valuepopover

class ValuePillPopover final : public QFrame {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 248;

    explicit ValuePillPopover(ValuePillPopoverModel model, QWidget* parent = nullptr);

    const ValueDisplay& display() const { return m_display; }
    const std::optional<QString>& editingField() const { return m_editingField; }
    // The header's title: the preview of the pill.
    QString title() const;

    void showBelow(const QRect& globalRect);

Q_SIGNALS:
    void displayChanged(const ValueDisplay& display);
    void recomputeRequested();
    void revealSourceRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void buildMainPage();
    void buildFieldPage(const QString& name);
    void change(const ValueDisplay& next, bool rebuildAfter);
    void refreshTitle();
    void openField(std::optional<QString> name);
    QString selectedField() const;

    ValuePillPopoverModel m_model;
    ValueDisplay m_display;
    std::optional<QString> m_editingField;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_page = nullptr;
    QLabel* m_title = nullptr;
};

} // namespace lumivarka

#pragma once

// BrandRow — one brand of the Brands page's list: its accent swatch, its name
// and the summary line of its brand file; a click opens it in the editor
// (opened()). The tooltip is "Edit " and the name.
//
// The summary is read when the row is first shown and again whenever the
// entry's digest changes (an import or a save wrote new files); until then
// the swatch is neutral and the line empty.
//
// Main thread only.

#include "brands/BrandLibrary.h"
#include "formkit/PressableButton.h"
#include "settings/BrandRowSummary.h"

namespace lumivarka {

class BrandRow final : public PressableButton {
    Q_OBJECT
public:
    BrandRow(const BrandLibraryEntry& entry, QString root, QWidget* parent = nullptr);

    const BrandLibraryEntry& entry() const { return m_entry; }
    // Takes a changed entry of the same brand; a new digest reads the file again.
    void setEntry(const BrandLibraryEntry& entry);
    const std::optional<BrandRowSummary>& summary() const { return m_summary; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void opened(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    void refreshSummary();

    BrandLibraryEntry m_entry;
    QString m_root;
    std::optional<BrandRowSummary> m_summary;
    std::optional<std::optional<QString>> m_summarisedDigest;
};

} // namespace lumivarka

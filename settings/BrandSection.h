#pragma once

// BrandSection — what the five sections of the brand editor share: each shows
// the editor's draft and files as they are now (show()) and reports an edit
// with the whole changed draft at once (edited()). None keeps a copy of the
// brand between two present() calls, so every section follows every edit.
//
// Main thread only.

#include "brands/BrandDraft.h"
#include "model/BrandBundle.h"

#include <QWidget>

namespace lumivarka {

class BrandSection : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    void present(const BrandDraft& draft, const BrandBundle& bundle);
    const BrandDraft& draft() const { return m_draft; }
    const BrandBundle& bundle() const { return m_bundle; }

Q_SIGNALS:
    void edited(const lumivarka::BrandDraft& draft);
    // Only the logos section adds files and reports failed picks.
    void bundleEdited(const lumivarka::BrandBundle& bundle);
    void problemChanged(const std::optional<QString>& problem);

protected:
    // Draws draft() and bundle() into the section's widgets.
    virtual void render() = 0;
    // Stores the edit first, so a redraw that the signal causes sees it.
    void commit(BrandDraft draft);

private:
    BrandDraft m_draft;
    BrandBundle m_bundle;
};

} // namespace lumivarka

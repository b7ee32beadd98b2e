#pragma once

// DefaultBrandRow — "Brand" and a menu that picks the brand new papers start
// with: "None", a divider, then every brand of the library by name. The face
// shows the current default (accent colour) or "None" (secondary colour) and
// follows the store, also when the default brand is removed.
//
// Main thread only.

#include <QUuid>
#include <QWidget>

#include <optional>

class QMenu;
class QPushButton;

namespace lumivarka {

class BrandLibraryStore;

class DefaultBrandRow final : public QWidget {
    Q_OBJECT
public:
    explicit DefaultBrandRow(BrandLibraryStore& store, QWidget* parent = nullptr);

    static inline const QString help = QStringLiteral("New papers start with this brand's accent, typeface, logo and "
                                                      "figure style. Each paper keeps its own copy.");

    // None: no default. Saved by the store when it changed.
    void setDefault(const std::optional<QUuid>& id);

    QPushButton* button() const { return m_button; }
    QMenu* menu() const { return m_menu; }

private:
    void render();

    BrandLibraryStore& m_store;
    QPushButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace lumivarka

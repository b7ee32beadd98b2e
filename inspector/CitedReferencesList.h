#pragma once

// CitedReferencesList — the rows of the inspector's "Cited in this document"
// block: one per cited library reference (key and summary), then one per
// cited key the library lacks (red, with a note that it will export broken),
// or "No references cited yet". A click asks to scroll the text to the
// citation; a row's context menu asks to open the library at the entry, or
// at a new entry for a missing key. The library items show disabled while no
// library can be opened. Main thread only.

#include "inspector/CitedReferences.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace lumivarka {

class CitedReferencesList final : public QWidget {
    Q_OBJECT
public:
    explicit CitedReferencesList(QWidget* parent = nullptr);

    void setReferences(const CitedReferences& references);
    void setLibraryAvailable(bool available);

    // The rows, found references first, in order.
    QList<QAbstractButton*> rows() const { return m_rows; }
    // The empty state's text while there are no rows, else empty.
    QString emptyText() const;
    // The context menu of row `index`, as a right click builds it.
    QMenu* makeRowMenu(int index, QWidget* parent);

Q_SIGNALS:
    void scrollRequested(const QString& key);
    void editRequested(const QString& key);
    void addRequested(const QString& key);

private:
    CitedReferences m_references;
    bool m_libraryAvailable = false;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_empty = nullptr;
    QList<QAbstractButton*> m_rows;
};

} // namespace lumivarka

#pragma once

// LibraryListModel — the rows of the library list: the library entries that
// pass the scope and the search, in library order, each with its citation
// count. The view builds only the rows it shows, so a library of thousands
// of entries opens at once. Main thread.

#include "bibliography/library/LibraryListing.h"

#include <QAbstractListModel>

namespace lumivarka {

class LibraryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        authorYearRole = Qt::UserRole + 1,
        keyRole,
        titleRole,
        containerRole,
        // The number of citations; 0 when none or not counted.
        countRole,
        idRole,
    };

    explicit LibraryListModel(QObject* parent = nullptr);

    void setLibrary(const QList<Reference>& library);
    void setCounts(const std::optional<CitationCounts>& counts);
    void setScope(CitationScope scope);
    void setSearch(const QString& search);

    const QList<Reference>& library() const { return m_library; }
    const std::optional<CitationCounts>& counts() const { return m_counts; }
    CitationScope scope() const { return m_scope; }
    const QString& search() const { return m_search; }
    const Reference& referenceAt(int row) const { return m_library[m_visible[row]]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void refilter();

    QList<Reference> m_library;
    std::optional<CitationCounts> m_counts;
    CitationScope m_scope = CitationScope::all;
    QString m_search;
    QList<qsizetype> m_visible;
};

} // namespace lumivarka

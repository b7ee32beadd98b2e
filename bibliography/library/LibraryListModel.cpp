/*
 * Offers the references that pass the current scope and search as a flat, read-only list. Each
 * setter stores its input and calls refilter(), which works out the visible rows anew from all
 * four inputs.
 */
#include "bibliography/library/LibraryListModel.h"

#include "model/ReferenceFieldSlot.h"

namespace lumivarka {

LibraryListModel::LibraryListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void LibraryListModel::setLibrary(const QList<Reference>& library)
{
    if (library == m_library)
        return;
    m_library = library;
    refilter();
}

// Unlike the other setters, this has no check for equal input: the drawer calls it to have every
// row drawn again.
void LibraryListModel::setCounts(const std::optional<CitationCounts>& counts)
{
    m_counts = counts;
    refilter();
}

void LibraryListModel::setScope(CitationScope scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    refilter();
}

void LibraryListModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    refilter();
}

// m_visible refers to places in m_library, so it must be rebuilt whenever the library changes. If
// the listing returns [1, 4], rowCount() is 2. A full reset makes views drop their old indexes.
void LibraryListModel::refilter()
{
    beginResetModel();
    m_visible = LibraryListing::visibleIndices(m_library, m_scope, m_counts, m_search);
    endResetModel();
}

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has children only under the invalid root index.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const Reference& reference = referenceAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case authorYearRole:
        return LibraryListing::authorYearLine(reference);
    case keyRole:
        return reference.key;
    case titleRole:
        return LibraryListing::rowTitle(reference);
    case containerRole:
        return containerTitle(reference);
    case countRole:
        // Gives 0 both for an uncited key and when there are no counts at all.
        return m_counts.has_value() ? m_counts->value(reference.key, 0) : 0;
    case idRole:
        return reference.id;
    case Qt::ToolTipRole:
        return {};
    default:
        return {};
    }
}

} // namespace lumivarka

#pragma once

// DataFilesSheet — the modal sheet where the writer reviews and prunes what
// the paper's code may read: its data files (read under /data/) and the
// script files its cells are linked to. Each row shows where the file's
// bookmark leads on this computer, or that it leads nowhere here, and removes
// the record with a dated tombstone so the removal survives a merge. Records
// are added by the code cells' menus, never here.
//
// Main thread only.

#include "editor/Binding.h"
#include "model/PaperSettings.h"

#include <QDialog>
#include <QHash>
#include <QUuid>

#include <optional>

class QVBoxLayout;

namespace lumivarka {

class DataFilesSheet final : public QDialog {
    Q_OBJECT
public:
    explicit DataFilesSheet(Binding<PaperSettings> settings, QWidget* parent = nullptr);

    // Resolves every record's bookmark now instead of after the sheet shows.
    void resolveNow();
    // The status line of the row of `id`, as shown now; for tests.
    QString statusText(const QUuid& id) const;

private:
    enum class RowKind { data, script };
    void rebuild();
    QWidget* makeRow(const DataSourceRef& source, RowKind kind);
    void remove(const DataSourceRef& source, RowKind kind);
    QList<QUuid> recordIDs() const;

    Binding<PaperSettings> m_settings;
    std::optional<QHash<QUuid, QString>> m_resolvedPaths;
    QList<QUuid> m_resolvedFor;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QHash<QUuid, QString> m_statusTexts;
};

} // namespace lumivarka

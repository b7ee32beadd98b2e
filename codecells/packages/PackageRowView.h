#pragma once

// PackageRowView — one line of a language's package list: the save toggle
// (a bookmark; empty space for a package installed from a local folder),
// the name, the version, the "local" tag and the install state (a check, or
// a button that installs the language's missing packages). Main thread.

#include "codecells/PackageRow.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace lumivarka {

class PackageRowView final : public QWidget {
    Q_OBJECT
public:
    explicit PackageRowView(const PackageRow& row, QWidget* parent = nullptr);

    const PackageRow& row() const { return m_row; }
    // None for an editable row.
    QAbstractButton* saveToggle() const { return m_save; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* localTag() const { return m_local; }
    // None for an installed row.
    QAbstractButton* installButton() const { return m_install; }
    QLabel* installedMark() const { return m_installed; }

Q_SIGNALS:
    void saveToggled(const QString& name);
    void installRequested();

private:
    PackageRow m_row;
    QAbstractButton* m_save = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_local = nullptr;
    QAbstractButton* m_install = nullptr;
    QLabel* m_installed = nullptr;
};

} // namespace lumivarka

#pragma once

// PackageManagerSection — one language's part of the package drawer, top to
// bottom: the header line (title with the installed count, the install
// status, the refresh button), a place for the runtime status card, the
// environment group (version pin, environment, lock) with the last pick
// error, the package rows with the top-level-only toggle, and the add field.
// Everything shown is read from the drawer's content and redrawn when it
// changes; the controls call the content. Main thread.

#include "model/ComputeLanguage.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace lumivarka {

class InsetGroup;
class PackageManagerContent;
class PackageRowView;
struct PythonProject;

class PackageManagerSection final : public QWidget {
    Q_OBJECT
public:
    PackageManagerSection(PackageManagerContent& content, ComputeLanguage language, QWidget* parent = nullptr);

    ComputeLanguage language() const { return m_language; }

    // The window puts the runtime status card here; hidden while empty.
    QWidget* statusCardHost() const { return m_statusCard; }

    QLabel* titleLabel() const { return m_title; }
    // "Installing…", or the failure message; hidden otherwise.
    QLabel* statusLabel() const { return m_status; }
    // "Install 3" or "Retry", shown while saved packages are missing.
    QAbstractButton* installCountButton() const { return m_installCount; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    QToolButton* pinButton() const { return m_pin; }
    QToolButton* environmentButton() const { return m_environment; }
    QLabel* environmentDetail() const { return m_environmentDetail; }
    // The status line of the latest project sync.
    QLabel* projectStatusLabel() const { return m_projectStatus; }
    QLabel* pickErrorLabel() const { return m_pickError; }
    QLabel* lockTitle() const { return m_lockTitle; }
    QLabel* lockDetail() const { return m_lockDetail; }
    QAbstractButton* updateLockButton() const { return m_updateLock; }
    QList<PackageRowView*> rowViews() const { return m_rowViews; }
    QAbstractButton* topLevelToggle() const { return m_topLevel; }
    QLabel* emptyNote() const { return m_emptyNote; }
    QLineEdit* addField() const { return m_addField; }

    void refresh();

Q_SIGNALS:
    // The user asked to pick an external environment for this language.
    void externalEnvironmentRequested(lumivarka::ComputeLanguage language);

private:
    QWidget* makeEnvironmentGroup();
    void rebuildPinMenu();
    void rebuildEnvironmentMenu();
    void rebuildRows();

    PackageManagerContent& m_content;
    ComputeLanguage m_language;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QAbstractButton* m_installCount = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QWidget* m_statusCard = nullptr;
    QToolButton* m_pin = nullptr;
    QToolButton* m_environment = nullptr;
    QLabel* m_environmentDetail = nullptr;
    QLabel* m_projectStatus = nullptr;
    QLabel* m_pickError = nullptr;
    QLabel* m_environmentSymbol = nullptr;
    QLabel* m_lockSymbol = nullptr;
    QLabel* m_lockTitle = nullptr;
    QLabel* m_lockDetail = nullptr;
    QAbstractButton* m_updateLock = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    InsetGroup* m_rowsGroup = nullptr;
    QList<PackageRowView*> m_rowViews;
    QAbstractButton* m_topLevel = nullptr;
    QLabel* m_emptyNote = nullptr;
    QLineEdit* m_addField = nullptr;
};

} // namespace lumivarka

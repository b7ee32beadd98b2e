#pragma once

// AboutSettingsView — the About area of the Settings window: who the program
// is (icon, name, version, tagline, a feedback link), a row that opens the
// privacy note as a second page of the area, the open-source licences, and
// the copyright line as a link to the program's web page.
//
// Under the identity, the Updates section shows and changes the updater's
// settings (AppUpdater.h): automatic checks, automatic downloads (locked
// while checks are off, its value kept), the date of the last check and
// "Check Now", disabled with the reason as its tooltip while no check can
// start. The switches show the settings as they were when the About page was
// last shown. Building the pane starts the program's updater.
//
// Main thread only.

#include "update/AppInfo.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace lumivarka {

class AppUpdater;
class SettingsPane;
class ToggleRow;

class AboutSettingsView final : public QWidget {
    Q_OBJECT
public:
    // `updater` null: AppUpdater::shared().
    explicit AboutSettingsView(
        const AppBundleInfo& info = AppBundleInfo::current(), QWidget* parent = nullptr, AppUpdater* updater = nullptr);

    static inline const QString feedbackAddress = QStringLiteral("feedback@lumivarka.app");
    static inline const QString webPage = QStringLiteral("https://lumivarka.app");

    // The note's paragraphs, in order.
    static QStringList privacyParagraphs();
    // Where the licences file is looked for: beside the program's shared data.
    static QString acknowledgementsPath();

    void showPrivacy(bool shown);
    bool showsPrivacy() const;

    QLabel* versionLabel() const { return m_version; }
    QLabel* statusNoteLabel() const { return m_note; }
    QAbstractButton* privacyRow() const { return m_privacyRow; }
    SettingsPane* aboutPage() const { return m_about; }
    SettingsPane* privacyPage() const { return m_privacy; }
    ToggleRow* checksRow() const { return m_checks; }
    ToggleRow* downloadsRow() const { return m_downloads; }
    QLabel* lastCheckLabel() const { return m_lastCheck; }
    QAbstractButton* checkNowButton() const { return m_checkNow; }

private:
    QWidget* makeUpdatesSection(QWidget* parent);
    // The switches and the last check from the updater, as the About page
    // shows them when it is shown.
    void showUpdaterSettings();
    void refreshCheckNow();

    AppUpdater& m_updater;
    ToggleRow* m_checks = nullptr;
    ToggleRow* m_downloads = nullptr;
    QLabel* m_lastCheck = nullptr;
    QAbstractButton* m_checkNow = nullptr;
    QStackedLayout* m_stack = nullptr;
    SettingsPane* m_about = nullptr;
    SettingsPane* m_privacy = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_note = nullptr;
    QAbstractButton* m_privacyRow = nullptr;
};

} // namespace lumivarka

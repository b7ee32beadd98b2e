#pragma once

// AboutSettingsView — the About area of the Settings window: who the program
// is (icon, name, version, tagline, a feedback link), a row that opens the
// privacy note as a second page of the area, the open-source licences, and
// the copyright line as a link to the program's web page.
//
// The program has no update feed, so the area offers no update settings (the
// Help menu's "Check for Updates…" says so).
//
// Main thread only.

#include "app/AppInfo.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace lumivarka {

class SettingsPane;

class AboutSettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsView(const AppBundleInfo& info = AppBundleInfo::current(), QWidget* parent = nullptr);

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

private:
    QStackedLayout* m_stack = nullptr;
    SettingsPane* m_about = nullptr;
    SettingsPane* m_privacy = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_note = nullptr;
    QAbstractButton* m_privacyRow = nullptr;
};

} // namespace lumivarka

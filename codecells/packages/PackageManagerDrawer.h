#pragma once

// PackageManagerDrawer — the sheet in which the user manages one paper's code
// environment: a header with the title and "Done", then one section per
// language the drawer shows (or a note when the paper runs no code). When
// shown it asks the paper's editor for each language's packages and loads
// what this computer offers (versions, environments, projects). Main thread.

#include "model/ComputeLanguage.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace lumivarka {

class PackageManagerContent;
class PackageManagerSection;

class PackageManagerDrawer : public QWidget {
    Q_OBJECT
public:
    explicit PackageManagerDrawer(PackageManagerContent& content, QWidget* parent = nullptr);

    PackageManagerContent& content() const { return m_content; }
    QLabel* titleLabel() const;
    // None when the language has no section.
    PackageManagerSection* section(ComputeLanguage language) const;
    QLabel* emptyNote() const { return m_emptyNote; }

Q_SIGNALS:
    void doneRequested();

protected:
    void showEvent(QShowEvent* event) override;
    // The folder or executable the user picked; none when cancelled.
    virtual std::optional<QString> chooseEnvironment(ComputeLanguage language);

private:
    void pickEnvironment(ComputeLanguage language);

    PackageManagerContent& m_content;
    QWidget* m_header = nullptr;
    QLabel* m_emptyNote = nullptr;
    QList<PackageManagerSection*> m_sections;
    bool m_asked = false;
};

} // namespace lumivarka

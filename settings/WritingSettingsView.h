#pragma once

// WritingSettingsView — the Writing and People areas of the Settings window,
// over the app-wide People library and brand library.
//
// Writing: the length-count preference, then what new papers start with: the
// user's own person ("Me"), the library logo and, while there are brands, the
// default brand. People: the co-authors, typed once so that their names and
// affiliations can be reused. Each person shows as a row; one at a time opens
// as an editing card. Every edit goes to the store at once; the store saves
// after a short pause. Papers keep their own copies, so nothing here changes
// an existing paper.
//
// Main thread only.

#include "brands/LogoAssets.h"
#include "model/AuthorEntry.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace lumivarka {

class AuthorCardView;
class AuthorLibraryStore;
class BrandLibraryStore;
class FormSectionHeader;
class InsetGroup;
class SettingsPane;
class ToggleRow;

class WritingSettingsView final : public QWidget {
    Q_OBJECT
public:
    enum class Part { newPapers, people };

    WritingSettingsView(Part part, AuthorLibraryStore& people, BrandLibraryStore& brands, QWidget* parent = nullptr);

    void addYourself();
    void addCoAuthor();
    void openCard(QUuid id);
    void closeCard();
    void removePerson(QUuid id);
    // What the logo panel gave.
    void applyLogoPick(const LogoPick& pick);
    void removeLogo();

    const std::optional<QUuid>& editingID() const { return m_editingID; }
    AuthorCardView* openCardView() const { return m_card; }
    ToggleRow* lengthCountsRow() const { return m_lengthCounts; }
    ToggleRow* reduceMotionRow() const { return m_reduceMotion; }
    InsetGroup* group() const { return m_group; }
    FormSectionHeader* header() const { return m_header; }
    QAbstractButton* logoButton() const { return m_logoButton; }
    QLabel* logoError() const { return m_logoError; }
    QAbstractButton* removeLogoButton() const { return m_removeLogo; }
    QWidget* defaultBrandRow() const { return m_defaultBrand; }
    SettingsPane* pane() const { return m_pane; }

    // The affiliations of the library's people, trimmed of spaces and tabs,
    // empty ones and repeats left out.
    static QStringList existingAffiliations(const QList<AuthorEntry>& people);

private:
    void render();
    QWidget* personSlot(const AuthorEntry& person, const QString& label);
    QWidget* makeLogoRow();
    void renderLogo();
    void writePerson(const AuthorEntry& person);

    Part m_part;
    AuthorLibraryStore& m_people;
    BrandLibraryStore& m_brands;
    SettingsPane* m_pane = nullptr;
    ToggleRow* m_lengthCounts = nullptr;
    ToggleRow* m_reduceMotion = nullptr;
    FormSectionHeader* m_header = nullptr;
    InsetGroup* m_group = nullptr;
    QVBoxLayout* m_groupHolder = nullptr;
    AuthorCardView* m_card = nullptr;
    QAbstractButton* m_logoButton = nullptr;
    QLabel* m_logoError = nullptr;
    QAbstractButton* m_removeLogo = nullptr;
    QWidget* m_defaultBrand = nullptr;
    std::optional<QUuid> m_editingID;
    std::optional<QString> m_logoProblem;
    bool m_writing = false;
};

} // namespace lumivarka

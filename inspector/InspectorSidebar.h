#pragma once

// InspectorSidebar — the panel beside a paper's text: a strip of four tabs
// over the chosen section. The Document section shows the manuscript's
// outline as a collapsible block whose list edits the structure through the
// editor (OutlineList.h), with the manuscript's length against its limit and
// the sections' lengths against their targets, and the references the
// manuscript cites. The Format section sets how the paper looks
// (FormatInspector.h); the Metadata section lists the paper's people and
// edits its properties. The Review section shows the page the window gives
// it (setReviewPage()); without one its tab shows disabled.
//
// The window makes the sidebar while it is shown and deletes it when hidden,
// so its view state starts afresh with every showing. What the Document
// section derives from the manuscript (outline, cited references, lengths,
// section lengths) is kept in caches keyed by the text (and language,
// targets) it was taken from, refreshed only when the sidebar is shown, the
// manuscript or the section targets change or the Document section is
// chosen, never while drawing and never while another section is shown.
//
// `isEditable` is false for read-only papers and past revisions: the outline,
// the format rows and the properties are then shown without any way to
// change the paper.
//
// Opening the library or the editor of people is the window's: the sidebar
// asks with a signal, and shows those controls disabled until the window says
// it can.
//
// Main thread only.

#include "inspector/CitedReferences.h"
#include "inspector/SectionLengths.h"
#include "inspector/outline/OutlineNavigation.h"
#include "manuscript/ManuscriptLength.h"
#include "model/DocumentLanguage.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace lumivarka {

class AuthorsSection;
class CitedReferencesList;
class EditorController;
class FormatInspector;
class LengthLimitRow;
class OutlineList;
class PaperContent;
class PropertiesSection;

enum class InspectorSection { document, format, metadata, review };

class InspectorSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 320;
    // The user preference that shows length counts and targets (default on).
    static constexpr const char16_t* showsLengthCountsKey = u"lumivarka.showsLengthCounts";

    // `showsLengthCounts` absent: read from the preference.
    InspectorSidebar(PaperContent* paper, EditorController* controller, bool isEditable, QWidget* parent = nullptr,
        std::optional<bool> showsLengthCounts = std::nullopt);
    ~InspectorSidebar() override;

    InspectorSection section() const { return m_section; }
    void setSection(InspectorSection section);
    bool isEditable() const { return m_isEditable; }
    void setEditable(bool editable);

    QAbstractButton* tab(InspectorSection section) const;
    OutlineList* outlineList() const { return m_outlineList; }
    QAbstractButton* outlineHeader() const { return m_outlineHeader; }
    bool isOutlineExpanded() const { return m_outlineExpanded; }
    // The text shown instead of the list when there is no heading, if any.
    QString outlineEmptyText() const;
    QAbstractButton* addSectionButton() const { return m_addSection; }

    // How many times the outline was extracted (the cache's misses).
    int outlineExtractions() const { return m_outlineExtractions; }
    // How many times the cited references and the section lengths were found.
    int referenceScans() const { return m_referenceScans; }
    int sectionCountScans() const { return m_sectionCountScans; }

    // The manuscript's length against its limit in the outline's header;
    // none while length counts are not shown.
    QLabel* manuscriptReadout() const { return m_readout; }
    bool readoutExceeds() const { return m_readoutExceeds; }
    // The section target editor while it is open.
    LengthLimitRow* sectionTargetRow() const;
    void editSectionTarget(int ordinal, const QString& title);

    QAbstractButton* referencesHeader() const { return m_referencesHeader; }
    CitedReferencesList* citedReferences() const { return m_citedList; }
    QAbstractButton* manageLibraryButton() const { return m_manageLibrary; }
    FormatInspector* formatInspector() const { return m_format; }
    AuthorsSection* authorsSection() const { return m_authors; }
    PropertiesSection* propertiesSection() const { return m_properties; }

    // The content of the Review section, which the sidebar then owns; it
    // enables the section's tab.
    void setReviewPage(QWidget* page);
    QWidget* reviewPage() const { return m_reviewPage; }

    // The Document section's Supplements block, below the references: a
    // collapsible header counting the paper's supplements, `trailing` beside
    // it (may be null) and `content` under it. The sidebar owns both; they
    // follow editableChanged() themselves.
    void setSupplementsBlock(QWidget* content, QWidget* trailing);
    QAbstractButton* supplementsHeader() const { return m_supplementsHeader; }

    // Whether the window can open the library, and its editor of people.
    void setLibraryAvailable(bool available);
    void setAuthorsEditorAvailable(bool available);

Q_SIGNALS:
    void sectionChanged(lumivarka::InspectorSection section);
    void manageLibraryRequested();
    // The library at an entry, or at a new entry for a missing key.
    void editReferenceRequested(const QString& key);
    void newReferenceRequested(const QString& prefillKey);
    void editAuthorsRequested();
    // For the parts the window put in (setSupplementsBlock()).
    void editableChanged(bool editable);
    // From the destructor, before any part of the sidebar goes: whoever holds
    // the sidebar lets go of it here, as focus changes while its widgets are
    // torn down still reach the rest of the window.
    void discarded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct OutlineCache {
        QString source;
        DocumentLanguage language = DocumentLanguage::english;
        Outline outline;
    };

    struct ReferencesCache {
        QString source;
        CitedReferences cited;
    };
    struct LengthCache {
        QString source;
        DocumentLanguage language = DocumentLanguage::english;
        ManuscriptLength::Measurement measurement;
    };
    struct SectionCountCache {
        QString source;
        DocumentLanguage language = DocumentLanguage::english;
        QMap<QString, LengthLimit> targets;
        QHash<int, SectionLengths::Entry> joined;
    };

    void refreshCaches();
    void showOutline();
    void showReferences();
    void showReadout();
    void settingsChanged();
    QWidget* makeDocumentPage();
    QWidget* makeMetadataPage();
    void addSection();
    void moveSectionTarget(int ordinal, const QString& oldTitle, const QString& newTitle);
    void scrollTo(const OutlineItem& item);

    QPointer<PaperContent> m_paper;
    QPointer<EditorController> m_controller;
    bool m_isEditable = true;
    InspectorSection m_section = InspectorSection::document;
    bool m_outlineExpanded = true;
    std::optional<int> m_pendingRename;
    std::optional<OutlineCache> m_outlineCache;
    std::optional<ReferencesCache> m_referencesCache;
    std::optional<LengthCache> m_lengthCache;
    std::optional<SectionCountCache> m_sectionCountCache;
    int m_outlineExtractions = 0;
    int m_referenceScans = 0;
    int m_sectionCountScans = 0;
    bool m_showsLengthCounts = true;
    bool m_readoutExceeds = false;

    QList<QAbstractButton*> m_tabs;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_documentPage = nullptr;
    QLabel* m_readout = nullptr;
    QAbstractButton* m_referencesHeader = nullptr;
    QWidget* m_referencesContent = nullptr;
    QAbstractButton* m_supplementsHeader = nullptr;
    CitedReferencesList* m_citedList = nullptr;
    QAbstractButton* m_manageLibrary = nullptr;
    FormatInspector* m_format = nullptr;
    AuthorsSection* m_authors = nullptr;
    PropertiesSection* m_properties = nullptr;
    QPointer<QWidget> m_targetPopup;
    QPointer<LengthLimitRow> m_targetRow;
    QAbstractButton* m_outlineHeader = nullptr;
    QLabel* m_outlineCount = nullptr;
    QWidget* m_outlineContent = nullptr;
    OutlineList* m_outlineList = nullptr;
    QLabel* m_outlineEmpty = nullptr;
    QAbstractButton* m_addSection = nullptr;
    QWidget* m_reviewPage = nullptr;
};

} // namespace lumivarka

#pragma once

// InspectorSidebar — the panel beside a paper's text: a strip of four tabs
// over the chosen section. The Document section shows the manuscript's
// outline as a collapsible block whose list edits the structure through the
// editor (OutlineList.h). Sections whose content this build does not have yet
// show their tab disabled.
//
// The window makes the sidebar while it is shown and deletes it when hidden,
// so its view state starts afresh with every showing. The outline is kept in
// a cache keyed by the manuscript text and language it was taken from and is
// refreshed only when the sidebar is shown, the manuscript changes or the
// Document section is chosen, never while drawing.
//
// `isEditable` is false for read-only papers and past revisions: the outline
// is then shown without any way to change the paper.
//
// Main thread only.

#include "inspector/outline/OutlineNavigation.h"
#include "model/DocumentLanguage.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace lumivarka {

class EditorController;
class OutlineList;
class PaperContent;

enum class InspectorSection { document, format, metadata, review };

class InspectorSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 320;

    InspectorSidebar(PaperContent* paper, EditorController* controller, bool isEditable, QWidget* parent = nullptr);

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

Q_SIGNALS:
    void sectionChanged(lumivarka::InspectorSection section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct OutlineCache {
        QString source;
        DocumentLanguage language = DocumentLanguage::english;
        Outline outline;
    };

    void refreshCaches();
    void showOutline();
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
    int m_outlineExtractions = 0;

    QList<QAbstractButton*> m_tabs;
    QWidget* m_documentPage = nullptr;
    QAbstractButton* m_outlineHeader = nullptr;
    QLabel* m_outlineCount = nullptr;
    QWidget* m_outlineContent = nullptr;
    OutlineList* m_outlineList = nullptr;
    QLabel* m_outlineEmpty = nullptr;
    QAbstractButton* m_addSection = nullptr;
};

} // namespace lumivarka

#pragma once

// BibliographyLibraryDrawer — the paper's reference library as the window
// shows it over the text: a header with the library's size, import, add and
// Done; the last import's summary; the search with the citation scope; the
// list (or why it is empty). A row opens the reference form in the drawer's
// place; its badge shows a citation in the text; its bin deletes it (asking
// first when the text cites it).
//
// Made afresh each time the window opens it; the citation counts are taken
// and the focus applied when it first comes on screen. Main thread.

#include "bibliography/library/LibraryListing.h"
#include "editor/LibraryDrawerProvider.h"
#include "references/ReferenceLookupService.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lumivarka {

class BibTeXImportSheet;
class LibraryDocument;
class LibraryListModel;
class ReferenceFormView;
class SearchField;

class BibliographyLibraryDrawer final : public QWidget {
    Q_OBJECT
public:
    BibliographyLibraryDrawer(LibraryDocument& document, std::optional<BibliographyLibraryFocus> focus,
        const QString& searchText, const LookupEndpoints& endpoints, QWidget* parent = nullptr);
    ~BibliographyLibraryDrawer() override;

    // Reads the library again (after the paper changed under the drawer).
    void refresh();

    bool isFormPresented() const;
    const std::optional<CitationCounts>& counts() const { return m_counts; }
    LibraryListModel* listModel() const { return m_model; }
    QListView* listView() const { return m_list; }
    SearchField* searchField() const { return m_search; }
    ReferenceFormView* form() const { return m_form; }
    QLabel* countLabel() const { return m_count; }
    QLabel* importSummaryLabel() const { return m_summary; }
    QToolButton* scopeButton() const { return m_scope; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* importButton() const { return m_import; }
    // The empty state's title and detail while the list is empty.
    QString emptyTitle() const;
    QString emptyDetail() const;
    // The sheet while it is open.
    BibTeXImportSheet* importSheet() const;
    QMessageBox* deleteConfirmation() const;

    void setScope(CitationScope scope);
    void requestDeletion(int row);
    void openImportSheet();
    // Imports BibTeX text as the import sheet does, showing the sheet with
    // its outcome; the list takes the place of the form.
    void importBibTeX(const QString& text);

Q_SIGNALS:
    void doneRequested();
    void searchTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void comeOnScreen();
    void showList();
    void refreshList();

    LibraryDocument& m_document;
    std::optional<BibliographyLibraryFocus> m_focus;
    std::optional<CitationCounts> m_counts;
    bool m_shown = false;
    QStackedWidget* m_faces = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_summary = nullptr;
    SearchField* m_search = nullptr;
    QToolButton* m_scope = nullptr;
    QStackedWidget* m_listOrEmpty = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDetail = nullptr;
    LibraryListModel* m_model = nullptr; // child
    ReferenceFormView* m_form = nullptr;
    QPointer<BibTeXImportSheet> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace lumivarka

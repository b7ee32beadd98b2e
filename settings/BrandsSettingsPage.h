#pragma once

// BrandsSettingsPage — the Brands area of the Settings window: the library's
// brands in library order, importing `_brand.yml` files (with the fonts and
// logos they name) and creating a brand from the template. A brand opens in
// the brand editor, which takes the page's place until the user goes back or
// the brand leaves the library.
//
// The last import's or create's failure stays under the list, also while the
// editor is open and after it closes, until the next import or create.
//
// Main thread only.

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;

namespace lumivarka {

class BrandEditorView;
class BrandLibraryStore;
class SettingsPane;

class BrandsSettingsPage final : public QWidget {
    Q_OBJECT
public:
    explicit BrandsSettingsPage(BrandLibraryStore& store, QWidget* parent = nullptr);

    // Imports the files one after the other, each into the library as it then
    // is; a failure is noted and the next file still imported.
    void importBrandFiles(const QStringList& files);
    void createNewBrand();
    void open(const QUuid& id);
    // Leaves the editor when it can (see BrandEditorView::leave()).
    bool closeEditor();
    // Whether the page may be dropped now: no editor, or one that saved.
    bool leave();

    const std::optional<QUuid>& editingID() const { return m_editingID; }
    const std::optional<QString>& error() const { return m_error; }
    BrandEditorView* editor() const { return m_editor; }
    SettingsPane* listPane() const { return m_list; }
    QWidget* brandList() const { return m_group; }
    QLabel* errorLabel() const { return m_errorLabel; }

private:
    void importWithPanel();
    void showEditor(const QUuid& id);
    void dropEditor();
    void renderList();
    void libraryChanged();

    BrandLibraryStore& m_store;
    QStackedLayout* m_stack = nullptr;
    SettingsPane* m_list = nullptr;
    QWidget* m_group = nullptr;
    QLabel* m_errorLabel = nullptr;
    BrandEditorView* m_editor = nullptr;
    std::optional<QUuid> m_editingID;
    std::optional<QString> m_error;
};

} // namespace lumivarka

#pragma once

// WindowLibraryDrawer — a document window's bibliography library drawer: the
// window's LibraryDrawerProvider (the @ panel's "Add reference…", a
// citation's "Open in Library", File › Bibliography Library…) and the
// reader of its "Citation…" request, keeping where the drawer is to open, and
// showing the drawer as a sheet over the window whenever the window's panels
// say the library drawer is open. Closing the sheet closes that panel and
// forgets the focus. The last search of the window survives a reopening.
//
// Main thread.

#include "editor/LibraryDrawerProvider.h"
#include "editor/ProviderRegistration.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QDialog;

namespace lumivarka {

class BibliographyLibraryDrawer;
class EditorController;
class PaperDocument;
class WindowPanels;

class WindowLibraryDrawer final : public QObject, public LibraryDrawerProvider {
    Q_OBJECT
public:
    WindowLibraryDrawer(WindowPanels& panels, QWidget& window);
    ~WindowLibraryDrawer() override;

    // The paper and editor the drawer works on; again after every new view.
    void attach(PaperDocument* paper, EditorController* editor);

    void openBibliographyLibrary(const BibliographyLibraryFocus& focus) override;

    // The drawer while it is shown.
    BibliographyLibraryDrawer* drawer() const;
    QDialog* sheet() const;

private:
    void panelChanged(bool shown);
    void present();
    void dismiss();

    WindowPanels& m_panels;
    QWidget& m_window;
    QPointer<PaperDocument> m_paper;
    QPointer<EditorController> m_editor;
    ProviderRegistration m_registration;
    QMetaObject::Connection m_citationRequests;
    std::optional<BibliographyLibraryFocus> m_focus;
    QString m_searchText;
    QPointer<QDialog> m_sheet;
    QPointer<BibliographyLibraryDrawer> m_drawer;
};

} // namespace lumivarka

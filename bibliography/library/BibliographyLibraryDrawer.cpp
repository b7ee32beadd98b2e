/*
 * Builds two stacked faces, the reference list and the reference form, and switches between them
 * as entries are opened and closed. The drawer's own deletions go to LibraryDocument first;
 * refresh() then reads the references back into the list model, and refreshList() brings the size
 * label and the empty state into line with what the model shows. Citation counts are taken when
 * the drawer is first shown, so the constructor works without them. The import sheet and the
 * delete question open without blocking and report back through signals.
 */
#include "bibliography/library/BibliographyLibraryDrawer.h"

#include "bibliography/library/BibTeXImportSheet.h"
#include "bibliography/library/LibraryDocument.h"
#include "bibliography/library/LibraryListModel.h"
#include "bibliography/library/LibraryRowDelegate.h"
#include "bibliography/library/ReferenceFormView.h"
#include "formkit/FormRule.h"
#include "formkit/SearchField.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Copies the label's palette, changes only WindowText, the role a QLabel draws its plain text
// with, and sets it back, so the other palette roles are left as they were.
QLabel* coloured(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QPushButton* headerButton(const QString& text, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    // In a dialog, an auto-default button can be pressed by Return; switching that off keeps
    // Return in a text field from starting an import or closing the drawer.
    button->setAutoDefault(false);
    button->setToolTip(help);
    button->setFixedHeight(24);
    button->setMinimumWidth(24);
    return button;
}

} // namespace

BibliographyLibraryDrawer::BibliographyLibraryDrawer(LibraryDocument& document,
    std::optional<BibliographyLibraryFocus> focus, const QString& searchText, const LookupEndpoints& endpoints,
    QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_focus(std::move(focus))
    , m_model(new LibraryListModel(this))
{
    // A plain child widget paints no ground of its own, so without this the text under the drawer
    // would show through.
    setAutoFillBackground(true);
    setMinimumSize(520, 440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces);

    auto* listFace = new QWidget(m_faces);
    auto* column = new QVBoxLayout(listFace);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 12);
    header->setSpacing(8);
    header->addWidget(
        coloured(u"Bibliography"_s, SystemFonts::systemFont(15, QFont::DemiBold), PlatformColors::labelColor(), this));
    m_count = coloured({}, SystemFonts::systemFont(13), PlatformColors::secondaryLabelColor(), this);
    header->addWidget(m_count);
    header->addStretch(1);
    m_import = headerButton(u"Import\u2026"_s, u"Import a .bib file"_s, this);
    m_add = headerButton(u"+"_s, u"Add a reference"_s, this);
    m_add->setFont(SystemFonts::systemFont(15, QFont::DemiBold));
    auto* done = headerButton(u"Done"_s, {}, this);
    header->addWidget(m_import);
    header->addWidget(m_add);
    header->addWidget(done);
    column->addLayout(header);
    m_summary = coloured({}, SystemFonts::systemFont(11), PlatformColors::secondaryLabelColor(), this);
    m_summary->setWordWrap(true);
    m_summary->setContentsMargins(20, 0, 20, 8);
    m_summary->hide();
    column->addWidget(m_summary);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 12);
    searchRow->setSpacing(8);
    m_search = new SearchField(u"Search references"_s, false, this);
    // Set before textChanged is connected below, so restoring the earlier search is not reported
    // back as searchTextChanged. The model therefore gets the same text by hand at the end of the
    // constructor.
    m_search->setText(searchText);
    searchRow->addWidget(m_search, 1);
    m_scope = new QToolButton(this);
    m_scope->setToolTip(u"Show all, cited, or unused references"_s);
    m_scope->setPopupMode(QToolButton::InstantPopup);
    m_scope->setAutoRaise(true);
    auto* scopeMenu = new QMenu(m_scope);
    auto* scopes = new QActionGroup(scopeMenu);
    for (const CitationScope scope : {CitationScope::all, CitationScope::cited, CitationScope::unused}) {
        QAction* action = scopeMenu->addAction(LibraryListing::scopeLabel(scope));
        action->setCheckable(true);
        action->setChecked(scope == CitationScope::all);
        // setScope() reads this number back to find which action belongs to the current scope.
        action->setData(int(scope));
        scopes->addAction(action);
        // triggered comes from the user's choice, not from setChecked(), so setScope() can update
        // the check marks without calling itself again.
        connect(action, &QAction::triggered, this, [this, scope] { setScope(scope); });
    }
    m_scope->setMenu(scopeMenu);
    m_scope->setText(LibraryListing::scopeLabel(CitationScope::all));
    // Stays hidden until comeOnScreen() knows whether the paper's citations can be counted.
    m_scope->hide();
    searchRow->addWidget(m_scope);
    column->addLayout(searchRow);
    column->addWidget(makeFormRule(this, PlatformColors::withAlpha(PlatformColors::quaternaryLabelColor(), 0.65)));

    m_listOrEmpty = new QStackedWidget(listFace);
    m_list = new QListView(m_listOrEmpty);
    m_list->setModel(m_model);
    // Lets the view measure one row and use that size for the rest, so the delegate must keep
    // giving every row the same height.
    m_list->setUniformItemSizes(true);
    // Without tracking, the view gets mouse moves only while a button is held, and the delegate
    // could not follow the pointer over a row.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // A click acts at once through the delegate's clicked signal, so the view keeps no selected
    // row.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* delegate = new LibraryRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // The order of adding fixes the indexes used elsewhere: 0 is the list, 1 the empty state.
    m_listOrEmpty->addWidget(m_list);
    auto* empty = new QWidget(m_listOrEmpty);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    m_emptyTitle
        = coloured({}, SystemFonts::systemFont(15, QFont::DemiBold), PlatformColors::secondaryLabelColor(), empty);
    m_emptyDetail = coloured({}, SystemFonts::systemFont(12), PlatformColors::tertiaryLabelColor(), empty);
    m_emptyDetail->setWordWrap(true);
    for (QLabel* label : {m_emptyTitle, m_emptyDetail}) {
        label->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(label);
    }
    emptyColumn->addStretch(1);
    m_listOrEmpty->addWidget(empty);
    column->addWidget(m_listOrEmpty, 1);
    // Added before the form, so this face is index 0, which showList() relies on.
    m_faces->addWidget(listFace);

    m_form = new ReferenceFormView(document, m_counts, endpoints, m_faces);
    m_faces->addWidget(m_form);

    connect(done, &QPushButton::clicked, this, &BibliographyLibraryDrawer::doneRequested);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_form->openNew();
        m_faces->setCurrentWidget(m_form);
    });
    connect(m_import, &QPushButton::clicked, this, &BibliographyLibraryDrawer::openImportSheet);
    connect(m_search, &SearchField::textChanged, this, [this](const QString& text) {
        m_model->setSearch(text);
        refreshList();
        Q_EMIT searchTextChanged(text);
    });
    connect(m_form, &ReferenceFormView::closed, this, &BibliographyLibraryDrawer::showList);
    connect(m_form, &ReferenceFormView::bibTeXEntered, this, &BibliographyLibraryDrawer::importBibTeX);
    connect(
        delegate, &LibraryRowDelegate::clicked, this, [this](const QModelIndex& index, LibraryRowDelegate::Part part) {
            switch (part) {
            case LibraryRowDelegate::Part::row:
                m_form->openExisting(m_model->referenceAt(index.row()));
                m_faces->setCurrentWidget(m_form);
                return;
            case LibraryRowDelegate::Part::badge: {
                // The key is copied out before doneRequested is emitted, so it stays valid even if
                // a handler causes the model to be reset.
                const QString key = m_model->referenceAt(index.row()).key;
                Q_EMIT doneRequested();
                if (m_document.canRevealCitation())
                    m_document.revealCitation(key);
                return;
            }
            case LibraryRowDelegate::Part::trash:
                requestDeletion(index.row());
                return;
            }
        });

    // The search goes in before the library, so the first fill is already filtered. refresh() then
    // loads the references and sets the labels.
    m_model->setSearch(searchText);
    refresh();
}

BibliographyLibraryDrawer::~BibliographyLibraryDrawer() = default;

BibTeXImportSheet* BibliographyLibraryDrawer::importSheet() const
{
    return m_sheet.data();
}

QMessageBox* BibliographyLibraryDrawer::deleteConfirmation() const
{
    return m_confirmation.data();
}

bool BibliographyLibraryDrawer::isFormPresented() const
{
    return m_faces->currentWidget() == m_form;
}

// Asks which page is showing rather than reading the label alone: the label keeps the words of the
// last empty state after rows return.
QString BibliographyLibraryDrawer::emptyTitle() const
{
    return m_listOrEmpty->currentIndex() == 1 ? m_emptyTitle->text() : QString();
}

QString BibliographyLibraryDrawer::emptyDetail() const
{
    return m_listOrEmpty->currentIndex() == 1 ? m_emptyDetail->text() : QString();
}

void BibliographyLibraryDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for example after being hidden. Only the
    // first one applies the focus, so a later one does not throw the user back into the form.
    if (!m_shown) {
        m_shown = true;
        comeOnScreen();
    }
}

void BibliographyLibraryDrawer::comeOnScreen()
{
    m_counts = m_document.citationCounts();
    m_model->setCounts(m_counts);
    // Cited and unused can be told apart only with counts, so without them the choice is not
    // offered.
    m_scope->setVisible(m_counts.has_value());
    refreshList();
    if (!m_focus.has_value())
        return;
    if (m_focus->kind == BibliographyLibraryFocus::Kind::newEntry) {
        // An empty key is passed as nullopt, so the form can tell "no key given" from a key to
        // start with, such as "smith2020".
        m_form->openNew(m_focus->key.isEmpty() ? std::nullopt : std::optional(m_focus->key));
        m_faces->setCurrentWidget(m_form);
        return;
    }
    // Opens the first reference with the focused key. If none has it, the loop ends and the drawer
    // stays on the list.
    for (const Reference& reference : m_document.references())
        if (reference.key == m_focus->key) {
            m_form->openExisting(reference);
            m_faces->setCurrentWidget(m_form);
            return;
        }
}

// Reads only the references again; the citation counts held in m_counts are not asked for here.
// refreshList() runs even when the model finds the library unchanged.
void BibliographyLibraryDrawer::refresh()
{
    m_model->setLibrary(m_document.references());
    refreshList();
}

void BibliographyLibraryDrawer::showList()
{
    m_faces->setCurrentIndex(0);
    refresh();
}

void BibliographyLibraryDrawer::refreshList()
{
    // Counts the whole library, not the rows left by search and scope: with 12 references and 3
    // matches the label says 12. An empty library shows no number.
    const qsizetype size = m_model->library().size();
    m_count->setText(size > 0 ? QString::number(size) : QString());
    // Every row is drawn again: the counts may have moved with a key.
    m_model->setCounts(m_counts);
    // Must follow setCounts(), which filters again; before it, rowCount() could still describe the
    // old counts.
    if (m_model->rowCount() > 0) {
        m_listOrEmpty->setCurrentIndex(0);
        return;
    }
    const LibraryListing::EmptyState state = LibraryListing::emptyState(m_model->search(), m_model->scope(), size);
    m_emptyTitle->setText(state.title);
    m_emptyDetail->setText(state.detail);
    m_listOrEmpty->setCurrentIndex(1);
}

void BibliographyLibraryDrawer::setScope(CitationScope scope)
{
    m_model->setScope(scope);
    m_scope->setText(LibraryListing::scopeLabel(scope));
    // The marks are set from the stored scope numbers, so a call from code leaves the menu in the
    // same state as a click in it.
    for (QAction* action : m_scope->menu()->actions())
        action->setChecked(action->data().toInt() == int(scope));
    refreshList();
}

void BibliographyLibraryDrawer::requestDeletion(int row)
{
    // A copy, because deleting and refreshing resets the model, while the key and id are still
    // needed.
    const Reference reference = m_model->referenceAt(row);
    // A key missing from the counts, or a paper without counts, gives 0 and takes the direct path
    // below. A key cited 3 times leads to the question instead.
    const int uses = m_counts.has_value() ? m_counts->value(reference.key, 0) : 0;
    if (uses <= 0) {
        m_document.deleteReference(reference.id);
        refresh();
        return;
    }
    // Removes a question still open for another row, so only one exists. Deleting a null pointer
    // does nothing, and the QPointer clears itself.
    delete m_confirmation;
    m_confirmation = new QMessageBox(QMessageBox::Warning, LibraryListing::deletionTitle(reference.key),
        LibraryListing::deletionTitle(reference.key), QMessageBox::NoButton, this);
    m_confirmation->setInformativeText(LibraryListing::deletionMessage(uses));
    QPushButton* remove = m_confirmation->addButton(u"Delete Reference"_s, QMessageBox::DestructiveRole);
    m_confirmation->addButton(QMessageBox::Cancel);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    // The id is captured by value: open() returns at once, and by the time the button is clicked
    // the row may have moved or the local copy be gone.
    connect(remove, &QPushButton::clicked, this, [this, id = reference.id] {
        m_document.deleteReference(id);
        refresh();
    });
    m_confirmation->open();
}

void BibliographyLibraryDrawer::importBibTeX(const QString& text)
{
    // The half-filled form is left: the entries are the references.
    showList();
    // Reuses a sheet that is already open, hence the busy check: a sheet still loading or
    // importing keeps its work, and this text is dropped.
    openImportSheet();
    if (m_sheet == nullptr || m_sheet->isBusy())
        return;
    m_sheet->editor()->setPlainText(text);
    m_sheet->performImport();
}

void BibliographyLibraryDrawer::openImportSheet()
{
    // The last summary goes first, even when a sheet is already open, so it cannot be taken for
    // the outcome of the coming import.
    m_summary->hide();
    m_summary->clear();
    if (m_sheet != nullptr)
        return;
    m_sheet = new BibTeXImportSheet(m_document, this);
    // Closing destroys the sheet, and the QPointer then turns null. That is what lets the next
    // call make a new one and importSheet() return null.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowModality(Qt::WindowModal);
    // Emitted for an import that changed the library, so the list is read again here; one that
    // changed nothing leaves both list and summary alone.
    connect(m_sheet, &BibTeXImportSheet::importedSummary, this, [this](const QString& summary) {
        m_summary->setText(u"Imported: "_s + summary);
        m_summary->show();
        refresh();
    });
    m_sheet->open();
}

} // namespace lumivarka

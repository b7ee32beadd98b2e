/*
 * Builds one of two settings pages, chosen by Part: the defaults for new papers, or the list of
 * co-authors. The stores hold the data, and render rebuilds the whole group of rows from them
 * whenever a library changes or a card opens or closes. m_editingID says which person is shown as
 * an open card instead of a row. Edits in that card go through writePerson, which saves them
 * without a rebuild, while adding and removing people do rebuild. The logo row can also be
 * refreshed alone, through renderLogo.
 */
#include "settings/WritingSettingsView.h"

#include "brands/BrandLibraryStore.h"
#include "formkit/FormGroupStyle.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "formkit/PaperMotion.h"
#include "formkit/RowIconButton.h"
#include "formkit/ToggleRow.h"
#include "inspector/InspectorSidebar.h"
#include "panels/AuthorCardView.h"
#include "panels/BrandLogoPicker.h"
#include "people/AuthorLibraryStore.h"
#include "platform/PreferencesStore.h"
#include "platform/Unicode.h"
#include "settings/DefaultBrandRow.h"
#include "settings/SettingsEmptyRow.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSymbolButton.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The shared minimum width lines up what follows the labels of different rows.
QLabel* labelColumn(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(SystemFonts::systemFont(13));
    label->setMinimumWidth(84);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    label->setPalette(palette);
    return label;
}

void colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The new id matters more than the empty fields: rows, cards and saved edits all find their person
// by it.
AuthorEntry blankPerson()
{
    AuthorEntry person;
    person.id = QUuid::createUuid();
    person.role = ContributorRole::author;
    return person;
}

} // namespace

// Collects each affiliation once, trimmed, in the order people are listed. The comparison is
// exact, so " Physics", "Physics", "" and "physics" give "Physics" and "physics".
QStringList WritingSettingsView::existingAffiliations(const QList<AuthorEntry>& people)
{
    QStringList result;
    for (const AuthorEntry& person : people) {
        const QString affiliation = unicode::trimmingSpacesAndTabs(person.affiliation);
        if (!affiliation.isEmpty() && !result.contains(affiliation))
            result.append(affiliation);
    }
    return result;
}

// Both stores are kept by reference and must outlive the view. The page's fixed parts are built
// once here; the group of rows below the header is left to render.
WritingSettingsView::WritingSettingsView(
    Part part, AuthorLibraryStore& people, BrandLibraryStore& brands, QWidget* parent)
    : QWidget(parent)
    , m_part(part)
    , m_people(people)
    , m_brands(brands)
{
    setObjectName(part == Part::newPapers ? u"writingSettings"_s : u"peopleSettings"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(part == Part::newPapers ? u"Writing"_s : u"People"_s, SettingsPane::Back::none, this);
    layout->addWidget(m_pane);

    if (part == Part::newPapers) {
        auto* counts = new InsetGroup(m_pane);
        m_lengthCounts = new ToggleRow(u"Length counts and limits"_s, counts);
        m_lengthCounts->setToolTip(u"Word counts on abstract cards and in the outline, section targets, the export "
                                   u"footer, and the journal length limits in the Format tab. Off hides them; "
                                   u"nothing is removed."_s);
        // With no stored preference the counts are on. The value is set before the signal is
        // connected, so showing it cannot write it back.
        m_lengthCounts->setOn(PreferencesStore::standard()
                                  .boolValue(QString::fromUtf16(InspectorSidebar::showsLengthCountsKey))
                                  .value_or(true));
        connect(m_lengthCounts, &ToggleRow::toggled, this, [](bool on) {
            PreferencesStore::standard().setBool(QString::fromUtf16(InspectorSidebar::showsLengthCountsKey), on);
        });
        counts->addRow(m_lengthCounts);
        // Less movement on screen, also where the desktop does not ask for it.
        m_reduceMotion = new ToggleRow(u"Reduce motion"_s, counts);
        m_reduceMotion->setToolTip(u"Panels and drawers appear without sliding, and buttons do not shrink when "
                                   u"pressed. On by itself when the desktop's settings ask for less motion."_s);
        m_reduceMotion->setOn(MotionPreference::shared().chosenReduceMotion());
        connect(
            m_reduceMotion, &ToggleRow::toggled, this, [](bool on) { MotionPreference::shared().setReduceMotion(on); });
        counts->addRow(m_reduceMotion);
        m_pane->addContent(counts);
    } else {
        auto* add
            = new SettingsSymbolButton(u"plus"_s, u"Add a co-author \u2014 their affiliation is typed once"_s, m_pane);
        connect(add, &QAbstractButton::clicked, this, &WritingSettingsView::addCoAuthor);
        m_pane->addAccessory(add);
    }

    auto* section = new QWidget(m_pane);
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(8);
    m_header = new FormSectionHeader(part == Part::newPapers ? u"New papers start with"_s : u"Co-authors"_s, section);
    sectionLayout->addWidget(m_header);
    // Marks the group's place on the page, so render can swap in a new one without touching the
    // header above.
    m_groupHolder = new QVBoxLayout;
    m_groupHolder->setContentsMargins(0, 0, 0, 0);
    sectionLayout->addLayout(m_groupHolder);
    m_pane->addContent(section);

    connect(&m_people, &AuthorLibraryStore::libraryChanged, this, [this] {
        // The open card already shows what it wrote; rebuilding would take
        // the caret out of the field being typed in.
        if (!m_writing)
            render();
    });
    connect(&m_brands, &BrandLibraryStore::libraryChanged, this, &WritingSettingsView::render);
    // The first pass needs the header and the holder layout, so it comes after both.
    render();
}

// Builds a complete new group, then swaps it for the old one. The pointers into the old group are
// cleared first and set again only by the rows that are made this time, so a null m_card or
// m_logoButton means that no such widget is on the page.
void WritingSettingsView::render()
{
    const AuthorLibrary& library = m_people.library();
    const std::optional<AuthorEntry> me = library.me();
    auto* group = new InsetGroup(this);
    group->setObjectName(u"personGroup"_s);
    m_card = nullptr;
    m_logoButton = nullptr;
    m_logoError = nullptr;
    m_removeLogo = nullptr;
    m_defaultBrand = nullptr;

    if (m_part == Part::newPapers) {
        if (me) {
            group->addRow(personSlot(*me, u"Me"_s));
        } else {
            auto* row = new QWidget(group);
            row->setObjectName(u"addYourselfRow"_s);
            row->setToolTip(u"New papers open with your name and affiliation on the title page. Documents keep "
                            u"their own copy."_s);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(12, 7, 12, 7);
            rowLayout->setSpacing(10);
            rowLayout->addWidget(labelColumn(u"Me"_s, row));
            auto* button = new QPushButton(u"Add yourself"_s, row);
            button->setObjectName(u"addYourself"_s);
            button->setFlat(true);
            button->setFont(SystemFonts::systemFont(13));
            colour(button, QPalette::ButtonText, PlatformColors::controlAccentColor());
            connect(button, &QPushButton::clicked, this, &WritingSettingsView::addYourself);
            rowLayout->addWidget(button);
            rowLayout->addStretch(1);
            group->addRow(row);
        }
        group->addRow(makeLogoRow());
        if (!m_brands.library().brands.isEmpty()) {
            m_defaultBrand = new DefaultBrandRow(m_brands, group);
            group->addRow(m_defaultBrand);
        }
    } else {
        // The person marked as me belongs to the other page and is left out here. With people A, B
        // and C and meID naming A, the list shows B and C and the header counts 2. Without a meID
        // everyone is listed.
        QList<AuthorEntry> coAuthors;
        for (const AuthorEntry& person : library.people) {
            if (!library.meID || person.id != *library.meID)
                coAuthors.append(person);
        }
        m_header->setText(
            coAuthors.isEmpty() ? u"Co-authors"_s : u"Co-authors \u00B7 "_s + QString::number(coAuthors.size()));
        if (coAuthors.isEmpty())
            group->addRow(new SettingsEmptyRow(u"No co-authors yet"_s, group));
        for (const AuthorEntry& person : coAuthors)
            group->addRow(personSlot(person, QString()));
    }

    if (m_group != nullptr) {
        // replaceWidget hands back the old layout item, which the caller must delete; the old
        // group widget itself is not deleted by this.
        delete m_groupHolder->replaceWidget(m_group, group);
        m_group->hide();
        // Deletion waits for the event loop because render often runs inside a click from a button
        // in this very group, and deleting the sender during its own signal would crash. Hiding it
        // first keeps the two groups from showing together.
        m_group->deleteLater();
    } else {
        m_groupHolder->addWidget(group);
    }
    m_group = group;
    // At once, not when the layout's queued show comes round.
    group->show();
    // Applied on every pass, since the group and its rows are new each time.
    setFormGroupStyle(m_pane, FormGroupStyle::flat);
}

// Gives the open card when this person is being edited, otherwise a clickable row. While render
// runs, m_group is still the outgoing group, or null on the first pass, so the returned widget
// must be added to the new group before the old one is deleted, or it would go with it.
QWidget* WritingSettingsView::personSlot(const AuthorEntry& person, const QString& label)
{
    if (m_editingID == person.id) {
        auto* holder = new QWidget(m_group);
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 4, 0);
        AuthorCardView::Options options;
        options.existingAffiliations = existingAffiliations(m_people.library().people);
        auto* card = new AuthorCardView(person, options, holder);
        card->setObjectName(u"personCard"_s);
        holderLayout->addWidget(card, 1);
        auto* close = new QToolButton(holder);
        close->setObjectName(u"closeCard"_s);
        close->setAutoRaise(true);
        close->setText(u"\u2715"_s);
        close->setToolTip(u"Close"_s);
        holderLayout->addWidget(close, 0, Qt::AlignTop);
        connect(close, &QToolButton::clicked, this, &WritingSettingsView::closeCard);
        // The id is copied because person refers to a local of render, which is gone by the time a
        // signal arrives.
        const QUuid id = person.id;
        connect(card, &AuthorCardView::edited, this, [this](const AuthorEntry& edited) { writePerson(edited); });
        connect(card, &AuthorCardView::removeRequested, this, [this, id] { removePerson(id); });
        connect(card, &AuthorCardView::submitRequested, this, &WritingSettingsView::closeCard);
        m_card = card;
        return holder;
    }
    auto* row = new QPushButton(m_group);
    row->setObjectName(u"personRow"_s);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip(u"Edit "_s + (person.name.isEmpty() ? u"this person"_s : person.name));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 8, 12, 8);
    rowLayout->setSpacing(10);
    if (!label.isEmpty())
        rowLayout->addWidget(labelColumn(label, row));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new QLabel(person.name.isEmpty() ? u"Unnamed"_s : person.name, row);
    name->setFont(SystemFonts::systemFont(13, person.name.isEmpty() ? QFont::Normal : QFont::DemiBold));
    colour(name, QPalette::WindowText,
        person.name.isEmpty() ? PlatformColors::secondaryLabelColor() : PlatformColors::labelColor());
    lines->addWidget(name);
    // An affiliation of only spaces or tabs gets no second line.
    if (!unicode::trimmingSpacesAndTabs(person.affiliation).isEmpty()) {
        auto* affiliation = new QLabel(person.affiliation, row);
        affiliation->setFont(SystemFonts::systemFont(11));
        colour(affiliation, QPalette::WindowText, PlatformColors::tertiaryLabelColor());
        lines->addWidget(affiliation);
    }
    rowLayout->addLayout(lines, 1);
    auto* chevron = new QLabel(u"\u203A"_s, row);
    chevron->setFont(SystemFonts::systemFont(10, QFont::DemiBold));
    colour(chevron, QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    rowLayout->addWidget(chevron);
    // Lets the row act as one button wherever it is pressed. It covers only the labels that exist
    // by now, so a label added to the row belongs above this loop.
    for (QLabel* child : row->findChildren<QLabel*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button works out its size from its own text and icon, not from a layout placed inside
    // it. This one has neither, so extra height for the lines is added by hand.
    row->setMinimumHeight(row->sizeHint().height() + 16);
    const QUuid id = person.id;
    connect(row, &QPushButton::clicked, this, [this, id] { openCard(id); });
    return row;
}

// Makes the button, the error line and the remove button, and leaves their content to renderLogo.
// The three member pointers must be set before that call, as it writes through them.
QWidget* WritingSettingsView::makeLogoRow()
{
    auto* row = new QWidget(m_group);
    row->setObjectName(u"libraryLogoRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(10);
    layout->addWidget(labelColumn(u"Logo"_s, row));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* button = new QPushButton(row);
    button->setObjectName(u"chooseLogo"_s);
    button->setFlat(true);
    button->setToolTip(u"New documents start with this logo on the title page. Documents keep their own copy."_s);
    connect(button, &QPushButton::clicked, this, [this] { applyLogoPick(pickLogoImage(window())); });
    column->addWidget(button, 0, Qt::AlignLeft);
    m_logoError = new QLabel(row);
    m_logoError->setFont(SystemFonts::systemFont(11));
    m_logoError->setWordWrap(true);
    colour(m_logoError, QPalette::WindowText, PlatformColors::systemRedColor());
    column->addWidget(m_logoError);
    layout->addLayout(column, 1);
    RowIconButton* remove = RowIconButton::removeCircle(u"Remove logo"_s, row);
    connect(remove, &QAbstractButton::clicked, this, &WritingSettingsView::removeLogo);
    layout->addWidget(remove);
    m_logoButton = button;
    m_removeLogo = remove;
    renderLogo();
    return row;
}

// Brings the existing logo row up to date without rebuilding the group. On the co-authors page
// there is no such row and nothing happens.
void WritingSettingsView::renderLogo()
{
    if (m_logoButton == nullptr)
        return;
    const std::optional<LibraryLogo>& logo = m_people.library().logo;
    // A stored logo that cannot be drawn looks like no logo on the button, yet the remove button
    // stays, since that depends on the stored logo and not on the image.
    const std::optional<QImage> image = logo ? drawableImage(logo->data) : std::nullopt;
    auto* button = static_cast<QPushButton*>(m_logoButton);
    if (image) {
        // Fits the image inside 120 by 22 and keeps its shape: 600 by 200 becomes 66 by 22, and
        // 600 by 60 becomes 120 by 12. Smaller images are enlarged.
        const QImage preview = image->scaled(120, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        button->setText(QString());
        button->setIcon(QIcon(QPixmap::fromImage(preview)));
        button->setIconSize(preview.size());
        // The button has only an icon now, so a screen reader needs a name for it.
        button->setAccessibleName(u"Logo"_s);
    } else {
        button->setIcon(QIcon());
        button->setText(u"Choose image\u2026"_s);
        button->setFont(SystemFonts::systemFont(13));
        colour(button, QPalette::ButtonText, PlatformColors::controlAccentColor());
    }
    m_logoError->setText(m_logoProblem.value_or(QString()));
    m_logoError->setVisible(m_logoProblem.has_value());
    m_removeLogo->setVisible(logo.has_value());
}

// Replaces the entry that has the same id and saves the library. If the person is no longer there,
// nothing is saved, so a late edit cannot bring back someone removed.
void WritingSettingsView::writePerson(const AuthorEntry& person)
{
    AuthorLibrary library = m_people.library();
    for (AuthorEntry& entry : library.people) {
        if (entry.id == person.id) {
            entry = person;
            // The flag is up only during the save, and makes this view's libraryChanged handler
            // skip its rebuild. That works because the signal arrives within the setLibrary call;
            // a queued connection would find the flag down again.
            m_writing = true;
            m_people.setLibrary(std::move(library));
            m_writing = false;
            // The loop must end here, because the library it walks through has just been moved
            // from.
            return;
        }
    }
}

// Saves the new person first and names them as me in a second step, so meID does not point at
// someone the store has yet to receive. The first call passes a copy, as the library is still
// needed for the second.
void WritingSettingsView::addYourself()
{
    const AuthorEntry person = blankPerson();
    AuthorLibrary library = m_people.library();
    library.people.prepend(person);
    m_people.setLibrary(library);
    library.meID = person.id;
    m_people.setLibrary(std::move(library));
    openCard(person.id);
}

void WritingSettingsView::addCoAuthor()
{
    const AuthorEntry person = blankPerson();
    AuthorLibrary library = m_people.library();
    library.people.append(person);
    m_people.setLibrary(std::move(library));
    openCard(person.id);
}

// There is one editing id, so opening a card closes any other. The focus has to wait for render,
// which creates the card; m_card stays null if the person is not shown on this page.
void WritingSettingsView::openCard(QUuid id)
{
    m_editingID = id;
    render();
    if (m_card != nullptr)
        m_card->nameField()->setFocus();
}

// Has nothing to save, as edits were written when the card reported them. The rebuild is still
// needed: those writes skipped it, and the row must now show the new name.
void WritingSettingsView::closeCard()
{
    m_editingID.reset();
    render();
}

// Takes the person out, and when that was me, clears meID in a second save so that it does not go
// on naming someone who is gone. The editing id is dropped before the last render.
void WritingSettingsView::removePerson(QUuid id)
{
    AuthorLibrary library = m_people.library();
    library.people.removeIf([&id](const AuthorEntry& person) { return person.id == id; });
    m_people.setLibrary(library);
    if (library.meID == id) {
        library.meID.reset();
        m_people.setLibrary(std::move(library));
    }
    if (m_editingID == id)
        m_editingID.reset();
    render();
}

// A pick has three outcomes. An empty one changes nothing, a string is a failure that is shown
// while the current logo stays, and a picked image replaces the logo.
void WritingSettingsView::applyLogoPick(const LogoPick& pick)
{
    if (std::holds_alternative<std::monostate>(pick))
        return;
    if (const QString* failure = std::get_if<QString>(&pick)) {
        m_logoProblem = *failure;
        renderLogo();
        return;
    }
    const PickedLogo& picked = std::get<PickedLogo>(pick);
    AuthorLibrary library = m_people.library();
    library.logo = LibraryLogo{picked.extension, picked.bytes};
    // Cleared before the save, because the save can rebuild the row, which would show the old
    // message again.
    m_logoProblem.reset();
    m_people.setLibrary(std::move(library));
    renderLogo();
}

void WritingSettingsView::removeLogo()
{
    AuthorLibrary library = m_people.library();
    library.logo.reset();
    m_people.setLibrary(std::move(library));
    // Works on the row that is current now: if the save rebuilt the group, render has already
    // pointed the members at the new widgets.
    renderLogo();
}

} // namespace lumivarka

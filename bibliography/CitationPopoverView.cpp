/*
 * Builds the popover's widgets once, in the constructor, from a model that later calls leave as it
 * is. state(), worked out from the reference list and the renamed key, decides the header and
 * which state link is made; the remaining widgets depend on the found reference, the list and the
 * model's flags. Clicks and picks leave as signals. Afterwards setOpenFailure() and
 * setOpeningSource() adjust the note and the PDF link without rebuilding anything.
 */
#include "bibliography/CitationPopoverView.h"

#include "bibliography/ChipFooterLink.h"
#include "bibliography/ChipPopoverHeader.h"
#include "bibliography/ChipPopoverNote.h"
#include "model/ReferenceFieldSlot.h"
#include "richtext/CitationChip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

// With popoverWidth at 248 the content is 220 wide. The argument is moved into m_model, so the
// body reads the member.
CitationPopoverView::CitationPopoverView(CitationPopoverModel model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    // The host's frame adds its padding around this width.
    setFixedWidth(popoverWidth - 28);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const std::optional<Reference> reference = currentReference();
    const QString caption = u"@"_s + m_model.currentKey;
    // state() gives cited just when currentReference() finds something, and renamed just when
    // renamedKey is set, so each case dereferences an optional that holds a value.
    switch (state()) {
    case State::cited:
        m_header = new ChipPopoverHeader(
            caption, citationChipLabel(*reference, m_model.yearSuffixes.value(reference->key)), this);
        m_openLibrary = new ChipFooterLink(
            u"Edit in Library\u2026"_s, std::nullopt, true, u"Open this reference in the Bibliography Library"_s, this);
        break;
    case State::renamed:
        m_header = new ChipPopoverHeader(caption, u"Renamed to @"_s + *m_model.renamedKey, this);
        m_updateRenamed = new ChipFooterLink(u"Update to @"_s + *m_model.renamedKey, std::nullopt, true,
            u"Cite @"_s + *m_model.renamedKey + u" everywhere this document cites @"_s + m_model.currentKey, this);
        break;
    case State::missing:
        m_header = new ChipPopoverHeader(caption, u"Not in your library"_s, this);
        m_openLibrary = new ChipFooterLink(u"Add to Library\u2026"_s, ChipSymbol::plus, true,
            u"Add this reference to the Bibliography Library"_s, this);
        break;
    }
    layout->addWidget(m_header);

    if (reference.has_value()) {
        if (const QString container = containerTitle(*reference); !container.isEmpty()) {
            m_containerNote = new ChipPopoverNote(container, ChipSymbol::booksVertical, QColor(), this);
            layout->addWidget(m_containerNote);
        }
    }
    // Made in every state but hidden, which reserves its place above the picker; the layout gives
    // it no room until setOpenFailure() shows it.
    m_failureNote = new ChipPopoverNote(QString(), ChipSymbol::docQuestionmark, QColor(), this);
    m_failureNote->hide();
    layout->addWidget(m_failureNote);

    if (!m_model.references.isEmpty()) {
        CitationPickerOptions options;
        options.references = m_model.references;
        options.yearSuffixes = m_model.yearSuffixes;
        options.currentKey = m_model.currentKey;
        options.embedded = true;
        m_picker = new CitationPickerList(std::move(options), this);
        connect(m_picker, &CitationPickerList::picked, this, &CitationPopoverView::pickRequested);
        layout->addWidget(m_picker);
        setFocusProxy(m_picker);
    }

    auto* links = new QHBoxLayout();
    links->setSpacing(10);
    // Each state makes exactly one of these two links, so the result is never null and is added
    // below without a check.
    m_stateLink = m_openLibrary != nullptr ? m_openLibrary : m_updateRenamed;
    if (m_openLibrary != nullptr) {
        m_openLibrary->setEnabled(m_model.canOpenLibrary);
        connect(m_openLibrary, &QPushButton::clicked, this, &CitationPopoverView::openLibraryRequested);
    }
    if (m_updateRenamed != nullptr)
        connect(m_updateRenamed, &QPushButton::clicked, this, &CitationPopoverView::updateRenamedRequested);
    links->addWidget(m_stateLink);
    // Both conditions are needed: with canOpenSource set but the key renamed or missing, no link
    // is made and m_openSource stays null.
    if (reference.has_value() && m_model.canOpenSource) {
        m_openSource
            = new ChipFooterLink(u"Open PDF"_s, std::nullopt, false, u"Open the cited work's PDF from Zotero"_s, this);
        connect(m_openSource, &QPushButton::clicked, this, &CitationPopoverView::openSourceRequested);
        links->addWidget(m_openSource);
    }
    links->addStretch(1);
    links->addSpacing(12);
    m_remove = new ChipFooterLink(u"Remove"_s, std::nullopt, false, u"Delete this citation from the text"_s, this);
    connect(m_remove, &QPushButton::clicked, this, &CitationPopoverView::removeRequested);
    // A long renamed key shortens the state link, never these two.
    for (ChipFooterLink* link : {m_openSource, m_remove})
        if (link != nullptr)
            link->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    links->addWidget(m_remove);
    layout->addLayout(links);
}

std::optional<Reference> CitationPopoverView::currentReference() const
{
    // The comparison is case-sensitive: a chip citing "smith2020" does not find "Smith2020".
    for (const Reference& reference : m_model.references)
        if (reference.key == m_model.currentKey)
            return reference;
    return std::nullopt;
}

CitationPopoverView::State CitationPopoverView::state() const
{
    // A key found in the library wins over a recorded rename: with "smith2020" in the list and
    // renamedKey "smith2020a", the state is still cited.
    if (currentReference().has_value())
        return State::cited;
    return m_model.renamedKey.has_value() ? State::renamed : State::missing;
}

void CitationPopoverView::setOpenFailure(std::optional<QString> failure)
{
    // The argument is moved away here, so the next lines read the member. Passing nullopt clears
    // the text and hides the note.
    m_openFailure = std::move(failure);
    m_failureNote->setText(m_openFailure.value_or(QString()));
    m_failureNote->setVisible(m_openFailure.has_value());
}

void CitationPopoverView::setOpeningSource(bool opening)
{
    if (m_openSource != nullptr)
        m_openSource->setEnabled(!opening);
}

} // namespace lumivarka

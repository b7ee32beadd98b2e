#include "bibliography/CitationPopoverView.h"

#include "richtext/CitationChip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr int popoverWidth = 340;
constexpr int pickerHeight = 220;

} // namespace

CitationPopoverView::CitationPopoverView(CitationPopoverModel model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    setFixedWidth(popoverWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_referenceLabel = new QLabel(this);
    m_referenceLabel->setWordWrap(true);
    m_referenceLabel->setTextFormat(Qt::PlainText);
    if (const std::optional<Reference> reference = currentReference()) {
        QString text = citationChipLabel(*reference, m_model.yearSuffixes.value(m_model.currentKey));
        if (!reference->title.isEmpty())
            text += u'\n' + reference->title;
        m_referenceLabel->setText(text);
    } else {
        m_referenceLabel->setText(u"@"_s + m_model.currentKey + u"\nNot in the bibliography"_s);
    }
    layout->addWidget(m_referenceLabel);

    if (m_model.renamedKey.has_value()) {
        m_renamedRow = new QWidget(this);
        auto* row = new QHBoxLayout(m_renamedRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto* note = new QLabel(u"Renamed to @"_s + *m_model.renamedKey, m_renamedRow);
        note->setTextFormat(Qt::PlainText);
        row->addWidget(note, 1);
        m_updateRenamed = new QPushButton(u"Update"_s, m_renamedRow);
        connect(m_updateRenamed, &QPushButton::clicked, this, &CitationPopoverView::updateRenamedRequested);
        row->addWidget(m_updateRenamed);
        layout->addWidget(m_renamedRow);
    }

    CitationPickerOptions options;
    options.references = m_model.references;
    options.yearSuffixes = m_model.yearSuffixes;
    options.currentKey = m_model.currentKey;
    options.embedded = true;
    m_picker = new CitationPickerList(std::move(options), this);
    m_picker->setFixedHeight(pickerHeight);
    connect(m_picker, &CitationPickerList::picked, this, &CitationPopoverView::pickRequested);
    layout->addWidget(m_picker);

    auto* actions = new QHBoxLayout();
    if (m_model.canOpenSource) {
        m_openSource = new QPushButton(u"Open in Zotero"_s, this);
        connect(m_openSource, &QPushButton::clicked, this, &CitationPopoverView::openSourceRequested);
        actions->addWidget(m_openSource);
    }
    m_openLibrary = new QPushButton(u"Open in Library"_s, this);
    m_openLibrary->setEnabled(m_model.canOpenLibrary);
    connect(m_openLibrary, &QPushButton::clicked, this, &CitationPopoverView::openLibraryRequested);
    actions->addWidget(m_openLibrary);
    actions->addStretch(1);
    m_remove = new QPushButton(u"Remove"_s, this);
    connect(m_remove, &QPushButton::clicked, this, &CitationPopoverView::removeRequested);
    actions->addWidget(m_remove);
    layout->addLayout(actions);

    m_failureLabel = new QLabel(this);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setTextFormat(Qt::PlainText);
    QPalette alert = m_failureLabel->palette();
    alert.setColor(QPalette::WindowText, QColor(0xC0, 0x39, 0x2B));
    m_failureLabel->setPalette(alert);
    m_failureLabel->hide();
    layout->addWidget(m_failureLabel);

    setFocusProxy(m_picker);
}

std::optional<Reference> CitationPopoverView::currentReference() const
{
    for (const Reference& reference : m_model.references)
        if (reference.key == m_model.currentKey)
            return reference;
    return std::nullopt;
}

void CitationPopoverView::setOpenFailure(std::optional<QString> failure)
{
    m_openFailure = std::move(failure);
    m_failureLabel->setText(m_openFailure.value_or(QString()));
    m_failureLabel->setVisible(m_openFailure.has_value());
    adjustSize();
    if (QWidget* popup = window(); popup != nullptr && popup != this)
        popup->adjustSize();
}

void CitationPopoverView::setOpeningSource(bool opening)
{
    if (m_openSource != nullptr)
        m_openSource->setEnabled(!opening);
}

} // namespace lumivarka

#include "bibliography/library/ReferenceLookupRow.h"

#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

ReferenceLookupRow::ReferenceLookupRow(const LookupEndpoints& endpoints, QWidget* parent)
    : QWidget(parent)
    , m_endpoints(endpoints)
    , m_network(new QNetworkAccessManager(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(u"Paste a DOI, PubMed ID, arXiv ID or ISBN"_s);
    m_field->setClearButtonEnabled(true);
    m_button = new QPushButton(u"Look Up"_s, this);
    m_button->setEnabled(false);
    row->addWidget(m_field, 1);
    row->addWidget(m_button);
    column->addLayout(row);
    m_note = new QLabel(this);
    m_note->setFont(SystemFonts::systemFont(11));
    m_note->setWordWrap(true);
    m_note->hide();
    column->addWidget(m_note);
    connect(m_field, &QLineEdit::textChanged, this, &ReferenceLookupRow::refreshButton);
    // Return looks up, and only that: the sheet's default button is not pressed.
    m_field->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, &ReferenceLookupRow::lookUp);
}

bool ReferenceLookupRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lookUp();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ReferenceLookupRow::~ReferenceLookupRow()
{
    delete m_lookup.data();
}

QString ReferenceLookupRow::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

void ReferenceLookupRow::refreshButton()
{
    m_button->setEnabled(!m_field->text().trimmed().isEmpty() && m_lookup == nullptr);
}

void ReferenceLookupRow::showNote(const QString& text, bool isError)
{
    m_note->setText(text);
    QPalette palette = m_note->palette();
    palette.setColor(
        QPalette::WindowText, isError ? PlatformColors::systemRedColor() : PlatformColors::secondaryLabelColor());
    m_note->setPalette(palette);
    m_note->setVisible(!text.isEmpty());
}

void ReferenceLookupRow::lookUp()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    if (m_lookup != nullptr) {
        m_lookup->disconnect(this);
        m_lookup->cancel();
        m_lookup->deleteLater();
    }
    const std::optional<ReferenceIdentifier> identifier = ReferenceIdentifier::detect(text);
    if (!identifier.has_value()) {
        showNote(LookupFailure::unrecognized().message(), true);
        return;
    }
    showNote(u"Looking up "_s + identifier->displayText() + u"\u2026"_s, false);
    m_lookup = ReferenceLookup::start(*identifier, *m_network, m_endpoints, this);
    connect(m_lookup, &ReferenceLookup::finished, this, &ReferenceLookupRow::finishLookup);
    refreshButton();
}

void ReferenceLookupRow::finishLookup()
{
    ReferenceLookup* lookup = m_lookup;
    m_lookup = nullptr;
    if (lookup == nullptr)
        return;
    lookup->deleteLater();
    refreshButton();
    const std::optional<LookupResult>& result = lookup->result();
    if (!result.has_value())
        return;
    if (!result->has_value()) {
        if (result->error().kind() != LookupFailure::Kind::cancelled)
            showNote(result->error().message(), true);
        return;
    }
    showNote({}, false);
    m_field->clear();
    Q_EMIT fetched(**result);
}

} // namespace lumivarka

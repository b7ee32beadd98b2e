/*
 * Turns what is typed or pasted into one field into a filled-in reference or a BibTeX import. The
 * button and Return lead to lookUp, which starts a ReferenceLookup; finishLookup takes the answer
 * and either puts the error in the banner or emits fetched. Pasted BibTeX skips the lookup and
 * goes out through bibTeXEntered. A non-null m_lookup means that a lookup is running, and refresh
 * derives the state of the controls from it, so it has to follow each change of that pointer, the
 * banner or m_filledFrom.
 */
#include "bibliography/library/ReferenceLookupRow.h"

#include "bibliography/library/LibraryErrorBanner.h"
#include "formkit/InsetGroup.h"
#include "formkit/RowIconButton.h"
#include "references/BibTeXReader.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

const QString explanationText
    = u"Paste a DOI, PubMed ID, arXiv ID, or ISBN — or any link containing one. The fields below fill in."_s;

} // namespace

ReferenceLookupRow::ReferenceLookupRow(const LookupEndpoints& endpoints, QWidget* parent)
    : QWidget(parent)
    , m_endpoints(endpoints)
    , m_network(new QNetworkAccessManager(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* group = new InsetGroup(this);
    auto* rowWidget = new QWidget(group);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    auto* label = new QLabel(u"Look up"_s, rowWidget);
    label->setFont(SystemFonts::systemFont(13));
    // At least 84, but never narrower than the text needs: a label 95 wide gets 95.
    label->setMinimumWidth(std::max(84, label->sizeHint().width()));
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    label->setPalette(labelPalette);
    row->addWidget(label);
    m_field = new QLineEdit(rowWidget);
    m_field->setFrame(false);
    m_field->setFont(SystemFonts::systemFont(13));
    m_field->setPlaceholderText(u"DOI, PubMed ID, arXiv ID, ISBN, or link"_s);
    m_field->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    row->addWidget(m_field, 1);
    m_button = new RowIconButton(FormSymbols::Symbol::arrowDownCircle, u"Look this identifier up"_s,
        PlatformColors::controlAccentColor(), rowWidget);
    // refresh casts the button's effect to this type unchecked, so no other effect may replace it.
    m_button->setGraphicsEffect(new QGraphicsOpacityEffect(m_button));
    row->addWidget(m_button);
    m_progress = new QProgressBar(rowWidget);
    // An empty range makes the bar a busy indicator without a percentage. It takes the button's
    // place during a lookup.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(22, 22);
    m_progress->hide();
    row->addWidget(m_progress);
    group->addRow(rowWidget);
    column->addWidget(group);

    m_banner = new LibraryErrorBanner(this);
    m_banner->setContentsMargins(12, 0, 12, 0);
    column->addWidget(m_banner);
    m_explanation = new QLabel(this);
    m_explanation->setFont(SystemFonts::systemFont(11));
    m_explanation->setWordWrap(true);
    m_explanation->setContentsMargins(12, 0, 12, 0);
    QPalette notePalette = m_explanation->palette();
    notePalette.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    m_explanation->setPalette(notePalette);
    column->addWidget(m_explanation);

    connect(m_field, &QLineEdit::textChanged, this, &ReferenceLookupRow::refresh);
    // A paste through the context menu or a drop arrives here, with its line
    // breaks gone, which the reader does not need. Text typed key by key is
    // left alone: half an entry already reads as one.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Keeps the lengths before and after the latest change, from which the next handler tells
        // how much text arrived in one step.
        m_previousLength = m_currentLength;
        m_currentLength = text.size();
    });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Whichever of the two signals came first.
        const qsizetype before = m_currentLength == text.size() ? m_previousLength : m_currentLength;
        if (text.size() - before > 1 && takeBibTeX(text))
            m_field->clear();
    });
    // Return looks up, and only that: the sheet's default button is not pressed.
    m_field->installEventFilter(this);
    connect(m_button, &QAbstractButton::clicked, this, &ReferenceLookupRow::lookUp);
    refresh();
}

ReferenceLookupRow::~ReferenceLookupRow()
{
    // The answer of a lookup that outlives the row is dropped.
    cancelLookup();
}

// Disconnects before cancelling, so that a finished signal sent by the cancel does not reach
// finishLookup. The guarded pointer becomes null with the delete, and the refresh in reset relies
// on that.
void ReferenceLookupRow::cancelLookup()
{
    if (m_lookup != nullptr) {
        m_lookup->disconnect(this);
        m_lookup->cancel();
        delete m_lookup.data();
    }
}

// refresh is called outright because clearing an already empty field emits no textChanged.
void ReferenceLookupRow::reset()
{
    cancelLookup();
    m_lookingUp.reset();
    m_filledFrom.reset();
    m_banner->setMessage(std::nullopt);
    m_field->clear();
    refresh();
}

// The search for "@" spares ordinary identifiers the parsing. True means the text was passed on
// and the caller must not keep it in the field; false leaves it to be handled as usual.
bool ReferenceLookupRow::takeBibTeX(const QString& text)
{
    if (!text.contains(u'@') || BibTeXReader::references(text).isEmpty())
        return false;
    Q_EMIT bibTeXEntered(text);
    return true;
}

QAbstractButton* ReferenceLookupRow::lookUpButton() const
{
    return m_button;
}

bool ReferenceLookupRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // lookUp makes its own checks, so Return on unrecognised text does nothing, yet the
            // key is still consumed.
            lookUp();
            return true;
        }
        // The clipboard's own text keeps the line breaks of a .bib file.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && m_field->isEnabled()
            && takeBibTeX(QGuiApplication::clipboard()->text()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// isHidden tells whether the banner itself was hidden, so the answer also holds while the window
// is not on screen.
QString ReferenceLookupRow::note() const
{
    return m_banner->isHidden() ? QString() : m_banner->text();
}

QString ReferenceLookupRow::explanation() const
{
    return m_explanation->isHidden() ? QString() : m_explanation->text();
}

void ReferenceLookupRow::refresh()
{
    const bool recognised = ReferenceIdentifier::detect(m_field->text()).has_value();
    const bool loading = m_lookup != nullptr;
    // Locked during a lookup so that the text stays the one being looked up.
    m_field->setEnabled(!loading);
    m_button->setVisible(!loading);
    m_progress->setVisible(loading);
    m_button->setEnabled(recognised);
    static_cast<QGraphicsOpacityEffect*>(m_button->graphicsEffect())->setOpacity(recognised ? 1.0 : 0.35);
    m_explanation->setText(
        m_filledFrom ? u"Filled in from "_s + *m_filledFrom + u". Check it over before saving."_s : explanationText);
    // An error takes the place of the explanation, so the banner's message must be set before
    // refresh is called.
    m_explanation->setVisible(m_banner->isHidden());
}

// Does nothing while another lookup runs. The identifier is kept in m_lookingUp, from which
// finishLookup names the source.
void ReferenceLookupRow::lookUp()
{
    const std::optional<ReferenceIdentifier> identifier = ReferenceIdentifier::detect(m_field->text());
    if (!identifier.has_value() || m_lookup != nullptr)
        return;
    m_banner->setMessage(std::nullopt);
    m_filledFrom.reset();
    m_lookingUp = identifier;
    m_lookup = ReferenceLookup::start(*identifier, *m_network, m_endpoints, this);
    connect(m_lookup, &ReferenceLookup::finished, this, &ReferenceLookupRow::finishLookup);
    refresh();
}

void ReferenceLookupRow::finishLookup()
{
    ReferenceLookup* lookup = m_lookup;
    // Cleared before the calls to refresh below, which would otherwise still show the lookup as
    // running.
    m_lookup = nullptr;
    if (lookup == nullptr)
        return;
    // The lookup is the sender of the signal being handled, so it may not be deleted directly. The
    // deferred delete also keeps the result reference valid to the end of this method.
    lookup->deleteLater();
    const std::optional<LookupResult>& result = lookup->result();
    // The outer optional is empty when there is no answer at all; the inner value is a reference
    // or a failure. A cancelled lookup only frees the controls and shows no error.
    if (!result.has_value() || (!result->has_value() && result->error().kind() == LookupFailure::Kind::cancelled)) {
        refresh();
        return;
    }
    if (!result->has_value()) {
        m_banner->setMessage(result->error().message());
        refresh();
        return;
    }
    m_filledFrom = m_lookingUp->displayText();
    refresh();
    // Sent last, when the row has already settled, since the receiver may rebuild the form around
    // it.
    Q_EMIT fetched(**result);
}

} // namespace lumivarka

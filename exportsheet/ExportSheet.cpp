/*
 * Shows the export model in a dialog and passes the user's decisions back to it. The constructor
 * builds the frame once and connects the model's change signal to refresh(), which rereads the
 * texts, flags and rendered result. showRendered() then picks a page of the preview stack: empty,
 * failure text, source text, or a PDF, web or Word view created on first use. Whether the dialog
 * is accepted or rejected, it ends in done(), which closes the model first.
 */
#include "exportsheet/ExportSheet.h"
#include "theme/SystemFonts.h"

#include "exportsheet/ExportFolderSummary.h"
#include "exportsheet/ExportOptionsColumn.h"
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/ExportWarningChip.h"
#include "exportsheet/preview/PreviewPDF.h"
#include "exportsheet/preview/PreviewWeb.h"
#include "exportsheet/preview/PreviewWord.h"
#include "formkit/FormRule.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QFrame* divider(QWidget* parent)
{
    QColor ink = parent->palette().color(QPalette::WindowText);
    // The two factors give an opacity of 0.08, so the rule is a faint tint of the text colour and
    // follows the palette.
    ink.setAlphaF(0.4F * 0.2F);
    return makeFormRule(parent, ink);
}

QFont footerFont()
{
    return SystemFonts::systemFont(11.5);
}

} // namespace

ExportSheet::ExportSheet(ExportSheetModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setWindowTitle(u"Export"_s);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(860, 580);
    resize(940, 660);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QLabel(model.inputs().documentTitle, this);
    header->setObjectName(u"exportHeader"_s);
    header->setFont(SystemFonts::systemFont(15, QFont::DemiBold));
    header->setContentsMargins(24, 14, 24, 14);
    // Plain text keeps a title containing characters such as < or & from being read as rich text.
    header->setTextFormat(Qt::PlainText);
    column->addWidget(header);
    column->addWidget(divider(this));

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    m_options = new ExportOptionsColumn(model, this);
    middle->addWidget(m_options);

    auto* pane = new QWidget(this);
    pane->setObjectName(u"previewPane"_s);
    pane->setAutoFillBackground(true);
    QPalette panePalette = pane->palette();
    // lighter(150) multiplies the colour's brightness by 1.5, which sets the pane off from the
    // preview cards.
    panePalette.setColor(QPalette::Window, panePalette.color(QPalette::Mid).lighter(150));
    pane->setPalette(panePalette);
    auto* paneLayout = new QGridLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    m_previews = new QStackedWidget(pane);
    // The first widget added to a QStackedWidget becomes the current one, so the sheet starts on
    // the empty page until a render arrives.
    m_emptyPreview = new QWidget(m_previews);
    m_previews->addWidget(m_emptyPreview);

    m_sourceCard = new QFrame(m_previews);
    m_sourceCard->setObjectName(u"sourcePreviewCard"_s);
    auto* cardMargin = new QVBoxLayout(m_sourceCard);
    cardMargin->setContentsMargins(32, 32, 32, 32);
    auto* card = new QFrame(m_sourceCard);
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    m_sourceLayout = new QVBoxLayout(card);
    m_sourceLayout->setContentsMargins(0, 0, 0, 0);
    m_sourceLayout->setSpacing(0);
    m_sourceText = new QPlainTextEdit(card);
    m_sourceText->setReadOnly(true);
    m_sourceText->setFrameShape(QFrame::NoFrame);
    m_sourceText->setFont(SystemFonts::monospacedSystemFont(12));
    m_sourceText->document()->setDocumentMargin(24);
    m_sourceLayout->addWidget(m_sourceText, 1);
    cardMargin->addWidget(card);
    m_previews->addWidget(m_sourceCard);

    // A plain-text label of its own, so that an exporter's message replaces the preview instead of
    // standing beside an outdated one.
    m_failure = new QLabel(m_previews);
    m_failure->setObjectName(u"renderFailure"_s);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setContentsMargins(32, 32, 32, 32);
    m_failure->setForegroundRole(QPalette::PlaceholderText);
    m_failure->setTextFormat(Qt::PlainText);
    m_previews->addWidget(m_failure);
    paneLayout->addWidget(m_previews, 0, 0);

    m_indicator = new QProgressBar(pane);
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    m_indicator->setRange(0, 0);
    m_indicator->setFixedWidth(80);
    m_indicator->setTextVisible(false);
    // Placed in the same grid cell as the preview stack, so it floats over the centre of the
    // current preview, which stays visible during a new render.
    paneLayout->addWidget(m_indicator, 0, 0, Qt::AlignCenter);
    middle->addWidget(pane, 1);
    column->addLayout(middle, 1);
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 16, 24, 16);
    footer->setSpacing(12);
    m_status = new QLabel(this);
    m_status->setObjectName(u"exportStatus"_s);
    m_status->setFont(footerFont());
    m_status->setForegroundRole(QPalette::PlaceholderText);
    footer->addWidget(m_status);
    m_chip = new ExportWarningChip(this);
    footer->addWidget(m_chip);
    m_figureProgress = new QLabel(this);
    m_figureProgress->setFont(footerFont());
    m_figureProgress->setForegroundRole(QPalette::PlaceholderText);
    footer->addWidget(m_figureProgress);
    footer->addStretch(1);
    m_closeButton = new QPushButton(u"Close"_s, this);
    m_closeButton->setToolTip(u"Close without exporting. The design choices stay with the paper."_s);
    // Push buttons in a dialog are auto-default, and a focused one takes over the Return key.
    // Switching that off here leaves Return to the export button, the dialog's default.
    m_closeButton->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_closeButton);
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(u"exportButton"_s);
    m_exportButton->setDefault(true);
    connect(m_exportButton, &QPushButton::clicked, &m_model, &ExportSheetModel::exportNow);
    footer->addWidget(m_exportButton);
    column->addLayout(footer);

    // Both connections come before the first refresh(), which fills in what was left blank above,
    // such as the export button's title. A dismissal by the model goes through accept() and so
    // also reaches done().
    connect(&m_model, &ExportSheetModel::changed, this, &ExportSheet::refresh);
    connect(&m_model, &ExportSheetModel::dismissRequested, this, &QDialog::accept);
    refresh();
}

ExportSheet::~ExportSheet() = default;

// Both accept() and reject() come through here, which covers the Close button, Escape and a
// dismissal by the model. The model is closed before the base class hides the dialog and emits its
// finished signals, so their receivers find it already closed.
void ExportSheet::done(int result)
{
    m_model.close();
    QDialog::done(result);
}

// Turns the placeholder page into null for callers. For HTML the result is the card around the web
// view, not the view itself, because the card is the page in the stack.
QWidget* ExportSheet::currentPreview() const
{
    QWidget* shown = m_previews->currentWidget();
    return shown == m_emptyPreview ? nullptr : shown;
}

// Rereads everything from the model instead of tracking what changed, so it may be called at any
// time. Empty parts of the footer are hidden, which lets the layout close their gaps.
void ExportSheet::refresh()
{
    m_status->setText(m_model.statusText());
    m_status->setVisible(!m_status->text().isEmpty());
    m_chip->setWarnings(m_model.warnings());
    m_chip->setVisible(!m_model.warnings().isEmpty());
    m_figureProgress->setText(m_model.figureProgressText());
    m_figureProgress->setVisible(m_model.isRenderingFigures());
    m_exportButton->setText(m_model.exportButtonTitle());
    m_exportButton->setEnabled(m_model.canPressExport());
    m_indicator->setVisible(m_model.isRendering());
    showRendered();
}

void ExportSheet::showDocumentPreview(const Rendered& rendered)
{
    // Each preview is made when first needed: the web view starts a browser
    // engine, which a paper exported only to PDF never needs.
    switch (rendered.format) {
    case ExportFormat::pdf:
        if (m_pdf == nullptr) {
            m_pdf = new PreviewPDF(m_previews);
            m_previews->addWidget(m_pdf);
        }
        m_pdf->setData(rendered.payload.data);
        m_previews->setCurrentWidget(m_pdf);
        return;
    case ExportFormat::html:
        // The card and the web view are created together, so testing the view covers both. The
        // view sits inside the card, and the card is what the stack switches to.
        if (m_web == nullptr) {
            m_webCard = new QWidget(m_previews);
            auto* margin = new QVBoxLayout(m_webCard);
            margin->setContentsMargins(32, 32, 32, 32);
            auto* card = new QFrame(m_webCard);
            card->setFrameShape(QFrame::StyledPanel);
            card->setAutoFillBackground(true);
            // Fixed to white rather than the palette's base colour, so the page's surroundings
            // stay white under a dark theme as well.
            QPalette white = card->palette();
            white.setColor(QPalette::Window, Qt::white);
            card->setPalette(white);
            auto* inside = new QVBoxLayout(card);
            inside->setContentsMargins(0, 0, 0, 0);
            m_web = new PreviewWeb(card);
            inside->addWidget(m_web);
            margin->addWidget(card);
            m_previews->addWidget(m_webCard);
        }
        m_web->setHtml(QString::fromUtf8(rendered.payload.data));
        m_previews->setCurrentWidget(m_webCard);
        return;
    case ExportFormat::word:
        if (m_word == nullptr) {
            m_word = new PreviewWord(m_previews);
            m_previews->addWidget(m_word);
        }
        m_word->setDocument(rendered.payload.data, m_model.inputs().documentTitle);
        m_previews->setCurrentWidget(m_word);
        return;
    // showRendered() handles formats with a primary file itself, so these two have nothing to do
    // here; the cases keep the switch complete.
    case ExportFormat::markdown:
    case ExportFormat::quarto:
        return;
    }
}

// The order of the tests matters: no result comes first, then a failure, whose payload is empty
// and must not be shown as a document. After that, a format with a primary file goes to the source
// card and the others go to showDocumentPreview().
void ExportSheet::showRendered()
{
    const std::optional<Rendered>& rendered = m_model.rendered();
    if (!rendered) {
        m_previews->setCurrentWidget(m_emptyPreview);
        return;
    }
    if (rendered->failure) {
        m_failure->setText(*rendered->failure);
        m_previews->setCurrentWidget(m_failure);
        return;
    }
    const std::optional<QString> primary = exportFormats::primaryFile(rendered->format);
    if (!primary) {
        showDocumentPreview(*rendered);
        return;
    }
    // Rebuilding the text on every refresh would lose the reader's scroll
    // position; only a new payload replaces it.
    if (m_previews->currentWidget() == m_sourceCard && m_shownData == rendered->payload.data
        && (m_folderSummary != nullptr) == !rendered->payload.folderFiles.isEmpty())
        return;
    // Remembered for the comparison above. Going from a single file to a folder with identical
    // text still gets here, because the presence of a summary then differs from what the payload
    // needs.
    m_shownData = rendered->payload.data;
    // Deleting the widget also takes it out of the layout and resets the QPointer to null. If the
    // new payload has no folder files it stays null, which is how the test above recognises a
    // single file; deleting null does nothing.
    delete m_folderSummary;
    if (!rendered->payload.folderFiles.isEmpty()) {
        auto* summary = new QWidget(m_sourceText->parentWidget());
        auto* layout = new QVBoxLayout(summary);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new ExportFolderSummary(rendered->payload.folderFiles.keys(), *primary, summary));
        auto* line = new QFrame(summary);
        line->setFrameShape(QFrame::HLine);
        layout->addWidget(line);
        m_folderSummary = summary;
        // Index 0 puts the summary above the text, which has the stretch and so takes the
        // remaining height.
        m_sourceLayout->insertWidget(0, summary);
    }
    m_sourceText->setPlainText(QString::fromUtf8(rendered->payload.data));
    m_previews->setCurrentWidget(m_sourceCard);
}

} // namespace lumivarka

/*
 * Takes BibTeX typed, pasted or loaded from a file and merges it into the library document. A
 * file's text comes from the loader through showLoadedText(), which puts it in the editor or, when
 * it is too long, keeps it in m_largeText and shows a preview. performImport() hands the text and
 * the current references to the run, and finishImport() stores the result or starts again if the
 * library has changed. refreshImportButton() derives the controls' state from isBusy() and the
 * text, so it has to follow each change of either.
 */
#include "bibliography/library/BibTeXImportSheet.h"

#include "bibliography/library/BibTeXFileLoader.h"
#include "bibliography/library/BibTeXImportRun.h"
#include "bibliography/library/LibraryDocument.h"
#include "bibliography/library/LibraryErrorBanner.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

// The loader and the run are children of the sheet, so deleting it destroys them too, and their
// destructors abandon work still under way.
BibTeXImportSheet::BibTeXImportSheet(LibraryDocument& document, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
    , m_loader(new BibTeXFileLoader(this))
    , m_run(new BibTeXImportRun(this))
{
    setWindowTitle(u"Import BibTeX"_s);
    setMinimumSize(480, 380);
    resize(520, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 12);
    auto* title = new QLabel(u"Import BibTeX"_s, this);
    title->setFont(SystemFonts::systemFont(15, QFont::DemiBold));
    auto* done = new QPushButton(u"Done"_s, this);
    done->setFlat(true);
    done->setAutoDefault(false);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(done);
    column->addLayout(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(10);
    auto* label = new QLabel(u"BibTeX"_s, this);
    label->setFont(SystemFonts::systemFont(12, QFont::DemiBold));
    label->setContentsMargins(4, 0, 4, 0);
    body->addWidget(label);
    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(SystemFonts::monospacedSystemFont(12));
    m_editor->setMinimumHeight(240);
    m_editor->setPlaceholderText(
        u"@article{key,\n  author = {Surname, First},\n  title = {\u2026},\n  year = {2024}\n}"_s);
    body->addWidget(m_editor, 1);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    m_progress->hide();
    body->addWidget(m_progress);
    m_fileError = new LibraryErrorBanner(this);
    body->addWidget(m_fileError);
    m_message = new QLabel(this);
    m_message->setFont(SystemFonts::systemFont(12));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(4, 0, 4, 0);
    m_message->hide();
    body->addWidget(m_message);
    column->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 12, 20, 12);
    m_choose = new QPushButton(u"Choose .bib File\u2026"_s, this);
    m_choose->setFlat(true);
    m_choose->setAutoDefault(false);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    m_import = new QPushButton(u"Import"_s, this);
    m_import->setDefault(true);
    bottom->addWidget(m_choose);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_import);
    column->addLayout(bottom);

    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &BibTeXImportSheet::chooseFile);
    connect(m_import, &QPushButton::clicked, this, &BibTeXImportSheet::performImport);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &BibTeXImportSheet::refreshImportButton);
    connect(m_loader, &BibTeXFileLoader::progress, this, [this](qint64 read, qint64 total) {
        // The bar counts in thousandths, which keeps byte counts out of its int range: 256 KiB of
        // 1 MiB gives 250. Setting the range here also ends the busy display that loadFile()
        // started.
        m_progress->setRange(0, 1000);
        m_progress->setValue(total > 0 ? int(read * 1000 / total) : 0);
    });
    connect(m_loader, &BibTeXFileLoader::finished, this, [this](const std::expected<QString, QString>& result) {
        m_progress->hide();
        if (result.has_value()) {
            m_fileError->setMessage(std::nullopt);
            showLoadedText(*result);
        } else {
            // A failed read leaves the editor and any large text held from before as they were.
            m_fileError->setMessage(result.error());
        }
        // The loader stopped counting as loading before it sent this signal, so the controls come
        // back here.
        refreshImportButton();
    });
    connect(m_run, &BibTeXImportRun::finished, this, &BibTeXImportSheet::finishImport);
    refreshImportButton();
    // What the sheet is for: typing or pasting BibTeX, not pressing Done.
    m_editor->setFocus();
}

BibTeXImportSheet::~BibTeXImportSheet() = default;

QString BibTeXImportSheet::message() const
{
    // Asks isHidden() and not isVisible(), which would also be false while the sheet itself is not
    // on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

bool BibTeXImportSheet::isBusy() const
{
    return m_loader->isLoading() || m_run->isRunning();
}

void BibTeXImportSheet::setMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void BibTeXImportSheet::refreshImportButton()
{
    // The held large text takes precedence, since the editor then has only its beginning.
    const QString text = m_largeText.value_or(m_editor->toPlainText());
    m_import->setEnabled(!isBusy() && !text.trimmed().isEmpty());
    m_choose->setEnabled(!isBusy());
    // While a large text is held the preview stays read-only: edits to it would not reach the
    // import.
    m_editor->setReadOnly(isBusy() || m_largeText.has_value());
}

void BibTeXImportSheet::showLoadedText(const QString& text)
{
    if (text.size() <= editorTextLimit) {
        // Reset before the editor is filled, because setPlainText() fires textChanged and
        // refreshImportButton() would otherwise still see the old large text.
        m_largeText.reset();
        setMessage({});
        m_editor->setPlainText(text);
        return;
    }
    m_largeText = text;
    constexpr qsizetype previewLength = 16 * 1024;
    // Cuts the preview at the last line end at or before index 16384, so that no line is split: a
    // line break at 16300 keeps 16300 characters. With none, or only one at the very start, it
    // cuts at 16384.
    const qsizetype lineEnd = text.lastIndexOf(u'\n', previewLength);
    m_editor->setPlainText(text.first(lineEnd > 0 ? lineEnd : previewLength) + u"\n\u2026"_s);
    // The size is measured in UTF-8 bytes, as in a file, and not in the string's UTF-16 units: "é"
    // counts as two.
    setMessage(u"\u201C"_s + m_loadingName + u"\u201D is "_s
        + QLocale().formattedDataSize(text.toUtf8().size(), 1, QLocale::DataSizeSIFormat)
        + u": the editor shows its beginning, and Import reads all of it."_s);
}

void BibTeXImportSheet::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, u"Choose a BibTeX File"_s, {}, u"BibTeX files (*.bib *.bibtex *.txt);;All files (*)"_s);
    // A dismissed dialog returns an empty path, and the sheet stays as it was.
    if (!path.isEmpty())
        loadFile(path);
}

void BibTeXImportSheet::loadFile(const QString& path)
{
    m_loadingName = QFileInfo(path).fileName();
    // An empty range shows a busy bar until the first progress report; a quick read may finish
    // without one.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_loader->load(path);
    // Comes after load(), which is what makes isBusy() true; called earlier, it would leave the
    // buttons enabled.
    refreshImportButton();
}

void BibTeXImportSheet::performImport()
{
    const QString text = m_largeText.value_or(m_editor->toPlainText());
    if (text.trimmed().isEmpty() || isBusy())
        return;
    // Kept so that finishImport() can merge the same text again without going back to the editor.
    m_importText = text;
    m_progress->setRange(0, 0);
    m_progress->show();
    m_run->start(m_importText, m_document.references());
    refreshImportButton();
}

void BibTeXImportSheet::finishImport(const BibTeXImport::Result& result, const QList<Reference>& mergedInto)
{
    // The library moved while the entries were merged (a remote copy came
    // in): merge again into what it holds now.
    if (const QList<Reference> now = m_document.references(); now != mergedInto) {
        // The stale result is dropped. start() marks the run as running again at once, so the
        // sheet stays busy and the bar stays up until a merge matches the library.
        m_run->start(m_importText, now);
        return;
    }
    m_progress->hide();
    refreshImportButton();
    if (const auto* unchanged = std::get_if<BibTeXImport::Unchanged>(&result)) {
        // With nothing to write, the sheet stays open with the note, and the text can be changed
        // and tried again.
        setMessage(unchanged->message);
        return;
    }
    const auto& changed = std::get<BibTeXImport::Changed>(result);
    // The library is updated before the summary is announced, so a listener that looks at the
    // document finds the imported entries there.
    m_document.setReferences(changed.outcome.references);
    Q_EMIT importedSummary(BibTeXImport::summaryText(changed.outcome));
    accept();
}

} // namespace lumivarka

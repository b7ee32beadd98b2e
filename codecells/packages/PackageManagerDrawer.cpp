/*
 * Builds one section per visible language inside a scrolling column and passes the user's choices
 * on to the PackageManagerContent. The set of sections is fixed in the constructor, from the
 * languages visible at that moment. The first show event then asks for the data, and the sections
 * redraw themselves as the content changes. When a section asks for an external environment, the
 * drawer runs the folder dialog and hands the result to the content. The content is held by
 * reference and must outlive the drawer.
 */
#include "codecells/packages/PackageManagerDrawer.h"

#include "codecells/PackageManagerContent.h"
#include "codecells/packages/PackageManagerSection.h"
#include "formkit/EditorDismissButton.h"
#include "formkit/EditorSurfaceHeader.h"
#include "theme/PlatformColors.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

PackageManagerDrawer::PackageManagerDrawer(PackageManagerContent& content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setMinimumSize(480, 380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header
        = new EditorSurfaceHeader(m_content.drawerTitle(), std::nullopt, QIcon::fromTheme(u"package-x-generic"_s));
    auto* done = new EditorDismissButton(u"Done"_s, header);
    connect(done, &QAbstractButton::clicked, this, &PackageManagerDrawer::doneRequested);
    header->addAction(done);
    m_header = header;
    layout->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    layout->addWidget(rule);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The bar stays in place so that the column keeps one width whether or not it overflows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    const QList<ComputeLanguage> languages = m_content.visibleLanguages();
    if (languages.isEmpty()) {
        m_emptyNote
            = new QLabel(u"This document doesn’t run code yet — add a code cell to create its environment."_s, body);
        m_emptyNote->setWordWrap(true);
        QPalette palette = m_emptyNote->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
        m_emptyNote->setPalette(palette);
        column->addWidget(m_emptyNote);
    }
    for (ComputeLanguage language : languages) {
        auto* section = new PackageManagerSection(m_content, language, body);
        connect(section, &PackageManagerSection::externalEnvironmentRequested, this,
            &PackageManagerDrawer::pickEnvironment);
        m_sections.append(section);
        column->addWidget(section);
    }
    column->addStretch(1);
    // QScrollArea needs the body's layout to be in place before this call, or the body would not
    // show.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
}

QLabel* PackageManagerDrawer::titleLabel() const
{
    // m_header is only set in the constructor, to an EditorSurfaceHeader, so the cast holds.
    return static_cast<EditorSurfaceHeader*>(m_header)->titleLabel();
}

PackageManagerSection* PackageManagerDrawer::section(ComputeLanguage language) const
{
    for (PackageManagerSection* section : m_sections) {
        if (section->language() == language)
            return section;
    }
    return nullptr;
}

void PackageManagerDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag limits the requests to the
    // first one.
    if (m_asked)
        return;
    m_asked = true;
    m_content.requestStatus(false);
    // With no section there is no menu to offer these facts in, so they are not loaded.
    if (!m_sections.isEmpty())
        m_content.loadEnvironmentFacts();
}

std::optional<QString> PackageManagerDrawer::chooseEnvironment(ComputeLanguage language)
{
    const bool python = language == ComputeLanguage::python;
    QFileDialog dialog(window(),
        python ? u"Choose a virtual environment folder (e.g. .venv) or a python3 executable."_s
               : u"Choose an R library folder (e.g. an renv project library)."_s);
    // Files stay listed so that a Python environment's folder is recognised
    // by its bin folder; the choice is the folder.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !python);
    // Hidden entries must be listed, or dot folders such as .venv could not be picked on Unix.
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The empty check guards first(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void PackageManagerDrawer::pickEnvironment(ComputeLanguage language)
{
    // A cancelled dialog yields no value and leaves the content untouched.
    if (const std::optional<QString> picked = chooseEnvironment(language))
        m_content.chooseExternalEnvironment(language, *picked);
}

} // namespace lumivarka

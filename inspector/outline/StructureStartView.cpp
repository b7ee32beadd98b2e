/*
 * Lays out the column shown on a blank page and turns a chosen preset into changes to a paper. The
 * widget itself only emits chosen; the static apply() holds no link to a widget, so whoever
 * handles the signal has to call it. apply() first tests the body, then writes the targets
 * straight into the paper's settings and sends the headings to the editor as a command.
 */
#include "inspector/outline/StructureStartView.h"

#include "document/PaperContent.h"
#include "editor/EditorController.h"
#include "manuscript/AbstractSections.h"
#include "platform/Unicode.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The order here is the order of the menu entries.
constexpr StructurePreset presets[] = {StructurePreset::imrad, StructurePreset::caseReport,
    StructurePreset::systematicReview, StructurePreset::studyProtocol};

} // namespace

StructureStartView::StructureStartView(DocumentLanguage language, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"structureStart"_s);
    setMaximumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    const QIcon symbol = QIcon::fromTheme(u"text-x-generic"_s);
    // fromTheme gives a null icon when the icon theme lacks the name; the column then starts with
    // the title.
    if (!symbol.isNull()) {
        auto* image = new QLabel(this);
        image->setAlignment(Qt::AlignHCenter);
        image->setPixmap(symbol.pixmap(32, 32));
        column->addWidget(image);
    }
    auto* label = new QLabel(u"A blank page"_s, this);
    label->setFont(SystemFonts::systemFont(17, QFont::DemiBold));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    auto* description
        = new QLabel(u"Start typing — or lay down the sections a journal expects, and write into them."_s, this);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setFont(SystemFonts::systemFont(13));
    QPalette secondary = description->palette();
    secondary.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    description->setPalette(secondary);
    column->addWidget(description);
    m_button = new QToolButton(this);
    m_button->setText(u"Choose a Structure"_s);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_button);
    // The titles are fixed here, so another language needs a new view. The lambda copies preset
    // because the loop variable is gone when an action fires.
    for (const StructurePreset preset : presets)
        m_menu->addAction(localizedTitle(preset, language), this, [this, preset] { Q_EMIT chosen(preset); });
    m_button->setMenu(m_menu);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
}

bool StructureStartView::apply(PaperContent& paper, EditorController& controller, StructurePreset preset)
{
    const DocumentLanguage language = paper.settings().language;
    const DocumentExporter::ExtractedAbstracts split = DocumentExporter::extractAbstracts(paper.manuscript(), language);
    // Only the text outside abstracts counts, so a paper holding just an abstract passes.
    if (!unicode::trimmingWhitespaceAndNewlines(split.body).isEmpty()) {
        QApplication::beep();
        return false;
    }
    PaperSettings settings = paper.settings();
    const QMap<QString, LengthLimit> targets = lengthTargets(preset, language);
    // insert() overwrites an equal key and leaves the others alone.
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        settings.sectionLengthTargets.insert(it.key(), it.value());
    paper.setSettings(settings);
    // The template is added only when no abstract was found, so an existing one is not doubled.
    const QString markdown = (split.abstracts.isEmpty() ? DocumentExporter::abstractTemplate(language) : QString())
        + presetMarkdown(preset, language);
    controller.send(EditorCommand::appendStructure(markdown));
    return true;
}

} // namespace lumivarka

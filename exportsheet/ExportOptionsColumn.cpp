/*
 * Lays out the export choices as a scrolling stack of form controls and turns user actions into
 * calls on the model. Data runs in a circle: rebuild() reads the model and creates fresh controls,
 * a control's signal edits the model, and the model's change signal queues the next rebuild(). The
 * source family stops after the family control and the design row; the other formats also get the
 * appearance, abstracts and More blocks, which append themselves to m_column in call order. Since
 * the widgets are thrown away each time, state that must survive, such as whether More is
 * unfolded, is read from the model.
 */
#include "exportsheet/ExportOptionsColumn.h"

#include "exportsheet/AccentRow.h"
#include "exportsheet/DesignPickerRow.h"
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/ExportSheetTexts.h"
#include "formkit/CapsuleSegmentedControl.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "formkit/MenuRow.h"
#include "formkit/ToggleRow.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Names a language in that language itself, so the label reads the same whatever the paper is
// written in. A value outside the four cases drops out of the switch and gives an empty string.
QString languageName(DocumentLanguage language)
{
    switch (language) {
    case DocumentLanguage::english:
        return u"English"_s;
    case DocumentLanguage::german:
        return u"Deutsch"_s;
    case DocumentLanguage::french:
        return u"Français"_s;
    case DocumentLanguage::spanish:
        return u"Español"_s;
    }
    return {};
}

// Adding the group to the box's layout reparents it from m_content to the box. The returned box is
// then the one widget the caller has to place, and deleting it in rebuild() takes the title and
// the rows along.
QWidget* section(QWidget* parent, const QString& title, InsetGroup* group)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new FormSectionHeader(title, box));
    layout->addWidget(group);
    return box;
}

} // namespace

ExportOptionsColumn::ExportOptionsColumn(ExportSheetModel& model, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
{
    setObjectName(u"exportOptions"_s);
    setFixedWidth(320);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below takes ownership. The layout is installed
    // first, since QScrollArea expects the content to have its layout before it is handed over.
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 24, 20, 24);
    m_column->setSpacing(24);
    setWidget(m_content);
    connect(&m_model, &ExportSheetModel::changed, this, &ExportOptionsColumn::scheduleRebuild);
    rebuild();
}

void ExportOptionsColumn::scheduleRebuild()
{
    // Folds a burst of changes into one rebuild: three changes in the same event handler queue a
    // single timer, because the second and third return here.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call of rebuild() may have run since the timer was queued. It clears the flag,
        // so the timer then leaves the fresh controls alone.
        if (m_rebuildPending)
            rebuild();
    });
}

void ExportOptionsColumn::rebuild()
{
    m_rebuildPending = false;
    // The layout items go at once, the widgets when control is back in the event loop. The
    // trailing stretch is an item without a widget, hence the check.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }

    QStringList familyTitles;
    for (ExportFamily family : exportFormats::families())
        familyTitles.append(exportFormats::label(family));
    auto* families = new CapsuleSegmentedControl(familyTitles, m_content);
    families->setObjectName(u"exportFamily"_s);
    // A segment's number is its position in families(). The titles, this selection and the lookup
    // in the handler below must keep using the same list in the same order.
    families->setSelection(static_cast<int>(exportFormats::families().indexOf(m_model.family())));
    connect(families, &CapsuleSegmentedControl::selected, &m_model,
        [this](int index) { m_model.setFamily(exportFormats::families().value(index)); });
    m_column->addWidget(families);
    auto* designs = new DesignPickerRow(m_model, m_content);
    designs->setObjectName(u"designPicker"_s);
    m_column->addWidget(designs);

    // Markdown and Quarto end here; the groups below are built for PDF, HTML and Word.
    if (exportFormats::family(m_model.format()) != ExportFamily::source) {
        addAppearance();
        addAbstracts();
        addMore();
    }
    m_column->addStretch(1);
}

void ExportOptionsColumn::addAppearance()
{
    const ExportFormat format = m_model.format();
    const PaperSettings& settings = m_model.settings();
    auto* group = new InsetGroup(m_content);
    group->setObjectName(u"appearance"_s);
    group->addRow(new AccentRow(m_model, m_model.inputs().brandColors, group));
    if (format == ExportFormat::pdf || format == ExportFormat::word) {
        auto* size = new MenuRow(u"Paper size"_s, {u"A4"_s, u"US Letter"_s}, group);
        size->setCurrentTitle(settings.paperSize == PaperSize::a4 ? u"A4"_s : u"US Letter"_s);
        // The index follows the order of the titles above: 0 is A4, anything else US Letter.
        // Reordering the titles means changing this test too.
        connect(size, &MenuRow::chosen, &m_model, [this](int index) {
            m_model.editSettings(
                [index](PaperSettings& s) { s.paperSize = index == 0 ? PaperSize::a4 : PaperSize::usLetter; });
        });
        group->addRow(size);
    }
    if (format == ExportFormat::html) {
        group->addRow(new SchemeRow(m_model, group));
        // The switch acts on library-drawn figures, so a paper without them does not get the row.
        if (m_model.hasLibraryFigures()) {
            auto* interactive = new ToggleRow(u"Interactive figures"_s, group);
            interactive->setToolTip(
                u"Tooltips and series highlighting on library-drawn figures; off embeds them as static images."_s);
            interactive->setOn(settings.htmlInteractiveFigures);
            connect(interactive, &ToggleRow::toggled, &m_model,
                [this](bool on) { m_model.editSettings([on](PaperSettings& s) { s.htmlInteractiveFigures = on; }); });
            group->addRow(interactive);
        }
    }
    m_column->addWidget(group);
}

// Lists the paper's abstract languages as switches. The settings store the excluded languages, so
// a switch shows the opposite of membership: a language missing from the set is on, and switching
// it off inserts it. Word shares the PDF set; HTML has its own.
void ExportOptionsColumn::addAbstracts()
{
    const bool isHTML = m_model.format() == ExportFormat::html;
    const PaperSettings& settings = m_model.settings();
    const std::set<DocumentLanguage>& excluded
        = isHTML ? settings.htmlExcludedAbstractLanguages : settings.pdfExcludedAbstractLanguages;
    const QList<DocumentLanguage>& languages = m_model.abstractLanguages();
    // One language alone offers no choice, so the section is skipped, unless that language is
    // excluded: then its row must stay, or it could not be switched on again. With German alone,
    // an empty set returns here, while a set holding German shows one row that is off.
    if (languages.size() < 2 && !(languages.size() == 1 && excluded.contains(languages.first())))
        return;
    auto* group = new InsetGroup(m_content);
    for (DocumentLanguage language : languages) {
        auto* row = new ToggleRow(languageName(language), group);
        row->setOn(!excluded.contains(language));
        // Captures by value, because the loop variable and the references above are gone when the
        // switch is used. The set is picked again inside, from the settings object being edited.
        connect(row, &ToggleRow::toggled, &m_model, [this, isHTML, language](bool on) {
            m_model.editSettings([isHTML, language, on](PaperSettings& s) {
                std::set<DocumentLanguage>& set
                    = isHTML ? s.htmlExcludedAbstractLanguages : s.pdfExcludedAbstractLanguages;
                if (on)
                    set.erase(language);
                else
                    set.insert(language);
            });
        });
        group->addRow(row);
    }
    auto* box = section(m_content, u"Abstracts"_s, group);
    box->setObjectName(u"abstracts"_s);
    m_column->addWidget(box);
}

// Builds the fold button and, when unfolded, the Include, Page and Preprint sections. The button
// merely flips the flag in the model; the sections appear or vanish through the rebuild that the
// model's change signal queues.
void ExportOptionsColumn::addMore()
{
    const ExportFormat format = m_model.format();
    const bool isPage = format == ExportFormat::pdf || format == ExportFormat::word;
    const PaperSettings& settings = m_model.settings();

    auto* disclosureGroup = new InsetGroup(m_content);
    auto* more = new QPushButton(m_model.showsMore() ? u"More  ▾"_s : u"More  ▸"_s, disclosureGroup);
    more->setObjectName(u"more"_s);
    more->setFlat(true);
    more->setStyleSheet(u"QPushButton { text-align: left; padding: 9px 12px; border: none; }"_s);
    connect(more, &QPushButton::clicked, &m_model, [this] { m_model.setShowsMore(!m_model.showsMore()); });
    disclosureGroup->addRow(more);
    m_column->addWidget(disclosureGroup);
    if (!m_model.showsMore())
        return;

    // Makes one switch bound to one setting. The value is set before the signal is connected, so
    // filling the row cannot come back as an edit. The writer is copied into the connection since
    // it outlives this call, whereas the inner lambda refers to locals and relies on
    // editSettings() running it before returning.
    auto toggle = [this](InsetGroup* group, const QString& label, bool on, auto write, const QString& tip = {}) {
        auto* row = new ToggleRow(label, group);
        row->setOn(on);
        if (!tip.isEmpty())
            row->setToolTip(tip);
        connect(row, &ToggleRow::toggled, &m_model,
            [this, write](bool value) { m_model.editSettings([&](PaperSettings& s) { write(s, value); }); });
        group->addRow(row);
        return row;
    };

    auto* include = new InsetGroup(m_content);
    toggle(include, u"Table of contents"_s, settings.includeTableOfContents,
        [](PaperSettings& s, bool v) { s.includeTableOfContents = v; });
    if (m_model.hasFiguresOrTables()) {
        toggle(include, u"Lists of figures & tables"_s, settings.includeFigureTableLists,
            [](PaperSettings& s, bool v) { s.includeFigureTableLists = v; });
    }
    toggle(
        include, u"Number sections"_s, settings.numberSections, [](PaperSettings& s, bool v) { s.numberSections = v; });
    // These two citation styles force the bibliography: the row shows on and is locked, but
    // appendBibliography is not written. A stored "off" therefore reads as on under AMA and as off
    // again once another style is chosen.
    const bool required
        = settings.citationStyle == CitationStyle::ama || settings.citationStyle == CitationStyle::vancouver;
    ToggleRow* bibliography = toggle(include, u"Bibliography"_s, required || settings.appendBibliography,
        [](PaperSettings& s, bool v) { s.appendBibliography = v; });
    if (required)
        bibliography->setLocked(true, u"Required by "_s + rawValue(settings.citationStyle).toUpper());
    auto* includeBox = section(m_content, u"Include"_s, include);
    includeBox->setObjectName(u"include"_s);
    m_column->addWidget(includeBox);

    if (isPage) {
        auto* page = new InsetGroup(m_content);
        toggle(
            page, u"Running head"_s, settings.showsRunningHead,
            [](PaperSettings& s, bool v) { s.showsRunningHead = v; },
            u"The short title (the Running title property, else the title) in the top margin of every page after the first."_s);
        toggle(
            page, u"Page numbers"_s, settings.showsPageNumbers,
            [](PaperSettings& s, bool v) { s.showsPageNumbers = v; },
            u"Centred page numbers in the bottom margin of every page."_s);
        // Needs both PDF and a title-page value for the logo, so Word does not offer this row even
        // when the paper has a logo.
        if (format == ExportFormat::pdf && settings.titlePage.value(MetadataKind::logo)) {
            toggle(page, u"Logo on every page"_s, settings.logoOnEveryPage,
                [](PaperSettings& s, bool v) { s.logoOnEveryPage = v; });
        }
        auto* pageBox = section(m_content, u"Page"_s, page);
        pageBox->setObjectName(u"page"_s);
        m_column->addWidget(pageBox);
    }

    auto* preprint = new InsetGroup(m_content);
    const PreprintOptions& options = settings.preprint;
    // The main switch has no setting of its own: it is on when at least one of the three parts is.
    // With just the stamp set it shows on; switching it off clears all three, and switching it on
    // sets all three. Turning off the last part makes the main switch go off and the detail rows
    // disappear at the next rebuild.
    const bool anyOn = options.showsLineNumbers || options.showsNotice || options.showsStamp;
    toggle(preprint, u"Preprint"_s, anyOn, [](PaperSettings& s, bool v) {
        s.preprint.showsLineNumbers = v;
        s.preprint.showsNotice = v;
        s.preprint.showsStamp = v;
    });
    if (anyOn) {
        if (isPage) {
            toggle(
                preprint, u"Line numbers"_s, options.showsLineNumbers,
                [](PaperSettings& s, bool v) { s.preprint.showsLineNumbers = v; },
                u"Numbers every body line in the left margin — what preprint servers and reviewers ask for."_s);
        }
        toggle(
            preprint, u"Not-peer-reviewed notice"_s, options.showsNotice,
            [](PaperSettings& s, bool v) { s.preprint.showsNotice = v; },
            u"A small line above the title: “Preprint — not peer-reviewed”, in the document language."_s);
        toggle(
            preprint, u"Date & DOI stamp"_s, options.showsStamp,
            [](PaperSettings& s, bool v) { s.preprint.showsStamp = v; },
            u"“Preprint · date · DOI” in every PDF page's footer and the HTML meta row."_s);
    }
    auto* preprintBox = section(m_content, u"Preprint"_s, preprint);
    preprintBox->setObjectName(u"preprint"_s);
    m_column->addWidget(preprintBox);
}

} // namespace lumivarka

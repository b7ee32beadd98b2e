/*
 * Builds the form for a paper's format settings and keeps it in step with the paper. Each row is
 * registered under its label, and the label is then the key for wiring, updating and hiding it. A
 * user's choice goes through the `edit` wrapper into a copy of the settings and back to the paper;
 * follow then reads the paper and sets the controls. The paper thus holds the truth and the
 * controls only mirror it. The constructor must add the rows before it connects them, and connect
 * them before the first follow.
 */
#include "inspector/FormatInspector.h"

#include "document/PaperContent.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "formkit/MenuRow.h"
#include "formkit/ToggleRow.h"
#include "inspector/LengthLimitsGroup.h"
#include "manuscript/ExportValidator.h"
#include "platform/RawEnum.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// These texts are both what the user sees and the keys of m_rows, m_toggles, m_menus and
// m_groupOf. Two rows with the same label would overwrite each other there.
const QString typefaceLabel = u"Typeface"_s;
const QString lineSpacingLabel = u"Line spacing"_s;
const QString pageNumbersLabel = u"Page numbers"_s;
const QString runningHeadLabel = u"Running head"_s;
const QString logoLabel = u"Logo on every page"_s;
const QString preprintLabel = u"Preprint"_s;
const QString lineNumbersLabel = u"Line numbers"_s;
const QString noticeLabel = u"Not-peer-reviewed notice"_s;
const QString stampLabel = u"Date & DOI stamp"_s;
const QString numberSectionsLabel = u"Number sections"_s;
const QString crossReferencesLabel = u"Cross-references"_s;
const QString contentsLabel = u"Table of contents"_s;
const QString listsLabel = u"Lists of figures & tables"_s;
const QString bibliographyLabel = u"Bibliography"_s;
const QString citationStyleLabel = u"Citation style"_s;
const QString languageLabel = u"Language"_s;

// The position in each of these arrays is the option's index in its menu. Arrays and title lists
// must have the same length and order: spacings[2] is oneAndHalf and spacingTitles[2] is "1.5".
constexpr EditorTypeface typefaces[] = {EditorTypeface::sans, EditorTypeface::serif};
constexpr LineSpacing spacings[]
    = {LineSpacing::single, LineSpacing::onePointTwo, LineSpacing::oneAndHalf, LineSpacing::doubled};
constexpr CrossReferenceStyle crossReferenceStyles[]
    = {CrossReferenceStyle::automatic, CrossReferenceStyle::full, CrossReferenceStyle::shortForm};
constexpr CitationStyle citationStyles[] = {CitationStyle::ama, CitationStyle::apa, CitationStyle::chicago,
    CitationStyle::harvard, CitationStyle::mla, CitationStyle::vancouver};
constexpr DocumentLanguage languages[]
    = {DocumentLanguage::english, DocumentLanguage::german, DocumentLanguage::french, DocumentLanguage::spanish};

const QStringList typefaceTitles{u"Sans"_s, u"Serif"_s};
const QStringList spacingTitles{u"1.0"_s, u"1.2"_s, u"1.5"_s, u"2.0"_s};
const QStringList crossReferenceTitles{u"Automatic"_s, u"Full (Figure 3)"_s, u"Short (Fig. 3)"_s};
const QStringList languageTitles{u"English"_s, u"Deutsch"_s, u"Français"_s, u"Español"_s};

// Built from citationStyles, so the order always matches. follow words the current style in the
// same way, and the two must stay alike for the title to be one of the options.
QStringList citationStyleTitles()
{
    QStringList titles;
    for (const CitationStyle style : citationStyles)
        titles.append(rawValue(style).toUpper());
    return titles;
}

// A value missing from the array gives 0, so the menu would show its first option. A new enum case
// therefore has to be added to the array as well.
template <typename E, size_t N>
int indexOf(const E (&cases)[N], E value)
{
    for (size_t i = 0; i < N; ++i) {
        if (cases[i] == value)
            return int(i);
    }
    return 0;
}

// For these styles follow shows the bibliography as on and locks its toggle.
bool isNumericStyle(CitationStyle style)
{
    return style == CitationStyle::ama || style == CitationStyle::vancouver;
}

// There is no stored "preprint" setting: it counts as on while at least one of its three parts is.
bool preprintEnabled(const PreprintOptions& preprint)
{
    return preprint.showsLineNumbers || preprint.showsNotice || preprint.showsStamp;
}

// Returns the box to put in the column and hands back through `group` the inner group that takes
// the rows.
QWidget* groupBox(QWidget* parent, const QString& title, InsetGroup*& group)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new FormSectionHeader(title, box));
    group = new InsetGroup(box);
    column->addWidget(group);
    return box;
}

} // namespace

// Goes in at position 0, so of several groups the one inserted last stands on top. The cast holds
// because the constructor gives the content widget a QVBoxLayout. The group takes on the current
// editable state here and is remembered so that setEditable reaches it later.
void FormatInspector::insertLeadingGroup(QWidget* group)
{
    QWidget* content = widget();
    group->setParent(content);
    static_cast<QVBoxLayout*>(content->layout())->insertWidget(0, group);
    group->setEnabled(m_isEditable);
    m_leadingGroups.append(group);
}

FormatInspector::FormatInspector(PaperContent* paper, bool isEditable, bool showsLengthCounts, QWidget* parent)
    : QScrollArea(parent)
    , m_paper(paper)
{
    setObjectName(u"formatInspector"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    // The scroll bar takes its own width here, so the sides give some back.
    column->setContentsMargins(16, 18, 16, 24);
    column->setSpacing(22);

    // One variable serves all boxes: each groupBox call points it at the new group, and the rows
    // added next go there.
    InsetGroup* group = nullptr;
    column->addWidget(groupBox(content, u"Text"_s, group));
    addMenu(group, typefaceLabel, typefaceTitles);
    addMenu(group, lineSpacingLabel, spacingTitles);

    column->addWidget(groupBox(content, u"Page"_s, group));
    addToggle(group, pageNumbersLabel, u"Centred page numbers in the bottom margin of every PDF page."_s);
    addToggle(group, runningHeadLabel,
        u"The short title (the Running title property, else the title) in the top margin of every PDF page after the first."_s);
    addToggle(group, logoLabel,
        u"Repeats the document logo as a small mark in the top margin of every PDF page after the first."_s);
    addToggle(group, preprintLabel, QString());
    addToggle(group, lineNumbersLabel,
        u"Numbers every body line in the PDF's left margin — what preprint servers and reviewers ask for."_s,
        preprintIndent);
    addToggle(group, noticeLabel,
        u"A small line above the title: “Preprint — not peer-reviewed”, in the document language (PDF and HTML)."_s,
        preprintIndent);
    addToggle(group, stampLabel, u"“Preprint · date · DOI” in every PDF page's footer and the HTML meta row."_s,
        preprintIndent);

    column->addWidget(groupBox(content, u"Structure"_s, group));
    addToggle(group, numberSectionsLabel, QString());
    addMenu(group, crossReferencesLabel, crossReferenceTitles);
    addToggle(group, contentsLabel, QString());
    addToggle(group, listsLabel, QString());
    addToggle(group, bibliographyLabel, QString());

    column->addWidget(groupBox(content, u"Citations & language"_s, group));
    addMenu(group, citationStyleLabel, citationStyleTitles());
    addMenu(group, languageLabel, languageTitles);

    // Without length counts m_lengthLimits stays null, which setEditable checks for.
    if (showsLengthCounts) {
        m_lengthLimits = new LengthLimitsGroup(paper, isEditable, content);
        column->addWidget(m_lengthLimits);
    }
    column->addStretch(1);
    // The scroll area now owns the content, and insertLeadingGroup finds it through widget().
    setWidget(content);

    // Turns a change of one setting into a slot. `value` is an option index for menus and a bool
    // for toggles. The slot works on a copy of the current settings, so the other settings keep
    // their values. When editing is not allowed, follow puts the control back to what the paper
    // holds. It also runs after a change, so the rows that depend on it are updated in any case.
    const auto edit = [this](auto change) {
        return [this, change](auto value) {
            if (m_paper == nullptr || !m_isEditable) {
                follow();
                return;
            }
            PaperSettings settings = m_paper->settings();
            change(settings, value);
            m_paper->setSettings(settings);
            follow();
        };
    };
    // The row is looked up at once, so it must already have been added under this label.
    const auto onToggle
        = [this](const QString& label, auto slot) { connect(m_toggles.value(label), &ToggleRow::toggled, this, slot); };
    const auto onMenu
        = [this](const QString& label, auto slot) { connect(m_menus.value(label), &MenuRow::chosen, this, slot); };
    // The chosen index goes into the array without a range check, which is why menu options and
    // cases must match in number.
    onMenu(typefaceLabel, edit([](PaperSettings& s, int i) { s.typeface = typefaces[i]; }));
    onMenu(lineSpacingLabel, edit([](PaperSettings& s, int i) { s.lineSpacing = spacings[i]; }));
    onToggle(pageNumbersLabel, edit([](PaperSettings& s, bool on) { s.showsPageNumbers = on; }));
    onToggle(runningHeadLabel, edit([](PaperSettings& s, bool on) { s.showsRunningHead = on; }));
    onToggle(logoLabel, edit([](PaperSettings& s, bool on) { s.logoOnEveryPage = on; }));
    // The main switch sets all three parts together. The parts can then be switched off one by
    // one; when the last goes off, follow shows Preprint as off and hides the three rows.
    onToggle(preprintLabel, edit([](PaperSettings& s, bool on) {
        s.preprint.showsLineNumbers = on;
        s.preprint.showsNotice = on;
        s.preprint.showsStamp = on;
    }));
    onToggle(lineNumbersLabel, edit([](PaperSettings& s, bool on) { s.preprint.showsLineNumbers = on; }));
    onToggle(noticeLabel, edit([](PaperSettings& s, bool on) { s.preprint.showsNotice = on; }));
    onToggle(stampLabel, edit([](PaperSettings& s, bool on) { s.preprint.showsStamp = on; }));
    onToggle(numberSectionsLabel, edit([](PaperSettings& s, bool on) { s.numberSections = on; }));
    onMenu(
        crossReferencesLabel, edit([](PaperSettings& s, int i) { s.crossReferenceStyle = crossReferenceStyles[i]; }));
    onToggle(contentsLabel, edit([](PaperSettings& s, bool on) { s.includeTableOfContents = on; }));
    onToggle(listsLabel, edit([](PaperSettings& s, bool on) { s.includeFigureTableLists = on; }));
    onToggle(bibliographyLabel, edit([](PaperSettings& s, bool on) { s.appendBibliography = on; }));
    onMenu(citationStyleLabel, edit([](PaperSettings& s, int i) { s.citationStyle = citationStyles[i]; }));
    onMenu(languageLabel, edit([](PaperSettings& s, int i) { s.language = languages[i]; }));

    // The manuscript matters as well as the settings, since the row for lists appears only when
    // the text has figures or tables.
    if (m_paper != nullptr) {
        connect(m_paper, &PaperContent::settingsChanged, this, &FormatInspector::follow);
        connect(m_paper, &PaperContent::manuscriptChanged, this, &FormatInspector::follow);
    }
    setEditable(isEditable);
    follow();
}

// An indented toggle sits inside a wrapper that supplies the left margin. m_rows then holds the
// wrapper, so that hiding the row hides the margin too, while m_toggles holds the toggle itself.
// Without an indent both are the same widget.
void FormatInspector::addToggle(InsetGroup* group, const QString& label, const QString& help, int indent)
{
    QWidget* row = nullptr;
    auto* toggle = new ToggleRow(label, group);
    if (indent > 0) {
        row = new QWidget(group);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(indent, 0, 0, 0);
        layout->setSpacing(0);
        // The toggle was created as a child of the group and has to move into the wrapper.
        toggle->setParent(row);
        layout->addWidget(toggle);
    } else {
        row = toggle;
    }
    row->setToolTip(help);
    group->addRow(row);
    m_rows.insert(label, row);
    m_toggles.insert(label, toggle);
    m_groupOf.insert(label, group);
}

// A menu row has no wrapper, so the same widget is both the row to hide and the control to set.
void FormatInspector::addMenu(InsetGroup* group, const QString& label, const QStringList& options)
{
    auto* row = new MenuRow(label, options, group);
    group->addRow(row);
    m_rows.insert(label, row);
    m_menus.insert(label, row);
    m_groupOf.insert(label, group);
}

// value() gives null for an unknown label and, unlike operator[], adds no entry to the map.
ToggleRow* FormatInspector::toggle(const QString& label) const
{
    return m_toggles.value(label);
}

MenuRow* FormatInspector::menu(const QString& label) const
{
    return m_menus.value(label);
}

// Tells whether the row itself is hidden, whatever the state of the window, so it works before the
// inspector is shown. An unknown label counts as not shown.
bool FormatInspector::isRowShown(const QString& label) const
{
    const QWidget* row = m_rows.value(label);
    return row != nullptr && !row->isHidden();
}

// An image reference is enough by itself; otherwise the text is searched for a table. "| --- |"
// and "| :---: |" match, while "|--|" does not, since three dashes are needed.
bool FormatInspector::hasFiguresOrTables(const QString& manuscript)
{
    if (!ExportValidator::imageReferences(manuscript).isEmpty())
        return true;
    // Not anchored to a line, and \s takes line breaks too: the delimiter row
    // under a pipe table's header.
    return !ExportValidator::captures(u"\\|[\\s:]*-{3,}[\\s:]*\\|"_s, manuscript, 0).isEmpty();
}

void FormatInspector::setEditable(bool editable)
{
    m_isEditable = editable;
    // A locked toggle stays disabled even in an editable paper, because its value is dictated by
    // another setting.
    for (ToggleRow* toggle : std::as_const(m_toggles))
        toggle->toggle()->setEnabled(editable && !toggle->isLocked());
    for (MenuRow* menu : std::as_const(m_menus))
        menu->button()->setEnabled(editable);
    if (m_lengthLimits != nullptr)
        m_lengthLimits->setEditable(editable);
    // An entry may be null, so it is checked before use.
    for (QWidget* group : std::as_const(m_leadingGroups)) {
        if (group != nullptr)
            group->setEnabled(editable);
    }
    follow();
}

// Reads the paper and sets each menu, toggle and row to match, without writing to the paper. If
// the paper is gone, the controls stay as they were.
void FormatInspector::follow()
{
    if (m_paper == nullptr)
        return;
    const PaperSettings& s = m_paper->settings();
    m_menus[typefaceLabel]->setCurrentTitle(typefaceTitles[indexOf(typefaces, s.typeface)]);
    m_menus[lineSpacingLabel]->setCurrentTitle(spacingTitles[indexOf(spacings, s.lineSpacing)]);
    m_menus[crossReferencesLabel]->setCurrentTitle(
        crossReferenceTitles[indexOf(crossReferenceStyles, s.crossReferenceStyle)]);
    m_menus[citationStyleLabel]->setCurrentTitle(rawValue(s.citationStyle).toUpper());
    m_menus[languageLabel]->setCurrentTitle(languageTitles[indexOf(languages, s.language)]);

    // Both are derived from the settings and used further down: one shows the three preprint rows,
    // the other locks the bibliography.
    const bool preprint = preprintEnabled(s.preprint);
    const bool numeric = isNumericStyle(s.citationStyle);
    // The pairs refer to the label constants of this file, which outlive the array.
    const std::pair<const QString&, bool> values[] = {
        {pageNumbersLabel, s.showsPageNumbers},
        {runningHeadLabel, s.showsRunningHead},
        {logoLabel, s.logoOnEveryPage},
        {preprintLabel, preprint},
        {lineNumbersLabel, s.preprint.showsLineNumbers},
        {noticeLabel, s.preprint.showsNotice},
        {stampLabel, s.preprint.showsStamp},
        {numberSectionsLabel, s.numberSections},
        {contentsLabel, s.includeTableOfContents},
        {listsLabel, s.includeFigureTableLists},
        {bibliographyLabel, numeric || s.appendBibliography},
    };
    for (const auto& [label, on] : values)
        m_toggles[label]->setOn(on);
    // With a numeric style the toggle shows on whatever appendBibliography holds. The stored value
    // is not touched, so the user's own choice comes back with the next style that is not numeric.
    ToggleRow* bibliography = m_toggles[bibliographyLabel];
    bibliography->setLocked(numeric, numeric ? u"Required by "_s + rawValue(s.citationStyle).toUpper() : QString());
    // Both conditions are needed here: a change of style must not enable the toggle in a paper
    // that cannot be edited.
    bibliography->toggle()->setEnabled(m_isEditable && !numeric);

    // Hiding goes through the group that holds the row, which is what m_groupOf is kept for.
    const auto show = [this](const QString& label, bool shown) { m_groupOf[label]->setRowShown(m_rows[label], shown); };
    // Without a logo on the title page there is nothing to repeat, so the row is hidden; the
    // stored setting stays as it is.
    show(logoLabel, s.titlePage.value(MetadataKind::logo).has_value());
    for (const QString& label : {lineNumbersLabel, noticeLabel, stampLabel})
        show(label, preprint);
    // The manuscript is searched again on each call, so the row comes and goes as figures and
    // tables are added or removed.
    show(listsLabel, hasFiguresOrTables(m_paper->manuscript()));
}

} // namespace lumivarka

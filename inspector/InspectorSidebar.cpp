/*
 * Builds the paper's inspector: a strip of tabs over a stack of pages, with the outline, the cited
 * references and the length readout on the document page. A manuscript change runs through
 * refreshCaches(), which recomputes the results whose keys no longer match and hands them to the
 * show functions; a settings change redraws mostly from those same caches. Edits go the other way,
 * as new settings stored in the paper or as commands sent to the editor controller. The caches are
 * refreshed only while the document section is selected, so setSection() refreshes after each
 * switch. Tab table, section values and page order have to agree.
 */
#include "inspector/InspectorSidebar.h"

#include "document/PaperContent.h"
#include "editor/EditorController.h"
#include "formkit/FormSymbols.h"
#include "formkit/InsetGroup.h"
#include "inspector/AuthorsSection.h"
#include "inspector/CitedReferencesList.h"
#include "inspector/FormatInspector.h"
#include "inspector/LengthLimitRow.h"
#include "inspector/PropertiesSection.h"
#include "inspector/outline/OutlineList.h"
#include "manuscript/AbstractSections.h"
#include "model/LanguageLabels.h"
#include "platform/PreferencesStore.h"
#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The label is what the strip draws; the help text serves as both tooltip and accessible name, so
// the tab drawn as "Review" is announced as "Comments & History".
struct TabInfo {
    InspectorSection section;
    const char16_t* label;
    const char16_t* help;
    FormSymbols::Symbol symbol;
};

// The order must match the integer values of InspectorSection: m_tabs is filled from this table in
// order and then indexed by int(section). A new entry also needs its page at the same index of the
// stack.
constexpr TabInfo tabs[] = {
    {InspectorSection::document, u"Document", u"Document", FormSymbols::Symbol::document},
    {InspectorSection::format, u"Format", u"Format", FormSymbols::Symbol::textFormat},
    {InspectorSection::metadata, u"Authors", u"Metadata & Authors", FormSymbols::Symbol::people},
    {InspectorSection::review, u"Review", u"Comments & History", FormSymbols::Symbol::speechBubble},
};

// Shared by the line under the tab strip and the one along the sidebar's left edge, so that the
// two match.
QColor ruleColour()
{
    return PlatformColors::withAlpha(PlatformColors::labelColor(), 0.08);
}

// One tab: its symbol over its label, on an accent tint while selected.
class SectionTab final : public QAbstractButton {
public:
    SectionTab(const TabInfo& info, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(info.symbol)
    {
        setText(QString::fromUtf16(info.label));
        setToolTip(QString::fromUtf16(info.help));
        setAccessibleName(QString::fromUtf16(info.help));
        setCheckable(true);
        // Exclusive among the buttons of the same parent, here the strip: checking one tab
        // unchecks the others, and a click on the selected tab leaves it checked.
        setAutoExclusive(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // From the top: 6 padding, 16 symbol, 3 gap, one line of label, 6 padding. paintEvent()
        // places its parts by the same numbers, so change both together.
        setFixedHeight(6 + 16 + 3 + QFontMetrics(SystemFonts::systemFont(10, QFont::Medium)).height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4);
        const QColor colour
            = isChecked() ? PlatformColors::controlAccentColor() : PlatformColors::secondaryLabelColor();
        if (isChecked()) {
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 7, 7);
            painter.fillPath(box, PlatformColors::withAlpha(PlatformColors::controlAccentColor(), 0.12));
        }
        // Centred across the width, from y = 6 to 21. QRect::bottom() is the last row inside the
        // rectangle, 21, so the label below starts at 21 + 4 = 25, which is the 6 + 16 + 3 of the
        // fixed height.
        const QRect symbol(width() / 2 - 8, 6, 16, 16);
        FormSymbols::draw(painter, m_symbol, QRectF(symbol), 15, colour);
        painter.setPen(colour);
        painter.setFont(SystemFonts::systemFont(10, QFont::Medium));
        painter.drawText(QRect(0, symbol.bottom() + 4, width(), height() - symbol.bottom() - 4),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
    }

private:
    FormSymbols::Symbol m_symbol;
};

// A collapsible block's header: a chevron turned while open, the title and
// the count.
class BlockHeader final : public QAbstractButton {
public:
    BlockHeader(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setCheckable(true);
        // Blocks start open. Nothing is connected yet, so this emits to no one and the content
        // must start out visible too.
        setChecked(true);
        setAccessibleName(title);
        setFixedHeight(QFontMetrics(SystemFonts::systemFont(11.5, QFont::DemiBold)).height() + 4);
    }

    // Without a value no number is drawn at all; callers pass none instead of 0. The number is
    // part of sizeHint(), so the layout has to be told as well as the painting.
    void setCount(std::optional<int> count)
    {
        m_count = count;
        updateGeometry();
        update();
    }

    // 10 for the chevron and 8 for the gap put the title at x = 18, where paintEvent() draws it.
    // With a title 60 wide and a count 12 wide the result is 10 + 8 + 60 + 8 + 12 = 98.
    QSize sizeHint() const override
    {
        const QFontMetrics title(SystemFonts::systemFont(11.5, QFont::DemiBold));
        int width = 10 + 8 + title.horizontalAdvance(text());
        if (m_count)
            width += 8
                + QFontMetrics(SystemFonts::systemFont(10.5, QFont::Medium))
                      .horizontalAdvance(QString::number(*m_count));
        return {width, height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = PlatformColors::secondaryLabelColor();
        painter.save();
        // The origin moves to the middle of the chevron's 10 pixel column so that the rotation
        // turns it in place. Unrotated it points right (closed); a quarter turn clockwise makes it
        // point down (open).
        painter.translate(5, height() / 2.0);
        if (isChecked())
            painter.rotate(90);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{{-1.5, -3.5}, {2, 0}, {-1.5, 3.5}});
        painter.restore();
        painter.setPen(colour);
        const QFont titleFont = SystemFonts::systemFont(11.5, QFont::DemiBold);
        painter.setFont(titleFont);
        QRect area = rect().adjusted(18, 0, 0, 0);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text());
        if (m_count) {
            // The count starts 8 after the end of the title, which has to be measured in the
            // title's font and not in the smaller one used for the number.
            area.setLeft(area.left() + QFontMetrics(titleFont).horizontalAdvance(text()) + 8);
            painter.setFont(SystemFonts::systemFont(10.5, QFont::Medium));
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QString::number(*m_count));
        }
    }

private:
    std::optional<int> m_count;
};

// The add-section button of an outline without headings.
class AddSectionButton final : public QAbstractButton {
public:
    explicit AddSectionButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(u"Add a section"_s);
        setToolTip(u"Insert a heading at the end of the manuscript"_s);
        setAccessibleName(text());
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(SystemFonts::systemFont(12, QFont::DemiBold));
        // Left padding 8, plus sign 10, gap 6, text, right padding 8. The text therefore starts at
        // x = 24, the offset paintEvent() uses.
        return {8 + 10 + 6 + metrics.horizontalAdvance(text()) + 8, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = PlatformColors::controlAccentColor();
        painter.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap));
        const double mid = height() / 2.0;
        // The plus sign is centred on x = 13, the middle of its column from 8 to 18, with arms of
        // 4 in each direction.
        painter.drawLine(QPointF(9, mid), QPointF(17, mid));
        painter.drawLine(QPointF(13, mid - 4), QPointF(13, mid + 4));
        painter.setFont(SystemFonts::systemFont(12, QFont::DemiBold));
        painter.drawText(rect().adjusted(8 + 10 + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The manage-library button: a books symbol in a 24 by 24 frame.
class LibraryButton final : public QAbstractButton {
public:
    explicit LibraryButton(QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(QIcon::fromTheme(u"accessories-dictionary"_s))
    {
        setToolTip(u"Manage library"_s);
        setAccessibleName(u"Manage library"_s);
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4);
        // QIcon::fromTheme() gives a null icon where the icon theme has no such name, as on
        // platforms without icon themes. The books are then drawn by hand below: two upright and a
        // third leaning.
        if (!m_icon.isNull()) {
            m_icon.paint(&painter, QRect(4, 4, 16, 16));
            return;
        }
        painter.setPen(QPen(PlatformColors::secondaryLabelColor(), 1.3));
        for (const double x : {6.0, 10.5})
            painter.drawRoundedRect(QRectF(x, 6, 3.5, 12), 1, 1);
        painter.save();
        painter.translate(16.5, 6.5);
        painter.rotate(-15);
        painter.drawRoundedRect(QRectF(0, 0, 3.5, 12), 1, 1);
        painter.restore();
    }

private:
    QIcon m_icon;
};

// Returns the label without text. showOutline() sets the wording and hides the label while there
// is nothing to say.
QLabel* emptyState(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(SystemFonts::systemFont(12, QFont::DemiBold));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, PlatformColors::tertiaryLabelColor());
    label->setPalette(colours);
    label->setContentsMargins(8, 6, 8, 6);
    return label;
}

} // namespace

// Whether length counts show is settled here once: an explicit argument wins, then the stored
// preference, then true. The page builders read the flag, so it has to be set before the body
// runs.
InspectorSidebar::InspectorSidebar(PaperContent* paper, EditorController* controller, bool isEditable, QWidget* parent,
    std::optional<bool> showsLengthCounts)
    : QWidget(parent)
    , m_paper(paper)
    , m_controller(controller)
    , m_isEditable(isEditable)
    , m_showsLengthCounts(showsLengthCounts.value_or(
          PreferencesStore::standard().boolValue(QString::fromUtf16(showsLengthCountsKey)).value_or(true)))
{
    setObjectName(u"inspectorSidebar"_s);
    setFixedWidth(fixedWidth);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    // The left margin of 1 keeps the children off the column of pixels where paintEvent() draws
    // the edge line.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(this);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(12, 10, 12, 10);
    stripLayout->setSpacing(4);
    for (const TabInfo& info : tabs) {
        auto* tab = new SectionTab(info, strip);
        // The review section's content comes from the window (setReviewPage()).
        tab->setEnabled(info.section != InspectorSection::review);
        tab->setChecked(info.section == m_section);
        // Bound to clicked, which setChecked() does not emit, so the setChecked() call inside
        // setSection() cannot lead back here.
        connect(tab, &QAbstractButton::clicked, this, [this, section = info.section] { setSection(section); });
        stripLayout->addWidget(tab);
        m_tabs.append(tab);
    }
    column->addWidget(strip);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ruleColour());
    rule->setPalette(rulePalette);
    column->addWidget(rule);

    // Pages are added in the order of the section values: document 0, format 1, metadata 2. Index
    // 3 is filled by setReviewPage().
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(makeDocumentPage());
    m_format = new FormatInspector(paper, isEditable, m_showsLengthCounts, m_pages);
    m_pages->addWidget(m_format);
    m_pages->addWidget(makeMetadataPage());
    column->addWidget(m_pages, 1);

    if (m_paper != nullptr) {
        connect(m_paper, &PaperContent::manuscriptChanged, this, &InspectorSidebar::refreshCaches);
        connect(m_paper, &PaperContent::settingsChanged, this, &InspectorSidebar::settingsChanged);
    }
    // Comes after all pages exist, since it writes into their widgets. With no paper both calls
    // return at once.
    refreshCaches();
    showReadout();
}

InspectorSidebar::~InspectorSidebar()
{
    // Sent from the destructor's body, while the members and child widgets still exist; the
    // children are deleted later, in the QWidget base. Receivers must not keep the pointer beyond
    // this signal.
    Q_EMIT discarded();
}

void InspectorSidebar::setSupplementsBlock(QWidget* content, QWidget* trailing)
{
    auto* page = static_cast<QVBoxLayout*>(m_documentPage->layout());
    // Before the closing stretch.
    const int at = page->count() - 1;
    // The layout already puts 8 between neighbours, so a spacer of 18 - 8 = 10 gives 18 between
    // blocks. On a page of 6 items the stretch is at 5: the spacer goes in at 5, the header row at
    // 6, the content at 7, and the stretch ends up last at 8.
    page->insertSpacing(at, 18 - 8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* header = new BlockHeader(u"Supplements"_s, m_documentPage);
    m_supplementsHeader = header;
    row->addWidget(header);
    row->addStretch(1);
    if (trailing != nullptr)
        row->addWidget(trailing);
    page->insertLayout(at + 1, row);
    content->setParent(m_documentPage);
    page->insertWidget(at + 2, content);
    connect(header, &QAbstractButton::toggled, content, &QWidget::setVisible);
    // Run once now and again on each settings change. The header is the connection's context
    // object, so the connection ends when the header is deleted and the captured pointer is not
    // used after that.
    const auto count = [this, header] {
        const qsizetype supplements = m_paper != nullptr ? m_paper->settings().supplements.size() : 0;
        header->setCount(supplements > 0 ? std::optional<int>(int(supplements)) : std::nullopt);
    };
    count();
    if (m_paper != nullptr)
        connect(m_paper, &PaperContent::settingsChanged, header, count);
}

QWidget* InspectorSidebar::makeDocumentPage()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_documentPage = new QWidget(scroll);
    auto* page = new QVBoxLayout(m_documentPage);
    page->setContentsMargins(16, 14, 16, 24);
    page->setSpacing(8);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    auto* header = new BlockHeader(u"Outline"_s, m_documentPage);
    m_outlineHeader = header;
    headerRow->addWidget(header);
    headerRow->addStretch(1);
    if (m_showsLengthCounts) {
        // Created only when length counts are shown; showReadout() takes a missing label as its
        // sign to do nothing.
        m_readout = new QLabel(m_documentPage);
        const QFont digits = SystemFonts::systemFont(10.5, QFont::Medium);
        m_readout->setFont(digits);
        headerRow->addWidget(m_readout);
    }
    page->addLayout(headerRow);
    m_outlineContent = new QWidget(m_documentPage);
    auto* content = new QVBoxLayout(m_outlineContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);
    m_outlineList = new OutlineList(m_controller, m_outlineContent);
    content->addWidget(m_outlineList);
    m_outlineEmpty = emptyState(m_outlineContent);
    content->addWidget(m_outlineEmpty);
    m_addSection = new AddSectionButton(m_outlineContent);
    content->addWidget(m_addSection, 0, Qt::AlignLeft);
    page->addWidget(m_outlineContent);

    page->addSpacing(18 - 8);
    auto* referencesRow = new QHBoxLayout;
    referencesRow->setSpacing(8);
    auto* references = new BlockHeader(u"Cited in this document"_s, m_documentPage);
    m_referencesHeader = references;
    referencesRow->addWidget(references);
    referencesRow->addStretch(1);
    m_manageLibrary = new LibraryButton(m_documentPage);
    referencesRow->addWidget(m_manageLibrary);
    page->addLayout(referencesRow);
    m_referencesContent = new QWidget(m_documentPage);
    auto* referencesContent = new QVBoxLayout(m_referencesContent);
    referencesContent->setContentsMargins(0, 0, 0, 0);
    m_citedList = new CitedReferencesList(m_referencesContent);
    referencesContent->addWidget(m_citedList);
    page->addWidget(m_referencesContent);
    page->addStretch(1);
    scroll->setWidget(m_documentPage);

    connect(header, &QAbstractButton::toggled, this, [this](bool open) {
        m_outlineExpanded = open;
        m_outlineContent->setVisible(open);
    });
    connect(references, &QAbstractButton::toggled, m_referencesContent, &QWidget::setVisible);
    connect(m_addSection, &QAbstractButton::clicked, this, &InspectorSidebar::addSection);
    connect(m_outlineList, &OutlineList::scrollRequested, this, &InspectorSidebar::scrollTo);
    connect(m_outlineList, &OutlineList::renamed, this, &InspectorSidebar::moveSectionTarget);
    connect(m_outlineList, &OutlineList::targetEditRequested, this, &InspectorSidebar::editSectionTarget);
    connect(m_manageLibrary, &QAbstractButton::clicked, this, &InspectorSidebar::manageLibraryRequested);
    connect(m_citedList, &CitedReferencesList::scrollRequested, this, [this](const QString& key) {
        // Asks first whether the editor can scroll to a citation now, and drops the request if it
        // cannot.
        if (m_controller != nullptr && m_controller->canPerform(EditorCommandKind::scrollToCitation))
            m_controller->send(EditorCommand::scrollToCitation(key));
    });
    connect(m_citedList, &CitedReferencesList::editRequested, this, &InspectorSidebar::editReferenceRequested);
    connect(m_citedList, &CitedReferencesList::addRequested, this, &InspectorSidebar::newReferenceRequested);
    // The library counts as unavailable until the owner calls setLibraryAvailable(true). This must
    // stay after the button and the list are created, because the call uses both.
    setLibraryAvailable(false);
    return scroll;
}

QWidget* InspectorSidebar::makeMetadataPage()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(20);
    m_authors = new AuthorsSection(m_paper, page);
    column->addWidget(m_authors);
    m_properties = new PropertiesSection(m_paper, m_isEditable, page);
    column->addWidget(m_properties);
    column->addStretch(1);
    scroll->setWidget(page);
    connect(m_authors, &AuthorsSection::editRequested, this, &InspectorSidebar::editAuthorsRequested);
    return scroll;
}

void InspectorSidebar::setLibraryAvailable(bool available)
{
    m_manageLibrary->setEnabled(available);
    m_citedList->setLibraryAvailable(available);
}

void InspectorSidebar::setAuthorsEditorAvailable(bool available)
{
    m_authors->setEditorAvailable(available);
}

QAbstractButton* InspectorSidebar::tab(InspectorSection section) const
{
    // value() yields a null pointer for an index outside the list, so an unknown section gives no
    // tab instead of an assertion.
    return m_tabs.value(int(section));
}

// Takes effect once: a null page and any call after the first success are ignored. The page joins
// the stack at index 3, the value of the review section, and only then is its tab enabled, so
// setSection() cannot select review before there is something to show.
void InspectorSidebar::setReviewPage(QWidget* page)
{
    if (m_reviewPage != nullptr || page == nullptr)
        return;
    m_reviewPage = page;
    m_pages->addWidget(page);
    if (QAbstractButton* tab = m_tabs.value(int(InspectorSection::review)))
        tab->setEnabled(true);
}

void InspectorSidebar::setSection(InspectorSection section)
{
    // A disabled tab refuses the switch from code as well as from a click.
    if (!m_tabs.value(int(section)) || !m_tabs[int(section)]->isEnabled())
        return;
    // Done before the comparison below, so the strip shows the right tab even when the section
    // itself does not change.
    m_tabs[int(section)]->setChecked(true);
    if (m_section == section)
        return;
    // Has to be set before refreshCaches(), which returns early unless the document section is the
    // current one. Coming back to the document page thus catches up with edits made while another
    // page was showing.
    m_section = section;
    m_pages->setCurrentIndex(std::min(int(section), m_pages->count() - 1));
    refreshCaches();
    Q_EMIT sectionChanged(section);
}

void InspectorSidebar::setEditable(bool editable)
{
    if (m_isEditable == editable)
        return;
    m_isEditable = editable;
    m_format->setEditable(editable);
    m_properties->setEditable(editable);
    // An open target editor would offer an edit that is no longer allowed. The outline is redrawn
    // after this because its empty state and its editing features depend on editability.
    if (!editable && m_targetPopup != nullptr)
        m_targetPopup->close();
    showOutline();
    Q_EMIT editableChanged(editable);
}

// Brings the document page up to date with the manuscript. Each result is stored with the inputs
// it was made from and is recomputed only when one of them differs, so a call without changes
// costs a few comparisons. The outline must come first: the section counts below are measured
// against its sections.
void InspectorSidebar::refreshCaches()
{
    if (m_section != InspectorSection::document || m_paper == nullptr)
        return;
    const QString& source = m_paper->manuscript();
    const PaperSettings& settings = m_paper->settings();
    const DocumentLanguage language = settings.language;
    bool outlineChanged = false;
    if (!m_outlineCache || m_outlineCache->source != source || m_outlineCache->language != language) {
        m_outlineCache = OutlineCache{source, language, OutlineNavigation::outline(source, language)};
        ++m_outlineExtractions;
        outlineChanged = true;
    }
    if (!m_referencesCache || m_referencesCache->source != source) {
        m_referencesCache = ReferencesCache{source, CitedReferences::find(source, settings.references)};
        ++m_referenceScans;
        showReferences();
    }
    if (!m_lengthCache || m_lengthCache->source != source || m_lengthCache->language != language)
        m_lengthCache = LengthCache{source, language, ManuscriptLength::measure(source, language)};
    if (!m_sectionCountCache || m_sectionCountCache->source != source || m_sectionCountCache->language != language
        || m_sectionCountCache->targets != settings.sectionLengthTargets) {
        QHash<int, SectionLengths::Entry> joined;
        // Without targets nothing is measured, but the empty result is still cached under its key,
        // so the next call finds a match and does not redraw the outline.
        if (!settings.sectionLengthTargets.isEmpty()) {
            joined = SectionLengths::measure(
                source, language, settings.sectionLengthTargets, m_outlineCache->outline.sections);
            ++m_sectionCountScans;
        }
        m_sectionCountCache = SectionCountCache{source, language, settings.sectionLengthTargets, joined};
        outlineChanged = true;
    }
    // One redraw covers both reasons, a new outline and new section counts.
    if (outlineChanged)
        showOutline();
    showReadout();
}

// Only changed section targets need a new measurement. Everything else shown here is drawn again
// from the cached results with the current settings.
void InspectorSidebar::settingsChanged()
{
    if (m_paper == nullptr)
        return;
    if (m_sectionCountCache && m_sectionCountCache->targets != m_paper->settings().sectionLengthTargets)
        refreshCaches();
    // Numbering and the readout's limit follow the settings at once; the
    // caches keep their keys.
    showOutline();
    showReadout();
    // Keeps an open target editor in step when the target changes elsewhere. The row's object name
    // is the section title it was opened for, which is the key of the stored target.
    if (m_targetRow != nullptr)
        m_targetRow->setLimit(m_paper->settings().sectionLengthTargets.value(m_targetRow->objectName()));
}

void InspectorSidebar::showReferences()
{
    const CitedReferences cited = m_referencesCache ? m_referencesCache->cited : CitedReferences{};
    // Keys without a matching reference count too: 7 found and 2 unresolved show as 9.
    const int count = int(cited.items.size() + cited.unresolved.size());
    static_cast<BlockHeader*>(m_referencesHeader)->setCount(count > 0 ? std::optional(count) : std::nullopt);
    m_citedList->setReferences(cited);
}

// Shows the body length against the manuscript limit and turns the text amber once the limit is
// exceeded. The tooltip adds the body in the other unit and one line for each abstract. It works
// from the cached measurement, so the cache must be refreshed first for new text to count.
void InspectorSidebar::showReadout()
{
    if (m_readout == nullptr || m_paper == nullptr)
        return;
    const PaperSettings& settings = m_paper->settings();
    const LengthCount body = m_lengthCache ? m_lengthCache->measurement.body : LengthCount{};
    const std::optional<LengthLimit>& limit = settings.manuscriptLengthLimit;
    m_readout->setText(countText(body, limit));
    m_readoutExceeds = limit && SectionLengths::exceeds(body, *limit);
    QPalette colours = m_readout->palette();
    colours.setColor(QPalette::WindowText,
        m_readoutExceeds ? QColor::fromRgbF(0.85f, 0.55f, 0.f)
                         : PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.8));
    m_readout->setPalette(colours);
    // The tooltip gives the unit the readout does not lead with: words when the limit is in
    // characters, characters when it is in words or there is no limit.
    QStringList help{countText(body, std::nullopt,
        limit && limit->unit == LengthUnit::characters ? LengthUnit::words : LengthUnit::characters)};
    QList<LengthCount> abstractCounts;
    if (m_lengthCache) {
        for (const AbstractLengthCount& abstract : m_lengthCache->measurement.abstracts) {
            help.append(exportLabels(abstract.language).abstract + u" ("_s + rawValue(abstract.language).toUpper()
                + u"): "_s + countText(abstract.count, settings.abstractLengthLimit));
            abstractCounts.append(abstract.count);
        }
    }
    m_readout->setToolTip(help.join(u'\n'));
    if (m_outlineList != nullptr)
        m_outlineList->setAbstractLengths(
            abstractCounts, m_showsLengthCounts ? settings.abstractLengthLimit : std::optional<LengthLimit>());
}

// A popup closed with WA_DeleteOnClose lives on, hidden, until the event loop deletes it, so
// existence alone does not mean it is open.
LengthLimitRow* InspectorSidebar::sectionTargetRow() const
{
    return m_targetPopup != nullptr && m_targetPopup->isVisible() ? m_targetRow.data() : nullptr;
}

// Opens a popup with one limit row beside the section's outline row. Targets are stored by title,
// so the title is the key for reading and writing, while the ordinal only finds the row to open
// next to.
void InspectorSidebar::editSectionTarget(int ordinal, const QString& title)
{
    if (m_paper == nullptr || !m_isEditable || !m_showsLengthCounts)
        return;
    // At most one target editor exists; an earlier one is removed at once instead of waiting for
    // its deferred deletion. Deleting a null pointer does nothing.
    delete m_targetPopup.data();
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setFixedWidth(280);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(popup);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(SystemFonts::systemFont(12, QFont::DemiBold));
    // The popup is 280 wide with margins of 12 on both sides, so a title longer than 280 - 24 =
    // 256 pixels is cut with an ellipsis.
    heading->setText(QFontMetrics(heading->font()).elidedText(title, Qt::ElideRight, 280 - 24));
    column->addWidget(heading);
    auto* group = new InsetGroup(popup);
    auto* row = new LengthLimitRow(u"Target"_s, m_paper->settings().sectionLengthTargets.value(title), group);
    // The row edits the target stored under this title.
    row->setObjectName(title);
    group->addRow(row);
    column->addWidget(group);
    connect(row, &LengthLimitRow::limitEdited, this, [this, title](std::optional<LengthLimit> limit) {
        if (m_paper == nullptr || !m_isEditable)
            return;
        // Starts from the paper's current settings, not from those at opening time, so changes
        // made elsewhere in the meantime are kept. An emptied limit removes the entry.
        PaperSettings settings = m_paper->settings();
        if (limit)
            settings.sectionLengthTargets.insert(title, *limit);
        else
            settings.sectionLengthTargets.remove(title);
        m_paper->setSettings(settings);
    });
    m_targetPopup = popup;
    m_targetRow = row;
    popup->adjustSize();
    const QWidget* anchor = nullptr;
    for (qsizetype i = 0; i < m_outlineList->sections().size(); ++i) {
        if (m_outlineList->sections()[i].ordinal == ordinal)
            anchor = m_outlineList->sectionRow(int(i));
    }
    // If no row has that ordinal, the popup opens next to the list as a whole.
    if (anchor == nullptr)
        anchor = m_outlineList;
    // Its right edge ends 4 pixels left of the anchor, so the popup starts 280 + 4 = 284 to the
    // left and does not cover the outline.
    popup->move(anchor->mapToGlobal(QPoint(-popup->width() - 4, 0)));
    popup->show();
    row->field()->setFocus(Qt::PopupFocusReason);
}

// Fills the outline list, its header count and its empty state from the caches and the current
// settings. It parses no headings itself, so callers refresh the caches first when the text has
// changed.
void InspectorSidebar::showOutline()
{
    if (m_paper == nullptr)
        return;
    const PaperSettings& settings = m_paper->settings();
    const QList<OutlineItem> abstracts = m_outlineCache ? m_outlineCache->outline.abstracts : QList<OutlineItem>();
    // A copy, because the numbers written below depend on a setting that is not part of the cache
    // key; the cached outline stays without numbers.
    QList<OutlineItem> sections = m_outlineCache ? m_outlineCache->outline.sections : QList<OutlineItem>();
    if (settings.numberSections) {
        QList<int> levels;
        for (const OutlineItem& item : sections)
            levels.append(item.level);
        const QStringList numbers = OutlineNavigation::sectionNumbers(levels);
        for (qsizetype i = 0; i < sections.size(); ++i)
            sections[i].number = numbers[i];
    }
    const bool hasEntries = !abstracts.isEmpty() || !sections.isEmpty();
    // All abstracts together count as one entry: 5 sections and 2 abstracts show as 6.
    static_cast<BlockHeader*>(m_outlineHeader)
        ->setCount(hasEntries ? std::optional(int(sections.size()) + (abstracts.isEmpty() ? 0 : 1)) : std::nullopt);

    bool showAdd = false;
    QString empty;
    // Three cases without headings: a read-only paper just says so, an editable one with no text
    // outside its abstracts says there are none yet, and one that already has body text offers the
    // button for adding a section.
    if (!hasEntries) {
        if (!m_isEditable)
            empty = u"No outline headings"_s;
        else if (unicode::trimmingWhitespaceAndNewlines(
                     DocumentExporter::extractAbstracts(m_paper->manuscript(), settings.language).body)
                     .isEmpty())
            empty = u"No headings yet"_s;
        else
            showAdd = true;
    }
    m_outlineList->setVisible(hasEntries);
    m_outlineList->setOutline(abstracts, sections, m_isEditable, settings.language);
    m_outlineList->setTargets(
        m_showsLengthCounts && m_sectionCountCache ? m_sectionCountCache->joined : QHash<int, SectionLengths::Entry>(),
        m_showsLengthCounts && m_isEditable);
    // Handed over after setOutline(), so the list already holds the new heading, and then cleared,
    // so that later redraws do not start the rename again.
    if (m_pendingRename) {
        m_outlineList->setPendingRename(m_pendingRename);
        m_pendingRename.reset();
    }
    m_outlineEmpty->setText(empty);
    m_outlineEmpty->setVisible(!empty.isEmpty());
    m_addSection->setVisible(showAdd);
}

QString InspectorSidebar::outlineEmptyText() const
{
    // isHidden() tells only whether the label itself was hidden, so the answer is right even while
    // the sidebar or its page is not on screen; isVisible() would be false then.
    return m_outlineEmpty->isHidden() ? QString() : m_outlineEmpty->text();
}

void InspectorSidebar::addSection()
{
    if (!m_isEditable || m_paper == nullptr)
        return;
    // The new heading goes to the end, so its ordinal is the present number of sections: 0 for an
    // outline without any. It is set before sending because the editor may change the manuscript
    // during the call, and showOutline() then picks it up.
    m_pendingRename = m_outlineCache ? int(m_outlineCache->outline.sections.size()) : 0;
    if (m_controller != nullptr)
        m_controller->send(EditorCommand::restructure(
            {StructureOp::Insert{std::nullopt, 1, exportLabels(m_paper->settings().language).section}}));
    // Still set if no redraw came during the send. The list then gets the request directly and can
    // apply it when the outline arrives.
    if (m_pendingRename) {
        m_outlineList->setPendingRename(m_pendingRename);
        m_pendingRename.reset();
    }
}

// Carries a section's length target over to its new title, since targets are stored by title. The
// new title is parsed as a heading line so that it can be compared with the outline's text in the
// same form.
void InspectorSidebar::moveSectionTarget(int ordinal, const QString& oldTitle, const QString& newTitle)
{
    if (m_paper == nullptr || !m_outlineCache)
        return;
    // Only a rename the editor carried out moves the target: the heading at
    // that place must read as the new title now.
    const QList<OutlineItem> renamed
        = OutlineNavigation::outline(u"# "_s + newTitle, m_outlineCache->language).sections;
    const QList<OutlineItem>& now = m_outlineCache->outline.sections;
    // Gives up if the title parses to no heading, the ordinal is past the end, the heading there
    // reads differently, or the cached outline belongs to an older manuscript. The target then
    // stays under the old title.
    if (renamed.isEmpty() || ordinal >= now.size() || now[ordinal].text != renamed.first().text
        || m_outlineCache->source != m_paper->manuscript())
        return;
    PaperSettings settings = m_paper->settings();
    // take() removes the entry as it reads it. contains() comes first because take() returns a
    // default value for a missing key, which would look like a real target.
    const std::optional<LengthLimit> target = settings.sectionLengthTargets.contains(oldTitle)
        ? std::optional(settings.sectionLengthTargets.take(oldTitle))
        : std::nullopt;
    if (!target)
        return;
    m_paper->setSettings(settings);
    // Read again after the first store, so the second one builds on what the paper holds now,
    // including anything changed in response to the first.
    settings = m_paper->settings();
    settings.sectionLengthTargets.insert(newTitle, *target);
    m_paper->setSettings(settings);
}

void InspectorSidebar::scrollTo(const OutlineItem& item)
{
    // The heading is identified by text and level, not by position. Without a controller, or while
    // the editor cannot scroll, the click has no effect.
    if (m_controller != nullptr && m_controller->canPerform(EditorCommandKind::scrollToHeading))
        m_controller->send(EditorCommand::scrollToHeading(item.text, item.level));
}

void InspectorSidebar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Fills the 1 pixel column that the layout's left margin leaves free.
    painter.fillRect(QRectF(0, 0, 1, height()), ruleColour());
}

} // namespace lumivarka

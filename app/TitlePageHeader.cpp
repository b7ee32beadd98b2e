#include "app/TitlePageHeader.h"

#include "app/TitleLineField.h"
#include "app/window/TitlePageHeaderContent.h"
#include "brands/LogoAssets.h"
#include "document/PaperContent.h"
#include "document/PaperDocument.h"
#include "model/AuthorByline.h"
#include "model/MetadataKind.h"
#include "model/PaperSettings.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString propertiesHelp = u"Double-click to edit document properties"_s;
const QString authorsHelp = u"Double-click to edit authors"_s;
const QString peopleHelp = u"Double-click to edit people"_s;

// Rich text draws raised text at two thirds of its size; these sizes come out
// as the 10 and 9 points the numbers are meant to have.
constexpr double bylineNumberSize = 15;
constexpr double affiliationNumberSize = 13.5;

// One change of the title or the subtitle. Undo and redo write only that
// line, so whatever else changed in the settings since stays. The paper may
// go before the stack.
class TitleLineEditStep final : public QUndoCommand {
public:
    TitleLineEditStep(PaperContent* document, TitlePageHeader::Line line, QString before, QString after)
        : QUndoCommand(line == TitlePageHeader::Line::title ? u"Change Title"_s : u"Change Subtitle"_s)
        , m_document(document)
        , m_line(line)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

    void undo() override { write(m_before); }
    void redo() override { write(m_after); }

private:
    void write(const QString& text)
    {
        if (!m_document)
            return;
        PaperSettings settings = m_document->settings();
        if (m_line == TitlePageHeader::Line::title)
            settings.titlePage.title = text;
        else
            settings.titlePage.setSubtitle(text);
        m_document->setSettings(settings);
    }

    QPointer<PaperContent> m_document;
    TitlePageHeader::Line m_line;
    QString m_before;
    QString m_after;
};

QString storedText(const TitlePage& titlePage, TitlePageHeader::Line line)
{
    return line == TitlePageHeader::Line::title ? titlePage.title : titlePage.subtitle();
}

TitleLineField* makeLineEditor(const QString& name, const QString& placeholder, QWidget* parent)
{
    auto* editor = new TitleLineField(parent);
    editor->setObjectName(name);
    editor->setPlaceholderText(placeholder);
    editor->hide();
    return editor;
}

void setForeground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* makeWrappingLabel(Qt::TextFormat format, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The byline's names, flowing like words: each name stays on its line until
// the next one no longer fits, then a new line starts. No spacing: the ", "
// inside each label makes the gaps. A name wider than the line stays on it.
// The name under the pointer is raised above its neighbours and, when it is
// shortened, shows its full form in a small floating label above it.
class BylineFlow final : public QWidget {
public:
    // An item's full name, when it differs from the one it shows.
    static constexpr const char* fullNameProperty = "fullName";

    explicit BylineFlow(QWidget* parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setItems(const QList<QLabel*>& items)
    {
        setHovered(std::nullopt);
        qDeleteAll(m_items);
        m_items = items;
        for (QLabel* item : m_items) {
            item->setParent(this);
            item->setAttribute(Qt::WA_Hover);
            item->installEventFilter(this);
            item->show();
        }
        updateGeometry();
        place();
    }

    std::optional<qsizetype> hoveredIndex() const { return m_hovered; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared as objects: a name being deleted is no longer a QLabel.
        const auto found
            = std::find_if(m_items.cbegin(), m_items.cend(), [watched](const QLabel* item) { return item == watched; });
        const qsizetype index = found == m_items.cend() ? -1 : found - m_items.cbegin();
        if (index >= 0 && event->type() == QEvent::Enter)
            setHovered(index);
        // Leaving one name for the next may report the next one first.
        else if (index >= 0 && event->type() == QEvent::Leave && m_hovered == index)
            setHovered(std::nullopt);
        return QWidget::eventFilter(watched, event);
    }

    const QList<QLabel*>& items() const { return m_items; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrangement(width, nullptr).height(); }
    QSize sizeHint() const override { return arrangement(std::nullopt, nullptr); }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    QSize arrangement(std::optional<int> maximumWidth, QList<QPoint>* positions) const
    {
        int x = 0;
        int y = 0;
        int lineHeight = 0;
        int widest = 0;
        for (const QLabel* item : m_items) {
            const QSize size = item->sizeHint();
            if (x > 0 && maximumWidth && x + size.width() > *maximumWidth) {
                y += lineHeight;
                lineHeight = 0;
                x = 0;
            }
            if (positions != nullptr)
                positions->append({x, y});
            x += size.width();
            lineHeight = std::max(lineHeight, size.height());
            widest = std::max(widest, x);
        }
        return {widest, y + lineHeight};
    }

    void place()
    {
        QList<QPoint> positions;
        arrangement(width(), &positions);
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_items[i]->setGeometry(QRect(positions[i], m_items[i]->sizeHint()));
    }

    void setHovered(std::optional<qsizetype> index)
    {
        m_hovered = index;
        const QLabel* item = index ? m_items.value(*index) : nullptr;
        const QString fullName = item != nullptr ? item->property(fullNameProperty).toString() : QString();
        if (item != nullptr)
            m_items[*index]->raise();
        if (fullName.isEmpty()) {
            if (m_fullName != nullptr)
                m_fullName->hide();
            return;
        }
        if (m_fullName == nullptr) {
            // A window of its own, so that it may stand above the header's
            // top edge; it never takes the pointer.
            m_fullName = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
            m_fullName->setObjectName(u"bylineFullName"_s);
            m_fullName->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_fullName->setAttribute(Qt::WA_ShowWithoutActivating);
            m_fullName->setTextFormat(Qt::PlainText);
            m_fullName->setContentsMargins(8, 4, 8, 4);
            m_fullName->setAutoFillBackground(true);
            QPalette palette = m_fullName->palette();
            palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
            palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
            m_fullName->setPalette(palette);
        }
        QFont font = item->font();
        font.setPointSizeF(12);
        font.setWeight(QFont::Normal);
        m_fullName->setFont(font);
        m_fullName->setText(fullName);
        m_fullName->adjustSize();
        m_fullName->move(item->mapToGlobal(QPoint(0, -28)));
        m_fullName->show();
    }

    QList<QLabel*> m_items;
    std::optional<qsizetype> m_hovered;
    QLabel* m_fullName = nullptr; // child window, made on the first full name shown
};

} // namespace

TitlePageHeader::TitlePageHeader(
    PaperContent* document, LogoImageMemo* logoMemo, QUndoStack* undoStack, bool isEditable, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_logoMemo(logoMemo)
    , m_undoStack(undoStack)
    , m_isEditable(isEditable)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    m_logo = new QLabel(this);
    m_logo->setObjectName(u"logo"_s);
    m_logo->setContentsMargins(0, 0, 0, 8);
    m_logo->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_logo->setToolTip(propertiesHelp);
    m_logo->installEventFilter(this);
    stack->addWidget(m_logo, 0, Qt::AlignLeading);

    auto* titleBlock = new QWidget(this);
    auto* titleLines = new QVBoxLayout(titleBlock);
    titleLines->setContentsMargins(0, 0, 0, 0);
    titleLines->setSpacing(4);
    m_title = makeWrappingLabel(Qt::PlainText, titleBlock);
    m_title->setObjectName(u"title"_s);
    m_title->installEventFilter(this);
    m_titleEditor = makeLineEditor(u"titleEditor"_s, u"Untitled"_s, titleBlock);
    m_titleEditor->installEventFilter(this);
    m_subtitle = makeWrappingLabel(Qt::PlainText, titleBlock);
    m_subtitle->setObjectName(u"subtitle"_s);
    m_subtitle->installEventFilter(this);
    m_subtitleEditor = makeLineEditor(u"subtitleEditor"_s, u"Subtitle"_s, titleBlock);
    m_subtitleEditor->installEventFilter(this);
    // Each keystroke is written as typed: the paper, its window title and a
    // save in the middle of the typing all have the line as it stands.
    for (const Line line : {Line::title, Line::subtitle}) {
        connect(editorOf(line), &QTextEdit::textChanged, this, [this, line] {
            if (m_editing == line)
                storeLine(line, editorOf(line)->text());
        });
    }
    titleLines->addWidget(m_title);
    titleLines->addWidget(m_titleEditor);
    titleLines->addWidget(m_subtitle);
    titleLines->addWidget(m_subtitleEditor);
    stack->addWidget(titleBlock);

    m_byline = new QWidget(this);
    m_byline->setObjectName(u"byline"_s);
    m_byline->setToolTip(authorsHelp);
    m_byline->installEventFilter(this);
    auto* bylineLines = new QVBoxLayout(m_byline);
    bylineLines->setContentsMargins(0, 0, 0, 0);
    bylineLines->setSpacing(3);
    m_bylineNames = new BylineFlow(m_byline);
    m_affiliations = makeWrappingLabel(Qt::RichText, m_byline);
    m_affiliations->setObjectName(u"affiliations"_s);
    bylineLines->addWidget(m_bylineNames);
    bylineLines->addWidget(m_affiliations);
    stack->addWidget(m_byline);

    m_contributors = makeWrappingLabel(Qt::RichText, this);
    m_contributors->setObjectName(u"contributors"_s);
    m_contributors->setContentsMargins(0, 4, 0, 0);
    m_contributors->setToolTip(peopleHelp);
    m_contributors->installEventFilter(this);
    stack->addWidget(m_contributors);

    m_properties = makeWrappingLabel(Qt::RichText, this);
    m_properties->setObjectName(u"properties"_s);
    m_properties->setToolTip(propertiesHelp);
    m_properties->installEventFilter(this);
    stack->addWidget(m_properties);

    if (m_document != nullptr) {
        connect(m_document, &PaperContent::settingsChanged, this, &TitlePageHeader::refresh);
        connect(m_document, &PaperContent::mediaChanged, this, [this] {
            refreshLogo();
            remeasure();
        });
        connect(qApp, &QApplication::focusChanged, this, &TitlePageHeader::focusMoved);
        if (auto* paper = qobject_cast<PaperDocument*>(m_document.data()))
            connect(paper, &PaperDocument::editorFlushRequested, this, &TitlePageHeader::writeEditedLine);
    }
    refresh();
}

TitlePageHeader::~TitlePageHeader()
{
    // The fields go after this body, and a field that has the keyboard
    // hands it on as it goes: what that reports must not reach a header
    // that is no longer whole.
    disconnect(qApp, &QApplication::focusChanged, this, &TitlePageHeader::focusMoved);
    for (QWidget* field : {static_cast<QWidget*>(m_titleEditor), static_cast<QWidget*>(m_subtitleEditor)}) {
        field->removeEventFilter(this);
        field->disconnect(this);
    }
}

void TitlePageHeader::setEditable(bool editable)
{
    if (editable == m_isEditable)
        return;
    m_isEditable = editable;
    if (!editable)
        cancelEdit();
    refreshTitleBlock();
    remeasure();
}

QLabel* TitlePageHeader::labelOf(Line line) const
{
    return line == Line::title ? m_title : m_subtitle;
}

TitleLineField* TitlePageHeader::editorOf(Line line) const
{
    return line == Line::title ? m_titleEditor : m_subtitleEditor;
}

void TitlePageHeader::beginEdit(Line line)
{
    if (!m_isEditable || m_editing == line || m_document == nullptr)
        return;
    commitEdit();
    TitleLineField* editor = editorOf(line);
    m_textBeforeEdit = storedText(m_document->settings().titlePage, line);
    // Filled before the edit begins, so that filling it writes nothing.
    editor->setText(m_textBeforeEdit);
    m_editing = line;
    editor->selectAll();
    refreshTitleBlock();
    editor->setFocus(Qt::MouseFocusReason);
    remeasure();
}

void TitlePageHeader::commitEdit()
{
    if (!m_editing)
        return;
    // Leave edit mode before anything can move the focus, so the focus-out
    // that hiding the field causes does not end the edit a second time.
    const Line line = *std::exchange(m_editing, std::nullopt);
    storeLine(line, editorOf(line)->text());
    if (m_document != nullptr) {
        const QString edited = storedText(m_document->settings().titlePage, line);
        if (edited != m_textBeforeEdit) {
            // The settings hold the edited text already; pushing redoes it,
            // which changes nothing.
            auto* step = new TitleLineEditStep(m_document, line, m_textBeforeEdit, edited);
            if (m_undoStack != nullptr)
                m_undoStack->push(step);
            else
                delete step;
        }
    }
    refreshTitleBlock();
    remeasure();
}

void TitlePageHeader::writeEditedLine()
{
    if (m_editing)
        storeLine(*m_editing, editorOf(*m_editing)->text());
}

void TitlePageHeader::storeLine(Line line, const QString& text)
{
    if (m_document == nullptr || storedText(m_document->settings().titlePage, line) == text)
        return;
    PaperSettings settings = m_document->settings();
    if (line == Line::title)
        settings.titlePage.title = text;
    else
        settings.titlePage.setSubtitle(text);
    m_document->setSettings(settings);
}

void TitlePageHeader::focusMoved(QWidget*, QWidget* now)
{
    if (!m_editing || now == nullptr || now == editorOf(*m_editing))
        return;
    if (qobject_cast<QMenuBar*>(now) != nullptr || qobject_cast<QMenu*>(now) != nullptr)
        return;
    commitEdit();
}

void TitlePageHeader::cancelEdit()
{
    if (!m_editing)
        return;
    const Line line = *std::exchange(m_editing, std::nullopt);
    storeLine(line, m_textBeforeEdit);
    refreshTitleBlock();
    remeasure();
}

void TitlePageHeader::refresh()
{
    if (m_document != nullptr)
        m_serif = m_document->settings().typeface == EditorTypeface::serif;
    refreshLogo();
    refreshTitleBlock();
    refreshByline();
    refreshContributors();
    refreshProperties();
    remeasure();
}

void TitlePageHeader::remeasure()
{
    // The stack keeps the height it measured for each entry at a width; an
    // entry whose text now wraps differently must say so itself, or the stack
    // goes on with the old height.
    for (QWidget* entry : std::initializer_list<QWidget*>{
             m_logo, m_title->parentWidget(), m_byline, m_bylineNames, m_contributors, m_properties})
        entry->updateGeometry();
    updateGeometry();
}

QFont TitlePageHeader::headerFont(double size, int weight) const
{
    const QFont font = SystemFonts::systemFont(size, QFont::Weight(weight));
    return m_serif ? SystemFonts::withSerifDesign(font) : font;
}

void TitlePageHeader::refreshLogo()
{
    if (m_document == nullptr)
        return;
    const TitlePage& titlePage = m_document->settings().titlePage;
    std::optional<QImage> image;
    if (const auto reference = TitlePageHeaderContent::logoReference(titlePage, PlatformColors::isDarkAppearance())) {
        const QString name = TitlePageHeaderContent::logoFileName(*reference);
        const auto bytes = m_document->media().constFind(name);
        if (bytes != m_document->media().cend() && m_logoMemo != nullptr)
            image = m_logoMemo->image(name, *bytes);
    }
    if (!image) {
        m_logo->clear();
        m_logo->hide();
        return;
    }
    const QSize shown = TitlePageHeaderContent::logoDisplaySize(image->deviceIndependentSize());
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image->scaled(shown * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    m_logo->setPixmap(pixmap);
    m_logo->setFixedSize(shown.width(), shown.height() + 8);
    m_logo->setAccessibleName(label(MetadataKind::logo, m_document->settings().language));
    m_logo->show();
}

void TitlePageHeader::refreshTitleBlock()
{
    if (m_document == nullptr)
        return;
    const TitlePage& titlePage = m_document->settings().titlePage;
    m_title->setFont(headerFont(32, QFont::Bold));
    if (titlePage.title.isEmpty()) {
        m_title->setText(u"Untitled"_s);
        setForeground(m_title, PlatformColors::tertiaryLabelColor());
    } else {
        m_title->setText(titlePage.title);
        setForeground(m_title, PlatformColors::labelColor());
    }

    // A subtitle shows when there is one (blank counts); an editable paper
    // offers an empty one while either line is being edited.
    const QString subtitle = titlePage.subtitle();
    m_subtitle->setFont(headerFont(20, QFont::Normal));
    if (subtitle.isEmpty()) {
        m_subtitle->setText(u"Subtitle"_s);
        setForeground(m_subtitle, PlatformColors::tertiaryLabelColor());
    } else {
        m_subtitle->setText(subtitle);
        setForeground(m_subtitle, PlatformColors::secondaryLabelColor());
    }
    const bool showsSubtitle = !subtitle.isEmpty() || (m_isEditable && m_editing.has_value());

    for (const Line line : {Line::title, Line::subtitle}) {
        QLabel* label = labelOf(line);
        TitleLineField* editor = editorOf(line);
        label->setCursor(m_isEditable ? Qt::IBeamCursor : Qt::ArrowCursor);
        editor->setFont(label->font());
        setForeground(
            editor, line == Line::title ? PlatformColors::labelColor() : PlatformColors::secondaryLabelColor());
        // The field stands in for the line on the page: no box around it.
        QPalette fieldPalette = editor->palette();
        fieldPalette.setColor(QPalette::Base, Qt::transparent);
        editor->setPalette(fieldPalette);
        const bool editing = m_editing == line;
        const bool shown = line == Line::title || showsSubtitle;
        label->setVisible(shown && !editing);
        editor->setVisible(shown && editing);
    }
}

void TitlePageHeader::refreshByline()
{
    if (m_document == nullptr)
        return;
    QList<AuthorEntry> authors;
    for (const AuthorEntry& entry : m_document->settings().titlePage.structuredAuthors) {
        if (entry.role == ContributorRole::author)
            authors.append(entry);
    }
    const auto [byline, affiliations] = AuthorByline::build(authors);
    if (byline.isEmpty()) {
        static_cast<BylineFlow*>(m_bylineNames)->setItems({});
        m_byline->hide();
        return;
    }

    const QString secondary = PlatformColors::secondaryLabelColor().name(QColor::HexArgb);
    QList<QLabel*> items;
    for (qsizetype i = 0; i < byline.size(); ++i) {
        const AuthorByline::Author& author = byline[i];
        QString html = author.name.toHtmlEscaped();
        if (author.affiliationIndex) {
            html += u"<span style=\"font-size:%1pt; font-weight:600; vertical-align:super; color:%2\">%3</span>"_s.arg(
                QString::number(bylineNumberSize), secondary, QString::number(*author.affiliationIndex));
        }
        if (i + 1 < byline.size())
            html += u"<span style=\"font-weight:400\">,&nbsp;</span>"_s;
        auto* item = new QLabel;
        item->setTextFormat(Qt::RichText);
        item->setText(html);
        item->setFont(headerFont(15, QFont::Medium));
        setForeground(item, PlatformColors::labelColor());
        // The full name shows while the pointer rests on a shortened one.
        if (author.fullName != author.name)
            item->setProperty(BylineFlow::fullNameProperty, author.fullName);
        items.append(item);
    }
    static_cast<BylineFlow*>(m_bylineNames)->setItems(items);

    QStringList entries;
    for (qsizetype i = 0; i < affiliations.size(); ++i) {
        entries.append(u"<span style=\"font-size:%1pt; font-weight:600; vertical-align:super\">%2</span> %3"_s.arg(
            QString::number(affiliationNumberSize), QString::number(i + 1), affiliations[i].toHtmlEscaped()));
    }
    m_affiliations->setFont(headerFont(12, QFont::Normal));
    setForeground(m_affiliations, PlatformColors::secondaryLabelColor());
    m_affiliations->setText(u"<span style=\"white-space:pre-wrap\">"_s + entries.join(u"      "_s) + u"</span>"_s);
    m_affiliations->setVisible(!affiliations.isEmpty());
    m_byline->show();
}

void TitlePageHeader::refreshContributors()
{
    if (m_document == nullptr)
        return;
    const PaperSettings& settings = m_document->settings();
    const QList<TitlePageHeaderContent::ContributorLine> lines
        = TitlePageHeaderContent::contributorLines(settings.titlePage, documentLabels(settings));
    if (lines.isEmpty()) {
        m_contributors->clear();
        m_contributors->hide();
        return;
    }
    const QString tertiary = PlatformColors::tertiaryLabelColor().name(QColor::HexArgb);
    const QFont namesFont = headerFont(12, QFont::Normal);
    QFont headingFont = headerFont(9.5, QFont::DemiBold);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    // Heading and names side by side, the names in a column of their own cut
    // to two lines.
    QStringList rows;
    for (const TitlePageHeaderContent::ContributorLine& line : lines) {
        const int headingWidth = int(std::ceil(QFontMetricsF(headingFont).horizontalAdvance(line.heading))) + 8;
        const QString names = TitlePageHeaderContent::namesWithinLines(
            line.names, namesFont, std::max(m_contributors->width() - headingWidth - 2, 0));
        rows.append(u"<tr><td style=\"padding-right:8px; padding-bottom:3px; white-space:nowrap\">"
                    u"<span style=\"font-size:9.5pt; font-weight:600; letter-spacing:0.6px; color:%1\">%2</span></td>"
                    u"<td style=\"padding-bottom:3px\">%3</td></tr>"_s.arg(
                        tertiary, line.heading.toHtmlEscaped(), names.toHtmlEscaped()));
    }
    m_contributors->setFont(namesFont);
    setForeground(m_contributors, PlatformColors::secondaryLabelColor());
    m_contributors->setText(u"<table cellspacing=\"0\" cellpadding=\"0\">"_s + rows.join(QString()) + u"</table>"_s);
    m_contributors->show();
}

void TitlePageHeader::refreshProperties()
{
    if (m_document == nullptr)
        return;
    const PaperSettings& settings = m_document->settings();
    const QList<TitlePageHeaderContent::PropertyLine> lines
        = TitlePageHeaderContent::propertyLines(settings.titlePage, settings.language);
    if (lines.isEmpty()) {
        m_properties->clear();
        m_properties->hide();
        return;
    }
    QStringList html;
    for (const TitlePageHeaderContent::PropertyLine& line : lines) {
        const QString value = line.value.toHtmlEscaped();
        html.append(line.label.isEmpty()
                ? value
                : u"<span style=\"font-weight:500\">%1: </span>%2"_s.arg(line.label.toHtmlEscaped(), value));
    }
    m_properties->setFont(headerFont(12, QFont::Normal));
    setForeground(m_properties, PlatformColors::secondaryLabelColor());
    m_properties->setText(html.join(u"<br>"_s));
    m_properties->show();
}

bool TitlePageHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleEditor || watched == m_subtitleEditor) {
        const Line line = watched == m_titleEditor ? Line::title : Line::subtitle;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A Ctrl+Alt command whose item is off here (a heading, inline
            // math) reaches the field as a key, which a line edit would type
            // as its character.
            const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier;
            if ((key->modifiers() & chord) == chord && !key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
            // The line edit passes Return on to its parents, which would end
            // in the text view below as a new paragraph: it stops here.
            switch (key->key()) {
            case Qt::Key_Escape:
                cancelEdit();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (m_editing != line)
                    return true;
                if (line == Line::title) {
                    beginEdit(Line::subtitle);
                } else {
                    commitEdit();
                    Q_EMIT continueIntoBodyRequested();
                }
                return true;
            default:
                break;
            }
        }
        // Focus moving from one line to the other is handled by beginEdit().
        // A menu, the field's own context menu or the menu bar walked with
        // keys takes the keyboard only for a while: the line stays in edit
        // (focusMoved() ends it if the keyboard goes on elsewhere).
        if (event->type() == QEvent::FocusOut && m_editing == line) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
                commitEdit();
        }
        return false;
    }
    // The contributors' names are cut to their lines at the width they got.
    if (watched == m_contributors && event->type() == QEvent::Resize
        && static_cast<QResizeEvent*>(event)->oldSize().width() != m_contributors->width()) {
        refreshContributors();
        return false;
    }
    // The title and subtitle are fields: one click edits them (and goes no
    // further, to the text below).
    if ((watched == m_title || watched == m_subtitle) && m_isEditable
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        beginEdit(watched == m_title ? Line::title : Line::subtitle);
        return true;
    }
    if (event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (watched == m_logo || watched == m_properties) {
        Q_EMIT metadataInspectorRequested();
        return true;
    }
    if (watched == m_byline || watched == m_contributors) {
        Q_EMIT setupDrawerRequested();
        return true;
    }
    return false;
}

void TitlePageHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The appearance changed: colours, and perhaps the logo, go with it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        if (!m_isRefreshingLook) {
            m_isRefreshingLook = true;
            refresh();
            m_isRefreshingLook = false;
        }
    }
}

HostedHeaderFrame::HostedHeaderFrame(QWidget* header, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 30, 0, 8);
    stack->setSpacing(8);
    stack->addWidget(header);
    stack->addStretch(1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int HostedHeaderFrame::neededHeight() const
{
    return heightForWidth(width());
}

bool HostedHeaderFrame::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A child's size changed: its layout has been redone by now.
    if (event->type() == QEvent::LayoutRequest)
        checkHeight();
    return handled;
}

void HostedHeaderFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        checkHeight();
}

void HostedHeaderFrame::checkHeight()
{
    const int height = neededHeight();
    if (height == m_reportedHeight)
        return;
    m_reportedHeight = height;
    Q_EMIT neededHeightChanged(height);
}

} // namespace lumivarka

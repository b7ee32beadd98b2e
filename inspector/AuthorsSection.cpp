/*
 * Shows the people of a paper under an "Authors" header with an Edit button. The constructor
 * builds the header once; rebuild replaces the whole group of rows, at first and again on each
 * settingsChanged. The rows come from the static helpers, which sort the people and word their
 * lines. Labels show cut text but keep the full text as their accessible name, and shownLines
 * reads it back from there.
 */
#include "inspector/AuthorsSection.h"

#include "document/PaperContent.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "model/LanguageLabels.h"
#include "platform/Unicode.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// PlainText keeps a name with "<" or "&" in it from being read as markup. The text is cut to 320 -
// 32 - 24 = 264 pixels, a fixed width, so it does not follow a resize. The accessible name holds
// the uncut text, which shownLines depends on.
QLabel* line(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // One line: a long name is cut, not wrapped.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, 320 - 2 * 16 - 2 * 12));
    label->setAccessibleName(text);
    return label;
}

} // namespace

// `paper` may be null: the list then shows its empty state and follows nothing. m_column and
// m_edit must be set before the calls at the end, which use them without a check.
AuthorsSection::AuthorsSection(PaperContent* paper, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new FormSectionHeader(u"Authors"_s, this));
    auto* edit = new QPushButton(u"Edit"_s, this);
    edit->setFlat(true);
    edit->setFont(SystemFonts::systemFont(11.5));
    edit->setToolTip(u"Edit authors and affiliations"_s);
    edit->setCursor(Qt::PointingHandCursor);
    QPalette accent = edit->palette();
    // Disabled (no editor of people to open), it keeps the dimmed colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        accent.setColor(group, QPalette::ButtonText, PlatformColors::controlAccentColor());
    edit->setPalette(accent);
    edit->setStyleSheet(u"QPushButton { border: none; padding: 0 2px; }"_s);
    m_edit = edit;
    header->addWidget(edit);
    header->addStretch(1);
    m_column->addLayout(header);
    connect(edit, &QAbstractButton::clicked, this, &AuthorsSection::editRequested);
    // The button stays disabled until the owner says that an editor can be opened.
    setEditorAvailable(false);
    if (m_paper != nullptr)
        connect(m_paper, &PaperContent::settingsChanged, this, &AuthorsSection::rebuild);
    rebuild();
}

// One pass per role keeps the stored order within a role: collaborator A, author B, author C
// becomes B, C, A. A person whose role is not in this list would be left out.
QList<AuthorEntry> AuthorsSection::peopleInRoleOrder(const QList<AuthorEntry>& people)
{
    QList<AuthorEntry> ordered;
    for (const ContributorRole role :
        {ContributorRole::author, ContributorRole::investigator, ContributorRole::collaborator}) {
        for (const AuthorEntry& person : people) {
            if (person.role == role)
                ordered.append(person);
        }
    }
    return ordered;
}

// Trimming serves the blank test only; a name that has text is returned with its spaces.
QString AuthorsSection::rowName(const AuthorEntry& person)
{
    return unicode::trimmingWhitespaceAndNewlines(person.name).isEmpty() ? u"Unnamed author"_s : person.name;
}

// An author's role goes unnamed, so an author without an affiliation gives an empty text and
// rebuild leaves out the second line.
QString AuthorsSection::rowDetail(const AuthorEntry& person, DocumentLanguage language)
{
    QStringList parts;
    if (person.role != ContributorRole::author)
        parts.append(roleNames(language).value(person.role).singular);
    parts.append(unicode::trimmingWhitespaceAndNewlines(person.affiliation));
    // An empty QString equals a null one, so this drops a blank affiliation and no stray separator
    // is joined in.
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

void AuthorsSection::setEditorAvailable(bool available)
{
    m_edit->setEnabled(available);
}

// Deleting the group takes its rows along and removes it from the column; on the first call it is
// null, which delete accepts. The new group goes to the end of the column, below the header.
// Pointers to earlier rows or labels are dead after this call.
void AuthorsSection::rebuild()
{
    delete m_group;
    m_group = new InsetGroup(this);
    m_column->addWidget(m_group);
    // m_paper is a QPointer and turns null when the paper is deleted, so default settings stand in
    // for it.
    const PaperSettings settings = m_paper != nullptr ? m_paper->settings() : PaperSettings();
    const QList<AuthorEntry> people = peopleInRoleOrder(settings.titlePage.structuredAuthors);
    if (people.isEmpty()) {
        QLabel* empty
            = line(u"No authors yet"_s, SystemFonts::systemFont(12), PlatformColors::tertiaryLabelColor(), m_group);
        empty->setContentsMargins(12, 8, 12, 8);
        m_group->addRow(empty);
        return;
    }
    for (const AuthorEntry& person : people) {
        auto* row = new QWidget(m_group);
        // The row carries the person's id, so it can be found even when two people share a name.
        row->setObjectName(person.id.toString(QUuid::WithoutBraces));
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(12, 8, 12, 8);
        lines->setSpacing(2);
        lines->addWidget(line(rowName(person), SystemFonts::systemFont(13, QFont::Medium),
            PlatformColors::withAlpha(PlatformColors::labelColor(), 0.85), row));
        const QString detail = rowDetail(person, settings.language);
        if (!detail.isEmpty())
            lines->addWidget(line(detail, SystemFonts::systemFont(11), PlatformColors::secondaryLabelColor(), row));
        m_group->addRow(row);
    }
}

// Each label inside the group counts as a line, so a label added for another purpose would show up
// here. The order is that of the object tree, which follows the order in which rebuild creates the
// rows.
QStringList AuthorsSection::shownLines() const
{
    QStringList lines;
    if (m_group == nullptr)
        return lines;
    for (const QLabel* label : m_group->findChildren<QLabel*>())
        lines.append(label->accessibleName());
    return lines;
}

} // namespace lumivarka

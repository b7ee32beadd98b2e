#include "bibliography/CitationPickerList.h"

#include "references/InTextCitations.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr int referenceIndexRole = Qt::UserRole + 1;

} // namespace

bool citationPickerMatches(const Reference& reference, const QString& query)
{
    const QStringList words = query.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    const QString haystack = QStringList{reference.key, reference.author, CitationFormatter::authorLabel(reference),
        reference.year > 0 ? QString::number(reference.year) : QString(), reference.title}
                                 .join(u'\n');
    return std::all_of(
        words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word, Qt::CaseInsensitive); });
}

QString citationPickerYear(const Reference& reference, const QString& suffix)
{
    return reference.year > 0 ? QString::number(reference.year) + suffix : QString();
}

CitationPickerList::CitationPickerList(CitationPickerOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!m_options.embedded) {
        m_title = new QLabel(m_options.title, this);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        layout->addWidget(m_title);
    }
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(u"citationPickerFilter"_s);
    m_filter->setPlaceholderText(u"Search references"_s);
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"citationPickerList"_s);
    m_list->setWordWrap(true);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    if (m_options.offersAddNew) {
        m_addNew = new QPushButton(u"Add New Reference\u2026"_s, this);
        connect(m_addNew, &QPushButton::clicked, this, &CitationPickerList::addNewRequested);
        layout->addWidget(m_addNew);
    }
    setFocusProxy(m_filter);

    connect(m_filter, &QLineEdit::textChanged, this, &CitationPickerList::refill);
    connect(m_filter, &QLineEdit::returnPressed, this, &CitationPickerList::pickSelected);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { pickSelected(); });
    refill();
}

void CitationPickerList::refill()
{
    const QString query = m_filter->text();
    const std::optional<Reference> kept = selectedReference();
    m_list->clear();
    QListWidgetItem* preselected = nullptr;
    for (qsizetype i = 0; i < m_options.references.size(); ++i) {
        const Reference& reference = m_options.references[i];
        if (!citationPickerMatches(reference, query))
            continue;
        QStringList head{CitationFormatter::authorLabel(reference)};
        const QString year = citationPickerYear(reference, m_options.yearSuffixes.value(reference.key));
        if (!year.isEmpty())
            head.append(year);
        QString text = head.join(u", "_s);
        if (!reference.title.isEmpty())
            text += u'\n' + reference.title;
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(referenceIndexRole, int(i));
        item->setToolTip(u"@"_s + reference.key);
        const bool wasSelected = kept.has_value() && kept->id == reference.id;
        const bool isCurrent = !kept.has_value() && m_options.currentKey == reference.key;
        if (preselected == nullptr && (wasSelected || isCurrent))
            preselected = item;
    }
    if (preselected == nullptr && m_list->count() > 0)
        preselected = m_list->item(0);
    if (preselected != nullptr) {
        m_list->setCurrentItem(preselected);
        m_list->scrollToItem(preselected);
    }
}

QList<Reference> CitationPickerList::shownReferences() const
{
    QList<Reference> shown;
    for (int row = 0; row < m_list->count(); ++row)
        shown.append(m_options.references.at(m_list->item(row)->data(referenceIndexRole).toInt()));
    return shown;
}

std::optional<Reference> CitationPickerList::selectedReference() const
{
    const QListWidgetItem* item = m_list != nullptr ? m_list->currentItem() : nullptr;
    if (item == nullptr)
        return std::nullopt;
    return m_options.references.at(item->data(referenceIndexRole).toInt());
}

void CitationPickerList::pickSelected()
{
    if (const std::optional<Reference> reference = selectedReference())
        Q_EMIT picked(*reference);
}

bool CitationPickerList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_list && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        pickSelected();
        return true;
    }
    // The arrows walk the list while the keyboard stays in the field.
    if (watched == m_filter && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && m_list->count() > 0) {
        const int step = key->key() == Qt::Key_Up ? -1 : 1;
        m_list->setCurrentRow(std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumivarka

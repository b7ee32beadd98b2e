/*
 * Shows the paper's data and script records as rows, and makes all the rows anew whenever
 * something changes. The constructor builds the frame once and fills it through rebuild(), which
 * has makeRow() turn each record into a row. resolveNow() looks up the bookmarks, stores the paths
 * found and rebuilds; remove() writes the shortened settings back, rebuilds at once and queues
 * another resolveNow(). These methods read the settings afresh through the binding, so the rows
 * are as current as the last rebuild.
 */
#include "codecells/DataFilesSheet.h"

#include "formkit/EditorDismissButton.h"
#include "formkit/EditorEmptyState.h"
#include "formkit/EditorSurfaceHeader.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Any text other than the two tested reads as Python, the same fallback as in
// dataSourceLanguage(), so the badge agrees with the language the file is staged for.
QString badgeText(const QString& languageRaw)
{
    if (languageRaw == u"latex"_s)
        return u"LaTeX"_s;
    if (languageRaw == u"r"_s)
        return u"R"_s;
    return u"Python"_s;
}

} // namespace

DataFilesSheet::DataFilesSheet(Binding<PaperSettings> settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(std::move(settings))
{
    setWindowTitle(u"Files"_s);
    setModal(true);
    setMinimumSize(480, 260);
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new EditorSurfaceHeader(u"Files"_s, std::nullopt, QIcon::fromTheme(u"folder"_s));
    auto* done = new EditorDismissButton(u"Done"_s);
    connect(done, &EditorDismissButton::clicked, this, &QDialog::accept);
    header->addAction(done);
    layout->addWidget(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: rgba(128, 128, 128, 0.6);"_s);
    layout->addWidget(divider);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(20, 20, 20, 20);
    m_contentLayout->setSpacing(20);
    scroll->setWidget(m_content);
    layout->addWidget(scroll, 1);

    // Has to come after m_contentLayout is made, as it fills that layout. No paths are stored yet,
    // so the rows come up at once without waiting for a bookmark.
    rebuild();
    // Rows say "Locating…" until the first pass has run.
    QTimer::singleShot(0, this, &DataFilesSheet::resolveNow);
}

QList<QUuid> DataFilesSheet::recordIDs() const
{
    QList<QUuid> ids;
    const PaperSettings settings = m_settings.get();
    for (const QList<DataSourceRef>* list : {&settings.dataSources, &settings.scriptSources}) {
        for (const DataSourceRef& source : *list)
            ids.append(source.id);
    }
    return ids;
}

void DataFilesSheet::resolveNow()
{
    QHash<QUuid, QString> paths;
    const PaperSettings settings = m_settings.get();
    for (const QList<DataSourceRef>* list : {&settings.dataSources, &settings.scriptSources}) {
        for (const DataSourceRef& source : *list) {
            // The first record of an id that resolves decides its path. One that does not resolve
            // adds nothing, so a later record with the same id still gets its try.
            if (paths.contains(source.id))
                continue;
            if (const std::optional<QUrl> url = source.resolvedURL())
                paths.insert(source.id, url->toLocalFile());
        }
    }
    // From here on even an empty result counts as an answer: an id that is not in it is missing,
    // no longer being located. The paths are set before rebuild(), which reads them through
    // makeRow().
    m_resolvedPaths = std::move(paths);
    m_resolvedFor = recordIDs();
    rebuild();
}

QString DataFilesSheet::statusText(const QUuid& id) const
{
    // An id without a row gives an empty text.
    return m_statusTexts.value(id);
}

void DataFilesSheet::rebuild()
{
    // takeAt() gives up the layout item but leaves its widget a child of m_content, so both have
    // to be deleted. The widget goes later, because a click on a remove button inside it can lead
    // here through remove(); the item can go at once.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (item->widget() != nullptr)
            item->widget()->deleteLater();
        delete item;
    }
    // Emptied before the rows are made, since makeRow() fills it again; otherwise a removed record
    // would keep its text.
    m_statusTexts.clear();
    const PaperSettings settings = m_settings.get();
    const bool hasScripts = !settings.scriptSources.isEmpty();

    auto* dataSection = new QWidget;
    auto* dataLayout = new QVBoxLayout(dataSection);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(8);
    if (hasScripts)
        dataLayout->addWidget(new FormSectionHeader(u"Data files"_s));
    if (settings.dataSources.isEmpty()) {
        dataLayout->addWidget(new EditorEmptyState(u"No data files"_s,
            u"Attach a file from a code cell’s menu to make it available at /data."_s,
            QIcon::fromTheme(u"document-new"_s)));
    } else {
        auto* group = new InsetGroup;
        for (const DataSourceRef& source : settings.dataSources)
            group->addRow(makeRow(source, RowKind::data));
        dataLayout->addWidget(group);
    }
    m_contentLayout->addWidget(dataSection);

    // Without scripts this section is left out altogether, whereas an empty list of data files
    // still shows its placeholder.
    if (hasScripts) {
        auto* scriptSection = new QWidget;
        auto* scriptLayout = new QVBoxLayout(scriptSection);
        scriptLayout->setContentsMargins(0, 0, 0, 0);
        scriptLayout->setSpacing(8);
        scriptLayout->addWidget(new FormSectionHeader(u"Scripts"_s));
        auto* group = new InsetGroup;
        for (const DataSourceRef& source : settings.scriptSources)
            group->addRow(makeRow(source, RowKind::script));
        scriptLayout->addWidget(group);
        m_contentLayout->addWidget(scriptSection);
    }
    // Takes up the spare height so that the sections stay at the top. The next rebuild() removes
    // it with the rest; it is the item that has no widget.
    m_contentLayout->addStretch(1);
}

QWidget* DataFilesSheet::makeRow(const DataSourceRef& source, RowKind kind)
{
    const bool isData = kind == RowKind::data;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(10);

    auto* icon = new QLabel;
    icon->setFixedSize(20, 20);
    icon->setPixmap(QIcon::fromTheme(isData ? u"text-x-generic"_s : u"emblem-symbolic-link"_s).pixmap(16, 16));
    layout->addWidget(icon);

    auto* text = new QWidget;
    auto* textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(1);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = new QLabel(isData ? u"/data/"_s + source.name : source.name);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Comes to 9.75 points, a fraction that the whole-number setter could not hold.
    mono.setPointSizeF(13 * 0.75);
    title->setFont(mono);
    // The name is text from the paper. Left to guess the format, the label would render a name
    // such as "<b>a</b>.csv" as markup instead of showing it letter by letter.
    title->setTextFormat(Qt::PlainText);
    titleLine->addWidget(title);
    auto* badge = new QLabel(badgeText(source.languageRaw));
    badge->setStyleSheet(
        u"font-size: 9pt; font-weight: 500; color: palette(mid); padding: 1px 5px; border-radius: 7px; "
        "background: rgba(128, 128, 128, 0.12);"_s);
    titleLine->addWidget(badge);
    titleLine->addStretch(1);
    textLayout->addLayout(titleLine);

    // Two flags give three states. Before the first lookup both are false; after one that found
    // only A, the row of A is resolved and the row of B is missing.
    const bool resolved = m_resolvedPaths.has_value() && m_resolvedPaths->contains(source.id);
    const bool missing = m_resolvedPaths.has_value() && !resolved;
    QString status;
    if (resolved)
        status = m_resolvedPaths->value(source.id);
    else if (missing)
        status = u"Original file not found on this device"_s;
    else
        status = u"Locating…"_s;
    m_statusTexts.insert(source.id, status);
    auto* statusLine = new QLabel;
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setText(status);
    statusLine->setStyleSheet(missing ? u"color: #d9822b;"_s : u"color: palette(mid);"_s);
    statusLine->setMinimumWidth(0);
    // A long path must not widen the row. With its size hint ignored, the label takes the width
    // that is left and cuts the text off; the tooltip still holds the full path.
    statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textLayout->addWidget(statusLine);
    if (missing) {
        text->setToolTip(isData
                ? u"The file’s bookmark doesn’t resolve here — it was attached on another device, or moved."_s
                : u"The file’s bookmark doesn’t resolve here — it was linked on another device, or moved."_s);
    } else if (resolved) {
        text->setToolTip(status);
    }
    layout->addWidget(text, 1);
    layout->addSpacing(8);

    auto* removeButton = new QToolButton;
    removeButton->setAutoRaise(true);
    removeButton->setFixedSize(20, 20);
    const QIcon trash = QIcon::fromTheme(u"user-trash"_s);
    // Without an icon theme the button still shows what it does.
    if (trash.isNull())
        removeButton->setText(u"✕"_s);
    else
        removeButton->setIcon(trash);
    removeButton->setAccessibleName(u"Remove"_s);
    removeButton->setToolTip(isData
            ? u"Remove from this document — code can no longer read /data/"_s + source.name + u" after this session"_s
            : u"Remove from this document — any cells still linked to "_s + source.name
                + u" keep their last-known snapshot, but can no longer Update from File"_s);
    // The record is captured by value, because the reference belongs to the copy of the settings
    // in rebuild(), which is gone by the time of a click.
    connect(removeButton, &QToolButton::clicked, this, [this, source, kind] { remove(source, kind); });
    layout->addWidget(removeButton);
    return row;
}

void DataFilesSheet::remove(const DataSourceRef& source, RowKind kind)
{
    // Read at the click and not when the row was made, so that writing the whole settings back
    // keeps changes made in between.
    PaperSettings settings = m_settings.get();
    if (kind == RowKind::data)
        settings.removeDataSource(source, Date::now());
    else
        settings.removeScriptSource(source, Date::now());
    m_settings.set(settings);
    // The shorter list is resolved afresh.
    QTimer::singleShot(0, this, &DataFilesSheet::resolveNow);
    // Runs before the queued lookup. The old paths are still stored, so the remaining rows keep
    // their status instead of falling back to "Locating…" for a moment.
    rebuild();
}

} // namespace lumivarka

/*
 * Builds the Compute settings pane and keeps it in step with the stored preferences, the runtime
 * installer and the environments on disk. Setters store a preference, post a configuration notice
 * and then call refreshRows(), which redraws the engine choice, both status rows and their menus;
 * the installer's signals lead there too. The storage part runs separately: reloadStorage() lists
 * the environments on a worker thread, and its result lands in m_stored, from which
 * rebuildStorage() builds its widgets anew. Deleting environments posts the notice first, removes
 * the folders, then redraws and lists again.
 */
#include "settings/SettingsComputePanes.h"

#include "document/DocumentRegistry.h"
#include "editor/EditorNotifications.h"
#include "formkit/CapsuleSegmentedControl.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "runtime/PythonResolver.h"
#include "runtime/RuntimeStatusRows.h"
#include "settings/InterpreterPicker.h"
#include "settings/SettingsPane.h"
#include "settings/StatusRow.h"
#include "theme/SystemFonts.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The stored texts, in the order of the segments Native, Web and Off; setEngine() turns an index
// into a text and refreshRows() a text into an index, so the segments, this list and the tips
// there must keep the same order.
const QStringList engineValues{u"native"_s, u"web"_s, u"off"_s};
constexpr int unusedDays = 60;

// SI units count in thousands: 1,500,000 bytes read "1.5 MB" in an English locale.
QString byteText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Each branch divides by its unit and drops the rest, so 90 seconds are "1 min. ago", 10 days "1
// wk. ago" and 364 days, in months of 30 days, "12 mo. ago". A time after now gives negative
// seconds and reads "now".
QString relativeText(const QDateTime& when, const QDateTime& now)
{
    const qint64 seconds = when.secsTo(now);
    const auto ago = [](qint64 count, const QString& unit) { return u"%1 %2 ago"_s.arg(count).arg(unit); };
    if (seconds < 60)
        return u"now"_s;
    if (seconds < 3600)
        return ago(seconds / 60, u"min."_s);
    if (seconds < 86400)
        return ago(seconds / 3600, u"hr."_s);
    if (seconds < 7 * 86400)
        return ago(seconds / 86400, seconds / 86400 == 1 ? u"day"_s : u"days"_s);
    if (seconds < 30 * 86400)
        return ago(seconds / (7 * 86400), u"wk."_s);
    if (seconds < 365 * 86400)
        return ago(seconds / (30 * 86400), u"mo."_s);
    return ago(seconds / (365 * 86400), u"yr."_s);
}

QLabel* label(const QString& text, double size, QWidget* parent, bool secondary = false)
{
    auto* shown = new QLabel(text, parent);
    shown->setFont(SystemFonts::systemFont(size));
    if (secondary)
        shown->setForegroundRole(QPalette::PlaceholderText);
    return shown;
}

// The content must already have its layout, which is used without a check. Returns the same
// widget, so a call can stand inside addRow().
QWidget* padded(QWidget* content, int horizontal, int vertical)
{
    content->layout()->setContentsMargins(horizontal, vertical, horizontal, vertical);
    return content;
}

// One paper's line in the storage breakdown; id is the upper-case UUID without braces that
// rebuildStorage() groups by.
struct PaperEnvironments {
    QString id;
    QString name;
    QList<StoredEnvironment> environments;
    QDateTime lastUsed() const
    {
        // The epoch is the starting value, so a later time replaces it and an empty list yields
        // 1970 rather than an invalid date.
        QDateTime latest = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        for (const StoredEnvironment& environment : environments)
            latest = std::max(latest, environment.lastUsed);
        return latest;
    }
};

} // namespace

// A dynamic property on the installer marks it as connected, so a second view on the same
// installer does not make each change post twice. The installer is also the connection's context:
// the link outlives the view that made it and holds the center by reference, so the center must
// live as long as the installer.
void announceRuntimeChanges(ManagedRuntimeInstaller& installer, NotificationCenter& center)
{
    if (installer.property("lumivarkaAnnounced").toBool())
        return;
    installer.setProperty("lumivarkaAnnounced", true);
    QObject::connect(&installer, &ManagedRuntimeInstaller::runtimeConfigurationChanged, &installer,
        [&center](const QString& language) {
            center.post(notifications::paperComputeRuntimeConfigurationChanged, language);
        });
}

ComputeSettingsView::ComputeSettingsView(
    ManagedRuntimeInstaller& installer, PreferencesStore& preferences, NotificationCenter& center, QWidget* parent)
    : QWidget(parent)
    , m_installer(installer)
    , m_preferences(preferences)
    , m_center(center)
{
    setObjectName(u"computeSettings"_s);
    announceRuntimeChanges(installer, center);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(u"Compute"_s, SettingsPane::Back::none, this);
    layout->addWidget(m_pane);

    m_pane->addContent(new FormSectionHeader(u"Run code"_s));
    m_runGroup = new InsetGroup;
    m_pane->addContent(m_runGroup);

    auto* engineLine = new QWidget;
    auto* engineLayout = new QHBoxLayout(engineLine);
    engineLayout->setSpacing(12);
    engineLayout->addWidget(label(u"Engine"_s, 13, engineLine));
    engineLayout->addStretch();
    m_engine = new CapsuleSegmentedControl({u"Native"_s, u"Web"_s, u"Off"_s}, engineLine);
    m_engine->setFixedWidth(220);
    engineLayout->addWidget(m_engine);
    m_runGroup->addRow(padded(engineLine, 12, 7));
    connect(m_engine, &CapsuleSegmentedControl::selected, this, &ComputeSettingsView::setEngine);

    // Builds one interpreter line and stores its row and menu button through the reference
    // parameters; the returned line is what refreshRows() later shows or hides.
    auto statusLine = [this](StatusRow*& row, QToolButton*& menu) {
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setSpacing(8);
        row = new StatusRow(true, line);
        // A long message is cut (its whole text in the tooltip) instead of
        // widening the pane past its window.
        row->textLabel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->setMinimumWidth(0);
        menu = new QToolButton(line);
        menu->setPopupMode(QToolButton::InstantPopup);
        menu->setAutoRaise(true);
        menu->setMenu(new QMenu(menu));
        lineLayout->addWidget(row, 1);
        lineLayout->addWidget(menu);
        connect(row, &StatusRow::actionTriggered, this, &ComputeSettingsView::perform);
        m_runGroup->addRow(padded(line, 12, 8));
        return line;
    };
    m_pythonLine = statusLine(m_pythonRow, m_pythonMenu);
    m_pythonRow->setObjectName(u"pythonStatus"_s);
    m_rLine = statusLine(m_rRow, m_rMenu);
    m_rRow->setObjectName(u"rStatus"_s);

    m_storage = new QWidget;
    m_storage->setObjectName(u"storage"_s);
    m_storageLayout = new QVBoxLayout(m_storage);
    m_storageLayout->setContentsMargins(0, 0, 0, 0);
    m_storageLayout->setSpacing(8);
    m_pane->addContent(m_storage);

    connect(&m_installer, &ManagedRuntimeInstaller::phaseChanged, this, &ComputeSettingsView::refreshRows);
    connect(&m_installer, &ManagedRuntimeInstaller::connectionsChanged, this, &ComputeSettingsView::refreshRows);
    refreshRows();
    rebuildStorage();
}

ComputeSettingsView::~ComputeSettingsView() = default;

// A key that was not set reads as the empty text, so the callers treat unset and reset alike.
QString ComputeSettingsView::preference(const QString& key) const
{
    return m_preferences.stringValue(key).value_or(QString());
}

void ComputeSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The title was fitted to the width the pane had before it was laid out.
    QTimer::singleShot(0, m_pane, [pane = m_pane] { pane->setTitle(u"Compute"_s); });
    m_installer.refreshPhase();
    reloadStorage();
}

// An index outside the three values falls back to native. The notice names no language, unlike
// those of the two path setters, because the engine applies to Python and R alike.
void ComputeSettingsView::setEngine(int index)
{
    const QString chosen = engineValues.value(index, u"native"_s);
    if (chosen == preference(computeRuntimePreferenceKey))
        return;
    m_preferences.setString(computeRuntimePreferenceKey, chosen);
    m_center.post(notifications::paperComputeRuntimeConfigurationChanged);
    refreshRows();
    if (currentComputeRuntimePreference(m_preferences) == ComputeRuntimePreference::native)
        reloadStorage();
}

// An empty path goes back to the managed Python. The path is stored before refreshConnections()
// and the notice, so code that reads the preference in response gets the new one; an unchanged
// path returns early and posts nothing.
void ComputeSettingsView::setCustomPython(const QString& path)
{
    if (path == preference(customPythonPathKey))
        return;
    m_preferences.setString(customPythonPathKey, path);
    m_installer.refreshConnections();
    m_center.post(notifications::paperComputeRuntimeConfigurationChanged, u"python"_s);
    refreshRows();
}

void ComputeSettingsView::setCustomRscript(const QString& path)
{
    if (path == preference(customRscriptPathKey))
        return;
    m_preferences.setString(customRscriptPathKey, path);
    m_installer.refreshConnections();
    m_center.post(notifications::paperComputeRuntimeConfigurationChanged, u"r"_s);
    refreshRows();
}

void ComputeSettingsView::refreshRows()
{
    const ComputeRuntimePreference engine = currentComputeRuntimePreference(m_preferences);
    // rawValue() must give one of engineValues for every engine, since the index also picks the
    // tooltip from tips and a missing text would give -1.
    m_engine->setSelection(int(engineValues.indexOf(rawValue(engine))));
    const QString tips[] = {
        u"Real interpreters on this computer — full speed and the entire package ecosystem."_s,
        u"Runs everywhere in a sandboxed WebAssembly engine. No setup, but slower and more limited."_s,
        u"Code cells won’t run. Prose, figures, tables and references work as usual."_s,
    };
    m_engine->parentWidget()->setToolTip(tips[engineValues.indexOf(rawValue(engine))]);
    const bool native = engine == ComputeRuntimePreference::native;
    m_runGroup->setRowShown(m_pythonLine, native);
    m_runGroup->setRowShown(m_rLine, native);
    m_storage->setVisible(native);
    // Under Web and Off the hidden rows keep their last contents; switching back to Native comes
    // through here again and refreshes them.
    if (!native)
        return;

    const bool uvMissing = !PythonResolver(m_installer.resolution()).uv();
    const bool customPython = !preference(customPythonPathKey).isEmpty();
    const RuntimeStatus python
        = pythonRuntimeStatus(m_installer.phase(), m_installer.pythonConnection(), uvMissing, customPython);
    const RuntimeStatus r = rRuntimeStatus(engine, m_installer.rConnection());
    // A ready row offers its action in the menu, not as a button.
    auto shown = [](RuntimeStatus status) {
        if (std::holds_alternative<RuntimeStatus::Ready>(status.state))
            status.action.reset();
        return status;
    };
    m_pythonRow->setStatus(shown(python));
    m_pythonRow->setToolTip(python.action == RuntimeAction::installUV ? uvFallbackText() : QString());
    m_pythonRow->textLabel()->setToolTip(m_pythonRow->textLabel()->text());
    m_rRow->textLabel()->setToolTip(m_rRow->textLabel()->text());
    m_rRow->setStatus(shown(r));
    // Keeps the action that shown() takes off a ready row, with -1 for none. rebuildPythonMenu()
    // reads it together with the row's status, so both have to be set before that call.
    m_pythonRow->setProperty("offeredAction", python.action ? int(*python.action) : -1);
    rebuildPythonMenu();
    rebuildRMenu();
}

void ComputeSettingsView::rebuildPythonMenu()
{
    const QString custom = preference(customPythonPathKey);
    const QString home = m_installer.resolution().homeFolder;
    m_pythonMenu->setText(custom.isEmpty() ? u"Lumivarka-managed"_s : abbreviatedPath(custom, home));
    m_pythonMenu->setFont(custom.isEmpty() ? SystemFonts::systemFont(12, QFont::Medium)
                                           : SystemFonts::monospacedSystemFont(12, QFont::Medium));
    m_pythonMenu->setToolTip(custom.isEmpty() ? u"Lumivarka downloads and manages its own CPython."_s : custom);
    QMenu* menu = m_pythonMenu->menu();
    menu->clear();
    QAction* managed = menu->addAction(u"Lumivarka-managed"_s, this, [this] { setCustomPython(QString()); });
    managed->setCheckable(true);
    managed->setChecked(custom.isEmpty());
    menu->addAction(u"Choose your own…"_s, this, [this] {
        // A cancelled or refused pick comes back empty and leaves the stored path as it is.
        if (const auto picked = chooseExecutable(interpreterPicker::pythonMessage))
            setCustomPython(*picked);
    });
    const RuntimeStatus status = m_pythonRow->status();
    // Two conditions, because the property alone says which action was proposed, not whether the
    // runtime is ready.
    if (std::holds_alternative<RuntimeStatus::Ready>(status.state)
        && m_pythonRow->property("offeredAction").toInt() == int(RuntimeAction::removeManaged)) {
        menu->addSeparator();
        menu->addAction(u"Remove download"_s, this, [this] { m_installer.removeManagedRuntime(); });
    }
}

void ComputeSettingsView::rebuildRMenu()
{
    const QString custom = preference(customRscriptPathKey);
    m_rMenu->setText(custom.isEmpty() ? u"System"_s : abbreviatedPath(custom, m_installer.resolution().homeFolder));
    m_rMenu->setFont(custom.isEmpty() ? SystemFonts::systemFont(12, QFont::Medium)
                                      : SystemFonts::monospacedSystemFont(12, QFont::Medium));
    m_rMenu->setToolTip(custom.isEmpty() ? u"Uses the Rscript found on your PATH."_s : custom);
    QMenu* menu = m_rMenu->menu();
    menu->clear();
    menu->addAction(u"Choose Rscript…"_s, this, [this] { perform(RuntimeAction::chooseRscript); });
    if (!custom.isEmpty()) {
        menu->addSeparator();
        menu->addAction(u"Reset"_s, this, [this] { setCustomRscript(QString()); });
    }
}

void ComputeSettingsView::perform(RuntimeAction action)
{
    // The installer gets the action first. Only a chooseRscript that it does not take is handled
    // here, with the file dialog; other untaken actions end without effect.
    if (m_installer.performAction(action) || action != RuntimeAction::chooseRscript)
        return;
    if (const auto picked = chooseExecutable(interpreterPicker::rscriptMessage))
        setCustomRscript(*picked);
}

std::optional<QString> ComputeSettingsView::chooseExecutable(const QString& message)
{
    return interpreterPicker::chooseExecutable(window(), message);
}

void ComputeSettingsView::reloadStorage()
{
    // Each listing takes a new number and only the newest may write m_stored: if call 2 starts
    // while 1 is running, the result of 1 finds 1 != 2 and is dropped, whichever finishes first.
    const quint64 generation = ++m_listingGeneration;
    auto* watcher = new QFutureWatcher<QList<StoredEnvironment>>(this);
    connect(watcher, &QFutureWatcher<QList<StoredEnvironment>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_listingGeneration)
            return;
        m_stored = watcher->result();
        rebuildStorage();
        Q_EMIT storageChanged();
    });
    // The resolution is copied here, on the calling thread, so the worker does not touch the
    // installer. The future is set after the connect, so a listing that ends at once is still
    // reported.
    watcher->setFuture(
        QtConcurrent::run([resolution = m_installer.resolution()] { return StoredEnvironment::all(resolution); }));
}

void ComputeSettingsView::deleteEnvironments(const QList<StoredEnvironment>& environments)
{
    m_reclaimError.reset();
    // The workers of every open paper end first: a worker still running in
    // an environment would keep writing into the folder being deleted.
    m_center.post(notifications::paperComputeRuntimeConfigurationChanged);
    // Stops at the first failure: with three folders and an error at the second, the first is
    // gone, the third is untouched and the message names the second.
    for (const StoredEnvironment& environment : environments) {
        if (auto removed = environment.remove(); !removed) {
            m_reclaimError = u"Couldn't delete %1: %2"_s.arg(QFileInfo(environment.path).fileName(), removed.error());
            break;
        }
    }
    rebuildStorage();
    reloadStorage();
}

void ComputeSettingsView::setStorageExpanded(bool expanded)
{
    m_storageExpanded = expanded;
    rebuildStorage();
}

// Rebuilds the whole part from m_stored, m_storageExpanded and m_reclaimError. An empty listing
// leaves nothing at all, a listing still to come leaves the header with "Measuring…", and
// otherwise the summary comes first, then the optional rows.
void ComputeSettingsView::rebuildStorage()
{
    // takeAt() gives up the item, but deleting an item does not delete its widget, so both are
    // deleted.
    while (QLayoutItem* item = m_storageLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_stored && m_stored->isEmpty())
        return;
    m_storageLayout->addWidget(new FormSectionHeader(u"Storage"_s));
    auto* group = new InsetGroup;
    m_storageLayout->addWidget(group);
    auto row = [](QWidget* line) { return padded(line, 12, 8); };
    if (!m_stored) {
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->addWidget(label(u"Measuring…"_s, 12, line, true));
        group->addRow(row(line));
        return;
    }

    const DocumentRegistry registry = DocumentRegistry::load(m_preferences);
    QList<PaperEnvironments> papers;
    QList<StoredEnvironment> downloads;
    for (const StoredEnvironment& environment : *m_stored) {
        const auto id = environment.paperID();
        // No paper id, or one that is not a UUID, leads to a null QUuid; such an environment is
        // listed as a download.
        const QUuid uuid = id ? QUuid::fromString(*id) : QUuid();
        if (uuid.isNull()) {
            downloads << environment;
            continue;
        }
        // Two spellings of one UUID, in upper or lower case, meet in the same key and so in the
        // same paper.
        const QString key = uuid.toString(QUuid::WithoutBraces).toUpper();
        auto found = std::find_if(
            papers.begin(), papers.end(), [&](const PaperEnvironments& paper) { return paper.id == key; });
        if (found == papers.end()) {
            papers.append({key, registry.displayTitle(uuid).value_or(u"Untitled paper"_s), {}});
            // append() can move the list's storage and invalidate the old iterator, so it is taken
            // again.
            found = papers.end() - 1;
        }
        found->environments << environment;
    }
    for (PaperEnvironments& paper : papers)
        std::stable_sort(paper.environments.begin(), paper.environments.end(),
            [](const StoredEnvironment& a, const StoredEnvironment& b) { return int(a.kind) < int(b.kind); });
    std::stable_sort(papers.begin(), papers.end(), [](const PaperEnvironments& a, const PaperEnvironments& b) {
        // The paper used last comes first, going by the latest use among its environments.
        if (a.lastUsed() != b.lastUsed())
            return a.lastUsed() > b.lastUsed();
        return a.name > b.name;
    });

    qint64 total = 0;
    for (const StoredEnvironment& environment : *m_stored)
        total += environment.sizeBytes;
    auto* summary = new QPushButton;
    summary->setObjectName(u"storageSummary"_s);
    summary->setFlat(true);
    summary->setToolTip(m_storageExpanded ? u"Hide the per-paper breakdown"_s : u"Show the per-paper breakdown"_s);
    auto* summaryLayout = new QHBoxLayout(summary);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(u"Environments"_s, 13, summary));
    titles->addWidget(label(environmentCountsText(int(papers.size()), int(downloads.size())), 11, summary, true));
    summaryLayout->addLayout(titles);
    summaryLayout->addStretch();
    summaryLayout->addWidget(label(byteText(total), 12, summary, true));
    summaryLayout->addWidget(label(m_storageExpanded ? u"⌄"_s : u"›"_s, 12, summary, true));
    // A QPushButton takes its size hint from text and icon, not from a layout placed in it, so the
    // height comes from the layout's hint: 40 gives 56.
    summary->setMinimumHeight(summaryLayout->sizeHint().height() + 16);
    connect(summary, &QPushButton::clicked, this, [this] { setStorageExpanded(!m_storageExpanded); });
    group->addRow(row(summary));

    // Read once, so that the ages in the rows and the unused check refer to the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Adds a line with a Delete button. The click handler holds its own copy of the list, because
    // the papers and downloads it came from are local to this call.
    auto deletableRow = [&](const QString& first, const QString& second, const QString& paths, const QString& help,
                            const QList<StoredEnvironment>& deleted) {
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* firstLine = label(first, 12.5, line);
        firstLine->setToolTip(paths);
        texts->addWidget(firstLine);
        texts->addWidget(label(second, 11, line, true));
        lineLayout->addLayout(texts);
        lineLayout->addStretch();
        auto* remove = new QPushButton(u"Delete"_s, line);
        remove->setToolTip(help);
        connect(remove, &QPushButton::clicked, this, [this, deleted] { deleteEnvironments(deleted); });
        lineLayout->addWidget(remove);
        group->addRow(row(line));
    };
    if (m_storageExpanded) {
        for (const PaperEnvironments& paper : std::as_const(papers)) {
            QStringList parts;
            QStringList paths;
            for (const StoredEnvironment& environment : paper.environments) {
                parts << (environment.kind == StoredEnvironment::Kind::rLibrary ? u"R "_s : u"Python "_s)
                        + byteText(environment.sizeBytes);
                paths << environment.path;
            }
            // A single Python environment of 1,500,000 bytes last used 172,800 seconds ago reads
            // "Python 1.5 MB · used 2 days ago".
            deletableRow(paper.name, parts.join(u" · "_s) + u" · used "_s + relativeText(paper.lastUsed(), now),
                paths.join(u'\n'),
                u"Safe: the environment rebuilds from the paper's saved package list and version lock the next time it runs code."_s,
                paper.environments);
        }
        for (const StoredEnvironment& download : std::as_const(downloads))
            deletableRow(download.displayName() + u" · "_s + byteText(download.sizeBytes),
                u"Used "_s + relativeText(download.lastUsed, now), download.path,
                u"Safe: a downloaded Python re-downloads on demand."_s, {download});
    }

    // Taken from the whole listing, papers' environments and downloads alike, and shown whether or
    // not the breakdown is open; its button passes them to one deleteEnvironments() call.
    const QList<StoredEnvironment> unused = StoredEnvironment::untouched(*m_stored, unusedDays, now);
    if (!unused.isEmpty()) {
        qint64 unusedTotal = 0;
        for (const StoredEnvironment& environment : unused)
            unusedTotal += environment.sizeBytes;
        auto* line = new QWidget;
        line->setObjectName(u"unusedRow"_s);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setSpacing(8);
        lineLayout->addWidget(label(u"Unused for %1+ days"_s.arg(unusedDays), 13, line));
        lineLayout->addStretch();
        lineLayout->addWidget(label(byteText(unusedTotal), 12, line, true));
        auto* remove = new QPushButton(u"Delete"_s, line);
        connect(remove, &QPushButton::clicked, this, [this, unused] { deleteEnvironments(unused); });
        lineLayout->addWidget(remove);
        group->addRow(padded(line, 12, 7));
    }
    // The message outlasts rebuilds and goes away when the next deletion starts.
    if (m_reclaimError) {
        auto* error = new StatusRow(false);
        error->setObjectName(u"reclaimError"_s);
        error->setStatus({RuntimeStatus::Attention{*m_reclaimError, std::nullopt}, std::nullopt});
        auto* line = new QWidget;
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->addWidget(error);
        group->addRow(row(line));
    }
}

} // namespace lumivarka

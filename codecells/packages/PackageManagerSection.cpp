/*
 * Shows one language's package state and turns clicks and typing into calls on
 * PackageManagerContent. The constructor builds the fixed widgets once, connects the content's
 * changed signal to refresh(), and calls it to fill them. From there a control calls the content,
 * the content reports a change, and refresh() reads the values back, so the widgets hold no state
 * of their own that matters. Package rows are rebuilt on each refresh, while the two menus are
 * rebuilt only when about to open. Picking an external environment takes another way out, as a
 * signal for the owner to handle.
 */
#include "codecells/packages/PackageManagerSection.h"

#include "codecells/PackageManagerContent.h"
#include "codecells/packages/PackageRowView.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "model/ComputeEnvironment.h"
#include "theme/PlatformColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Labels draw with WindowText, tool buttons with ButtonText and line edits with Text, so setting
// all three lets one helper serve them. Calling it again replaces the colour, as refresh() does
// when the status turns from installing to failed.
void tint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void setPointSize(QWidget* widget, double size)
{
    QFont font = widget->font();
    font.setPointSizeF(size);
    widget->setFont(font);
}

// The install button passes an empty help. No accessible name is set then, so assistive tools fall
// back to the visible text, which changes with the count.
QToolButton* borderless(const QString& text, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    if (!help.isEmpty()) {
        button->setToolTip(help);
        button->setAccessibleName(help);
    }
    return button;
}

// One row of the environment group: a symbol, a text block, space, a control.
struct GroupRow {
    QWidget* row;
    QLabel* symbol;
    QVBoxLayout* text;
    QHBoxLayout* layout;
};

// Builds the frame of a row and returns the parts the caller still has to fill: labels go into
// text, and a control may be appended to layout. The stretch comes before that control, which is
// what pushes it to the right edge. The parts belong to the row through Qt's parent chain, so the
// struct itself can be dropped.
GroupRow groupRow(const QString& help, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setToolTip(help);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(10);
    auto* symbol = new QLabel(row);
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignCenter);
    tint(symbol, PlatformColors::secondaryLabelColor());
    layout->addWidget(symbol);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    layout->addLayout(text);
    layout->addStretch(1);
    layout->addSpacing(8);
    return {row, symbol, text, layout};
}

// The tick mirrors the content at the time the menu is built. Triggering an entry toggles its own
// tick, but the menu is rebuilt before it next opens and the tick is worked out afresh.
QAction* choice(QMenu* menu, const QString& title, bool current)
{
    QAction* action = menu->addAction(title);
    action->setCheckable(true);
    action->setChecked(current);
    return action;
}

} // namespace

// The refresh() call must stay last, because it writes to the widgets made above it. Each
// connection names this as its context, so Qt drops it when the section is destroyed. The content
// is held by reference and must outlive the section.
PackageManagerSection::PackageManagerSection(PackageManagerContent& content, ComputeLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_language(language)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = new FormSectionHeader(QString(), this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_status = new QLabel(this);
    setPointSize(m_status, 11.5);
    m_status->setMaximumWidth(260);
    header->addWidget(m_status);
    m_installCount = borderless(QString(), QString(), this);
    tint(m_installCount, PlatformColors::controlAccentColor());
    connect(m_installCount, &QAbstractButton::clicked, this, [this] { m_content.requestInstall(m_language); });
    header->addWidget(m_installCount);
    m_refresh = borderless(u"↻"_s, u"Re-read the installed packages"_s, this);
    tint(m_refresh, PlatformColors::secondaryLabelColor());
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_content.requestStatus(m_language, true); });
    header->addWidget(m_refresh);
    column->addLayout(header);

    m_statusCard = new QWidget(this);
    m_statusCard->setObjectName(u"statusCard"_s);
    // The selector names the object, so the background and border do not spread to whatever is
    // placed inside the card.
    m_statusCard->setStyleSheet(
        u"#statusCard { background: rgba(255, 149, 0, 18); border: 1px solid rgba(255, 149, 0, 64);"
        " border-radius: 10px; }"_s);
    auto* card = new QVBoxLayout(m_statusCard);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(6);
    // The card starts hidden and nothing in this class shows it; whoever fills the host has to do
    // that.
    m_statusCard->hide();
    column->addWidget(m_statusCard);

    column->addWidget(makeEnvironmentGroup());
    m_pickError = new QLabel(this);
    m_pickError->setWordWrap(true);
    tint(m_pickError, PlatformColors::systemRedColor());
    column->addWidget(m_pickError);

    // The host keeps the rows' place in the column, so rebuildRows() can swap the group inside it
    // without touching its neighbours.
    m_rowsHost = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    column->addWidget(m_rowsHost);
    m_topLevel = borderless(QString(), u"Hide dependencies pulled in automatically"_s, this);
    tint(m_topLevel, PlatformColors::secondaryLabelColor());
    setPointSize(m_topLevel, 11.5);
    connect(
        m_topLevel, &QAbstractButton::clicked, this, [this] { m_content.setTopLevelOnly(!m_content.topLevelOnly()); });
    column->addWidget(m_topLevel, 0, Qt::AlignLeft);
    m_emptyNote = new QLabel(u"Run a cell to create this document’s environment."_s, this);
    tint(m_emptyNote, PlatformColors::secondaryLabelColor());
    column->addWidget(m_emptyNote);

    m_addField = new QLineEdit(this);
    m_addField->setPlaceholderText(u"Add a "_s + languageDisplayName(language) + u" package"_s);
    m_addField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_addField->setClearButtonEnabled(false);
    // textEdited fires for typing but not for setText(), so refresh() can write the draft back
    // without starting a loop.
    connect(m_addField, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_content.setDraftText(m_language, text); });
    connect(m_addField, &QLineEdit::returnPressed, this, [this] { m_content.commitDraft(m_language); });
    column->addWidget(m_addField);

    connect(&m_content, &PackageManagerContent::changed, this, &PackageManagerSection::refresh);
    refresh();
}

// Runs once, from the constructor, and must precede refresh(), because it creates the pin,
// environment and lock widgets that refresh() fills.
QWidget* PackageManagerSection::makeEnvironmentGroup()
{
    auto* group = new InsetGroup(this);
    const bool python = m_language == ComputeLanguage::python;

    GroupRow pin = groupRow(python ? u"Pin this document to a Python version — Lumivarka downloads it on demand and "
                                     "rebuilds the document's environment from its lock."_s
                                   : u"Pin this document to an installed R version (R versions install side by side "
                                     "from CRAN)."_s,
        group);
    pin.symbol->setText(u"▣"_s);
    auto* pinTitle = new QLabel(python ? u"Python version"_s : u"R version"_s, pin.row);
    setPointSize(pinTitle, 12.5);
    pin.text->addWidget(pinTitle);
    m_pin = new QToolButton(pin.row);
    m_pin->setAutoRaise(true);
    m_pin->setPopupMode(QToolButton::InstantPopup);
    m_pin->setMenu(new QMenu(m_pin));
    // The menu starts empty and is filled just before it opens, so it lists what the content knows
    // at that moment and refresh() need not touch it.
    connect(m_pin->menu(), &QMenu::aboutToShow, this, &PackageManagerSection::rebuildPinMenu);
    pin.layout->addWidget(m_pin);
    group->addRow(pin.row);

    GroupRow environment = groupRow(u"Managed: Lumivarka keeps an isolated per-document environment. External: run on "
                                    "an environment you own (this computer only) — Lumivarka never modifies it except "
                                    "for installs you trigger here."_s,
        group);
    m_environmentDetail = new QLabel(environment.row);
    auto* environmentTitle = new QLabel(u"Environment"_s, environment.row);
    setPointSize(environmentTitle, 12.5);
    environment.text->addWidget(environmentTitle);
    // The font is set before the size, since setFont() would otherwise replace the 10.5 points
    // with the system font's own size.
    m_environmentDetail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setPointSize(m_environmentDetail, 10.5);
    tint(m_environmentDetail, PlatformColors::secondaryLabelColor());
    m_environmentDetail->setMaximumWidth(300);
    environment.text->addWidget(m_environmentDetail);
    m_projectStatus = new QLabel(environment.row);
    setPointSize(m_projectStatus, 10.5);
    tint(m_projectStatus, PlatformColors::secondaryLabelColor());
    m_projectStatus->setWordWrap(true);
    m_projectStatus->setMaximumWidth(300);
    environment.text->addWidget(m_projectStatus);
    m_environment = new QToolButton(environment.row);
    m_environment->setAutoRaise(true);
    m_environment->setPopupMode(QToolButton::InstantPopup);
    m_environment->setMenu(new QMenu(m_environment));
    connect(m_environment->menu(), &QMenu::aboutToShow, this, &PackageManagerSection::rebuildEnvironmentMenu);
    environment.layout->addWidget(m_environment);
    m_environmentSymbol = environment.symbol;
    group->addRow(environment.row);

    GroupRow lock = groupRow(u"The lock records every installed package and version, travels inside the .paper, and "
                             "reproduces the exact environment on any computer."_s,
        group);
    m_lockSymbol = lock.symbol;
    m_lockTitle = new QLabel(lock.row);
    setPointSize(m_lockTitle, 12.5);
    lock.text->addWidget(m_lockTitle);
    m_lockDetail = new QLabel(lock.row);
    setPointSize(m_lockDetail, 10.5);
    tint(m_lockDetail, PlatformColors::secondaryLabelColor());
    lock.text->addWidget(m_lockDetail);
    m_updateLock = borderless(
        u"Update Now"_s, u"Re-read the environment and refresh the lock to what's actually installed"_s, lock.row);
    tint(m_updateLock, PlatformColors::controlAccentColor());
    setPointSize(m_updateLock, 11.5);
    // The refresh button passes no third argument; this call does, to have the lock renewed as
    // well as the packages read again.
    connect(m_updateLock, &QAbstractButton::clicked, this, [this] { m_content.requestStatus(m_language, true, true); });
    lock.layout->addWidget(m_updateLock);
    group->addRow(lock.row);
    return group;
}

// Writes the values from the content in one pass, whatever it was that changed, so it can be run
// repeatedly. Optional values drive what is seen: an absent one hides its label or swaps in a
// default text.
void PackageManagerSection::refresh()
{
    const QString name = languageDisplayName(m_language);
    m_title->setText(name + u" · "_s + QString::number(m_content.installedCount(m_language)) + u" installed"_s);

    const std::optional<PackageInstallPhase> phase = m_content.phase(m_language);
    const int missing = m_content.missingCount(m_language);
    // Other phases show nothing, so text left over from an earlier phase stays in a hidden label.
    m_status->setVisible(phase.has_value() && (phase->isInstalling() || phase->isFailed()));
    if (phase.has_value() && phase->isInstalling()) {
        m_status->setText(u"Installing…"_s);
        m_status->setToolTip(QString());
        tint(m_status, PlatformColors::secondaryLabelColor());
    } else if (phase.has_value() && phase->isFailed()) {
        // The message's first line says what happened; the rest is the tooltip's.
        const QString first = phase->message.section(u'\n', 0, 0, QString::SectionSkipEmpty);
        // Empty parts are skipped above, so a message that opens with a blank line still yields
        // its first real line. Of the label's 260 pixels, 20 are kept for the warning sign, which
        // leaves 240 before the text is cut.
        m_status->setText(
            u"⚠ "_s + m_status->fontMetrics().elidedText(first, Qt::ElideRight, m_status->maximumWidth() - 20));
        m_status->setToolTip(phase->message);
        tint(m_status, PlatformColors::systemRedColor());
    }
    const bool installing = phase.has_value() && phase->isInstalling();
    // With 3 packages missing the button reads "Install 3", or "Retry" after a failure. With 0
    // missing it is hidden even after a failure.
    m_installCount->setVisible(!installing && missing > 0);
    m_installCount->setEnabled(m_content.installsAvailable());
    m_installCount->setText(
        phase.has_value() && phase->isFailed() ? u"↓ Retry"_s : u"↓ Install "_s + QString::number(missing));

    const std::optional<QString> pin = m_content.pin(m_language);
    m_pin->setText(pin.value_or(u"App default"_s));
    // A pinned version uses the fixed-width font and the default label the section's own. The size
    // is set after that choice, so both end up at 12 points.
    QFont pinFont = pin.has_value() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font();
    pinFont.setPointSizeF(12);
    m_pin->setFont(pinFont);

    const std::optional<QString> path = m_content.externalPath(m_language);
    m_environmentSymbol->setText(path.has_value() ? u"⇱"_s : u"⌂"_s);
    m_environment->setText(m_content.environmentLabel(path));
    m_environmentDetail->setVisible(path.has_value());
    if (path.has_value()) {
        // Cutting in the middle keeps both ends of a long path in view; the tooltip carries the
        // whole path.
        m_environmentDetail->setText(
            m_environmentDetail->fontMetrics().elidedText(*path, Qt::ElideMiddle, m_environmentDetail->maximumWidth()));
        m_environmentDetail->setToolTip(
            *path + u"\nThis choice applies on this computer only — collaborators keep the managed environment."_s);
    }
    // Projects are Python's.
    const std::optional<QString> projectStatus
        = m_language == ComputeLanguage::python ? m_content.projectActionStatus() : std::nullopt;
    m_projectStatus->setVisible(projectStatus.has_value());
    m_projectStatus->setText(projectStatus.value_or(QString()));
    const std::optional<QString> pickError = m_content.externalPickError(m_language);
    m_pickError->setVisible(pickError.has_value());
    m_pickError->setText(u"⚠ "_s + pickError.value_or(QString()));

    const std::optional<QString> lock = m_content.lock(m_language);
    m_lockSymbol->setText(lock.has_value() ? u"■"_s : u"□"_s);
    tint(m_lockSymbol, lock.has_value() ? PlatformColors::controlAccentColor() : PlatformColors::secondaryLabelColor());
    m_lockTitle->setText(lock.has_value() ? u"Exact versions locked"_s : u"No version lock yet"_s);
    // The number is counted from the lock itself, not taken from the installed count in the title.
    // The lock is dereferenced only on the branch where it has a value.
    m_lockDetail->setText(lock.has_value()
            ? m_content.lockSummary(m_language, int(ComputeEnvironment::lockEntries(*lock).size()))
            : u"Locks automatically after the first run or install."_s);
    m_updateLock->setText(u"Update Now"_s);
    m_updateLock->setVisible(lock.has_value());

    // Setting equal text would still move the cursor to the end and drop the selection, so the
    // field is written only when the content's draft differs from it.
    if (m_addField->text() != m_content.draftText(m_language))
        m_addField->setText(m_content.draftText(m_language));
    rebuildRows();
}

// Replaces the whole group instead of matching old rows to new ones. The views live inside the
// group and are deleted with it, so m_rowViews must be emptied too, or rowViews() would hand out
// dangling pointers. Code that holds a view has to fetch it again after a refresh. On the first
// call the group is null, and deleting null does nothing.
void PackageManagerSection::rebuildRows()
{
    delete m_rowsGroup;
    m_rowsGroup = nullptr;
    m_rowViews.clear();
    const QList<PackageRow> rows = m_content.rows(m_language);
    m_emptyNote->setVisible(rows.isEmpty());
    m_topLevel->setVisible(!rows.isEmpty());
    m_topLevel->setText((m_content.topLevelOnly() ? u"☑ "_s : u"☐ "_s) + u"Top-level only"_s);
    if (rows.isEmpty())
        return;
    m_rowsGroup = new InsetGroup(m_rowsHost);
    for (const PackageRow& row : rows) {
        auto* view = new PackageRowView(row, m_rowsGroup);
        connect(view, &PackageRowView::saveToggled, this,
            [this](const QString& name) { m_content.toggleSaved(name, m_language); });
        // The signal names no package, so a row's button makes the same request for the whole
        // language as the one in the header.
        connect(view, &PackageRowView::installRequested, this, [this] { m_content.requestInstall(m_language); });
        if (view->installButton() != nullptr)
            view->installButton()->setEnabled(m_content.installsAvailable());
        m_rowsGroup->addRow(view);
        m_rowViews.append(view);
    }
    m_rowsLayout->addWidget(m_rowsGroup);
}

// Lists the default first, then the versions to pin: installed ones for R, managed and then
// downloadable ones for Python. An entry is ticked when it equals the pin. An unset pin equals no
// version, so only the default is ticked; a pin found in no list leaves all entries unticked,
// though the button still shows it.
void PackageManagerSection::rebuildPinMenu()
{
    QMenu* menu = m_pin->menu();
    menu->clear();
    const std::optional<QString> pin = m_content.pin(m_language);
    // Returns a slot that holds its own copy of the version, because it runs after the loop
    // variable and this method are gone. An empty optional removes the pin.
    const auto pinTo
        = [this](std::optional<QString> version) { return [this, version] { m_content.setPin(version, m_language); }; };
    QString appDefault = u"App default"_s;
    // If the content reports 3.12 as its default, the entry reads "App default (3.12)".
    if (m_language == ComputeLanguage::python && m_content.defaultPythonVersion().has_value())
        appDefault += u" ("_s + *m_content.defaultPythonVersion() + u')';
    connect(choice(menu, appDefault, !pin.has_value()), &QAction::triggered, this, pinTo(std::nullopt));
    if (m_language == ComputeLanguage::r) {
        if (!m_content.installedRVersions().isEmpty())
            menu->addSeparator();
        for (const InstalledRVersion& version : m_content.installedRVersions())
            connect(choice(menu, version.version, pin == version.version), &QAction::triggered, this,
                pinTo(version.version));
        return;
    }
    if (!m_content.managedPythonVersions().isEmpty())
        menu->addSeparator();
    for (const PythonVersionChoice& version : m_content.managedPythonVersions())
        connect(
            choice(menu, version.version, pin == version.version), &QAction::triggered, this, pinTo(version.version));
    menu->addSeparator();
    for (const QString& version : m_content.offeredPythonVersions())
        connect(choice(menu, version + u" — downloads on next run"_s, pin == version), &QAction::triggered, this,
            pinTo(version));
}

// Of the first two entries exactly one is ticked, by whether an external path is set. A project
// entry is ticked as well when the path is that project's interpreter, so two ticks at once are
// normal.
void PackageManagerSection::rebuildEnvironmentMenu()
{
    QMenu* menu = m_environment->menu();
    menu->clear();
    const std::optional<QString> path = m_content.externalPath(m_language);
    connect(choice(menu, u"Managed by Lumivarka"_s, !path.has_value()), &QAction::triggered, this,
        [this] { m_content.useManagedEnvironment(m_language); });
    const bool python = m_language == ComputeLanguage::python;
    connect(choice(menu, python ? u"External Python / venv…"_s : u"External R library…"_s, path.has_value()),
        &QAction::triggered, this, [this] { Q_EMIT externalEnvironmentRequested(m_language); });
    if (!python)
        return;
    for (const PythonProject& project : m_content.discoveredProjects()) {
        // A project with an interpreter can be chosen directly and gets a plain entry; one without
        // gets a submenu of actions instead.
        if (project.interpreter.has_value()) {
            connect(choice(menu, project.name, path == project.interpreter), &QAction::triggered, this,
                [this, project] { m_content.useProjectInterpreter(project); });
            continue;
        }
        QMenu* actions = menu->addMenu(project.name);
        connect(actions->addAction(u"Sync Environment (uv sync)"_s), &QAction::triggered, this,
            [this, project] { m_content.syncProject(project); });
        // Without a manifest, or with a count of 0, the submenu offers the sync alone.
        if (project.manifest.has_value() && project.manifest->dependencyCount >= 1)
            connect(actions->addAction(u"Install Declared Dependencies Here"_s), &QAction::triggered, this,
                [this, project] { m_content.installDeclaredDependencies(project); });
    }
}

} // namespace lumivarka

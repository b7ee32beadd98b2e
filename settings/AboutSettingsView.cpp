/*
 * Builds an about page and a privacy note on one stacked layout, and keeps the update controls on
 * the first page in step with an AppUpdater. The constructor creates both pages, and
 * makeUpdatesSection() supplies the update part. From then on, toggles and clicks go to the
 * updater, while its signals lead back to showUpdaterSettings() and refreshCheckNow(), which read
 * its state afresh. showPrivacy() switches pages, and showsPrivacy() asks the layout which one is
 * current.
 */
#include "settings/AboutSettingsView.h"

#include "formkit/FormSectionHeader.h"
#include "formkit/InsetGroup.h"
#include "formkit/ToggleRow.h"
#include "settings/SettingsPane.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"
#include "update/AppUpdater.h"
#include "update/UpdatePrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The colour goes into the palette's WindowText role, which a plain label draws its text with.
// Wrapping is on for each label made here, so a caller that needs a single line has to turn it off
// afterwards.
QLabel* text(
    const QString& content, double size, const QColor& colour, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(content, parent);
    label->setFont(SystemFonts::systemFont(size, weight));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A paragraph that is always as tall as its lines at its width: a column of
// wrapped labels is otherwise given the heights of their unwrapped hints, and
// the lines of a long one are cut off or run into the next.
class Paragraph final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Makes the height the text needs at the new width the minimum, so a narrower label grows and
    // a wider one may shrink again. Changing the minimum can bring on another layout pass and
    // another resize; the comparison with the present minimum ends that cycle once the height has
    // settled.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const int height = heightForWidth(width());
        if (height > 0 && height != minimumHeight())
            setMinimumHeight(height);
    }
};

QPushButton* linkButton(const QString& title, double size, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(SystemFonts::systemFont(size));
    // The style sheet removes the frame and padding but names no colour, so the palette's
    // ButtonText set below still decides it.
    button->setStyleSheet(u"QPushButton { text-align: left; padding: 0; border: none; }"_s);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    return button;
}

} // namespace

// The last paragraph sends the reader to Updates on the About page, so its wording has to change
// together with that section heading and page title. Each entry becomes one label on the privacy
// page.
QStringList AboutSettingsView::privacyParagraphs()
{
    return {
        u"Lumivarka works without an account, tracking or analytics. Nothing is sent to the developer."_s,
        u"Your papers are files you keep where you choose, on this computer or in a folder a sync client keeps. "
        u"The People library, settings and code environments stay in the program's data folder on this computer."_s,
        u"Lumivarka goes online only for what you ask of it. Looking up a DOI, PubMed ID or ISBN sends that "
        u"identifier to doi.org, Crossref, NCBI or Open Library. Running code downloads Python, R and their packages "
        u"from their public sources (GitHub, PyPI, CRAN, Posit Package Manager, jsDelivr, webr.r-wasm.org); code you "
        u"run may do more."_s,
        u"When an update feed is configured, the update check asks its server once a day whether a new version "
        u"exists. It sends only the program's version; the server sees your IP address. It can be turned off under "
        u"Updates on the About page in Settings."_s,
    };
}

QString AboutSettingsView::acknowledgementsPath()
{
    // Starts from the program's own folder, not the working directory: a program in /opt/app/bin
    // looks in /opt/app/bin/../share/lumivarka.
    const QString besideProgram
        = QDir(QCoreApplication::applicationDirPath()).filePath(u"../share/lumivarka/Acknowledgements.txt"_s);
#ifdef LUMIVARKA_BUILD_SHARE_DIR
    // Programs run from the build tree outside its bin folder (tests, tools).
    if (!QFileInfo::exists(besideProgram))
        return QStringLiteral(LUMIVARKA_BUILD_SHARE_DIR "/Acknowledgements.txt");
#endif
    // The result may still name a file that isn't there, so a caller has to test it before use.
    return besideProgram;
}

// The updater is held by reference, so one passed in must outlive the view. Both pages are built
// here, which is why showPrivacy() can switch between them without creating anything.
AboutSettingsView::AboutSettingsView(const AppBundleInfo& info, QWidget* parent, AppUpdater* updater)
    : QWidget(parent)
    , m_updater(updater != nullptr ? *updater : AppUpdater::shared())
{
    // Obtains the shared prompts only alongside the shared updater; a view given its own updater
    // doesn't ask for them here.
    if (updater == nullptr)
        UpdatePrompts::shared();
    setObjectName(u"aboutSettings"_s);
    m_stack = new QStackedLayout(this);

    m_about = new SettingsPane(u"About"_s, SettingsPane::Back::none, this);
    auto* identity = new QWidget(m_about);
    auto* identityLayout = new QHBoxLayout(identity);
    identityLayout->setContentsMargins(12, 8, 12, 0);
    identityLayout->setSpacing(18);
    auto* icon = new QLabel(identity);
    icon->setPixmap(AppInfo::applicationIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    identityLayout->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(text(u"Lumivarka"_s, 20, PlatformColors::labelColor(), identity, QFont::DemiBold));
    const std::optional<QString> note = AppInfo::statusNote(info);
    // The word Alpha depends only on there being a status note, whose own text goes into m_note
    // below. With a version line of 1.2 the label reads "Version 1.2 · Alpha" with a note and
    // "Version 1.2" without one.
    m_version = text(u"Version "_s + AppInfo::versionLine(info) + (note ? u" \u00B7 Alpha"_s : QString()), 12,
        PlatformColors::secondaryLabelColor(), identity);
    m_version->setObjectName(u"aboutVersion"_s);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(m_version);
    auto* tagline = text(AppInfo::tagline, 13, PlatformColors::labelColor(), identity);
    tagline->setContentsMargins(0, 6, 0, 0);
    lines->addWidget(tagline);
    // The label is created even when there is no note, and then hidden, so statusNoteLabel() has a
    // widget to return in both cases.
    m_note = text(note.value_or(QString()), 12, PlatformColors::secondaryLabelColor(), identity);
    m_note->setObjectName(u"aboutStatusNote"_s);
    m_note->setVisible(note.has_value());
    lines->addWidget(m_note);
    auto* feedback = linkButton(u"Send Feedback"_s, 13, PlatformColors::controlAccentColor(), identity);
    feedback->setFont(SystemFonts::systemFont(13, QFont::Medium));
    feedback->setToolTip(feedbackAddress);
    connect(
        feedback, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(u"mailto:"_s + feedbackAddress)); });
    lines->addSpacing(8);
    lines->addWidget(feedback, 0, Qt::AlignLeft);
    identityLayout->addLayout(lines, 1);
    m_about->addContent(identity);
    m_about->addContent(makeUpdatesSection(m_about));

    auto* group = new InsetGroup(m_about);
    auto* privacy = new QPushButton(group);
    privacy->setObjectName(u"privacyRow"_s);
    privacy->setFlat(true);
    // A push button sizes itself from its own text and icon, and this one has neither: its words
    // are labels in a layout on top of it. The height is therefore fixed by hand, equal to the
    // acknowledgements row below.
    privacy->setFixedHeight(40);
    privacy->setCursor(Qt::PointingHandCursor);
    privacy->setToolTip(u"Where your data lives and what Lumivarka sends"_s);
    auto* privacyLayout = new QHBoxLayout(privacy);
    privacyLayout->setContentsMargins(12, 0, 12, 0);
    privacyLayout->setSpacing(8);
    privacyLayout->addWidget(text(u"Privacy"_s, 13, PlatformColors::labelColor(), privacy));
    privacyLayout->addStretch(1);
    privacyLayout->addWidget(
        text(u"No account, tracking or analytics"_s, 12, PlatformColors::secondaryLabelColor(), privacy));
    privacyLayout->addWidget(text(u"\u203A"_s, 10, PlatformColors::tertiaryLabelColor(), privacy, QFont::DemiBold));
    // Lets the mouse through to the button, so the whole row is one click target. The loop reaches
    // only labels that exist by now, so a label added to the row has to be created above it.
    for (QLabel* child : privacy->findChildren<QLabel*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(privacy, &QPushButton::clicked, this, [this] { showPrivacy(true); });
    group->addRow(privacy);
    m_privacyRow = privacy;

    auto* acknowledgements = new QWidget(group);
    acknowledgements->setFixedHeight(40);
    auto* ackLayout = new QHBoxLayout(acknowledgements);
    ackLayout->setContentsMargins(12, 0, 12, 0);
    ackLayout->setSpacing(8);
    ackLayout->addWidget(text(u"Acknowledgements"_s, 13, PlatformColors::labelColor(), acknowledgements));
    ackLayout->addStretch(1);
    auto* licences = linkButton(u"Open-Source Licences"_s, 12, PlatformColors::controlAccentColor(), acknowledgements);
    licences->setToolTip(u"The licences of the open-source software Lumivarka includes"_s);
    connect(licences, &QPushButton::clicked, this, [] {
        // The path is worked out at each click and tested first, because acknowledgementsPath()
        // doesn't promise that the file exists.
        const QString path = acknowledgementsPath();
        if (QFileInfo::exists(path))
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    ackLayout->addWidget(licences);
    group->addRow(acknowledgements);
    m_about->addContent(group);

    auto* copyright = linkButton(AppInfo::copyright(info), 11, PlatformColors::tertiaryLabelColor(), m_about);
    copyright->setObjectName(u"aboutCopyright"_s);
    // The tooltip shows just the host part of webPage, while the click opens the full address.
    copyright->setToolTip(u"Open the Lumivarka page on "_s + QUrl(webPage).host());
    copyright->setContentsMargins(12, 0, 12, 0);
    connect(copyright, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(webPage)); });
    m_about->addContent(copyright);
    // The first widget added to an empty stacked layout becomes the current one, so this page
    // shows until showPrivacy(true) is called. Adding the privacy page later doesn't change that.
    m_stack->addWidget(m_about);

    m_privacy = new SettingsPane(u"Privacy"_s, SettingsPane::Back::shown, this);
    auto* paragraphs = new QWidget(m_privacy);
    auto* noteLayout = new QVBoxLayout(paragraphs);
    noteLayout->setContentsMargins(12, 0, 12, 0);
    noteLayout->setSpacing(14);
    for (const QString& paragraph : privacyParagraphs()) {
        // Set up by hand instead of through text(), which makes a plain QLabel without the height
        // handling these long wrapped paragraphs need.
        auto* label = new Paragraph(paragraph, paragraphs);
        label->setFont(SystemFonts::systemFont(12.5, QFont::Normal));
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
        label->setPalette(palette);
        noteLayout->addWidget(label);
    }
    m_privacy->addContent(paragraphs);
    connect(m_privacy, &SettingsPane::backRequested, this, [this] { showPrivacy(false); });
    m_stack->addWidget(m_privacy);
}

// Creates the widgets that showUpdaterSettings() writes to, connects them, and ends with that call
// to fill them. It is meant to run once, from the constructor: another call would connect the
// updater's signals again and point the members at new widgets.
QWidget* AboutSettingsView::makeUpdatesSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(u"updatesSection"_s);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new FormSectionHeader(u"Updates"_s, section));
    auto* group = new InsetGroup(section);
    m_checks = new ToggleRow(u"Check for updates automatically"_s, group);
    group->addRow(m_checks);
    m_downloads = new ToggleRow(u"Download and install updates automatically"_s, group);
    group->addRow(m_downloads);
    layout->addWidget(group);
    // Locks the downloads row at once instead of waiting for the next refresh. Only the checks
    // setting is written here; the download setting isn't touched, so turning checks off doesn't
    // overwrite that choice.
    connect(m_checks, &ToggleRow::toggled, this, [this](bool on) {
        m_updater.setChecksAutomatically(on);
        m_downloads->setLocked(!on, u"Needs automatic checks"_s);
    });
    connect(m_downloads, &ToggleRow::toggled, this, [this](bool on) { m_updater.setDownloadsAutomatically(on); });

    auto* status = new QWidget(section);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(12, 0, 12, 0);
    statusLayout->setSpacing(10);
    m_lastCheck = text(QString(), 12, PlatformColors::secondaryLabelColor(), status);
    // Undoes the wrapping text() turns on. The line shares its row with Check Now, and the eliding
    // in showUpdaterSettings() counts on a single line of text.
    m_lastCheck->setWordWrap(false);
    statusLayout->addWidget(m_lastCheck);
    auto* checkNow = linkButton(u"Check Now"_s, 12, PlatformColors::controlAccentColor(), status);
    checkNow->setObjectName(u"checkNow"_s);
    // Greyed while no check can start, like any disabled control.
    QPalette greyed = checkNow->palette();
    // linkButton() gave ButtonText the accent colour in every colour group, the disabled one
    // included. Without this override a disabled button would keep looking like a live link.
    greyed.setColor(QPalette::Disabled, QPalette::ButtonText, PlatformColors::tertiaryLabelColor());
    checkNow->setPalette(greyed);
    connect(checkNow, &QPushButton::clicked, &m_updater, &AppUpdater::checkForUpdates);
    statusLayout->addWidget(checkNow);
    statusLayout->addStretch(1);
    m_checkNow = checkNow;
    layout->addWidget(status);
    // A change in whether a check can start affects only the button, so it gets the small refresh.
    // The other three signals can change the status line too and run the full one.
    connect(&m_updater, &AppUpdater::canCheckForUpdatesChanged, this, &AboutSettingsView::refreshCheckNow);
    connect(&m_updater, &AppUpdater::lastCheckDateChanged, this, &AboutSettingsView::showUpdaterSettings);
    connect(&m_updater, &AppUpdater::checkStarted, this, &AboutSettingsView::showUpdaterSettings);
    connect(&m_updater, &AppUpdater::checkFinished, this, &AboutSettingsView::showUpdaterSettings);
    showUpdaterSettings();
    return section;
}

// Copies the updater's state into the widgets, reading each value anew and keeping none in the
// view. The widgets must already exist, so makeUpdatesSection() calls it only after creating them.
void AboutSettingsView::showUpdaterSettings()
{
    const bool checks = m_updater.checksAutomatically();
    m_checks->setOn(checks);
    m_downloads->setOn(m_updater.downloadsAutomatically());
    // The same lock and reason as in the toggle handler in makeUpdatesSection(); the two have to
    // stay alike.
    m_downloads->setLocked(!checks, u"Needs automatic checks"_s);
    const std::optional<QDateTime> last = m_updater.lastCheckDate();
    const std::optional<QString> failure = m_updater.lastFailure();
    // Carries the whole failure text, since the label may show only its beginning. Without a
    // failure the old tooltip is cleared.
    m_lastCheck->setToolTip(failure.value_or(QString()));
    // A running check comes before an earlier failure, and a failure before the last date. The
    // failure is cut to the label's width but never to less than 200 pixels, as the label can
    // still be narrow before it is laid out: at 120 wide the limit is 200, at 350 it is 350. The
    // cut is made when the text is set, not on later resizes.
    if (m_updater.isChecking())
        m_lastCheck->setText(u"Checking for updates…"_s);
    else if (failure)
        m_lastCheck->setText(m_lastCheck->fontMetrics().elidedText(
            u"Couldn’t check: "_s + *failure, Qt::ElideRight, std::max(200, m_lastCheck->width())));
    else
        m_lastCheck->setText(last ? u"Last checked "_s + QLocale().toString(last->toLocalTime(), QLocale::ShortFormat)
                                  : u"Not checked yet"_s);
    refreshCheckNow();
}

void AboutSettingsView::refreshCheckNow()
{
    // Enabled state and reason are read in the same call, so the tooltip belongs to the state the
    // button shows.
    m_checkNow->setEnabled(m_updater.canCheckForUpdates());
    m_checkNow->setToolTip(m_updater.unavailableReason());
}

void AboutSettingsView::showPrivacy(bool shown)
{
    // Refreshes before the switch, so the about page appears with current values. Opening the
    // privacy note needs no refresh, as it shows fixed text.
    if (!shown)
        showUpdaterSettings();
    m_stack->setCurrentWidget(shown ? m_privacy : m_about);
}

bool AboutSettingsView::showsPrivacy() const
{
    // The layout is the only record of the current page, so there is no separate flag to keep in
    // step.
    return m_stack->currentWidget() == m_privacy;
}

} // namespace lumivarka

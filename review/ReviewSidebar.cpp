/*
 * Puts a two-part picker over a stack of two pages and keeps both in step with one current tab.
 * Picker clicks, reveal requests and a newly chosen comment anchor all pass through setTab, which
 * also clears what belongs to the tab being left. The destructor runs leave, so neither an open
 * composer nor a viewed version outlives the sidebar.
 */
#include "review/ReviewSidebar.h"

#include "editor/EditorController.h"
#include "formkit/CapsuleSegmentedControl.h"
#include "review/CommentThreads.h"
#include "review/CommentsTab.h"
#include "review/HistoryTab.h"
#include "review/RevisionViewing.h"
#include "theme/PlatformColors.h"

#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

ReviewSidebar::ReviewSidebar(
    PaperDocument* document, EditorController* controller, RevisionViewing* viewing, QWidget* parent)
    : QWidget(parent)
    , m_threads(new CommentThreads(document, controller, this))
    , m_viewing(viewing)
{
    setObjectName(u"reviewSidebar"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pickerBox = new QWidget(this);
    auto* pickerLayout = new QVBoxLayout(pickerBox);
    pickerLayout->setContentsMargins(20, 16, 20, 12);
    m_picker = new CapsuleSegmentedControl({u"Comments"_s, u"History"_s}, pickerBox);
    m_picker->setSelection(0);
    pickerLayout->addWidget(m_picker);
    column->addWidget(pickerBox);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette colours = rule->palette();
    colours.setColor(QPalette::Window, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.1));
    rule->setPalette(colours);
    column->addWidget(rule);
    m_pages = new QStackedWidget(this);
    m_comments = new CommentsTab(*m_threads, m_pages);
    m_history = new HistoryTab(document, viewing, m_pages);
    // Added first, the comments tab is the page shown at the start, in line with the picker's 0
    // and m_tab's default. A mismatch would stay, since setTab returns early for the current tab.
    m_pages->addWidget(m_comments);
    m_pages->addWidget(m_history);
    column->addWidget(m_pages, 1);

    connect(m_picker, &CapsuleSegmentedControl::selected, this,
        [this](int index) { setTab(index == 1 ? Tab::history : Tab::comments); });
    connect(m_comments, &CommentsTab::revealRequested, this, [this] { setTab(Tab::comments); });
    if (controller != nullptr) {
        connect(controller, &EditorController::pendingCommentAnchorChanged, this, [this, controller] {
            // With no anchor pending there is nothing to write about, so the tab and the focus
            // stay as they are.
            if (!controller->pendingCommentAnchor().has_value())
                return;
            // The page is switched first, so that the composer is on the visible page when it
            // takes the focus.
            setTab(Tab::comments);
            m_comments->focusComposer();
        });
    }
    // A request that came before the sidebar was made.
    if (controller != nullptr && controller->commentReveal().has_value())
        m_comments->revealPending();
}

ReviewSidebar::~ReviewSidebar()
{
    // The child CommentThreads is still alive here, as QWidget deletes the children only after
    // this body. The viewing object belongs elsewhere and may already be gone, hence the QPointer.
    leave();
}

void ReviewSidebar::setTab(Tab tab)
{
    // Set before the early return, so the picker agrees with the tab even when the tab itself does
    // not change.
    m_picker->setSelection(tab == Tab::history ? 1 : 0);
    if (m_tab == tab)
        return;
    m_tab = tab;
    m_pages->setCurrentWidget(tab == Tab::history ? static_cast<QWidget*>(m_history) : m_comments);
    if (tab == Tab::history) {
        m_threads->closeComposer();
        m_history->refresh();
    } else if (m_viewing != nullptr) {
        m_viewing->setViewingRevision(std::nullopt);
    }
}

void ReviewSidebar::leave()
{
    m_threads->closeComposer();
    if (m_viewing != nullptr)
        m_viewing->setViewingRevision(std::nullopt);
}

} // namespace lumivarka

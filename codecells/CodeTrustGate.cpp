/*
 * Decides whether a paper's code may run, and asks the user when no stored consent covers it.
 * Waiting requests share one list: the first opens the prompt, later ones are only appended, and
 * the end of the prompt answers the whole list. Where no window can show a prompt, the list is
 * declined straight away. A callback may thus run before requestCodeTrust() returns or much later
 * from the event loop, and callers must cope with both.
 */
#include "codecells/CodeTrustGate.h"

#include "editor/EditorController.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "platform/PreferencesStore.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

// The document's id is copied, so trust can still be looked up by it after the coordinator is
// gone.
CodeTrustGate::CodeTrustGate(MarkdownTextViewCoordinator& coordinator, PreferencesStore& defaults, QObject* parent)
    : QObject(parent)
    , m_coordinator(&coordinator)
    , m_documentID(coordinator.documentID())
    , m_defaults(defaults)
{
}

CodeTrustGate::~CodeTrustGate()
{
    // Pending requests go with the editor: neither of their callbacks runs.
    if (m_prompt != nullptr)
        m_prompt->deleteLater();
}

std::optional<QString> CodeTrustGate::packagePath() const
{
    // Read anew at each call, because a paper gets its path only when it is first saved. A URL
    // that is not a local file counts as no path.
    const EditorController* controller = m_coordinator != nullptr ? m_coordinator->controller() : nullptr;
    if (controller == nullptr || !controller->fileURL || !controller->fileURL->isLocalFile())
        return std::nullopt;
    return controller->fileURL->toLocalFile();
}

bool CodeTrustGate::isCodeTrusted() const
{
    return lumivarka::isCodeTrusted(packagePath(), m_documentID, m_defaults);
}

void CodeTrustGate::requestCodeTrust(std::function<void()> allowed, std::function<void()> declined)
{
    if (isCodeTrusted()) {
        if (allowed)
            allowed();
        return;
    }
    // Appended before the window check below, since resolve() answers only what is in the list. A
    // size of 1 means this request must open the prompt; at 2 or more one is already pending.
    m_requests.append(Request{std::move(allowed), std::move(declined)});
    if (m_requests.size() > 1)
        return;
    // A paper with no stored origin is treated as downloaded, so it is asked about like one from
    // elsewhere.
    const CodeTrustOrigin origin
        = storedCodeTrustOrigin(m_documentID, m_defaults).value_or(CodeTrustOrigin::downloaded(std::nullopt));
    PaperColumnTextView* view = m_coordinator != nullptr ? m_coordinator->textView() : nullptr;
    QWidget* window = view != nullptr ? view->window() : nullptr;
    // A widget without a parent returns itself from window(), so a view standing alone is declined
    // as well.
    if (window == nullptr || !window->isWindow() || window == view) {
        resolve(false);
        return;
    }
    // The paper as its window names it.
    const EditorController* controller = m_coordinator->controller();
    // Qt keeps its placeholder for the modified mark in the title string: "Draft[*]" becomes
    // "Draft".
    QString title = window->windowTitle().remove(u"[*]"_s).trimmed();
    if (title.isEmpty() && controller != nullptr)
        title = controller->documentTitle;
    const QString message = promptMessage(title);
    auto* prompt = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::NoButton, window);
    prompt->setObjectName(u"codeTrustPrompt"_s);
    prompt->setInformativeText(promptDetail(origin));
    QPushButton* cancel = prompt->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    QPushButton* run = prompt->addButton(u"Run Code"_s, QMessageBox::AcceptRole);
    // Return answers the safe way.
    prompt->setDefaultButton(cancel);
    // Closing the box with Escape therefore counts as Cancel; any end other than a click on Run
    // Code declines.
    prompt->setEscapeButton(cancel);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CodeTrustGate> self(this);
    // The origin is captured by value, so consent is stored for the origin the user was actually
    // asked about.
    connect(prompt, &QMessageBox::finished, this, [self, prompt, run, origin] {
        if (self != nullptr)
            self->promptEnded(prompt->clickedButton() == run, origin);
    });
    m_prompt = prompt;
    prompt->open();
}

void CodeTrustGate::promptEnded(bool runCode, const CodeTrustOrigin& origin)
{
    // Cleared before the callbacks run: one of them may open a new prompt, whose pointer must not
    // be wiped afterwards.
    m_prompt = nullptr;
    // Consent is stored before the answers go out, so that callbacks find it in place. A refusal
    // is not stored, and the next request asks again.
    if (runCode)
        allowCodeToRun(origin, m_documentID, packagePath(), m_defaults);
    resolve(runCode);
}

void CodeTrustGate::resolve(bool allowed)
{
    // A callback may ask again; that starts a prompt of its own.
    const QList<Request> requests = std::exchange(m_requests, {});
    // The walk is over the local list, so requests added by a callback do not disturb it.
    for (const Request& request : requests) {
        const std::function<void()>& answer = allowed ? request.allowed : request.declined;
        if (answer)
            answer();
    }
}

QString CodeTrustGate::promptMessage(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return u"Run the code in this paper?"_s;
    return u"Run the code in \u201C"_s + trimmed + u"\u201D?"_s;
}

QString CodeTrustGate::promptDetail(const CodeTrustOrigin& origin)
{
    if (origin.kind == CodeTrustOrigin::Kind::shared)
        return u"This paper was shared with you. Its code \u2014 including code a collaborator adds later \u2014 runs "
               u"on "
               u"your computer with access to your files and the network. Run it only if you trust the people it's "
               u"shared "
               u"with."_s;
    return u"This paper came from the internet or from another person. Its code runs on your computer with access to "
           u"your "
           u"files and the network, and installing its packages can run code too. Run it only if you trust where it "
           u"came from."_s;
}

} // namespace lumivarka

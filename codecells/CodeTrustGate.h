#pragma once

// CodeTrustGate — one editor's gate before any of its paper's code runs or
// any of its packages installs. A paper that was not made on this computer,
// or that carries a download mark, runs nothing until the user allowed it
// once in a prompt on the editor's window; the answer is remembered per paper
// and origin (compute/CodeTrustOrigin.h). Requests made while the prompt
// shows join it: one prompt, one answer for all of them, in request order.
// An editor outside a window declines at once. Main thread.

#include "compute/CodeTrustOrigin.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace lumivarka {

class MarkdownTextViewCoordinator;
class PreferencesStore;

class CodeTrustGate final : public QObject {
    Q_OBJECT
public:
    CodeTrustGate(MarkdownTextViewCoordinator& coordinator, PreferencesStore& defaults, QObject* parent = nullptr);
    ~CodeTrustGate() override;

    bool isCodeTrusted() const;
    // `allowed` at once when trusted; else exactly one of the two once the
    // user answered (or at once, declined, when no window can ask).
    void requestCodeTrust(std::function<void()> allowed, std::function<void()> declined = {});

    // The prompt while it shows.
    QMessageBox* prompt() const { return m_prompt; }
    // The paper's package folder; none while it was never saved.
    std::optional<QString> packagePath() const;

    static QString promptMessage(const QString& title);
    static QString promptDetail(const CodeTrustOrigin& origin);

private:
    struct Request {
        std::function<void()> allowed;
        std::function<void()> declined;
    };

    void promptEnded(bool runCode, const CodeTrustOrigin& origin);
    void resolve(bool allowed);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    QUuid m_documentID;
    PreferencesStore& m_defaults;
    QList<Request> m_requests;
    QPointer<QMessageBox> m_prompt;
};

} // namespace lumivarka

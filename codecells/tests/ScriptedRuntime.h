#pragma once

// A paper's compute runtime over one scripted web engine, for the code cell
// tests: every message the engine gets is kept, runs echo nothing, installs
// and file writes succeed unless the test says otherwise; a run whose code
// holds one of failingCode fails with that entry's error.

#include "compute/ComputeRuntime.h"
#include "compute/MockTransport.h"
#include "platform/PreferencesStore.h"

#include <QTemporaryDir>

#include <functional>

#include <memory>

namespace lumivarka::testing {

class ScriptedEngine : public ComputeEngineFactory {
public:
    std::shared_ptr<MockTransport> web;
    // The reply to an install; none: "installed".
    std::optional<ComputeMessage> installReply;
    bool failToStart = false;
    // Text in a run's code -> the error the run fails with.
    QMap<QString, QString> failingCode;
    // Text in a run's code -> what the run prints (after failingCode).
    QMap<QString, QString> printedOutput;
    // Hears each run's code before the engine answers it.
    std::function<void(const QString& code)> beforeAnswer;

    std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration&) override
    {
        web = std::make_shared<MockTransport>();
        web->setFailToStart(failToStart);
        web->setResponder([this](const ComputeMessage& message) -> QList<ComputeMessage> {
            using namespace Qt::StringLiterals;
            if (message.kind == u"warmUp"_s)
                return {{.kind = u"ready"_s, .language = message.language}};
            if (message.kind == u"run"_s) {
                for (auto failing = failingCode.cbegin(); failing != failingCode.cend(); ++failing) {
                    if (message.code.value_or(QString()).contains(failing.key()))
                        return {{.kind = u"failed"_s,
                            .id = message.id,
                            .language = message.language,
                            .errorMessage = failing.value(),
                            .errorKind = u"execution"_s}};
                }
                if (beforeAnswer)
                    beforeAnswer(message.code.value_or(QString()));
                QList<ComputeMessage> answer;
                for (auto printed = printedOutput.cbegin(); printed != printedOutput.cend(); ++printed) {
                    if (message.code.value_or(QString()).contains(printed.key())) {
                        answer.append({.kind = u"stdout"_s,
                            .id = message.id,
                            .language = message.language,
                            .text = printed.value()});
                        break;
                    }
                }
                answer.append({.kind = u"result"_s, .id = message.id, .language = message.language});
                return answer;
            }
            if (message.kind == u"install"_s) {
                ComputeMessage reply = installReply.value_or(ComputeMessage{.kind = u"installed"_s});
                reply.id = message.id;
                reply.language = message.language;
                return {reply};
            }
            if (message.kind == u"writeFile"_s)
                return {{.kind = u"written"_s, .id = message.id, .language = message.language}};
            return {};
        });
        return web;
    }
    bool isNativeAvailable(ComputeLanguage) const override { return false; }
    std::shared_ptr<ComputeTransport> makeNativeTransport(
        ComputeLanguage, const QUuid&, std::weak_ptr<ComputeRuntimeHost>) override
    {
        return nullptr;
    }
    void installProjectRequirements(
        const QString&, const QUuid&, const ComputeEnvironment&, ComputeKernel::Completion done) override
    {
        done({});
    }

    // The messages of one kind the engine got so far.
    QList<ComputeMessage> sent(const QString& kind) const
    {
        QList<ComputeMessage> found;
        if (web == nullptr)
            return found;
        for (const ComputeMessage& message : web->sent()) {
            if (message.kind == kind)
                found.append(message);
        }
        return found;
    }
};

class TrustingEditor : public ComputeRuntimeHost {
public:
    ComputeEnvironment environment() const override { return {}; }
    bool mayRunCode() const override { return true; }
    std::optional<QString> hostContextPath(ComputeLanguage) override { return std::nullopt; }
};

struct ScriptedRuntime {
    QTemporaryDir folder;
    PreferencesStore defaults{folder.filePath(QStringLiteral("prefs.ini"))};
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::shared_ptr<TrustingEditor> editor = std::make_shared<TrustingEditor>();
    ComputeRuntime runtime{ComputeConfiguration{}, engine, QUuid::createUuid(), editor, defaults, true};
};

} // namespace lumivarka::testing

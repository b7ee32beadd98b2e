/*
 * Checks how a paper's code runtime picks an engine for each language, refuses work before an
 * engine exists, and folds engine messages into results. A test sets up a RuntimeFixture, builds
 * the runtime with make(), and sends code through it to a MockTransport handed out by
 * ScriptedEngines. Replies come from echoEngine until a test swaps the responder; clearing it
 * leaves a request waiting, so the test can deliver replies or end the engine by hand. The fixture
 * and the runtime share the same fakes, which is how a test sees afterwards what was made or sent.
 */
#include "compute/ComputeRuntime.h"
#include "compute/ComputeRuntimePreference.h"
#include "compute/MockTransport.h"
#include "platform/PreferencesStore.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

// Engines that answer every run with its code echoed on stdout.
QList<ComputeMessage> echoEngine(const ComputeMessage& message)
{
    // The reply repeats the language because one web transport serves several kernels and the
    // runtime picks the kernel by that field.
    if (message.kind == u"warmUp"_s)
        return {{.kind = u"ready"_s, .language = message.language}};
    // Three messages carry the run's id, with the result message last. Running "print(2)"
    // therefore ends with stdout "print(2)" and the fixed value "1". The code is dereferenced, so
    // a run message has to carry some.
    if (message.kind == u"run"_s)
        return {{.kind = u"stdout"_s, .id = message.id, .language = message.language, .text = *message.code},
            {.kind = u"value"_s, .id = message.id, .language = message.language, .repr = u"1"_s},
            {.kind = u"result"_s, .id = message.id, .language = message.language}};
    // Package names are not looked at here, so a refused install can only come from the runtime
    // itself.
    if (message.kind == u"install"_s)
        return {{.kind = u"installed"_s, .id = message.id, .language = message.language}};
    // Any other kind of message gets an empty list, which means no reply.
    return {};
}

// Hands out mock transports instead of starting workers, and keeps a shared pointer to each so
// that a test can steer the transport the runtime is using.
class ScriptedEngines : public ComputeEngineFactory {
public:
    // Empty by default, which sends every runnable language to the web transport. It is read at
    // each query, so a test may change it after the runtime exists.
    QSet<ComputeLanguage> nativeAvailable;
    // Null until the runtime first asks for a web transport; a later request replaces it.
    std::shared_ptr<MockTransport> web;
    // Holds the latest transport per language. An empty map shows that no native worker was asked
    // for.
    QMap<ComputeLanguage, std::shared_ptr<MockTransport>> natives;
    // Counted separately because the web pointer alone would hide a second transport.
    int webTransportsMade = 0;

    std::shared_ptr<ComputeTransport> makeWebTransport(const ComputeConfiguration&) override
    {
        ++webTransportsMade;
        web = std::make_shared<MockTransport>();
        // Set before the transport is handed over, so even the first message gets an answer.
        web->setResponder(echoEngine);
        return web;
    }
    bool isNativeAvailable(ComputeLanguage language) const override { return nativeAvailable.contains(language); }
    std::shared_ptr<ComputeTransport> makeNativeTransport(
        ComputeLanguage language, const QUuid&, std::weak_ptr<ComputeRuntimeHost>) override
    {
        auto transport = std::make_shared<MockTransport>();
        transport->setResponder(echoEngine);
        natives.insert(language, transport);
        return transport;
    }

    // The project installs asked for, answered with `projectInstallOutcome`.
    struct ProjectInstall {
        QString folder;
        QUuid documentID;
        ComputeEnvironment environment;
    };
    QList<ProjectInstall> projectInstalls;
    // Default-constructed, this means success; a test assigns it only to make the install fail.
    std::expected<void, ComputeError> projectInstallOutcome;
    void installProjectRequirements(const QString& projectFolder, const QUuid& documentID,
        const ComputeEnvironment& environment, ComputeKernel::Completion done) override
    {
        // The request is recorded first and the completion called before returning, so any delay a
        // test sees would come from the runtime.
        projectInstalls.append({projectFolder, documentID, environment});
        done(projectInstallOutcome);
    }
};

// Plays the document's side: permission to run code and the figure context can be switched at any
// point in a test.
class Editor : public ComputeRuntimeHost {
public:
    bool allowed = true;
    std::optional<QString> context;
    // A fixed pin that the launch and project install tests look for, to show that the paper's own
    // environment was passed on.
    ComputeEnvironment environment() const override { return {.pythonVersion = u"3.12"_s}; }
    bool mayRunCode() const override { return allowed; }
    std::optional<QString> hostContextPath(ComputeLanguage) override { return context; }
};

// Member order matters: the preferences file lies in the temporary folder, so the folder must be
// built before the store and outlive it. Tests declare the runtime after the fixture, so it is
// destroyed before any of these.
struct RuntimeFixture {
    QTemporaryDir folder;
    PreferencesStore defaults{folder.filePath(u"prefs.ini"_s)};
    std::shared_ptr<ScriptedEngines> engines = std::make_shared<ScriptedEngines>();
    std::shared_ptr<Editor> editor = std::make_shared<Editor>();
    // An id stands for a saved paper. Resetting it makes the paper unsaved, and then no language
    // runs natively.
    std::optional<QUuid> documentID = QUuid::createUuid();

    // The document id is passed as it stands at this call, so a test must reset it beforehand.
    // With injected true, languages stay on the web transport even where a native engine is
    // available.
    std::unique_ptr<ComputeRuntime> make(bool injected = false)
    {
        return std::make_unique<ComputeRuntime>(
            ComputeConfiguration{}, engines, documentID, editor, defaults, injected);
    }

    // Turns the completion callback into a return value by spinning until it has come. If it never
    // comes, the expectation fails and an empty result is returned, so the caller's own checks
    // still run instead of reading an empty optional.
    static ComputeResult runToEnd(ComputeRuntime& runtime, const QString& code, ComputeLanguage language)
    {
        std::optional<ComputeResult> result;
        runtime.run(code, language, [&result](ComputeResult done) { result = std::move(done); });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        return result.value_or(ComputeResult{});
    }
};

} // namespace

TEST(ComputeRuntimeTest, RunsFoldTheirEvents)
{
    RuntimeFixture f;
    const auto runtime = f.make();
    const ComputeResult result = RuntimeFixture::runToEnd(*runtime, u"print(2)"_s, ComputeLanguage::python);
    // Comparing the whole result also shows that no error or other field was filled in along the
    // way.
    EXPECT_EQ(result, (ComputeResult{.stdoutText = u"print(2)"_s, .value = u"1"_s}));
}

TEST(ComputeRuntimeTest, WhereEachLanguageRuns)
{
    // The last two fields are the expected outcome and the rest is input. A missing preference
    // leaves the setting unwritten rather than storing a default.
    struct Row {
        const char* name;
        std::optional<QString> preference;
        QSet<ComputeLanguage> nativeAvailable;
        bool saved;
        bool injected;
        bool pythonNative;
        bool rNative;
    };
    // A language runs natively only if its engine is available, the preference is not web, the
    // paper is saved and no transport was injected. In the second row native is preferred but only
    // R is available, so Python falls back to the web while R stays native.
    const Row rows[] = {
        {"native preferred and available", std::nullopt, {ComputeLanguage::python, ComputeLanguage::r}, true, false,
            true, true},
        {"only R installed natively", u"native"_s, {ComputeLanguage::r}, true, false, false, true},
        {"web preferred", u"web"_s, {ComputeLanguage::python, ComputeLanguage::r}, true, false, false, false},
        {"unsaved paper", std::nullopt, {ComputeLanguage::python, ComputeLanguage::r}, false, false, false, false},
        {"injected transport", std::nullopt, {ComputeLanguage::python, ComputeLanguage::r}, true, true, false, false},
    };
    // Has to run before make(), because it may take away the document id that make() passes on.
    const auto prepare = [](RuntimeFixture& f, const Row& row) {
        if (row.preference)
            f.defaults.setString(computeRuntimePreferenceKey, *row.preference);
        f.engines->nativeAvailable = row.nativeAvailable;
        if (!row.saved)
            f.documentID.reset();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An engine started as the paper opens is started only where the
        // web page runs the language, and only once; a native worker waits
        // for its first run.
        RuntimeFixture opened;
        prepare(opened, row);
        const auto early = opened.make(row.injected);
        // The return value says whether this call started the engine, so it is true exactly where
        // the language runs on the web.
        EXPECT_EQ(early->warmUpWebEngine(ComputeLanguage::python), !row.pythonNative);
        EXPECT_EQ(early->warmUpWebEngine(ComputeLanguage::r), !row.rNative);
        // False in every row, for one of two reasons: Python is native, or the first call has
        // already started its web engine.
        EXPECT_FALSE(early->warmUpWebEngine(ComputeLanguage::python));
        EXPECT_FALSE(early->warmUpWebEngine(ComputeLanguage::latex));
        EXPECT_TRUE(opened.engines->natives.isEmpty());
        // One transport is enough even when both languages run on the web. Only the first row,
        // with both native, gives 0.
        EXPECT_EQ(opened.engines->webTransportsMade, row.pythonNative && row.rNative ? 0 : 1);

        // A second fixture keeps the warm-ups above out of the counts below, which come from runs
        // alone.
        RuntimeFixture f;
        prepare(f, row);
        const auto runtime = f.make(row.injected);
        EXPECT_EQ(RuntimeFixture::runToEnd(*runtime, u"a"_s, ComputeLanguage::python).stdoutText, u"a"_s);
        EXPECT_EQ(RuntimeFixture::runToEnd(*runtime, u"b"_s, ComputeLanguage::r).stdoutText, u"b"_s);
        // Asked only after a run, because it reports the transport a language holds and not the
        // one it would get. ResetAndShutdown shows the difference: after a reset it is false
        // although R is still available natively.
        EXPECT_EQ(runtime->usesNativeTransport(ComputeLanguage::python), row.pythonNative);
        EXPECT_EQ(runtime->usesNativeTransport(ComputeLanguage::r), row.rNative);
        EXPECT_EQ(f.engines->webTransportsMade, row.pythonNative && row.rNative ? 0 : 1) << "one shared web transport";
    }
}

TEST(ComputeRuntimeTest, RefusalsComeBackAtOnceWithoutMakingAnything)
{
    struct Row {
        const char* name;
        std::optional<QString> preference;
        bool allowed;
        ComputeLanguage language;
        QString expected;
    };
    // Each row has a single reason to be refused. LaTeX is refused even though code is allowed and
    // no preference is set.
    const Row rows[] = {
        {"code off", u"off"_s, true, ComputeLanguage::python,
            u"Code execution is turned off — enable it in Settings → Compute."_s},
        {"not allowed here", std::nullopt, false, ComputeLanguage::r,
            u"This document's code hasn't been allowed to run on this computer."_s},
        {"LaTeX has no engine", std::nullopt, true, ComputeLanguage::latex,
            u"LaTeX cells are typeset in the editor; they don't run in a code engine."_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RuntimeFixture f;
        if (row.preference)
            f.defaults.setString(computeRuntimePreferenceKey, *row.preference);
        f.editor->allowed = row.allowed;
        const auto runtime = f.make();
        std::optional<ComputeResult> result;
        // There is no spinning here, so the completion must be called before run() returns for the
        // next check to hold.
        runtime->run(u"1"_s, row.language, [&result](ComputeResult done) { result = done; });
        ASSERT_TRUE(result) << "no waiting";
        EXPECT_EQ(*result, ComputeResult{.error = ComputeError::unsupported(row.expected)});
        std::optional<std::expected<void, ComputeError>> installed;
        // An install gets the same refusal as a run, and it comes even with an empty package list.
        runtime->install({}, row.language, std::nullopt, [&](auto outcome) { installed = outcome; });
        // The outer optional says that an answer came, the inner expected that it was a failure.
        // Both must hold before the error is read below.
        ASSERT_TRUE(installed && !*installed);
        EXPECT_EQ(installed->error().message(), row.expected);
        EXPECT_FALSE(runtime->warmUpWebEngine(row.language)) << "no engine started ahead either";
        EXPECT_FALSE(runtime->hasKernel(row.language));
        EXPECT_EQ(f.engines->webTransportsMade, 0);
        EXPECT_TRUE(f.engines->natives.isEmpty());
    }
}

TEST(ComputeRuntimeTest, OnlyPlainPackagesReachTheEngine)
{
    struct Row {
        QString name;
        std::optional<QString> version;
        bool passes;
    };
    // Hyphens may stand inside a name but not at either end, and spaces, operators and letters
    // outside ASCII are refused. A version may be left out but not empty: "2.3.0+cpu" passes,
    // "1.0;rm" fails at the semicolon, and the last row fails because its first digit is a
    // full-width one.
    const Row rows[] = {
        {u"scikit-learn"_s, u"1.4.0"_s, true},
        {u"torch"_s, u"2.3.0+cpu"_s, true},
        {u"numpy"_s, std::nullopt, true},
        {u"numpy==1.26"_s, std::nullopt, false},
        {u"-numpy"_s, std::nullopt, false},
        {u"numpy-"_s, std::nullopt, false},
        {u"num py"_s, std::nullopt, false},
        {u"nümpy"_s, std::nullopt, false},
        {u"numpy"_s, u""_s, false},
        {u"numpy"_s, u"1.0;rm"_s, false},
        {u"numpy"_s, u"１.0"_s, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString() + " " + row.version.value_or(u"-"_s).toStdString());
        RuntimeFixture f;
        const auto runtime = f.make();
        std::optional<std::expected<void, ComputeError>> outcome;
        // The acceptable package goes first, to show that one bad entry refuses the whole install
        // and not just itself.
        runtime->install({{u"fine"_s, std::nullopt}, {row.name, row.version}}, ComputeLanguage::python, std::nullopt,
            [&](auto done) { outcome = done; });
        // Unlike the refusals tested above, an accepted install travels through the engine, so its
        // answer may take a while.
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
        if (row.passes) {
            EXPECT_TRUE(*outcome);
            // No native engine is available here, so the lookup falls back to the web transport.
            // Only the last message is checked, which leaves room for a warm-up before it.
            EXPECT_EQ(f.engines->natives.value(ComputeLanguage::python, f.engines->web)->sent().constLast().kind,
                u"install"_s);
        } else {
            ASSERT_FALSE(*outcome);
            // The error names the offending package, not the acceptable one listed before it.
            EXPECT_EQ(outcome->error(),
                ComputeError::packageInstall(row.name, u"Only plain package names and versions can be installed."_s));
            EXPECT_FALSE(runtime->hasKernel(ComputeLanguage::python)) << "nothing is sent";
        }
    }
}

TEST(ComputeRuntimeTest, WebRepliesGoToTheKernelOfTheirLanguage)
{
    RuntimeFixture f;
    // Without an id both languages share the web transport, which is what makes routing by
    // language necessary.
    f.documentID.reset();
    const auto runtime = f.make();
    ComputeKernel* python = runtime->kernel(ComputeLanguage::python);
    ComputeKernel* r = runtime->kernel(ComputeLanguage::r);
    EXPECT_EQ(runtime->kernel(ComputeLanguage::latex), nullptr);
    // Possible only after kernel() has been called, since the web transport does not exist before
    // that. It must also precede the warm-ups, or they would be answered automatically.
    f.engines->web->setResponder({});
    python->warmUp([](auto) {});
    r->warmUp([](auto) {});
    // Python began warming first, yet the reply reaches R: the language field decides, not the
    // order of the requests.
    f.engines->web->deliver({.kind = u"ready"_s, .language = u"r"_s});
    EXPECT_EQ(r->state(), ComputeKernelState::ready);
    EXPECT_EQ(python->state(), ComputeKernelState::warming);
    // Neither reply may fall to the one kernel still warming. The first names no language, the
    // second one that has no kernel.
    f.engines->web->deliver({.kind = u"ready"_s});
    f.engines->web->deliver({.kind = u"ready"_s, .language = u"latex"_s});
    EXPECT_EQ(python->state(), ComputeKernelState::warming) << "replies without a usable language are dropped";
}

TEST(ComputeRuntimeTest, EnginesThatEndFailWhatWaitsOnThem)
{
    RuntimeFixture f;
    // With Python native and R on the web, the two engines can end independently of each other.
    f.engines->nativeAvailable = {ComputeLanguage::python};
    const auto runtime = f.make();
    ComputeKernel* python = runtime->kernel(ComputeLanguage::python);
    ComputeKernel* r = runtime->kernel(ComputeLanguage::r);
    // Both responders are cleared so that the runs below are still waiting when their engines end.
    f.engines->natives[ComputeLanguage::python]->setResponder({});
    f.engines->web->setResponder({});
    const auto pythonRun = python->run(u"1"_s, std::nullopt);
    const auto rRun = r->run(u"1"_s, std::nullopt);

    f.engines->web->endUnexpectedly();
    // A list of exactly one event shows that the waiting run failed once and received nothing
    // else.
    EXPECT_EQ(rRun->events(),
        QList{ComputeEvent::failed(
            ComputeError::transport(u"The code runtime stopped unexpectedly — run again to restart it."_s))});
    EXPECT_FALSE(pythonRun->isFinished()) << "the native kernel is untouched";

    f.engines->natives[ComputeLanguage::python]->endUnexpectedly();
    // A native worker serves one language, so its message can name it; the shared web runtime's
    // message names none.
    EXPECT_EQ(pythonRun->events(),
        QList{ComputeEvent::failed(
            ComputeError::transport(u"The native Python runtime stopped unexpectedly — run again to restart it."_s))});
    EXPECT_TRUE(runtime->usesNativeTransport(ComputeLanguage::python)) << "kept for the next warm-up";

    // The run below succeeds only if the kernel warms up again after the failure, so the engine
    // must be able to answer once more.
    f.engines->natives[ComputeLanguage::python]->setResponder(echoEngine);
    EXPECT_EQ(RuntimeFixture::runToEnd(*runtime, u"again"_s, ComputeLanguage::python).stdoutText, u"again"_s);
}

TEST(ComputeRuntimeTest, ResetAndShutdown)
{
    RuntimeFixture f;
    f.engines->nativeAvailable = {ComputeLanguage::python, ComputeLanguage::r};
    const auto runtime = f.make();
    runtime->interrupt(ComputeLanguage::r);
    EXPECT_FALSE(runtime->hasKernel(ComputeLanguage::r)) << "interrupting a language that never ran makes nothing";

    ComputeKernel* r = runtime->kernel(ComputeLanguage::r);
    // Held here so that the transport can be silenced before the run starts and left waiting for
    // the reset.
    const auto nativeR = f.engines->natives[ComputeLanguage::r];
    nativeR->setResponder({});
    const auto waiting = r->run(u"1"_s, std::nullopt);
    runtime->resetLanguage(ComputeLanguage::r);
    // The events are read straight after the reset, so the waiting run must have failed before
    // resetLanguage() returned.
    EXPECT_EQ(
        waiting->events(), QList{ComputeEvent::failed(ComputeError::transport(u"Runtime configuration changed."_s))});
    EXPECT_FALSE(runtime->usesNativeTransport(ComputeLanguage::r));

    // R now resolves to the web transport, which Python does not use.
    f.engines->nativeAvailable = {ComputeLanguage::python};
    // Availability changed after the runtime was built, so this run shows that a reset language
    // chooses its transport afresh instead of keeping its first choice.
    EXPECT_EQ(RuntimeFixture::runToEnd(*runtime, u"r"_s, ComputeLanguage::r).stdoutText, u"r"_s);
    EXPECT_FALSE(runtime->usesNativeTransport(ComputeLanguage::r));
    EXPECT_TRUE(runtime->hasWebTransport());

    f.engines->web->setResponder({});
    // The kernel is asked for again because the earlier pointer was obtained before the reset. The
    // run stays open, as the responder was just cleared, so that shutdown has something to fail.
    const auto last = runtime->kernel(ComputeLanguage::r)->run(u"2"_s, std::nullopt);
    runtime->shutdown();
    EXPECT_EQ(last->events(), QList{ComputeEvent::failed(ComputeError::transport(u"Runtime shut down."_s))});
    EXPECT_FALSE(runtime->hasWebTransport());
    EXPECT_FALSE(runtime->hasKernel(ComputeLanguage::python));
}

TEST(ComputeRuntimeTest, NativeLaunchesCarryTheFigureContext)
{
    RuntimeFixture f;
    const auto runtime = f.make();
    // Holds an outdated context to be replaced and an unrelated variable.
    const QMap<QString, QString> prepared{{u"FENNIK_HOST_CONTEXT"_s, u"/old"_s}, {u"PATH"_s, u"/bin"_s}};
    // With no context to offer, even the outdated value stays as it was.
    EXPECT_EQ(runtime->nativeLaunchVariables(ComputeLanguage::python, prepared), prepared)
        << "left alone without a context";
    // Nor is the variable added when the prepared map lacks it.
    EXPECT_FALSE(runtime->nativeLaunchVariables(ComputeLanguage::python, {}).contains(u"FENNIK_HOST_CONTEXT"_s));
    // Set after the runtime was made, so the editor has to be asked for the path at each launch.
    f.editor->context = u"/ws/python/context-0123456789ab.json"_s;
    EXPECT_EQ(runtime->nativeLaunchVariables(ComputeLanguage::python, prepared).value(u"FENNIK_HOST_CONTEXT"_s),
        u"/ws/python/context-0123456789ab.json"_s);
    EXPECT_EQ(runtime->nativeLaunchEnvironment().pythonVersion, u"3.12"_s);
}

TEST(ComputeRuntimeTest, ProjectRequirementsGoToThePapersNativeEnvironment)
{
    const ComputeError noUv = ComputeError::unsupported(u"uv isn't available."_s);
    // managerSays is what the factory answers and expected is what the caller receives;
    // reachesManager tells whether the request gets as far as the factory.
    struct Row {
        const char* name;
        std::optional<QString> preference;
        bool allowed;
        bool saved;
        std::expected<void, ComputeError> managerSays;
        std::expected<void, ComputeError> expected;
        bool reachesManager;
    };
    // In the three refused rows the manager would report success, so the error can only come from
    // the runtime.
    const Row rows[] = {
        {"installed", std::nullopt, true, true, {}, {}, true},
        {"the manager's failure passes through", std::nullopt, true, true, std::unexpected(noUv), std::unexpected(noUv),
            true},
        {"code switched off", u"off"_s, true, true, {},
            std::unexpected(
                ComputeError::unsupported(u"Code execution is turned off — enable it in Settings → Compute."_s)),
            false},
        {"code not allowed", std::nullopt, false, true, {},
            std::unexpected(
                ComputeError::unsupported(u"This document's code hasn't been allowed to run on this computer."_s)),
            false},
        {"unsaved paper", std::nullopt, true, false, {},
            std::unexpected(ComputeError::unsupported(u"Only a saved paper has an environment to install into."_s)),
            false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RuntimeFixture f;
        if (row.preference)
            f.defaults.setString(computeRuntimePreferenceKey, *row.preference);
        f.editor->allowed = row.allowed;
        // Python could run natively in every row, so the missing native transport checked below is
        // not down to availability.
        f.engines->nativeAvailable = {ComputeLanguage::python};
        f.engines->projectInstallOutcome = row.managerSays;
        if (!row.saved)
            f.documentID.reset();
        const auto runtime = f.make();
        std::optional<std::expected<void, ComputeError>> outcome;
        runtime->installProjectRequirements(u"/home/ada/analysis"_s, [&](auto done) { outcome = done; });
        ASSERT_TRUE(outcome.has_value()) << "answered at once";
        EXPECT_EQ(*outcome, row.expected);
        // Asserted rather than expected, because the lines below index the first recorded install.
        ASSERT_EQ(f.engines->projectInstalls.size(), row.reachesManager ? 1 : 0);
        if (row.reachesManager) {
            EXPECT_EQ(f.engines->projectInstalls[0].folder, u"/home/ada/analysis"_s);
            // The id can be dereferenced because only saved papers reach the manager.
            EXPECT_EQ(f.engines->projectInstalls[0].documentID, *f.documentID);
            EXPECT_EQ(f.engines->projectInstalls[0].environment.pythonVersion, u"3.12"_s) << "the paper's pins";
        }
        EXPECT_FALSE(runtime->hasKernel(ComputeLanguage::python)) << "no engine is needed for it";
        EXPECT_TRUE(f.engines->natives.isEmpty());
        EXPECT_FALSE(runtime->hasWebTransport());
    }
}

/*
 * Plays the offer to run a paper on a project's own Python environment, or to install its declared
 * dependencies, against a host and an editor that answer from a script. Each test sets the host's
 * answers, calls offer() with a made-up project and reads back the questions, probes, trust
 * requests and stored choices. The host calls back before its methods return, so an offer is over
 * when offer() returns and no event loop is needed. Choices are kept in a preferences file in a
 * temporary folder, where a second offer() for the same paper finds them.
 */
#include "codecells/ProjectEnvironmentOffer.h"
#include "PackageManagerTesting.h"
#include "codecells/ProjectEnvironmentOfferHost.h"

#include "platform/Json.h"
#include "platform/PreferencesStore.h"
#include "runtime/PaperRuntimeChoices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::testing;
using namespace Qt::StringLiterals;

namespace {

// Answers from public fields and records what it was asked. The defaults agree to everything, so a
// test changes just the answer it is about.
class ScriptedOfferHost final : public ProjectEnvironmentOfferHost {
public:
    bool runsPythonNatively() const override { return native; }
    std::optional<QString> pinnedPythonVersion() const override { return pinned; }
    // Writes the field that pinnedPythonVersion() reads, so a pin made while adopting is in force
    // for later offers.
    void pinPythonVersion(const QString& majorMinor) override { pinned = majorMinor; }
    void defaultPythonVersion(QObject*, std::function<void(std::optional<QString>)> done) override
    {
        done(defaultVersion);
    }
    // No interpreter is started: the path is noted and the scripted version handed on. That is why
    // the projects can name paths that do not exist.
    void probePython(const QString& interpreter, QObject*, std::function<void(std::optional<QString>)> done) override
    {
        probed.append(interpreter);
        done(interpreterVersion);
    }
    void requestCodeTrust(QObject*, std::function<void(bool)> answer) override
    {
        ++trustQuestions;
        answer(trusted);
    }
    // The last two texts are ignored. The others are joined with a bar, so one comparison covers
    // both.
    bool confirm(const QString& message, const QString& informativeText, const QString&, const QString&) override
    {
        // Nothing of the project has run by the time the user is asked.
        probedBeforeAnswer = probedBeforeAnswer || !probed.isEmpty();
        asked.append(message + u'|' + informativeText);
        return accept;
    }
    // Shares the list with confirm(), so asked.size() counts notices as well as questions.
    void inform(const QString& message, const QString& informativeText) override
    {
        asked.append(message + u'|' + informativeText);
    }

    bool native = true;
    std::optional<QString> pinned;
    std::optional<QString> defaultVersion = u"3.12.4"_s;
    // Empty stands for an interpreter that does not answer.
    std::optional<QString> interpreterVersion = u"3.11.9"_s;
    bool trusted = true;
    bool accept = true;
    int trustQuestions = 0;
    // Stays true once set. A second question after a rightful probe would set it too, so check it
    // after the first one.
    bool probedBeforeAnswer = false;
    QStringList probed;
    QStringList asked;
};

// A negative dependency count means no manifest at all, and requiresPython is then dropped; 0
// means a manifest that declares nothing. The root is /work/ plus the name.
PythonProject project(const QString& name, std::optional<QString> interpreter, int dependencies,
    std::optional<QString> requiresPython = std::nullopt)
{
    PythonProject made;
    made.root = u"/work/"_s + name;
    made.name = name;
    made.interpreter = std::move(interpreter);
    if (dependencies >= 0)
        made.manifest = PythonProjectManifest{name, std::move(requiresPython), dependencies};
    return made;
}

class ProjectEnvironmentOfferTest : public ::testing::Test {
protected:
    // The interpreter path stored for this paper's Python, or an empty string when there is none.
    // The cast is there because PaperRuntimeChoices takes a mutable store; this method just reads.
    QString path() const
    {
        return PaperRuntimeChoices(const_cast<PreferencesStore&>(preferences))
            .externalEnvironmentPath(ComputeLanguage::python, json::uuidString(paper))
            .value_or(QString());
    }
    // A refusal is looked up by project root and paper together, not by the project alone.
    bool declined(const PythonProject& project) const
    {
        return PaperRuntimeChoices(const_cast<PreferencesStore&>(preferences))
            .isProjectOfferDeclined(project.root, json::uuidString(paper));
    }

    QTemporaryDir folder;
    PreferencesStore preferences{folder.path() + u"/prefs.ini"_s};
    ScriptedEditor editor;
    ScriptedOfferHost host;
    QUuid paper = QUuid::createUuid();
    // Declared last because it is built from the members above it: members are constructed in the
    // order of declaration and destroyed in reverse.
    ProjectEnvironmentOffer offer{paper, host, editor, preferences};
};

TEST_F(ProjectEnvironmentOfferTest, EvaluatesWhatAProjectOffers)
{
    struct Case {
        const char* name;
        std::optional<PythonProject> project;
        std::optional<QString> version;
        ProjectEnvironmentOffer::Kind kind;
    };
    // The last two rows differ in the known version alone. 3.12.4 fails >=3.13 and blocks the
    // install, while an unknown version does not block it. The second row has no dependencies and
    // is still adopted, so an interpreter of its own is enough.
    const QList<Case> cases{
        {"no project", std::nullopt, u"3.12.4"_s, ProjectEnvironmentOffer::Kind::none},
        {"own interpreter", project(u"a"_s, u"/work/a/.venv/bin/python3"_s, 0), u"3.12.4"_s,
            ProjectEnvironmentOffer::Kind::adopt},
        {"no manifest", project(u"b"_s, std::nullopt, -1), u"3.12.4"_s, ProjectEnvironmentOffer::Kind::none},
        {"no dependency", project(u"c"_s, std::nullopt, 0), u"3.12.4"_s, ProjectEnvironmentOffer::Kind::none},
        {"allowed version", project(u"d"_s, std::nullopt, 2, u">=3.10"_s), u"3.12.4"_s,
            ProjectEnvironmentOffer::Kind::importRequirements},
        {"excluded version", project(u"e"_s, std::nullopt, 2, u">=3.13"_s), u"3.12.4"_s,
            ProjectEnvironmentOffer::Kind::versionBlocked},
        {"unknown version", project(u"f"_s, std::nullopt, 2, u">=3.13"_s), std::nullopt,
            ProjectEnvironmentOffer::Kind::importRequirements},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ProjectEnvironmentOffer::evaluate(row.project, row.version), row.kind);
    }
}

TEST_F(ProjectEnvironmentOfferTest, AnAcceptedEnvironmentIsProbedOnlyOnceTrustedThenAdopted)
{
    const PythonProject alpha = project(u"alpha"_s, u"/work/alpha/.venv/bin/python3"_s, 3);
    // With every answer a yes, this one call goes through the question, the trust request, the
    // probe and the adoption.
    offer.offer(alpha, ComputeLanguage::python);
    ASSERT_EQ(host.asked.size(), 1);
    // The environment is named relative to the project: /work/alpha/.venv/bin/python3 under the
    // root /work/alpha becomes .venv. Just the start is compared, as more text may follow.
    EXPECT_TRUE(host.asked[0].startsWith(u"alpha is a project with its own environment|Run this document on "
                                         "alpha’s environment (.venv)?"_s));
    EXPECT_FALSE(host.probedBeforeAnswer);
    EXPECT_EQ(host.trustQuestions, 1);
    EXPECT_EQ(host.probed, QStringList{*alpha.interpreter});
    EXPECT_EQ(path(), *alpha.interpreter);
    // The pin comes from the probed interpreter, shortened from 3.11.9 to 3.11, and not from the
    // default 3.12.4.
    EXPECT_EQ(host.pinned, u"3.11"_s);
    EXPECT_EQ(editor.runtimeChanges, QList<ComputeLanguage>{ComputeLanguage::python});
    ASSERT_EQ(editor.requests.size(), 1);
    EXPECT_TRUE(editor.requests[0].force);
    EXPECT_EQ(editor.requests[0].languageRaw, u"python"_s);

    // Adopted: nothing is offered again.
    offer.offer(alpha, ComputeLanguage::python);
    EXPECT_EQ(host.asked.size(), 1);
}

TEST_F(ProjectEnvironmentOfferTest, AnUntrustedPaperNeverRunsTheProjectsInterpreter)
{
    host.trusted = false;
    const PythonProject alpha = project(u"alpha"_s, u"/work/alpha/.venv/bin/python3"_s, 0);
    offer.offer(alpha, ComputeLanguage::python);
    EXPECT_EQ(host.trustQuestions, 1);
    // The user accepted the offer, yet without trust the flow ends ahead of the probe.
    EXPECT_TRUE(host.probed.isEmpty());
    EXPECT_TRUE(path().isEmpty());
    EXPECT_TRUE(editor.runtimeChanges.isEmpty());

    // A trusted paper whose project interpreter does not answer adopts nothing.
    host.trusted = true;
    host.interpreterVersion.reset();
    offer.offer(alpha, ComputeLanguage::python);
    // Reaching the probe here also shows that the refused trust above was not stored as a declined
    // offer: the same project was offered again.
    EXPECT_EQ(host.probed.size(), 1);
    EXPECT_TRUE(path().isEmpty());
    EXPECT_FALSE(host.pinned.has_value());
}

TEST_F(ProjectEnvironmentOfferTest, ADeclinedOfferIsNotMadeAgain)
{
    host.accept = false;
    const PythonProject alpha = project(u"alpha"_s, u"/elsewhere/env/bin/python3"_s, 0);
    offer.offer(alpha, ComputeLanguage::python);
    ASSERT_EQ(host.asked.size(), 1);
    // An environment outside the project is named by its full path.
    EXPECT_TRUE(host.asked[0].contains(u"(/elsewhere/env)"_s));
    // A refusal ends the offer at the question, so neither trust nor a probe is asked for.
    EXPECT_TRUE(host.probed.isEmpty());
    EXPECT_EQ(host.trustQuestions, 0);
    EXPECT_TRUE(declined(alpha));
    offer.offer(alpha, ComputeLanguage::python);
    EXPECT_EQ(host.asked.size(), 1);
}

TEST_F(ProjectEnvironmentOfferTest, OffersToInstallDeclaredDependenciesOrExplainsAVersionMismatch)
{
    const PythonProject beta = project(u"beta"_s, std::nullopt, 1, u">=3.10"_s);
    offer.offer(beta, ComputeLanguage::python);
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_EQ(host.asked[0],
        u"beta has no environment yet|Install its 1 declared dependency into this document’s "
        "environment? The project itself isn’t modified."_s);
    ASSERT_EQ(editor.projectInstalls.size(), 1);
    EXPECT_EQ(editor.projectInstalls[0], beta);
    // An accepted install is handed to the editor and leaves no refusal behind.
    EXPECT_FALSE(declined(beta));

    // The pin outweighs the default version: 3.12.4 would satisfy >=3.11, but 3.9 does not.
    host.pinned = u"3.9"_s;
    const PythonProject gamma = project(u"gamma"_s, std::nullopt, 2, u">=3.11"_s);
    offer.offer(gamma, ComputeLanguage::python);
    ASSERT_EQ(host.asked.size(), 2);
    EXPECT_EQ(host.asked[1],
        u"gamma needs a different Python|It requires Python >=3.11; this document runs 3.9. Pin "
        "the document’s Python in the package drawer first, then install gamma’s dependencies "
        "from there."_s);
    // Recorded although accept is still true: showing the mismatch counts as a declined offer, so
    // it is not shown for this project again.
    EXPECT_TRUE(declined(gamma));
}

TEST_F(ProjectEnvironmentOfferTest, OffersNothingWhenPythonDoesNotRunHereOrTheLanguageIsAnother)
{
    const PythonProject alpha = project(u"alpha"_s, u"/work/alpha/.venv/bin/python3"_s, 2);
    offer.offer(alpha, ComputeLanguage::r);
    offer.offer(alpha, ComputeLanguage::latex);
    host.native = false;
    offer.offer(alpha, ComputeLanguage::python);
    // Switched back on so that the stored path below is the one thing left to hold the last offer
    // back.
    host.native = true;
    PaperRuntimeChoices(preferences)
        .setExternalEnvironmentPath(u"/opt/venv/bin/python3"_s, ComputeLanguage::python, json::uuidString(paper));
    // The stored environment is not alpha's own. Having chosen any external environment is enough
    // to silence the offer.
    offer.offer(alpha, ComputeLanguage::python);
    EXPECT_TRUE(host.asked.isEmpty());
}

} // namespace

#include "runtime/ManagedRuntimeInstaller.h"

#include "runtime/RuntimeCompatibilityCache.h"
#include "runtime/tests/RuntimeFixtures.h"
#include "testing/Waiting.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;
using namespace std::chrono_literals;

namespace {

// "ready|version|path", "invalid|message|path" or "unavailable|message|".
QString describe(const RuntimeConnectionStatus& status)
{
    if (const auto* ready = std::get_if<RuntimeConnectionStatus::Ready>(&status.value))
        return u"ready|"_s + ready->version + u'|' + ready->path;
    if (const auto* invalid = std::get_if<RuntimeConnectionStatus::Invalid>(&status.value))
        return u"invalid|"_s + invalid->message + u'|' + invalid->path;
    if (const auto* unavailable = std::get_if<RuntimeConnectionStatus::Unavailable>(&status.value))
        return u"unavailable|"_s + unavailable->message + u'|';
    // What is left is Checking, which carries no text; the two empty fields keep the three-part
    // shape.
    return u"checking||"_s;
}

const QByteArray hangs = "#!/bin/sh\nexec sleep 30\n";
// Neither Python nor R can parse this, so both tables share it.
const char* const unparseable = "def (:\n  this is not code\n";

// The members are public because the row functions and the free helpers below work on the fixture
// from outside. SetUp runs once for the test and again for each row that is not skipped.
class RuntimeConnectionProbeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // A verdict recorded for an earlier case would otherwise still be there for this one.
        RuntimeCompatibilityCache::shared().clear();
        m_resolution = isolatedResolution(m_folder.path());
        m_resolution.resourceFolder = path(u"share"_s);
        // These paths are only places to look. Nothing exists there until a row writes it, which
        // is how a row leaves a program out.
        m_resolution.systemPythonCandidates = {path(u"bin/python3"_s)};
        m_resolution.uvCandidates = {path(u"bin/uv"_s)};
        m_resolution.rscriptCandidates = {path(u"bin/Rscript"_s)};
    }
    void TearDown() override { RuntimeCompatibilityCache::shared().clear(); }

    QString path(const QString& relative) const { return m_folder.path() + u'/' + relative; }
    QString pythonWorker() const { return path(u"share/workers/lumivarka_worker.py"_s); }
    QString rWorker() const { return path(u"share/workers/lumivarka_worker.R"_s); }
    // Copies the app's own worker scripts into the resource folder, for the rows that load them
    // with a real interpreter.
    void useRealWorkers()
    {
        writeFile(pythonWorker(), fileBytes(QStringLiteral(LUMIVARKA_WORKER_SOURCES "/lumivarka_worker.py")));
        writeFile(rWorker(), fileBytes(QStringLiteral(LUMIVARKA_WORKER_SOURCES "/lumivarka_worker.R")));
    }

    QTemporaryDir m_folder;
    RuntimeResolution m_resolution;
};

// One machine and what each probe makes of it. The patterns are regular
// expressions in which {python}, {uv} and {rscript} stand for the programs'
// paths; a row whose `needs` program is missing is skipped.
struct ProbeRow {
    const char* name;
    // Runs after SetUp, so it may replace the candidates that SetUp chose.
    std::function<void(RuntimeConnectionProbeTest&)> arrange;
    QString shown;
    QString recorded; // empty: what is shown
    // A full path. Naming a program here also gives the row the longer time limit.
    QString needs = {};
};

// The text of a stand-in program that prints `output` and exits `status`.
QByteArray prints(const QString& output, int status = 0)
{
    // The output lands between single quotes in the shell script, so it must hold no single quote
    // itself, nor a %1 or %2 that the second arg would fill. With status 42 the last line reads
    // "exit 42".
    return u"#!/bin/sh\nprintf '%s\\n' '%1'\nexit %2\n"_s.arg(output).arg(status).toUtf8();
}
// With nothing printed, the probe has no text to quote and must fall back on its own message.
const QByteArray silentFailure = "#!/bin/sh\nexit 1\n";

// A Python worker script with these stand-ins for python3 and uv.
std::function<void(RuntimeConnectionProbeTest&)> pythonStandIns(const QByteArray& python, const QByteArray& uv)
{
    // Captures copies, because the function is kept in a table and runs long after the arguments
    // are gone.
    return [=](RuntimeConnectionProbeTest& t) {
        writeFile(t.pythonWorker(), "pass\n");
        writeFile(t.path(u"bin/python3"_s), python, true);
        // An empty text means no uv at all, which is a different case from a uv that fails.
        if (!uv.isEmpty())
            writeFile(t.path(u"bin/uv"_s), uv, true);
    };
}

// An R worker script with this stand-in for Rscript.
std::function<void(RuntimeConnectionProbeTest&)> rStandIn(const QByteArray& rscript)
{
    // The script text is copied here too, since the table outlives the call.
    return [=](RuntimeConnectionProbeTest& t) {
        writeFile(t.rWorker(), "1\n");
        writeFile(t.path(u"bin/Rscript"_s), rscript, true);
    };
}

// Built at program start from the constants and helpers above. Those are initialised in the order
// they are written, so this table has to stay below them.
const QList<ProbeRow> pythonRows{
    {"no interpreter", [](RuntimeConnectionProbeTest& t) { writeFile(t.pythonWorker(), "pass\n"); },
        u"unavailable\\|Choose Python or install the Lumivarka-managed runtime\\.\\|"_s, {}},
    {"no worker script", [](RuntimeConnectionProbeTest& t) { writeScript(t.path(u"bin/python3"_s), u"3.12.7"_s); },
        u"unavailable\\|Choose Python or install the Lumivarka-managed runtime\\.\\|"_s, {}},
    {"an interpreter that fails silently", pythonStandIns(silentFailure, prints(u"uv 0.11.27"_s)),
        u"invalid\\|Python cannot load the Lumivarka worker\\.\\|{python}"_s, {}},
    {"an interpreter that never answers", pythonStandIns(hangs, prints(u"uv 0.11.27"_s)),
        u"invalid\\|.*timed out.*\\|{python}"_s, {}},
    {"a worker script the interpreter cannot parse",
        [](RuntimeConnectionProbeTest& t) {
            writeFile(t.pythonWorker(), unparseable);
            writeScript(t.path(u"bin/uv"_s), u"uv 0.11.27"_s);
            t.m_resolution.systemPythonCandidates = {u"/usr/bin/python3"_s};
        },
        u"invalid\\|(?s).*SyntaxError.*\\|/usr/bin/python3"_s, {}, u"/usr/bin/python3"_s},
    {"no uv: shown as missing, yet the interpreter counts as working", pythonStandIns(prints(u"3.12.7"_s), {}),
        u"invalid\\|Python works, but uv is missing\\.\\|{python}"_s, u"ready\\|Python 3\\.12\\.7\\|{python}"_s},
    {"a uv that fails names uv", pythonStandIns(prints(u"3.12.7"_s), prints(u"error: broken"_s, 2)),
        u"invalid\\|uv could not start\\.\\|{uv}"_s, {}},
    {"a uv that never answers", pythonStandIns(prints(u"3.12.7"_s), hangs), u"invalid\\|uv could not start\\.\\|{uv}"_s,
        {}},
    {"both run", pythonStandIns(prints(u"3.12.7"_s), prints(u"uv 0.11.27"_s)),
        u"ready\\|Python 3\\.12\\.7\\|{python}"_s, {}},
    {"the machine's python3 loads the app's worker",
        [](RuntimeConnectionProbeTest& t) {
            t.useRealWorkers();
            writeScript(t.path(u"bin/uv"_s), u"uv 0.11.27"_s);
            t.m_resolution.systemPythonCandidates = {u"/usr/bin/python3"_s};
        },
        u"ready\\|Python 3\\.[0-9]+\\.[0-9]+\\|/usr/bin/python3"_s, {}, u"/usr/bin/python3"_s},
};

// No row sets recorded, because probeR gives a single status. The exit status steers the message:
// 42 means jsonlite is missing and the printed text is ignored, while 1 shows the printed text if
// there is some.
const QList<ProbeRow> rRows{
    {"no Rscript", [](RuntimeConnectionProbeTest& t) { writeFile(t.rWorker(), "1\n"); },
        u"unavailable\\|Choose an installed Rscript; Lumivarka will otherwise use WebR\\.\\|"_s},
    {"no worker script", [](RuntimeConnectionProbeTest& t) { writeScript(t.path(u"bin/Rscript"_s), u"R"_s); },
        u"unavailable\\|Choose an installed Rscript; Lumivarka will otherwise use WebR\\.\\|"_s},
    {"no jsonlite, whatever else it printed", rStandIn(prints(u"Loading required namespace: jsonlite"_s, 42)),
        u"invalid\\|R needs the jsonlite package for the Lumivarka connection\\.\\|{rscript}"_s},
    {"a failure that says why", rStandIn(prints(u"Error: cannot open file"_s, 1)),
        u"invalid\\|Error: cannot open file\\|{rscript}"_s},
    {"a silent failure", rStandIn(silentFailure), u"invalid\\|R cannot load the Lumivarka worker\\.\\|{rscript}"_s},
    {"an Rscript that never answers", rStandIn(hangs), u"invalid\\|.*timed out.*\\|{rscript}"_s},
    {"a working R", rStandIn(prints(u"R version 4.4.1 (2024-06-14)"_s)),
        u"ready\\|R version 4\\.4\\.1 \\(2024-06-14\\)\\|{rscript}"_s},
    {"a worker script R cannot parse",
        [](RuntimeConnectionProbeTest& t) {
            // As in the Python table, a real interpreter is needed to trip over the script. Its
            // complaint may span lines, hence the (?s) in the pattern.
            writeFile(t.rWorker(), unparseable);
            t.m_resolution.rscriptCandidates = {u"/usr/bin/Rscript"_s};
        },
        u"invalid\\|(?s).*unexpected.*\\|/usr/bin/Rscript"_s, {}, u"/usr/bin/Rscript"_s},
    {"the machine's Rscript loads the app's worker",
        [](RuntimeConnectionProbeTest& t) {
            t.useRealWorkers();
            t.m_resolution.rscriptCandidates = {u"/usr/bin/Rscript"_s};
        },
        u"ready\\|R version 4\\..*\\|/usr/bin/Rscript"_s, {}, u"/usr/bin/Rscript"_s},
};

void expectMatches(const QString& pattern, const QString& described, const RuntimeConnectionProbeTest& test)
{
    // The patterns are written before any folder exists, so the paths are filled in here. They are
    // escaped because a dot or plus in a folder name would otherwise act as part of the
    // expression.
    QString expanded = pattern;
    // The placeholders differ from the file names: {python} stands for bin/python3 and {rscript}
    // for bin/Rscript.
    for (const QString& name : {u"python3"_s, u"uv"_s, u"Rscript"_s})
        expanded.replace(u'{' + (name == u"python3" ? u"python"_s : name.toLower()) + u'}',
            QRegularExpression::escape(test.path(u"bin/"_s + name)));
    EXPECT_TRUE(QRegularExpression(u'^' + expanded + u'$').match(described).hasMatch())
        << described.toStdString() << "\n  does not match " << expanded.toStdString();
}

// A second is plenty for a stand-in script; the machine's interpreters get
// the app's own limit.
std::chrono::milliseconds limitFor(const ProbeRow& row)
{
    return row.needs.isEmpty() ? 1s : 30s;
}

// Sets up the row's machine in a fresh folder; false when this machine lacks
// the program the row needs.
bool arrange(RuntimeConnectionProbeTest& test, const ProbeRow& row)
{
    // Checked before anything is touched, so a skipped row leaves the folder as it was.
    if (!row.needs.isEmpty() && !QFileInfo::exists(row.needs))
        return false;
    // This removes the folder itself as well; SetUp brings it back when isolatedResolution makes
    // the tmp folder inside it.
    QDir(test.m_folder.path()).removeRecursively();
    test.SetUp();
    // Must follow SetUp, which rebuilds m_resolution and would undo the candidates a row has set.
    row.arrange(test);
    return true;
}

TEST_F(RuntimeConnectionProbeTest, PythonOutcomes)
{
    for (const ProbeRow& row : pythonRows) {
        SCOPED_TRACE(row.name);
        if (!arrange(*this, row))
            continue;
        // The probe gives two verdicts, one to show and one to record. They differ in the row
        // without uv, where the user sees a problem but Python still counts as working.
        const auto [shown, recorded] = ManagedRuntimeInstaller::probePython(m_resolution, limitFor(row));
        expectMatches(row.shown, describe(shown), *this);
        expectMatches(row.recorded.isEmpty() ? row.shown : row.recorded, describe(recorded), *this);
    }
}

TEST_F(RuntimeConnectionProbeTest, ROutcomes)
{
    for (const ProbeRow& row : rRows) {
        SCOPED_TRACE(row.name);
        if (!arrange(*this, row))
            continue;
        expectMatches(row.shown, describe(ManagedRuntimeInstaller::probeR(m_resolution, limitFor(row))), *this);
    }
}

// The open papers hear of a probe only when it changes whether the language
// runs natively; the newest of two refreshes is the one shown.
TEST_F(RuntimeConnectionProbeTest, RefreshAnnouncesOnlyAFlippedAvailability)
{
    writeFile(pythonWorker(), "pass\n");
    // The reason goes to standard error, and the status is expected to carry it without the line's
    // end.
    writeFile(path(u"bin/python3"_s), "#!/bin/sh\necho 'worker broken' >&2\nexit 1\n", true);
    writeScript(path(u"bin/uv"_s), u"uv 0.11.27"_s);
    ManagedRuntimeInstaller installer(m_resolution, {});
    QStringList announced;
    QObject::connect(&installer, &ManagedRuntimeInstaller::runtimeConfigurationChanged,
        [&](const QString& language) { announced << language; });
    // Waits until neither language is still Checking, so the checks that follow see finished
    // verdicts for both.
    const auto settled = [&] {
        return lumivarka::testing::spinUntil([&] {
            return !std::holds_alternative<RuntimeConnectionStatus::Checking>(installer.pythonConnection().value)
                && !std::holds_alternative<RuntimeConnectionStatus::Checking>(installer.rConnection().value);
        });
    };

    // The second call comes before the first has been waited for, and together they must announce
    // Python once. R has neither a program nor a worker script, so its availability stays false
    // and it is never announced.
    installer.refreshConnections();
    installer.refreshConnections();
    ASSERT_TRUE(settled());
    EXPECT_EQ(installer.pythonConnection(),
        (RuntimeConnectionStatus{RuntimeConnectionStatus::Invalid{u"worker broken"_s, path(u"bin/python3"_s)}}));
    EXPECT_EQ(announced, QStringList{u"python"_s}) << "Python stopped counting as available";

    installer.refreshConnections();
    ASSERT_TRUE(settled());
    EXPECT_EQ(announced, QStringList{u"python"_s}) << "the same verdict again changes nothing";

    // Same path, new program: the earlier failure must not stick. Availability flips back, which
    // adds the second announcement.
    writeScript(path(u"bin/python3"_s), u"3.12.7"_s);
    installer.refreshConnections();
    ASSERT_TRUE(settled());
    EXPECT_EQ(installer.pythonConnection(),
        (RuntimeConnectionStatus{RuntimeConnectionStatus::Ready{u"Python 3.12.7"_s, path(u"bin/python3"_s)}}));
    EXPECT_EQ(announced, (QStringList{u"python"_s, u"python"_s}));
}

} // namespace

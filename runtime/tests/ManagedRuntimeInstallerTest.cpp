/*
 * Runs the real installer against a local HTTP server that plays the release feed, the Python
 * download and the uv download, with shell scripts standing in for both tools. The fixture serves
 * a complete good release; a test changes one answer or one file and then looks at the final phase
 * and at what lies in the runtime folder. The refusal cases share one body, which demands that the
 * earlier runtime survive untouched. The last two tests skip the server and hand a staged folder
 * straight to the swap.
 */
#include "runtime/ManagedRuntimeInstaller.h"

#include "runtime/ManagedRuntimeArchive.h"
#include "runtime/tests/RuntimeFixtures.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;
using namespace std::chrono_literals;

namespace {

const QString tag = u"20260101"_s;
// Carries the same tag as above, because the asset pattern matches names with the release's own
// tag.
const QString assetName = u"cpython-3.12.9+20260101-x86_64-unknown-linux-gnu-install_only.tar.gz"_s;

// Serves a good release and offers helpers to lay down an older runtime and to check that it is
// unchanged.
class ManagedRuntimeInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_resolution = isolatedResolution(m_folder.path());
        m_root = *m_resolution.managedRuntimeRoot();
        // The interpreter sits under python/ in its archive, uv under a folder named for the
        // platform; installed, they become python/ and uv side by side in the root. Mode 0755
        // matters, since the installed tools are run as programs.
        makeArchive(
            archive(u"python"_s), {{u"python/bin/python3"_s, u"file"_s, pythonScript(u"Python 3.12.9"_s), 0755}});
        makeArchive(
            archive(u"uv"_s), {{u"uv-x86_64-unknown-linux-gnu/uv"_s, u"file"_s, pythonScript(u"uv 0.11.27"_s), 0755}});
        // Comes after makeArchive(), as the digest is taken from the finished file.
        serveRelease(sha256Of(archive(u"python"_s)));
        m_server.route(u"/python.tar.gz"_s, {200, fileBytes(archive(u"python"_s))});
        m_server.route(u"/uv.tar.gz"_s, {200, fileBytes(archive(u"uv"_s))});
        m_server.route(u"/uv.tar.gz.sha256"_s, {200, (sha256Of(archive(u"uv"_s)) + u"  uv.tar.gz\n"_s).toUtf8()});
    }

    // The script ignores its arguments, prints one line and exits with 0, so it serves for uv as
    // well as for Python.
    static QString pythonScript(const QString& version) { return u"#!/bin/sh\necho '%1'\n"_s.arg(version); }
    QString archive(const QString& name) const { return m_folder.path() + u"/"_s + name + u".tar.gz"_s; }

    // May be called again to publish another digest: the refusal cases do so after SetUp() and
    // count on the later route replacing the earlier one.
    void serveRelease(const QString& pythonDigest)
    {
        m_server.route(u"/latest-release.json"_s, {200, QJsonDocument(QJsonObject{{u"tag"_s, tag}}).toJson()});
        const QJsonArray assets{
            QJsonObject{{u"name"_s, assetName}, {u"browser_download_url"_s, m_server.url(u"/python.tar.gz"_s)},
                {u"digest"_s, u"sha256:"_s + pythonDigest}},
        };
        m_server.route(u"/releases/tags/"_s + tag, {200, QJsonDocument(QJsonObject{{u"assets"_s, assets}}).toJson()});
    }

    // Python's address is absent because it comes from the release's asset list. `releaseByTag` is
    // a prefix that the tag is appended to, and uv's checksum is served at the archive's address
    // plus ".sha256". The short limits let a stalled download fail within seconds.
    ManagedRuntimeEndpoints endpoints() const
    {
        ManagedRuntimeEndpoints endpoints;
        endpoints.latestRelease = QUrl(m_server.url(u"/latest-release.json"_s));
        endpoints.releaseByTag = m_server.url(u"/releases/tags/"_s);
        endpoints.uvArchive = QUrl(m_server.url(u"/uv.tar.gz"_s));
        endpoints.limits.idleTimeout = 1500ms;
        endpoints.limits.requestTimeout = 1500ms;
        return endpoints;
    }

    // Runs one operation to its end and keeps every phase it showed.
    QList<ManagedRuntimePhase> run(ManagedRuntimeInstaller& installer, void (ManagedRuntimeInstaller::*operation)())
    {
        QList<ManagedRuntimePhase> phases;
        // Connected before the operation starts, or the first phases would be missed.
        QObject::connect(&installer, &ManagedRuntimeInstaller::phaseChanged, [&] { phases << installer.phase(); });
        (installer.*operation)();
        // Waits for whatever phase ends the work, success or failure; judging it is left to the
        // caller.
        EXPECT_TRUE(lumivarka::testing::spinUntil([&] { return !installer.phase().isBusy(); }));
        return phases;
    }

    // Version 3.12.1 differs from the served 3.12.9, so a test can tell which runtime it finds.
    // The 42 bytes are made up and reach the phase as written.
    void installOldRuntime()
    {
        writeScript(m_root + u"/python/bin/python3"_s, u"Python 3.12.1"_s);
        writeScript(m_root + u"/uv"_s, u"uv 0.9"_s);
        writeFile(m_root + u"/.lumivarka-runtime.json"_s, R"({"version":"Python 3.12.1","bytes":42})");
    }

    void expectOldRuntimeIntact()
    {
        // Spells out the text writeScript() produces for this version; a change to that helper has
        // to be repeated here.
        EXPECT_EQ(fileBytes(m_root + u"/python/bin/python3"_s), "#!/bin/sh\nprintf '%s\\n' 'Python 3.12.1'\nexit 0\n");
        EXPECT_TRUE(QFileInfo::exists(m_root + u"/uv"_s));
        // Hidden entries are listed because the marker and the swap's backups begin with a dot.
        // The comparison relies on QDir sorting by name by default.
        EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{u".lumivarka-runtime.json"_s, u"python"_s, u"uv"_s}));
        EXPECT_EQ(QDir(m_resolution.temporaryFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{})
            << "staging folders and archives are removed";
    }

    QTemporaryDir m_folder;
    RuntimeResolution m_resolution;
    QString m_root;
    FixtureHttpServer m_server;
};

TEST_F(ManagedRuntimeInstallerTest, GoodArchivesInstallVerifyAndReportProgress)
{
    // With an older runtime in place the install has to swap, so the later listing also proves
    // that the backup was removed.
    installOldRuntime();
    ManagedRuntimeInstaller installer(m_resolution, endpoints());
    const auto phases = run(installer, &ManagedRuntimeInstaller::install);

    // Kept in a local variable because `installed` points into it.
    const ManagedRuntimePhase phase = installer.phase();
    const auto* installed = std::get_if<ManagedRuntimePhase::Installed>(&phase.value);
    ASSERT_TRUE(installed) << "phase index " << phase.value.index();
    EXPECT_EQ(installed->version, u"Python 3.12.9"_s);
    EXPECT_GT(installed->bytes, 0);
    EXPECT_EQ(fileBytes(m_root + u"/python/bin/python3"_s), pythonScript(u"Python 3.12.9"_s).toUtf8());
    EXPECT_TRUE(isExecutableFile(m_root + u"/uv"_s));
    // The marker is what a later refreshPhase() reads, so it must agree with the phase just shown.
    const QJsonObject marker = QJsonDocument::fromJson(fileBytes(m_root + u"/.lumivarka-runtime.json"_s)).object();
    EXPECT_EQ(marker.value(u"version"_s).toString(), u"Python 3.12.9"_s);
    EXPECT_EQ(marker.value(u"bytes"_s).toInteger(), installed->bytes);
    EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{u".lumivarka-runtime.json"_s, u"python"_s, u"uv"_s}))
        << "no backup is left behind";
    EXPECT_TRUE(QDir(m_resolution.temporaryFolder).isEmpty());

    QStringList labels;
    double last = 0;
    for (const ManagedRuntimePhase& shown : phases)
        if (const auto* installing = std::get_if<ManagedRuntimePhase::Installing>(&shown.value)) {
            // The fraction may stand still but not fall, even when one step gives way to the next.
            EXPECT_GE(installing->fraction, last) << installing->label.toStdString();
            last = installing->fraction;
            // Repeats of the current label are dropped: a download reporting at several fractions
            // counts once, while a step shown again after another would appear twice and fail the
            // comparison.
            if (labels.isEmpty() || labels.last() != installing->label)
                labels << installing->label;
        }
    EXPECT_EQ(labels,
        (QStringList{u"Resolving latest release…"_s, u"Downloading Python and uv…"_s, u"Verifying…"_s, u"Extracting…"_s,
            u"Installing…"_s}));
}

// `arrange` spoils one thing after SetUp() has made everything good. It takes the base fixture
// because the derived one is declared below and needs this type as its parameter.
struct RefusedInstall {
    const char* name;
    std::function<void(ManagedRuntimeInstallerTest&, FixtureHttpServer&)> arrange;
    QString message; // empty: any message
};

// The using-declarations make protected helpers public, so that the lambdas in the case list can
// call them. Their static_cast holds because TEST_P creates objects derived from this class.
class ManagedRuntimeRefusalTest : public ManagedRuntimeInstallerTest,
                                  public ::testing::WithParamInterface<RefusedInstall> {
public:
    using ManagedRuntimeInstallerTest::archive;
    using ManagedRuntimeInstallerTest::pythonScript;
    using ManagedRuntimeInstallerTest::serveRelease;
};

TEST_P(ManagedRuntimeRefusalTest, LeavesThePreviousRuntimeIntact)
{
    installOldRuntime();
    // Runs before the installer exists, so the altered routes are in force from its first request.
    GetParam().arrange(*this, m_server);
    ManagedRuntimeInstaller installer(m_resolution, endpoints());
    run(installer, &ManagedRuntimeInstaller::install);

    const ManagedRuntimePhase phase = installer.phase();
    const auto* failed = std::get_if<ManagedRuntimePhase::Failed>(&phase.value);
    ASSERT_TRUE(failed) << "phase index " << phase.value.index();
    if (!GetParam().message.isEmpty()) {
        EXPECT_EQ(failed->message, GetParam().message);
    }
    EXPECT_FALSE(failed->message.isEmpty());
    expectOldRuntimeIntact();
    EXPECT_FALSE(QFileInfo::exists(m_folder.path() + u"/escaped"_s));
}

INSTANTIATE_TEST_SUITE_P(Installs, ManagedRuntimeRefusalTest,
    ::testing::Values(
        RefusedInstall{"WrongChecksum",
            [](ManagedRuntimeInstallerTest& test, FixtureHttpServer&) {
                // The archive stays good and only the published digest is wrong, which pins the
                // refusal on the comparison.
                static_cast<ManagedRuntimeRefusalTest&>(test).serveRelease(QString(64, u'a'));
            },
            u"Python failed its checksum — the download may be corrupt or tampered with. Nothing was installed."_s},
        RefusedInstall{"WrongUvChecksum",
            [](ManagedRuntimeInstallerTest&, FixtureHttpServer& server) {
                // Has the 64 digits of a proper digest, so it gets as far as being compared
                // instead of being turned away as malformed.
                server.route(u"/uv.tar.gz.sha256"_s, {200, QByteArray(64, 'b')});
            },
            u"uv failed its checksum — the download may be corrupt or tampered with. Nothing was installed."_s},
        RefusedInstall{"TruncatedDownload",
            [](ManagedRuntimeInstallerTest& test, FixtureHttpServer& server) {
                const QByteArray whole = fileBytes(static_cast<ManagedRuntimeRefusalTest&>(test).archive(u"python"_s));
                // Sends half the bytes while giving the size of the whole, so the transfer breaks
                // off early. The wording of the failure is left open.
                server.route(u"/python.tar.gz"_s, {200, whole.left(whole.size() / 2), whole.size()});
            },
            {}},
        RefusedInstall{"DownloadTimesOut",
            [](ManagedRuntimeInstallerTest&, FixtureHttpServer& server) {
                // Gives no body and relies on the 1500 ms limits from endpoints() to end the wait.
                server.route(u"/python.tar.gz"_s, {200, {}, {}, true});
            },
            {}},
        RefusedInstall{"MissingArchive",
            [](ManagedRuntimeInstallerTest&, FixtureHttpServer& server) {
                server.route(u"/python.tar.gz"_s, {404, "gone"});
            },
            u"The runtime download server returned an invalid response."_s},
        RefusedInstall{"TarWithEscapingPath",
            [](ManagedRuntimeInstallerTest& test, FixtureHttpServer& server) {
                auto& self = static_cast<ManagedRuntimeRefusalTest&>(test);
                const QString evil = self.archive(u"evil"_s);
                // Holds a working interpreter too, so the second entry is the sole reason to
                // refuse. Its first ".." cancels python and the other four climb out of the
                // folder.
                makeArchive(evil,
                    {{u"python/bin/python3"_s, u"file"_s, self.pythonScript(u"Python 3.12.9"_s), 0755},
                        {u"python/../../../../../escaped"_s, u"file"_s, u"owned"_s}});
                // The digest has to fit the altered archive, or the checksum would refuse it
                // before its entries are looked at.
                self.serveRelease(sha256Of(evil));
                server.route(u"/python.tar.gz"_s, {200, fileBytes(evil)});
            },
            u"The runtime archive holds “python/../../../../../escaped”, which points outside its folder. Nothing was installed."_s},
        RefusedInstall{"TarWithEscapingLink",
            [](ManagedRuntimeInstallerTest& test, FixtureHttpServer& server) {
                auto& self = static_cast<ManagedRuntimeRefusalTest&>(test);
                const QString evil = self.archive(u"evil"_s);
                // From python/, one ".." reaches the archive's root and the remaining two leave
                // it. The message names the link, not its target.
                makeArchive(evil,
                    {{u"python/lib"_s, u"symlink"_s, u"../../.."_s},
                        {u"python/bin/python3"_s, u"file"_s, self.pythonScript(u"Python 3.12.9"_s), 0755}});
                self.serveRelease(sha256Of(evil));
                server.route(u"/python.tar.gz"_s, {200, fileBytes(evil)});
            },
            u"The runtime archive holds “python/lib”, which points outside its folder. Nothing was installed."_s},
        RefusedInstall{"BrokenInterpreter",
            [](ManagedRuntimeInstallerTest& test, FixtureHttpServer& server) {
                auto& self = static_cast<ManagedRuntimeRefusalTest&>(test);
                const QString broken = self.archive(u"broken"_s);
                // Fails without output, so the message is the fallback text handed to the tool
                // run, "Python 3.12", and no explanation from the tool itself.
                makeArchive(broken, {{u"python/bin/python3"_s, u"file"_s, u"#!/bin/sh\nexit 1\n"_s, 0755}});
                self.serveRelease(sha256Of(broken));
                server.route(u"/python.tar.gz"_s, {200, fileBytes(broken)});
            },
            u"Python 3.12"_s},
        RefusedInstall{"TagIsNotText",
            [](ManagedRuntimeInstallerTest&, FixtureHttpServer& server) {
                // Valid JSON, but the tag is a number; it must be a string and is not converted.
                server.route(u"/latest-release.json"_s, {200, R"({"tag": 20260101})"});
            },
            u"Couldn't resolve the latest Python release."_s}),
    [](const ::testing::TestParamInfo<RefusedInstall>& test) { return std::string(test.param.name); });

TEST_F(ManagedRuntimeInstallerTest, UvOnlyInstallReplacesUvAndKeepsPhaseFromDisk)
{
    ManagedRuntimeInstaller installer(m_resolution, endpoints());
    const auto phases = run(installer, &ManagedRuntimeInstaller::installUV);
    // uv alone does not make a runtime: without an interpreter and marker the phase settles on
    // NotInstalled, although uv is in place.
    EXPECT_EQ(installer.phase(), ManagedRuntimePhase{ManagedRuntimePhase::NotInstalled{}});
    EXPECT_TRUE(isExecutableFile(m_root + u"/uv"_s));
    EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{u"uv"_s});
    EXPECT_TRUE(QDir(m_resolution.temporaryFolder).isEmpty());
}

TEST_F(ManagedRuntimeInstallerTest, PhaseComesFromDiskAndRemovalKeepsTheFolder)
{
    ManagedRuntimeInstaller installer(m_resolution, endpoints());
    // A new installer does not look at the disk by itself; the phase stays Unknown until
    // refreshPhase() or an operation.
    EXPECT_EQ(installer.phase(), ManagedRuntimePhase{ManagedRuntimePhase::Unknown{}});
    installer.refreshPhase();
    EXPECT_EQ(installer.phase(), ManagedRuntimePhase{ManagedRuntimePhase::NotInstalled{}});

    installOldRuntime();
    installer.refreshPhase();
    EXPECT_EQ(installer.phase(), (ManagedRuntimePhase{ManagedRuntimePhase::Installed{u"Python 3.12.1"_s, 42}}));
    // A marker lacking its byte count is not used in part: the phase falls back to the plain
    // "Python 3.12" and 0 bytes, even though the marker names 3.12.1.
    writeFile(m_root + u"/.lumivarka-runtime.json"_s, R"({"version":"Python 3.12.1"})");
    installer.refreshPhase();
    EXPECT_EQ(installer.phase(), (ManagedRuntimePhase{ManagedRuntimePhase::Installed{u"Python 3.12"_s, 0}}));

    int changes = 0;
    // Counts signals for Python alone. The check below asks for at least one, so repeated signals
    // are allowed.
    QObject::connect(&installer, &ManagedRuntimeInstaller::runtimeConfigurationChanged,
        [&](const QString& language) { changes += language == u"python" ? 1 : 0; });
    run(installer, &ManagedRuntimeInstaller::removeManagedRuntime);
    EXPECT_EQ(installer.phase(), ManagedRuntimePhase{ManagedRuntimePhase::NotInstalled{}});
    EXPECT_TRUE(QDir(m_root).exists());
    EXPECT_TRUE(QDir(m_root).isEmpty());
    EXPECT_GE(changes, 1);
}

// Calls the swap directly with half a staging folder, a state that a complete download would not
// produce.
TEST_F(ManagedRuntimeInstallerTest, AFailedSwapPutsTheOldToolsBack)
{
    installOldRuntime();
    const QString staging = m_folder.path() + u"/staging"_s;
    writeScript(staging + u"/python/bin/python3"_s, u"Python 3.12.9"_s);
    // No staged "uv": its move fails after the new python is in place.
    const auto outcome = ManagedRuntimeArchive::installStaged(staging, m_root);
    ASSERT_FALSE(outcome);
    expectOldRuntimeIntact();
}

// Turns the immutable flag of a file on or off; only root may, and only
// where the file system keeps the flag.
bool setImmutable(const QString& file, bool on)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Setting flags replaces the whole set, so the current ones are read first and one bit is
        // changed, leaving the file's other attributes as they were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    // False when the flag could not be read or written; the test below then skips, as its setup
    // would prove nothing.
    return done;
}

// Global because Qt's message handler is a plain function pointer and cannot capture a test's
// variables.
QStringList loggedLines;
void keepLine(QtMsgType, const QMessageLogContext&, const QString& line)
{
    loggedLines << line;
}

// The swap succeeded once both new tools are in place: a backup that cannot
// be deleted afterwards must not throw the new runtime out again.
TEST_F(ManagedRuntimeInstallerTest, ABackupThatCannotBeDeletedKeepsTheNewRuntime)
{
    installOldRuntime();
    const QString staging = m_folder.path() + u"/staging"_s;
    writeScript(staging + u"/python/bin/python3"_s, u"Python 3.12.9"_s);
    writeScript(staging + u"/uv"_s, u"uv 0.11.27"_s);
    // The old interpreter travels into the backup, where it cannot be deleted:
    // for root through the immutable flag, for anyone else through a folder
    // without write permission.
    const QString oldBin = m_root + u"/python/bin"_s;
    // Root passes over permission bits, so it needs the immutable flag. For others the folder's
    // permissions decide, since deleting a file takes write access to its folder and not to the
    // file.
    const bool asRoot = ::geteuid() == 0;
    // Blocks deletion inside bin but not the move of python/ as a whole, which the swap needs in
    // order to make its backup.
    if (asRoot ? !setImmutable(oldBin + u"/python3"_s, true)
               : !QFile::setPermissions(oldBin, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    const auto backups = [&] {
        return QDir(m_root).entryList({u".lumivarka-backup-*"_s}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Lifts the block wherever the old interpreter ended up: still in place if the swap failed, or
    // in a backup if it went through. Left blocked, it would also keep the temporary folder from
    // being deleted.
    const auto release = [&] {
        QStringList bins{oldBin};
        for (const QString& backup : backups())
            bins << m_root + u'/' + backup + u"/python/bin"_s;
        for (const QString& bin : std::as_const(bins)) {
            if (asRoot)
                setImmutable(bin + u"/python3"_s, false);
            else
                QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    };

    loggedLines.clear();
    // Installed just around the swap and put back at once, so that the single expected line can
    // come from nothing else.
    const QtMessageHandler previous = qInstallMessageHandler(keepLine);
    const auto outcome = ManagedRuntimeArchive::installStaged(staging, m_root);
    qInstallMessageHandler(previous);
    const QStringList leftBackups = backups();
    // Comes before the checks, because a failed ASSERT leaves the test at once and would skip it.
    release();

    EXPECT_TRUE(outcome) << outcome.error().toStdString();
    EXPECT_EQ(fileBytes(m_root + u"/python/bin/python3"_s), "#!/bin/sh\nprintf '%s\\n' 'Python 3.12.9'\nexit 0\n");
    EXPECT_EQ(fileBytes(m_root + u"/uv"_s), "#!/bin/sh\nprintf '%s\\n' 'uv 0.11.27'\nexit 0\n");
    ASSERT_EQ(leftBackups.size(), 1) << "the leftover backup stays for the user to see";
    EXPECT_TRUE(QFileInfo::exists(m_root + u'/' + leftBackups.first() + u"/python/bin/python3"_s));
    // A leftover backup is reported by one log line holding its full path, while the outcome
    // remains a success.
    ASSERT_EQ(loggedLines.size(), 1);
    EXPECT_TRUE(loggedLines.first().contains(m_root + u'/' + leftBackups.first())) << loggedLines.first().toStdString();
}

} // namespace

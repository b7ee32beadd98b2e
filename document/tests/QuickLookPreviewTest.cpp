/*
 * Covers the preview stored with a paper: the signature that tells whether it still fits the
 * content, the moments at which it is drawn, and the save signals that bring it and the snapshot
 * mirror up to date. A change to the paper raises its input generation and starts a delay; the
 * render then runs on a worker, and its result is kept only if the paper has not moved on
 * meanwhile. The renderer is one process-wide function, so a test that counts renders installs its
 * own and removes it afterwards. Results reach the paper through the event loop, which is why
 * tests spin or settle before they look.
 */
#include "document/QuickLookSignature.h"

#include "SaveTesting.h"
#include "document/PaperDocument.h"
#include "document/QuickLookPreviewRenderer.h"
#include "document/SaveSignals.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// A renderer that counts its calls; installed for the life of the scope.
// The delayed render calls it on a worker thread.
class CountingRenderer {
public:
    // The installed function holds a pointer to this object, which is why the class cannot be
    // copied, and why the object has to outlive a render that is still running.
    explicit CountingRenderer(QByteArray pdf = "%PDF-1.4 preview")
    {
        setQuickLookPreviewRenderer(
            [this, pdf](const QString& manuscript, const FileMap&, const PaperSettings&, const FileMap&) {
                {
                    // The string and the flag are written on whichever thread draws, so they share
                    // a lock. The counter is atomic and goes up afterwards, so a test that has
                    // seen it rise finds the fields of that call already set.
                    const std::lock_guard lock(mutex);
                    lastManuscript = manuscript;
                    onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                }
                ++calls;
                return pdf;
            });
    }
    // Installing an empty function keeps later renders from calling into this object once it is
    // gone.
    ~CountingRenderer() { setQuickLookPreviewRenderer({}); }
    CountingRenderer(const CountingRenderer&) = delete;
    CountingRenderer& operator=(const CountingRenderer&) = delete;

    std::atomic<int> calls = 0;
    std::mutex mutex;
    QString lastManuscript;
    bool onMainThread = false;
};

QString signatureOf(const QString& manuscript, const PaperSettings& settings, const FileMap& media)
{
    // No cache is passed, so the media are hashed afresh on each call. A missing signature turns
    // into a text that cannot be mistaken for a hash.
    return quickLookSignature(manuscript, settings, media, nullptr).value_or(u"<none>"_s);
}

// Eight bytes, most significant first, whatever the byte order of the machine: a length of 300
// gives six zero bytes, then 01 and 2c.
QByteArray bigEndianLength(qsizetype length)
{
    const quint64 value = qToBigEndian(quint64(length));
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

TEST(QuickLookSignatureTest, OfAnEmptyPaperIsTheHashOfTheLengthsAndTheSettings)
{
    const PaperSettings settings;
    const QByteArray json = quickLookSettingsJSON(settings);
    // The eight zero bytes are the length of the empty text, which adds no bytes of its own; the
    // settings follow as length and JSON. With no media nothing comes after them. Putting a length
    // before each part keeps bytes from shifting unnoticed between neighbouring parts.
    const QByteArray expected = QCryptographicHash::hash(
        QByteArray(8, '\0') + bigEndianLength(json.size()) + json, QCryptographicHash::Sha256);
    EXPECT_EQ(signatureOf(QString(), settings, {}), QString::fromLatin1(expected.toHex()));
    EXPECT_FALSE(json.contains('\n')) << "compact";
}

TEST(QuickLookSignatureTest, ChangesExactlyWithWhatThePreviewShows)
{
    PaperSettings base;
    base.titlePage.title = u"Paper"_s;
    // The base already holds a value for this key, so the later case that sets it to 2 tests a
    // changed value and not an added key.
    base.computeCache.values.insert(u"python\nx"_s, u"1"_s);
    const FileMap media{{u"a.png"_s, "A"}, {u"b.png"_s, "B"}};
    const QString baseSignature = signatureOf(u"Text"_s, base, media);

    struct Case {
        const char* name;
        std::function<void(QString&, PaperSettings&, FileMap&)> change;
        bool changesSignature;
    };
    // Of the compute cache, only the values count towards the signature. Images, figures and
    // source hashes may change without making a preview stale. For media both name and bytes
    // count, so moving the bytes of b.png to c.png gives a new signature.
    const Case cases[] = {
        {"nothing", [](QString&, PaperSettings&, FileMap&) {}, false},
        {"output images of the compute cache",
            [](QString&, PaperSettings& s, FileMap&) { s.computeCache.outputImages.insert(u"cell"_s, {"PNG"}); },
            false},
        {"source hashes of the compute cache",
            [](QString&, PaperSettings& s, FileMap&) { s.computeCache.sourceHashes.insert(u"cell"_s, u"h"_s); }, false},
        {"output figures of the compute cache",
            [](QString&, PaperSettings& s, FileMap&) {
                s.computeCache.outputFigures.insert(u"cell"_s, {std::nullopt});
            },
            false},
        {"a cached value",
            [](QString&, PaperSettings& s, FileMap&) { s.computeCache.values.insert(u"python\nx"_s, u"2"_s); }, true},
        {"the title", [](QString&, PaperSettings& s, FileMap&) { s.titlePage.title = u"Other"_s; }, true},
        {"the manuscript", [](QString& m, PaperSettings&, FileMap&) { m += u'.'; }, true},
        {"a renamed media file", [](QString&, PaperSettings&, FileMap& f) { f.insert(u"c.png"_s, f.take(u"b.png"_s)); },
            true},
        {"media bytes", [](QString&, PaperSettings&, FileMap& f) { f.insert(u"a.png"_s, "A2"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString manuscript = u"Text"_s;
        PaperSettings settings = base;
        FileMap files = media;
        // Each case changes its own copies, so one change cannot leak into the next comparison.
        c.change(manuscript, settings, files);
        EXPECT_EQ(signatureOf(manuscript, settings, files) != baseSignature, c.changesSignature);
    }
}

TEST(QuickLookSignatureTest, MediaDigestsAreCachedPerContentAndForgottenWithTheirFile)
{
    MediaDigestCache cache;
    const PaperSettings settings;
    const FileMap both{{u"a.png"_s, "A"}, {u"b.png"_s, "B"}};
    const auto withCache = quickLookSignature(u"Text"_s, settings, both, &cache);
    // The cache may save work but must not affect the result, so the signature is compared with
    // one made without it.
    EXPECT_EQ(withCache, quickLookSignature(u"Text"_s, settings, both, nullptr));
    EXPECT_EQ(quickLookSignature(u"Text"_s, settings, both, &cache), withCache) << "from the cache";
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.digest(u"a.png"_s, "A"), QCryptographicHash::hash("A", QCryptographicHash::Sha256));
    EXPECT_EQ(
        cache.digest(u"a.png"_s, "A, changed"), QCryptographicHash::hash("A, changed", QCryptographicHash::Sha256))
        << "new bytes under a cached name are hashed anew";

    (void)quickLookSignature(u"Text"_s, settings, {{u"a.png"_s, "A"}}, &cache);
    // A signature also trims the cache to the media it was given. Without that, digests of deleted
    // files would stay for as long as the paper is open.
    EXPECT_TRUE(cache.contains(u"a.png"_s));
    EXPECT_FALSE(cache.contains(u"b.png"_s)) << "a removed file leaves the cache at the next signature";
}

TEST(QuickLookSignatureTest, AnIndependentScriptComputesTheSameSignatureFromThePackageOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperSettings settings;
    // The non-ASCII letters, the emoji and the escaped characters below make both sides agree on
    // text encoding and JSON escaping, since a single differing byte changes the hash.
    settings.titlePage.title = u"Über die Zeit — a study"_s;
    Reference reference;
    reference.key = u"smith2020"_s;
    reference.author = u"Smith, Jane"_s;
    reference.year = 2020;
    reference.title = u"A title with \"quotes\" and \\ backslash"_s;
    // The fraction of a second makes the way numbers are written matter too: the digits must
    // survive saving, reopening and encoding again.
    reference.updatedAt = Date::fromSecondsSinceReferenceDate(797123456.7890123);
    settings.references.append(reference);
    settings.computeCache.values.insert(u"python\nmean(x)"_s, u"3.14"_s);
    settings.computeCache.outputImages.insert(u"cell-1"_s, {"PNG bytes"});
    settings.computeCache.sourceHashes.insert(u"cell-1"_s, u"abc"_s);
    PaperDocument document(u"# Über\n\nText with ünïcödé and 🙂.\n"_s, settings,
        {{u"figure.png"_s, "PNG"}, {u"zz.png"_s, "Z"}, {u"Ärger.png"_s, "A"}, {u"b🙂.png"_s, "E"}}, {});
    CountingRenderer renderer;
    // The preview is drawn before the save, so that the save has a signature to write; the last
    // check reads it from the package.
    document.regenerateQuickLookPreview(document.quickLookInputGeneration());
    saveOrFail(document, path);

    QProcess python;
    python.start(QString::fromUtf8(LUMIVARKA_PYTHON3),
        {QDir::cleanPath(QString::fromUtf8(LUMIVARKA_TEST_FIXTURES) + u"/../quicklook_signature.py"_s), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    // Trimming removes the line end printed by the script. The signature file below is compared
    // untrimmed, so it must hold the bare hex digits.
    const QString fromScript = QString::fromUtf8(python.readAllStandardOutput()).trimmed();

    const auto reopened = PaperDocument::openPackage(path);
    ASSERT_TRUE(reopened.has_value());
    const PaperDocument& onDisk = **reopened;
    // The signature is computed anew from what was read back, so this also fails if saving and
    // opening alter the text, the settings or the media.
    EXPECT_EQ(onDisk.quickLookSignature(onDisk.manuscript(), onDisk.settings(), onDisk.media()), fromScript);
    EXPECT_EQ(fileBytes(path + u"/QuickLook/Signature.sha256"_s), fromScript.toUtf8());
}

TEST(QuickLookPreviewTest, ContinuousTypingRendersOnlyOnceTheDelayHasPassedAfterTheLastChange)
{
    CountingRenderer renderer;
    PaperDocument document(u"Start.\n"_s, PaperSettings(), {}, {});
    // A wait far longer than the changes' spacing, so that a busy machine
    // making the changes slowly still makes each inside the previous wait;
    // the twelve changes together still take longer than the wait.
    PaperDocument::SaveDelays delays;
    delays.quickLookPreview = 1000ms;
    document.setSaveDelays(delays);
    settle();
    // The revision goes up when the paper takes a finished render, so waiting for it is stricter
    // than waiting for the renderer to be called.
    ASSERT_TRUE(spinUntil([&] { return document.quickLookPreviewRevision() == 1; }))
        << "a new paper renders its first preview";
    EXPECT_EQ(renderer.calls, 1);

    for (int i = 1; i <= 12; ++i) {
        document.setManuscript(u"Typing %1.\n"_s.arg(i));
        // Each pause is a tenth of the delay, but twelve of them make 1200 ms. A delay that ran
        // from the first change instead of the last would end inside this loop and fail the check
        // below.
        spinFor(100ms);
        EXPECT_EQ(renderer.calls, 1) << "nothing while typing";
    }
    ASSERT_TRUE(spinUntil([&] { return document.quickLookPreviewRevision() == 2; }));
    EXPECT_EQ(renderer.calls, 2);
    EXPECT_EQ(renderer.lastManuscript, u"Typing 12.\n"_s);
    EXPECT_FALSE(renderer.onMainThread) << "the delayed render leaves the window free";
    EXPECT_EQ(document.quickLookPreviewRevision(), 2u);
    EXPECT_EQ(document.cachedQuickLookGeneration(), document.quickLookInputGeneration());

    // Back and forth to the same content: the signature says nothing changed.
    document.setManuscript(u"Other.\n"_s);
    document.setManuscript(u"Typing 12.\n"_s);
    // The generation has moved on twice, yet the paper catches up without drawing, because the
    // signature matches that of the preview it holds.
    ASSERT_TRUE(spinUntil([&] { return document.cachedQuickLookGeneration() == document.quickLookInputGeneration(); }));
    EXPECT_EQ(renderer.calls, 2);
}

TEST(QuickLookPreviewTest, ARenderOvertakenByAChangeOrByClosingThePaperIsThrownAway)
{
    // The renderer holds each render until the test lets it go, so changes
    // and closing can happen while it draws.
    std::atomic<int> calls = 0;
    // The render function refers to this flag and to the counter, so both live outside the blocks
    // in which the papers come and go.
    std::atomic<bool> release = false;
    setQuickLookPreviewRenderer([&](const QString& manuscript, const FileMap&, const PaperSettings&, const FileMap&) {
        ++calls;
        while (!release)
            std::this_thread::sleep_for(1ms);
        // The text itself is returned as the PDF, which lets the test read from the cached preview
        // which version was drawn.
        return manuscript.toUtf8();
    });
    const auto cleanup = qScopeGuard([] { setQuickLookPreviewRenderer({}); });
    PaperDocument::SaveDelays delays;
    delays.quickLookPreview = 50ms;
    {
        PaperDocument document(u"First.\n"_s, PaperSettings(), {}, {});
        document.setSaveDelays(delays);
        document.setManuscript(u"Second.\n"_s);
        ASSERT_TRUE(spinUntil([&] { return document.isQuickLookPreviewRendering(); }));
        document.setManuscript(u"Third.\n"_s);
        // Four times the delay: long enough for a second render to start if the running one did
        // not hold it back.
        spinFor(200ms);
        EXPECT_EQ(calls, 1) << "one render at a time";
        // The flag stays set, so the first render ends with the outdated text and the one that
        // follows for the newest text passes straight through.
        release = true;
        ASSERT_TRUE(
            spinUntil([&] { return document.cachedQuickLookGeneration() == document.quickLookInputGeneration(); }));
        ASSERT_TRUE(document.cachedQuickLookPreview().has_value());
        EXPECT_EQ(document.cachedQuickLookPreview()->pdf, "Third.\n") << "the overtaken render was not kept";
        // One render for Second, thrown away, and one for Third, kept.
        EXPECT_EQ(calls, 2);
    }
    release = false;
    {
        // Held by pointer so that the paper can be destroyed at a chosen moment, while its render
        // is still held.
        auto document = std::make_unique<PaperDocument>(u"Closing.\n"_s, PaperSettings(), FileMap{}, FileMap{});
        document->setSaveDelays(delays);
        document->setManuscript(u"Closing soon.\n"_s);
        ASSERT_TRUE(spinUntil([&] { return document->isQuickLookPreviewRendering(); }));
        // The render is released only after this line, so destroying the paper must not wait for
        // the worker; if it did, the test would hang here.
        document.reset();
        release = true;
        settle(); // the result finds no paper to give itself to
    }
}

// Closing and the app going to the background want the preview at once.
// A long paper is not drawn on the main thread then: going to the background
// it is drawn on a worker, and closing it keeps its delayed render (a closed
// paper would never take a preview drawn off the main thread).
TEST(QuickLookPreviewTest, ALongPaperWantedAtOnceIsNotDrawnOnTheMainThread)
{
    CountingRenderer renderer;
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
    // Five characters per repeat, with one repeat more than the limit divided by five, give a text
    // just over the limit. With a limit of 12 that would be 12 / 5 + 1 = 3 repeats and 15
    // characters.
    const QString longText = u"word "_s.repeated(PaperDocument::previewDrawnAtOnceLimit / 5 + 1);

    document.setManuscript(longText);
    // The second flag says that the paper is closing. No time passes before the checks below, so
    // they see what the signal itself did and not the delayed render.
    SaveFlushMonitor::postExplicitSave(false, true);
    EXPECT_FALSE(document.isQuickLookPreviewRendering());
    EXPECT_TRUE(document.isQuickLookPreviewPending()) << "the delayed render stays";
    EXPECT_EQ(renderer.calls, 0);

    // Going to the background starts the pending render at once, without waiting for the delay.
    NotificationCenter::defaultCenter().post(notifications::applicationDidResignActive);
    EXPECT_TRUE(document.isQuickLookPreviewRendering()) << "drawn on a worker";
    ASSERT_TRUE(spinUntil([&] { return document.cachedQuickLookGeneration() == document.quickLookInputGeneration(); }));
    EXPECT_FALSE(renderer.onMainThread);
    EXPECT_TRUE(document.cachedQuickLookPreview().has_value());

    // Just under the limit the preview is drawn before the signal returns.
    document.setManuscript(longText.first(PaperDocument::previewDrawnAtOnceLimit - 1));
    SaveFlushMonitor::postExplicitSave(false, true);
    EXPECT_FALSE(document.isQuickLookPreviewRendering());
    EXPECT_EQ(document.cachedQuickLookGeneration(), document.quickLookInputGeneration());
    EXPECT_TRUE(renderer.onMainThread);
    settle();
}

TEST(QuickLookPreviewTest, OnlyAFreshNonEmptyRenderIsCached)
{
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
    {
        SCOPED_TRACE("no renderer installed");
        document.setManuscript(u"Text, changed.\n"_s);
        // The result says that a stale preview was tried, not that one was obtained: without a
        // renderer it is still true and nothing is cached.
        EXPECT_TRUE(document.regenerateQuickLookPreviewIfStale());
        EXPECT_FALSE(document.cachedQuickLookPreview().has_value());
    }
    {
        SCOPED_TRACE("an empty PDF");
        CountingRenderer renderer(QByteArray{});
        // The attempt above kept nothing, so the preview still counts as stale and is tried again
        // with no further change to the text.
        EXPECT_TRUE(document.regenerateQuickLookPreviewIfStale());
        EXPECT_EQ(renderer.calls, 1);
        EXPECT_FALSE(document.cachedQuickLookPreview().has_value());
    }
    {
        SCOPED_TRACE("a generation overtaken by a change");
        CountingRenderer renderer;
        const quint64 old = document.quickLookInputGeneration();
        document.setManuscript(u"Newer.\n"_s);
        // The caller names the generation it wants drawn. It no longer matches the current one, so
        // the renderer is not even called.
        document.regenerateQuickLookPreview(old);
        EXPECT_EQ(renderer.calls, 0);
        EXPECT_TRUE(document.regenerateQuickLookPreviewIfStale());
        EXPECT_EQ(renderer.calls, 1);
        EXPECT_FALSE(document.regenerateQuickLookPreviewIfStale()) << "current now";
        ASSERT_TRUE(document.cachedQuickLookPreview().has_value());
        // The preview carries the signature of the content it was drawn from, which is what later
        // comparisons rely on.
        EXPECT_EQ(document.cachedQuickLookPreview()->signature,
            document.quickLookSignature(document.manuscript(), document.settings(), document.media()));
    }
}

TEST(QuickLookPreviewTest, AnUnchangedPaperRendersNothingWhenItCloses)
{
    CountingRenderer renderer;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(path, u"manuscript.md"_s, "Text.\n");
    auto opened = PaperDocument::openPackage(path);
    ASSERT_TRUE(opened.has_value());
    // The package holds a manuscript but no preview, and still the freshly opened paper does not
    // count as stale: it takes a change to make it so. Opening and closing a paper therefore costs
    // no render.
    EXPECT_FALSE((*opened)->regenerateQuickLookPreviewIfStale());
    SaveFlushMonitor::postExplicitSave(false, true);
    EXPECT_EQ(renderer.calls, 0);
}

TEST(SaveSignalTest, TheTwoFlagsDecideWhatAPaperBringsUpToDate)
{
    enum class Mirror { current, refreshPending, compactionPending };
    struct Case {
        const char* name;
        bool isSpeculative;
        bool isClosing;
        Mirror mirror;
        bool previewStale;
        bool refreshes;
        bool renders;
    };
    // A signal that is not speculative refreshes the mirror in each case. A speculative one does
    // so only when a refresh or a compaction is pending, or when a new preview has to get into the
    // mirror. Drawing needs both the closing flag and a stale preview, whichever way the first
    // flag is set.
    const Case cases[] = {
        {"save: always refreshes", false, false, Mirror::current, true, true, false},
        {"close: refreshes and renders a stale preview", false, true, Mirror::current, true, true, true},
        {"close with a current preview", false, true, Mirror::current, false, true, false},
        {"speculative, mirror current", true, false, Mirror::current, true, false, false},
        {"speculative, refresh pending", true, false, Mirror::refreshPending, false, true, false},
        {"speculative, compaction pending", true, false, Mirror::compactionPending, false, true, false},
        {"speculative close, stale preview", true, true, Mirror::current, true, true, true},
        {"speculative close, all current", true, true, Mirror::current, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRenderer renderer;
        PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
        document.setManuscript(u"Text, changed.\n"_s);
        // The text change above left the preview stale; drawing it now makes it current for the
        // cases that need that.
        if (!c.previewStale)
            document.regenerateQuickLookPreviewIfStale();
        // This comes after the drawing because a new preview schedules a mirror refresh of its
        // own. In the other order, the cases with a current mirror would start with a refresh
        // pending.
        document.refreshSnapshotMirrorNow();
        if (c.mirror == Mirror::refreshPending)
            document.scheduleSnapshotMirror();
        if (c.mirror == Mirror::compactionPending) {
            // A blob to compact: the text changed since the last one.
            document.setManuscript(u"Text, changed again.\n"_s);
            document.refreshSnapshotMirror();
            ASSERT_TRUE(document.isSnapshotCompactionPending());
        }
        // The preparation may have drawn a preview already, so only renders beyond this count
        // belong to the signal.
        const int rendersBefore = renderer.calls;
        int refreshes = 0;
        // Connected after the preparation for the same reason: refreshes made while setting up are
        // not counted.
        QObject::connect(&document, &PaperDocument::snapshotMirrorRefreshed, [&] { ++refreshes; });

        SaveFlushMonitor::postExplicitSave(c.isSpeculative, c.isClosing);
        // Checked before the event loop runs again, so the refresh has to happen within the
        // signal. How many refreshes it takes is left open.
        EXPECT_EQ(refreshes > 0, c.refreshes);
        EXPECT_EQ(renderer.calls > rendersBefore, c.renders);
        if (c.renders) {
            const auto mirror = document.snapshot(); // main thread: refreshes again, with the preview
            ASSERT_TRUE(mirror.has_value());
            EXPECT_TRUE(mirror->quickLookPreview.has_value()) << "the refreshed mirror carries the new preview";
        }
        settle();
    }
}

TEST(SaveSignalTest, ASignalPostedOffTheMainThreadIsIgnored)
{
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
    // Lets the work that a new paper starts finish first, so that a refresh from it is not taken
    // for an answer to the signal.
    settle();
    int refreshes = 0;
    QObject::connect(&document, &PaperDocument::snapshotMirrorRefreshed, [&] { ++refreshes; });
    std::thread background([] { SaveFlushMonitor::postExplicitSave(false, false); });
    background.join();
    // The thread has ended by now; running the events also catches a signal that was merely queued
    // for the main thread instead of being ignored.
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

TEST(SaveSignalTest, DeactivationBringsUpToDateOnlyWhatIsBehind)
{
    struct Case {
        const char* name;
        bool refreshPending;
        bool previewStale;
        bool refreshes;
        bool renders;
    };
    // Unlike an explicit save, going to the background with everything current does nothing at
    // all.
    const Case cases[] = {
        {"everything current", false, false, false, false}, {"a refresh pending", true, false, true, false},
        {"a stale preview", false, true, true, true}, // the new preview is scheduled into the mirror
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRenderer renderer;
        PaperDocument document(u"Text.\n"_s, PaperSettings(), {}, {});
        document.setManuscript(u"Text, changed.\n"_s);
        if (!c.previewStale)
            document.regenerateQuickLookPreviewIfStale();
        document.refreshSnapshotMirrorNow();
        if (c.refreshPending)
            document.scheduleSnapshotMirror();
        const int rendersBefore = renderer.calls;
        int refreshes = 0;
        QObject::connect(&document, &PaperDocument::snapshotMirrorRefreshed, [&] { ++refreshes; });

        NotificationCenter::defaultCenter().post(notifications::applicationDidResignActive);
        EXPECT_EQ(refreshes > 0, c.refreshes);
        // Counted before the events run again: a text this short is drawn while the notification
        // is being delivered.
        EXPECT_EQ(renderer.calls > rendersBefore, c.renders);
        settle();
    }
}

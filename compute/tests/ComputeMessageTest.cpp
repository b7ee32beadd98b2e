/*
 * Checks the messages exchanged with code engines, as JSON, as script objects and as events of a
 * run, together with the error texts and the choice of runtime. Python's json module acts as an
 * independent partner in both directions: it reads what toJsonText() writes, and what it writes is
 * read back by fromJsonText() and fromJsonBytes(), so a mistake shared by our writer and reader
 * would still show. Nearly everything is a table of rows walked by a loop, where a failure names
 * its row. Only the preference test keeps state between rows, in a store that its loop rewrites.
 */
#include "compute/ComputeMessage.h"
#include "compute/ComputeRuntimePreference.h"
#include "platform/PreferencesStore.h"

#include "PythonJson.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::runPython;

namespace {

// computeIdText() turns this into upper-case text without braces, as the first row of the next
// test spells out. Replies are matched against that exact text.
const QUuid runID = QUuid::fromString(u"{0C5F3A0E-5B7A-4C55-9E5E-2D9B0C1A7F10}"_s);

// The values are picked to strain the writer: a path with a space and a non-ASCII letter, quotes
// inside the alternative text, and 155.2, which has no exact binary form and must still read back
// as the same number.
HostFigure figure()
{
    return HostFigure{.id = u"fig-1"_s,
        .files = {{u"pdf"_s, u"/tmp/python/f.pdf"_s}, {u"svg"_s, u"/tmp/python/é f.svg"_s}},
        .widthMM = 155.2,
        .heightMM = 96.5,
        .alt = u"Growth \"curve\""_s};
}

} // namespace

// Python compares parsed objects, not text, so the order of members and the way characters are
// escaped are free, while a missing, extra or differently typed member fails.
TEST(ComputeMessageTest, WrittenMessagesReadInPythonAsTheExpectedObjects)
{
    struct Row {
        const char* name;
        ComputeMessage message;
        const char* expected; // what python3 must read
    };
    // Members that were not set must be left out, not written as null: "ggplot2" has no version
    // and appears with its name alone. A text that is set but empty is different and must be
    // written.
    const Row rows[] = {
        {"run: exactly four members",
            {.kind = u"run"_s, .id = computeIdText(runID), .language = u"python"_s, .code = u"print(1/2)"_s},
            R"j({"kind": "run", "id": "0C5F3A0E-5B7A-4C55-9E5E-2D9B0C1A7F10", "language": "python", "code": "print(1/2)"})j"},
        {"install with and without versions",
            {.kind = u"install"_s,
                .id = u"X"_s,
                .language = u"r"_s,
                .packages = QList<PackageSpec>{{u"cli"_s, u"3.6.3"_s}, {u"ggplot2"_s, std::nullopt}},
                .repos = u"https://cloud.r-project.org"_s},
            R"j({"kind": "install", "id": "X", "language": "r", "packages": [{"name": "cli", "version": "3.6.3"}, {"name": "ggplot2"}], "repos": "https://cloud.r-project.org"})j"},
        {"failed with text controls and non-ASCII",
            {.kind = u"failed"_s,
                .id = u"X"_s,
                .errorMessage = u"line\n\t\"quoted\" \\ ünïcode 😀"_s,
                .errorKind = u"execution"_s},
            R"j({"kind": "failed", "id": "X", "errorMessage": "line\n\t\"quoted\" \\ \u00fcn\u00efcode \ud83d\ude00", "errorKind": "execution"})j"},
        {"plot with a figure", {.kind = u"plot"_s, .mime = u"image/svg+xml"_s, .data = u"AAEC"_s, .figure = figure()},
            R"j({"kind": "plot", "mime": "image/svg+xml", "data": "AAEC", "figure": {"id": "fig-1", "files": {"pdf": "/tmp/python/f.pdf", "svg": "/tmp/python/\u00e9 f.svg"}, "alt": "Growth \"curve\"", "width_mm": 155.2, "height_mm": 96.5}})j"},
        {"result flag", {.kind = u"result"_s, .id = u"X"_s, .ok = true},
            R"j({"kind": "result", "id": "X", "ok": true})j"},
        {"an empty text is kept", {.kind = u"stdout"_s, .text = u""_s}, R"j({"kind": "stdout", "text": ""})j"},
    };
    // Each row adds two lines, ours and then the expected one. This works only while toJsonText()
    // writes no raw line break, because one would shift every later pair.
    QByteArray input;
    for (const Row& row : rows)
        input += row.message.toJsonText() + '\n' + QByteArray(row.expected) + '\n';
    // The closing line break leaves an empty last piece: 6 rows give 12 lines but 13 pieces, so
    // the even places hold 7 and the odd places 6. zip() stops at the shorter list and drops the
    // stray one.
    const auto output
        = runPython(u"import json,sys\n"
                    u"lines = sys.stdin.read().split('\\n')\n"
                    u"for ours, expected in zip(lines[0::2], lines[1::2]):\n"
                    u"    print('same' if json.loads(ours) == json.loads(expected) else 'differs: ' + ours)\n"_s,
            input);
    ASSERT_TRUE(output);
    const QList<QByteArray> verdicts = output->trimmed().split('\n');
    // Must stop the test on failure, since the verdicts are matched to rows by index.
    ASSERT_EQ(verdicts.size(), qsizetype(std::size(rows)));
    for (qsizetype index = 0; index < verdicts.size(); ++index)
        EXPECT_EQ(verdicts[index], "same") << rows[index].name;
}

// Covers what the reader tolerates and what it refuses. Unknown members and kinds, nulls and a
// broken figure are tolerated, while a known member of the wrong type makes the whole message
// unreadable.
TEST(ComputeMessageTest, PythonWrittenObjectsReadAsTheExpectedMessagesOrAsNone)
{
    struct Row {
        const char* name;
        // Python syntax, not JSON, hence None and True. The raw literal hands its backslashes to
        // Python, which decodes them before json.dumps() escapes the text anew.
        const char* python; // a Python expression json.dumps writes
        std::optional<ComputeMessage> expected;
    };
    // Broken parts are not all treated alike: a malformed figure is dropped and the plot kept, but
    // a package without a name costs the whole message. Offsets and sizes must be whole and not
    // negative, yet may be written with a fraction of zero, so 209715200.0 reads as 209715200
    // while 1.5 and -1 are refused.
    const Row rows[] = {
        {"stdout", R"j({"kind": "stdout", "id": "A", "text": "h\u00e9llo/\n"})j",
            ComputeMessage{.kind = u"stdout"_s, .id = u"A"_s, .text = u"héllo/\n"_s}},
        {"null counts as absent", R"j({"kind": "value", "repr": None, "id": "A"})j",
            ComputeMessage{.kind = u"value"_s, .id = u"A"_s}},
        {"unknown members are ignored", R"j({"kind": "log", "text": "bridge-ready", "crossOriginIsolated": True})j",
            ComputeMessage{.kind = u"log"_s, .text = u"bridge-ready"_s}},
        {"unknown kinds still read", R"j({"kind": "somethingNew"})j", ComputeMessage{.kind = u"somethingNew"_s}},
        {"keys match case exactly", R"j({"kind": "stdout", "Text": "x"})j", ComputeMessage{.kind = u"stdout"_s}},
        {"install packages",
            R"j({"kind": "install", "packages": [{"name": "numpy", "version": None}, {"name": "a", "version": "1"}]})j",
            ComputeMessage{
                .kind = u"install"_s, .packages = QList<PackageSpec>{{u"numpy"_s, std::nullopt}, {u"a"_s, u"1"_s}}}},
        {"a malformed figure costs only the figure", R"j({"kind": "plot", "data": "AA==", "figure": {}})j",
            ComputeMessage{.kind = u"plot"_s, .data = u"AA=="_s}},
        {"figure without alt",
            R"j({"kind": "plot", "figure": {"id": "f", "files": {}, "width_mm": 1, "height_mm": 2.5}})j",
            ComputeMessage{
                .kind = u"plot"_s, .figure = HostFigure{.id = u"f"_s, .widthMM = 1, .heightMM = 2.5, .alt = u""_s}}},
        {"no kind", R"j({"text": "x"})j", std::nullopt},
        {"kind is a number", R"j({"kind": 3})j", std::nullopt},
        {"text is a number", R"j({"kind": "stdout", "text": 3})j", std::nullopt},
        {"ok is a text", R"j({"kind": "result", "ok": "true"})j", std::nullopt},
        {"a package without a name", R"j({"kind": "install", "packages": [{"version": "1"}]})j", std::nullopt},
        {"not an object", R"j([{"kind": "stdout"}])j", std::nullopt},
        {"a piece's place", R"j({"kind": "writeFile", "offset": 1048576, "size": 209715200.0})j",
            ComputeMessage{.kind = u"writeFile"_s, .offset = 1048576, .size = 209715200}},
        {"a place before the file", R"j({"kind": "writeFile", "offset": -1})j", std::nullopt},
        {"a place between bytes", R"j({"kind": "writeFile", "offset": 1.5})j", std::nullopt},
        {"a size as text", R"j({"kind": "writeFile", "size": "3"})j", std::nullopt},
    };
    // One print for each row. json.dumps() escapes line breaks inside texts, so each object stays
    // on one line and line N belongs to row N.
    QString script = u"import json\n"_s;
    for (const Row& row : rows)
        script += u"print(json.dumps("_s + QString::fromUtf8(row.python) + u"))\n"_s;
    const auto output = runPython(script);
    ASSERT_TRUE(output);
    const QList<QByteArray> lines = output->trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(rows)));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        SCOPED_TRACE(rows[index].name);
        // The same line goes through both readers, from text and from bytes, and they must agree
        // on refusals as well as on contents.
        EXPECT_EQ(ComputeMessage::fromJsonText(QString::fromUtf8(lines[index])), rows[index].expected);
        EXPECT_EQ(ComputeMessage::fromJsonBytes(lines[index]), rows[index].expected);
    }
}

TEST(ComputeMessageTest, MessagesRoundTripThroughTheirJson)
{
    // Two messages guard the ranges. A size of 512 GiB, 549755813888, does not fit in 32 bits, and
    // its LL suffix keeps the product itself from overflowing int. An offset of 0 must come back
    // as 0 and not as absent, as it would if the writer skipped zeros.
    const ComputeMessage messages[] = {
        {.kind = u"run"_s,
            .id = computeIdText(runID),
            .language = u"python"_s,
            .code = u"x = 1"_s,
            .hostContext = u"/a/b/context-0123456789ab.json"_s},
        {.kind = u"writeFile"_s, .language = u"r"_s, .data = u"AAEC"_s, .path = u"/data/in.csv"_s},
        {.kind = u"writeFile"_s, .data = u"AAEC"_s, .path = u"/data/in.csv"_s, .append = true},
        {.kind = u"writeFile"_s,
            .data = u"AAEC"_s,
            .path = u"/data/in.csv"_s,
            .append = true,
            .offset = 3 * 1024 * 1024,
            .size = 512LL * 1024 * 1024 * 1024},
        {.kind = u"writeFile"_s,
            .path = u"/data/in.csv"_s,
            .offset = 0,
            .size = 4,
            .url = u"http://127.0.0.1:4000/t/once/p"_s},
        {.kind = u"failed"_s, .errorMessage = u"boom"_s, .traceback = u"Traceback"_s, .errorKind = u"timeout"_s},
        {.kind = u"plot"_s, .mime = u"image/png"_s, .data = u"AAEC"_s, .figure = figure()},
    };
    for (const ComputeMessage& message : messages)
        EXPECT_EQ(ComputeMessage::fromJsonBytes(message.toJsonText()), message) << message.kind.toStdString();
    // The names are listed alphabetically, not in the order the members are declared. Members left
    // unset, such as the traceback, give no key.
    EXPECT_EQ(
        messages[0].toJson().keys(), (QStringList{u"code"_s, u"hostContext"_s, u"id"_s, u"kind"_s, u"language"_s}));
}

// A script can hand over either a ready object or a JSON text, and both must give the same
// message. Any other body, such as a bare number, gives none.
TEST(ComputeMessageTest, ScriptBodiesReadAsObjectsOrJsonText)
{
    const QVariantMap map{{u"kind"_s, u"ready"_s}, {u"language"_s, u"r"_s}};
    EXPECT_EQ(ComputeMessage::fromScriptMessageBody(map), (ComputeMessage{.kind = u"ready"_s, .language = u"r"_s}));
    EXPECT_EQ(ComputeMessage::fromScriptMessageBody(u"{\"kind\":\"ready\",\"language\":\"r\"}"_s),
        (ComputeMessage{.kind = u"ready"_s, .language = u"r"_s}));
    EXPECT_EQ(ComputeMessage::fromScriptMessageBody(42), std::nullopt);
    // The object form checks types as strictly as the JSON form: a number as the kind is refused,
    // not turned into text.
    EXPECT_EQ(ComputeMessage::fromScriptMessageBody(QVariantMap{{u"kind"_s, 1}}), std::nullopt);
    EXPECT_EQ(ComputeMessage::fromJsonText(u"{\"kind\":\"log\",\"text\":\"\xD800\"}"_s), std::nullopt)
        << "a lone surrogate does not convert to UTF-8 without loss";
}

// A reply becomes an event only when its id equals the run's id text exactly, so a lower-case or
// missing id gives nothing even for a known kind.
TEST(ComputeMessageTest, RepliesBecomeEventsOnlyForTheirOwnRun)
{
    const QString id = computeIdText(runID);
    const HostFigure drawn = figure();
    struct Row {
        const char* name;
        ComputeMessage message;
        std::optional<ComputeEvent> expected;
    };
    // "AAEC" decodes to the bytes 0, 1 and 2; the expected array is given its length of 3 because
    // the first byte is zero and would otherwise end it at once. A lone "A" is too short to be
    // Base64. A missing type falls back to image/png, and a missing, empty or blank error message
    // to "Execution failed.", with the traceback kept. A result ends the run even when its flag is
    // false.
    const Row rows[] = {
        {"stdout without text", {.kind = u"stdout"_s, .id = id}, ComputeEvent::stdoutText(u""_s)},
        {"stderr", {.kind = u"stderr"_s, .id = id, .text = u"warn"_s}, ComputeEvent::stderrText(u"warn"_s)},
        {"value", {.kind = u"value"_s, .id = id, .repr = u"42"_s}, ComputeEvent::value(u"42"_s)},
        {"empty value", {.kind = u"value"_s, .id = id, .repr = u""_s}, std::nullopt},
        {"plot without mime", {.kind = u"plot"_s, .id = id, .data = u"AAEC"_s, .figure = drawn},
            ComputeEvent::plotted({QByteArray("\x00\x01\x02", 3), u"image/png"_s, drawn})},
        {"plot with line breaks in its Base64",
            {.kind = u"plot"_s, .id = id, .mime = u"image/svg+xml"_s, .data = u"AA\nEC"_s},
            ComputeEvent::plotted({QByteArray("\x00\x01\x02", 3), u"image/svg+xml"_s, std::nullopt})},
        {"plot that is not Base64", {.kind = u"plot"_s, .id = id, .data = u"A"_s}, std::nullopt},
        {"plot without data", {.kind = u"plot"_s, .id = id}, std::nullopt},
        {"result with ok false", {.kind = u"result"_s, .id = id, .ok = false}, ComputeEvent::done()},
        {"failed timeout", {.kind = u"failed"_s, .id = id, .errorKind = u"timeout"_s},
            ComputeEvent::failed(ComputeError::timeout())},
        {"failed without text", {.kind = u"failed"_s, .id = id, .errorKind = u"execution"_s},
            ComputeEvent::failed(ComputeError::execution(u"Execution failed."_s, std::nullopt))},
        {"failed with an empty message",
            {.kind = u"failed"_s, .id = id, .errorMessage = u""_s, .traceback = u"Traceback…"_s},
            ComputeEvent::failed(ComputeError::execution(u"Execution failed."_s, u"Traceback…"_s))},
        {"failed with a blank message", {.kind = u"failed"_s, .id = id, .errorMessage = u" \n"_s},
            ComputeEvent::failed(ComputeError::execution(u"Execution failed."_s, std::nullopt))},
        {"failed cancelled", {.kind = u"failed"_s, .id = id, .errorKind = u"cancelled"_s},
            ComputeEvent::failed(ComputeError::cancelled())},
        {"installed is no run event", {.kind = u"installed"_s, .id = id}, std::nullopt},
        {"lower-case id", {.kind = u"stdout"_s, .id = id.toLower(), .text = u"x"_s}, std::nullopt},
        {"no id", {.kind = u"result"_s}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.message.event(runID), row.expected) << row.name;
}

// These sentences are compared word for word, so changing the wording means changing it here too.
TEST(ComputeMessageTest, ErrorTexts)
{
    EXPECT_EQ(ComputeError::engineLoadFailed(u"mock"_s).message(), u"Could not start the runtime. mock"_s);
    EXPECT_EQ(
        ComputeError::packageInstall(u"numpy"_s, u"No network."_s).message(), u"Couldn't install numpy. No network."_s);
    // The traceback travels with the error but is not part of its message.
    EXPECT_EQ(ComputeError::execution(u"NameError"_s, u"Traceback…"_s).message(), u"NameError"_s);
    EXPECT_EQ(ComputeError::cancelled().message(), u"Run cancelled."_s);
    EXPECT_EQ(ComputeError::timeout().message(), u"Run timed out."_s);
}

TEST(ComputeMessageTest, RuntimePreferenceAndWhereEachLanguageRuns)
{
    QTemporaryDir folder;
    PreferencesStore defaults(folder.filePath(u"prefs.ini"_s));
    // The absent case must come first: the loop only ever sets the key in the shared store and
    // never removes it, so the key is missing only until the first text is written. Matching is
    // exact, so "WEB" and the unknown "cloud" both fall back to native.
    const std::pair<std::optional<QString>, ComputeRuntimePreference> stored[] = {
        {std::nullopt, ComputeRuntimePreference::native},
        {u"off"_s, ComputeRuntimePreference::off},
        {u"web"_s, ComputeRuntimePreference::web},
        {u"WEB"_s, ComputeRuntimePreference::native},
        {u"native"_s, ComputeRuntimePreference::native},
        {u"cloud"_s, ComputeRuntimePreference::native},
    };
    for (const auto& [text, expected] : stored) {
        if (text)
            defaults.setString(computeRuntimePreferenceKey, *text);
        EXPECT_EQ(currentComputeRuntimePreference(defaults), expected) << text.value_or(u"(absent)"_s).toStdString();
    }

    using P = ComputeRuntimePreference;
    // One question to resolvedComputeRuntime(): the language, the user's preference and whether a
    // native engine is available, with the runtime that must come out.
    struct Row {
        ComputeLanguage language;
        P preference;
        bool nativeAvailable;
        P expected;
    };
    // Native is chosen only if it is preferred and available, and LaTeX goes to the web even then.
    // Python with a native preference but no engine also falls back to the web. An explicit web
    // preference stands although a native engine exists, and off wins for both languages tried.
    const Row rows[] = {
        {ComputeLanguage::python, P::native, true, P::native},
        {ComputeLanguage::r, P::native, true, P::native},
        {ComputeLanguage::latex, P::native, true, P::web},
        {ComputeLanguage::python, P::native, false, P::web},
        {ComputeLanguage::python, P::web, true, P::web},
        {ComputeLanguage::python, P::off, true, P::off},
        {ComputeLanguage::latex, P::off, false, P::off},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resolvedComputeRuntime(row.language, row.preference, row.nativeAvailable), row.expected)
            << rawValue(row.language).toStdString() << " " << rawValue(row.preference).toStdString() << " "
            << row.nativeAvailable;
}

/*
 * Exports small papers to a Quarto project and compares the result, a map from relative path to
 * bytes, with the expected paths and contents. Two tests also write that map to a temporary folder
 * and let Python, pandoc or Rscript read it back, so a file that looks right but doesn't parse
 * still fails. The other tests mostly call the smaller builders directly, with settings made on
 * the spot. Checks that need an optional tool come after a skip or sit behind a condition.
 */
#include "export/quarto/QuartoProject.h"
#include "export/quarto/QuartoConfig.h"
#include "export/quarto/QuartoEnvironment.h"
#include "export/quarto/QuartoSource.h"

#include "QuartoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::QuartoSource;

namespace {

// The exit code means something only when started is true, so callers test both.
struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QString output;
};

// Blocks until the program ends. A program that can't be launched and one that runs past 60
// seconds both come back with started false.
ToolRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error text lands in output together with normal text, so a failed expectation can print what
    // the tool complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun result;
    result.started = process.waitForStarted() && process.waitForFinished(60000);
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// Asks the same interpreter that later parses the files, so the answer holds for that run and not
// for some other Python on the machine.
bool hasPyYAML()
{
    const ToolRun check = run(QStringLiteral(LUMIVARKA_PYTHON3), {u"-c"_s, u"import yaml"_s});
    return check.started && check.exitCode == 0;
}

// Takes for granted that the text opens with a "---" line and starts searching after it, at index
// 4. For "---\na: 1\n---\n" the closing fence is found at 8 and "a: 1" comes back, without its
// last newline. With no closing fence the result is a null string.
QString frontMatterOf(const QString& qmd)
{
    const qsizetype end = qmd.indexOf(u"\n---\n"_s, 4);
    return end < 0 ? QString() : qmd.mid(4, end - 4);
}

// Fills in enough for .python-version, requirements.txt and install.R to be written. US letter
// differs from the a4 that untouched settings give, so a test can tell that the choice reached the
// configuration.
PaperSettings richSettings()
{
    PaperSettings settings = lumivarka::testing::quartoSettings();
    settings.environment.pythonVersion = u"3.12"_s;
    settings.packages.python = {u"numpy==1.26.4"_s, u"pandas"_s};
    settings.packages.r = {u"ggplot2"_s};
    settings.paperSize = PaperSize::usLetter;
    return settings;
}

} // namespace

TEST(QuartoProjectTest, RichPaperGivesARunnableFolder)
{
    const PaperSettings settings = richSettings();
    const QMap<QString, QByteArray> media{{u"growth.png"_s, QByteArray("\x89PNG", 4)}};
    const QMap<QString, QByteArray> supplementFiles{{u"data.csv"_s, "a,b\n1,2\n"}};
    // The name src/fit.py is also used by a cell of the paper, while src/helpers.py exists only
    // here. The second holds a path with a leading slash, so that the rewriting shows in its
    // exported text.
    const QMap<QString, QByteArray> linked{{u"data/plants.csv"_s, "site,plants\nA,3\n"},
        {u"src/helpers.py"_s, "import json\nPATH = '/data/plants.csv'\n"},
        {u"src/fit.py"_s, "print('read from disk')\n"}};
    const ExportPayload payload = exportQuarto({.manuscript = lumivarka::testing::quartoFixture(u"paper.md"_s),
                                                   .settings = settings,
                                                   .media = media,
                                                   .supplementFiles = supplementFiles,
                                                   .linkedFiles = linked})
                                      .value();
    const QMap<QString, QByteArray>& files = payload.folderFiles;

    // Only presence is checked against this list; an additional file in the folder would not fail
    // the test.
    const QStringList expected{u".python-version"_s, u"README.md"_s, u"_quarto.yml"_s, u"data/plants.csv"_s,
        u"install.R"_s, u"lumivarka.scss"_s, u"lumivarka.typ"_s, u"media/growth.png"_s, u"paper.qmd"_s,
        u"references.bib"_s, u"requirements.txt"_s, u"src/fit.py"_s, u"src/helpers.py"_s, u"supplements/"_s};
    for (const QString& path : expected) {
        // An entry ending in a slash stands for a folder and passes when some key begins with it.
        // The other entries must match a key exactly.
        const bool present = path.endsWith(u'/')
            ? std::any_of(files.keyBegin(), files.keyEnd(), [&](const QString& key) { return key.startsWith(path); })
            : files.contains(path);
        EXPECT_TRUE(present) << qPrintable(path);
    }
    // The cell's own script wins over the copy read from disk; gathered
    // scripts reach data by project-relative paths.
    EXPECT_EQ(files.value(u"src/fit.py"_s), "import pandas as pd\nframe = pd.read_csv('data/plants.csv')\n");
    EXPECT_EQ(files.value(u"src/helpers.py"_s), "import json\nPATH = 'data/plants.csv'\n");
    EXPECT_EQ(files.value(u"requirements.txt"_s), "numpy==1.26.4\npandas\n");
    EXPECT_EQ(files.value(u"install.R"_s), "# The R packages this paper uses.\ninstall.packages(c(\"ggplot2\"))\n");
    // The payload carries the manuscript twice, as its main data and as a file of the folder, and
    // the two must stay identical.
    EXPECT_EQ(payload.data, files.value(u"paper.qmd"_s));
    // The newlines and the four spaces are part of the match, so the key must stand on a line of
    // its own at that depth.
    EXPECT_TRUE(files.value(u"_quarto.yml"_s).contains("\n    papersize: us-letter\n"));
    // The README speaks of files not included when linked data is missing, as the empty paper
    // below shows. Here the linked files are handed in, so the words must be absent.
    EXPECT_FALSE(files.value(u"README.md"_s).contains("not included"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(payload.write(dir.path()).has_value());
    const QString python = QStringLiteral(LUMIVARKA_PYTHON3);

    // Compiling checks the syntax without running the scripts, so pandas need not be installed and
    // no data is read.
    for (const QString& script : {u"src/fit.py"_s, u"src/helpers.py"_s}) {
        const ToolRun compiled = run(python, {u"-m"_s, u"py_compile"_s, dir.filePath(script)});
        EXPECT_TRUE(compiled.started && compiled.exitCode == 0) << qPrintable(compiled.output);
    }

    const QString qmd = QString::fromUtf8(files.value(u"paper.qmd"_s));
    // The YAML block goes into a file of its own because the manuscript continues with Markdown,
    // which a YAML parser can't read. This file belongs to the test and not to the export.
    QFile frontMatter(dir.filePath(u"front-matter.yml"_s));
    ASSERT_TRUE(frontMatter.open(QIODevice::WriteOnly));
    frontMatter.write(frontMatterOf(qmd).toUtf8());
    // Closing flushes the text to disk; Python opens the file by name further down and could
    // otherwise find it incomplete.
    frontMatter.close();
    // The skip leaves the test function, so checks that don't need PyYAML must stay above it.
    if (!hasPyYAML())
        GTEST_SKIP() << "PyYAML is missing: the YAML files were not parsed";
    {
        // Each assertion has the parsed data as its message, which puts the actual values into the
        // tool's output on failure. Under -c the first path is sys.argv[1], since sys.argv[0] is
        // the option itself.
        const QString check = u"import sys, yaml\n"
                              u"config = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))\n"
                              u"assert config['format']['typst']['papersize'] == 'us-letter', config\n"
                              u"assert config['project']['render'] == ['paper.qmd'], config\n"
                              u"front = yaml.safe_load(open(sys.argv[2], encoding='utf-8'))\n"
                              u"assert front['title'] == 'Growth of things', front\n"
                              u"assert [a['lang'] for a in front['abstracts']] == ['en', 'de'], front\n"
                              u"assert front['abstract'].startswith('Plants grow by 12.5'), front\n"
                              u"assert front['bibliography'] == 'references.bib', front\n"_s;
        const ToolRun parsed = run(python, {u"-c"_s, check, dir.filePath(u"_quarto.yml"_s), frontMatter.fileName()});
        EXPECT_TRUE(parsed.started && parsed.exitCode == 0) << qPrintable(parsed.output);
    }
}

// The manuscript and install.R of the fixture paper, read by the tools a
// reader of the project uses; each check runs only where its tool is installed.
TEST(QuartoProjectTest, ExternalToolsReadTheProject)
{
    const QString pandoc = QStandardPaths::findExecutable(u"pandoc"_s);
    const QString rscript = QStandardPaths::findExecutable(u"Rscript"_s);
    // One of the two tools is enough to go on; the test is skipped only when both are missing.
    if (pandoc.isEmpty() && rscript.isEmpty())
        GTEST_SKIP() << "neither pandoc nor Rscript is installed";
    PaperSettings settings = richSettings();
    // A received paper whose lock tries to smuggle R code into install.R.
    settings.environment.rLock = u"ggplot2==3.5.1\nx\\\")==1\n"_s;
    const auto files = projectFiles(lumivarka::testing::quartoFixture(u"paper.md"_s), settings, {}, {}, {});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(ExportPayload::fromFolder(files, QString()).write(dir.path()).has_value());
    if (!pandoc.isEmpty()) {
        // Pandoc normally exits with 0 after a mere warning. The flag turns warnings into a
        // failing exit code, which is all that is looked at here.
        const ToolRun parsed = run(pandoc,
            {u"-f"_s, u"markdown"_s, u"-t"_s, u"native"_s, u"--fail-if-warnings"_s, dir.filePath(u"paper.qmd"_s)});
        EXPECT_TRUE(parsed.started && parsed.exitCode == 0) << qPrintable(parsed.output);
    }
    if (!rscript.isEmpty()) {
        // R's parse reads the script without evaluating it, so no package gets installed. With
        // TRUE, commandArgs returns just the arguments after the expression, which makes the first
        // one the path.
        const ToolRun parsed
            = run(rscript, {u"-e"_s, u"invisible(parse(file=commandArgs(TRUE)[1]))"_s, dir.filePath(u"install.R"_s)});
        EXPECT_TRUE(parsed.started && parsed.exitCode == 0) << qPrintable(parsed.output);
    }
}

// A title of spaces counts as no title and becomes "Untitled". The one data source has no bookmark
// and no linked file is passed, so the README must end with the request to copy the data by hand.
TEST(QuartoProjectTest, EmptyPaperStillGivesTheFixedFiles)
{
    PaperSettings settings;
    settings.titlePage.title = u"   "_s;
    DataSourceRef table;
    table.name = u"x.csv"_s;
    settings.dataSources = {table};
    const auto files = projectFiles(QString(), settings, {}, {}, {});
    // QMap returns its keys sorted, so this list has to be in key order. Comparing the whole list
    // also proves that no environment file is written for a paper without code or packages.
    EXPECT_EQ(files.keys(),
        (QStringList{u"README.md"_s, u"_quarto.yml"_s, u"lumivarka.scss"_s, u"lumivarka.typ"_s, u"paper.qmd"_s}));
    const QString readmeText = QString::fromUtf8(files.value(u"README.md"_s));
    EXPECT_TRUE(readmeText.startsWith(u"# Untitled\n"_s));
    EXPECT_TRUE(readmeText.endsWith(u"The linked data files were not included \u2014 copy them into `data/`.\n"_s));
}

// Each case compares the complete map, so an unexpected extra file fails as well as a wrong text.
TEST(QuartoProjectTest, EnvironmentFiles)
{
    const auto cells = [](const QString& manuscript) { return codeCells(manuscript); };
    struct Case {
        const char* name;
        ComputeEnvironment environment;
        QStringList python;
        QStringList r;
        QString manuscript;
        QMap<QString, QString> expected;
    };
    ComputeEnvironment pythonLocked;
    // Of these five lines two survive: the comment is dropped, the indented scipy line is trimmed
    // and kept, and the two entries with a space inside are left out.
    pythonLocked.pythonLock = u"# lock\nnumpy==1.26.4\n  scipy==1.13.0\nbad name==1\nx == 2\n"_s;
    ComputeEnvironment versionOnly;
    versionOnly.pythonVersion = u"3.11"_s;
    ComputeEnvironment rLocked;
    // The last two entries carry a quote, one in the name and one in the version, so both halves
    // of an entry are checked. Neither may appear in the expected script.
    rLocked.rLock = u"ggplot2==3.5.1\ndplyr==1.1.4\nevil\");system(\"id==1\nx==1\");system(\"id\n"_s;
    // A lock replaces both declared and detected packages. Without one, declared packages come
    // first and detected ones follow: numpy is not repeated because its pinned entry already
    // covers it, os is left out as part of Python, and sklearn becomes scikit-learn. For R, stats
    // is left out and requireNamespace doesn't count as use.
    const Case cases[] = {
        {"python lock wins", pythonLocked, {u"pandas"_s}, {}, u"```python\nimport requests\n```"_s,
            {{u"requirements.txt"_s, u"numpy==1.26.4\nscipy==1.13.0\n"_s}}},
        {"declared then detected", {}, {u"numpy==1.26.4"_s, u"pandas"_s}, {},
            u"```python\nimport numpy as np, os\nfrom scipy import stats\nimport sklearn.linear_model\n```"_s,
            {{u"requirements.txt"_s, u"numpy==1.26.4\npandas\nscipy\nscikit-learn\n"_s}}},
        {"unsafe declarations dropped", {},
            {u"git+https://example.org/x.git"_s, u"pkg[extra]"_s, u"pkg2; python_version<'3'"_s, u".hidden"_s,
                u"_private"_s, u"ok>=1.0"_s},
            {}, QString(), {{u"requirements.txt"_s, u"ok>=1.0\n"_s}}},
        {"r detected", {}, {}, {},
            u"```r\nlibrary(ggplot2)\nlibrary(stats)\nrequire(\"dplyr\")\nrequireNamespace(\"x\")\n```"_s,
            {{u"install.R"_s, u"# The R packages this paper uses.\ninstall.packages(c(\"ggplot2\", \"dplyr\"))\n"_s}}},
        {"r lock: only valid entries, as literals", rLocked, {}, {u"tidyr"_s}, u"```r\nlibrary(zoo)\n```"_s,
            {{u"install.R"_s,
                u"# The R packages this paper last ran with, at their exact versions.\n"
                u"if (!requireNamespace(\"remotes\", quietly = TRUE)) install.packages(\"remotes\")\n"
                u"remotes::install_version(\"ggplot2\", \"3.5.1\")\n"
                u"remotes::install_version(\"dplyr\", \"1.1.4\")\n"_s}}},
        {"version only", versionOnly, {}, {}, QString(), {{u".python-version"_s, u"3.11\n"_s}}},
        {"nothing", {}, {}, {}, u"Text only."_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(environmentFiles(c.environment, c.python, c.r, cells(c.manuscript)), c.expected) << c.name;

    // Quotes and backslashes gain a backslash, and the newline turns into \x0A, so the literal
    // stays on one line.
    EXPECT_EQ(rStringLiteral(u"a\"b\\c\n"), u"\"a\\\"b\\\\c\\x0A\""_s);
}

TEST(QuartoProjectTest, LinkedFilesResolveOnlyThroughThisMachinesBookmarks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each key is one letter repeated to the required size; the two differ only so that a bookmark
    // made with one can be tried with the other.
    const BookmarkKey key(QByteArray(BookmarkKey::size, 'k'));
    const BookmarkKey otherKey(QByteArray(BookmarkKey::size, 'o'));
    // The file closes when the lambda returns, so its bytes are on disk before a bookmark is made
    // for the path.
    auto fileAt = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    auto source = [](const QString& name, const QByteArray& bookmark) {
        DataSourceRef ref;
        ref.name = name;
        ref.bookmark = bookmark;
        return ref;
    };
    const QString table = fileAt(u"plants.csv"_s, "a\n1\n");
    const QString script = fileAt(u"helpers.py"_s, "x = 1\n");
    const QString secret = fileAt(u"secret.csv"_s, "private\n");

    PaperSettings settings;
    // The name plants.csv occurs twice, the second time pointing at another file under the right
    // key. The first entry wins, and the repeat is not reported as unresolved.
    settings.dataSources
        = {source(u"plants.csv"_s, *makeBookmark(table, key)), source(u"helpers.py"_s, *makeBookmark(script, key)),
            // A received paper: a bookmark made under someone else's key.
            source(u"secret.csv"_s, *makeBookmark(secret, otherKey)), source(u"empty.csv"_s, QByteArray()),
            source(u"plants.csv"_s, *makeBookmark(secret, key))};

    // The file name decides the folder: the table goes to data/ and the Python script to src/.
    // Names that can't be resolved are listed in the order of the settings.
    const LinkedFiles withData = linkedFiles(settings, true, key);
    EXPECT_EQ(withData.files,
        (QMap<QString, QByteArray>{{u"data/plants.csv"_s, "a\n1\n"}, {u"src/helpers.py"_s, "x = 1\n"}}));
    EXPECT_EQ(withData.unresolved, (QStringList{u"secret.csv"_s, u"empty.csv"_s}));

    // Without data the tables are passed over entirely, so even those with unusable bookmarks are
    // not reported. Scripts still come along.
    const LinkedFiles withoutData = linkedFiles(settings, false, key);
    EXPECT_EQ(withoutData.files, (QMap<QString, QByteArray>{{u"src/helpers.py"_s, "x = 1\n"}}));
    EXPECT_TRUE(withoutData.unresolved.isEmpty());
}

TEST(QuartoProjectTest, ConfigurationFollowsTheDesign)
{
    PaperSettings settings;
    settings.citationStyle = CitationStyle::vancouver;
    settings.includeTableOfContents = true;
    settings.pdfStyle = PDFStyle::journal;
    settings.htmlTheme = HTMLExportTheme::journal;
    settings.lineSpacing = LineSpacing::onePointTwo;
    const QString yaml = quartoYAML(settings);
    EXPECT_TRUE(yaml.contains(u"csl: "_s + cslURL(CitationStyle::vancouver) + u"   # the document's"_s));
    EXPECT_TRUE(cslURL(CitationStyle::vancouver).endsWith(u"/vancouver"_s));
    // The table of contents is set once per format. This match finds the one just before the typst
    // section, and the next finds the one that ends the file.
    EXPECT_TRUE(yaml.contains(u"\n    toc: true\n  typst:\n"_s));
    EXPECT_TRUE(yaml.endsWith(u"include-before-body: lumivarka.typ\n    toc: true\n"_s));
    EXPECT_TRUE(yaml.contains(u"\n    papersize: a4\n"_s));
    EXPECT_TRUE(yaml.contains(u"\n    columns: 2\n"_s));

    const QString style = scss(settings);
    EXPECT_TRUE(style.contains(u"$body-bg: #FBFAF7;\n"_s));
    EXPECT_TRUE(style.contains(u"$primary: #0F6E74;\n$link-color: #0F6E74;\n"_s));
    EXPECT_TRUE(style.contains(u"$line-height-base: 1.66;\n"_s));
    EXPECT_TRUE(typstInclude(settings).contains(u"#set par(justify: false, leading: 0.89em)\n"_s));

    // The manuscript style leaves the key out altogether instead of writing a single column.
    settings.pdfStyle = PDFStyle::manuscript;
    EXPECT_FALSE(quartoYAML(settings).contains(u"columns:"_s));
}

TEST(QuartoProjectTest, ScriptsWithNamesNoFolderCanHoldStayInThePaper)
{
    // The fence may quote the name, while linked is the bare form that turns up in the warning's
    // id and message.
    struct Case {
        QString written; // after "file=" in the fence
        QString linked;
        const char* why;
    };
    const Case cases[] = {
        {u"\"..\""_s, u".."_s, "its name is no file name"},
        {u"\"a/..\""_s, u"a/.."_s, "its name is no file name"},
        {u"."_s, u"."_s, "its name is no file name"},
        {u"lib\\fit.py"_s, u"lib\\fit.py"_s, "its name holds a backslash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked.toStdString());
        const QString manuscript = u"# Methods\n\n```python file="_s + c.written
            + u"\nprint('odd one')\n```\n\n```python file=fit.py\nprint('kept')\n```\n"_s;
        // No linked files are passed, so whatever appears under src/ comes from the cells. The
        // ordinary fit.py cell shows that one odd name doesn't stop the others from being
        // exported.
        const ExportResult result = exportQuarto({.manuscript = manuscript, .settings = richSettings()});
        ASSERT_TRUE(result.has_value()) << result.error().text.toStdString();
        const QMap<QString, QByteArray>& files = result->folderFiles;
        const QStringList scripts = QStringList(files.keys()).filter(QRegularExpression(u"^src/"_s));
        EXPECT_EQ(scripts, QStringList{u"src/fit.py"_s}) << "only the file with a proper name";
        const QString qmd = QString::fromUtf8(files.value(u"paper.qmd"_s));
        // A cell that stays in the paper keeps its code in place, whereas an exported one is
        // reduced to an include of its file.
        EXPECT_TRUE(qmd.contains(u"```{python}\nprint('odd one')\n```"_s)) << qmd.toStdString();
        EXPECT_TRUE(qmd.contains(u"{{< include src/fit.py >}}"_s));

        const QList<ExportWarning> warnings = linkedScriptWarnings(manuscript);
        // Must stop the test on a mismatch, because the next lines index the first warning.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings[0].id, u"script-name-"_s + c.linked);
        EXPECT_EQ(warnings[0].message,
            u"The script “"_s + c.linked + u"” can't be exported as a file: "_s + QString::fromLatin1(c.why)
                + u". The Quarto project keeps its code in the paper instead."_s);
    }
    // Files read from disk under such names are left out too.
    const ExportResult fromDisk = exportQuarto({.manuscript = u"Text.\n"_s,
        .settings = richSettings(),
        .linkedFiles = {{u"src/.."_s, "x"}, {u"data/a\\b.csv"_s, "y"}, {u"data/ok.csv"_s, "z"}}});
    ASSERT_TRUE(fromDisk.has_value());
    EXPECT_TRUE(fromDisk->folderFiles.contains(u"data/ok.csv"_s));
    EXPECT_FALSE(fromDisk->folderFiles.contains(u"src/.."_s));
    EXPECT_FALSE(fromDisk->folderFiles.contains(u"data/a\\b.csv"_s));
    EXPECT_TRUE(linkedScriptWarnings(u"```python file=\"\"\nx\n```\n"_s).isEmpty()) << "an empty name is no file";
}

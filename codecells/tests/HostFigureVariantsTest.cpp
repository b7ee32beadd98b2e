/*
 * Plays HostFigureVariants against a scripted editor, so that figures are rendered with no kernel
 * behind them. A test fills the editor's text with code cells and figure elements, asks for a
 * target through the fixture's render, then acts the run itself: plot writes figure files beside
 * the context file, and end closes the stream. An answer that needed a run arrives through the
 * event loop, so tests wait for it after end; one found on disk is there when render returns. The
 * editor's runs and held are the shared record that shows which cells ran and which languages had
 * to wait.
 */
#include "codecells/HostFigureVariants.h"

#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

using Cell = std::shared_ptr<CodeBlockTextAttachment>;

// An editor whose text the test lays out and whose runs the test plays: each
// run waits until the test writes its figures and ends it. As in a kernel, a
// run goes on until the test ends it, also when its reader gave it up, and
// a run asked for meanwhile is refused.
class ScriptedEditorText final : public HostFigureVariantsHost {
public:
    struct Run {
        QString code;
        ComputeLanguage language;
        QString context;
        std::shared_ptr<ComputeRunStream> stream;
        bool going = true;
    };

    QList<std::shared_ptr<TextAttachment>> attachments() const override { return text; }
    bool isIdle() const override { return idle; }
    bool isCodeTrusted() const override { return trusted; }
    // The languages are a set, not a count: one release lifts a language however often it was
    // held.
    void holdRuns(const QSet<ComputeLanguage>& languages) override { held += languages; }
    void releaseRuns(const QSet<ComputeLanguage>& languages) override
    {
        held -= languages;
        ++releases;
    }
    // An empty list is a success with nothing in it, not the error side of the expected.
    std::expected<QStringList, HostFigureFileError> brandFiles() const override { return QStringList{}; }
    std::shared_ptr<ComputeRunStream> run(
        const QString& code, ComputeLanguage language, const QString& hostContext) override
    {
        auto stream = std::make_shared<ComputeRunStream>();
        // Settled before the append, because the new entry's own going is derived from it.
        const bool busy = std::ranges::any_of(runs, [](const Run& earlier) { return earlier.going; });
        // A refused run is recorded as well, so runs.size() counts requests and not runs that got
        // under way. Its going is false from the start, so it never blocks a later one.
        runs.append({code, language, hostContext, stream, !busy});
        // The caller receives a stream that has already failed, so a refusal needs no call to end.
        if (busy)
            stream->finish(ComputeEvent::failed(ComputeError::transport(u"Another run is still in progress."_s)));
        return stream;
    }

    // Run `index` ends with `last`.
    void end(qsizetype index, const ComputeEvent& last)
    {
        // Cleared before the stream finishes, so that a run asked for in reaction to the end isn't
        // refused.
        runs[index].going = false;
        runs[index].stream->finish(last);
    }

    // The figure library's part of run `index`: writes one file per format
    // beside the context file and reports the figure.
    void plot(qsizetype index, const QString& id, const QStringList& formats)
    {
        // The run must have been given a context file: its folder is the only place that ties
        // these figures to the run.
        const QString folder = QFileInfo(runs[index].context).absolutePath();
        HostFigure figure{id, {}, 120.5, 80, u"A plot"_s};
        for (const QString& format : formats) {
            const QString path = folder + u'/' + id + u'.' + format;
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // The content names both format and figure, so a test can tell whose file came back:
            // f0 as pdf holds "pdf of f0".
            file.write((format + u" of "_s + id).toUtf8());
            figure.files.insert(format, path);
        }
        // Yielded last: each QFile closed at the end of its pass of the loop, so the files are
        // complete when the event names them.
        runs[index].stream->yield(ComputeEvent::plotted(ComputePlot{"png", u"image/png"_s, figure}));
    }

    QList<std::shared_ptr<TextAttachment>> text;
    bool idle = true;
    bool trusted = true;
    QSet<ComputeLanguage> held;
    int releases = 0;
    QList<Run> runs;
};

// Builds a cell with `plots` images, of which the first `figures` have a host figure. The rest get
// an empty entry, which keeps both lists equally long and matched by index: with 2 and 1 the
// figures are f0 and nothing.
Cell cell(ComputeLanguage language, const QString& source, int plots, int figures)
{
    auto made = std::make_shared<CodeBlockTextAttachment>();
    made->language = language;
    made->source = source;
    for (int i = 0; i < plots; ++i) {
        made->outputImageData.append(QByteArray("image ") + QByteArray::number(i));
        made->outputHostFigures.append(i < figures
                ? std::optional<HostFigure>(HostFigure{u"f"_s + QString::number(i), {}, 100, 60, {}})
                : std::nullopt);
    }
    return made;
}

std::shared_ptr<FigureTextAttachment> figure(const QString& path, const QString& language, qsizetype index)
{
    auto made = std::make_shared<FigureTextAttachment>();
    made->figurePath = path;
    made->source = FigureSource{language, index};
    return made;
}

// Keeps one paper id, one root folder and one editor for the whole test, so that a second
// HostFigureVariants can be built over what the first one stored.
class HostFigureVariantsTest : public ::testing::Test {
protected:
    // Builds the object at first use. After m_variants.reset() the next call makes a new one over
    // the same paper and folder, which knows only what is on disk.
    HostFigureVariants& variants()
    {
        if (m_variants == nullptr)
            m_variants = std::make_unique<HostFigureVariants>(paper, HostFigureWorkspace(root.path()), editor);
        return *m_variants;
    }
    void render(const HostFigureTarget& target)
    {
        // An answer left from an earlier request would end the next wait at once, so both results
        // are emptied before asking.
        progress.clear();
        answer.reset();
        variants().render(
            target, style,
            [this](int done, int total) {
                progress.append({done, total});
            },
            [this](const HostFigureVariantAnswer& made) { answer = made; });
    }

    QTemporaryDir root;
    QUuid paper = QUuid::createUuid();
    ScriptedEditorText editor;
    HostFigureDocumentStyle style;
    QList<std::pair<int, int>> progress;
    // Without a value until the request is answered; a request that yields no figures has a value
    // that is empty.
    std::optional<HostFigureVariantAnswer> answer;
    // Declared last and so destroyed first, while the editor, the folder and the results its
    // callbacks write to still exist.
    std::unique_ptr<HostFigureVariants> m_variants;
};

TEST_F(HostFigureVariantsTest, FindsTheCellsWhosePlotsFigureElementsShow)
{
    const Cell first = cell(ComputeLanguage::python, u"import fennik\nplot(1)"_s, 2, 2);
    const Cell second = cell(ComputeLanguage::python, u"import fennik\nplot(2)"_s, 1, 1);
    const Cell unfigured = cell(ComputeLanguage::python, u"plot(3)"_s, 1, 0);
    // This cell keeps two images but loses one host figure below. With lists of unequal length it
    // gives no job, though f.png points at its plot 0, which still has a figure.
    const Cell uneven = cell(ComputeLanguage::r, u"fennik()"_s, 2, 2);
    uneven->outputHostFigures.removeLast();
    // An element's index counts the plots of the language's cells in text order: first holds 0 and
    // 1, second 2, unfigured 3. So index 1 is first's plot 1 and index 2 is second's plot 0, while
    // 3 has no host figure and 9 is past the end, and neither gives a job.
    editor.text = {first, figure(u"media/a.png"_s, u"python"_s, 1), second, unfigured,
        figure(u"media/b.png"_s, u"python"_s, 2), figure(u"media/c.png"_s, u"ruby"_s, 0),
        figure(u"media/d.png"_s, u"python"_s, 3), figure(u"media/e.png"_s, u"python"_s, 9), uneven,
        figure(u"media/f.png"_s, u"r"_s, 0), figure(u"media/g.png"_s, u"python"_s, 0)};

    const QList<HostFigureVariantJob> jobs = variants().jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].cell, first);
    // "ruby" counts as Python: first's plot 0, named by the later element.
    EXPECT_EQ(jobs[0].mediaFiles, (QMap<int, QString>{{0, u"g.png"_s}, {1, u"a.png"_s}}));
    EXPECT_EQ(jobs[1].cell, second);
    EXPECT_EQ(jobs[1].mediaFiles, (QMap<int, QString>{{0, u"b.png"_s}}));
    EXPECT_TRUE(variants().hasFigures());

    EXPECT_TRUE(variants().usesFigureLibrary(ComputeLanguage::python));
    EXPECT_FALSE(variants().usesFigureLibrary(ComputeLanguage::latex));
    // The same object reads the text anew, and the one cell left has neither the import nor a host
    // figure.
    editor.text = {unfigured};
    EXPECT_FALSE(variants().context(ComputeLanguage::python, {HostFigureOutput::pdf, false}, style).has_value())
        << "no cell of the language uses the figure library";
}

// Follows one variant from its run to the disk and back, then shows what makes the cell run again:
// another target or another source.
TEST_F(HostFigureVariantsTest, RunsEachShownCellForTheTargetAndKeepsWhatItDrew)
{
    const Cell plotted = cell(ComputeLanguage::python, u"import fennik\nplot()"_s, 2, 2);
    editor.text = {plotted, figure(u"media/one.png"_s, u"python"_s, 0), figure(u"media/two.png"_s, u"python"_s, 1)};

    render({HostFigureOutput::pdf, false});
    ASSERT_EQ(editor.runs.size(), 1);
    EXPECT_EQ(editor.runs[0].code, plotted->source);
    EXPECT_TRUE(QFileInfo(editor.runs[0].context).fileName().startsWith(u"context-"_s));
    EXPECT_EQ(editor.held, QSet{ComputeLanguage::python}) << "ordinary Python runs wait meanwhile";
    // Progress counts cells, not figures: two elements show this cell's plots, yet the total is 1.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 1}}));

    editor.plot(0, u"f0"_s, {u"pdf"_s, u"png"_s});
    // The second figure has no pdf, so two.png gets no entry in the answer for the PDF target.
    editor.plot(0, u"f1"_s, {u"png"_s});
    // Plots alone bring no answer, since the run may still fail after them.
    EXPECT_FALSE(answer.has_value());
    editor.end(0, ComputeEvent::done());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(editor.held.isEmpty());
    ASSERT_EQ(answer->size(), 1) << "a PNG serves only Word";
    const HostFigureFile file = answer->value(u"one.png"_s).value(HostFigureOutput::pdf);
    EXPECT_EQ(file.format, u"pdf"_s);
    EXPECT_EQ(file.data, QByteArray("pdf of f0"));
    EXPECT_EQ(file.widthMM, 120.5);
    EXPECT_EQ(file.alt, u"A plot"_s);

    // Another editor on the same paper finds the variant on disk: nothing
    // runs, and the answer comes before render returns.
    m_variants.reset();
    render({HostFigureOutput::pdf, false});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value(u"one.png"_s).value(HostFigureOutput::pdf).data, QByteArray("pdf of f0"));
    EXPECT_EQ(editor.runs.size(), 1);
    EXPECT_TRUE(progress.isEmpty());

    // Word takes the PNGs; a changed source runs again.
    render({HostFigureOutput::docx, false});
    // What was kept belongs to the PDF target, so the cell runs again although its first run drew
    // PNGs too.
    EXPECT_EQ(editor.runs.size(), 2);
    plotted->source += u"\n# again"_s;
    // The Word run is still going and nothing here ends it, so the old object would wait for it. A
    // new one asks at once; the editor refuses that run but records it, which makes the count 3.
    m_variants.reset();
    render({HostFigureOutput::pdf, false});
    EXPECT_EQ(editor.runs.size(), 3);
}

TEST_F(HostFigureVariantsTest, RunsNothingWhileBusyOrUntrustedAndKeepsNothingOfAFailedRun)
{
    const Cell plotted = cell(ComputeLanguage::r, u"library(fennik)"_s, 1, 1);
    editor.text = {plotted, figure(u"media/r.png"_s, u"r"_s, 0)};
    const HostFigureTarget html{HostFigureOutput::html, true};

    struct Case {
        const char* name;
        bool idle;
        bool trusted;
    };
    // Both rows must be answered before render returns and leave runs empty, so that the run
    // further down has index 0.
    for (const Case& row : {Case{"a run going", false, true}, Case{"untrusted", true, false}}) {
        SCOPED_TRACE(row.name);
        editor.idle = row.idle;
        editor.trusted = row.trusted;
        render(html);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->isEmpty());
        EXPECT_TRUE(editor.runs.isEmpty());
    }

    editor.idle = true;
    editor.trusted = true;
    render(html);
    ASSERT_EQ(editor.runs.size(), 1);
    // The file is whole on disk before the failure, so only the way the run ended can keep it out
    // of the answer.
    editor.plot(0, u"f0"_s, {u"svg"_s});
    editor.end(0, ComputeEvent::failed(ComputeError::execution(u"Error in plot"_s, std::nullopt)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->isEmpty()) << "a failed run keeps none of its plots";
    EXPECT_FALSE(variants().variant(plotted, html).has_value());
}

TEST_F(HostFigureVariantsTest, OnlyTheNewestOfOverlappingRequestsIsServed)
{
    const Cell plotted = cell(ComputeLanguage::python, u"import fennik"_s, 1, 1);
    editor.text = {plotted, figure(u"media/p.png"_s, u"python"_s, 0)};
    const HostFigureTarget pdf{HostFigureOutput::pdf, false};

    int firstAnswers = 0;
    // Asked directly, not through the fixture's render, so that an answer to the first request
    // would be counted apart from the second one's.
    variants().render(
        pdf, style, [](int, int) {}, [&](const HostFigureVariantAnswer&) { ++firstAnswers; });
    ASSERT_EQ(editor.runs.size(), 1);
    render(pdf);
    EXPECT_EQ(editor.runs.size(), 1) << "the second request waits for the run under way";
    EXPECT_TRUE(variants().isRendering());
    // An id of its own makes a figure of the given-up run recognisable if it reached the answer.
    editor.plot(0, u"old"_s, {u"pdf"_s});
    editor.end(0, ComputeEvent::done());
    // The second run starts only once the event loop has handled the end of the first; asked for
    // earlier, it would have been refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.runs.size() == 2; }));
    EXPECT_FALSE(variants().variant(plotted, pdf).has_value()) << "nothing of the given-up run is kept";
    editor.plot(1, u"f0"_s, {u"pdf"_s});
    editor.end(1, ComputeEvent::done());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(firstAnswers, 0);
    EXPECT_EQ(answer->value(u"p.png"_s).value(HostFigureOutput::pdf).data, QByteArray("pdf of f0"));

    // A cancel drops the request under way: no answer, runs released.
    plotted->source += u"\n"_s + u"x = 1"_s;
    // The changed source has no variant on disk, so this request needs a run that can be
    // cancelled.
    render(pdf);
    ASSERT_EQ(editor.runs.size(), 3);
    variants().cancel();
    EXPECT_FALSE(editor.held.isEmpty()) << "ordinary runs wait until the cell's run has ended";
    editor.end(2, ComputeEvent::done());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !variants().isRendering(); }));
    EXPECT_TRUE(editor.held.isEmpty());
    // That nothing happens can't be waited for, so a late answer or a further run gets 20 ms to
    // show itself.
    QTest::qWait(20);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(editor.runs.size(), 3);
}

} // namespace

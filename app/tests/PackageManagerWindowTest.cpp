// The package drawer of a real window, answered by the window's editor over
// this computer's own python3, the writer's own interpreter chosen from the
// status card, and the project environment offer made when a Python cell is
// linked to a script inside a project.

#include "WritingWindow.h"
#include "app/window/WindowPackageManager.h"
#include "app/window/WindowPackageStatus.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/EditorPackageStatus.h"
#include "codecells/PackageManagerContent.h"
#include "codecells/RunQueue.h"
#include "codecells/packages/PackageManagerDrawer.h"
#include "codecells/packages/PackageManagerSection.h"
#include "compute/CodeTrustOrigin.h"
#include "document/PaperDocument.h"
#include "editor/ElementObservers.h"
#include "editor/ElementRequest.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/ManagedRuntimeInstaller.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/RuntimeResolution.h"
#include "settings/StatusRow.h"
#include "testing/FilePanels.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

namespace lumivarka::apptest {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class PackageManagerWindowTest : public WritingWindowTest {
protected:
    std::shared_ptr<CodeBlockTextAttachment> firstCell() const
    {
        std::shared_ptr<CodeBlockTextAttachment> found;
        forEachAttachment(*window->editorView()->editor()->textView()->document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&, const auto& attachment) {
                if (auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment); cell && !found)
                    found = cell;
            });
        return found;
    }

    // The window's package drawer, opened on its Python section.
    PackageManagerSection* openPythonDrawer() const
    {
        auto* packages = window->findChild<WindowPackageManager*>();
        if (packages == nullptr)
            return nullptr;
        packages->open(ComputeLanguage::python);
        return packages->drawer() != nullptr ? packages->drawer()->section(ComputeLanguage::python) : nullptr;
    }

    // The texts of the next question the window asks, answered with the
    // button titled `answer` from inside its own event loop.
    struct Question {
        QString text;
        QString informativeText;
    };
    std::unique_ptr<QTimer> answerNextQuestion(const QString& answer, std::optional<Question>* asked)
    {
        auto poll = std::make_unique<QTimer>();
        poll->setInterval(10);
        QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), answer, asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            timer->stop();
            *asked = Question{box->text(), box->informativeText()};
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        });
        poll->start();
        return poll;
    }

    // Links the first cell to `path` through the cell's own request and
    // the real file panel.
    void linkFirstCell(const QString& script)
    {
        int answered = 0;
        const auto panel = lumivarka::testing::answerNextFilePanel(script, &answered);
        window->editorView()->editor()->coordinator()->observers().elementRequested(
            ElementRequest{.action = ElementAction::codeLinkScript, .attachment = firstCell()});
        ASSERT_EQ(answered, 1);
    }
};

// A cell's "Manage Packages…" is a request on the window's own editor: the
// window shows its drawer on the cell's language.
TEST_F(PackageManagerWindowTest, ACellsManagePackagesOpensTheDrawerOnItsLanguage)
{
    ASSERT_NE(openOwnPaper(u"# Packages\n\n```r\nx <- 1\n```\n\n```python\nprint(1)\n```\n"_s), nullptr);
    auto* packages = window->findChild<WindowPackageManager*>();
    ASSERT_NE(packages, nullptr);
    window->editorView()->editor()->coordinator()->observers().elementRequested(
        ElementRequest{.action = ElementAction::codeManagePackages, .attachment = firstCell()});
    ASSERT_NE(packages->drawer(), nullptr);
    EXPECT_NE(packages->drawer()->section(ComputeLanguage::r), nullptr);
    EXPECT_EQ(packages->drawer()->section(ComputeLanguage::python), nullptr) << "the cell's language only";
    packages->sheet()->close();
}

TEST_F(PackageManagerWindowTest, TheEditorListsThePapersPythonWithoutChangingThePaper)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_NE(openOwnPaper(u"# Packages\n\n```python\nprint(1)\n```\n"_s), nullptr);
    const PaperSettings opened = window->document()->settings();
    const bool unsavedBefore = window->document()->hasUnsavedChanges();
    PackageManagerSection* section = openPythonDrawer();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->installCountButton()->isEnabled()) << "the paper's editor takes installs";

    // The interpreter's own listing script takes a while on a busy machine.
    ASSERT_TRUE(spinUntil([&] { return section->titleLabel()->text() != u"Python · 0 installed"_s; }, 120s))
        << section->titleLabel()->text().toStdString();
    const PaperSettings listed = window->document()->settings();
    EXPECT_EQ(listed.environment, opened.environment) << "looking writes no lock";
    EXPECT_EQ(listed.packages, opened.packages) << "the interpreter's packages are not the paper's";
    EXPECT_EQ(window->document()->hasUnsavedChanges(), unsavedBefore) << "looking marks nothing as changed";
    EXPECT_EQ(section->lockTitle()->text(), u"No version lock yet"_s);
    EXPECT_FALSE(section->updateLockButton()->isVisibleTo(section)) << "no lock: nothing to update";
}

// A cell that ran an install command refreshes the package status at once;
// past the language's first clean run, which reads it once to lock, a cell
// that ran anything else, or failed, does not.
TEST_F(PackageManagerWindowTest, ARunThatInstalledRefreshesThePackageStatus)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_NE(openOwnPaper(u"# Packages\n\n```python\nprint(1)\n```\n"_s), nullptr);
    auto* answers = window->editorView()->findChild<WindowPackageStatus*>()->answers();
    auto* handlers = window->editorView()->editor()->findChild<CodeBlockHandlers*>();
    ASSERT_NE(handlers, nullptr);
    const std::shared_ptr<CodeBlockTextAttachment> cell = firstCell();
    ASSERT_NE(cell, nullptr);

    // The first clean run reads the packages once, to lock what the paper
    // uses; print(1) uses nothing, so nothing is locked.
    Q_EMIT handlers->runs().runEnded(cell, true);
    EXPECT_TRUE(answers->isListing(ComputeLanguage::python)) << "the first run locks";
    ASSERT_TRUE(spinUntil([&] { return !answers->isListing(ComputeLanguage::python); }, 120s));
    EXPECT_FALSE(window->document()->settings().environment.pythonLock.has_value());
    Q_EMIT handlers->runs().runEnded(cell, true);
    EXPECT_FALSE(answers->isListing(ComputeLanguage::python)) << "print(1) installs nothing";

    cell->source = u"# pip install requests\nprint(1)"_s;
    Q_EMIT handlers->runs().runEnded(cell, false);
    EXPECT_FALSE(answers->isListing(ComputeLanguage::python)) << "a failed run changed nothing";

    Q_EMIT handlers->runs().runEnded(cell, true);
    EXPECT_TRUE(answers->isListing(ComputeLanguage::python));
    ASSERT_TRUE(spinUntil([&] { return !answers->isListing(ComputeLanguage::python); }, 120s));
}

// On a computer where the app finds no Python of its own, Python's status
// card offers "Use Your Python…". The interpreter chosen there (a stand-in
// that notes each call and hands it on to the real python3) is kept in the
// app's preferences, probed, and the drawer lists the paper's packages
// again, on that interpreter.
TEST_F(PackageManagerWindowTest, UseYourPythonProbesTheChosenInterpreterAndListsOnIt)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString calls = dir.filePath(u"calls.txt"_s);
    const QString standIn = dir.filePath(u"own/bin/python3"_s);
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"own/bin"_s));
    {
        QFile script(standIn);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "case \"$2\" in\n"
                                    "  *ast.parse*) echo probe >> '%1' ;;\n"
                                    "  *importlib.metadata*) echo listing >> '%1' ;;\n"
                                    "  *) echo other >> '%1' ;;\n"
                                    "esac\n"
                                    "exec '%2' \"$@\"\n")
                         .arg(calls, python)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const auto callsMade = [&] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };

    // The app's installer looks for Python only where none is; the test's
    // end puts back what it found and forgets the choice.
    ManagedRuntimeInstaller& installer = ManagedRuntimeInstaller::shared();
    struct Restore {
        ManagedRuntimeInstaller& installer;
        RuntimeResolution found;
        ~Restore()
        {
            PreferencesStore::standard().remove(customPythonPathKey);
            QThreadPool::globalInstance()->waitForDone();
            installer.setResolution(found);
        }
    } restore{installer, installer.resolution()};
    RuntimeResolution withoutPython = installer.resolution();
    withoutPython.systemPythonCandidates = {dir.filePath(u"nowhere/python3"_s)};
    withoutPython.environment.remove(u"LUMIVARKA_PYTHON"_s);
    installer.setResolution(withoutPython);
    PreferencesStore::standard().remove(customPythonPathKey);

    ASSERT_NE(openOwnPaper(u"# Own Python\n\n```python\nprint(1)\n```\n"_s), nullptr);
    PackageManagerSection* section = openPythonDrawer();
    ASSERT_NE(section, nullptr);
    auto* card = section->statusCardHost();
    auto* row = card->findChild<StatusRow*>();
    auto* ownPython = card->findChild<QPushButton*>(u"useYourPython"_s);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(ownPython, nullptr);
    ASSERT_TRUE(spinUntil([&] { return ownPython->isVisible(); }, 60s)) << "no Python found: the card offers one";
    EXPECT_EQ(row->status().action, RuntimeAction::installManaged);
    EXPECT_TRUE(callsMade().isEmpty());

    // A file that cannot run is refused, and nothing changes.
    const QString notes = dir.filePath(u"own/bin/notes.txt"_s);
    {
        QFile text(notes);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a program\n");
    }
    int answered = 0;
    std::optional<Question> refusal;
    auto panel = lumivarka::testing::answerNextFilePanel(notes, &answered);
    const auto alert = answerNextQuestion(u"OK"_s, &refusal);
    QTest::mouseClick(ownPython, Qt::LeftButton);
    ASSERT_EQ(answered, 1);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->text, u"That file isn’t executable"_s);
    EXPECT_EQ(PreferencesStore::standard().stringValue(customPythonPathKey).value_or(QString()), QString());
    EXPECT_TRUE(ownPython->isVisible());

    panel = lumivarka::testing::answerNextFilePanel(standIn, &answered);
    QTest::mouseClick(ownPython, Qt::LeftButton);
    ASSERT_EQ(answered, 2);
    EXPECT_EQ(PreferencesStore::standard().stringValue(customPythonPathKey), standIn);

    // Probed: Python works there, and without uv the card says so instead.
    ASSERT_TRUE(spinUntil([&] { return row->status().action == RuntimeAction::installUV; }, 60s))
        << row->textLabel()->text().toStdString();
    EXPECT_EQ(row->detailLabel()->toolTip(), standIn);
    EXPECT_FALSE(ownPython->isVisible());
    EXPECT_TRUE(callsMade().contains(u"probe"_s));

    // Listed again by the paper's editor, on the chosen interpreter.
    ASSERT_TRUE(spinUntil([&] { return callsMade().contains(u"listing"_s); }, 120s))
        << callsMade().join(u' ').toStdString();
    ASSERT_TRUE(spinUntil([&] { return section->titleLabel()->text() != u"Python · 0 installed"_s; }, 120s))
        << section->titleLabel()->text().toStdString();
}

TEST_F(PackageManagerWindowTest, LinkingAScriptInsideAProjectOffersItsDependenciesOnce)
{
    if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_NE(openOwnPaper(u"# Project\n\n```python\nprint(1)\n```\n"_s), nullptr);
    QDir(dir.path()).mkpath(u"survey/src"_s);
    const QString root = dir.filePath(u"survey"_s);
    QFile manifest(root + u"/pyproject.toml"_s);
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("[project]\nname = \"survey\"\ndependencies = [\"requests\", \"numpy>=1.26\"]\n");
    manifest.close();
    QFile script(root + u"/src/analysis.py"_s);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("print('survey')\n");
    script.close();

    std::optional<Question> asked;
    auto answering = answerNextQuestion(u"Not Now"_s, &asked);
    linkFirstCell(root + u"/src/analysis.py"_s);
    ASSERT_TRUE(spinUntil([&] { return asked.has_value(); }, 60s)) << "the project's offer is made";
    EXPECT_EQ(asked->text, u"survey has no environment yet"_s);
    EXPECT_EQ(asked->informativeText,
        u"Install its 2 declared dependencies into this document’s environment? The project itself isn’t modified."_s);
    const QString paper = json::uuidString(window->document()->settings().id);
    EXPECT_TRUE(PaperRuntimeChoices(PreferencesStore::standard()).isProjectOfferDeclined(root, paper));

    asked.reset();
    answering = answerNextQuestion(u"Not Now"_s, &asked);
    linkFirstCell(root + u"/src/analysis.py"_s);
    QTest::qWait(500);
    EXPECT_FALSE(asked.has_value()) << "a declined project is not offered again";
}

} // namespace
} // namespace lumivarka::apptest

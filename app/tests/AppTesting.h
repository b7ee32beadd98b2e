#pragma once

// Helpers of the app's tests: prompts that answer from a script and record
// what the user would have been told, waiting on the event loop, and papers
// made and read on disk.

#include "app/DocumentController.h"
#include "app/DocumentPrompts.h"
#include "document/PaperDocument.h"
#include "document/ShareInfoProvider.h"
#include "model/MetadataField.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace lumivarka::apptest {

using namespace std::chrono_literals;

struct ShownError {
    QString message;
    QString details;
    QPointer<QWidget> window;
};

// Answers each question with the next scripted answer; a question without
// one is a test failure (recorded in `unexpected`) answered with "cancel".
class ScriptedPrompts final : public DocumentPrompts {
public:
    std::deque<std::optional<QString>> saveLocations;
    std::deque<UnsavedChoice> unsavedChoices;
    std::deque<bool> revertAnswers;
    std::deque<QStringList> openAnswers;
    QList<ShownError> errors;
    // What the questions named: the paper's title, the suggested save place,
    // the folder the Open dialog starts in.
    QStringList askedTitles;
    QStringList suggestedSavePaths;
    QStringList openFolders;
    QStringList unexpected;
    int unsavedQuestions = 0;

    void askToSaveNewPaper(QWidget*, const QString& title, std::function<void(UnsavedChoice)> answer) override
    {
        ++unsavedQuestions;
        askedTitles.append(title);
        if (unsavedChoices.empty()) {
            unexpected.append(QStringLiteral("save question for ") + title);
            answer(UnsavedChoice::cancel);
            return;
        }
        const UnsavedChoice choice = unsavedChoices.front();
        unsavedChoices.pop_front();
        answer(choice);
    }
    void chooseSaveLocation(
        QWidget*, const QString& suggestedPath, std::function<void(std::optional<QString>)> answer) override
    {
        suggestedSavePaths.append(suggestedPath);
        if (saveLocations.empty()) {
            unexpected.append(QStringLiteral("save location"));
            answer(std::nullopt);
            return;
        }
        const std::optional<QString> location = saveLocations.front();
        saveLocations.pop_front();
        answer(location);
    }
    void chooseOpenLocations(QWidget*, const QString& folder, std::function<void(QStringList)> answer) override
    {
        openFolders.append(folder);
        if (openAnswers.empty()) {
            unexpected.append(QStringLiteral("open locations"));
            answer({});
            return;
        }
        const QStringList paths = openAnswers.front();
        openAnswers.pop_front();
        answer(paths);
    }
    void confirmRevert(QWidget*, const QString& title, std::function<void(bool)> answer) override
    {
        askedTitles.append(title);
        if (revertAnswers.empty()) {
            unexpected.append(QStringLiteral("revert"));
            answer(false);
            return;
        }
        const bool confirmed = revertAnswers.front();
        revertAnswers.pop_front();
        answer(confirmed);
    }
    void showError(QWidget* window, const QString& message, const QString& details) override
    {
        errors.append({message, details, window});
    }
};

using testing::patience;
using testing::spinUntil;

inline void spin(std::chrono::milliseconds duration)
{
    QTest::qWait(int(duration.count()));
}

// A paper with `manuscript` saved at `path`.
inline void writePaper(const QString& path, const QString& manuscript, const PaperSettings& settings = {})
{
    PaperDocument paper(manuscript, settings, FileMap{}, FileMap{});
    const auto saved = paper.save(path);
    if (!saved)
        qFatal("could not write the test paper %s", qPrintable(path));
}

// Every file of the package at `path`, by relative path.
inline QMap<QString, QByteArray> packageFiles(const QString& path)
{
    QMap<QString, QByteArray> files;
    const QDir root(path);
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            files.insert(root.relativeFilePath(file), in.readAll());
    }
    return files;
}

// A file that the sharing attributes call shared and read-only.
class ReadOnlySharedProvider final : public ShareInfoProvider {
public:
    std::optional<SharedItemAttributes> attributes(const QString&) const override
    {
        return SharedItemAttributes{true, SharedItemRole::participant, SharedItemPermissions::readOnly, {}};
    }
};

inline MetadataField metadataField(const QString& label, const QString& value)
{
    return MetadataField{.id = QUuid::createUuid(), .label = label, .value = value};
}

// The environment a test starts the program in: its own, without a display.
inline QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The manuscript as a fresh open of the package reads it.
inline QString manuscriptOnDisk(const QString& path)
{
    auto paper = PaperDocument::openPackage(path);
    return paper ? (*paper)->manuscript() : QStringLiteral("<unreadable>");
}

} // namespace lumivarka::apptest

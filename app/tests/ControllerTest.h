#pragma once

// The fixture of tests that open papers through a document controller: a
// temporary folder, scripted prompts, and a controller whose autosave is far
// enough off not to interfere. Whatever a test leaves open closes without
// questions at its end, and any prompt the script did not expect fails it.

#include "AppTesting.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace lumivarka::apptest {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DocumentController::Options options;
        options.prompts = prompts;
        options.autosaveDelay = std::chrono::seconds(60);
        options.autosaveCeiling = std::chrono::seconds(240);
        controller = std::make_unique<DocumentController>(options);
    }

    void TearDown() override
    {
        for (DocumentWindow* open : controller->windows())
            open->document()->requestEditorFlush();
        prompts->unsavedChoices.assign(8, DocumentPrompts::UnsavedChoice::dontSave);
        controller->quit();
        spinUntil([&] { return controller->windows().isEmpty(); });
        EXPECT_TRUE(prompts->unexpected.isEmpty()) << prompts->unexpected.join(QStringLiteral(", ")).toStdString();
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<DocumentController> controller;
};

} // namespace lumivarka::apptest

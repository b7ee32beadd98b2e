#pragma once

// An export made in a paper's window as a writer makes it: File ▸ Export… by
// its shortcut, Export pressed in the sheet, and the save question answered
// with a path chosen beforehand instead of a file dialog. Shared by the
// window's tests and by the driver that starts an export in the running
// program (tools/ExportDriver.cpp).

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/ExportDestinationChooser.h"
#include "app/ExportFlow.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "exportsheet/ExportSheet.h"
#include "testing/Waiting.h"

#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

namespace lumivarka::apptest {

// The save question, answered with a path the caller chose.
class ScriptedDestination final : public ExportDestinationChooser {
public:
    void choose(QWidget*, const Question& question, std::function<void(std::optional<QString>)> answer) override
    {
        questions.append(question);
        answer(next);
    }
    std::optional<QString> next;
    QList<Question> questions;
};

// File ▸ Export… by its shortcut, pressed in the text with the keyboard
// focus there; the sheet once it shows, or null.
inline ExportSheet* openExportSheetByShortcut(DocumentWindow& window)
{
    ExportFlow* flow = window.editorView()->exportFlow();
    QWidget* text = window.editorView()->editor()->textView();
    // The text has the focus again once an earlier sheet has gone.
    window.activateWindow();
    text->setFocus();
    if (!testing::spinUntil([&] { return QApplication::focusWidget() == text; }))
        return nullptr;
    QTest::keyClick(text, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    if (!testing::spinUntil([&] { return flow->sheet() != nullptr && flow->sheet()->isVisible(); }))
        return nullptr;
    return flow->sheet();
}

// Clicks the sheet's export button once it can be pressed; whether it was.
inline bool pressExport(ExportSheet& sheet)
{
    QPushButton* button = sheet.exportButton();
    if (!testing::spinUntil([&] { return button->isEnabled(); }))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace lumivarka::apptest

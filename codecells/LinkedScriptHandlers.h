#pragma once

// LinkedScriptHandlers — what one editor does when a code cell is linked to a
// script file, unlinked, updated from its file, or its file is to be shown
// or opened, and the background check that marks the linked cells whose file
// now differs from their source. Reports go into the cell's error text and
// reach its view through the editor (CodeCellChanges.h), as does a source
// read from the file. The file dialogs and the desktop's file manager
// are the window's; this is the part free of widgets.
//
// One per editor, a child of its coordinator. Main thread.

#include "editor/Binding.h"
#include "model/DataSourceRef.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace lumivarka {

class CodeBlockTextAttachment;
class MarkdownTextViewCoordinator;

class LinkedScriptHandlers final : public QObject {
    Q_OBJECT
public:
    LinkedScriptHandlers(MarkdownTextViewCoordinator& coordinator, Binding<QList<DataSourceRef>> scriptSources);

    // Makes the file at `path` the cell's source and links the cell to it.
    // An unreadable or non-UTF-8 file leaves the cell as it was and says so.
    void link(const std::shared_ptr<CodeBlockTextAttachment>& cell, const QString& path);
    // The cell keeps its current source and becomes editable again; the
    // record stays for other cells.
    void unlink(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    void updateFromFile(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    // Before a linked cell runs: its source becomes the file's text when
    // that differs; a file not found here leaves the source and adds a note
    // to the cell's output that the stored snapshot ran.
    void readBeforeRun(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    // The linked file to show in the file manager; nothing, with the cell
    // told, when it is not found here.
    std::optional<QString> revealablePath(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    // The linked file to open in another program: a script of the cell's
    // language whose link was made here; nothing, with the cell told, else.
    std::optional<QString> openablePath(const std::shared_ptr<CodeBlockTextAttachment>& cell);

    // Checks every linked cell of the text against its file on a pool thread
    // and sets its changed-on-disk mark; checked() follows.
    void syncLinkedScripts();

Q_SIGNALS:
    void checked();

private:
    void notFound(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    void noteRead(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    // The editor tells the cell's view (CodeCellChanges.h).
    void outputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell);
    void sourceReplaced(const std::shared_ptr<CodeBlockTextAttachment>& cell);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    Binding<QList<DataSourceRef>> m_scriptSources;
    // How often each linked cell's source was read from its file: a check
    // that began before a read says nothing about the source it left.
    QHash<const CodeBlockTextAttachment*, quint64> m_reads;
};

} // namespace lumivarka

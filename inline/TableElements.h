#pragma once

// TableElements — puts tables into one editor: the grid editor as the hosted
// view of every table character, and the editor's table handlers
// (TableHandlers) with their notification effects and the refresh of bound
// tables after a run.
//
// Made once per editor view, as its child, beside EmbeddedElements; everything
// it installs ends with it. Main thread.

#include <QObject>

#include <memory>

namespace lumivarka {

class MarkdownTextView;
class TableHandlers;

class TableElements final : public QObject {
    Q_OBJECT
public:
    explicit TableElements(MarkdownTextView* editor);
    ~TableElements() override;

    TableHandlers& handlers() const { return *m_handlers; }

private:
    TableHandlers* m_handlers = nullptr; // child
};

} // namespace lumivarka

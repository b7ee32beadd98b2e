#pragma once

// BlockInsertionProvider — puts new block elements into the text at the caret:
// figures, code cells and tables. Implemented by the element layer;
// registered on the window's EditorProviderRegistry. The editor has already
// moved the caret behind a selected block when these are called. Main thread.

#include "model/ComputeLanguage.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka {

class BlockInsertionProvider {
public:
    virtual ~BlockInsertionProvider() = default;
    // A figure from a path or bytes; an empty path and no bytes make the empty
    // figure that asks for its image.
    virtual void insertFigure(const QString& path, const QString& alt, const std::optional<QByteArray>& data) = 0;
    // A picture dropped or pasted on the editor, as a new figure at the
    // selection; false when the editor did not take it.
    virtual bool insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt) = 0;
    virtual void insertCodeBlock(ComputeLanguage language) = 0;
    virtual void insertTable() = 0;
};

} // namespace lumivarka

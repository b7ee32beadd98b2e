#pragma once

// InlineInsertionProvider — puts inline chips into the text at the caret: a
// citation of a key, a value reference to an expression. (New inline math
// goes through InlineMathInsertion.)
// Registered on the window's EditorProviderRegistry. Main thread.

#include "model/ComputeLanguage.h"

#include <QString>

namespace lumivarka {

class InlineInsertionProvider {
public:
    virtual ~InlineInsertionProvider() = default;
    virtual void insertCitation(const QString& key) = 0;
    virtual void insertValueReference(const QString& expression, ComputeLanguage language) = 0;
};

} // namespace lumivarka

#pragma once

// SupplementViewer — shows one of the paper's supplements when the writer
// follows a supplement cross-reference in the text. Implemented by the
// window; registered on its EditorProviderRegistry. Without it, following
// such a reference does nothing. Main thread.

#include <QString>

namespace lumivarka {

class SupplementViewer {
public:
    virtual ~SupplementViewer() = default;
    // `referenceID`: the anchor the cross-reference names ("supp-…").
    virtual void showSupplement(const QString& referenceID) = 0;
};

} // namespace lumivarka

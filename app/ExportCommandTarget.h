#pragma once

// ExportCommandTarget — the export of a document window as the app-wide File
// menu reaches it ("Export…"). The window publishes it on FocusedValuesBoard
// and must withdraw it before it goes. Main thread.

namespace lumivarka {

class ExportCommandTarget {
public:
    virtual ~ExportCommandTarget() = default;
    // False while the window cannot export (busy, or nothing to export): the
    // item shows disabled.
    virtual bool canExport() const = 0;
    virtual void runExport() = 0;
};

} // namespace lumivarka

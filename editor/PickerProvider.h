#pragma once

// PickerProvider — shows the pickers that choose what to insert: images,
// value references, cross-references. Registered on the window's
// EditorProviderRegistry. Main thread.

namespace lumivarka {

class PickerProvider {
public:
    virtual ~PickerProvider() = default;
    virtual void presentImagePicker() = 0;
    virtual void presentValueReferencePicker() = 0;
    virtual void presentCrossReferencePicker() = 0;
};

} // namespace lumivarka

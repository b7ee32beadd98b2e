#pragma once

// EditorHeaderSource — makes the header that the editor shows above its text
// (the paper's title block). The editor view asks for a new one when it first
// shows and again whenever the inputs' header signature changes; the text view
// takes ownership of each header it is given. The source must outlive the
// editor view it is handed to (the window that owns both). Main thread.

class QWidget;

namespace lumivarka {

class EditorHeaderSource {
public:
    virtual ~EditorHeaderSource() = default;
    virtual QWidget* makeHeader() = 0;
};

} // namespace lumivarka

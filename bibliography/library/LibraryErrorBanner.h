#pragma once

// LibraryErrorBanner — a short error of the library in red, with a warning
// sign, on a faint red rounded ground: above the reference form, under the
// citation key, and in the import sheet.

#include <QWidget>

#include <optional>

class QLabel;

namespace lumivarka {

class LibraryErrorBanner final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryErrorBanner(QWidget* parent = nullptr);

    QString text() const;
    // Shows the banner with the text, or hides it for none.
    void setMessage(const std::optional<QString>& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
};

} // namespace lumivarka

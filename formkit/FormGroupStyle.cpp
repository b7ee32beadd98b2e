/*
 * Keeps the style as a dynamic property on the container and finds it by walking up the parents,
 * so widgets need no link to their container.
 */
#include "formkit/FormGroupStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace lumivarka {

namespace {
constexpr const char* styleProperty = "lumivarkaFormGroupStyle";
}

FormGroupStyle formGroupStyle(const QWidget* widget)
{
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        const QVariant value = at->property(styleProperty);
        if (value.isValid())
            return static_cast<FormGroupStyle>(value.toInt());
    }
    return FormGroupStyle::boxed;
}

int formGroupStyleChangeEvent()
{
    // Registered once on first use, since each registration returns a new number and sender and
    // readers must agree.
    static const int type = QEvent::registerEventType();
    return type;
}

void setFormGroupStyle(QWidget* container, FormGroupStyle style)
{
    // Stored before the events go out, because sendEvent() runs the handlers at once and they read
    // the style back.
    container->setProperty(styleProperty, static_cast<int>(style));
    for (QWidget* child : container->findChildren<QWidget*>()) {
        QEvent change(static_cast<QEvent::Type>(formGroupStyleChangeEvent()));
        QCoreApplication::sendEvent(child, &change);
    }
    container->update();
}

} // namespace lumivarka

/*
 * Counts nested scopes on the application's thread and calls one listener when the count leaves
 * zero and when it returns there.
 */
#include "platform/LongWork.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace lumivarka::longWork {

namespace {

std::function<void(bool)>& longWorkListener()
{
    static std::function<void(bool)> instance;
    return instance;
}

int longWorkDepth = 0;

} // namespace

void setListener(std::function<void(bool started)> newListener)
{
    longWorkListener() = std::move(newListener);
}

Scope::Scope()
    : m_counted(
        QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread())
{
    // The depth is raised before the listener is looked at, so the count stays right while none is
    // set.
    if (m_counted && longWorkDepth++ == 0 && longWorkListener())
        longWorkListener()(true);
}

Scope::~Scope()
{
    if (m_counted && --longWorkDepth == 0 && longWorkListener())
        longWorkListener()(false);
}

} // namespace lumivarka::longWork

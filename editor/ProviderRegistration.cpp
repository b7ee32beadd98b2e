/*
 * Pairs a weak pointer to the registry with the function that takes the provider off it;
 * destruction, move assignment and an explicit reset all go through reset(), which uses that
 * function at most once.
 */
#include "editor/ProviderRegistration.h"

#include "editor/EditorProviderRegistry.h"

#include <utility>

namespace lumivarka {

ProviderRegistration::ProviderRegistration(
    EditorProviderRegistry* registry, std::function<void(EditorProviderRegistry&)> remove)
    : m_registry(registry)
    , m_remove(std::move(remove))
{
}

ProviderRegistration::~ProviderRegistration()
{
    reset();
}

ProviderRegistration::ProviderRegistration(ProviderRegistration&& other) noexcept
    : m_registry(std::exchange(other.m_registry, nullptr))
    , m_remove(std::exchange(other.m_remove, nullptr))
{
}

ProviderRegistration& ProviderRegistration::operator=(ProviderRegistration&& other) noexcept
{
    if (this != &other) {
        // The provider held so far is removed first, or it would stay registered with no receipt
        // to remove it.
        reset();
        m_registry = std::exchange(other.m_registry, nullptr);
        m_remove = std::exchange(other.m_remove, nullptr);
    }
    return *this;
}

bool ProviderRegistration::isActive() const
{
    return !m_registry.isNull() && static_cast<bool>(m_remove);
}

void ProviderRegistration::reset()
{
    // Both members are emptied before the call, so a removal that leads back here finds nothing to
    // do.
    const auto remove = std::exchange(m_remove, nullptr);
    EditorProviderRegistry* registry = m_registry;
    m_registry = nullptr;
    if (registry != nullptr && remove)
        remove(*registry);
}

} // namespace lumivarka

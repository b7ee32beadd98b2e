#pragma once

// ProviderRegistration — the receipt for a provider registered on an
// EditorProviderRegistry. The provider stays registered while its receipt
// lives; destroying or resetting the receipt removes it, unless another
// provider of the same kind has taken its place since. Keep the receipt in the
// object that implements the provider, so that the provider goes from the
// registry when it goes itself.
//
// A receipt that outlives its registry does nothing. Move-only. Main thread.

#include <QPointer>

#include <functional>

namespace lumivarka {

class EditorProviderRegistry;

class [[nodiscard]] ProviderRegistration {
public:
    ProviderRegistration() = default;
    ~ProviderRegistration();
    ProviderRegistration(ProviderRegistration&& other) noexcept;
    ProviderRegistration& operator=(ProviderRegistration&& other) noexcept;
    ProviderRegistration(const ProviderRegistration&) = delete;
    ProviderRegistration& operator=(const ProviderRegistration&) = delete;

    // Removes the provider now; afterwards the receipt is empty.
    void reset();
    bool isActive() const;

private:
    friend class EditorProviderRegistry;
    ProviderRegistration(EditorProviderRegistry* registry, std::function<void(EditorProviderRegistry&)> remove);

    QPointer<EditorProviderRegistry> m_registry;
    std::function<void(EditorProviderRegistry&)> m_remove;
};

} // namespace lumivarka

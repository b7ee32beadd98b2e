/*
 * Holds the draft and files a section shows; present() stores both before render() draws them.
 */
#include "settings/BrandSection.h"

namespace lumivarka {

void BrandSection::present(const BrandDraft& draft, const BrandBundle& bundle)
{
    m_draft = draft;
    m_bundle = bundle;
    render();
}

void BrandSection::commit(BrandDraft draft)
{
    m_draft = std::move(draft);
    Q_EMIT edited(m_draft);
}

} // namespace lumivarka

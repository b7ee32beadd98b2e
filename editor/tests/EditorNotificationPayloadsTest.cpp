/*
 * Checks how a runtime configuration change is read from a notification's object: text that spells
 * a known language gives that language, while an unknown name, no object or a number gives none,
 * which stands for the whole runtime.
 */
#include "editor/EditorNotificationPayloads.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace notifications;
using namespace Qt::StringLiterals;

TEST(EditorNotificationPayloads, RuntimeChangesNameALanguageOrTheWholeRuntime)
{
    const struct {
        const char* name;
        QVariant object;
        std::optional<ComputeLanguage> language;
    } rows[] = {
        {"one language", u"r"_s, ComputeLanguage::r},
        {"unknown language: whole runtime", u"julia"_s, std::nullopt},
        {"no object: whole runtime", QVariant(), std::nullopt},
        {"object that is no text: whole runtime", QVariant(3), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto change
            = RuntimeConfigurationChanged::decode({paperComputeRuntimeConfigurationChanged, row.object, {}});
        EXPECT_EQ(change.language, row.language);
        // Encodes the result with object() and decodes it again: "julia" has become nullopt by now
        // and must stay so.
        const auto again
            = RuntimeConfigurationChanged::decode({paperComputeRuntimeConfigurationChanged, change.object(), {}});
        EXPECT_EQ(again.language, change.language);
    }
}

} // namespace
} // namespace lumivarka

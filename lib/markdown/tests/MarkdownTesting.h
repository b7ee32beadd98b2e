#pragma once

// Helpers of the Markdown library's tests.

#include "markdown/Document.h"

#include <gtest/gtest.h>

#include <expected>
#include <string_view>
#include <utility>

namespace lumivarka::markdowntest {

// `text` parsed; a test failure when it cannot be.
inline markdown::Document parsed(std::string_view text, markdown::ParseOptions options = {})
{
    std::expected<markdown::Document, markdown::ParseError> document = markdown::Document::parse(text, options);
    EXPECT_TRUE(document.has_value());
    return std::move(*document);
}

} // namespace lumivarka::markdowntest

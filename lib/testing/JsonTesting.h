#pragma once

// Small JSON helpers shared by the tests of every folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumivarka::testing {

// The object that `text` holds; a test that passes anything else fails.
inline QJsonObject parse(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

} // namespace lumivarka::testing

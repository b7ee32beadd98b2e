#pragma once

// Helpers of the HTML export's tests.

#include "platform/Date.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTime>

namespace lumivarka::htmltest {

// The day the tests' pages are exported on.
inline const Date exportDay = Date::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));

// The text of a fixture file; a test failure when it cannot be read.
inline QString fixtureText(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The HTML with each drawn formula shortened to its accessible name,
// `<svg "x^2">`, so that expected markup reads as the manuscript does.
inline QString shortFormulas(QString html)
{
    static const QRegularExpression svg(QStringLiteral("<svg [^>]*aria-label=\"([^\"]*)\"[^>]*>.*?</svg>"),
        QRegularExpression::DotMatchesEverythingOption);
    return html.replace(svg, QStringLiteral("<svg \"\\1\">"));
}

} // namespace lumivarka::htmltest

#pragma once
// Shared fixtures of the value-helper tests: a fixed clock, the date-order
// and settings switches, and a workstation locale chosen per test.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "platform/Clock.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Runs a test at a fixed local time with a clean server offset and Australian
// settings; restores everything afterwards.
class ValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
        SetClock(QDateTime(QDate(2024, 3, 13), QTime(9, 15, 30)));  // a Wednesday
        ServerClockOffset = 0;
        UsaSettings = false;
        Pref24Hour = false;
        PrefTimesDotIsColon = false;
        UseNewMapIcons = false;
    }
    void TearDown() override
    {
        clock_.reset();
        ServerClockOffset = 0;
        UsaSettings = false;
        Pref24Hour = false;
        PrefTimesDotIsColon = false;
        UseNewMapIcons = false;
        QLocale::setDefault(savedLocale_);
    }
    void SetClock(const QDateTime &at)
    {
        clock_.reset();
        clock_ = std::make_unique<ScopedLocalClock>(at);
    }

private:
    std::unique_ptr<ScopedLocalClock> clock_;
    QLocale savedLocale_;
};

// The same, under the workstation locale named by the test's parameter
// ("en_AU", "de_DE", ...).
class LocaleValuesTest : public ValuesTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        ValuesTest::SetUp();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
};

inline TDateTime D(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s);
}

#include "core/Money.h"

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const Money &m, std::ostream *os)
{
    *os << m.ToWireText().toStdString();
}

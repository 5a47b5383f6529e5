#include "platform/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsNamesAndSymbols)
{
    const QString text = QString::fromUtf8("Zoë Müller – €5 “quoted”");
    const QByteArray bytes = ToCp1252(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xEB);   // ë
    EXPECT_EQ(FromCp1252(bytes), text);
}

TEST(Cp1252, UnrepresentableBecomesQuestionMarkAndUndefinedBytesSurvive)
{
    EXPECT_EQ(ToCp1252(QString::fromUtf8("日本")), QByteArray("??"));
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D", 5);
    EXPECT_EQ(ToCp1252(FromCp1252(undefined)), undefined);
}

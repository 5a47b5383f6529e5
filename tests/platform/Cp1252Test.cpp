#include "platform/Cp1252.h"

#include <cstring>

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

TEST(Cp1252, EveryByteRoundTripsAndReadsAsUtf8)
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x41), QChar(u'A'));
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));   // €
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));   // Ÿ
    EXPECT_EQ(text.at(0xE9), QChar(0x00E9));   // é
    EXPECT_EQ(ToCp1252(text), all);
    EXPECT_EQ(Cp1252ToUtf8(all), text.toUtf8());
    EXPECT_EQ(QString::fromUtf8(Cp1252ToUtf8(all)), text);
}

// The word-wise scans look at eight bytes (or characters) at a time: one
// character outside ASCII at any place of texts around those widths must be
// found and converted like any other.
TEST(Cp1252, OneHighCharacterAnywhereInTextsOfManyLengths)
{
    for (int length : {1, 7, 8, 9, 15, 16, 31, 32, 33, 40, 64, 65}) {
        for (int at = 0; at < length; ++at) {
            for (unsigned char high : {0x80, 0x81, 0xA0, 0xFF}) {
                QByteArray bytes(length, 'a');
                bytes[at] = char(high);
                const QString text = FromCp1252(bytes);
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " byte " << int(high));
                EXPECT_FALSE(IsAscii(bytes.constData(), bytes.size()));
                EXPECT_GE(text.at(at).unicode(), 0x80);
                EXPECT_EQ(ToCp1252(text), bytes);
                EXPECT_EQ(Cp1252ToUtf8(bytes), text.toUtf8());
            }
            QString wide(length, u'b');
            wide[at] = QChar(0x65E5);  // not in the code page
            QByteArray expected(length, 'b');
            expected[at] = '?';
            EXPECT_EQ(ToCp1252(wide), expected) << length << " " << at;
        }
    }
}

TEST(Cp1252, PlainAsciiPassesThroughUntouched)
{
    const QByteArray ascii("<qiv><getconfig result=\"12 &amp; 13\"/></qiv>\r\n");
    EXPECT_TRUE(IsAscii(ascii.constData(), ascii.size()));
    const QByteArray utf8 = Cp1252ToUtf8(ascii);
    EXPECT_EQ(utf8, ascii);
    EXPECT_EQ(utf8.constData(), ascii.constData());  // no copy made
    EXPECT_EQ(FromCp1252(ascii), QString::fromLatin1(ascii));
    EXPECT_EQ(ToCp1252(QString::fromLatin1(ascii)), ascii);
    EXPECT_TRUE(IsAscii("", 0));
    EXPECT_EQ(ToCp1252(QString()), QByteArray());
    EXPECT_EQ(Cp1252ToUtf8(QByteArray()), QByteArray());
}

// Serialised XML goes out in the code page with what it cannot hold written
// as character references where a reader takes them back as the characters
// (text, attribute values), and as '?' where a reference would stand for
// itself (names, comments, processing instructions, CDATA).
TEST(Cp1252, XmlTextCarriesEveryCharacterAsAReferenceWhereItCan)
{
    const struct {
        const char *what;
        const char *utf8;
        QByteArray wire;
    } cases[] = {
        {"text and value", "<a t=\"中文 😀\">中文 😀</a>",
         "<a t=\"&#x4E2D;&#x6587; &#x1F600;\">&#x4E2D;&#x6587; &#x1F600;</a>"},
        {"code page characters stay bytes", "<a t=\"é€\">ë–?</a>", "<a t=\"\xE9\x80\">\xEB\x96?</a>"},
        {"single quotes", "<a t='中'/>", "<a t='&#x4E2D;'/>"},
        {"a quote of the other kind inside a value", "<a t=\"'中'\" u='\"中\"'>中</a>",
         "<a t=\"'&#x4E2D;'\" u='\"&#x4E2D;\"'>&#x4E2D;</a>"},
        {"names", "<中 文=\"中\"/>", "<? ?=\"&#x4E2D;\"/>"},
        {"comment", "<a><!--中 > 中-->中</a>", "<a><!--? > ?-->&#x4E2D;</a>"},
        {"processing instruction", "<a><?pi 中 > 中?>中</a>", "<a><?pi ? > ?" "?>&#x4E2D;</a>"},
        {"cdata", "<a><![CDATA[中 > 中]]>中</a>", "<a><![CDATA[? > ?]]>&#x4E2D;</a>"},
        {"not UTF-8", "<a>\xFF\xC3</a>", "<a>?" "?</a>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XmlToCp1252(c.utf8, qsizetype(std::strlen(c.utf8))), c.wire);
    }
}

// Highlight look-ups over the settings' highlight lists.
#include "SettingsTestSupport.h"

#include "core/Highlights.h"
#include "core/Preferences.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<THighlightService> entry(const char *code, int puminutes = 0, TColor color = 0)
{
    auto h = std::make_shared<THighlightService>();
    h->code = QString::fromLatin1(code);
    h->puminutes = puminutes;
    h->color = color;
    return h;
}

class Highlights : public ::testing::Test {
protected:
    void TearDown() override
    {
        PrefHighlightService.clear();
        PrefHighlightCustomers.clear();
        PrefHighlightVehicle.clear();
        PrefHighlightNotes.clear();
        PrefLatePUDefault = 0;
    }
};

} // namespace

TEST_F(Highlights, FindsTheFirstEntryIgnoringCase)
{
    PrefHighlightService = {entry("XP", 1), entry("xp", 2)};
    PrefHighlightCustomers = {entry("ACME", 3)};
    PrefHighlightVehicle = {entry("Semi", 4)};
    std::shared_ptr<THighlightService> h = entry("old");
    ASSERT_TRUE(FindServiceHighlight(QStringLiteral("Xp"), h));
    EXPECT_EQ(h, PrefHighlightService[0]); // the entry itself, not a copy
    EXPECT_TRUE(FindCustomerHighlight(QStringLiteral("acme"), h));
    EXPECT_EQ(h->puminutes, 3);
    EXPECT_TRUE(FindVehicleHighlight(QStringLiteral("SEMI"), h));
    EXPECT_EQ(h->puminutes, 4);
    EXPECT_FALSE(FindVehicleHighlight(QStringLiteral("VAN"), h));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(FindServiceHighlight(QStringLiteral("ACME"), h));

    // A row keeps its entry alive when a reload replaces the list.
    FindServiceHighlight(QStringLiteral("XP"), h);
    ReadSettingsText(QStringLiteral(R"(<qiv><PrefHighlightService><serv code="XP" puminutes="9"/></PrefHighlightService></qiv>)"));
    EXPECT_EQ(h->puminutes, 1);
    std::shared_ptr<THighlightService> now;
    ASSERT_TRUE(FindServiceHighlight(QStringLiteral("xp"), now));
    EXPECT_EQ(now->puminutes, 9);
}

TEST_F(Highlights, LatePickupAllowance)
{
    const struct {
        int siteDefault;
        THighlightList entries;
        double minutes;
    } cases[] = {
        {30, {entry("DG", 99)}, 30},                   // no entry for the service
        {30, {entry("exp", 0), entry("EXP", 77)}, 30},  // first entry has none: default
        {30, {entry("exp", 45), entry("EXP", 77)}, 45}, // the first entry's minutes
        {30, {entry("EXP", -5)}, 30},                   // a negative value is not used
        {0, {}, 0},
        {0, {entry("EXP", 20)}, 20},
        {-10, {}, 0},                                   // a negative default: no allowance
        {1500, {}, 1500},                               // one day and one hour
    };
    for (const auto &c : cases) {
        PrefLatePUDefault = c.siteDefault;
        PrefHighlightService = c.entries;
        EXPECT_DOUBLE_EQ(LatePickupAllowance(QStringLiteral("EXP")), c.minutes / 1440.0)
            << c.siteDefault << " " << c.entries.size();
    }
    EXPECT_DOUBLE_EQ(1500 / 1440.0, 1.0 + 1.0 / 24);
}

TEST_F(Highlights, NoteColours)
{
    EXPECT_EQ(ColourToHtmlHex(255), QStringLiteral("FF0000"));
    EXPECT_EQ(ColourToHtmlHex(16711680), QStringLiteral("0000FF"));
    EXPECT_EQ(ColourToHtmlHex(0x00A0B0C0), QStringLiteral("C0B0A0"));
    EXPECT_EQ(ColourToHtmlHex(PrefNoColour), QStringLiteral("FFFFFF"));
    PrefHighlightNotes = {entry("VIP", 0, 255), entry("vip", 0, 65280), entry("NONE", 0, PrefNoColour),
                          entry("SYS", 0, -16)};
    EXPECT_EQ(NoteHighlightColour(QStringLiteral("vip"), QStringLiteral("x")), QStringLiteral("#FF0000"));
    EXPECT_EQ(NoteHighlightColour(QStringLiteral("NONE"), QString()), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(NoteHighlightColour(QStringLiteral("GEN"), QStringLiteral("#123456")), QStringLiteral("#123456"));
    EXPECT_EQ(NoteHighlightColour(QStringLiteral("GEN"), QString()), QString());
    EXPECT_EQ(NoteHighlightColour(QStringLiteral("SYS"), QStringLiteral("black")), QStringLiteral("black"));
}

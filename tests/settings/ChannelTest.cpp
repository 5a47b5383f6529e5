// Despatch channels in the settings file and the channel view of this
// workstation.
#include "SettingsTestSupport.h"

#include "core/Globals.h"
#include "core/Preferences.h"

#include <gtest/gtest.h>

namespace {

// Returns a reference to the list's own entry, not a copy. The pointer is dereferenced unchecked,
// so i must be a position the last ReadSettingsText filled.
const TRadioChannel &channel(int i)
{
    return *PrefDespatchChannel.object(i);
}

// MyChannels and CompanyCount are globals shared with other tests, so the fixture copies them
// before each test and puts them back after.
class ChannelView : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedChannels = MyChannels;
        savedCompanyCount = CompanyCount;
        // Starts with no channel selected, so only the positions a test sets can reach the view.
        MyChannels.fill(false);
    }
    void TearDown() override
    {
        MyChannels = savedChannels;
        CompanyCount = savedCompanyCount;
    }
    decltype(MyChannels) savedChannels{};
    int savedCompanyCount = 0;
};

} // namespace

TEST(Channels, RangesAreCutToTheListSizes)
{
    // 3 service areas, 2 zones, 4 boxes.
    ReadSettingsText(QStringLiteral(R"(<qiv><PrefDespatchChannel>
        <area name="A" companies="0-2,15." servareas="1,3." drzones="0-5." passwd=" pw ">
          <incvehicle code="VAN"/><exvehicle code="BIKE"/><exvehicle code="MB"/>
        </area>
        <other name="B" servareas="" companies="" hubs=""/>
        <area name="C" hubs="1,3,9."/>
      </PrefDespatchChannel></qiv>)"),
                     3, 2, 4);
    // An ASSERT, because channel(0) to channel(2) below need these entries. The count of 3 also
    // shows that the element called "other" is read as a channel.
    ASSERT_EQ(PrefDespatchChannel.count(), 3);
    EXPECT_EQ(PrefDespatchChannel.text(1), QStringLiteral("B"));
    const TRadioChannel &a = channel(0);
    EXPECT_EQ(FlagsText(a.companies), QStringLiteral("1110000000000000")); // 15 is ignored
    EXPECT_EQ(FlagsText(a.servarea), QStringLiteral("0100"));              // 3 is beyond 3 areas
    // The flags run one past the list size and the last stays off: 2 zones give three flags, and
    // "0-5." sets just 0 and 1.
    EXPECT_EQ(FlagsText(a.drzones), QStringLiteral("110"));
    EXPECT_EQ(FlagsText(a.hubs), QStringLiteral("11110")); // "hubs" absent: every box
    EXPECT_EQ(a.passwd, QStringLiteral("pw"));
    EXPECT_EQ(a.IncVehicle, QStringList{"VAN"});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(a.ExVehicle, (QStringList{"BIKE", "MB"}));
    EXPECT_EQ(FlagsText(channel(1).hubs), QStringLiteral("00000")); // empty: none
    EXPECT_EQ(FlagsText(channel(2).hubs), QStringLiteral("01010"));

    // The save lists the set numbers below the list sizes.
    pugi::xml_document out;
    // The returned node is a handle into out, so out must live as long as the checks use it.
    pugi::xml_node s = WriteSettings(out, 3, 2, 4);
    pugi::xml_node area = s.child("PrefDespatchChannel").first_child();
    EXPECT_STREQ(area.name(), "area");
    EXPECT_STREQ(area.attribute("name").value(), "A");
    EXPECT_STREQ(area.attribute("companies").value(), "0-2.");
    EXPECT_STREQ(area.attribute("servareas").value(), "1.");
    EXPECT_STREQ(area.attribute("drzones").value(), "0-1.");
    // Channel A had no "hubs" attribute; the save spells out the resulting full set, boxes 0 to 3.
    EXPECT_STREQ(area.attribute("hubs").value(), "0-3.");
    EXPECT_STREQ(area.next_sibling().attribute("hubs").value(), "");
    EXPECT_STREQ(area.next_sibling().attribute("servareas").value(), "");
}

TEST(Channels, RangeListsReadUpToTenThousandAndWriteAtMostOneThousand)
{
    ReadSettingsText(QStringLiteral(
                         R"(<qiv><PrefDespatchChannel><area name="Big" servareas="0-19999." drzones="5,20000."/></PrefDespatchChannel></qiv>)"),
                     20000, 20001, 0);
    const TRadioChannel &c = channel(0);
    EXPECT_EQ(c.servarea.count(true), 10000);
    EXPECT_TRUE(c.servarea[9999]);
    EXPECT_FALSE(c.servarea[10000]);
    // The limit is on how many numbers a range yields, not on their value: 20000 is still set when
    // listed singly, being below the list size of 20001.
    EXPECT_TRUE(c.drzones[20000]);

    pugi::xml_document out;
    pugi::xml_node s = WriteSettings(out, 20000, 20001, 0);
    // Of the 10000 flags set, the save writes the first 1000.
    EXPECT_STREQ(s.child("PrefDespatchChannel").child("area").attribute("servareas").value(),
                 "0-999.");
}

TEST_F(ChannelView, SelectedChannelsFillTheView)
{
    ReadSettingsText(QStringLiteral(R"(<qiv><PrefDespatchChannel>
        <area name="A" servareas="4." companies="" hubs="1."/>
        <area name="B" servareas="1-2." companies="1-2." hubs="3."/>
        <area name="C" servareas="0." companies="0."/>
      </PrefDespatchChannel></qiv>)"),
                     6, 1, 5);
    // Indexes are channel positions in file order, so A and B are selected and C is not.
    MyChannels[0] = true;
    MyChannels[1] = true;

    RebuildChannelView(6, 5, 1);
    // With a company count of 1, areas land in row 0 whatever the channel's companies say: A names
    // none, yet its area 4 counts.
    EXPECT_TRUE(MyChannelServAreas[0][4]);
    EXPECT_TRUE(MyChannelServAreas[0][1]);
    EXPECT_TRUE(MyChannelServAreas[0][2]);
    EXPECT_FALSE(MyChannelServAreas[0][0]); // channel C is not selected
    EXPECT_FALSE(MyChannelServAreas[1][1]);
    EXPECT_TRUE(MyChannelHubs[1]);
    EXPECT_TRUE(MyChannelHubs[3]);
    // C has no "hubs" attribute and so holds every box; box 0 staying off shows it was left out.
    EXPECT_FALSE(MyChannelHubs[0]);

    // With several companies a service area counts per company of the channel.
    RebuildChannelView(6, 5, 3);
    EXPECT_FALSE(MyChannelServAreas[0][4]); // channel A names no company
    // This flag was set by the first rebuild, so each rebuild has to clear the old view. B now
    // fills rows 1 and 2 only.
    EXPECT_FALSE(MyChannelServAreas[0][1]);
    EXPECT_TRUE(MyChannelServAreas[1][1]);
    EXPECT_TRUE(MyChannelServAreas[2][2]);
    EXPECT_TRUE(MyChannelHubs[3]); // boxes do not depend on companies

    // Only areas and boxes known now take part.
    RebuildChannelView(2, 2, 1);
    EXPECT_FALSE(MyChannelServAreas[0][4]);
    EXPECT_TRUE(MyChannelServAreas[0][1]);
    EXPECT_FALSE(MyChannelHubs[3]);
    EXPECT_TRUE(MyChannelHubs[1]);
}

TEST_F(ChannelView, LimitsOfTheView)
{
    // 202 channels; only positions 0..200 take part.
    QString xml = QStringLiteral("<qiv><PrefDespatchChannel>");
    // Channel i names only area i and box i, so a flag at i shows that position i took part.
    for (int i = 0; i < 202; ++i)
        xml += QStringLiteral("<area name=\"c%1\" servareas=\"%1.\" hubs=\"%1.\"/>").arg(i);
    xml += QStringLiteral("</PrefDespatchChannel></qiv>");
    // List sizes of 300 keep every number used here in range, leaving the position limit as the
    // only cut.
    ReadSettingsText(xml, 300, 0, 300);
    MyChannels.fill(true);
    RebuildChannelView(300, 300, 1);
    EXPECT_TRUE(MyChannelServAreas[0][200]);
    EXPECT_TRUE(MyChannelServAreas[0][0]);
    EXPECT_TRUE(MyChannelHubs[100]);
}

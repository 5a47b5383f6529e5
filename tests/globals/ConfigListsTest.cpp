/*
 * Loads three configuration lists from a small XML document held in memory and looks entries up
 * both ways, file to name and name to file. The lists are shared globals that a later load
 * replaces and a reset unloads, so the order of the steps matters.
 */
#include "core/ConfigLists.h"

#include <gtest/gtest.h>

TEST(ConfigLists, LoadAndLookUp)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        "<options>"
        "<ios><c name='Standard' filename='std.cfg'/><!-- note --><x name='Heavy' filename='heavy.cfg'/>"
        "<c filename='noname.cfg'/><c name='Copy' filename='STD.cfg'/></ios>"
        "<zenkdespatch><c name='Despatch' filename='d.cfg'/></zenkdespatch>"
        "</options>"));
    // In pugixml a missing child gives a null node, and first_child() of that is null too, so the
    // absent iossales needs no check.
    const pugi::xml_node options = doc.child("options");
    IosSalesConfigList.reset();
    LoadIosConfigs(options.child("ios").first_child());
    LoadIosSalesConfigs(options.child("iossales").first_child());   // absent: an empty list
    LoadZenkDespatchConfigs(options.child("zenkdespatch").first_child());

    ASSERT_TRUE(IosConfigList);
    // The XML comment between the entries adds nothing to the count.
    EXPECT_EQ(IosConfigList->size(), 4);   // every element, whatever its name
    // Case is ignored, so both std.cfg and STD.cfg match.
    EXPECT_EQ(IosConfigNameByFile("STD.CFG"), "Standard");   // first of two
    EXPECT_EQ(IosConfigFileByName("heavy"), "heavy.cfg");
    EXPECT_EQ(IosConfigNameByFile("noname.cfg"), "");
    EXPECT_EQ(IosConfigFileByName(""), "noname.cfg");   // an unnamed entry is found by an empty name
    EXPECT_EQ(IosConfigFileByName("missing"), "");
    EXPECT_EQ(IosSalesConfigNameByFile("std.cfg"), "");
    EXPECT_EQ(ZenkDespatchConfigFileByName("DESPATCH"), "d.cfg");
    EXPECT_EQ(ZenkDespatchConfigNameByFile("d.cfg"), "Despatch");

    // A second load replaces the list.
    LoadIosConfigs(options.child("zenkdespatch").first_child());
    EXPECT_EQ(IosConfigList->size(), 1);
    EXPECT_EQ(IosConfigNameByFile("std.cfg"), "");

    IosConfigList.reset();
    EXPECT_EQ(IosConfigFileByName("Despatch"), "");   // not loaded
}

// What a settings file holds that the console does not read, kept at a read
// and written back in its place at the save.
#include "RawXml.h"
#include "SettingsTestSupport.h"

#include "core/KeptElements.h"

#include <gtest/gtest.h>

namespace {

bool IsItem(const pugi::xml_node &e) { return std::string(e.name()) == "item"; }

// What the console writes: its items, renamed and renumbered as a save does.
void WriteItems(pugi::xml_node root, int count)
{
    for (int i = 0; i < count; ++i)
        root.append_child("item").append_attribute("n") = i;
}

} // namespace

// Each element not read goes back after as many of the written elements as
// there were read ones before it; several in one place keep their order; the
// file's root attributes come back unless the console reads them.
TEST(KeptElements, UnreadElementsGoBackInTheirPlaces)
{
    const struct {
        const char *name;
        const char *file;
        int written;   // items the console writes at the save
        TKeptElements::TRootAttributes attributes;
        const char *saved;
    } cases[] = {
        {"nothing foreign", "<qiv><item/><item/></qiv>", 2, TKeptElements::TRootAttributes::NotRead,
         "<qiv><item n=\"0\"/><item n=\"1\"/></qiv>"},
        {"first, between and last", "<qiv><a/><item/><b x=\"1\"><c/></b><item/><d/></qiv>", 2,
         TKeptElements::TRootAttributes::NotRead,
         "<qiv><a/><item n=\"0\"/><b x=\"1\"><c/></b><item n=\"1\"/><d/></qiv>"},
        {"two in one place", "<qiv><item/><a/><b/><item/></qiv>", 2, TKeptElements::TRootAttributes::NotRead,
         "<qiv><item n=\"0\"/><a/><b/><item n=\"1\"/></qiv>"},
        {"fewer written than read", "<qiv><item/><item/><item/><a/></qiv>", 1,
         TKeptElements::TRootAttributes::NotRead, "<qiv><item n=\"0\"/><a/></qiv>"},
        {"more written than read", "<qiv><a/><item/><b/></qiv>", 3, TKeptElements::TRootAttributes::NotRead,
         "<qiv><a/><item n=\"0\"/><item n=\"1\"/><item n=\"2\"/><b/></qiv>"},
        {"after the last read", "<qiv><item/><a/><item/><b/></qiv>", 3, TKeptElements::TRootAttributes::NotRead,
         "<qiv><item n=\"0\"/><a/><item n=\"1\"/><item n=\"2\"/><b/></qiv>"},
        {"none written", "<qiv><item/><a/><b/></qiv>", 0, TKeptElements::TRootAttributes::NotRead,
         "<qiv><a/><b/></qiv>"},
        {"only foreign", "<qiv><PrefAdminUsers><user name=\"tom\"/></PrefAdminUsers></qiv>", 1,
         TKeptElements::TRootAttributes::NotRead,
         "<qiv><PrefAdminUsers><user name=\"tom\"/></PrefAdminUsers><item n=\"0\"/></qiv>"},
        {"root attributes not read", "<qiv version=\"2\" n=\"9\"><item/></qiv>", 1,
         TKeptElements::TRootAttributes::NotRead, "<qiv n=\"9\" version=\"2\"><item n=\"0\"/></qiv>"},
        {"root attributes read", "<qiv version=\"2\"><item/><a/></qiv>", 1, TKeptElements::TRootAttributes::Read,
         "<qiv><item n=\"0\"/><a/></qiv>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document file;
        ASSERT_TRUE(file.load_string(c.file));
        TKeptElements kept;
        kept.Keep(file.document_element(), IsItem, c.attributes);
        file.reset();   // what was kept is a copy
        pugi::xml_document saved;
        pugi::xml_node root = saved.append_child("qiv");
        if (std::string(c.name) == "root attributes not read")
            root.append_attribute("n") = 9;   // written by the console: not doubled
        WriteItems(root, c.written);
        kept.WriteBack(root);
        EXPECT_EQ(RawXml(root), c.saved);
    }
}

// Kept by file name; a later keep replaces an earlier one, a null root or a
// read through LoadSettingsFile forgets it.
TEST(KeptElements, KeptByFileUntilTheNextRead)
{
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string("<qiv><item/><note/></qiv>"));
    KeepUnreadElements(QStringLiteral("some.xml"), file.document_element(), IsItem);
    auto written = [](const char *name) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("qiv");
        WriteItems(root, 1);
        WriteBackUnreadElements(QString::fromLatin1(name), root);
        return RawXml(root);
    };
    EXPECT_EQ(written("SOME.xml"), "<qiv><item n=\"0\"/><note/></qiv>");
    EXPECT_EQ(written("other.xml"), "<qiv><item n=\"0\"/></qiv>");
    KeepUnreadElements(QStringLiteral("some.xml"), pugi::xml_node(), IsItem);
    EXPECT_EQ(written("some.xml"), "<qiv><item n=\"0\"/></qiv>");

    KeepUnreadElements(QStringLiteral("some.xml"), file.document_element(), IsItem);
    pugi::xml_document holder;
    pugi::xml_node root;
    // No link: nothing is read, and what was kept is forgotten.
    EXPECT_EQ(LoadSettingsFile(QStringLiteral("some.xml"), holder, root), TSettingsFileRead::NoAnswer);
    EXPECT_EQ(written("some.xml"), "<qiv><item n=\"0\"/></qiv>");
}

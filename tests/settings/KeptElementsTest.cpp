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
        // In the file's order, the one the console wrote not doubled.
        {"root attributes not read", "<qiv version=\"2\" n=\"9\"><item/></qiv>", 1,
         TKeptElements::TRootAttributes::NotRead, "<qiv version=\"2\" n=\"9\"><item n=\"0\"/></qiv>"},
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

namespace {

// A file of templates ("t", told by their title, reading "title" and
// "text"), each holding "v" entries (told by their code, reading "code") and
// "r" ranges (their text).
const TKeptElements::TReading &EntryReading()
{
    static const TKeptElements::TReading entry = [] {
        TKeptElements::TReading r = TKeptElements::Attributes({"code"});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "code"); };
        return r;
    }();
    return entry;
}

// "r": text read, told by its place among those of its template (written
// in the same order as read).
const TKeptElements::TReading &RangeReading()
{
    static const TKeptElements::TReading range = [] {
        TKeptElements::TReading r;
        r.text = true;
        r.key = [](const pugi::xml_node &e) {
            int n = 0;
            for (pugi::xml_node p = e.previous_sibling("r"); p; p = p.previous_sibling("r"))
                ++n;
            return QString::number(n);
        };
        return r;
    }();
    return range;
}

const TKeptElements::TReading &TemplateReading()
{
    static const TKeptElements::TReading t = [] {
        TKeptElements::TReading r = TKeptElements::Attributes({"title", "text"});
        r.element = [](const pugi::xml_node &c) {
            return std::string(c.name()) == "v" ? &EntryReading()
                   : std::string(c.name()) == "r" ? &RangeReading()
                                                  : nullptr;
        };
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "title"); };
        return r;
    }();
    return t;
}

TKeptElements::TReading FileReading()
{
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &c) {
        return std::string(c.name()) == "t" ? &TemplateReading() : nullptr;
    };
    return r;
}

// A file, what the console writes at the save, and what must be saved.
struct TSaveCase {
    const char *name;
    const char *file;
    const char *written;
    const char *saved;
};

// Keeps what `reading` does not read of the case's file, puts it back into
// what the console writes, and compares that with what must be saved;
// whether anything was kept.
bool ExpectSaved(const TKeptElements::TReading &reading, const TSaveCase &c)
{
    SCOPED_TRACE(c.name);
    pugi::xml_document file, saved;
    EXPECT_TRUE(file.load_string(c.file, pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
    EXPECT_TRUE(saved.load_string(c.written));
    TKeptElements kept;
    kept.Keep(file.document_element(), reading);
    file.reset();   // what was kept is a copy
    kept.WriteBack(saved.document_element());
    EXPECT_EQ(RawXml(saved.document_element()), c.saved);
    return !kept.empty();
}

} // namespace

// What the console does not read of its own entries (an attribute, a child,
// text, a comment) goes back into the entry it was read with, in its place,
// wherever the entry now stands among those written; an entry no longer
// written takes what it held with it.
TEST(KeptElements, UnreadPartsOfEntriesGoBackIntoTheirEntries)
{
    const TSaveCase cases[] = {
        {"an attribute and a child", R"(<qiv><t title="A" colour="red" text="a"><note>keep me</note></t></qiv>)",
         R"(<qiv><t title="A" text="changed"/></qiv>)",
         R"(<qiv><t title="A" colour="red" text="changed"><note>keep me</note></t></qiv>)"},
        {"attributes first, between and last", R"(<qiv><t x="1" title="A" y="2" z="3" text="a" w="4"/></qiv>)",
         R"(<qiv><t title="A" text="a"/></qiv>)", R"(<qiv><t x="1" title="A" y="2" z="3" text="a" w="4"/></qiv>)"},
        {"one the console writes now is not doubled", R"(<qiv><t title="A" text="a" x="1"/></qiv>)",
         R"(<qiv><t title="A" text="a" x="9"/></qiv>)", R"(<qiv><t title="A" text="a" x="9"/></qiv>)"},
        {"a read attribute left out stays out", R"(<qiv><t title="A" text="a" x="1"/></qiv>)",
         R"(<qiv><t title="A"/></qiv>)", R"(<qiv><t title="A" x="1"/></qiv>)"},
        {"entries moved, one gone, one new",
         R"(<qiv><t title="A" a="1"/><t title="B" b="2"/><t title="C" c="3"/></qiv>)",
         R"(<qiv><t title="C"/><t title="N"/><t title="A"/></qiv>)",
         R"(<qiv><t title="C" c="3"/><t title="N"/><t title="A" a="1"/></qiv>)"},
        {"two of one title", R"(<qiv><t title="A" n="1"/><t title="A" n="2"/><t title="A" n="3"/></qiv>)",
         R"(<qiv><t title="A"/><t title="A"/></qiv>)", R"(<qiv><t title="A" n="1"/><t title="A" n="2"/></qiv>)"},
        {"written as one", R"(<qiv><t title="A" n="1"><x/></t><t title="A" m="2"><y/></t></qiv>)",
         R"(<qiv><t title="A"/></qiv>)", R"(<qiv><t title="A" m="2" n="1"><y/><x/></t></qiv>)"},
        {"entries of entries", R"(<qiv><t title="A"><v code="1" q="x"><w/></v><z/><v code="2"/></t></qiv>)",
         R"(<qiv><t title="A"><v code="2"/><v code="1"/><v code="3"/></t></qiv>)",
         R"(<qiv><t title="A"><v code="2"/><z/><v code="1" q="x"><w/></v><v code="3"/></t></qiv>)"},
        {"text not read", R"(<qiv><t title="A">some words</t></qiv>)", R"(<qiv><t title="A"/></qiv>)",
         R"(<qiv><t title="A">some words</t></qiv>)"},
        {"beside text read", R"(<qiv><t title="A"><r>1-3.<s/></r><r><u/>4.</r></t></qiv>)",
         R"(<qiv><t title="A"><r>7.</r><r>8.</r></t></qiv>)",
         R"(<qiv><t title="A"><r>7.<s/></r><r><u/>8.</r></t></qiv>)"},
        // Readers take an element's first text (xml_text, child_value): text
        // after a comment or a child in it is no part of what they read.
        {"text after the text read", R"(<qiv><t title="A"><r>1-3,<!--far-->4-5.</r><r><![CDATA[6.]]><s/>9.</r></t></qiv>)",
         R"(<qiv><t title="A"><r>7.</r><r>8.</r></t></qiv>)",
         R"(<qiv><t title="A"><r>7.<!--far-->4-5.</r><r>8.<s/>9.</r></t></qiv>)"},
        {"comments and instructions", R"(<qiv><!--top--><t title="A"><!--in--></t><?pi one?><t title="B"/></qiv>)",
         R"(<qiv><t title="B"/><t title="A"/></qiv>)",
         R"(<qiv><!--top--><t title="B"/><?pi one?><t title="A"><!--in--></t></qiv>)"},
        {"nothing foreign", R"(<qiv><t title="A" text="a"><v code="1"/></t></qiv>)",
         R"(<qiv><t title="A" text="b"/></qiv>)", R"(<qiv><t title="A" text="b"/></qiv>)"},
    };
    for (const TSaveCase &c : cases)
        EXPECT_EQ(ExpectSaved(FileReading(), c), std::string(c.name) != "nothing foreign") << c.name;
}

// An entry that may be renamed keeps what it did not read of its own
// element, and its writer puts that back whatever its name is now.
TEST(KeptElements, AnEntryKeepsItsOwn)
{
    pugi::xml_document file;
    ASSERT_TRUE(file.load_string(R"(<t title="A" colour="red"><note/></t>)"));
    const TKeptEntry kept = KeepEntry(file.document_element(), TemplateReading());
    ASSERT_TRUE(kept);
    EXPECT_FALSE(KeepEntry(file.document_element(), TKeptElements::Whole()));
    file.reset();
    pugi::xml_document saved;
    pugi::xml_node t = saved.append_child("t");
    t.append_attribute("title") = "Renamed";
    WriteBackEntry(kept, t);
    WriteBackEntry(TKeptEntry(), t);
    EXPECT_EQ(RawXml(t), R"(<t title="Renamed" colour="red"><note/></t>)");
}

namespace {

// Entries ("v", told by their code) read under any name that carries a code;
// lists ("list", told by nothing: one of each name) of them; the console
// writes "v" and "list".
const TKeptElements::TReading &NamedEntryReading()
{
    static const TKeptElements::TReading entry = [] {
        TKeptElements::TReading r = TKeptElements::Attributes({"code"});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "code"); };
        r.name = "v";
        return r;
    }();
    return entry;
}

const TKeptElements::TReading &NamedListReading()
{
    static const TKeptElements::TReading list = [] {
        TKeptElements::TReading r;
        r.key = [](const pugi::xml_node &) { return QString(); };
        r.element = [](const pugi::xml_node &c) { return c.attribute("code") ? &NamedEntryReading() : nullptr; };
        return r;
    }();
    return list;
}

TKeptElements::TReading NamedFileReading()
{
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &) { return &NamedListReading(); };
    return r;
}

} // namespace

// An entry read under another name than the one the console writes (letter
// case too) is written back under its own, with all it held that the console
// does not read, found by its key among those written under the console's
// name; one read under the console's name is left as written.
TEST(KeptElements, AnEntryReadUnderAnotherNameKeepsIt)
{
    const TSaveCase cases[] = {
        {"its name, attributes and children",
         R"(<qiv><a><service code="EXP" priority="2"><sub/></service><v code="STD"/></a></qiv>)",
         R"(<qiv><a><v code="EXP"/><v code="STD"/></a></qiv>)",
         R"(<qiv><a><service code="EXP" priority="2"><sub/></service><v code="STD"/></a></qiv>)"},
        {"its name alone", R"(<qiv><a><V code="EXP"/></a></qiv>)", R"(<qiv><a><v code="EXP"/></a></qiv>)",
         R"(<qiv><a><V code="EXP"/></a></qiv>)"},
        {"moved among the written", R"(<qiv><a><x code="1"/><y code="2" n="2"/></a></qiv>)",
         R"(<qiv><a><v code="2"/><v code="3"/><v code="1"/></a></qiv>)",
         R"(<qiv><a><y code="2" n="2"/><v code="3"/><x code="1"/></a></qiv>)"},
        {"in the list of its name only", R"(<qiv><a><x code="1"/></a><b><v code="1"/></b></qiv>)",
         R"(<qiv><a><v code="1"/></a><b><v code="1"/></b></qiv>)",
         R"(<qiv><a><x code="1"/></a><b><v code="1"/></b></qiv>)"},
        {"no longer written", R"(<qiv><a><x code="1"/></a></qiv>)", R"(<qiv><a><v code="2"/></a></qiv>)",
         R"(<qiv><a><v code="2"/></a></qiv>)"},
        {"under the console's own name", R"(<qiv><a><v code="1"/></a></qiv>)",
         R"(<qiv><a><v code="1"/></a></qiv>)", R"(<qiv><a><v code="1"/></a></qiv>)"},
    };
    for (const TSaveCase &c : cases)
        EXPECT_EQ(ExpectSaved(NamedFileReading(), c), std::string(c.name) != "under the console's own name")
            << c.name;
    // An entry that keeps its own: its name too.
    pugi::xml_document entry;
    ASSERT_TRUE(entry.load_string(R"(<Future code="1"/>)"));
    const TKeptEntry keptEntry = KeepEntry(entry.document_element(), NamedEntryReading());
    ASSERT_TRUE(keptEntry);
    entry.reset();
    pugi::xml_document written;
    pugi::xml_node v = written.append_child("v");
    v.append_attribute("code") = "9";
    WriteBackEntry(keptEntry, v);
    EXPECT_EQ(RawXml(v), R"(<Future code="9"/>)");
}

namespace {

// Lists ("list", one of each name shown, reading "title") of entries ("v",
// told by their code); a file of them.
const TKeptElements::TReading &FirstListReading()
{
    static const TKeptElements::TReading list = [] {
        TKeptElements::TReading r = TKeptElements::Attributes({"title"});
        r.key = [](const pugi::xml_node &) { return QString(); };
        r.element = [](const pugi::xml_node &c) { return std::string(c.name()) == "v" ? &EntryReading() : nullptr; };
        r.firstOnly = true;
        return r;
    }();
    return list;
}

TKeptElements::TReading FirstListsFileReading()
{
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &c) {
        const std::string name = c.name();
        return name == "a" || name == "b" ? &FirstListReading() : nullptr;
    };
    return r;
}

} // namespace

// Of lists read one of each name, a later one of a name is kept whole in its
// place, whatever the one read and written holds and however many follow.
TEST(KeptElements, ALaterListOfANameReadOnceIsKeptWhole)
{
    const TSaveCase cases[] = {
        {"a second of a name", R"(<qiv><a title="A" x="1"><v code="1"/></a><a title="B" x="2"><v code="2"/></a></qiv>)",
         R"(<qiv><a title="A"><v code="1"/><v code="3"/></a></qiv>)",
         R"(<qiv><a title="A" x="1"><v code="1"/><v code="3"/></a><a title="B" x="2"><v code="2"/></a></qiv>)"},
        {"among others", R"(<qiv><a title="A"/><b title="B"/><a title="A2"><v code="1" q="y"/></a><b title="B2"/><a/></qiv>)",
         R"(<qiv><a title="A"/><b title="B"/></qiv>)",
         R"(<qiv><a title="A"/><b title="B"/><a title="A2"><v code="1" q="y"/></a><b title="B2"/><a/></qiv>)"},
        {"the first one written no more", R"(<qiv><a title="A"/><c/><a title="A2"/></qiv>)", R"(<qiv/>)",
         R"(<qiv><c/><a title="A2"/></qiv>)"},
    };
    for (const TSaveCase &c : cases)
        EXPECT_TRUE(ExpectSaved(FirstListsFileReading(), c)) << c.name;
}

namespace {

// Entries ("v", told by their code) read as a number "n", a flag "f", a text
// "t" and as they stand "r".
const TKeptElements::TReading &TypedEntryReading()
{
    static const TKeptElements::TReading entry = [] {
        using V = TKeptElements::TValue;
        TKeptElements::TReading r = TKeptElements::TypedAttributes(
            {{"code", V::Text}, {"n", V::Number}, {"f", V::Flag}, {"t", V::Text}, {"r", V::Raw}});
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "code"); };
        return r;
    }();
    return entry;
}

TKeptElements::TReading TypedFileReading()
{
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &) { return &TypedEntryReading(); };
    return r;
}

} // namespace

// An attribute read in a form of its own and written again with the text the
// console makes of it (it did not change it) goes back as read; one changed,
// or not written, is as the console wrote it.
TEST(KeptElements, AnAttributeWrittenAgainUnchangedGoesBackAsRead)
{
    const TSaveCase cases[] = {
        {"a number", R"(<qiv><v code="1" n="02"/><v code="2" n="+2"/><v code="3" n="x"/></qiv>)",
         R"(<qiv><v code="1" n="2"/><v code="2" n="2"/><v code="3" n="0"/></qiv>)",
         R"(<qiv><v code="1" n="02"/><v code="2" n="+2"/><v code="3" n="x"/></qiv>)"},
        {"a number changed", R"(<qiv><v code="1" n="02"/></qiv>)", R"(<qiv><v code="1" n="3"/></qiv>)",
         R"(<qiv><v code="1" n="3"/></qiv>)"},
        {"a flag", R"(<qiv><v code="1" f="yes"/><v code="2" f="0"/><v code="3" f="yes"/></qiv>)",
         R"(<qiv><v code="1" f="True"/><v code="2" f="False"/><v code="3" f="False"/></qiv>)",
         R"(<qiv><v code="1" f="yes"/><v code="2" f="0"/><v code="3" f="False"/></qiv>)"},
        {"a text and a key", R"(<qiv><v code=" 1 " t=" a "/></qiv>)", R"(<qiv><v code="1" t="a"/></qiv>)",
         R"(<qiv><v code=" 1 " t=" a "/></qiv>)"},
        {"not written", R"(<qiv><v code="1" n="02" t=" a"/></qiv>)", R"(<qiv><v code="1"/></qiv>)",
         R"(<qiv><v code="1"/></qiv>)"},
        {"as it stands", R"(<qiv><v code="1" r=" 1-3, 5."/></qiv>)", R"(<qiv><v code="1" r="1-3,5."/></qiv>)",
         R"(<qiv><v code="1" r="1-3,5."/></qiv>)"},
        {"the console's own form", R"(<qiv><v code="1" n="2" f="True" t="a"/></qiv>)",
         R"(<qiv><v code="1" n="2" f="True" t="a"/></qiv>)", R"(<qiv><v code="1" n="2" f="True" t="a"/></qiv>)"},
    };
    for (const TSaveCase &c : cases)
        EXPECT_EQ(ExpectSaved(TypedFileReading(), c), std::string(c.name) != "the console's own form" &&
                                                          std::string(c.name) != "as it stands")
            << c.name;
}

namespace {

// "v" entries told by their code, whose text the console reads and writes
// again in a form of its own: trimmed, without a closing ".".
TKeptElements::TReading TextFileReading()
{
    static const TKeptElements::TReading entry = [] {
        TKeptElements::TReading r = TKeptElements::Attributes({"code"}, true);
        r.key = [](const pugi::xml_node &e) { return TKeptElements::AttributeKey(e, "code"); };
        r.writtenText = [](const pugi::xml_node &e) {
            std::string t = QString::fromUtf8(e.child_value()).trimmed().toStdString();
            if (!t.empty() && t.back() == '.')
                t.pop_back();
            return t;
        };
        return r;
    }();
    TKeptElements::TReading r;
    r.element = [](const pugi::xml_node &) { return &entry; };
    return r;
}

} // namespace

// An element's text read in a form of its own and written again with the
// text the console makes of it goes back as read (as CDATA when it was,
// and where the console now writes none for it); one changed, or not
// written, is as the console wrote it; text after a comment stays after it.
TEST(KeptElements, ATextWrittenAgainUnchangedGoesBackAsRead)
{
    const TSaveCase cases[] = {
        {"a form of its own", R"(<qiv><v code="1"> a. </v><v code="2">b</v></qiv>)",
         R"(<qiv><v code="1">a</v><v code="2">b</v></qiv>)", R"(<qiv><v code="1"> a. </v><v code="2">b</v></qiv>)"},
        {"changed", R"(<qiv><v code="1"> a. </v></qiv>)", R"(<qiv><v code="1">c</v></qiv>)",
         R"(<qiv><v code="1">c</v></qiv>)"},
        {"CDATA", R"(<qiv><v code="1"><![CDATA[ a ]]></v></qiv>)", R"(<qiv><v code="1">a</v></qiv>)",
         R"(<qiv><v code="1"><![CDATA[ a ]]></v></qiv>)"},
        {"written as none", R"(<qiv><v code="1">.</v></qiv>)", R"(<qiv><v code="1"/></qiv>)",
         R"(<qiv><v code="1">.</v></qiv>)"},
        {"not written", R"(<qiv><v code="1"> a </v></qiv>)", R"(<qiv><v code="1"/></qiv>)",
         R"(<qiv><v code="1"/></qiv>)"},
        {"text after a comment", R"(<qiv><v code="1"> a <!-- c -->b</v></qiv>)", R"(<qiv><v code="1">a</v></qiv>)",
         R"(<qiv><v code="1"> a <!-- c -->b</v></qiv>)"},
        {"moved among the entries", R"(<qiv><v code="1">a.</v><v code="2">b.</v></qiv>)",
         R"(<qiv><v code="2">b</v><v code="1">a</v></qiv>)", R"(<qiv><v code="2">b.</v><v code="1">a.</v></qiv>)"},
        {"the console's own form", R"(<qiv><v code="1">a</v></qiv>)", R"(<qiv><v code="1">a</v></qiv>)",
         R"(<qiv><v code="1">a</v></qiv>)"},
    };
    for (const TSaveCase &c : cases)
        EXPECT_EQ(ExpectSaved(TextFileReading(), c), std::string(c.name) != "the console's own form") << c.name;
}

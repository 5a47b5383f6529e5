#pragma once
// What a server-held settings file holds that the console does not read (an
// element of another kind, the entries of a wrong file saved under the
// file's name, what a newer console wrote: an entry, a setting, an attribute
// or a child of one of the console's own entries, a comment) is written back
// unchanged in its place beside what the console writes, rather than dropped
// at the next save.
//
// A reading (TReading) says what the console reads of an element: which of
// its attributes, whether its text, and which of its child elements, each
// with a reading of its own. What it does not read is kept: attributes,
// child elements, text, comments and processing instructions; and of what
// it reads, the text of an attribute it writes again unchanged in a form of
// its own (a number, a flag, a text trimmed). A child read
// that holds something unread is found again among the children written at
// the save by its key (its identity: a code, a name), and gets back what it
// held. A file's reader keeps what it did not read (KeepUnreadElements) and
// its writer puts it back (WriteBackUnreadElements); each read of the file
// through LoadSettingsFile forgets what an earlier one kept. An entry the
// console may rename or move (so that no key finds it again) keeps its own:
// it holds a TKeptElements of its element, and its writer puts that back.
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TKeptElements {
public:
    // What the console reads of an element. A reading returned for a child
    // is kept with what was kept of the child, for its key: it must outlive
    // that (a static one).
    struct TReading {
        // The attributes it reads, by name; none when empty.
        std::function<bool(const char *name)> attribute;
        // Whether it reads the element's text: its first text node, as
        // xml_text and child_value do (else the text is kept). Text after
        // that one is kept in its place.
        bool text = false;
        // The reading of a child element it reads; null for one it does not
        // read, which is kept whole. None is read when empty.
        std::function<const TReading *(const pugi::xml_node &child)> element;
        // The element's identity among the elements its parent's writer
        // writes (with the element's name, letter case ignored): what it
        // holds unread goes back into the written element of the same name
        // and key. When empty, what it holds unread is not kept (an element
        // the console writes exactly as it read it, or an entry that keeps
        // its own).
        std::function<QString(const pugi::xml_node &element)> key;
        // The name the console writes the element under. One read under
        // another name (letter case too: a file written elsewhere) keeps its
        // own, which the written element takes back, and is found again by
        // its key among those the console writes under this one. When empty
        // the name is the element's own (a file's root, or an element read
        // only under the name it is written with).
        std::string name;
        // The text the console writes again for an attribute it read and
        // did not change: its writer's text of what its reader made of the
        // attribute ("2" of "02" or "+2", a text trimmed). An attribute the
        // console writes with that text goes back with the text it had.
        // When empty, an attribute read is written as the console writes it.
        std::function<std::string(const pugi::xml_attribute &read)> written;
        // The same for the element's text it reads (`text`): its writer's
        // text of what its reader made of it ("1-3,5." of "5,1-3"). Written
        // with that text (or none, when that is empty), the element's text
        // goes back as it was read, as CDATA when it was, as its first text
        // node. When empty, the text read is written as the console writes it.
        std::function<std::string(const pugi::xml_node &element)> writtenText;
        // Whether only the first child of its name (the name it is written
        // under) and key among its parent's is read (a list a page shows one
        // of): a later one is not read, and is kept whole in its place.
        bool firstOnly = false;
    };
    // How the console reads an attribute's text, and writes what it read:
    // trimmed text (GetAttrText, TextToAttr), a whole number (GetAttrInt,
    // IntToAttr), a flag (GetAttrBool, BoolToAttr); or in a way of its own
    // that it writes as it stands (Raw: nothing to give back).
    enum class TValue { Text, Number, Flag, Raw };
    // The text the console writes for what it reads of `a` as `value`.
    static std::string WrittenText(const pugi::xml_attribute &a, TValue value);
    // A reading that reads everything: nothing of the element is kept.
    static const TReading &Whole();
    // Reads the named attributes (and the text when `text`), no child element.
    static TReading Attributes(std::vector<std::string> names, bool text = false);
    // The same, each attribute read as its value: one the console writes
    // again as it read it goes back with the text it had.
    static TReading TypedAttributes(std::vector<std::pair<std::string, TValue>> attributes, bool text = false);
    // The text of the attribute `name`, trimmed: a key.
    static QString AttributeKey(const pugi::xml_node &element, const char *name);

    // Whether the console reads an element of the file's root.
    using TReads = std::function<bool(const pugi::xml_node &element)>;
    enum class TRootAttributes { Read, NotRead };

    TKeptElements();
    TKeptElements(const TKeptElements &) = delete;
    TKeptElements &operator=(const TKeptElements &) = delete;

    // Keeps a copy of what `reading` says the console does not read of
    // `element`, with its place. Forgets what was kept before; a null element
    // keeps nothing.
    void Keep(const pugi::xml_node &element, const TReading &reading);
    // The same for a root whose child elements `reads` reads whole (or not
    // at all), and whose attributes the console reads all or none of.
    void Keep(const pugi::xml_node &root, const TReads &reads, TRootAttributes attributes);
    void Clear();
    bool empty() const;

    // Puts what was kept into `element`, which holds what the console writes:
    // its own name when it was read under another than the one written; the
    // text an attribute, or the element's text, had when the console wrote
    // it again unchanged; an
    // attribute after the one before it in the file (first when none was;
    // an attribute the console wrote is not written twice); a child node
    // after as many of the element's children (elements and text) as there
    // were read ones before it (at the end when there are fewer now, or when
    // it came after the last one read), in their order; and into each written child
    // of the name and key of a read child, what that one held unread (its
    // name among it).
    void WriteBack(pugi::xml_node element) const;

private:
    static constexpr size_t kAtTheEnd = size_t(-1);
    struct TPart;
    struct TChildPart {
        const TReading *reading;
        std::string name;   // the name it is written under
        QString key;
        size_t part;
    };
    struct TPart {
        std::string name;        // the element's own name, when not the one written
        pugi::xml_node holder;   // in kept_: the kept attributes and child nodes
        std::vector<std::string> fileAttributes;   // every attribute's name, in file order
        std::vector<size_t> attributeAt;   // per kept attribute: its index in fileAttributes
        std::vector<size_t> readBefore;    // per kept child node: the elements and text read before it;
                                       // kAtTheEnd after the last
        std::vector<TChildPart> children;  // read children holding something kept
        struct TReadText {
            std::string name, read, written;
        };
        std::vector<TReadText> readTexts;  // read attributes whose text is not the one written for it
        // The element's text read, when it is not the one written for it.
        bool textKept = false;
        pugi::xml_node_type textType = pugi::node_pcdata;
        std::string textRead, textWritten;
    };
    // The part kept of `element`; kNone when nothing of it is kept.
    static constexpr size_t kNone = size_t(-1);
    size_t KeepPart(const pugi::xml_node &element, const TReading &reading);
    static void KeepReadText(TPart &part, const pugi::xml_node &text, std::string written);
    static void WriteBackText(const TPart &part, pugi::xml_node element);
    void WriteBackPart(const TPart &part, pugi::xml_node element) const;

    pugi::xml_document kept_;
    std::vector<TPart> parts_;   // a child's before its parent's
    size_t root_ = kNone;        // the element's own
};

// The elements kept of the server-held file `fileName` (letter case
// ignored), as TKeptElements::Keep and WriteBack do; a null root forgets.
void KeepUnreadElements(const QString &fileName, const pugi::xml_node &root, const TKeptElements::TReading &reading);
void KeepUnreadElements(const QString &fileName, const pugi::xml_node &root, const TKeptElements::TReads &reads,
                        TKeptElements::TRootAttributes attributes = TKeptElements::TRootAttributes::NotRead);
void WriteBackUnreadElements(const QString &fileName, pugi::xml_node root);
void ForgetUnreadElements(const QString &fileName);

// What an entry kept of its own element (null when nothing): kept with the
// entry, written back by its writer (nothing for a null one).
using TKeptEntry = std::shared_ptr<const TKeptElements>;
TKeptEntry KeepEntry(const pugi::xml_node &element, const TKeptElements::TReading &reading);
void WriteBackEntry(const TKeptEntry &kept, pugi::xml_node element);

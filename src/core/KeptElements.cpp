#include "core/KeptElements.h"

#include "core/XmlHelpers.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>

const TKeptElements::TReading &TKeptElements::Whole()
{
    static const TReading whole = [] {
        TReading r;
        r.attribute = [](const char *) { return true; };
        r.text = true;
        r.element = [](const pugi::xml_node &) { return &Whole(); };
        return r;
    }();
    return whole;
}

TKeptElements::TReading TKeptElements::Attributes(std::vector<std::string> names, bool text)
{
    TReading r;
    r.attribute = [names = std::move(names)](const char *name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    r.text = text;
    return r;
}

std::string TKeptElements::WrittenText(const pugi::xml_attribute &a, TValue value)
{
    switch (value) {
    case TValue::Number:
        return IntToAttr(GetAttrInt(a)).toStdString();
    case TValue::Flag:
        return BoolToAttr(GetAttrBool(a)).toStdString();
    case TValue::Raw:
        return a.value();
    case TValue::Text:
        break;
    }
    return TextToAttr(GetAttrText(a)).toStdString();
}

TKeptElements::TReading TKeptElements::TypedAttributes(std::vector<std::pair<std::string, TValue>> attributes,
                                                       bool text)
{
    std::vector<std::string> names;
    for (const auto &a : attributes)
        names.push_back(a.first);
    TReading r = Attributes(std::move(names), text);
    r.written = [attributes = std::move(attributes)](const pugi::xml_attribute &a) {
        for (const auto &[name, value] : attributes)
            if (name == a.name())
                return WrittenText(a, value);
        return std::string(a.value());
    };
    return r;
}

QString TKeptElements::AttributeKey(const pugi::xml_node &element, const char *name)
{
    return QString::fromUtf8(element.attribute(name).value()).trimmed();
}

namespace {

QString NameAndKey(const char *name, const QString &key)
{
    return QString::fromUtf8(name).toLower() + QChar(0x1F) + key;
}

} // namespace

TKeptElements::TKeptElements()
{
    Clear();
}

void TKeptElements::Clear()
{
    kept_.reset();
    parts_.clear();
    root_ = kNone;
}

bool TKeptElements::empty() const
{
    return root_ == kNone;
}

void TKeptElements::Keep(const pugi::xml_node &element, const TReading &reading)
{
    Clear();
    if (element)
        root_ = KeepPart(element, reading);
}

void TKeptElements::Keep(const pugi::xml_node &root, const TReads &reads, TRootAttributes attributes)
{
    TReading reading;
    if (attributes == TRootAttributes::Read)
        reading.attribute = [](const char *) { return true; };
    reading.element = [&reads](const pugi::xml_node &e) { return reads(e) ? &Whole() : nullptr; };
    Keep(root, reading);
}

size_t TKeptElements::KeepPart(const pugi::xml_node &element, const TReading &reading)
{
    TPart part;
    if (!reading.name.empty() && reading.name != element.name())
        part.name = element.name();
    const auto hold = [this, &part]() -> pugi::xml_node {
        if (!part.holder)
            part.holder = kept_.append_child("kept");
        return part.holder;
    };
    size_t index = 0;
    for (const pugi::xml_attribute &a : element.attributes()) {
        part.fileAttributes.emplace_back(a.name());
        if (!reading.attribute || !reading.attribute(a.name())) {
            hold().append_copy(a);
            part.attributeAt.push_back(index);
        } else if (reading.written) {
            if (std::string written = reading.written(a); written != a.value())
                part.readTexts.push_back(TPart::TReadText{a.name(), a.value(), std::move(written)});
        }
        ++index;
    }
    size_t read = 0;
    // A reader takes an element's first text (xml_text, child_value); text
    // after it (past a comment or a child) is kept, unless all is read.
    bool textRead = false;
    const bool allText = &reading == &Whole();
    // The names and keys of the children read that are read only once.
    QSet<QString> readOnce;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_element:
            if (const TReading *r = reading.element ? reading.element(c) : nullptr) {
                // Found again among those written under its reading's name.
                const char *written = r->name.empty() ? c.name() : r->name.c_str();
                // A later one of a name and key read only once is kept whole.
                if (r->firstOnly) {
                    const QString id = NameAndKey(written, r->key ? r->key(c) : QString());
                    if (readOnce.contains(id))
                        break;
                    readOnce.insert(id);
                }
                ++read;
                if (r->key)
                    if (const size_t sub = KeepPart(c, *r); sub != kNone)
                        part.children.push_back(TChildPart{r, written, r->key(c), sub});
                continue;
            }
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (reading.text && (!textRead || allText)) {
                if (!textRead && reading.writtenText)
                    KeepReadText(part, c, reading.writtenText(element));
                textRead = true;
                ++read;
                continue;
            }
            break;
        case pugi::node_comment:
        case pugi::node_pi:
            break;
        default:
            continue;
        }
        hold().append_copy(c);
        part.readBefore.push_back(read);
    }
    if (part.name.empty() && !part.holder && part.children.empty() && part.readTexts.empty() && !part.textKept)
        return kNone;
    // Those after the last element read stay after the last one written.
    for (size_t &before : part.readBefore)
        if (before == read && read > 0)
            before = kAtTheEnd;
    parts_.push_back(std::move(part));
    return parts_.size() - 1;
}

void TKeptElements::KeepReadText(TPart &part, const pugi::xml_node &text, std::string written)
{
    // The console's own form comes back as it writes it.
    if (text.type() == pugi::node_pcdata && written == text.value())
        return;
    part.textKept = true;
    part.textType = text.type();
    part.textRead = text.value();
    part.textWritten = std::move(written);
}

void TKeptElements::WriteBackText(const TPart &part, pugi::xml_node element)
{
    pugi::xml_node text = element.first_child();
    while (text && text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)
        text = text.next_sibling();
    if (text ? part.textWritten != text.value() : !part.textWritten.empty())
        return;   // changed
    if (text && text.type() == part.textType) {
        text.set_value(part.textRead.c_str());
        return;
    }
    pugi::xml_node read = text ? element.insert_child_before(part.textType, text) : element.prepend_child(part.textType);
    read.set_value(part.textRead.c_str());
    if (text)
        element.remove_child(text);
}

void TKeptElements::WriteBack(pugi::xml_node element) const
{
    if (element && root_ != kNone)
        WriteBackPart(parts_[root_], element);
}

namespace {

// The written children of one name and key, in order, and the first of them
// not yet given what a read one held.
struct TWritten {
    std::vector<size_t> at;
    size_t next = 0;
};

} // namespace

void TKeptElements::WriteBackPart(const TPart &part, pugi::xml_node element) const
{
    if (!part.name.empty())
        element.set_name(part.name.c_str());
    // What the console read and wrote again unchanged: the text it had.
    for (const TPart::TReadText &t : part.readTexts)
        if (pugi::xml_attribute a = element.attribute(t.name.c_str()); a && t.written == a.value())
            a.set_value(t.read.c_str());
    if (part.textKept)
        WriteBackText(part, element);
    // What the console wrote, before anything kept is put beside it: its
    // elements and text.
    std::vector<pugi::xml_node> own, written;
    for (pugi::xml_node e = element.first_child(); e; e = e.next_sibling()) {
        if (e.type() == pugi::node_element)
            own.push_back(e);
        if (e.type() == pugi::node_element || e.type() == pugi::node_pcdata || e.type() == pugi::node_cdata)
            written.push_back(e);
    }

    // Attributes: after the nearest one before it in the file that the
    // element has now. One walk over the file's attributes, in order, with
    // those the console wrote found by name in a table: `last` is the
    // nearest one so far that the element has (written or put back). The
    // order is made in a list of their own (the element's in a copy), and
    // the element's attributes written again in it only when one was put
    // back: an attribute inserted into the element costs a walk of those it
    // already has.
    if (part.holder.first_attribute()) {
        pugi::xml_document scratch;
        pugi::xml_node written = scratch.append_child("written");
        std::list<pugi::xml_attribute> order;
        std::unordered_map<std::string_view, std::list<pugi::xml_attribute>::iterator> has;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const pugi::xml_attribute copy = written.append_copy(a);
            has.emplace(copy.name(), order.insert(order.end(), copy));
        }
        bool putBack = false;
        pugi::xml_attribute kept = part.holder.first_attribute();
        auto last = order.end();
        size_t k = 0;
        for (size_t j = 0; j < part.fileAttributes.size(); ++j) {
            const auto now = has.find(part.fileAttributes[j]);
            if (k < part.attributeAt.size() && part.attributeAt[k] == j) {
                if (now == has.end()) {
                    // Not entered in the table: no later attribute of the
                    // file has its name (one the parser let through twice
                    // is put back twice, as it was read).
                    last = order.insert(last == order.end() ? order.begin() : std::next(last), kept);
                    putBack = true;
                } else {
                    last = now->second;
                }
                kept = kept.next_attribute();
                ++k;
            } else if (now != has.end()) {
                last = now->second;
            }
        }
        if (putBack) {
            element.remove_attributes();
            for (const pugi::xml_attribute &a : order)
                element.append_copy(a);
        }
    }

    // Read children: each into the written one of its name and key (the
    // first not yet given one; the last when all were, as when a file held
    // two entries the console writes as one).
    std::vector<std::pair<const TReading *, QHash<QString, TWritten>>> keyed;
    std::vector<bool> given(own.size(), false);
    for (const TChildPart &child : part.children) {
        auto it = std::find_if(keyed.begin(), keyed.end(),
                               [&child](const auto &w) { return w.first == child.reading; });
        if (it == keyed.end()) {
            QHash<QString, TWritten> byKey;
            for (size_t k = 0; k < own.size(); ++k)
                byKey[NameAndKey(own[k].name(), child.reading->key(own[k]))].at.push_back(k);
            keyed.emplace_back(child.reading, std::move(byKey));
            it = keyed.end() - 1;
        }
        const auto found = it->second.find(NameAndKey(child.name.c_str(), child.key));
        if (found == it->second.end())
            continue;
        // Those of one name and key are given in order: a cursor, not a
        // search, so that many of one key cost no more than many keys.
        TWritten &w = *found;
        while (w.next < w.at.size() && given[w.at[w.next]])
            ++w.next;
        const size_t at = w.next < w.at.size() ? w.at[w.next] : w.at.back();
        given[at] = true;
        WriteBackPart(parts_[child.part], own[at]);
    }

    // Child nodes: they come in file order, their counts of read elements
    // (and text) before them never falling: each goes after the one put back
    // before it when both had the same, else after the element's written one
    // of its count.
    pugi::xml_node previous;
    size_t previousBefore = 0;
    size_t i = 0;
    for (pugi::xml_node e = part.holder.first_child(); e; e = e.next_sibling(), ++i) {
        const size_t before = part.readBefore[i];
        pugi::xml_node placed;
        if (previous && previousBefore == before)
            placed = element.insert_copy_after(e, previous);
        else if (before == 0 && !written.empty())
            placed = element.insert_copy_before(e, written.front());
        else if (before > 0 && before <= written.size())
            placed = element.insert_copy_after(e, written[before - 1]);
        else
            placed = element.append_copy(e);
        previous = placed;
        previousBefore = before;
    }
}

namespace {

QHash<QString, std::shared_ptr<TKeptElements>> &KeptByFile()
{
    static QHash<QString, std::shared_ptr<TKeptElements>> kept;
    return kept;
}

} // namespace

void KeepUnreadElements(const QString &fileName, const pugi::xml_node &root, const TKeptElements::TReading &reading)
{
    auto kept = std::make_shared<TKeptElements>();
    kept->Keep(root, reading);
    if (kept->empty())
        ForgetUnreadElements(fileName);
    else
        KeptByFile().insert(fileName.toLower(), kept);
}

void KeepUnreadElements(const QString &fileName, const pugi::xml_node &root, const TKeptElements::TReads &reads,
                        TKeptElements::TRootAttributes attributes)
{
    auto kept = std::make_shared<TKeptElements>();
    kept->Keep(root, reads, attributes);
    if (kept->empty())
        ForgetUnreadElements(fileName);
    else
        KeptByFile().insert(fileName.toLower(), kept);
}

void WriteBackUnreadElements(const QString &fileName, pugi::xml_node root)
{
    if (const auto kept = KeptByFile().value(fileName.toLower()))
        kept->WriteBack(root);
}

void ForgetUnreadElements(const QString &fileName)
{
    KeptByFile().remove(fileName.toLower());
}

TKeptEntry KeepEntry(const pugi::xml_node &element, const TKeptElements::TReading &reading)
{
    auto kept = std::make_shared<TKeptElements>();
    kept->Keep(element, reading);
    return kept->empty() ? TKeptEntry() : TKeptEntry(std::move(kept));
}

void WriteBackEntry(const TKeptEntry &kept, pugi::xml_node element)
{
    if (kept)
        kept->WriteBack(element);
}

#include "core/KeptElements.h"

#include <QHash>

#include <memory>

void TKeptElements::Keep(const pugi::xml_node &root, const TReads &reads, TRootAttributes attributes)
{
    Clear();
    if (!root)
        return;
    pugi::xml_node kept = kept_.document_element();
    if (attributes == TRootAttributes::NotRead)
        for (const pugi::xml_attribute &a : root.attributes())
            kept.append_copy(a);
    size_t read = 0;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        if (reads(e)) {
            ++read;
            continue;
        }
        kept.append_copy(e);
        readBefore_.push_back(read);
    }
    // Those after the last element read stay after the last one written.
    for (size_t &before : readBefore_)
        if (before == read && read > 0)
            before = kAtTheEnd;
}

void TKeptElements::Clear()
{
    kept_.reset();
    kept_.append_child("kept");
    readBefore_.clear();
}

bool TKeptElements::empty() const
{
    const pugi::xml_node kept = kept_.document_element();
    return !kept || (!kept.first_attribute() && !kept.first_child());
}

void TKeptElements::WriteBack(pugi::xml_node root) const
{
    const pugi::xml_node kept = kept_.document_element();
    if (!root || !kept)
        return;
    for (const pugi::xml_attribute &a : kept.attributes())
        if (!root.attribute(a.name()))
            root.append_copy(a);
    std::vector<pugi::xml_node> own;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling())
        if (e.type() == pugi::node_element)
            own.push_back(e);
    // The kept elements come in file order, their counts of read elements
    // before them never falling: each goes after the one put back before it
    // when both had the same, else after the root's element of its count.
    pugi::xml_node previous;
    size_t previousBefore = 0, i = 0;
    for (pugi::xml_node e = kept.first_child(); e; e = e.next_sibling(), ++i) {
        const size_t before = i < readBefore_.size() ? readBefore_[i] : kAtTheEnd;
        pugi::xml_node placed;
        if (previous && previousBefore == before)
            placed = root.insert_copy_after(e, previous);
        else if (before == 0 && !own.empty())
            placed = root.insert_copy_before(e, own.front());
        else if (before > 0 && before <= own.size())
            placed = root.insert_copy_after(e, own[before - 1]);
        else
            placed = root.append_copy(e);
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

void KeepUnreadElements(const QString &fileName, const pugi::xml_node &root, const TKeptElements::TReads &reads,
                        TKeptElements::TRootAttributes attributes)
{
    if (!root) {
        ForgetUnreadElements(fileName);
        return;
    }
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

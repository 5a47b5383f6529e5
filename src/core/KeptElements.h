#pragma once
// What a server-held settings file holds that the console does not read (an
// element of another kind, the entries of a wrong file saved under the
// file's name, what a newer console wrote) is written back unchanged in its
// place beside what the console writes, rather than dropped at the next
// save. A file's reader keeps them (KeepUnreadElements) and its writer puts
// them back (WriteBackUnreadElements); each read of the file through
// LoadSettingsFile forgets what an earlier one kept.
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <vector>

class TKeptElements {
public:
    // Whether the console reads an element of the file's root.
    using TReads = std::function<bool(const pugi::xml_node &element)>;
    enum class TRootAttributes { Read, NotRead };

    // Keeps a copy of every element child of `root` that `reads` says the
    // console does not read, with the number of read elements before it;
    // and, when the console reads none of the root's own attributes, those
    // too. Forgets what was kept before; a null root keeps nothing.
    void Keep(const pugi::xml_node &root, const TReads &reads, TRootAttributes attributes);
    void Clear();
    bool empty() const;

    // Puts what was kept into `root`, which holds what the console writes:
    // each element after as many of the root's elements as there were read
    // elements before it (at the end when the root has fewer now, or when it
    // came after the last element read), in their order; and the kept
    // attributes of the root that the console did not write.
    void WriteBack(pugi::xml_node root) const;

private:
    static constexpr size_t kAtTheEnd = size_t(-1);
    pugi::xml_document kept_;   // "kept": the elements; its attributes, the root's
    std::vector<size_t> readBefore_;   // per kept element; kAtTheEnd after the last read
};

// The elements kept of the server-held file `fileName` (letter case
// ignored), as TKeptElements::Keep and WriteBack do; a null root forgets.
void KeepUnreadElements(const QString &fileName, const pugi::xml_node &root, const TKeptElements::TReads &reads,
                        TKeptElements::TRootAttributes attributes = TKeptElements::TRootAttributes::NotRead);
void WriteBackUnreadElements(const QString &fileName, pugi::xml_node root);
void ForgetUnreadElements(const QString &fileName);

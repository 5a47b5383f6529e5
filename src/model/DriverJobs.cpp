#include "model/DriverJobs.h"

TDateTime DriverFirstJobTime(int)
{
    return 0;
}

void NoteDriverStartTime(int, TDateTime)
{
}

int AllocatedJobCount(int)
{
    return 0;
}

TDriverJob *TDriverJobTable::add(const QString &key, int drno, TListJob *lj)
{
    remove(key);
    auto entry = std::make_shared<TDriverJob>();
    entry->drno = drno;
    entry->lj = lj;
    byKey.insert(key, entry);
    byDriver[drno].push_back(entry.get());
    return entry.get();
}

void TDriverJobTable::unlink(TDriverJob *entry)
{
    auto it = byDriver.find(entry->drno);
    if (it == byDriver.end())
        return;
    std::vector<TDriverJob *> &list = it.value();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == entry) {
            list[i] = list.back();
            list.pop_back();
            break;
        }
    if (list.empty())
        byDriver.erase(it);
}

void TDriverJobTable::remove(const QString &key)
{
    auto it = byKey.find(key);
    if (it == byKey.end())
        return;
    unlink(it.value().get());
    byKey.erase(it);
}

void TDriverJobTable::setDriver(TDriverJob *entry, int drno)
{
    if (entry->drno == drno)
        return;
    unlink(entry);
    entry->drno = drno;
    byDriver[drno].push_back(entry);
}

void TDriverJobTable::clear()
{
    byDriver.clear();
    byKey.clear();
}

const std::vector<TDriverJob *> &TDriverJobTable::ofDriver(int drno) const
{
    static const std::vector<TDriverJob *> none;
    auto it = byDriver.constFind(drno);
    return it == byDriver.constEnd() ? none : it.value();
}

/*
 * Finds a key's stored row afresh through the global handler.
 */
#include "model/TJobKey.h"

#include "model/TJobListHandler.h"

TListJob *TJobKey::Row() const
{
    if (IsNone() || !JobListHandler)
        return nullptr;
    return JobListHandler->GetJob(book, bday);
}

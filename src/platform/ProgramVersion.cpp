/*
 * Returns the version macros of DespatchVersion.h through plain functions, so callers need not
 * include that header.
 */
#include "platform/ProgramVersion.h"

#include "DespatchVersion.h"

TFileVersion ProgramFileVersion()
{
    return {DESPATCH_FILE_VERSION_MAJOR, DESPATCH_FILE_VERSION_MINOR, DESPATCH_FILE_VERSION_RELEASE,
            DESPATCH_FILE_VERSION_BUILD};
}

const char *ProgramProductVersion()
{
    return DESPATCH_PRODUCT_VERSION;
}

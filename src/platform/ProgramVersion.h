#pragma once
// The running program's version, as the build stamped it: the file version
// (four numbers: major, minor, release, build) and the product version text.

struct TFileVersion {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

TFileVersion ProgramFileVersion();
const char *ProgramProductVersion();

// The job lists' replay with and without the driver-job listener.
#include "TestServer.h"

#include <cstdio>

int RunJobReplay(TestServer &)
{
    std::printf("job replay: needs the job list handler\n");
    return 0;
}

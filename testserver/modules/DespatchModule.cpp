// "despatch": the module most console commands go to. It holds no commands of
// its own; each feature registers its commands from its own file, e.g.
//     TESTSERVER_COMMAND("despatch", "job", "preallocate", Preallocate)
#include "SectionModule.h"

class DespatchModule : public SectionModule
{
public:
    DespatchModule()
        : SectionModule(QStringLiteral("despatch"))
    {
    }
};

TESTSERVER_MODULE("despatch", DespatchModule)

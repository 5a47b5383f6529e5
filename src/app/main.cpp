// The despatch console.
#include "app/Entry.h"

#include <QApplication>

int main(int argc, char **argv)
{
    AllowBrowserForSuperUser();
    // The job details frame's browser shares its OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    // The Driver Map's browser is made ahead of its first open.
    ProgramParts.warmUpLiveMap = true;
    return RunDespatch(arguments);
}

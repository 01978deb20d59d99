// CorvaneRV: commissioning and tuning tool for one servo drive.
//
// Options (for tests and screenshots only): "--no-wizard", or CORVANE_NO_WIZARD=1 in the
// environment, starts without the setup wizard.
#include "app/corvanerv1.h"
#include "platform/profile.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>

namespace {
bool SkipWizardRequested(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-wizard") == 0)
            return true;
    const char* env = std::getenv("CORVANE_NO_WIZARD");
    return env && std::strcmp(env, "1") == 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::AppTitle());
    QApplication::setOrganizationName(platform::ProfileKey());

    theApp.m_bSkipWizard = SkipWizardRequested(argc, argv);
    if (!theApp.InitInstance())
        return theApp.ExitInstance(1);
    return theApp.ExitInstance(app.exec());
}

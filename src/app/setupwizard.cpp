#include "app/setupwizard.h"

#include "app/wizarddlg.h"

namespace {
SetupWizardRunner g_runner;

void RunWizardDlg()
{
    CWizardDlg wizard(QString(), nullptr, 0);
    wizard.exec();
}
} // namespace

SetupWizardRunner SetSetupWizardRunner(SetupWizardRunner runner)
{
    SetupWizardRunner previous = std::move(g_runner);
    g_runner = std::move(runner);
    return previous;
}

void RunSetupWizard()
{
    if (g_runner) {
        // A copy: the wizard may install another runner while it runs.
        SetupWizardRunner runner = g_runner;
        runner();
    } else {
        RunWizardDlg();
    }
}

#include "app/setupwizard.h"

#include <QWizard>
#include <QWizardPage>

namespace {
SetupWizardRunner g_runner;

void RunPlaceholderWizard()
{
    QWizard wizard(nullptr);
    wizard.setWindowTitle(QString());
    wizard.addPage(new QWizardPage(&wizard));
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
        RunPlaceholderWizard();
    }
}

#pragma once
// Running the setup wizard (CWizardDlg): modal, with an empty caption, no parent, from its first
// page. Its result is not used.
#include <functional>

using SetupWizardRunner = std::function<void()>;

// Installs another wizard to run (an empty function restores CWizardDlg); returns the one before.
SetupWizardRunner SetSetupWizardRunner(SetupWizardRunner runner);
// Runs the wizard and returns when it is closed. GUI thread.
void RunSetupWizard();

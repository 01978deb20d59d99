#pragma once
// Running the setup wizard: modal, with an empty caption, no parent, from its first page. Its
// result is not used. Until the wizard itself is installed, a wizard with one empty page runs.
#include <functional>

using SetupWizardRunner = std::function<void()>;

// Installs the wizard to run (an empty function restores the placeholder); returns the one before.
SetupWizardRunner SetSetupWizardRunner(SetupWizardRunner runner);
// Runs the wizard and returns when it is closed. GUI thread.
void RunSetupWizard();

// Test entry: a headless QApplication, a private profile folder, then GoogleTest.
#include "common/processguard.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's settings for every test program; TSAN_OPTIONS adds to them. Qt is not built for
// it, so accesses made inside Qt (its calls to malloc, free and memcpy, ordered by Qt's own unseen
// locks) are not checked; the program's are. The seed tool is started by a fork of the threaded test
// program (tests/common/seeddb.cpp), after which ThreadSanitizer would refuse to start threads; the
// child only runs exec.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1 die_after_fork=0"; }
#endif

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Keep QSettings and any profile writes away from the user's own files.
    QTemporaryDir profile(QDir::tempPath() + "/corvane-test-profile-XXXXXX");
    setenv("XDG_CONFIG_HOME", profile.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", profile.path().toLocal8Bit().constData(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // A test that leaves the environment or the profile changed fails the program.
    const bool& leaked = InstallProcessStateCheck();
    const int result = RUN_ALL_TESTS();
    return result != 0 || leaked ? 1 : result;
}

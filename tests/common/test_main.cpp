// Test entry: a headless QApplication, a private profile folder, then GoogleTest.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}

/*
 * Keeps tests from leaking environment and profile changes. ScopedEnv remembers one variable's
 * value at construction and writes it back when destroyed. ProfileGuard does the same for every
 * profile key through ProfileSnapshot and RestoreProfile. InstallProcessStateCheck adds a
 * GoogleTest listener that snapshots both before each test, compares them after it, reports each
 * difference, and restores the earlier state.
 */
#include "common/processguard.h"

#include "platform/profile.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

extern char** environ;

namespace {

std::optional<std::string> GetEnv(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

void PutEnv(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::map<std::string, std::string> EnvSnapshot()
{
    std::map<std::string, std::string> env;
    // An entry without '=' is skipped. If a name appears twice, the later entry wins in the map.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return env;
}

class ProcessStateCheck : public ::testing::EmptyTestEventListener {
public:
    bool leaked = false;

    // Snapshots are taken at each test's start, so a leak is charged to the test that made it and
    // not to later ones.
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_env = EnvSnapshot();
        m_profile = ProfileSnapshot();
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const std::string test = std::string(info.test_suite_name()) + "." + info.name();
        const std::map<std::string, std::string> env = EnvSnapshot();
        if (env != m_env) {
            for (const auto& [name, value] : env)
                if (!m_env.count(name) || m_env.at(name) != value)
                    Report(test, "environment variable " + name);
            for (const auto& [name, value] : m_env)
                if (!env.count(name))
                    Report(test, "environment variable " + name + " (removed)");
            // Variables the test added are removed first. Then every earlier value is set again,
            // which also brings back variables the test removed.
            for (const auto& [name, value] : env)
                if (!m_env.count(name))
                    unsetenv(name.c_str());
            for (const auto& [name, value] : m_env)
                setenv(name.c_str(), value.c_str(), 1);
        }
        const std::map<QString, QVariant> profile = ProfileSnapshot();
        if (profile != m_profile) {
            for (const auto& [key, value] : profile)
                if (!m_profile.count(key) || m_profile.at(key) != value)
                    Report(test, "profile key " + key.toStdString());
            for (const auto& [key, value] : m_profile)
                if (!profile.count(key))
                    Report(test, "profile key " + key.toStdString() + " (removed)");
            // Restoring after reporting means the next test starts from the same profile even when
            // this one leaked.
            RestoreProfile(m_profile);
        }
    }

private:
    void Report(const std::string& test, const std::string& what)
    {
        std::cerr << "[  STATE   ] " << test << " left " << what << " changed" << std::endl;
        leaked = true;
    }

    std::map<std::string, std::string> m_env;
    std::map<QString, QVariant> m_profile;
};

} // namespace

// m_before is taken before any Set, so the destructor restores the value from construction however
// many Sets or Unsets follow.
ScopedEnv::ScopedEnv(std::string name) : m_name(std::move(name)), m_before(GetEnv(m_name)) {}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name)) { Set(value); }

ScopedEnv::ScopedEnv(ScopedEnv&& other) noexcept
    : m_name(std::move(other.m_name)), m_before(std::move(other.m_before)), m_active(other.m_active)
{
    // The moved-from object no longer restores, so the variable is put back only once.
    other.m_active = false;
}

ScopedEnv::~ScopedEnv()
{
    if (m_active)
        PutEnv(m_name, m_before);
}

void ScopedEnv::Set(const std::string& value) { setenv(m_name.c_str(), value.c_str(), 1); }

void ScopedEnv::Unset() { unsetenv(m_name.c_str()); }

std::map<QString, QVariant> ProfileSnapshot()
{
    std::map<QString, QVariant> values;
    QSettings profile = platform::OpenProfile();
    for (const QString& key : profile.allKeys())
        values[key] = profile.value(key);
    return values;
}

void RestoreProfile(const std::map<QString, QVariant>& snapshot)
{
    QSettings profile = platform::OpenProfile();
    // Clearing before writing removes keys added since the snapshot. An empty snapshot leaves an
    // empty profile.
    profile.clear();
    for (const auto& [key, value] : snapshot)
        profile.setValue(key, value);
    profile.sync();
}

ProfileGuard::ProfileGuard() : m_before(ProfileSnapshot()) {}

ProfileGuard::~ProfileGuard() { RestoreProfile(m_before); }

const bool& InstallProcessStateCheck()
{
    // GoogleTest deletes appended listeners itself. The returned reference stays valid while the
    // listener list holds the listener.
    auto* check = new ProcessStateCheck;  // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(check);
    return check->leaked;
}

#pragma once
// Process state that tests set and must give back: environment variables and the profile.
// ScopedEnv and ProfileGuard restore what a test changed; InstallProcessStateCheck makes the test
// program fail (and restores the state) when a test leaves either changed behind.
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <string>

// Sets or unsets one environment variable for its lifetime; the value before comes back at the end.
class [[nodiscard]] ScopedEnv {
public:
    explicit ScopedEnv(std::string name);
    ScopedEnv(std::string name, const std::string& value);
    ScopedEnv(ScopedEnv&& other) noexcept;
    ScopedEnv& operator=(ScopedEnv&&) = delete;
    ScopedEnv(const ScopedEnv&) = delete;
    ~ScopedEnv();

    void Set(const std::string& value);
    void Unset();

private:
    std::string m_name;
    std::optional<std::string> m_before;
    bool m_active = true;
};

// Keeps the whole profile as it was at construction and puts it back at destruction.
class [[nodiscard]] ProfileGuard {
public:
    ProfileGuard();
    ~ProfileGuard();
    ProfileGuard(const ProfileGuard&) = delete;
    ProfileGuard& operator=(const ProfileGuard&) = delete;

private:
    std::map<QString, QVariant> m_before;
};

// Every key of the profile with its value.
std::map<QString, QVariant> ProfileSnapshot();
// Makes the profile hold exactly snapshot.
void RestoreProfile(const std::map<QString, QVariant>& snapshot);

// Registers a GoogleTest listener that compares the environment and the profile before and after
// every test; returns a flag that is set when a test left either changed (the state is restored).
const bool& InstallProcessStateCheck();

#pragma once
// Another program's hold on a database file, for the tests of what the program says about it.
#include <QString>

struct sqlite3;

// A connection of its own (SQLite C API) on path that runs statement and keeps what it took until
// it goes, then rolls back and closes. "BEGIN EXCLUSIVE" (the default) keeps every other
// connection from reading or writing a file in rollback-journal mode.
class OtherProgramHold {
public:
    explicit OtherProgramHold(const QString& path, const char* statement = "BEGIN EXCLUSIVE");
    ~OtherProgramHold();
    OtherProgramHold(const OtherProgramHold&) = delete;
    OtherProgramHold& operator=(const OtherProgramHold&) = delete;

    // True when the file was opened and the statement ran.
    bool Held() const { return m_held; }
    // Rolls back and closes now.
    void Release();

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

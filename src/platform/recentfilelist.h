#pragma once
// The recent-file list: the documents opened or saved last, newest first, kept in the profile
// (group "Recent File List", keys "File1" to "File<n>").
#include <QString>
#include <QStringList>

class CRecentFileList {
public:
    // size: how many entries the list keeps.
    explicit CRecentFileList(int size);

    int GetSize() const { return m_size; }
    // The entries, newest first: absolute paths.
    const QStringList& Entries() const { return m_entries; }

    // Puts path (made absolute) at the top; an entry for the same path moves up, and the oldest
    // goes when the list is full.
    void Add(const QString& path);
    // Removes entry nIndex (0: the newest); any other index changes nothing.
    void Remove(int nIndex);

    // The list from the profile (empty and duplicate entries left out, at most GetSize()).
    void ReadList();
    // The list to the profile; the keys of entries no longer there are removed.
    void WriteList() const;

    static QString Section() { return QStringLiteral("Recent File List"); }

private:
    int m_size;
    QStringList m_entries;
};

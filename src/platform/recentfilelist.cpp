/*
 * Keeps the recent-file list in memory as absolute paths and copies it to and from the profile's
 * numbered keys. Add and Remove change only memory, so WriteList must follow for the profile to
 * see them.
 */
#include "platform/recentfilelist.h"

#include "platform/profile.h"

#include <QFileInfo>

namespace {
QString EntryKey(int n) { return QStringLiteral("File%1").arg(n); }
QString Absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }
} // namespace

// A size of zero or less becomes 1, so the list always has room for one entry.
CRecentFileList::CRecentFileList(int size) : m_size(size > 0 ? size : 1) {}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString entry = Absolute(path);
    // Removing before prepending turns a repeated Add into a move to the top, not a second entry.
    m_entries.removeAll(entry);
    m_entries.prepend(entry);
    while (m_entries.size() > m_size)
        m_entries.removeLast();
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_entries.size())
        m_entries.removeAt(nIndex);
}

void CRecentFileList::ReadList()
{
    m_entries.clear();
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(Section());
    for (int n = 1; n <= m_size; ++n) {
        const QString path = profile.value(EntryKey(n)).toString();
        if (path.isEmpty())
            continue;
        const QString entry = Absolute(path);
        if (!m_entries.contains(entry))
            m_entries << entry;
    }
}

void CRecentFileList::WriteList() const
{
    QSettings profile = platform::OpenProfile();
    profile.beginGroup(Section());
    // Keys from the list's length up to m_size are removed, so a shorter list leaves no old
    // File<n> keys behind; keys above m_size are never touched.
    for (int n = 1; n <= m_size; ++n) {
        if (n <= m_entries.size())
            profile.setValue(EntryKey(n), m_entries.at(n - 1));
        else
            profile.remove(EntryKey(n));
    }
}

#pragma once
// Names in a test's folder that lead to something other than a regular file, for the saves that
// must refuse them and leave them as they are: a FIFO, a character device (the kernel's null
// device, made with mknod, which needs the right to make devices), a Unix socket, and a link to
// such a device.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

struct SpecialNode {
    enum Kind { Fifo, CharDevice, Socket, LinkToDevice };
    Kind kind;
    const char* name;
};
inline void PrintTo(const SpecialNode& node, std::ostream* os) { *os << node.name; }

// Every kind, one case each, for INSTANTIATE_TEST_SUITE_P, and the cases' test names.
std::vector<SpecialNode> SpecialNodes();
struct SpecialNodeName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

// A regular file folder/file holding content, and a link folder/link to it (by its name alone).
bool MakeLinkedFile(const QString& folder, const QString& file, const QString& link, const QByteArray& content);

// What lies at path itself, links not followed, and for a link what it leads to: "fifo",
// "char device 1:3", "socket", "regular", "folder", "missing", "link to " + that of the target.
QString NodeAt(const QString& path);

// The node made at folder/name when it is constructed (for a link, its device beside it).
class SpecialNodeTarget {
public:
    SpecialNodeTarget(const SpecialNode& node, const QString& folder, const QString& name);
    // False when the system did not let it be made (Why() says why): the test is skipped.
    bool Made() const { return m_made; }
    QString Why() const { return m_why; }
    QString Path() const { return m_path; }
    // The node as it was made, and nothing written beside it in the folder.
    ::testing::AssertionResult Unchanged() const;

private:
    QStringList Entries() const;

    QString m_folder;
    QString m_path;
    bool m_made = false;
    QString m_why;
    QString m_node;
    QStringList m_entries;
};

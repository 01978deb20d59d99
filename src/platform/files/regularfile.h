#pragma once
// Reading and saving a file the user chose. Only a regular file is read: a FIFO, a device, a
// socket or a folder is refused before anything is opened, so that nothing blocks and no device is
// touched; and never more than a bound is read. Only a regular file is replaced by a save: onto
// anything else nothing is written and it stays as it is.
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

class QIODevice;

namespace platform {

enum class FileReadStatus {
    Ok,
    Missing,      // nothing of that name
    NotRegular,   // a FIFO, device, socket or folder (after following links)
    CannotOpen,   // no permission, or another failure of the open
    TooLarge,     // more than the bound
    ReadFailed,   // an error while reading
};

// The bytes of a file read whole.
class FileBytes {
public:
    std::string_view View() const { return {m_data.get(), m_size}; }
    std::size_t Size() const { return m_size; }

private:
    friend FileReadStatus ReadRegularFile(const QString&, std::size_t, FileBytes*);
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

// Reads the whole regular file at path into out, when it holds at most maxBytes. The open never
// blocks. On anything but Ok, out is empty.
FileReadStatus ReadRegularFile(const QString& path, std::size_t maxBytes, FileBytes* out);

// A regular file read a chunk at a time into the caller's buffer, never more than a bound in all:
// a large file is read without holding it whole. Opened as ReadRegularFile opens it.
class RegularFileStream {
public:
    RegularFileStream() = default;
    ~RegularFileStream();
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    // Ok when path is a regular file of at most maxBytes that could be opened.
    FileReadStatus Open(const QString& path, std::size_t maxBytes);
    // The size the file had when it was opened.
    std::size_t Size() const { return m_size; }
    // Reads up to n bytes into buf; 0 at the end of the file or on a failure (then Status() says
    // which: ReadFailed, or TooLarge once more than the bound has come).
    std::size_t Read(char* buf, std::size_t n);
    FileReadStatus Status() const { return m_status; }

private:
    int m_fd = -1;
    std::size_t m_size = 0;
    std::size_t m_read = 0;
    std::size_t m_bound = 0;
    FileReadStatus m_status = FileReadStatus::CannotOpen;
};

// Opens the regular file at path for reading as ReadRegularFile does, without blocking, and reads
// nothing: Ok when it could be read, else why not (Missing, NotRegular, CannotOpen).
FileReadStatus ProbeRegularFile(const QString& path);

// The box of an import given anything but a regular file.
QString NotARegularFileText(const QString& path);

// True when path names something that is not a regular file (a FIFO, device, socket or folder).
bool IsOtherThanRegularFile(const QString& path);

enum class FileSaveStatus {
    Ok,
    NotRegular,  // a FIFO, device, socket or folder (after following links): nothing written
    Failed,      // the file could not be created or written: what was there stays
};

// The file a save onto path replaces: path, or the file at the end of the links it starts (the
// links stay links).
QString SaveTargetPath(const QString& path);

// Whether a save onto path may go ahead: Ok when nothing is there yet or a regular file is (after
// following links); NotRegular for anything else; Failed when it cannot be looked at.
FileSaveStatus CheckSaveTarget(const QString& path);

// Saves a whole file at path, when CheckSaveTarget allows it: write puts the content on the
// device (false when it could not). The content goes into a temporary file beside the target,
// which takes the target's place only when all of it was written (with the target's permissions);
// the target is looked at again just before. A link stays a link and its file is replaced.
FileSaveStatus SaveRegularFile(const QString& path, const std::function<bool(QIODevice&)>& write);
FileSaveStatus SaveRegularFile(const QString& path, std::string_view bytes);

// The box of a save onto anything but a regular file.
QString NotARegularFileSaveText(const QString& path);

// The box of a save that did not come to Ok: the text above, or that the file could not be created.
QString FileSaveFailedText(FileSaveStatus status, const QString& path);

} // namespace platform

/*
 * Turns the names mails give attachments into file names both systems accept, and writes each
 * attachment of one message into a folder of its own under the given directory. Begin makes that
 * folder on the first attachment, picks a free file name by numbering, and hands back a File sink
 * that writes and counts the bytes. End syncs and closes the file, then returns the shown path and
 * the byte count. The first failure is kept by Fail; after it, Begin returns a File that is never
 * opened and only counts. Each Begin needs its End before the next Begin, since both work on
 * m_file.
 */
#include "mime/mime_attachments.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/delete_file.h"
#include "platform/executable_path.h"
#include "platform/files.h"
#include "platform/system_text.h"
#include "text/sjis.h"

namespace mime {
namespace {

constexpr std::string_view kFallbackName = "attachment";
constexpr std::size_t kMaxExtensionBytes = 16;
constexpr int kMaxTries = 1000;

// A Shift-JIS second byte is 0x40 to 0xFC, except 0x7F. The range includes 0x5C, so a backslash
// after a lead byte belongs to the character.
bool IsTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

bool IsRefused(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// Strips dots and blanks from both ends, so " ..a. " becomes "a"; a name made only of these
// becomes empty.
void TrimDotsAndBlanks(std::string& name) {
    const std::size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        name.clear();
        return;
    }
    name.erase(0, first);
    name.erase(name.find_last_not_of(". ") + 1);
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices on Windows, whatever follows a dot.
bool IsDeviceName(std::string_view name) {
    // Only the part before the first dot counts, with trailing blanks dropped and upper-cased, so
    // "com1 .txt" gives "COM1" and is a device.
    std::string stem(name.substr(0, name.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// The name of a file on this system: Shift-JIS on Windows, UTF-8 on Linux.
std::string SystemName(const std::string& name) {
#ifdef _WIN32
    return name;
#else
    return sjis::ToUtf8(name);
#endif
}

// The local time as yyyymmdd-hhmmss, which names the message's folder.
std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

std::string SafeFileName(std::string_view name) {
    std::string safe;
    // A lead byte with a valid trail byte is copied as a pair. A lone lead byte or a refused byte
    // becomes '_'. A dot right after a dot is dropped, so "a..b" becomes "a.b".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (sjis::IsLeadByte(c) && i + 1 < name.size() &&
            IsTrailByte(static_cast<unsigned char>(name[i + 1]))) {
            safe.append(name.substr(i, 2));  // a 0x5C here is part of the character
            ++i;
        } else if (sjis::IsLeadByte(c) || IsRefused(c)) {
            safe += '_';
        } else if (c != '.' || !safe.ends_with('.')) {
            safe += static_cast<char>(c);  // runs of dots are one
        }
    }
    TrimDotsAndBlanks(safe);
    // The extension, with its dot, is kept only when it is at most 16 bytes. For a 120-byte name
    // ending in ".txt", the stem is cut to 96 bytes and ".txt" is added back; an empty stem
    // becomes "attachment".
    if (safe.size() > kMaxNameBytes) {
        const std::size_t dot = safe.rfind('.');
        const std::string extension =
            dot != std::string::npos && safe.size() - dot <= kMaxExtensionBytes ? safe.substr(dot)
                                                                                : "";
        std::string stem(
            sjis::CutToBytes(std::string_view(safe).substr(0, safe.size() - extension.size()),
                             kMaxNameBytes - extension.size()));
        TrimDotsAndBlanks(stem);
        safe = (stem.empty() ? std::string(kFallbackName) : stem) + extension;
    }
    if (safe.empty()) safe = kFallbackName;
    // Device names get a leading underscore: "NUL.txt" becomes "_NUL.txt".
    if (IsDeviceName(safe)) safe.insert(0, "_");
    return safe;
}

// One attachment's file; every byte is counted, also when it cannot be written.
class AttachmentFolder::File final : public ByteSink {
public:
    explicit File(int fd) : fd(fd) {}
    ~File() override {
        if (fd >= 0) close(fd);
    }
    // bytesSeen counts every byte, even when fd is -1 or a write already failed. Partial writes
    // are continued and EINTR is retried; a write of zero bytes is recorded as ENOSPC. The first
    // error stops writing, and End passes it to Fail.
    void Write(std::string_view bytes) override {
        bytesSeen += bytes.size();
        while (fd >= 0 && error == 0 && !bytes.empty()) {
            const ssize_t n = write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Nothing to do here: End syncs and closes the descriptor.
    void Close() override {}

    int fd;
    int error = 0;
    std::size_t bytesSeen = 0;
    // The path End returns: the bare name while no file is open, the folder-relative path once one
    // is.
    std::string shown;
};

AttachmentFolder::AttachmentFolder(std::string directory) : m_directory(std::move(directory)) {}

AttachmentFolder::~AttachmentFolder() = default;

ByteSink& AttachmentFolder::Begin(std::string_view name) {
    const std::string safe = SafeFileName(name);
    // The new File replaces the previous one, and that one's destructor closes its descriptor if
    // End has not. It starts unopened, so every early return gives a sink that only counts.
    m_file = std::make_unique<File>(-1);
    m_file->shown = safe;
    if (Failed() || (m_folder.empty() && !MakeFolder())) return *m_file;
    const std::size_t dot = safe.rfind('.');
    const std::string stem = safe.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : safe.substr(dot);
    // EEXIST means the name is taken, so the next number is tried. Any other error, or running out
    // of tries, ends in Fail(errno). A name without a dot is numbered at its end, as "a(2)".
    for (int n = 1; n <= kMaxTries; ++n) {
        // A name used before in this message is numbered: "a(2).txt".
        const std::string candidate =
            n == 1 ? safe : stem + "(" + std::to_string(n) + ")" + extension;
        // The file is opened under its system name, while shown keeps the Shift-JIS name.
        const std::string path = PathInDirectory(m_folder, SystemName(candidate));
        const int fd = OpenFile(path, OpenFor::Creating);
        if (fd >= 0) {
            m_file->fd = fd;
            m_file->shown = m_folderShown + kPathSeparator + candidate;
            m_saved.push_back(path);
            return *m_file;
        }
        if (errno != EEXIST) break;
    }
    Fail(errno);
    return *m_file;
}

std::string AttachmentFolder::End(std::size_t& bytes) {
    // The count is reported even when the file could not be written.
    bytes = m_file->bytesSeen;
    if (m_file->fd >= 0) {
        if (m_file->error != 0) {
            Fail(m_file->error);
        } else if (!SyncFile(m_file->fd)) {  // on the disk before the server deletes the mail
            Fail(errno);
        }
        if (close(m_file->fd) != 0) Fail(errno);
        m_file->fd = -1;
    }
    return m_file->shown;
}

void AttachmentFolder::Discard() {
    // m_saved holds the system paths of the opened files, so each file is deleted by the path it
    // was created with.
    for (const std::string& path : m_saved) DeleteFile(path);
    m_saved.clear();
    if (!m_folder.empty()) RemoveEmptyDirectory(m_folder);
}

bool AttachmentFolder::MakeFolder() {
    // With no directory there is nowhere to save, and this is reported as ENOENT.
    if (m_directory.empty()) {
        Fail(ENOENT);
        return false;
    }
    const std::string attach = PathInDirectory(m_directory, "attach");
    // An "attach" folder that already exists is used as it is.
    if (!MakeDirectory(attach) && errno != EEXIST) {
        Fail(errno);
        return false;
    }
    const std::string stamp = Stamp();
    // The folders are stamp-1, stamp-2 and so on; the first one MakeDirectory creates is used.
    for (int n = 1; n <= kMaxTries; ++n) {
        const std::string name = stamp + "-" + std::to_string(n);
        const std::string folder = PathInDirectory(attach, name);
        if (MakeDirectory(folder)) {
            m_folder = folder;
            m_folderShown = std::string("attach") + kPathSeparator + name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    Fail(errno);
    return false;
}

void AttachmentFolder::Fail(int error) {
    // Only the first error's reason is kept.
    if (m_reason.empty()) {
        m_reason = std::string("Cannot save attachment (") + ErrorNumberText(error) + ")";
    }
}

}  // namespace mime

// A message's attachments, saved into a folder of their own as the message is decoded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/charset.h"

namespace mime {

// The name a mail gives an attachment (Shift-JIS), made into a name of one file that either
// system creates as it is: no separators (a 0x5C that ends a double-byte character is not
// one), no characters Windows refuses, no "..", no dots or blanks at either end, no device
// name of Windows (CON, NUL, COM1, ...), at most kMaxNameBytes bytes with the extension kept.
std::string SafeFileName(std::string_view name);
constexpr std::size_t kMaxNameBytes = 100;

// The attachments of one message under directory/attach/<yyyymmdd-hhmmss>-<n>/, the folder
// made (with the first free n) when the first attachment comes. After a failure every later
// attachment is only counted, and Failed() says why.
class AttachmentFolder {
public:
    explicit AttachmentFolder(std::string directory);
    ~AttachmentFolder();
    AttachmentFolder(const AttachmentFolder&) = delete;
    AttachmentFolder& operator=(const AttachmentFolder&) = delete;

    // A new file for the attachment the mail names `name`; its content goes to the sink.
    ByteSink& Begin(std::string_view name);
    // Ends the attachment on the disk. The path the record shows (relative to the directory,
    // Shift-JIS) and its bytes.
    std::string End(std::size_t& bytes);

    bool Failed() const { return !m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }
    // Removes every file saved so far, and the folder.
    void Discard();

private:
    class File;
    bool MakeFolder();
    void Fail(int error);

    std::string m_directory;
    std::string m_folder;       // the folder's path, once made
    std::string m_folderShown;  // the same relative to the directory
    std::vector<std::string> m_saved;
    std::unique_ptr<File> m_file;
    std::string m_reason;
};

}  // namespace mime

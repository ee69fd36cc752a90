// A fresh directory under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDirectory {
public:
    // mkdtemp replaces the XXXXXX in place and creates the directory, so each object gets a
    // directory with a unique name.
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirunero-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    // remove_all takes the directory and everything in it when the object is destroyed.
    ~TempDirectory() { std::filesystem::remove_all(m_path); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Binary mode keeps CR LF and other bytes as they are; a file that cannot be opened reads as
// empty.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

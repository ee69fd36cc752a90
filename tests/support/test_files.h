// Files for tests: a fresh directory in the system's temporary folder removed with everything
// in it afterwards, and whole files read and written as bytes.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class TempDirectory {
public:
    TempDirectory() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; m_path.empty(); ++attempt) {
            const auto path =
                std::filesystem::temp_directory_path() / ("mirunero-" + std::to_string(random()));
            if (std::filesystem::create_directory(path)) m_path = path.string();
            if (attempt == 100) throw std::runtime_error("no temporary folder");
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "mirunero-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        // The test mail servers' own users (dovecot, mail) must be able to enter it.
        chmod(m_path.c_str(), 0755);
#endif
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string Path(const std::string& name) const {
        return m_path + "/" + name;
    }
    const std::string& Path() const {
        return m_path;
    }
    // Names of the files directly inside, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

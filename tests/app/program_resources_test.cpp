// The built program carries its manifest and a version resource whose version is the one
// its About boxes show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/resources.h"
#include "resources/resources.h"
#include "test_files.h"
#include "text/wide.h"

// After the framework's headers, which name IDOK and IDCANCEL themselves.
#include <windows.h>

namespace {

// The version in a box's "ミルネロ Ver1.0.0.4" line.
std::string VersionShownIn(int dialogId) {
    // The program's resources are set only for this lookup and cleared afterwards.
    fw::SetResources(&res::Program());
    std::string shown;
    for (const fw::ControlTemplate& control : fw::FindDialog(dialogId)->controls) {
        const std::size_t at = control.text.find("Ver");
        // Keeps the text after "Ver". With several matches the last control wins, and no match
        // leaves it empty.
        if (at != std::string_view::npos) shown = control.text.substr(at + 3);
    }
    fw::SetResources(nullptr);
    return shown;
}

TEST(ProgramResources, TheManifestIsThePrograms) {
    // Loaded as data and image resource, so the program is mapped without running it.
    HMODULE program = LoadLibraryExW(sjis::ToWide(PROGRAM_EXE).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(program);
    // Type 24 is RT_MANIFEST; the embedded bytes must equal the manifest file exactly.
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(found);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    EXPECT_EQ(std::string(bytes, SizeofResource(program, found)), ReadFileBytes(PROGRAM_MANIFEST));
    FreeLibrary(program);
}

TEST(ProgramResources, VersionResourceIsTheAboutBoxesVersion) {
    const std::string version = VersionShownIn(IDD_ABOUT);
    // Guards against both boxes lacking a "Ver" text, where two empty strings would compare equal.
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(VersionShownIn(IDD_RECV_ABOUT), version);

    const std::wstring path = sjis::ToWide(PROGRAM_EXE);
    std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    // Builds "a.b.c.d" from the high and low words of the two 32-bit file-version halves, to
    // compare with the About box text.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
    // The product version must equal the file version in both halves.
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    // The texts Explorer shows, in the Japanese block.
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"ProductName"}) {
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(),
                                   (std::wstring(L"\\StringFileInfo\\041104B0\\") + name).c_str(),
                                   reinterpret_cast<void**>(&text), &size))
            << sjis::FromWide(name);
        // ProductName must be the program name; both version strings must equal the About box
        // version.
        EXPECT_EQ(sjis::FromWide(text),
                  std::wstring(name) == L"ProductName" ? "ミルネロ" : version);
    }
}

}  // namespace

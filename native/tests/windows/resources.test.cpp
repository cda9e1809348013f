// The executable's resources as the system reads them back: packaging/windows/qoa.rc
// is compiled into this test program exactly as into the application.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr WORD english_us = 1033;

std::string_view resource(LPCWSTR type, LPCWSTR name) {
    HRSRC r = FindResourceExW(nullptr, type, name, english_us);
    if (!r) return {};
    HGLOBAL g = LoadResource(nullptr, r);
    return {static_cast<const char*>(LockResource(g)), SizeofResource(nullptr, r)};
}

std::vector<BYTE> own_version_block() {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    DWORD size = GetFileVersionInfoSizeW(exe, nullptr);
    std::vector<BYTE> block(size);
    if (!size || !GetFileVersionInfoW(exe, 0, size, block.data())) block.clear();
    return block;
}

std::wstring version_string(std::vector<BYTE>& block, const wchar_t* name) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    wchar_t* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &len) || !value)
        return L"<missing>";
    return std::wstring(value, len && value[len - 1] == L'\0' ? len - 1 : len);
}

#pragma pack(push, 2)
struct IconDirEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
struct IconDir {
    WORD reserved, type, count;
    IconDirEntry entries[1];
};
#pragma pack(pop)

}  // namespace

TEST(Resources, VersionBlock) {
    std::vector<BYTE> block = own_version_block();
    ASSERT_FALSE(block.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);  // 2.3
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020000u);  // .2.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020003u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // The strings keep their own version texts.
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"CompanyName", L"korvan"},   {L"FileDescription", L"QOA 2.3"},
        {L"FileVersion", L"2.3.1"},    {L"ProductName", L"QOA 2.3"},
        {L"ProductVersion", L"2.3.1"},
    };
    for (const auto& [name, value] : strings) EXPECT_EQ(version_string(block, name), value) << name;

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
    ASSERT_EQ(len, 4u);  // one entry
    EXPECT_EQ(translation[0], 0x0000);
    EXPECT_EQ(translation[1], 0x04B0);

    EXPECT_FALSE(resource(RT_VERSION, MAKEINTRESOURCEW(1)).empty()) << "not under language 1033";
}

TEST(Resources, ManifestAsksOnlyForCommonControls6) {
    std::string_view m = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(m.empty());
    for (const char* part : {R"(name="Microsoft.Windows.Common-Controls")", R"(version="6.0.0.0")",
                             R"(type="win32")", R"(processorArchitecture="*")",
                             R"(publicKeyToken="6595b64144ccf1df")", R"(language="*")"})
        EXPECT_NE(m.find(part), std::string_view::npos) << part;
    std::size_t first = m.find("<dependency>");
    ASSERT_NE(first, std::string_view::npos);
    EXPECT_EQ(m.find("<dependency>", first + 1), std::string_view::npos) << "one dependency only";
    for (const char* absent : {"requestedExecutionLevel", "dpiAware", "dpiAwareness", "supportedOS",
                               "longPathAware"})
        EXPECT_EQ(m.find(absent), std::string_view::npos) << absent;
}

TEST(Resources, IconGroup32512HoldsOne256PixelPng) {
    std::string_view g = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
    ASSERT_GE(g.size(), sizeof(IconDir));
    IconDir dir;
    std::memcpy(&dir, g.data(), sizeof dir);
    EXPECT_EQ(dir.type, 1);
    ASSERT_EQ(dir.count, 1);
    EXPECT_EQ(g.size(), 6 + sizeof(IconDirEntry));
    const IconDirEntry& e = dir.entries[0];
    EXPECT_EQ(e.width, 0);  // 0 stands for 256
    EXPECT_EQ(e.height, 0);
    EXPECT_EQ(e.planes, 1);
    EXPECT_EQ(e.bit_count, 32);
    EXPECT_EQ(e.id, 1);

    std::string_view icon = resource(RT_ICON, MAKEINTRESOURCEW(e.id));
    ASSERT_EQ(icon.size(), e.bytes);
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    const auto be32 = [&](std::size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(icon.data() + at);
        return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_EQ(icon.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), 256);
    EXPECT_EQ(be32(20), 256);
}

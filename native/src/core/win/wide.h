// UTF-8 <-> UTF-16 for the Windows API. Unpaired surrogates become U+FFFD.
#pragma once
#ifdef _WIN32

#include <string>
#include <string_view>

#include <windows.h>

namespace qoa::core {

inline std::wstring to_wide(std::string_view s) {
    // Empty input returns at once, since a zero length would make the conversion call fail and
    // report 0.
    if (s.empty()) return {};
    // The first call, with no buffer, gives the length in UTF-16 units, and the second fills a
    // string of exactly that size.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

inline std::string to_utf8(std::wstring_view s) {
    if (s.empty()) return {};
    // This uses the same two-call sizing, counted in bytes here.
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace qoa::core

#endif

/*
 * Whole-content writes and reads on open Windows handles loop until every byte has moved, and
 * put_whole builds on them to make a given text the file's whole content. OwnerOnly builds the
 * security that a caller can pass to create_unique_file, from the user in the process token.
 * for_each_plain_file lists a folder's plain files.
 */
#include "core/win/handle_io.h"

#ifdef _WIN32

#include <algorithm>
#include <random>

namespace qoa::core {

DWORD write_all(HANDLE h, std::string_view data) {
    for (std::size_t off = 0; off < data.size();) {
        // Each call moves at most 1 GiB (1 << 30), so the count fits a DWORD. A 3 GiB view takes
        // three calls.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - off, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, data.data() + off, chunk, &n, nullptr)) return GetLastError();
        // WriteFile may report fewer bytes than asked, and the next pass resumes from there.
        off += n;
    }
    return ERROR_SUCCESS;
}

DWORD write_all_at(HANDLE h, std::string_view data, std::uint64_t at) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(at);
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return GetLastError();
    return write_all(h, data);
}

DWORD read_all_at_start(HANDLE h, std::string& out) {
    out.clear();
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return GetLastError();
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) return GetLastError();
        if (n == 0) return ERROR_SUCCESS;
        out.append(buf, n);
    }
}

namespace {

// Ends the file at `size`.
DWORD end_at(HANDLE h, std::uint64_t size) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return GetLastError();
    return ERROR_SUCCESS;
}

bool disk_full(DWORD err) { return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL; }

}  // namespace

DWORD put_whole(HANDLE h, std::string_view text) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return GetLastError();
    const std::uint64_t held = static_cast<std::uint64_t>(size.QuadPart);
    std::string_view head = text;
    if (text.size() > held) {
        // Only ever larger than the file: a smaller allocation would cut it.
        FILE_ALLOCATION_INFO reserve{};
        reserve.AllocationSize.QuadPart = static_cast<LONGLONG>(text.size());
        if (!SetFileInformationByHandle(h, FileAllocationInfo, &reserve, sizeof reserve)) {
            const DWORD err = GetLastError();
            // A full disk is returned as is, with the file unchanged. Any other failure to reserve
            // falls back to writing the tail first.
            if (disk_full(err)) return err;
            const auto cut_back = [&](DWORD e) {
                end_at(h, held);
                return e;
            };
            // The bytes past the old end go in first. A 10-byte file given 25 bytes gets bytes 10
            // to 24 at offset 10, which are flushed, and only then are bytes 0 to 9 overwritten. A
            // failure before that point ends the file at 10 again.
            if (DWORD e = write_all_at(h, text.substr(static_cast<std::size_t>(held)), held); e != ERROR_SUCCESS)
                return cut_back(e);
            if (!FlushFileBuffers(h)) return cut_back(GetLastError());
            head = text.substr(0, static_cast<std::size_t>(held));
        }
    }
    if (DWORD err = write_all_at(h, head, 0); err != ERROR_SUCCESS) return err;
    // Setting the end at the text's length drops any older, longer tail: a 100-byte file given 40
    // bytes ends at 40.
    if (DWORD err = end_at(h, text.size()); err != ERROR_SUCCESS) return err;
    return FlushFileBuffers(h) ? ERROR_SUCCESS : GetLastError();
}

DWORD OwnerOnly::make() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_info_.assign(size, '\0');
    const bool got = size && GetTokenInformation(token, TokenUser, user_info_.data(), size, &size);
    // The error is read before CloseHandle, which could replace the last error.
    const DWORD token_err = GetLastError();
    CloseHandle(token);
    if (!got) return token_err;
    // The SID points into user_info_, so that buffer has to outlive the access list that refers to
    // it, which is why it is a member.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_info_.data())->User.Sid;
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_bytes_.assign(acl_size, '\0');
    PACL acl = reinterpret_cast<PACL>(acl_bytes_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return GetLastError();
    sa_ = SECURITY_ATTRIBUTES{sizeof sa_, &sd_, FALSE};
    return ERROR_SUCCESS;
}

HANDLE create_unique_file(const std::wstring& prefix, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          std::wstring& made, DWORD& error) {
    static const wchar_t alnum[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    HANDLE h = INVALID_HANDLE_VALUE;
    error = ERROR_FILE_EXISTS;
    // Only a name collision leads to another try, up to 16 tries. Any other error, or sixteen
    // collisions, returns INVALID_HANDLE_VALUE with that code.
    for (int attempt = 0; attempt < 16 && error == ERROR_FILE_EXISTS; ++attempt) {
        made = prefix;
        for (int i = 0; i < 6; ++i) made += alnum[rd() % 62];
        h = CreateFileW(made.c_str(), access, share, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    return h;
}

void for_each_plain_file(const std::wstring& folder, const std::function<void(const std::wstring& name)>& each) {
    WIN32_FIND_DATAW found;
    HANDLE f = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (f == INVALID_HANDLE_VALUE) return;
    do {
        // Folders, including the "." and ".." entries, are skipped, and so are reparse points such
        // as links.
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) each(found.cFileName);
    } while (FindNextFileW(f, &found));
    FindClose(f);
}

}  // namespace qoa::core

#endif

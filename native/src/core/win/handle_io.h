// Whole reads and writes on an open Windows handle, the owner-only access list
// given to the copies of the user's data the program keeps, and the plain files of
// a folder. The reads and writes return ERROR_SUCCESS or the code of the failure.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qoa::core {

// Writes all of `data` at the handle's position.
DWORD write_all(HANDLE h, std::string_view data);
// Writes all of `data` at offset `at` (the position then follows it).
DWORD write_all_at(HANDLE h, std::string_view data, std::uint64_t at);
// Reads the whole of an open file from its start into `out`.
DWORD read_all_at_start(HANDLE h, std::string& out);
// Makes `text` the whole content of the open file and flushes it. Room for a longer
// text is reserved first, so that a full disk fails before a byte is written; where
// the system cannot reserve, the missing tail goes first and a failure there cuts it
// off again. Either way a failure leaves what the file held.
DWORD put_whole(HANDLE h, std::string_view text);

// Creates a new file named `prefix` followed by six random letters or digits (another
// name tried when one is taken), opened with `access` and `share`. Gives the handle and
// its name in `made`, or INVALID_HANDLE_VALUE with the failure's code in `error`.
HANDLE create_unique_file(const std::wstring& prefix, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          std::wstring& made, DWORD& error);

// Calls `each` with the name of every file in the folder `folder` (a path ending in
// a separator or a drive's colon, or empty for the current folder) that is neither a
// folder nor a link.
void for_each_plain_file(const std::wstring& folder, const std::function<void(const std::wstring& name)>& each);

// A protected access list that lets in the current user alone: nothing the folder
// hands down reaches what is made with it.
class OwnerOnly {
public:
    OwnerOnly() = default;
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    DWORD make();
    SECURITY_ATTRIBUTES* attributes() { return &sa_; }

private:
    std::string user_info_;
    std::string acl_bytes_;
    SECURITY_DESCRIPTOR sd_{};
    SECURITY_ATTRIBUTES sa_{};
};

}  // namespace qoa::core

#endif

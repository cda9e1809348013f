// The Windows side of what a document never is: devices and pipes, names holding NUL,
// empty data URLs, and the leftovers of a write that was cut off.
#include "temp_home.h"

#include <windows.h>

#include <thread>

#include "core/commands.h"
#include "core/fs_io.h"
#include "core/win/wide.h"

using namespace qoa::core;
using namespace std::string_literals;

namespace {

// What the operator is told of a path where a file was meant and `what` stands.
std::string not_a_file(const std::string& p, const char* what) {
    return "o caminho " + p + " é " + what + ", não um arquivo";
}

// A pipe with a server that never writes: a read that waited on it would never end.
// After a while the server lets go, so such a read fails the test instead of hanging it.
class SilentPipe {
public:
    explicit SilentPipe(const wchar_t* name)
        : handle_(CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 0, 0, 0,
                                   nullptr)),
          watchdog_([this] {
              WaitForSingleObject(done_, 5000);
              DisconnectNamedPipe(handle_);
          }) {}
    ~SilentPipe() {
        SetEvent(done_);
        watchdog_.join();
        CloseHandle(handle_);
        CloseHandle(done_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
    HANDLE done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog_;
};

}  // namespace

class WindowsBadInput : public TempHome {};

TEST_F(WindowsBadInput, ReadRefusals) {
    SilentPipe pipe(L"\\\\.\\pipe\\qoa-core-test");
    ASSERT_TRUE(pipe.ok());
    HANDLE big = CreateFileW(to_wide(path("grande.json")).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(max_read_size) + 1;  // sparse on the disks used here
    ASSERT_TRUE(SetFilePointerEx(big, end, nullptr, FILE_BEGIN) && SetEndOfFile(big));
    CloseHandle(big);

    const std::pair<std::string, std::string> cases[] = {
        {R"(\\.\pipe\qoa-core-test)", not_a_file(R"(\\.\pipe\qoa-core-test)", "um pipe")},
        {"NUL", not_a_file("NUL", "um dispositivo")},
        // a device name in any folder is the device
        {path("Desktop/NUL"), not_a_file(path("Desktop/NUL"), "um dispositivo")},
        {path("grande.json"), windows_error_text(ERROR_FILE_TOO_LARGE)},
        {path("Desktop"), not_a_file(path("Desktop"), "uma pasta")},
        {path("Desktop/a\0b.json"s), windows_error_text(ERROR_INVALID_NAME)},
    };
    for (const auto& [p, error] : cases) {
        CommandResult r = ler_arquivo(p);
        EXPECT_FALSE(r.ok) << p;
        EXPECT_EQ(r.text, "Erro ao ler: " + error) << p;
    }
}

TEST_F(WindowsBadInput, WriteRefusals) {
    SilentPipe pipe(L"\\\\.\\pipe\\qoa-core-test");
    ASSERT_TRUE(pipe.ok());
    struct Case {
        CommandResult result;
        std::string error;
    };
    const Case cases[] = {
        {salvar_resultados("NUL", "x"), not_a_file(path("Desktop/NUL"), "um dispositivo")},
        {salvar_pdf_path(R"(\\.\pipe\qoa-core-test)", "data:,YWJj"),
         not_a_file(R"(\\.\pipe\qoa-core-test)", "um pipe")},
        {salvar_historico_json(path("Documents/novo/a\0b.json"s), "[]"),
         windows_error_text(ERROR_INVALID_NAME)},
        {salvar_resultados("r.json\0.exe"s, "x"), windows_error_text(ERROR_INVALID_NAME)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.result.ok);
        EXPECT_EQ(c.result.text, "Erro ao salvar: " + c.error);
    }
    // Nothing was made on the way: no folder for the name with NUL, nothing beside the devices.
    EXPECT_FALSE(fs::exists(home_ / "Documents" / "novo"));
    EXPECT_EQ(entries(path("Desktop")), 0u);
    EXPECT_EQ(entries(path("Documents")), 0u);
}

TEST_F(WindowsBadInput, EmptyDataUrlsLeaveTheDocumentAsItWas) {
    const std::string pdf = path("Documents/r.pdf");
    write(pdf, "%PDF-antigo");
    for (const char* url : {"data:application/pdf;base64,", "data:application/pdf;base64,====",
                            "data:,Y"}) {
        EXPECT_EQ(salvar_pdf_path(pdf, url).text, "Data URL inválido") << url;
        EXPECT_EQ(salvar_pdf_desktop("r.pdf", url).text, "Data URL inválido") << url;
    }
    EXPECT_EQ(read(pdf), "%PDF-antigo");
    EXPECT_FALSE(fs::exists(home_ / "Documents" / "QOA" / "r.pdf"));
}

TEST_F(WindowsBadInput, LeftoversOfACutOffWriteAreRemovedByTheNextWrite) {
    const std::string target = path("Documents/qoa_historico.json");
    const std::string dir = path("Documents") + "\\";
    const std::string ours[] = {
        dir + temp_name_prefix("qoa_historico.json") + "a1B2c3",
    };
    // The user's, however much they look like a temporary name of the target's.
    const std::string others[] = {
        dir + temp_name_prefix("outro.json") + "a1B2c3",  // another target's
        dir + temp_name_prefix("qoa_historico.json") + "a1B2c",
        dir + "qoa_historico.json.~3141592653.tmp",
        dir + "qoa_historico.json.~abc.tmp",
        dir + ".qoa_historico.json.backup",
        dir + ".qoa_historico.json.old123",
        dir + "notas.txt",
    };
    for (const auto& f : ours) write(f, "metade");
    for (const auto& f : others) write(f, "fica");
    // One still being written by someone else: open without sharing, so it stays.
    const std::string busy = dir + temp_name_prefix("qoa_historico.json") + "zZ9yY8";
    HANDLE held = CreateFileW(to_wide(busy).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(salvar_historico_json(target, "[]").ok);
    CloseHandle(held);
    EXPECT_EQ(read(target), "[]");
    for (const auto& f : ours) EXPECT_FALSE(fs::exists(u8_path(f))) << f;
    for (const auto& f : others) EXPECT_EQ(read(f), "fica") << f;
    EXPECT_TRUE(fs::exists(u8_path(busy)));
}

TEST_F(WindowsBadInput, ATemporaryNameDoesNotGrowWithTheTargets) {
    // A target whose full path is one short of the classic 260-character limit: a
    // temporary name made by lengthening the target's would go past it on Windows.
    // (Wine does not enforce that limit, so there only the name's form is checked.)
    const std::string dir = path("Documents") + "\\";
    const std::string base = std::string(259 - dir.size() - 5, 'n') + ".json";
    ASSERT_EQ((dir + base).size(), 259u);
    CommandResult r = salvar_historico_json(dir + base, "[]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(read(dir + base), "[]");
    EXPECT_EQ(entries(path("Documents")), 1u);
    EXPECT_EQ(temp_name_prefix(base).size(), temp_name_prefix("a").size());
}

// The Windows side of the file commands: known folders from the system, wide-character
// paths, atomic replacement, the system's error texts, drive letters and network paths.
#include "temp_home.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <functional>
#include <optional>
#include <vector>

#include "core/commands.h"
#include "core/fs_io.h"
#include "core/known_folders.h"
#include "core/paths.h"
#include "core/rollback_journal.h"
#include "core/win/handle_io.h"
#include "core/win/wide.h"

using namespace qoa::core;

namespace {

// The path text without its drive, e.g. "\Users\ana\x" for "C:\Users\ana\x".
std::string without_drive(const std::string& p) { return p.substr(2); }

}  // namespace

// Tests that move the user's known folders by writing their registry values, so each folder lookup
// reports the folder set here instead of the profile's.
class WindowsFolders : public TempHome {
protected:
    // Sends one known folder, named by its registry value (for example Desktop or Personal), to
    // `folder`; the next desktop_dir or documents_dir call reports the new place.
    void point(const wchar_t* name, const std::wstring& folder) {
        set_user_registry_text(user_shell_folders, name, folder);
    }
};

// The fixture's home folders come back as UTF-8 text, and a redirected Desktop is where the next
// save by bare file name lands.
TEST_F(WindowsFolders, DesktopAndDocumentsComeFromTheSystem) {
    EXPECT_EQ(desktop_dir(), path("Desktop"));
    EXPECT_EQ(documents_dir(), path("Documents"));

    // A folder with a non-ASCII name arrives as UTF-8 and is written into.
    fs::create_directories(home_ / u8"Área de Trabalho");
    point(L"Desktop", (home_ / u8"Área de Trabalho").wstring());
    EXPECT_EQ(desktop_dir(), path("Área de Trabalho"));
    // A bare file name is joined to the Desktop folder, and the full path written comes back as
    // the result text.
    CommandResult r = salvar_resultados("QOA2.3_Resultados_20260101_1200.json", "{}");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, path("Área de Trabalho/QOA2.3_Resultados_20260101_1200.json"));
    EXPECT_EQ(read(r.text), "{}");
}

// Each folder must exist and end without a backslash, so names are appended with a separator. The
// second character must be a colon, so the folder is a drive-letter path.
TEST(WindowsKnownFolders, TheUsersOwnFolders) {
    // No fixture: the profile's own folders, as the system reports them.
    for (auto folder : {documents_dir(), desktop_dir()}) {
        ASSERT_TRUE(folder.has_value());
        EXPECT_TRUE(fs::is_directory(u8_path(*folder))) << *folder;
        EXPECT_NE(folder->back(), '\\') << *folder;
        EXPECT_EQ((*folder)[1], ':') << *folder;
    }
}

// A known folder that is missing on disk counts as unavailable, both for the Desktop and for
// Documents, and the save reports it instead of creating it.
TEST_F(WindowsFolders, AMissingFolderIsNotAvailable) {
    fs::remove(home_ / "Desktop");
    EXPECT_EQ(desktop_dir(), std::nullopt);
    EXPECT_EQ(salvar_resultados("r.json", "x").text, "Não foi possível encontrar a área de trabalho");

    point(L"Personal", (home_ / "Sumiu").wstring());
    EXPECT_EQ(documents_dir(), std::nullopt);
    // The application folder then falls back on the user's profile folder.
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    // An unset variable is kept as empty text, which _wputenv_s treats as removing the variable
    // when it is restored.
    const std::wstring kept = profile ? profile : L"";
    _wputenv_s(L"USERPROFILE", home_.c_str());
    EXPECT_EQ(get_app_folder(), path_text(home_ / "QOA"));
    // Unlike documents_dir, this text ends in a backslash, so a name can be appended to it
    // directly.
    EXPECT_EQ(page_documents_dir(), path_text(home_) + "\\");
    EXPECT_TRUE(fs::is_directory(home_ / "QOA"));
    _wputenv_s(L"USERPROFILE", kept.c_str());
    EXPECT_FALSE(fs::exists(home_ / "Sumiu"));  // the lookup makes nothing
}

// Whether the access list of `p` lets in the user who runs the test and nobody but the
// system besides (Wine shows the system's entry beside the one the program sets), with
// nothing handed down from the folder.
static ::testing::AssertionResult only_the_user_is_let_in(const std::string& p) {
    // `sd` owns the memory that `dacl` points into, so it is freed only after the loop. A missing
    // access list fails too, because a null list would let everyone in.
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(to_wide(p).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS || !dacl)
        return ::testing::AssertionFailure() << "no access list for " << p;
    HANDLE token = nullptr;
    // Room for the TOKEN_USER header and the SID after it. If this is too small,
    // GetTokenInformation fails and `got` is false.
    char user_info[256];
    DWORD size = 0;
    const bool got = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                     GetTokenInformation(token, TokenUser, user_info, sizeof user_info, &size);
    if (token) CloseHandle(token);
    if (!got) return ::testing::AssertionFailure() << "no user token";
    // The SID lives inside `user_info`, so it stays valid only while that buffer is in scope.
    PSID user = reinterpret_cast<TOKEN_USER*>(user_info)->User.Sid;
    BYTE system_sid[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system_sid;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size);
    bool user_allowed = false;
    std::string others;
    // Every entry is judged by its SID alone, whatever its type. The user's SID marks success, the
    // system's is passed over, and any other SID is collected as SID text for the failure message.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (EqualSid(sid, user)) {
            user_allowed = true;
        } else if (!EqualSid(sid, system_sid)) {
            LPWSTR text = nullptr;
            ConvertSidToStringSidW(sid, &text);
            // The wide SID text goes through a path to reach narrow text for the message.
            others += " " + path_text(fs::path(text));
            LocalFree(text);
        }
    }
    LocalFree(sd);
    // Extra entries are reported before a missing user, so a list holding both the user and
    // strangers still fails and names the strangers.
    if (!others.empty()) return ::testing::AssertionFailure() << p << " also lets in" << others;
    if (!user_allowed) return ::testing::AssertionFailure() << p << " does not let in its user";
    return ::testing::AssertionSuccess();
}

class WindowsFiles : public TempHome {};

// Paths and contents with accents and a character outside the Basic Multilingual Plane, which
// takes a surrogate pair in UTF-16, have to survive the round trip UTF-8 → wide → disk → UTF-8.
TEST_F(WindowsFiles, NonAsciiNamesAreReadAndWrittenThroughTheWideApi) {
    const std::string content = "[{\"nome\":\"João Ñandú 🧠\"}]";
    const std::string p = path("Documents/Pacientes Ñ/Relatório ção 🧠/qoa_histórico.json");
    // None of the three folders exist beforehand; the history save makes them on the way.
    CommandResult r = salvar_historico_json(p, content);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, p);
    // The folders and the file exist under their Unicode names, not as ANSI guesses.
    EXPECT_TRUE(fs::is_regular_file(home_ / u8"Documents/Pacientes Ñ/Relatório ção 🧠/qoa_histórico.json"));
    EXPECT_EQ(ler_arquivo(p).text, content);

    const std::string pdf = path("Desktop/Relatório_JOÃO.pdf");
    // The base64 payload is decoded and stored as raw bytes, checked by the next read.
    ASSERT_TRUE(salvar_pdf_path(pdf, "data:application/pdf;base64,JVBERg==").ok);
    EXPECT_EQ(read(pdf), "%PDF");

    // The byte 0xE3 opens a three-byte UTF-8 sequence, but the next byte, 'o', is no continuation
    // byte. The read is therefore refused and not passed on mangled.
    write(path("Desktop/latin1 ç.txt"), "S\xE3o Paulo");
    EXPECT_EQ(ler_arquivo(path("Desktop/latin1 ç.txt")).text,
              "Erro ao ler: stream did not contain valid UTF-8");
}

TEST_F(WindowsFiles, ANameWithBytesThatAreNotUtf8IsAnsweredWithReplacementCharacters) {
    // 0xFF never occurs in UTF-8. The name is converted with U+FFFD in its place, which is EF BF
    // BD in UTF-8, and the save still succeeds under that name.
    CommandResult r = salvar_resultados("r\xFF.json", "x");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, path("Desktop/r\xEF\xBF\xBD.json"));
    EXPECT_EQ(read(r.text), "x");
}

// A 100000-byte file shrinks first to two bytes and then to none. Each read returns only the new
// text, with no tail of the old one.
TEST_F(WindowsFiles, AnExistingFileIsReplacedWholeAndNothingIsLeftBeside) {
    const std::string p = path("Documents/qoa_historico.json");
    write(p, std::string(100000, 'a'));
    ASSERT_TRUE(salvar_historico_json(p, "[]").ok);
    EXPECT_EQ(read(p), "[]");
    ASSERT_TRUE(salvar_historico_json(p, "").ok);
    EXPECT_EQ(read(p), "");
    // One entry means no temporary file stayed behind beside the target.
    EXPECT_EQ(entries(path("Documents")), 1u);
}

// Both names must show each new text. That only holds if the save writes into the same file and
// does not put a new file under one name, which would leave the other name on the old data.
TEST_F(WindowsFiles, AFileWithASecondLinkIsWrittenForBothNames) {
    const std::string p = path("Documents/qoa_historico.json");
    const std::string other = path("Desktop/historico.json");
    write(p, "[{\"nome\":\"antigo\"}]");
    ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(p).c_str(), nullptr)) << GetLastError();
    struct Case {
        std::function<CommandResult()> write;
        std::string content;
    };
    const Case cases[] = {
        {[&] { return salvar_historico_json(p, "[]"); }, "[]"},
        {[&] { return salvar_resultados("historico.json", "[1]"); }, "[1]"},  // by the other name
    };
    for (const auto& c : cases) {
        CommandResult r = c.write();
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(read(p), c.content);
        EXPECT_EQ(read(other), c.content);
    }
    EXPECT_EQ(entries(path("Documents")), 1u);
    EXPECT_EQ(entries(path("Desktop")), 1u);
}

TEST_F(WindowsFiles, AFailedWriteLeavesTheOldFileWhole) {
    const std::string p = path("Documents/qoa_historico.json");
    const std::string old = "[{\"nome\":\"antigo\"}]";

    // Another program holds the file open without letting it be replaced.
    write(p, old);
    // Held open with read sharing only: no write or delete sharing is granted, so the save can
    // neither write in place nor replace the file.
    HANDLE held = CreateFileW(to_wide(p).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CommandResult r = salvar_historico_json(p, "[]");
    CloseHandle(held);
    EXPECT_FALSE(r.ok);
    // rfind at position 0 tests that the text starts with the prefix.
    EXPECT_EQ(r.text.rfind("Erro ao salvar: ", 0), 0u) << r.text;
    // Windows says "sharing violation" (32) or "access denied" (5), by the API that met it.
    EXPECT_TRUE(r.text == "Erro ao salvar: " + windows_error_text(ERROR_SHARING_VIOLATION) ||
                r.text == "Erro ao salvar: " + windows_error_text(ERROR_ACCESS_DENIED))
        << r.text;
    EXPECT_EQ(read(p), old);
    EXPECT_EQ(entries(path("Documents")), 1u);

    // A read-only file is refused, as a plain open for writing would be.
    SetFileAttributesW(to_wide(p).c_str(), FILE_ATTRIBUTE_READONLY);
    r = salvar_historico_json(p, "[]");
    // The attribute is restored at once, so the later steps of this test can write the file again.
    SetFileAttributesW(to_wide(p).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.text, "Erro ao salvar: " + windows_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read(p), old);
    EXPECT_EQ(entries(path("Documents")), 1u);

    // A folder in the file's place.
    fs::create_directories(home_ / "Documents" / "pasta.json");
    r = salvar_historico_json(path("Documents/pasta.json"), "[]");
    EXPECT_EQ(r.text, "Erro ao salvar: o caminho " + path("Documents/pasta.json") + " é uma pasta, não um arquivo");
    // Two entries: the history file and the new folder, and nothing made by the failed save.
    EXPECT_EQ(entries(path("Documents")), 2u);

    // Afterwards the same file is written normally.
    ASSERT_TRUE(salvar_historico_json(p, "[]").ok);
    EXPECT_EQ(read(p), "[]");
}

// Every error text must read "<prefix>: <system message> (os error N)", with the message trimmed
// and identical to windows_error_text for the same code.
TEST_F(WindowsFiles, ErrorTextsAreTheSystemsMessageAndItsNumber) {
    struct Case {
        std::string text;
        DWORD code;
    };
    write(path("arquivo"), "x");
    const Case cases[] = {
        {ler_arquivo(path("nada.json")).text, ERROR_FILE_NOT_FOUND},
        {ler_arquivo(path("nao_existe/nada.json")).text, ERROR_PATH_NOT_FOUND},
        {salvar_pdf_path(path("nao_existe/r.pdf"), "data:,YWJj").text, ERROR_PATH_NOT_FOUND},
        {salvar_historico_json(path("arquivo/sub/h.json"), "[]").text, ERROR_ALREADY_EXISTS},
    };
    for (const auto& c : cases) {
        const std::string suffix = " (os error " + std::to_string(c.code) + ")";
        ASSERT_GT(c.text.size(), suffix.size()) << c.text;
        EXPECT_EQ(c.text.substr(c.text.size() - suffix.size()), suffix) << c.text;
        // The message lies between the first ": " and the suffix. For "Erro ao ler: X (os error
        // 2)" (27 characters, suffix 13), the colon is at 11, so the message is 27 − 13 − 11 − 2 =
        // 1 character: "X".
        const std::size_t colon = c.text.find(": ");
        const std::string message = c.text.substr(colon + 2, c.text.size() - suffix.size() - colon - 2);
        EXPECT_FALSE(message.empty()) << c.text;
        // System messages usually end with a line break and may carry trailing blanks; the text
        // must have both trimmed away.
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << c.text;
        EXPECT_NE(message.back(), ' ') << c.text;
        EXPECT_EQ(message + suffix, windows_error_text(c.code));
    }
    EXPECT_EQ(cases[3].text.rfind("Erro ao criar pasta: ", 0), 0u);
    EXPECT_EQ(read(path("arquivo")), "x");
}

// A save by a full path on another drive must ignore the Desktop entirely, and both separators
// must be accepted.
TEST_F(WindowsFiles, DriveLettersAndRootedNames) {
    // scripts/test-windows.sh maps Q: to a folder of its own under Wine.
    if (GetFileAttributesW(L"Q:\\") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no drive Q: on this machine";
    // Clears what an earlier run may have left on the shared drive.
    fs::remove_all(L"Q:\\qoa-test");
    fs::create_directories(L"Q:\\qoa-test");

    CommandResult r = salvar_resultados(R"(Q:\qoa-test\qoa_historico.json)", "[]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"(Q:\qoa-test\qoa_historico.json)");
    EXPECT_EQ(read(R"(Q:\qoa-test\qoa_historico.json)"), "[]");
    EXPECT_EQ(entries(path("Desktop")), 0u);  // the Desktop folder is not used at all

    r = salvar_resultados("Q:/qoa-test/barra.json", "{}");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(read(R"(Q:\qoa-test\barra.json)"), "{}");

    // A drive without a folder counts from that drive's current folder (its root here).
    r = salvar_resultados("Q:qoa-test\\relativo.json", "q");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"(Q:qoa-test\relativo.json)");
    EXPECT_EQ(read(R"(Q:\qoa-test\relativo.json)"), "q");

    // A rooted name keeps the Desktop's drive (C:) and nothing else of it.
    const std::string rooted = without_drive(path("Documents/raiz.json"));
    r = salvar_resultados(rooted, "r");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, path("Documents/raiz.json"));
    EXPECT_EQ(read(path("Documents/raiz.json")), "r");

    // The history on the other drive, its folders made on the way.
    r = salvar_historico_json(R"(Q:\qoa-test\a\b\h.json)", "[1]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(ler_arquivo(R"(Q:\qoa-test\a\b\h.json)").text, "[1]");
    fs::remove_all(L"Q:\\qoa-test");
}

// UNC paths in either separator style: the Desktop stays unused, and folders are created only
// beneath the share.
TEST_F(WindowsFiles, NetworkPaths) {
    // Under Wine scripts/test-windows.sh serves \\qoa-srv\share from a folder.
    if (GetFileAttributesW(L"\\\\qoa-srv\\share\\") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no share \\\\qoa-srv\\share on this machine";
    // Clears a previous run's folder on the share before writing.
    fs::remove_all(L"\\\\qoa-srv\\share\\qoa-test");

    CommandResult r = salvar_resultados(R"(\\qoa-srv\share\r.json)", "{}");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"(\\qoa-srv\share\r.json)");
    EXPECT_EQ(ler_arquivo(R"(\\qoa-srv\share\r.json)").text, "{}");
    EXPECT_EQ(entries(path("Desktop")), 0u);
    r = salvar_resultados("//qoa-srv/share/barra.json", "[]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(ler_arquivo(R"(\\qoa-srv\share\barra.json)").text, "[]");

    // Folders are made below the share, never the share itself.
    r = salvar_historico_json(R"(\\qoa-srv\share\qoa-test\QOA\qoa_historico.json)", "[]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(ler_arquivo(R"(\\qoa-srv\share\qoa-test\QOA\qoa_historico.json)").text, "[]");

    // A share that does not exist is an error of the system's, with its number (Windows
    // names the share missing, Wine the file; Wine would also make a share as a folder,
    // which is never asked of it).
    r = salvar_historico_json(R"(\\qoa-srv\nenhum\QOA\h.json)", "[]");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text.rfind("Erro ao criar pasta: ", 0), 0u) << r.text;
    EXPECT_NE(r.text.find(" (os error "), std::string::npos) << r.text;

    fs::remove_all(L"\\\\qoa-srv\\share\\qoa-test");
    fs::remove(L"\\\\qoa-srv\\share\\r.json");
    fs::remove(L"\\\\qoa-srv\\share\\barra.json");
}

// A backslash in a path is never rewritten or escaped, and joining always inserts one.
TEST_F(WindowsFiles, TheBackslashStaysASeparator) {
    EXPECT_EQ(to_native_separators(R"(C:\Users\ana\DocumentsQOA\qoa_historico.json)"),
              R"(C:\Users\ana\DocumentsQOA\qoa_historico.json)");
    EXPECT_EQ(join_path(R"(C:\Users\ana\Desktop)", "a.json"), R"(C:\Users\ana\Desktop\a.json)");

    // The page composes the history path with a backslash; mixed separators work too.
    const std::string caminho = *documents_dir() + R"(QOA\qoa_historico.json)";
    ASSERT_TRUE(salvar_historico_json(caminho, "[]").ok);
    EXPECT_TRUE(fs::is_regular_file(home_ / "DocumentsQOA" / "qoa_historico.json"));
    const std::string mixed = path("DocumentsQOA") + "/qoa_historico.json";
    EXPECT_EQ(ler_arquivo(mixed).text, "[]");
    // A relative name with a folder part fails when that folder is missing. Unlike the history
    // save, this save does not create folders.
    CommandResult r = salvar_resultados(R"(sub\r.json)", "x");
    EXPECT_EQ(r.text, "Erro ao salvar: " + windows_error_text(ERROR_PATH_NOT_FOUND));
}

// A damaged history copy is created only when its name is free, and its access list holds only its
// user and the system.
TEST_F(WindowsFiles, TheCopyOfADamagedHistoryLetsInItsOwnerAloneAndNeverReplacesAName) {
    const std::string copy = path("DocumentsQOA") + R"(\qoa_historico.corrompido-20250310-104507.json)";
    fs::create_directories(home_ / "DocumentsQOA");
    CommandResult r = guardar_copia_historico(copy, "[{\"nome\": \"Cortado");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(read(copy), "[{\"nome\": \"Cortado");

    // Nothing handed down from the folder: entries for the user who made it and the
    // system alone.
    EXPECT_TRUE(only_the_user_is_let_in(copy));

    // A second copy under the same name is refused with ERROR_FILE_EXISTS, and the first copy's
    // text stays as it was.
    CommandResult again = guardar_copia_historico(copy, "outro");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.text, "Erro ao salvar: " + windows_error_text(ERROR_FILE_EXISTS));
    EXPECT_EQ(read(copy), "[{\"nome\": \"Cortado");
}

// An in-place write of `data` over the file at `p` as write_file makes it, stopped
// after the first `upto` bytes of the overwrite (by default half of them); `ended`:
// the file was also ended there.
struct CutShort {
    // Stays open until destruction, so the cut file remains held exactly as the killed writer left
    // it.
    HANDLE file = INVALID_HANDLE_VALUE;
    RollbackJournal journal;
    CutShort(const std::string& p, const std::string& data, std::optional<std::size_t> upto = std::nullopt,
             bool ended = false) {
        // Opened sharing read, write and delete, so readers, the other link and the rollback can
        // reach the file while it is held.
        file = CreateFileW(to_wide(p).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string old;
        EXPECT_EQ(read_all_at_start(file, old), ERROR_SUCCESS);
        // The old text is put in the journal before any new byte touches the file. Without that, a
        // kill midway would leave nothing to restore from.
        IoOutcome kept = RollbackJournal::keep(file, p, old, data, journal);
        EXPECT_TRUE(kept.ok) << kept.error;
        // For example, with `data` of 20013 bytes and no `upto`, the first 10006 bytes are written
        // at offset 0.
        EXPECT_EQ(write_all_at(file, std::string_view(data).substr(0, upto.value_or(data.size() / 2)), 0),
                  ERROR_SUCCESS);
        if (ended) SetEndOfFile(file);
        // Flushed so the half-written state is on disk, as it would be after a kill.
        FlushFileBuffers(file);
    }
    ~CutShort() { CloseHandle(file); }  // the kill: the journal stays
};

// In-place writes whose process was killed half way: a child process killed while it
// waits half way, or the journal's own steps driven here up to where a kill leaves the
// journal (closed, never discarded).
class WindowsInterruptedWrites : public TempHome {
protected:
    // Points LOCALAPPDATA at a folder inside the temporary home. The journals that the saves make
    // then land under journal_folder(), where the tests count them.
    void SetUp() override {
        TempHome::SetUp();
        // An unset variable is kept as nullopt, and TearDown then removes it again.
        if (const wchar_t* v = _wgetenv(L"LOCALAPPDATA")) old_local_ = v;
        set_local((home_ / "LocalAppData").wstring());
        fs::create_directories(home_ / "LocalAppData");
    }
    void TearDown() override {
        set_local(old_local_ ? *old_local_ : std::wstring());
        TempHome::TearDown();
    }
    fs::path journal_folder() const { return home_ / "LocalAppData" / "korvan" / "qoa" / "journal"; }

private:
    static void set_local(const std::wstring& v) {
        // Both the Win32 environment and the C runtime's copy are set, so lookups through either
        // one see the same value. An empty value deletes the variable from both.
        SetEnvironmentVariableW(L"LOCALAPPDATA", v.empty() ? nullptr : v.c_str());
        _wputenv_s(L"LOCALAPPDATA", v.c_str());
    }
    std::optional<std::wstring> old_local_;
};

// Each case cuts a write on one of two hard links and then does one thing. Both names must then
// hold `expected`, with no journal and no temporary file left.
TEST_F(WindowsInterruptedWrites, TheNextReadWriteOrStartSeesTheWholeOldTextOnEveryName) {
    // The old text is 19 + 5000 = 5019 bytes. The new text is 20013 bytes, so the cut writes 10006
    // bytes and overwrites the whole old text, lengthening the file.
    const std::string old_text = "[{\"nome\":\"antigo\"}]" + std::string(5000, ' ');
    const std::string new_text = "[{\"nome\":\"" + std::string(20000, 'N') + "\"}]";
    struct Case {
        const char* what;
        std::function<void(const std::string& name, const std::string& other)> after;
        std::string expected;  // on both names afterwards
    };
    const Case cases[] = {
        {"a read by the other name",
         [&](const std::string&, const std::string& other) { EXPECT_TRUE(ler_arquivo(other).text == old_text); },
         old_text},
        {"a read by the name written",
         [&](const std::string& name, const std::string&) { EXPECT_TRUE(ler_arquivo(name).text == old_text); },
         old_text},
        {"a start", [](const std::string&, const std::string&) { roll_back_interrupted_writes(); }, old_text},
        {"a write by the other name",
         [](const std::string&, const std::string& other) {
             // A later complete save through the other link wins: its text, not the restored one,
             // is what both names show.
             EXPECT_TRUE(salvar_historico_json(other, "[1]").ok);
         },
         "[1]"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string name = folder + "\\qoa_historico.json";
        const std::string other = path("Desktop/historico" + std::to_string(n) + ".json");
        fs::create_directories(u8_path(folder));
        write(name, old_text);
        ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(name).c_str(), nullptr)) << GetLastError();
        { CutShort killed(name, new_text); }
        ASSERT_NE(read(name), old_text) << c.what << ": nothing was overwritten";
        // Exactly one journal stands for the cut write.
        ASSERT_EQ(entries(path_text(journal_folder())), 1u) << c.what;

        c.after(name, other);
        EXPECT_TRUE(read(name) == c.expected) << c.what;
        EXPECT_TRUE(read(other) == c.expected) << c.what;
        EXPECT_EQ(entries(path_text(journal_folder())), 0u) << c.what;
        // The case folder holds only the history file, with no temporary file beside it.
        EXPECT_EQ(entries(folder), 1u) << c.what;
    }
}

// While the cutting handle is still open, neither a read through the other link nor a start may
// restore the file.
TEST_F(WindowsInterruptedWrites, AWriteInProgressIsNotRolledBackUnderItsFeet) {
    const std::string p = path("Documents/qoa_historico.json");
    const std::string other = path("Desktop/historico.json");
    write(p, "[\"antigo\"]");
    ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(p).c_str(), nullptr)) << GetLastError();
    {
        CutShort running(p, "[\"novo, bem mais longo\"]");
        // A snapshot of the half-written text, which the read and the start must leave unchanged.
        const std::optional<std::string> midway = read(p);
        ler_arquivo(other);
        roll_back_interrupted_writes();
        EXPECT_EQ(read(p), midway);
        // The journal of a live writer stays in place.
        EXPECT_EQ(entries(path_text(journal_folder())), 1u);
        // The journal is a copy of the user's data: the user's alone, as its folder.
        EXPECT_TRUE(only_the_user_is_let_in(path_text(journal_folder())));
        for (const auto& entry : fs::directory_iterator(journal_folder()))
            EXPECT_TRUE(only_the_user_is_let_in(path_text(entry.path())));
        // The writer's own failure puts the old text back and lets the journal go.
        EXPECT_EQ(write_all_at(running.file, "[\"antigo\"]", 0), ERROR_SUCCESS);
        SetEndOfFile(running.file);
        // After putting the old text back itself, the writer discards its journal, which empties
        // the folder.
        running.journal.discard();
    }
    EXPECT_EQ(entries(path_text(journal_folder())), 0u);
    EXPECT_EQ(ler_arquivo(other).text, "[\"antigo\"]");
}

// A start removes an unfinished journal and a damaged one. It keeps the unrelated file in the
// folder and leaves the history file untouched.
TEST_F(WindowsInterruptedWrites, AJournalNeverCompletedOrDamagedIsRemovedAtStartAndTouchesNothing) {
    const std::string p = path("Documents/qoa_historico.json");
    write(p, "[]");
    fs::create_directories(journal_folder());
    write(path_text(journal_folder() / ".tmp-abc123"), "QOAJRNL1 cortado");
    write(path_text(journal_folder() / "1-2.journal"), "QOAJRNL1 danificado");
    write(path_text(journal_folder() / "notas.txt"), "do usuário");
    roll_back_interrupted_writes();
    // The one entry left is notas.txt.
    EXPECT_EQ(entries(path_text(journal_folder())), 1u);
    EXPECT_EQ(read(p), "[]");
}

TEST_F(WindowsInterruptedWrites, AnotherProgramsWriteAfterTheCutIsLeftAsItIsAndSaidOnce) {
    std::vector<std::string> notices;
    // Each notice is kept as its formatted line, so the test can count them and find the path
    // named.
    set_journal_notices([&](const JournalNotice& n) { notices.push_back(notice_line(n)); });
    const std::string old_text = "[{\"nome\":\"antigo\"}]" + std::string(3000, ' ');
    // The old text is 3019 bytes. The cut writes 4019 bytes: the old text again, then 1000 of the
    // new N's.
    const std::string new_text = old_text + std::string(3000, 'N');
    const std::string theirs = "[{\"nome\":\"outro programa\"}]" + std::string(3000, ' ');
    for (const bool start : {true, false}) {
        notices.clear();
        const std::string name = path(start ? "Documents/qoa_historico.json" : "Documents/lido.json");
        const std::string other = path(start ? "Desktop/historico.json" : "Desktop/lido.json");
        write(name, old_text);
        ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(name).c_str(), nullptr)) << GetLastError();
        { CutShort killed(name, new_text, old_text.size() + 1000); }
        // Written over where it is, as cp does: the same file, another text.
        HANDLE h = CreateFileW(to_wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_EQ(write_all(h, theirs), ERROR_SUCCESS);
        CloseHandle(h);

        // The journal is found either at start or by a read through the other link. Each notice
        // names the path it was met through.
        if (start) roll_back_interrupted_writes();
        else EXPECT_TRUE(ler_arquivo(other).text == theirs);
        EXPECT_TRUE(read(name) == theirs) << start;
        EXPECT_TRUE(read(other) == theirs) << start;
        ASSERT_EQ(notices.size(), 1u) << start;
        EXPECT_NE(notices[0].find(start ? name : other), std::string::npos) << notices[0];
        EXPECT_EQ(entries(path_text(journal_folder())), 0u) << start;
        const fs::path aside = home_ / "LocalAppData" / "korvan" / "qoa" / "journal-aside";
        // The aside folder is shared by both rounds: the start round leaves 1 entry, and the read
        // round adds a second.
        EXPECT_EQ(entries(path_text(aside)), start ? 1u : 2u);
        EXPECT_TRUE(only_the_user_is_let_in(path_text(aside)));
        for (const auto& entry : fs::directory_iterator(aside))
            EXPECT_TRUE(only_the_user_is_let_in(path_text(entry.path())));
        // A second start finds no journal, so it neither changes the file nor sends another
        // notice.
        roll_back_interrupted_writes();
        EXPECT_TRUE(read(name) == theirs) << start;
        EXPECT_EQ(notices.size(), 1u) << start;
    }
    set_journal_notices(nullptr);
}

// A journal left behind by a write that had already finished: the new text stays and the journal
// is deleted, with nothing set aside.
TEST_F(WindowsInterruptedWrites, ACompletedWriteIsKeptAndItsJournalGoes) {
    const std::string old_text = "[{\"nome\":\"antigo\"}]" + std::string(3000, ' ');
    const std::string longer = old_text + std::string(2000, 'N');
    const std::string shorter = "[{\"nome\":\"curto\"}]";
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> cut;
        std::string expected;
    };
    // In the first case, upto equals the whole longer text. In the second, the whole shorter text
    // is written and the file is ended there, so nothing of the old tail remains.
    const Case cases[] = {
        {"the longer text written whole", [&](const std::string& n) { CutShort k(n, longer, longer.size()); }, longer},
        {"the shorter text written whole",
         [&](const std::string& n) { CutShort k(n, shorter, shorter.size(), true); }, shorter},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string name = folder + "\\qoa_historico.json";
        const std::string other = folder + "\\outro.json";
        fs::create_directories(u8_path(folder));
        write(name, old_text);
        ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(name).c_str(), nullptr)) << GetLastError();
        c.cut(name);
        ASSERT_EQ(entries(path_text(journal_folder())), 1u) << c.what;
        roll_back_interrupted_writes();
        EXPECT_TRUE(read(name) == c.expected) << c.what;
        EXPECT_TRUE(read(other) == c.expected) << c.what;
        EXPECT_EQ(entries(path_text(journal_folder())), 0u) << c.what;
        EXPECT_FALSE(fs::exists(home_ / "LocalAppData" / "korvan" / "qoa" / "journal-aside")) << c.what;
    }
}

// Another name of the file may still hold what the cut left; only the journal holds
// the old text, so it is set aside and told, never deleted.
TEST_F(WindowsInterruptedWrites, AJournalWhoseFirstNameWasReplacedOrRemovedIsSetAsideAndTold) {
    std::vector<JournalNotice> told;
    set_journal_notices([&](const JournalNotice& n) { told.push_back(n); });
    const std::string old_text = "[{\"nome\":\"antigo\"}]" + std::string(3000, ' ');
    const std::string longer = old_text + std::string(2000, 'N');
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> after;
    };
    const Case cases[] = {
        {"replaced (a restore)", [](const std::string& n) {
             write(n + ".novo", "[]");
             EXPECT_TRUE(MoveFileExW(to_wide(n + ".novo").c_str(), to_wide(n).c_str(), MOVEFILE_REPLACE_EXISTING));
         }},
        {"removed", [](const std::string& n) { DeleteFileW(to_wide(n).c_str()); }},
    };
    const fs::path aside = home_ / "LocalAppData" / "korvan" / "qoa" / "journal-aside";
    int n = 0;
    for (const auto& c : cases) {
        told.clear();
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string name = folder + "\\qoa_historico.json";
        const std::string other = folder + "\\outro.json";
        fs::create_directories(u8_path(folder));
        write(name, old_text);
        ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(name).c_str(), nullptr)) << GetLastError();
        { CutShort killed(name, longer); }
        // The text the cut left, seen through the link that stays.
        const std::optional<std::string> cut = read(other);
        c.after(name);
        roll_back_interrupted_writes();
        // The remaining link keeps the cut text untouched. The old text survives only in the
        // journal set aside.
        EXPECT_EQ(read(other), cut) << c.what;
        EXPECT_EQ(entries(path_text(journal_folder())), 0u) << c.what;
        // One aside entry per case, and the folder keeps growing across the loop.
        EXPECT_EQ(entries(path_text(aside)), static_cast<std::size_t>(n)) << c.what;
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_EQ(told[0].why, AsideReason::replaced_or_removed) << c.what;
        EXPECT_EQ(told[0].file, name) << c.what;
        // The notice names the first path and where the journal copy now lies, and that copy
        // exists.
        EXPECT_TRUE(fs::exists(u8_path(told[0].kept_at))) << c.what << ": " << told[0].kept_at;
    }
    set_journal_notices(nullptr);
}

// A start deletes the temporary files of the targets listed in `leftovers`, in the history folder,
// the app folder and the Desktop. Every file in `kept`, and any file with a second link, must
// stay.
TEST_F(WindowsInterruptedWrites, TheTemporaryFilesOfSavesCutShortGoAtStartAndNothingElseDoes) {
    const std::string history_folder = path("DocumentsQOA");
    const std::string app_folder = path("Documents/QOA");
    fs::create_directories(u8_path(history_folder));
    fs::create_directories(u8_path(app_folder));
    const std::vector<std::string> leftovers = {
        history_folder + "\\" + temp_name_prefix("qoa_historico.json") + "Ab12Cd",
        app_folder + "\\" + temp_name_prefix("QOA2.3_ANA_202503101045.pdf") + "x9Y8z7",
        path("Desktop") + "\\" + temp_name_prefix("resultados.json") + "Q1w2E3",
    };
    const std::vector<std::string> kept = {
        history_folder + "\\qoa_historico.json",
        history_folder + "\\" + temp_name_prefix("outro.json") + "Ab12Cd",
        app_folder + "\\.qoa-0123abcd-Ab12C",
        path("Desktop") + "\\" + temp_name_prefix("em_curso.json") + "Zz99Zz",
    };
    for (const auto& p : leftovers) write(p, "[]");
    for (const auto& p : kept) write(p, "do usuário");
    // A leftover's name on a file of the user's with a second name: someone's file.
    const std::string linked = history_folder + "\\" + temp_name_prefix("qoa_historico.json") + "Lk56Mn";
    write(linked, "do usuário");
    ASSERT_TRUE(CreateHardLinkW(to_wide(path("Desktop") + "\\minha_copia.json").c_str(), to_wide(linked).c_str(),
                                nullptr))
        << GetLastError();
    // A write in progress holds its temporary file open, sharing nothing.
    HANDLE in_progress = CreateFileW(to_wide(kept.back()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in_progress, INVALID_HANDLE_VALUE);
    remove_leftovers_of_cut_saves();
    CloseHandle(in_progress);
    for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(u8_path(p))) << p;
    for (const auto& p : kept) EXPECT_TRUE(read(p) == "do usuário") << p;
    EXPECT_TRUE(read(linked) == "do usuário");
    EXPECT_TRUE(read(path("Desktop") + "\\minha_copia.json") == "do usuário");
}

// The writer that AKilledWriterLeavesTheWholeOldTextOnEveryName starts as its child:
// it stops half way through an in-place write and waits there until it is killed.
TEST(WindowsKilledWriterChild, WritesHalfAndWaitsToBeKilled) {
    const wchar_t* target = _wgetenv(L"QOA_KILLED_WRITER_TARGET");
    const wchar_t* ready = _wgetenv(L"QOA_KILLED_WRITER_READY");
    if (!target || !ready)
        GTEST_SKIP() << "started as its child by "
                        "WindowsInterruptedWrites.AKilledWriterLeavesTheWholeOldTextOnEveryName";
    // Writes half the new text under a journal and keeps the handle open while it stays alive.
    CutShort writing(path_text(fs::path(target)), "[\"novo, " + std::string(4000, 'n') + "\"]");
    // Signals the parent that the file is now half written.
    SetEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready));
    // Sleeps until the parent kills the process, so nothing is closed or discarded.
    Sleep(INFINITE);
}

// A real process is killed midway. After that, the first read must restore the old text on both
// links and remove the journal.
TEST_F(WindowsInterruptedWrites, AKilledWriterLeavesTheWholeOldTextOnEveryName) {
    const std::string p = path("Documents/qoa_historico.json");
    const std::string other = path("Desktop/historico.json");
    const std::string old_text = "[\"antigo\"]" + std::string(3000, ' ');
    write(p, old_text);
    ASSERT_TRUE(CreateHardLinkW(to_wide(other).c_str(), to_wide(p).c_str(), nullptr)) << GetLastError();

    // The process id makes the event name unique to this run, in the session's Local namespace.
    const std::wstring ready = L"Local\\qoa-killed-writer-" + std::to_wstring(GetCurrentProcessId());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
    ASSERT_NE(event, nullptr);
    // The child inherits these because CreateProcessW is given no environment of its own. They are
    // cleared right after, so other tests never see them.
    SetEnvironmentVariableW(L"QOA_KILLED_WRITER_TARGET", to_wide(p).c_str());
    SetEnvironmentVariableW(L"QOA_KILLED_WRITER_READY", ready.c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Starts this same test binary, filtered down to the child test.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsKilledWriterChild.*";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // An inheritable handle to NUL takes the child's output, so its test log does not mix into the
    // parent's.
    HANDLE quiet = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = quiet;
    PROCESS_INFORMATION child{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &child);
    SetEnvironmentVariableW(L"QOA_KILLED_WRITER_TARGET", nullptr);
    SetEnvironmentVariableW(L"QOA_KILLED_WRITER_READY", nullptr);
    CloseHandle(quiet);
    ASSERT_TRUE(started) << GetLastError();
    HANDLE waits[] = {event, child.hProcess};
    // Wakes when the child signals ready or when it exits, waiting at most 120 s. WAIT_OBJECT_0
    // means the event fired first.
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 120000);
    const std::optional<std::string> midway = read(p);
    // While the writer lives its journal is its own: a read leaves the file to it.
    const std::string read_midway = ler_arquivo(other).text;
    // Killed with no cleanup, so the journal stays exactly as the writer left it.
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(event);
    // Checked only after the handles are closed, so a failure leaks neither the child nor the
    // event.
    ASSERT_EQ(woke, WAIT_OBJECT_0) << "the writer ended before it was half way";
    ASSERT_TRUE(midway && *midway != old_text) << "nothing was overwritten";
    EXPECT_TRUE(read_midway == *midway);
    ASSERT_EQ(entries(path_text(journal_folder())), 1u);

    // This first read after the kill does the rollback: both links show the old text, and the
    // journal is gone.
    EXPECT_TRUE(ler_arquivo(other).text == old_text);
    EXPECT_TRUE(read(p) == old_text);
    EXPECT_TRUE(read(other) == old_text);
    EXPECT_EQ(entries(path_text(journal_folder())), 0u);
}

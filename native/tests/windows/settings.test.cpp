// The AI key on Windows: the credential store's generic credential `qoa/aiKey` first,
// then the settings file %APPDATA%\qoa\settings.json.
#include "temp_home.h"

#include <windows.h>
#include <wincred.h>

#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/settings.h"

using namespace qoa::core;

class WindowsSettings : public TempHome {
protected:
    // As `cmdkey /generic:qoa/aiKey /user:qoa /pass:KEY` stores it: UTF-16, no terminator.
    static void store_key(const std::wstring& key) {
        ASSERT_TRUE(write_ai_key_credential(L"qoa", reinterpret_cast<const BYTE*>(key.data()),
                                            key.size() * sizeof(wchar_t)))
            << GetLastError();
    }
};

TEST_F(WindowsSettings, TheFileLivesInTheApplicationDataFolder) {
    EXPECT_EQ(settings_file_path(), path("AppData/qoa/settings.json"));
}

TEST_F(WindowsSettings, WithoutAUsableAppdataTheSystemsRoamingFolderIsUsed) {
    // Unset, relative or without a drive, APPDATA would name a folder by where the
    // program runs, or the root of the drive.
    const std::string roaming_tail = R"(\AppData\Roaming\qoa\settings.json)";
    for (const wchar_t* value : {L"", L"relativo", L"\\qoa"}) {
        _wputenv_s(L"APPDATA", value);
        const std::string file = settings_file_path();
        ASSERT_GT(file.size(), roaming_tail.size()) << file;
        EXPECT_EQ(file.substr(file.size() - roaming_tail.size()), roaming_tail) << file;
        EXPECT_EQ(file[1], ':') << file;
    }

    // A file planted at the root of the working directory's drive is not read.
    const fs::path root = home_.root_path() / "qoa";
    if (fs::exists(root)) GTEST_SKIP() << root << " exists already; left alone";
    fs::create_directories(root);
    write(path_text(root / "settings.json"),
          R"({"aiKey":"plantada","aiOrigin":"https://outro.example.org"})");
    const std::wstring profile = _wgetenv(L"USERPROFILE") ? _wgetenv(L"USERPROFILE") : L"";
    _wputenv_s(L"APPDATA", L"");
    _wputenv_s(L"USERPROFILE", L"");
    Settings s = load_settings();
    _wputenv_s(L"USERPROFILE", profile.c_str());
    fs::remove_all(root);
    EXPECT_EQ(s.ai_key, "");
    EXPECT_EQ(s.ai_origin, "https://generativelanguage.googleapis.com");
}

TEST_F(WindowsSettings, TheCredentialStoreComesFirstThenTheFile) {
    const std::wstring stored(L"AIzaCredencial-0123456789abcdefghijklmn");
    ASSERT_EQ(stored.size(), 39u);
    write_settings(R"({"aiKey":"do-arquivo","aiOrigin":"https://ia.example.org"})");

    store_key(stored);
    EXPECT_EQ(get_ai_key().text, "AIzaCredencial-0123456789abcdefghijklmn");
    EXPECT_EQ(invoke_dispatcher("get_ai_key", "{}").text, "AIzaCredencial-0123456789abcdefghijklmn");
    // The rest of the settings still come from the file.
    EXPECT_EQ(load_settings().ai_origin, "https://ia.example.org");

    // A blank credential holds no key: the file's is used.
    store_key(L"   ");
    EXPECT_EQ(get_ai_key().text, "do-arquivo");

    CredDeleteW(L"qoa/aiKey", CRED_TYPE_GENERIC, 0);
    EXPECT_EQ(get_ai_key().text, "do-arquivo");

    fs::remove(u8_path(settings_file_path()));
    CommandResult r = get_ai_key();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "");
}

TEST_F(WindowsSettings, AnApplicationDataFolderWithANonAsciiName) {
    const fs::path appdata = home_ / u8"Dados de João";
    fs::create_directories(appdata / "qoa");
    _wputenv_s(L"APPDATA", appdata.c_str());
    EXPECT_EQ(settings_file_path(), path("Dados de João/qoa/settings.json"));
    write(path("Dados de João/qoa/settings.json"), R"({"aiKey":"chave-ç"})");
    EXPECT_EQ(get_ai_key().text, "chave-ç");
}

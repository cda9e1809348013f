/*
 * Exercises the file commands inside a temporary home: writing a PDF from a data URL to a chosen
 * path or to the application folder, writing results to the desktop or to a full path, and writing
 * and reading back the history. Each command returns a CommandResult whose text is the path it
 * wrote when ok, and the message to show otherwise. Helpers used unqualified, path(), read(),
 * write() and entries(), name and inspect files under that home. Where an OS message differs
 * between platforms, os_error chooses the text expected on the running one, and the POSIX-only
 * checks are kept behind _WIN32 guards.
 */
#include "temp_home.h"

#ifndef _WIN32
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "core/commands.h"
#include "core/known_folders.h"

using namespace qoa::core;

// Each test gets its own fresh home from TempHome and adds nothing to it.
class Commands : public TempHome {};

// "JVBERg==" decodes to the four bytes "%PDF". The answer is the path exactly as it was given, not
// a normalised form.
TEST_F(Commands, PdfPathWritesTheDecodedPayloadAndAnswersThePathUnchanged) {
    std::string p = path("Documents/r.pdf");
    CommandResult r = salvar_pdf_path(p, "data:application/pdf;base64,JVBERg==");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, p);
    EXPECT_EQ(read(p), "%PDF");
}

TEST_F(Commands, DataUrlForms) {
    struct Case {
        const char* url;
        std::optional<std::string> written;
    };
    // Only the piece between the first comma and the next one is decoded, and the header before it
    // is not read. Characters outside the base64 alphabet are skipped, so "%%Y%W%J%j" leaves
    // "YWJj", which is "abc". "YQ" gives "a" with its spare bits dropped, while a lone "Y" or a
    // leading "=" yields nothing. Any URL that decodes to zero bytes is refused.
    const Case cases[] = {
        {"data:application/pdf;base64JVBERg==", std::nullopt},  // no comma
        {"", std::nullopt},
        {"data:text/plain,YWJj", "abc"},                  // header not looked at
        {"x,YWJj,ZGVm,Z2hp", "abc"},                      // three commas: first piece only
        {"data:application/pdf;base64,%%Y%W%J%j", "abc"}, // not base64: what decodes
        {"data:application/pdf;base64,YQ", "a"},          // spare bits dropped
        // decoding to nothing would leave an empty document
        {",", std::nullopt},
        {"data:application/pdf;base64,", std::nullopt},
        {"data:application/pdf;base64,%%%", std::nullopt},
        {"data:application/pdf;base64,Y", std::nullopt},
        {"data:application/pdf;base64,=YWJj", std::nullopt},
        {"data:application/pdf;base64,,YWJj", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string p = path("Documents/out.bin");
        // The file is removed first so that a refused URL can be shown to create nothing.
        fs::remove(p);
        CommandResult r = salvar_pdf_path(p, c.url);
        if (!c.written) {
            EXPECT_FALSE(r.ok) << c.url;
            EXPECT_EQ(r.text, "Data URL inválido");
            EXPECT_FALSE(fs::exists(p));
        } else {
            EXPECT_TRUE(r.ok) << c.url << ": " << r.text;
            EXPECT_EQ(read(p), *c.written) << c.url;
        }
    }
}

TEST_F(Commands, ResultsGoToTheDesktopOrToAFullPath) {
    // A bare name lands on the Desktop and is answered with its full path. The "ç" shows that the
    // content's UTF-8 bytes are written unchanged.
    CommandResult r = salvar_resultados("QOA2.3_Resultados_20260101_1200.json", "{\"a\":\"ç\"}");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, path("Desktop/QOA2.3_Resultados_20260101_1200.json"));
    EXPECT_EQ(read(r.text), "{\"a\":\"ç\"}");

    std::string full = path("Documents/elsewhere.json");
    r = salvar_resultados(full, "[]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, full);
    EXPECT_EQ(read(full), "[]");
    // The write to a full path left the Desktop alone, so it still holds only the first file.
    EXPECT_EQ(entries(path("Desktop")), 1u);
}

TEST_F(Commands, ResultsFailuresOnTheDesktop) {
    // The backslash counts as a separator, so the name asks for a subfolder "nao_existe" that does
    // not exist, and the write fails on each platform.
    CommandResult r = salvar_resultados(R"(nao_existe\r.json)", "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao salvar: " + os_error("No such file or directory (os error 2)",
                                                    win_path_not_found));
    EXPECT_EQ(entries(path("Desktop")), 0u);

    // An empty name resolves to the Desktop folder itself, which is refused as a folder.
    r = salvar_resultados("", "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao salvar: o caminho " + path("Desktop/") + " é uma pasta, não um arquivo");
}

TEST_F(Commands, NoDesktopMeansNoWrite) {
    // Without a Desktop the command fails before any write, with its own message rather than an OS
    // error.
    fs::remove(path("Desktop"));
    CommandResult r = salvar_resultados("r.json", "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Não foi possível encontrar a área de trabalho");
}

TEST_F(Commands, PdfDesktopWritesIntoTheApplicationFolder) {
    CommandResult r = salvar_pdf_desktop("a.pdf", "data:application/pdf;base64");
    EXPECT_EQ(r.text, "Data URL inválido");
    EXPECT_TRUE(fs::is_directory(path("Documents/QOA")));  // made before the URL is looked at

    r = salvar_pdf_desktop("a.pdf", "data:application/pdf;base64,YWJj");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, path("Documents/QOA/a.pdf"));
    // Writing the same name again replaces the earlier file, so the folder still holds exactly one
    // entry.
    r = salvar_pdf_desktop("a.pdf", "data:application/pdf;base64,JVBERg==");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(read(path("Documents/QOA/a.pdf")), "%PDF");
    EXPECT_EQ(entries(path("Documents/QOA")), 1u);
}

// Without a Documents folder the PDF copies and the history go to one folder
// under the home, whichever folder the program was started from, and every path
// the page is told is a full one.
TEST_F(Commands, WithoutDocumentsTheHomeHoldsThePdfsAndTheHistoryFromAnyWorkingFolder) {
    fs::remove(path("Documents"));
#ifdef _WIN32
    // On Windows the test points USERPROFILE at the temporary home and restores the old value at
    // the end.
    const wchar_t* old_profile = _wgetenv(L"USERPROFILE");
    const std::wstring kept = old_profile ? old_profile : L"";
    _wputenv_s(L"USERPROFILE", home_.c_str());
#endif
    const std::string pdf = "data:application/pdf;base64,JVBERg==";
    // Two working folders, one of them nested, show that the target folder does not depend on
    // where the program started.
    for (const char* start : {"um", "dois/tres"}) {
        SCOPED_TRACE(start);
        fs::create_directories(u8_path(path(start)));
        fs::current_path(u8_path(path(start)));
        EXPECT_EQ(get_app_folder(), path("QOA"));
        CommandResult r = salvar_pdf_desktop("a.pdf", pdf);
        EXPECT_EQ(r.text, path("QOA/a.pdf"));
        // The page's history path: the lookup's answer, "QOA", a backslash, the name.
        std::optional<std::string> docs = page_documents_dir();
        ASSERT_TRUE(docs);
        // The path is built the way the page builds it: the lookup's answer, "QOA", a backslash,
        // and the file name.
        const std::string caminho = *docs + "QOA\\qoa_historico.json";
        // Only the first pass writes. The second pass reads "[1]" from a different working folder,
        // which proves both passes resolve to the same file.
        if (std::string_view(start) == "um") {
            ASSERT_TRUE(salvar_historico_json(caminho, "[1]").ok);
        }
        CommandResult back = ler_arquivo(caminho);
        EXPECT_TRUE(back.ok) << back.text;
        EXPECT_EQ(back.text, "[1]");
        EXPECT_FALSE(fs::exists(u8_path(path(start)) / "QOA"));
    }
    EXPECT_EQ(read(path("QOA/qoa_historico.json")), "[1]");
    EXPECT_EQ(read(path("QOA/a.pdf")), "%PDF");
#ifdef _WIN32
    _wputenv_s(L"USERPROFILE", kept.c_str());
#endif
}

TEST_F(Commands, HistoryCreatesMissingFoldersAndReadsBackExactly) {
    std::string p = path("Documents/a/b/qoa_historico.json");
    const std::string content = "[\n  {\n    \"nome\": \"Joção\"\n  }\n]";
    CommandResult r = salvar_historico_json(p, content);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, p);
    CommandResult back = ler_arquivo(p);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.text, content);

    // A relative path is answered unchanged and is written relative to the working folder, which
    // this test expects to be the home.
    r = salvar_historico_json("solto.json", "[]");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "solto.json");
    EXPECT_EQ(read(path("solto.json")), "[]");
}

TEST_F(Commands, HistoryPathComposedWindowsStyle) {
    // Documents path + "QOA\qoa_historico.json", as the page composes it.
    std::string caminho = *documents_dir() + "QOA\\qoa_historico.json";
    CommandResult r = salvar_historico_json(caminho, "[]");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, caminho);
    EXPECT_EQ(read(path("DocumentsQOA/qoa_historico.json")), "[]");
    EXPECT_EQ(ler_arquivo(caminho).text, "[]");
    // Emptying it through the results command, by its full path.
    r = salvar_resultados(caminho, "");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(read(path("DocumentsQOA/qoa_historico.json")), "");
}

TEST_F(Commands, HistoryFolderThatCannotBeMade) {
    // A plain file stands where a folder must be made, so making the folder fails and the file is
    // left unchanged.
    write(path("arquivo"), "x");
    CommandResult r = salvar_historico_json(path("arquivo/sub/h.json"), "[]");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text.rfind("Erro ao criar pasta: ", 0), 0u) << r.text;
    EXPECT_NE(r.text.find(" (os error "), std::string::npos);
    EXPECT_EQ(read(path("arquivo")), "x");
}

TEST_F(Commands, ReadErrors) {
    CommandResult r = ler_arquivo(path("nada.json"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao ler: " + os_error("No such file or directory (os error 2)",
                                                 win_file_not_found));

    // The byte 0xE3 followed by "o" is not valid UTF-8, so the read is refused rather than
    // returned as text.
    write(path("latin1.txt"), "S\xE3o Paulo");
    r = ler_arquivo(path("latin1.txt"));
    EXPECT_EQ(r.text, "Erro ao ler: stream did not contain valid UTF-8");

    write(path("bom.json"), "\xEF\xBB\xBF[]");
    r = ler_arquivo(path("bom.json"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "\xEF\xBB\xBF[]");  // the byte-order mark stays

    r = ler_arquivo(path("Desktop"));
    EXPECT_EQ(r.text, "Erro ao ler: o caminho " + path("Desktop") + " é uma pasta, não um arquivo");
}

TEST_F(Commands, AFailedWriteLeavesTheOldFileWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "a file-size limit is POSIX; tests/windows fails a Windows write its own way";
#else
    std::string p = path("Documents/qoa_historico.json");
    const std::string old = "[{\"nome\":\"antigo\"}]";
    write(p, old);
    ::chmod(p.c_str(), 0640);

    // A file-size limit makes the write fail half way through.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, which lets the saved limits be put back afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 100000 bytes run past the 4096-byte limit, so the write stops partway through.
    CommandResult r = salvar_historico_json(p, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao salvar: File too large (os error 27)");
    EXPECT_EQ(read(p), old);
    EXPECT_EQ(entries(path("Documents")), 1u);  // no temporary file left behind

    // A write that succeeds keeps the file's permissions.
    ASSERT_TRUE(salvar_historico_json(p, "[]").ok);
    EXPECT_EQ(read(p), "[]");
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The 0640 mode set before the failed write is kept through the later successful replace.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
}

TEST_F(Commands, WriteThroughALinkReplacesItsTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX links; making one on Windows takes a privilege";
#else
    std::string target = path("Documents/real.json");
    write(target, "old");
    fs::create_symlink(target, path("Desktop/link.json"));
    // The write follows the link, so its target gets the new content while the link stays a link.
    ASSERT_TRUE(salvar_resultados("link.json", "new").ok);
    EXPECT_TRUE(fs::is_symlink(path("Desktop/link.json")));
    EXPECT_EQ(read(target), "new");
#endif
}

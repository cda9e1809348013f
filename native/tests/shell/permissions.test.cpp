// The grants table and the Desktop file scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/downloads.h"
#include "shell/permissions.h"
#include "shell/plugins.h"
#include "support.h"

using namespace qoa::shell;
namespace fs = std::filesystem;

// An empty scope list is passed; the table checks grants only, not file paths.
TEST(Permissions, GrantsHoldOnlyInTheMainWindowForOurOrigin) {
    PermissionSet set = make_window_permissions({});
    struct Case {
        const char *facility, *op, *window, *origin;
        bool allowed;
    } cases[] = {
        {"path", "documentDir", "main", "qoa://localhost", true},
        {"dialog", "save", "main", "qoa://localhost", true},
        {"dialog", "confirm", "main", "qoa://localhost", true},
        {"dialog", "ask", "main", "qoa://localhost", true},
        {"fs", "readTextFile", "main", "qoa://localhost", true},
        {"shell", "open", "main", "qoa://localhost", true},
        {"dialog", "save", "other", "qoa://localhost", false},
        {"dialog", "save", "main", "https://example.org", false},
        {"path", "documentDir", "main", "null", false},
        {"dialog", "format", "main", "qoa://localhost", false},
        {"process", "exit", "main", "qoa://localhost", false},
    };
    // A grant holds only when facility, operation, window label and origin all match. An allowed
    // operation from another window or another origin is refused, and so is an operation missing
    // from the table, such as dialog format or process exit.
    for (const auto& c : cases)
        EXPECT_EQ(set.allows(c.facility, c.op, c.window, c.origin), c.allowed)
            << c.facility << "." << c.op << " in " << c.window << " from " << c.origin;
}

TEST(Permissions, FileScopeIsTheDesktopAndItsDirectEntriesOnCanonicalPaths) {
    test_support::TempHome home;
    const fs::path desk = home.root / "Desktop";
    fs::create_directories(desk / "sub");
    fs::create_directories(home.root / "Desktop-outro");
    std::ofstream(home.root / "Documents" / "fora.txt") << "x";
    // Both links sit directly inside the Desktop but lead outside it, so the scope has to follow
    // links and not just compare names.
    fs::create_symlink(home.root / "Documents" / "fora.txt", desk / "atalho.txt");
    fs::create_symlink(home.root / "Documents", desk / "pasta");
    // The Desktop is the only scope root here.
    PermissionSet set = make_window_permissions({desk});
    struct Case {
        fs::path path;
        bool in;
    } cases[] = {
        {desk, true},
        {desk / "nota.txt", true},  // not yet there
        {desk / "sub", true},
        {desk / "sub" / "x.txt", false},
        {desk / ".." / "Documents" / "fora.txt", false},
        {desk / "sub" / ".." / "nota.txt", true},
        {desk / "atalho.txt", false},  // the link leads out
        {desk / "pasta" / "fora.txt", false},
        {home.root / "Desktop-outro" / "x.txt", false},
        {"Desktop/nota.txt", false},
        {"", false},
    };
    // Only the Desktop itself and its direct entries are in scope, even ones that do not exist
    // yet. "sub/../nota.txt" resolves back to a direct entry. A sibling whose name merely starts
    // with "Desktop" is out, and so are relative and empty paths.
    for (const auto& c : cases) EXPECT_EQ(set.path_in_scope(c.path), c.in) << c.path;
    // With no scope roots, no path is in scope.
    EXPECT_FALSE(make_window_permissions({}).path_in_scope(desk / "nota.txt"));
}

TEST(Permissions, WindowPatternsAreGlobs) {
    EXPECT_TRUE(glob_match("main", "main"));
    EXPECT_FALSE(glob_match("main", "main2"));
    EXPECT_TRUE(glob_match("ma*", "main"));
    EXPECT_TRUE(glob_match("m?in", "main"));
    EXPECT_TRUE(glob_match("[lm]ain", "main"));
    // An unclosed bracket throws instead of being matched as a literal character.
    EXPECT_THROW(glob_match("[main", "main"), std::invalid_argument);
}

TEST(Shell, OpensOnlyWebMailAndTelephoneAddresses) {
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://example.org/a", true}, {"http://example.org", true},  {"mailto:a@b.org", true},
        {"tel:+5511999999999", true},    {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"qoa://localhost/", false},     {"/usr/bin/xterm", false},     {"smb://server/share", false},
        {"https://", false},
    };
    // Only the web, mail and telephone schemes pass. A web scheme with nothing after it is refused
    // as well.
    for (const auto& c : cases) EXPECT_EQ(may_open_address(c.address), c.allowed) << c.address;
}

TEST(Downloads, SuggestedNamesKeepOnlyTheirBaseName) {
    struct Case {
        const char *suggested, *base;
    } cases[] = {
        {"QOA_Resultados_2026-12-16.xlsx", "QOA_Resultados_2026-12-16.xlsx"},
        {"../../.bashrc", ".bashrc"},
        {"..\\..\\relatorio.pdf", "relatorio.pdf"},
        {"C:\\Users\\u\\x.pdf", "x.pdf"},
        {"pasta/", "download"},
        {"..", "download"},
        {"", "download"},
    };
    // Everything up to the last forward or back slash is dropped. A result that is empty or ".."
    // becomes "download".
    for (const auto& c : cases)
        EXPECT_EQ(download_base_name(QString::fromUtf8(c.suggested)).toStdString(), c.base) << c.suggested;
}

TEST(Downloads, NeverOverAnExistingFile) {
    test_support::TempHome home;
    const QString dir = QString::fromStdString((home.root / "Downloads").string());
    fs::create_directories(home.root / "Downloads");
    EXPECT_EQ(free_download_name(dir, "r.pdf"), QStringLiteral("r.pdf"));
    std::ofstream(home.root / "Downloads" / "r.pdf") << "x";
    std::ofstream(home.root / "Downloads" / "r (1).pdf") << "x";
    // The first free " (n)" goes before the extension: r.pdf and r (1).pdf exist, so n is 2.
    EXPECT_EQ(free_download_name(dir, "r.pdf"), QStringLiteral("r (2).pdf"));
    // Names in the third argument count as taken even though no such file exists on disk.
    EXPECT_EQ(free_download_name(dir, "r.pdf", {dir + "/r (2).pdf"}), QStringLiteral("r (3).pdf"));
    // A name without an extension gets the suffix at its end.
    EXPECT_EQ(free_download_name(dir, "novo", {dir + "/novo"}), QStringLiteral("novo (1)"));
}

// Writes that must never cost the user a file: a kill or a full disk in the middle of
// an in-place write, links planted in a shared folder, the user's own link to a file
// not made yet, the attributes a file carries, the copy of a damaged history.
#ifndef _WIN32
#include "temp_home.h"

#include <csignal>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/fs_io.h"
#include "core/rollback_journal.h"

using namespace qoa::core;

namespace {

constexpr uid_t member_uid = 4244;  // another user of the shared group
constexpr gid_t shared_gid = 5000;

// A history of `n` entries as the page writes it.
std::string history(int n, const std::string& name = "Paciente") {
    std::string out = "[\n";
    for (int i = 0; i < n; ++i) {
        out += "  {\n    \"id\": \"ID" + std::to_string(i) + "\",\n    \"nome\": \"" + name + " " +
               std::to_string(i) + "\",\n    \"paciente\": {\"observacao\": \"" + std::string(120, 'x') +
               "\"}\n  }";
        out += i + 1 < n ? ",\n" : "\n";
    }
    return out + "]";
}

struct Child {
    std::optional<uid_t> uid;  // none: stays root
    rlim_t file_size_limit = RLIM_INFINITY;
};

// Runs `call` in a child process (as `uid`, with a home of its own, under the file
// size limit) and gives its wait status. A write past the limit kills the child
// with SIGXFSZ at that very write, as an OOM kill or a crash would.
int run_child(const Child& c, const std::function<bool()>& call) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (c.uid) {
            const std::string home =
                std::string(std::getenv("HOME")) + "/.casa-" + std::to_string(*c.uid);
            ::mkdir(home.c_str(), 0700);
            const gid_t groups[] = {shared_gid};
            if (::chown(home.c_str(), *c.uid, *c.uid) != 0 ||
                ::setenv("HOME", home.c_str(), 1) != 0 || ::setgroups(1, groups) != 0 ||
                ::setresgid(*c.uid, *c.uid, *c.uid) != 0 || ::setresuid(*c.uid, *c.uid, *c.uid) != 0)
                ::_exit(2);
        }
        // Its default action, whatever another test of this process set.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit no_core{0, 0};
        const rlimit size{c.file_size_limit, c.file_size_limit};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(3);
        ::_exit(call() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

bool is_link(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t mode_of(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::optional<std::string> attribute(const std::string& p, const char* name) {
    char buf[4096];
    const ssize_t n = ::lgetxattr(p.c_str(), name, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

// A POSIX access list in the kernel's xattr form: owner rw, user `uid` rw, group r,
// mask rw, others nothing.
std::string acl_with_user(uint32_t uid) {
    std::string v;
    const auto put = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        v.append(reinterpret_cast<const char*>(&tag), 2);
        v.append(reinterpret_cast<const char*>(&perm), 2);
        v.append(reinterpret_cast<const char*>(&id), 4);
    };
    const uint32_t version = 2;
    v.append(reinterpret_cast<const char*>(&version), 4);
    const uint32_t none = 0xFFFFFFFFu;
    put(0x01, 6, none);  // ACL_USER_OBJ
    put(0x02, 6, uid);   // ACL_USER
    put(0x04, 4, none);  // ACL_GROUP_OBJ
    put(0x10, 6, none);  // ACL_MASK
    put(0x20, 0, none);  // ACL_OTHER
    return v;
}

}  // namespace

class SafeWrites : public TempHome {
protected:
    // Open to other users on the way down to the test's folders.
    void open_home_to_others() {
        fs::permissions(home_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(path("Documents"),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
};

TEST_F(SafeWrites, AKillInTheMiddleOfAnInPlaceWriteLeavesTheWholeOldTextForTheNextReadAndStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "a writer who is not the folder's owner takes root";
    open_home_to_others();
    const std::string old_text = history(60);
    const std::string new_text = history(600, "Novo");
    struct Case {
        const char* what;
        std::optional<uid_t> writer;
        bool second_link;     // in place because of a hard link
        bool closed_folder;   // in place because the folder takes no new file
        bool start;           // rolled back by a start, else by the next read
    };
    const Case cases[] = {
        {"a history with a second link, then a read", std::nullopt, true, false, false},
        {"a history with a second link, then a start", std::nullopt, true, false, true},
        {"a folder that takes no new file, then a read", member_uid, false, true, false},
        {"a folder that takes no new file, then a start", member_uid, false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string target = folder + "/qoa_historico.json";
        const std::string other = folder + "/outro_nome.json";
        fs::create_directory(folder);
        write(target, old_text);
        if (c.second_link) fs::create_hard_link(target, other);
        if (c.closed_folder) {
            ASSERT_EQ(::chown(target.c_str(), member_uid, member_uid), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);  // root's: the member may not add to it
        }
        // Room for the old text's journal, not for the new text.
        Child writer{c.writer, old_text.size() + 16384};
        const int status =
            run_child(writer, [&] { return salvar_historico_json(target, new_text).ok; });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.what << ": " << status;
        ASSERT_TRUE(read(target) != new_text) << c.what << ": the kill came before the write ended";

        const std::string read_name = c.second_link ? other : target;
        Child same_user{c.writer};
        const int after = run_child(same_user, [&] {
            if (c.start) {
                roll_back_interrupted_writes();
                return true;
            }
            CommandResult r = ler_arquivo(read_name);
            return r.ok && r.text == old_text;
        });
        EXPECT_TRUE(WIFEXITED(after) && WEXITSTATUS(after) == 0) << c.what;
        // Compared whole, not printed: the texts run to tens of kilobytes.
        EXPECT_TRUE(read(target) == old_text) << c.what;
        if (c.second_link) EXPECT_TRUE(read(other) == old_text) << c.what;
        EXPECT_EQ(entries(folder), c.second_link ? 2u : 1u) << c.what;
        // Once put back, the next write goes through whole.
        const int rewrite = run_child(same_user, [&] {
            return salvar_historico_json(target, new_text).ok && ler_arquivo(read_name).text == new_text;
        });
        EXPECT_TRUE(WIFEXITED(rewrite) && WEXITSTATUS(rewrite) == 0) << c.what;
    }
}

TEST_F(SafeWrites, AFullDiskDuringAnInPlaceWriteKeepsTheOldTextOnEveryNameAndSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk takes root";
    const std::string disk = path("disco");
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string target = disk + "/qoa_historico.json";
    const std::string other = disk + "/copia_ligada.json";
    const std::string old_text = history(120);
    write(target, old_text);
    fs::create_hard_link(target, other);

    CommandResult r = salvar_historico_json(target, history(1500, "Novo"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao salvar: No space left on device (os error 28)");
    EXPECT_TRUE(read(target) == old_text);
    EXPECT_TRUE(read(other) == old_text);
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_EQ(entries(disk), 2u);
    // What fits is still written, on both names.
    const std::string fits = history(121);
    EXPECT_TRUE(salvar_historico_json(target, fits).ok);
    EXPECT_TRUE(read(other) == fits);
}

TEST_F(SafeWrites, ALinkPlantedByAnotherUserInASharedFolderIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user's takes root";
    const std::string secret = "{\"aiKey\":\"AIzaSyA-chave-secreta-de-39-caracteres\"}";
    write_settings(secret);
    const std::string settings = settings_file_path();
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t link_owner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a group folder", 02770, member_uid, false},
        {"another user's link in a public sticky folder", 01777, member_uid, false},
        {"the user's own link in a group folder", 02770, 0, true},
        {"another user's link in a folder only the user writes", 0755, member_uid, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = path("Documents/pasta" + std::to_string(++n));
        const std::string link = folder + "/qoa_historico.json";
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), 0, shared_gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        fs::create_symlink(settings, link);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, shared_gid), 0);

        CommandResult read_back = ler_arquivo(link);
        CommandResult saved = salvar_historico_json(link, "[]");
        CommandResult results = salvar_resultados(link, "[]");
        if (c.followed) {
            EXPECT_TRUE(read_back.ok && saved.ok && results.ok) << c.what;
            write_settings(secret);
            continue;
        }
        const std::string refusal = "o arquivo " + link +
                                    " é um link simbólico de outro usuário numa pasta "
                                    "compartilhada, e o programa não segue esse link";
        EXPECT_EQ(read_back.text, "Erro ao ler: " + refusal) << c.what;
        EXPECT_EQ(saved.text, "Erro ao salvar: " + refusal) << c.what;
        EXPECT_EQ(results.text, "Erro ao salvar: " + refusal) << c.what;
        EXPECT_FALSE(read_back.ok || saved.ok || results.ok) << c.what;
        EXPECT_EQ(read(settings), secret) << c.what;
        EXPECT_EQ(mode_of(settings), 0600u) << c.what;
        EXPECT_TRUE(is_link(link)) << c.what;
        EXPECT_EQ(entries(folder), 1u) << c.what;  // nothing copied beside it
    }
}

// The folders of the path are held to the rule of the file's own name: another
// user's "DocumentsQOA" or "QOA" in a folder others may write would take the
// history and the PDF into that user's folder, and hand the user that user's file.
TEST_F(SafeWrites, AnotherUsersLinkAsAFolderOnTheWayIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user's takes root";
    struct Case {
        const char* what;
        mode_t shared_mode;     // the folder the program's folder stands in
        uid_t link_owner;
        bool through_own_link;  // the program's folder is the user's own link to a shared folder's link
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a group folder", 02770, member_uid, false, false},
        {"another user's link in a public sticky folder", 01777, member_uid, false, false},
        {"the user's own link to another user's link in a sticky folder", 01777, member_uid, true, false},
        {"the user's own link in a sticky folder", 01777, 0, false, true},
        {"another user's link in a folder only its owner writes", 0755, member_uid, false, true},
    };
    const std::string theirs_text = "[\"deles\"]";
    const std::string pdf = "data:application/pdf;base64,JVBERg==";
    int n = 0;
    for (const Case& c : cases) {
        const std::string k = std::to_string(++n);
        // The other user's folder, with a file of theirs in it.
        const std::string theirs = path("outro" + k);
        fs::create_directory(theirs);
        write(theirs + "/qoa_historico.json", theirs_text);
        ASSERT_EQ(::chown((theirs + "/qoa_historico.json").c_str(), member_uid, member_uid), 0);
        ASSERT_EQ(::chown(theirs.c_str(), member_uid, member_uid), 0);
        const std::string shared = path("compartilhada" + k);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 0, shared_gid), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
        const std::string link = shared + "/DocumentsQOA";
        fs::create_directory_symlink(theirs, link);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, shared_gid), 0);
        std::string folder = link;  // where the program keeps its files
        if (c.through_own_link) {
            folder = path("DocumentsQOA" + k);
            fs::create_directory_symlink(link, folder);
        }
        const std::string history = folder + "/qoa_historico.json";

        const CommandResult read_back = ler_arquivo(history);
        const CommandResult saved = salvar_historico_json(history, "[\"nosso\"]");
        const CommandResult results = salvar_resultados(history, "[]");
        const CommandResult copy = guardar_copia_historico(folder + "/qoa_historico.corrompido-1.json", "x");
        const CommandResult report = salvar_pdf_path(folder + "/laudo.pdf", pdf);
        const IoOutcome made = create_folders(folder + "/nova/pasta");
        if (c.followed) {
            EXPECT_EQ(read_back.text, theirs_text) << c.what;
            EXPECT_TRUE(saved.ok && results.ok && copy.ok && report.ok && made.ok) << c.what;
            EXPECT_TRUE(fs::is_directory(theirs + "/nova/pasta")) << c.what;
            continue;
        }
        const std::string refusal = "a pasta " + link +
                                    " é um link simbólico de outro usuário numa pasta "
                                    "compartilhada, e o programa não segue esse link";
        EXPECT_EQ(read_back.text, "Erro ao ler: " + refusal) << c.what;
        EXPECT_EQ(saved.text, "Erro ao criar pasta: " + refusal) << c.what;
        EXPECT_EQ(results.text, "Erro ao salvar: " + refusal) << c.what;
        EXPECT_EQ(copy.text, "Erro ao salvar: " + refusal) << c.what;
        EXPECT_EQ(report.text, "Erro ao salvar: " + refusal) << c.what;
        EXPECT_EQ(made.error, refusal) << c.what;
        EXPECT_FALSE(read_back.ok || saved.ok || results.ok || copy.ok || report.ok || made.ok) << c.what;
        // Nothing of the user's went there, and the other user's file is as it was.
        EXPECT_EQ(entries(theirs), 1u) << c.what;
        EXPECT_EQ(read(theirs + "/qoa_historico.json"), theirs_text) << c.what;
        EXPECT_TRUE(is_link(link)) << c.what;
    }
}

// The application folder: Documents/QOA planted by another user in a public Documents.
TEST_F(SafeWrites, AnotherUsersApplicationFolderLinkTakesNoReport) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user's takes root";
    const std::string theirs = path("outro");
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), member_uid, member_uid), 0);
    ASSERT_EQ(::chmod(path("Documents").c_str(), 01777), 0);
    const std::string link = path("Documents/QOA");
    fs::create_directory_symlink(theirs, link);
    ASSERT_EQ(::lchown(link.c_str(), member_uid, member_uid), 0);
    const CommandResult r = salvar_pdf_desktop("laudo.pdf", "data:application/pdf;base64,JVBERg==");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao salvar: a pasta " + link +
                          " é um link simbólico de outro usuário numa pasta compartilhada, e o programa "
                          "não segue esse link");
    EXPECT_EQ(entries(theirs), 0u);
}

TEST_F(SafeWrites, TheUsersOwnLinkToAFileNotMadeYetIsWrittenThroughAndStays) {
    const std::string link = path("DocumentsQOA/qoa_historico.json");
    fs::create_directories(path("DocumentsQOA"));
    struct Case {
        const char* what;
        std::string target;  // as the link says it
    };
    const Case cases[] = {
        {"an absolute link", path("compartilhado/QOA/qoa_historico.json")},
        {"a relative link", "../compartilhado/QOA/qoa_historico.json"},
    };
    for (const auto& c : cases) {
        fs::remove_all(path("compartilhado"));
        fs::remove(link);
        fs::create_symlink(c.target, link);
        // The share is not there: nothing is made and the operator is told which folder.
        CommandResult missing = salvar_historico_json(link, "[1]");
        EXPECT_FALSE(missing.ok) << c.what;
        EXPECT_EQ(missing.text, "Erro ao salvar: a pasta " + path("compartilhado/QOA") +
                                    ", para onde aponta o link " +
                                    link + ", não existe (os error 2)")
            << c.what;
        EXPECT_TRUE(is_link(link)) << c.what;
        EXPECT_FALSE(fs::exists(path("compartilhado"))) << c.what;
        // The share is back: the record lands at the link's target, the link stays.
        fs::create_directories(path("compartilhado/QOA"));
        for (const std::string text : {"[1]", "[1,2]"}) {
            CommandResult r = salvar_historico_json(link, text);
            EXPECT_TRUE(r.ok) << c.what << ": " << r.text;
            EXPECT_TRUE(is_link(link)) << c.what;
            EXPECT_EQ(read(path("compartilhado/QOA/qoa_historico.json")), text) << c.what;
            EXPECT_EQ(ler_arquivo(link).text, text) << c.what;
        }
        EXPECT_EQ(entries(path("DocumentsQOA")), 1u) << c.what;
    }
}

TEST_F(SafeWrites, ASaveKeepsTheFilesAccessListAndExtendedAttributes) {
    const std::string target = path("Documents/qoa_historico.json");
    write(target, "[]");
    const std::string acl = acl_with_user(4243);
    if (::lsetxattr(target.c_str(), "user.qoa.origem", "clinica", 7, 0) != 0 ||
        ::lsetxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes or access lists";
    const std::optional<std::string> kept_acl = attribute(target, "system.posix_acl_access");
    const mode_t mode = mode_of(target);
    for (const char* text : {"[1]", "[1,2]"}) {
        CommandResult r = salvar_historico_json(target, text);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(read(target), text);
        EXPECT_EQ(attribute(target, "user.qoa.origem"), "clinica");
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), kept_acl);
        EXPECT_EQ(mode_of(target), mode);
    }
    EXPECT_EQ(entries(path("Documents")), 1u);
}

TEST_F(SafeWrites, TheCopyOfADamagedHistoryIsTheOwnersAloneAndNeverReplacesAName) {
    const std::string folder = path("Documents/compartilhada");
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 02777);
    const mode_t old_mask = ::umask(0);
    const std::string copy = folder + "/qoa_historico.corrompido-20250310-104507.json";
    CommandResult r = guardar_copia_historico(copy, "[{\"nome\": \"Cortado");
    ::umask(old_mask);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, copy);
    EXPECT_EQ(read(copy), "[{\"nome\": \"Cortado");
    EXPECT_EQ(mode_of(copy), 0600u);

    // A name already there, a planted link among them, is left as it is.
    const std::string planted = folder + "/qoa_historico.corrompido-20250310-104508.json";
    const std::string victim = path("alvo.txt");
    write(victim, "do usuario");
    fs::create_symlink(victim, planted);
    for (const std::string& taken : {copy, planted}) {
        CommandResult again = guardar_copia_historico(taken, "outro");
        EXPECT_FALSE(again.ok) << taken;
        EXPECT_EQ(again.text, "Erro ao salvar: File exists (os error 17)") << taken;
    }
    EXPECT_EQ(read(copy), "[{\"nome\": \"Cortado");
    EXPECT_EQ(read(victim), "do usuario");
    EXPECT_TRUE(is_link(planted));
}

// Another user of a group share swaps the program's folder with a link of theirs, over
// and over, while the program writes and reads the history in it: whatever the
// instant, the folder that was checked is the folder used, so nothing of the user's
// goes into the other user's folder and their planted file is never read as ours.
TEST_F(SafeWrites, AFolderSwappedWithAnotherUsersLinkInALoopIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user to swap the folder takes root";
    ASSERT_EQ(::chmod(home_.c_str(), 0711), 0);  // the other user reaches the share
    const std::string share = path("clinica");
    fs::create_directory(share);
    ASSERT_EQ(::chown(share.c_str(), 0, shared_gid), 0);
    ASSERT_EQ(::chmod(share.c_str(), 02770), 0);
    const std::string ours = share + "/QOA";
    fs::create_directory(ours);
    // Their folder, their planted history, and their link beside ours.
    const std::string theirs = path("outro");
    const std::string planted_text = "[{\"nome\": \"Plantado\"}]";
    fs::create_directory(theirs);
    write(theirs + "/qoa_historico.json", planted_text);
    ASSERT_EQ(::chown((theirs + "/qoa_historico.json").c_str(), member_uid, member_uid), 0);
    ASSERT_EQ(::chown(theirs.c_str(), member_uid, member_uid), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    const std::string swap = share + "/QOA-troca";
    fs::create_directory_symlink(theirs, swap);
    ASSERT_EQ(::lchown(swap.c_str(), member_uid, shared_gid), 0);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        ::close(ready[0]);
        const gid_t groups[] = {shared_gid};
        if (::setgroups(1, groups) != 0 || ::setresgid(member_uid, member_uid, member_uid) != 0 ||
            ::setresuid(member_uid, member_uid, member_uid) != 0)
            ::_exit(2);
        // Exchanged in one step: at every instant "QOA" is one or the other.
        for (long n = 0;; ++n) {
            if (::renameat2(AT_FDCWD, ours.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0) ::_exit(3);
            if (n == 1 && ::write(ready[1], "1", 1) != 1) ::_exit(4);
        }
    }
    ::close(ready[1]);
    char started = 0;
    const bool swapping = ::read(ready[0], &started, 1) == 1;
    ::close(ready[0]);

    const std::string history = ours + "/qoa_historico.json";
    int written = 0, read_back = 0, planted_reads = 0;
    // However the two processes are scheduled, the loop goes on until both the writes
    // and the reads got through often enough to have met the swap in every phase.
    const auto enough = [&](int i) { return i >= 1000 && written >= 100 && read_back >= 100; };
    for (int i = 0; swapping && !enough(i) && i < 1000000; ++i) {
        const std::string text = "[{\"nome\": \"Nosso " + std::to_string(i) + "\"}]";
        if (salvar_historico_json(history, text).ok) ++written;
        const CommandResult r = ler_arquivo(history);
        if (r.ok) ++read_back;
        if (r.text == planted_text) ++planted_reads;
    }
    ::kill(swapper, SIGKILL);
    int status = 0;
    ::waitpid(swapper, &status, 0);
    ASSERT_TRUE(swapping) << "the other user could not swap the folder: " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the swapper stopped by itself: " << status;

    EXPECT_EQ(planted_reads, 0);
    EXPECT_EQ(entries(theirs), 1u);
    EXPECT_EQ(read(theirs + "/qoa_historico.json"), planted_text);
    // The loop got through now and then, so the race was run and not only refused.
    EXPECT_GE(written, 100);
    EXPECT_GE(read_back, 100);
    // Put back as it began, for the count of what stands in our folder.
    const std::string real = is_link(ours) ? swap : ours;
    EXPECT_EQ(entries(real), 1u);
}

#endif

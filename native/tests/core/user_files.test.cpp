// What a write leaves of the user's files: the names beside a target, and the
// target's owner, group, mode and other links. The fixtures here are the POSIX ones.
#ifndef _WIN32
#include "temp_home.h"

#include <functional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/fs_io.h"

using namespace qoa::core;

// Adds nothing to TempHome, so each test gets a fresh home as its working directory, and the
// environment is put back afterwards.
class UserFiles : public TempHome {};

// For each of four writers, the only files beside the target that the write may remove are its own
// leftover temporaries. Those are the target's temp_name_prefix followed by exactly six letters or
// digits. Names with five or seven characters, a dash, another target's prefix, or a hidden backup
// style must survive.
TEST_F(UserFiles, NamesBesideATargetStayUnlessThisProgramMadeThemForIt) {
    // A small PDF data URL shared by both PDF writers.
    const std::string pdf = "data:application/pdf;base64,JVBERg==";
    struct Target {
        const char* what;
        std::string folder;
        std::string base;
        // Captures by reference, so path() resolves inside this fixture's home when the write
        // runs.
        std::function<CommandResult()> write;
    };
    // The folder field is where each write is expected to land. A bare results name goes to
    // Desktop, and a bare PDF name goes to Documents/QOA.
    const Target targets[] = {
        {"history", path("Documents/QOA"), "qoa_historico.json",
         [&] { return salvar_historico_json(path("Documents/QOA/qoa_historico.json"), "[]"); }},
        {"results file", path("Desktop"), "notas.json",
         [&] { return salvar_resultados("notas.json", "{}"); }},
        {"PDF in the application folder", path("Documents/QOA"), "laudo.pdf",
         [&] { return salvar_pdf_desktop("laudo.pdf", pdf); }},
        {"PDF at a chosen path", path("Documents"), "Relatorio.pdf",
         [&] { return salvar_pdf_path(path("Documents/Relatorio.pdf"), pdf); }},
    };
    for (const auto& t : targets) {
        // A fresh home has no Documents/QOA, and the files below need it before the write.
        fs::create_directories(t.folder);
        const std::string prefix = temp_name_prefix(t.base);
        const std::string users[] = {
            "." + t.base + ".backup",
            "." + t.base + ".old123",
            "." + t.base + ".Q7rT2x",
            t.base + ".~3141592653.tmp",
            temp_name_prefix("outro.json") + "Ab12Cd",  // another target's
            prefix + "Ab12C",
            prefix + "Ab12Cd7",
            prefix + "Ab-2Cd",
        };
        const std::string ours[] = {prefix + "Ab12Cd", prefix + "zZ9yY8"};
        // An existing target means the write replaces a file rather than creating one.
        write(t.folder + "/" + t.base, "antigo");
        for (const auto& name : users) write(t.folder + "/" + name, "usuario");
        for (const auto& name : ours) write(t.folder + "/" + name, "[parcial");
        // The target, eight user files and two leftovers give 11 entries, so 9 are expected
        // afterwards.
        const std::size_t before = entries(t.folder);

        CommandResult r = t.write();
        ASSERT_TRUE(r.ok) << t.what << ": " << r.text;
        for (const auto& name : users)
            EXPECT_EQ(read(t.folder + "/" + name), "usuario") << t.what << ": " << name;
        for (const auto& name : ours)
            EXPECT_FALSE(fs::exists(t.folder + "/" + name)) << t.what << ": " << name;
        // A temporary left by the write itself, or a lost target, would change this count.
        EXPECT_EQ(entries(t.folder), before - std::size(ours)) << t.what;
    }
}

namespace {

// Ids no account of the machine needs to have.
constexpr uid_t owner_uid = 4243;   // the file's owner
constexpr uid_t member_uid = 4244;  // another user of the shared group
constexpr gid_t shared_gid = 5000;

// The identity the child takes: uid, primary gid, and the supplementary groups passed to
// setgroups.
struct Writer {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Runs `call` as the writer, in a child process that gives up root first; the answer
// comes back through a pipe. Without a writer, the test process itself calls.
CommandResult written_by(const std::optional<Writer>& writer,
                         const std::function<CommandResult()>& call) {
    // Without a writer, the call runs here with the test's own root identity.
    if (!writer) return call();
    int fds[2];
    if (::pipe(fds) != 0) return CommandResult::error("pipe failed");
    // If fork fails, child is negative. The parent then reads end of file at once and reports that
    // the writer did not answer.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // A home of the writer's own, where the program keeps its data.
        const std::string home = std::string(std::getenv("HOME")) + "/.casa-" + std::to_string(writer->uid);
        ::mkdir(home.c_str(), 0700);
        // The home is chowned while still root, since after dropping privileges the child could
        // not give it away. Exit code 2 marks any setup failure.
        if (::chown(home.c_str(), writer->uid, writer->gid) != 0 || ::setenv("HOME", home.c_str(), 1) != 0)
            ::_exit(2);
        // setgroups and setresgid need root, so they must come before setresuid. Setting real,
        // effective and saved ids together leaves no way back to root.
        if (::setgroups(writer->groups.size(), writer->groups.data()) != 0 ||
            ::setresgid(writer->gid, writer->gid, writer->gid) != 0 ||
            ::setresuid(writer->uid, writer->uid, writer->uid) != 0)
            ::_exit(2);
        CommandResult r = call();
        // The first byte carries ok as "1" or "0", and the rest is the result text.
        const std::string answer = (r.ok ? "1" : "0") + r.text;
        const bool sent = ::write(fds[1], answer.data(), answer.size()) ==
                          static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    // The parent closed its write end above. Without that, this read loop would never see end of
    // file once the child exits.
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    // A failed wait, a nonzero exit, or an empty answer all become one error result.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || answer.empty())
        return CommandResult::error("the writer did not answer");
    // A single "1" reads as ok with empty text.
    return {answer[0] == '1', answer.substr(1)};
}

struct Owner {
    uid_t uid;
    gid_t gid;
};

// ASSERT failures here return only from give, so the calling test keeps running.
void give(const std::string& p, Owner o, mode_t mode) {
    ASSERT_EQ(::chown(p.c_str(), o.uid, o.gid), 0) << p;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

}  // namespace

// After salvar_historico_json, the target keeps its uid, gid and mode. It gets a new inode only
// where the case expects it to be replaced. A second hard link sees the new content.
TEST_F(UserFiles, AWriteKeepsTheFilesOwnerGroupModeAndLinks) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users takes root";
    // Open to the writers on the way down to their folders.
    fs::permissions(home_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(path("Documents"), fs::perms::owner_all | fs::perms::group_exec |
                                           fs::perms::others_exec);
    // The member's primary gid is 4244 and its one supplementary group is 5000.
    const Writer member{member_uid, member_uid, {shared_gid}};
    struct Case {
        const char* what;
        Owner folder;
        mode_t folder_mode;
        Owner file;
        mode_t file_mode;
        std::optional<Writer> writer;  // none: root
        bool second_link;
        // In the renamed cases, the writer owns or controls a writable folder. In the others, the
        // file is either shared through a setgid folder, sits in a folder the writer cannot write,
        // or has a second link that must keep seeing the content.
        bool renamed;  // replaced by a new file, rather than written in place
    };
    const Case cases[] = {
        {"another user's file, written as root", {0, 0}, 0755, {owner_uid, shared_gid}, 0660,
         std::nullopt, false, true},
        {"another user's file in a shared group folder, written by a member", {0, shared_gid},
         02770, {owner_uid, shared_gid}, 0660, member, false, false},
        {"the writer's own file with a group of theirs the folder does not give",
         {member_uid, member_uid}, 0755, {member_uid, shared_gid}, 0640, member, false, true},
        {"the writer's own file in a folder they may not write", {0, 0}, 0755,
         {member_uid, member_uid}, 0644, member, false, false},
        {"a file with a second link", {0, 0}, 0755, {0, 0}, 0640, std::nullopt, true, false},
        {"another user's file with a second link, written as root", {0, 0}, 0755,
         {owner_uid, shared_gid}, 0604, std::nullopt, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, caso1 through caso6.
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string target = folder + "/qoa_historico.json";
        const std::string link = folder + "/outro_nome.json";
        fs::create_directory(folder);
        write(target, "[{\"nome\":\"antigo\"}]");
        if (c.second_link) fs::create_hard_link(target, link);
        give(target, c.file, c.file_mode);
        give(folder, c.folder, c.folder_mode);
        // Records the inode so it can be compared after the write.
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);

        CommandResult r = written_by(c.writer, [&] { return salvar_historico_json(target, "[]"); });
        ASSERT_TRUE(r.ok) << c.what << ": " << r.text;
        EXPECT_EQ(read(target), "[]") << c.what;
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.file.uid) << c.what;
        EXPECT_EQ(after.st_gid, c.file.gid) << c.what;
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type.
        EXPECT_EQ(after.st_mode & 07777, c.file_mode) << c.what;
        EXPECT_EQ(after.st_ino != before.st_ino, c.renamed) << c.what;
        if (c.second_link) {
            EXPECT_EQ(read(link), "[]") << c.what;
            EXPECT_EQ(after.st_nlink, 2u) << c.what;
        }
        // The only entries left are the target and, where the case has one, its link.
        EXPECT_EQ(entries(folder), c.second_link ? 2u : 1u) << c.what;  // no temporary file
    }
}

// A member cannot overwrite another user's read-only file even in a group-writable folder, nor
// create a file in a folder it may not write. The error text must match exactly.
TEST_F(UserFiles, WhatTheWriterMayNotWriteIsStillRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users takes root";
    fs::permissions(home_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(path("Documents"), fs::perms::owner_all | fs::perms::group_exec |
                                           fs::perms::others_exec);
    // The POSIX EACCES text, as the write reports it.
    const std::string denied = "Erro ao salvar: Permission denied (os error 13)";
    const Writer member{member_uid, member_uid, {shared_gid}};
    // Another user's file that the group may only read, in a folder the group may write.
    const std::string shared = path("Documents/compartilhada");
    fs::create_directory(shared);
    // A setgid folder owned by root with group 5000, which that group may write.
    give(shared, {0, shared_gid}, 02770);
    write(shared + "/qoa_historico.json", "antigo");
    give(shared + "/qoa_historico.json", {owner_uid, shared_gid}, 0640);
    // A folder the writer may not write, and no file in it yet.
    const std::string closed = path("Documents/fechada");
    // Owned by root, with nothing granting the member's groups more.
    fs::create_directory(closed);
    // Each target pairs with its expected content afterwards; an empty one means the file must not
    // exist.
    const std::pair<std::string, std::string> cases[] = {
        {shared + "/qoa_historico.json", "antigo"},
        {closed + "/qoa_historico.json", ""},
    };
    for (const auto& [target, kept] : cases) {
        CommandResult r = written_by(member, [&] { return salvar_historico_json(target, "[]"); });
        EXPECT_FALSE(r.ok) << target;
        EXPECT_EQ(r.text, denied) << target;
        if (kept.empty()) EXPECT_FALSE(fs::exists(target)) << target;
        else EXPECT_EQ(read(target), kept) << target;
    }
    // Neither folder may hold a temporary left by the refused write.
    EXPECT_EQ(entries(shared), 1u);
    EXPECT_EQ(entries(closed), 0u);
}

#endif  // !_WIN32

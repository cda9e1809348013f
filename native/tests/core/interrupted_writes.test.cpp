// What an in-place write cut short leaves, and what the next start makes of it: the
// old text back only over what the write itself could have left, never over another
// program's write since; a roll-back that a full disk stops before it starts; the
// journal of a file replaced or removed set aside and told; journal-aside kept within
// its bound; the temporary files of saves cut short removed, and nothing else.
#ifndef _WIN32
#include "temp_home.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/commands.h"
#include "core/fs_io.h"
#include "core/journal_record.h"
#include "core/rollback_journal.h"

using namespace qoa::core;

namespace {

// A history of `n` entries as the page writes it.
std::string history(int n, const std::string& name = "Paciente") {
    // Each entry carries a 120-character observation, so it comes to about 200 bytes. history(n)
    // and history(n+1) match byte for byte up to the last old entry's closing brace, where the
    // longer text adds ",\n" and one more entry. The cases below that cut only in "the new tail"
    // rely on this.
    std::string out = "[\n";
    for (int i = 0; i < n; ++i) {
        out += "  {\n    \"id\": \"ID" + std::to_string(i) + "\",\n    \"nome\": \"" + name + " " +
               std::to_string(i) + "\",\n    \"paciente\": {\"observacao\": \"" + std::string(120, 'x') +
               "\"}\n  }";
        // A comma goes after every entry but the last. For n = 2 the first entry ends "},\n" and
        // the second ends "}\n", and then "]" closes the array.
        out += i + 1 < n ? ",\n" : "\n";
    }
    return out + "]";
}

// An in-place write of `next` over the file at `p` as write_file makes it, up to the
// journal, then `leave` doing to the file what the write had done when it was killed:
// the journal stays, as a kill leaves it.
void cut_short(const std::string& p, const std::string& next, const std::function<void(int fd)>& leave) {
    // The file is opened read-write without truncation, so the old text can still be read for the
    // journal. The cut write then lands on the same file that every hard link to it shares.
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string old;
    char buf[65536];
    // The whole old text is read in 64 KiB chunks until end of file. The 6 MB case takes about a
    // hundred passes.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) old.append(buf, static_cast<std::size_t>(n));
    RollbackJournal journal;
    // keep records the file, its path, the old text and the next text before any byte of the file
    // changes. Nothing here completes the write afterwards, so each test finds one record in the
    // journal folder.
    IoOutcome kept = RollbackJournal::keep(fd, p, old, next, journal);
    ASSERT_TRUE(kept.ok) << kept.error;
    // leave gets the same descriptor. Its offset sits at end of file after the read loop, which
    // does not matter because put writes at explicit offsets.
    leave(fd);
    ::close(fd);
}

// pwrite writes at the given offset, 0 by default, and ignores the descriptor's position. A short
// or failed write fails the assertion, which returns only from put itself.
void put(int fd, std::string_view bytes, off_t at = 0) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
}

// Another program writing the file where it is (cp over it, a script, an editor that
// keeps links): the same file, a new content.
void rewrite_in_place(const std::string& p, const std::string& text) {
    // Truncating and writing through the existing name keeps the same file, so every hard link
    // sees the new text. Replacing the file by a rename would give the name a new file instead.
    int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    put(fd, text);
    ::close(fd);
}

}  // namespace

// Every journal notice is collected during a test, and the journal folders are kept under the
// temporary home.
class InterruptedWrites : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // XDG_DATA_HOME is saved for TearDown and then unset, so the journal lands under
        // home/.local/share. journal_folder() and aside_folder() assume that place.
        if (const char* v = std::getenv("XDG_DATA_HOME")) old_data_home_ = v;
        ::unsetenv("XDG_DATA_HOME");
        // Each notice is kept twice: as its fields in told_ and as its rendered line in notices_.
        // Tests can then check both what was found and how it is worded.
        set_journal_notices([this](const JournalNotice& n) {
            told_.push_back(n);
            notices_.push_back(notice_line(n));
        });
    }
    void TearDown() override {
        // The notice callback is removed before the fixture goes away, so a later test never
        // writes into this fixture's vectors.
        set_journal_notices(nullptr);
        // XDG_DATA_HOME is restored only if it was set before. A variable that was unset stays
        // unset.
        if (old_data_home_) ::setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
        TempHome::TearDown();
    }
    std::string journal_folder() const { return path(".local/share/korvan/qoa/journal"); }
    std::string aside_folder() const { return path(".local/share/korvan/qoa/journal-aside"); }
    // A folder that does not exist yet counts as zero entries rather than being listed.
    std::size_t journals() const { return fs::exists(journal_folder()) ? entries(journal_folder()) : 0; }
    std::size_t set_aside() const { return fs::exists(aside_folder()) ? entries(aside_folder()) : 0; }

    std::vector<JournalNotice> told_;
    std::vector<std::string> notices_;  // their lines

private:
    std::optional<std::string> old_data_home_;
};

TEST_F(InterruptedWrites, AnotherProgramsWriteAfterTheCutIsLeftAsItIsAndSaidOnce) {
    // 5 entries come to about 1 KB and 30000 entries to about 6 MB. start chooses whether the cut
    // is found at the next start or by a read through the second name.
    struct Case {
        const char* what;
        int entries;  // about 200 bytes each
        bool start;   // else the next read by the other name
    };
    const Case cases[] = {
        {"1 KB, then a start", 5, true},
        {"1 KB, then a read", 5, false},
        {"6 MB, then a start", 30000, true},
        {"6 MB, then a read", 30000, false},
    };
    // n gives each case its own folder. Copies set aside by earlier cases remain, so the expected
    // count of set-aside files grows with n.
    int n = 0;
    for (const auto& c : cases) {
        notices_.clear();
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string target = folder + "/qoa_historico.json";
        const std::string other = folder + "/outro_nome.json";
        fs::create_directory(folder);
        const std::string old_text = history(c.entries);
        const std::string new_text = history(c.entries + 1);
        write(target, old_text);
        // The second name lets the file be read by a path the journal never recorded. Its link
        // count shows afterwards that the file itself was never replaced.
        fs::create_hard_link(target, other);
        // Killed with most of the new entry written past the old end.
        cut_short(target, new_text, [&](int fd) { put(fd, std::string_view(new_text).substr(0, new_text.size() - 40)); });
        const std::string theirs = history(c.entries, "Outro");
        // Another program then rewrites the same file in place. Its bytes now match neither the
        // journaled old text nor anything the cut write could have left.
        rewrite_in_place(target, theirs);

        // A roll-back at start and a plain read through the other name must both notice the
        // journal and leave the other program's text alone.
        if (c.start) {
            roll_back_interrupted_writes();
        } else {
            CommandResult r = ler_arquivo(other);
            EXPECT_TRUE(r.ok && r.text == theirs) << c.what;
        }
        EXPECT_TRUE(read(target) == theirs) << c.what;
        EXPECT_TRUE(read(other) == theirs) << c.what;
        // A link count of 2 means both names still point to one file, so nothing was renamed over
        // the target.
        EXPECT_EQ(fs::hard_link_count(target), 2u) << c.what;
        ASSERT_EQ(notices_.size(), 1u) << c.what;
        // Named as it was found: at its path written, or by the name read.
        EXPECT_NE(notices_[0].find(c.start ? target : other), std::string::npos) << c.what << ": " << notices_[0];
        EXPECT_EQ(notices_[0].back(), '\n') << c.what;
        // Set aside, the user's alone, and never taken up again.
        EXPECT_EQ(journals(), 0u) << c.what;
        // Exactly n copies are set aside: one for this case and one left from each earlier case.
        ASSERT_EQ(set_aside(), static_cast<std::size_t>(n)) << c.what;
        // Each copy set aside is readable and writable by its owner only, and the folder holding
        // them is 0700.
        for (const auto& e : fs::directory_iterator(aside_folder()))
            EXPECT_EQ(fs::status(e).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(aside_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
        // A second start finds no journal left to act on, so no further notice is given.
        roll_back_interrupted_writes();
        EXPECT_TRUE(ler_arquivo(target).text == theirs) << c.what;
        EXPECT_EQ(notices_.size(), 1u) << c.what;
    }
}

TEST_F(InterruptedWrites, WhatTheCutWriteItselfLeftIsPutBackOrKeptWhenItHadCompleted) {
    const std::string old_text = history(40);
    const std::string longer = history(41);                 // the old text and one more entry
    const std::string shorter = history(30);                // an entry fewer than old, from the start on
    const std::string other_names = history(40, "Renomeado");  // differs from the first entry on
    struct Case {
        const char* what;
        const std::string& next;
        std::function<void(int fd)> leave;
        const std::string& expected;
    };
    // In every case the old text comes back unless the cut write had already finished whole, in
    // which case the finished text is kept.
    const Case cases[] = {
        {"cut in the new tail", longer,
         [&](int fd) { put(fd, std::string_view(longer).substr(0, old_text.size() + 50)); }, old_text},
        {"cut half way through a text that differs from the start", other_names,
         [&](int fd) { put(fd, std::string_view(other_names).substr(0, other_names.size() / 2)); }, old_text},
        {"a shorter text written but not yet cut to its length", shorter,
         [&](int fd) { put(fd, shorter); }, old_text},
        {"the room reserved past the old end, not yet written", longer,
         [&](int fd) { ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(longer.size())), 0); }, old_text},
        {"a put-back of the old text cut short itself", shorter,
         [&](int fd) {
             // This stages a cut put-back. The shorter text is written in full and cut to its
             // length, then the old text's first shorter.size()+100 bytes are written over it, as
             // a roll-back killed part way would leave.
             put(fd, shorter);
             ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(shorter.size())), 0);
             put(fd, std::string_view(old_text).substr(0, shorter.size() + 100));
         },
         old_text},
        {"nothing written yet", longer, [](int) {}, old_text},
        {"the longer text written whole", longer, [&](int fd) { put(fd, longer); }, longer},
        {"the shorter text written whole", shorter,
         [&](int fd) {
             put(fd, shorter);
             ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(shorter.size())), 0);
         },
         shorter},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string target = folder + "/qoa_historico.json";
        const std::string other = folder + "/outro_nome.json";
        fs::create_directory(folder);
        write(target, old_text);
        fs::create_hard_link(target, other);
        cut_short(target, c.next, c.leave);
        // There must be exactly one journal, or the roll-back below would have nothing, or more
        // than one record, to act on.
        ASSERT_EQ(journals(), 1u) << c.what;

        // None of these states is another program's write, so the roll-back restores or keeps the
        // text quietly: the journal goes, nothing is set aside and no notice is given.
        roll_back_interrupted_writes();
        EXPECT_TRUE(read(target) == c.expected) << c.what;
        EXPECT_TRUE(read(other) == c.expected) << c.what;
        EXPECT_EQ(journals(), 0u) << c.what;
        EXPECT_EQ(set_aside(), 0u) << c.what;
        EXPECT_TRUE(notices_.empty()) << c.what;
    }
}

// The record as the version before kept it: no new text.
static std::string earlier_record(const journal::Entry& e) {
    // The record is laid out as the leading magic text, the file's identity fields as raw bytes,
    // the path and old-text lengths as 64-bit values, the path, the old text, and finally a 64-bit
    // hash of everything before it. There is no new-text field.
    std::string out = "QOAJRNL1";
    // Each value's raw bytes are appended in host byte order and at their own size. This lambda
    // hides the namespace's put inside this function.
    const auto put = [&](auto v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(e.id.dev);
    put(e.id.ino);
    put(e.id.btime_sec);
    put(e.id.btime_nsec);
    put(e.id.has_btime);
    put(static_cast<std::uint64_t>(e.path.size()));
    put(static_cast<std::uint64_t>(e.old.size()));
    out += e.path + e.old;
    // The hash runs over every byte appended so far, one xor and one multiply per byte. It is
    // appended last so that decode can check it.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char ch : out) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    put(h);
    return out;
}

TEST_F(InterruptedWrites, AJournalOfTheVersionBeforeIsStillPutBack) {
    const std::string target = path("Documents/qoa_historico.json");
    const std::string old_text = history(20);
    const std::string new_text = history(21);
    write(target, old_text);
    fs::create_hard_link(target, path("Documents/outro_nome.json"));
    cut_short(target, new_text, [&](int fd) { put(fd, new_text.substr(0, new_text.size() - 40)); });
    ASSERT_EQ(journals(), 1u);
    // The journal folder holds exactly one record here, so the first entry is that record.
    const fs::path jpath = fs::directory_iterator(journal_folder())->path();
    const std::optional<journal::Entry> e = journal::decode(*read(jpath.string()));
    // The record that keep wrote carries the new text. Checking this first shows that the rewrite
    // below really drops it.
    ASSERT_TRUE(e && e->new_text);
    write(jpath.string(), earlier_record(*e));
    const std::optional<journal::Entry> earlier = journal::decode(*read(jpath.string()));
    ASSERT_TRUE(earlier && !earlier->new_text && earlier->old == old_text);

    roll_back_interrupted_writes();
    EXPECT_TRUE(read(target) == old_text);
    EXPECT_EQ(journals(), 0u);
}

TEST_F(InterruptedWrites, AJournalWhoseFileWasReplacedOrRemovedIsSetAsideAndTold) {
    const std::string old_text = history(20);
    const std::string new_text = history(21);
    const std::string cut = new_text.substr(0, new_text.size() - 40);
    struct Case {
        const char* what;
        std::function<void(const std::string& target)> after;
    };
    const Case cases[] = {
        {"first name replaced by a rename (a restore)", [](const std::string& target) {
             write(target + ".novo", "[]");
             fs::rename(target + ".novo", target);
         }},
        {"first name removed", [](const std::string& target) { fs::remove(target); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        notices_.clear();
        told_.clear();
        const std::string folder = path("Documents/caso" + std::to_string(++n));
        const std::string target = folder + "/qoa_historico.json";
        const std::string other = folder + "/outro_nome.json";
        fs::create_directory(folder);
        write(target, old_text);
        fs::create_hard_link(target, other);
        cut_short(target, new_text, [&](int fd) { put(fd, cut); });
        // The change happens after the cut and before any roll-back, as if another program acted
        // while the journal waited.
        c.after(target);

        roll_back_interrupted_writes();
        // The other name keeps what the cut left; only the journal holds the old text.
        EXPECT_TRUE(read(other) == cut) << c.what;
        // Only the rename case leaves a file at the target, holding "[]". In the removal case the
        // name is gone.
        EXPECT_EQ(read(target), fs::exists(target) ? std::optional<std::string>("[]") : std::nullopt) << c.what;
        EXPECT_EQ(journals(), 0u) << c.what;
        ASSERT_EQ(set_aside(), static_cast<std::size_t>(n)) << c.what;
        ASSERT_EQ(told_.size(), 1u) << c.what;
        EXPECT_EQ(told_[0].why, AsideReason::replaced_or_removed) << c.what;
        EXPECT_EQ(told_[0].file, target) << c.what;
        // Fewer copies are set aside than the bound allows, so no older copy is removed.
        EXPECT_EQ(told_[0].older_removed, 0) << c.what;
        // kept_at names the copy set aside. It must decode to the old text so the user can still
        // get that text back.
        const std::optional<std::string> kept = read(told_[0].kept_at);
        ASSERT_TRUE(kept) << c.what << ": " << told_[0].kept_at;
        EXPECT_EQ(fs::path(told_[0].kept_at).parent_path(), fs::path(aside_folder())) << c.what;
        const std::optional<journal::Entry> e = journal::decode(*kept);
        EXPECT_TRUE(e && e->old == old_text) << c.what;
        EXPECT_NE(notices_[0].find(target), std::string::npos) << notices_[0];
        EXPECT_NE(notices_[0].find(told_[0].kept_at), std::string::npos) << notices_[0];
        // Told once: the next start finds nothing more to say.
        roll_back_interrupted_writes();
        EXPECT_EQ(told_.size(), 1u) << c.what;
    }
    // A file whose folder is not there (a share not mounted) may come back: kept.
    told_.clear();
    const std::string gone = path("Documents/pasta_ausente");
    fs::create_directory(gone);
    write(gone + "/qoa_historico.json", old_text);
    fs::create_hard_link(gone + "/qoa_historico.json", gone + "/outro_nome.json");
    cut_short(gone + "/qoa_historico.json", new_text, [&](int fd) { put(fd, new_text.substr(0, 100)); });
    // Moving the whole folder makes the path unreachable rather than naming another file. The
    // roll-back keeps the journal and gives no notice, since the share may be mounted again.
    fs::rename(gone, path("Documents/pasta_movida"));
    roll_back_interrupted_writes();
    EXPECT_EQ(journals(), 1u);
    EXPECT_TRUE(told_.empty());
}

TEST_F(InterruptedWrites, JournalAsideKeepsTheNewestCopiesAndSaysWhenAnOlderOneWent) {
    // Two cuts more than the bound means the last two additions each push out one older copy.
    const int cuts = max_journals_aside + 2;
    std::vector<std::string> targets;
    for (int i = 0; i < cuts; ++i) {
        const std::string folder = path("Documents/caso" + std::to_string(i));
        const std::string target = folder + "/qoa_historico.json";
        fs::create_directory(folder);
        write(target, history(10));
        fs::create_hard_link(target, folder + "/outro_nome.json");
        // As in the first test, each cut is followed by an in-place rewrite, so every roll-back
        // sets a copy aside and gives one notice.
        cut_short(target, history(11), [&](int fd) { put(fd, history(11).substr(0, 100)); });
        rewrite_in_place(target, history(10, "Outro"));
        roll_back_interrupted_writes();
        targets.push_back(target);
    }
    // A file of the user's that is no journal is not counted, nor removed.
    write(aside_folder() + "/anotacoes.txt", "do usuário");

    // There is one notice per cut, in the order the cuts were made.
    ASSERT_EQ(told_.size(), static_cast<std::size_t>(cuts));
    for (int i = 0; i < cuts; ++i) {
        // The first max_journals_aside copies are added without removing anything. Each later one
        // removes exactly one older copy, and its notice says so.
        EXPECT_EQ(told_[i].older_removed, i < max_journals_aside ? 0 : 1) << i;
        const bool says_so = notices_[i].find("oldest were removed") != std::string::npos;
        EXPECT_EQ(says_so, i >= max_journals_aside) << notices_[i];
    }
    // The oldest went first: those kept are the last cuts'.
    std::vector<std::string> kept_for;
    // Only .journal files count. The user's notes file placed in the folder is skipped here, as
    // the roll-back skipped it.
    for (const auto& e : fs::directory_iterator(aside_folder())) {
        if (e.path().extension() != ".journal") continue;
        const std::optional<journal::Entry> entry = journal::decode(*read(e.path().string()));
        ASSERT_TRUE(entry);
        kept_for.push_back(entry->path);
    }
    std::sort(kept_for.begin(), kept_for.end());
    // The copies kept must be for the last max_journals_aside targets. Both lists are sorted
    // because directory order is unspecified.
    std::vector<std::string> newest(targets.end() - max_journals_aside, targets.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept_for, newest);
    EXPECT_TRUE(read(aside_folder() + "/anotacoes.txt") == "do usuário");
}

TEST_F(InterruptedWrites, ARollBackOnAFullDiskDoesNotStartAndCompletesOnceThereIsRoom) {
    // Mounting a tmpfs needs root, so otherwise the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk takes root";
    const std::string disk = path("disco");
    fs::create_directory(disk);
    // A 256 KiB tmpfs holds the old text of about 80 KB and its second name, but little more once
    // it is filled.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted";
    // The disk is detached on every way out of the test, including a failed ASSERT.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string target = disk + "/qoa_historico.json";
    const std::string other = disk + "/copia_ligada.json";
    const std::string old_text = history(400);  // about 80 KB
    const std::string shorter = history(20);
    write(target, old_text);
    fs::create_hard_link(target, other);
    // Killed while putting the old text back over the shorter new one: a fifth of it back.
    const std::string left = old_text.substr(0, old_text.size() / 5);
    // After this the file holds about 16 KB: a fifth of the old text. Putting it back needs about
    // 64 KB more, which will not fit once the disk is full.
    cut_short(target, shorter, [&](int fd) {
        put(fd, shorter);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(shorter.size())), 0);
        put(fd, left);
    });
    ASSERT_TRUE(read(target) == left);
    // Then the disk fills up.
    const std::string filler = disk + "/enchimento";
    {
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        // The disk is filled with 4 KiB blocks and then single bytes until a write fails, so not
        // one byte is left free.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const std::string byte(1, 'f');
        while (::write(fd, byte.data(), 1) > 0) {
        }
        ::close(fd);
    }

    // With no room, the roll-back must not begin at all. The file stays as the cut left it and the
    // journal stays for a later start.
    roll_back_interrupted_writes();
    EXPECT_TRUE(read(target) == left) << "size now " << fs::file_size(target);
    EXPECT_EQ(journals(), 1u);
    // A read through the other name meets the same journal and answers with the disk-full error
    // rather than the cut text, and it changes nothing.
    CommandResult r = ler_arquivo(other);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Erro ao ler: No space left on device (os error 28)");
    EXPECT_TRUE(read(target) == left);

    // Once space is freed, the next start completes the put-back under both names and removes the
    // journal.
    fs::remove(filler);
    roll_back_interrupted_writes();
    EXPECT_TRUE(read(target) == old_text);
    EXPECT_TRUE(read(other) == old_text);
    EXPECT_EQ(journals(), 0u);
}

TEST_F(InterruptedWrites, TheTemporaryFilesOfSavesCutShortGoAtStartAndNothingElseDoes) {
    const std::string history_folder = path("DocumentsQOA");
    const std::string app_folder = path("Documents/QOA");
    const std::string desktop = path("Desktop");
    fs::create_directories(history_folder);
    fs::create_directories(app_folder);
    // Leftover names are temp_name_prefix of the saved file's name plus six letters and digits.
    // One is placed in each place cleaned: the history folder, the app folder and the Desktop.
    const std::string of_history = history_folder + "/" + temp_name_prefix("qoa_historico.json") + "Ab12Cd";
    const std::string of_pdf = app_folder + "/" + temp_name_prefix("QOA2.3_ANA_202503101045.pdf") + "x9Y8z7";
    const std::string of_results = desktop + "/" + temp_name_prefix("resultados.json") + "Q1w2E3";
    // Each leftover is given mode 0600 and belongs to the user running the test.
    for (const auto& p : {of_history, of_pdf, of_results}) {
        write(p, history(3));
        ::chmod(p.c_str(), 0600);
    }
    // Not ours, or not abandoned: all of these stay.
    const std::vector<std::string> kept = {
        history_folder + "/qoa_historico.json",
        history_folder + "/" + temp_name_prefix("outro.json") + "Ab12Cd",  // not the history's
        app_folder + "/.qoa-0123abcd-Ab12C",                                   // one letter short
        app_folder + "/.qoa-0123ABCD-Ab12Cd",                                  // not our hex
        app_folder + "/.qoa-backup",
        desktop + "/qoa_historico.json",
        desktop + "/" + temp_name_prefix("em_curso.json") + "Zz99Zz",         // a write in progress
    };
    // Each path kept holds a marker text that is checked unchanged afterwards.
    for (const auto& p : kept) write(p, "do usuário");
    // A folder and a symlink carrying leftover names must stay, since only regular files are
    // removed.
    const std::string folder_named_so = desktop + "/" + temp_name_prefix("pasta") + "Pp11Pp";
    fs::create_directory(folder_named_so);
    const std::string link_named_so = app_folder + "/" + temp_name_prefix("ligado.pdf") + "Ll22Ll";
    fs::create_symlink(history_folder + "/qoa_historico.json", link_named_so);
    // An exclusive lock is held on the in-progress file while the clean-up runs. A file that is
    // locked counts as in use and must stay.
    int in_progress = ::open(kept.back().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(in_progress, LOCK_EX | LOCK_NB), 0);

    remove_leftovers_of_cut_saves();
    ::close(in_progress);

    EXPECT_FALSE(fs::exists(of_history));
    EXPECT_FALSE(fs::exists(of_pdf));
    EXPECT_FALSE(fs::exists(of_results));
    for (const auto& p : kept) EXPECT_TRUE(read(p) == "do usuário") << p;
    EXPECT_TRUE(fs::is_directory(folder_named_so));
    EXPECT_TRUE(fs::is_symlink(link_named_so));
}

// The clean-up without a Documents folder looks where the history and the PDFs then
// live (home/QOA), never in the folder the program was started from.
TEST_F(InterruptedWrites, WithoutDocumentsTheCleanUpLeavesTheWorkingFolderAlone) {
    // With no Documents folder, the history and the PDFs live in home/QOA, and that is where the
    // clean-up must look.
    fs::remove_all(path("Documents"));
    const std::string working = path("trabalho");
    fs::create_directories(working);
    // The working folder becomes the current one. A lookup relative to it would find in_working
    // and remove it wrongly.
    fs::current_path(working);
    const std::string app_folder = path("QOA");
    fs::create_directories(app_folder);
    const std::string name = temp_name_prefix("qoa_historico.json") + "Ab12Cd";
    const std::string in_working = working + "/" + name;
    const std::string beside_history = app_folder + "/" + name;
    // The same leftover name is placed in both folders, so only the place decides which one goes.
    for (const auto& p : {in_working, beside_history}) {
        write(p, "[]");
        ::chmod(p.c_str(), 0600);
    }

    remove_leftovers_of_cut_saves();
    EXPECT_TRUE(read(in_working) == "[]");
    EXPECT_FALSE(fs::exists(beside_history));
}

// One rule wherever leftovers are taken, at start or before a save beside the history:
// a regular file of the user's own, with one link, not in use, with a leftover's name.
TEST_F(InterruptedWrites, BesideANamedHistoryOnlyTheUsersOwnSingleLinkedLeftoversGo) {
    // Only root can give a file to another user, so otherwise the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another user's takes root";
    struct Case {
        const char* what;
        std::function<void(const std::string& history_file)> clean;
    };
    // The same rule is checked on both paths that remove leftovers: the clean-up at start, and a
    // save of the history.
    const Case cases[] = {
        {"at start", [](const std::string&) { remove_leftovers_of_cut_saves(); }},
        {"a save of the history", [](const std::string& history_file) {
             // A save given no version writes regardless of the file's content, and it removes
             // leftovers beside the history before writing.
             ASSERT_TRUE(salvar_historico_json(history_file, "[]", std::nullopt).ok);
         }},
    };
    for (const auto& c : cases) {
        const std::string folder = path("DocumentsQOA");
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string history_file = folder + "/qoa_historico.json";
        write(history_file, "[]");
        // Three files share the history's leftover prefix: one abandoned, one owned by another
        // user, and one with a second hard link.
        const std::string prefix = folder + "/" + temp_name_prefix("qoa_historico.json");
        const std::string abandoned = prefix + "Ab12Cd";
        const std::string another_users = prefix + "Xy34Zw";
        const std::string linked = prefix + "Lk56Mn";
        const std::string second_name = path("Desktop/minha_copia.json");
        for (const auto& p : {abandoned, another_users, linked}) {
            write(p, "do usuário");
            ::chmod(p.c_str(), 0600);
        }
        // The file is given to a user and group id other than root's, so it is not the running
        // user's own.
        ASSERT_EQ(::chown(another_users.c_str(), 4242, 4242), 0);
        fs::remove(second_name);
        // The second hard link, on the Desktop, raises the leftover's link count to 2. Its data is
        // then also the user's copy under another name.
        fs::create_hard_link(linked, second_name);

        c.clean(history_file);
        EXPECT_FALSE(fs::exists(abandoned)) << c.what;
        EXPECT_TRUE(read(another_users) == "do usuário") << c.what;
        EXPECT_TRUE(read(linked) == "do usuário") << c.what;
        // The count stays 2 because the linked leftover was not removed, and the copy keeps both
        // of its names.
        EXPECT_EQ(fs::hard_link_count(second_name), 2u) << c.what;
    }
}

#endif

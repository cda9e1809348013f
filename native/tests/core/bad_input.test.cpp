// File commands handed what a document never is: pipes, devices, folders, names
// holding NUL, names at the system's length limit, data URLs with nothing in them,
// and the leftovers of a write that was cut off. The texts and fixtures here are
// the POSIX ones.
#ifndef _WIN32
#include "temp_home.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/commands.h"
#include "core/fs_io.h"

using namespace qoa::core;
using namespace std::string_literals;

namespace {

constexpr const char* invalid = " Invalid argument (os error 22)";

// What the operator is told of a path where a file was meant and `what` stands.
std::string not_a_file(const std::string& p, const char* what) {
    return "o caminho " + p + " é " + what + ", não um arquivo";
}

// Runs `call` with a watchdog that, after a while, opens and closes the FIFO's
// other end: a command waiting to open it then goes on to end-of-file or a broken
// pipe, so it fails the test instead of hanging it.
CommandResult answered_without_waiting_on(const std::string& fifo,
                                          const std::function<CommandResult()>& call) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool fired = false;
    std::thread dog([&] {
        std::unique_lock lock(m);
        while (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            fired = true;
            int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    CommandResult r = call();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    dog.join();
    EXPECT_FALSE(fired) << "the command waited on " << fifo;
    return r;
}

}  // namespace

class BadInput : public TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // A write into a FIFO whose reader left must fail, not end the test run.
        old_sigpipe_ = std::signal(SIGPIPE, SIG_IGN);
        fifo_ = path("Desktop/fila");
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override {
        std::signal(SIGPIPE, old_sigpipe_);
        TempHome::TearDown();
    }
    std::string fifo_;
    void (*old_sigpipe_)(int) = SIG_DFL;
};

TEST_F(BadInput, ReadRefusals) {
    write(path("secret.txt"), "segredo");
    fs::create_symlink("/dev/zero", path("zero.json"));
    {
        // One byte over the limit; sparse, so it costs no disk.
        int fd = ::open(path("enorme.json").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(max_read_size + 1)), 0);
        ::close(fd);
    }
    const std::pair<std::string, std::string> cases[] = {
        {fifo_, "Erro ao ler: " + not_a_file(fifo_, "um pipe (FIFO)")},  // no writer: must not wait
        {"/dev/zero", "Erro ao ler: " + not_a_file("/dev/zero", "um dispositivo")},  // endless
        {"/dev/null", "Erro ao ler: " + not_a_file("/dev/null", "um dispositivo")},
        {path("zero.json"),  // a link to a device
         "Erro ao ler: o caminho /dev/zero, para onde aponta o link " + path("zero.json") +
             ", é um dispositivo, não um arquivo"},
        {path("Documents"), "Erro ao ler: " + not_a_file(path("Documents"), "uma pasta")},
        {path("Documents/"), "Erro ao ler: " + not_a_file(path("Documents/"), "uma pasta")},
        {path("enorme.json"), "Erro ao ler: File too large (os error 27)"},
        {path("secret.txt") + "\0.json"s, "Erro ao ler:"s + invalid},  // not cut short at NUL
        {"\0"s, "Erro ao ler:"s + invalid},
    };
    for (const auto& [caminho, text] : cases) {
        CommandResult r = answered_without_waiting_on(fifo_, [&] { return ler_arquivo(caminho); });
        EXPECT_FALSE(r.ok) << caminho;
        EXPECT_EQ(r.text, text) << caminho;
    }
}

TEST_F(BadInput, WriteRefusals) {
    const std::string pdf = "data:application/pdf;base64,JVBERg==";
    fs::create_symlink(fifo_, path("Documents/fila.json"));
    struct Case {
        const char* what;
        std::function<CommandResult()> call;
        std::string text;
    };
    const Case cases[] = {
        {"results into a FIFO", [&] { return salvar_resultados("fila", "x"); },
         "Erro ao salvar: " + not_a_file(fifo_, "um pipe (FIFO)")},
        {"history through a link to a FIFO",
         [&] { return salvar_historico_json(path("Documents/fila.json"), "[]"); },
         "Erro ao salvar: o caminho " + fifo_ + ", para onde aponta o link " + path("Documents/fila.json") +
             ", é um pipe (FIFO), não um arquivo"},
        {"PDF onto a device", [&] { return salvar_pdf_path("/dev/null", pdf); },
         "Erro ao salvar: " + not_a_file("/dev/null", "um dispositivo")},
        {"PDF over a folder", [&] { return salvar_pdf_path(path("Documents"), pdf); },
         "Erro ao salvar: " + not_a_file(path("Documents"), "uma pasta")},
        {"results name with NUL", [&] { return salvar_resultados("r.json\0.txt"s, "x"); },
         "Erro ao salvar:"s + invalid},
        {"full results path with NUL",
         [&] { return salvar_resultados(path("Documents/r.json") + "\0"s, "x"); },
         "Erro ao salvar:"s + invalid},
        {"PDF path with NUL", [&] { return salvar_pdf_path(path("Documents/a.pdf\0.sh"s), pdf); },
         "Erro ao salvar:"s + invalid},
        {"PDF name with NUL", [&] { return salvar_pdf_desktop("a.pdf\0.sh"s, pdf); },
         "Erro ao salvar:"s + invalid},
        {"history folder with NUL",
         [&] { return salvar_historico_json(path("Documents/novo\0x/h.json"s), "[]"); },
         "Erro ao salvar:"s + invalid},
        {"history name with NUL",
         [&] { return salvar_historico_json(path("Documents/nova/h\0.json"s), "[]"); },
         "Erro ao salvar:"s + invalid},
    };
    for (const auto& c : cases) {
        CommandResult r = answered_without_waiting_on(fifo_, c.call);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
    // Nothing was written or made anywhere, not even under a name cut at the NUL.
    EXPECT_EQ(entries(path("Desktop")), 1u);               // the FIFO
    EXPECT_EQ(entries(path("Documents")), 2u);             // the link and QOA
    EXPECT_EQ(entries(path("Documents/QOA")), 0u);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(BadInput, EmptyDataUrlsLeaveTheDocumentAsItWas) {
    const std::string good = "%PDF-1.7 bom";
    const std::string chosen = path("Documents/laudo.pdf");
    write(chosen, good);
    fs::create_directories(path("Documents/QOA"));
    write(path("Documents/QOA/laudo.pdf"), good);
    for (const char* url : {"data:application/pdf;base64,", "data:application/pdf;base64,!!!!",
                            "data:application/pdf;base64,Y", ",=JVBERg=="}) {
        CommandResult r = salvar_pdf_path(chosen, url);
        EXPECT_EQ(r.text, "Data URL inválido") << url;
        r = salvar_pdf_desktop("laudo.pdf", url);
        EXPECT_EQ(r.text, "Data URL inválido") << url;
    }
    EXPECT_EQ(read(chosen), good);
    EXPECT_EQ(read(path("Documents/QOA/laudo.pdf")), good);
    EXPECT_EQ(entries(path("Documents")), 2u);
    EXPECT_EQ(entries(path("Documents/QOA")), 1u);
}

TEST_F(BadInput, NamesUpToTheSystemLimitAreWritten) {
    const std::string accented = [] {
        std::string s;
        for (int i = 0; i < 125; ++i) s += "ã";  // 250 bytes
        return s + ".pdf";                      // 254
    }();
    for (const std::string& name :
         {std::string(248, 'a'), std::string(251, 'b') + ".pdf", std::string(255, 'c'), accented}) {
        const std::string where = std::to_string(name.size()) + " bytes";
        CommandResult r = salvar_resultados(name, "x");
        EXPECT_TRUE(r.ok) << where << ": " << r.text;
        r = salvar_pdf_desktop(name, "data:application/pdf;base64,JVBERg==");
        EXPECT_TRUE(r.ok) << where << ": " << r.text;
        r = salvar_pdf_path(path("Documents/") + name, "data:application/pdf;base64,JVBERg==");
        EXPECT_TRUE(r.ok) << where << ": " << r.text;
        r = salvar_historico_json(path("Documents/h/") + name, "[]");
        EXPECT_TRUE(r.ok) << where << ": " << r.text;
        EXPECT_EQ(ler_arquivo(path("Documents/h/") + name).text, "[]") << where;
    }
    EXPECT_EQ(salvar_resultados(std::string(256, 'd'), "x").text,
              "Erro ao salvar: File name too long (os error 36)");
    EXPECT_EQ(entries(path("Desktop")), 5u);  // four files and the FIFO, no temporary file
}

TEST_F(BadInput, ACutOffWriteLeavesOnlyAnOwnerOnlyFileThatTheNextWriteRemoves) {
    const std::string folder = path("Documents/QOA");
    const std::string target = folder + "/qoa_historico.json";
    const std::string old = "[{\"nome\":\"Ana\"}]";
    fs::create_directories(folder);
    write(target, old);
    ::chmod(target.c_str(), 0644);

    // A child killed in the middle of its write, as a power cut or kill -9 would.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, [](int) { ::_exit(0); });
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        salvar_historico_json(target, std::string(100000, 'x'));
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was not cut off";
    EXPECT_EQ(read(target), old);

    const std::string prefix = temp_name_prefix("qoa_historico.json");
    std::string leftover;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "qoa_historico.json") leftover = e.path().filename().string();
    ASSERT_EQ(leftover.rfind(prefix, 0), 0u) << leftover;
    EXPECT_EQ(leftover.size(), prefix.size() + 6);
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/" + leftover).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // patient data readable by its owner only

    // Beside it: what must stay, the user's own names among them, however much they
    // look like a temporary name.
    const std::string stays[] = {
        prefix + "Ab12Cd.bak",                               // not our pattern
        temp_name_prefix("outro.json") + "Ab12Cd",           // another target's
        ".outro.json.Ab12Cd",
        ".qoa_historico.json.bak",
        ".qoa_historico.json.Q7rT2x",
        "qoa_historico.json.Ab12Cd",
        "outro.json",
    };
    for (const auto& name : stays) write(folder + "/" + name, "usuario");
    fs::create_directory(folder + "/" + prefix + "Dir123");  // a folder is never taken
    // A write in progress elsewhere holds its temporary file locked.
    const std::string live = folder + "/" + prefix + "Live01";
    write(live, "[em curso");
    int live_fd = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live_fd, LOCK_EX), 0);

    ASSERT_TRUE(salvar_historico_json(target, "[]").ok);
    ::close(live_fd);

    EXPECT_EQ(read(target), "[]");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::exists(folder + "/" + leftover));
    for (const auto& name : stays) EXPECT_EQ(read(folder + "/" + name), "usuario") << name;
    EXPECT_TRUE(fs::is_directory(folder + "/" + prefix + "Dir123"));
    EXPECT_EQ(read(live), "[em curso");
    EXPECT_EQ(entries(folder), std::size(stays) + 3);
}

TEST_F(BadInput, ANewFileGetsTheUsualModeOnceComplete) {
    mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(salvar_resultados("novo.json", "{}").ok);
    struct stat st {};
    ASSERT_EQ(::stat(path("Desktop/novo.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

#endif  // !_WIN32

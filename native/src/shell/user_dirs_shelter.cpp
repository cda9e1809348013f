#include "shell/user_dirs_shelter.h"

#ifdef _WIN32

namespace qoa::shell {

void shelter_from_user_dirs_file() {}  // Windows names its folders without such a file
void leave_user_dirs_shelter() {}

}  // namespace qoa::shell

#else

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config_home.h"

namespace qoa::shell {

namespace {

// The folder made in the temporary folder for this run, if any.
std::string g_run_folder;

// stat never waits on what stands at the path.
bool names_something_else_than_a_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool is_own_private_folder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// An empty folder of the user's own for Qt's configuration.
std::string private_config_home() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data)) {
        const std::string dir = QDir(data).filePath(QStringLiteral("qt-config")).toStdString();
        ::mkdir(dir.c_str(), 0700);
        if (is_own_private_folder(dir) && !names_something_else_than_a_file(dir + "/user-dirs.dirs")) return dir;
    }
    // No data folder to hold it: a new one of the run's own.
    std::string tmpl = QDir::tempPath().toStdString() + "/qoa-config-XXXXXX";
    if (::mkdtemp(tmpl.data())) return g_run_folder = tmpl;
    return "/nonexistent";  // Qt's open then fails at once
}

}  // namespace

void shelter_from_user_dirs_file() {
    core::pin_config_home();
    if (!names_something_else_than_a_file(core::config_home() + "/user-dirs.dirs")) return;
    ::setenv("XDG_CONFIG_HOME", private_config_home().c_str(), 1);
}

void leave_user_dirs_shelter() {
    if (g_run_folder.empty()) return;
    QDir(QString::fromStdString(g_run_folder)).removeRecursively();
    g_run_folder.clear();
}

}  // namespace qoa::shell

#endif

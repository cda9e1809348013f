#include "core/commands.h"

#include <optional>

#include "core/file_state.h"
#include "core/file_version.h"
#include "core/fs_io.h"
#include "core/known_folders.h"
#include "core/paths.h"
#include "core/settings.h"

namespace qoa::core {
namespace {

constexpr const char* read_prefix = "Erro ao ler: ";
constexpr const char* save_prefix = "Erro ao salvar: ";
constexpr const char* folder_prefix = "Erro ao criar pasta: ";
constexpr const char* invalid_data_url = "Data URL inválido";
constexpr const char* no_desktop = "Não foi possível encontrar a área de trabalho";

// The piece between the first comma and the next one (or the end).
std::optional<std::string_view> data_url_payload(std::string_view url) {
    std::size_t first = url.find(',');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(first + 1);
    return rest.substr(0, rest.find(','));
}

// The document's bytes; none when the URL has no comma or its payload decodes to
// nothing, which would otherwise replace a document with an empty file.
std::optional<std::string> data_url_bytes(std::string_view url) {
    auto payload = data_url_payload(url);
    if (!payload) return std::nullopt;
    std::string bytes = decode_base64(*payload);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

CommandResult write_or_error(const std::string& target, std::string_view data,
                             std::string answer, const CommitCheck& check = {}) {
    IoOutcome w = write_file(target, data, check);
    if (!w.ok) return CommandResult::error(save_prefix + w.error);
    return CommandResult::success(std::move(answer));
}

// Folder part of a native path, as the text before its last separator.
std::string parent_folder(const std::string& p) {
    std::size_t slash = p.find_last_of(native_path_style == PathStyle::windows ? "\\/" : "/");
    if (slash == std::string::npos) return {};
    if (slash == 0) return p.substr(0, 1);
    return p.substr(0, slash);
}

}  // namespace

std::string decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned acc = 0;
    int bits = 0;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        unsigned v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') break;
        else continue;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
            acc &= (1u << bits) - 1;
        }
    }
    return out;
}

std::string app_folder_path() { return join_path(documents_or_home_dir(), "QOA"); }

std::string get_app_folder() {
    std::string folder = app_folder_path();
    create_folders(folder);  // a failure surfaces in the caller's write
    return folder;
}

void remove_leftovers_of_cut_saves() {
    // Where the page keeps the history: its Documents lookup and "QOA" with no separator
    // between them (home/QOA where there is no Documents folder; never the working folder).
    if (const std::optional<std::string> documents = page_documents_dir())
        remove_write_leftovers(to_native_separators(*documents + "QOA\\qoa_historico.json"));
    remove_write_leftovers(app_folder_path(), true);
    if (const std::optional<std::string> desktop = desktop_dir()) remove_write_leftovers(*desktop, true);
}

CommandResult get_ai_key() { return CommandResult::success(load_settings().ai_key); }

CommandResult ler_arquivo(const std::string& caminho) {
    std::string content;
    IoOutcome r = read_text_file(to_native_separators(caminho), content);
    if (!r.ok) return CommandResult::error(read_prefix + r.error);
    return CommandResult::success(std::move(content));
}

CommandResult salvar_pdf_path(const std::string& path, const std::string& dataUrl) {
    auto bytes = data_url_bytes(dataUrl);
    if (!bytes) return CommandResult::error(invalid_data_url);
    return write_or_error(to_native_separators(path), *bytes, path);
}

CommandResult salvar_resultados(const std::string& nomeArquivo, const std::string& conteudo) {
    std::optional<std::string> desktop = desktop_dir();
    if (!desktop) return CommandResult::error(no_desktop);
    std::string full = join_path(*desktop, to_native_separators(nomeArquivo));
    return write_or_error(full, conteudo, sanitize_utf8(full));
}

CommandResult salvar_pdf_desktop(const std::string& nomeArquivo, const std::string& dataUrl) {
    std::string full = join_path(get_app_folder(), to_native_separators(nomeArquivo));
    auto bytes = data_url_bytes(dataUrl);
    if (!bytes) return CommandResult::error(invalid_data_url);
    return write_or_error(full, *bytes, sanitize_utf8(full));
}

CommandResult salvar_historico_json(const std::string& caminho, const std::string& conteudo,
                                    const std::optional<std::string>& versaoLida) {
    std::string target = to_native_separators(caminho);
    // Refused before any folder is made for a file that cannot be written.
    if (holds_nul(target)) return write_or_error(target, conteudo, caminho);
    if (std::string folder = parent_folder(target); !folder.empty()) {
        IoOutcome made = create_folders(folder);
        if (!made.ok) return CommandResult::error(folder_prefix + made.error);
    }
    // The caller appended to what it read, and a file another program wrote since
    // would lose that program's record: the write compares last, once its new text
    // is ready, and goes over the file only as it was read.
    const CommitCheck as_read = [&](const FoundFile& found) -> IoOutcome {
        if (found_version(found) == *versaoLida) return {true, {}};
        return {false, std::string(history_changed_since_read)};
    };
    CommandResult written = write_or_error(target, conteudo, caminho, versaoLida ? as_read : CommitCheck());
    // What this write left is no other program's change (file_state.h).
    if (written.ok) remember_own_write(target);
    return written;
}

CommandResult guardar_copia_historico(const std::string& caminho, const std::string& conteudo) {
    IoOutcome w = write_new_private_file(to_native_separators(caminho), conteudo);
    if (!w.ok) return CommandResult::error(save_prefix + w.error);
    return CommandResult::success(caminho);
}

}  // namespace qoa::core

// The page commands and their support functions. Each runs to completion,
// never throws and answers with a success text or an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qoa::core {

struct CommandResult {
    bool ok = false;
    std::string text;
    static CommandResult success(std::string t) { return {true, std::move(t)}; }
    static CommandResult error(std::string t) { return {false, std::move(t)}; }
};

CommandResult get_ai_key();
CommandResult ler_arquivo(const std::string& caminho);
CommandResult salvar_pdf_path(const std::string& path, const std::string& dataUrl);
CommandResult salvar_resultados(const std::string& nomeArquivo, const std::string& conteudo);
CommandResult salvar_pdf_desktop(const std::string& nomeArquivo, const std::string& dataUrl);
// With `versaoLida` (what the caller's read of the file saw, file_version.h) the
// file is written only while it still holds that; otherwise the answer is
// "Erro ao salvar: " + history_changed_since_read and nothing is written.
CommandResult salvar_historico_json(const std::string& caminho, const std::string& conteudo,
                                    const std::optional<std::string>& versaoLida = std::nullopt);
inline constexpr std::string_view history_changed_since_read =
    "o arquivo foi alterado por outro programa depois de lido";
// A copy of a damaged history beside it: a new file that its owner alone may read,
// never over an existing name.
CommandResult guardar_copia_historico(const std::string& caminho, const std::string& conteudo);

// Lenient base64: skips bytes outside the alphabet, stops at "=", drops spare bits.
std::string decode_base64(std::string_view text);

// Documents/QOA (home/QOA without a Documents folder), created if missing;
// a failure to create it is left for the next write to report.
std::string get_app_folder();
// The same folder's path, made nowhere.
std::string app_folder_path();

// At start: removes the temporary files that saves cut short left beside the history
// file the page uses, in the application folder (the PDF reports) and on the Desktop
// (the results file); nothing else there is touched (remove_write_leftovers).
void remove_leftovers_of_cut_saves();

}  // namespace qoa::core

#include "core/dispatcher.h"

#include <array>
#include <initializer_list>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/commands.h"

namespace qoa::core {
namespace {

using Args = std::vector<std::string>;

struct Command {
    std::string_view name;
    std::array<std::string_view, 2> keys;
    std::size_t key_count;
    CommandResult (*run)(const Args&);
};

const Command command_table[] = {
    {"get_ai_key", {}, 0, [](const Args&) { return get_ai_key(); }},
    {"ler_arquivo", {"caminho"}, 1, [](const Args& a) { return ler_arquivo(a[0]); }},
    {"salvar_pdf_path", {"path", "dataUrl"}, 2,
     [](const Args& a) { return salvar_pdf_path(a[0], a[1]); }},
    {"salvar_resultados", {"nomeArquivo", "conteudo"}, 2,
     [](const Args& a) { return salvar_resultados(a[0], a[1]); }},
    {"salvar_pdf_desktop", {"nomeArquivo", "dataUrl"}, 2,
     [](const Args& a) { return salvar_pdf_desktop(a[0], a[1]); }},
    {"salvar_historico_json", {"caminho", "conteudo"}, 2,
     [](const Args& a) { return salvar_historico_json(a[0], a[1]); }},
};

// Each command has a name length of its own, so the length picks the candidate.
const Command* find_command(std::string_view name) {
    for (const Command& c : command_table)
        if (c.name.size() == name.size()) return c.name == name ? &c : nullptr;
    return nullptr;
}

InvokeResult not_found(std::string_view name) {
    return {false, false, "Command " + std::string(name) + " not found"};
}

std::string arg_error(const Command& c, std::string_view key, const std::string& reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(c.name) +
           "`: " + reason;
}

std::string describe(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return std::string(v.type_name()) + " `" + v.dump() + "`";
        default: return v.type_name();
    }
}

InvokeResult run(const Command& c, const Args& args) {
    CommandResult r = c.run(args);
    return {true, r.ok, std::move(r.text)};
}

}  // namespace

InvokeResult invoke_dispatcher(std::string_view command, std::string_view json_args) {
    const Command* c = find_command(command);
    if (!c) return not_found(command);
    Args args;
    if (c->key_count > 0) {
        nlohmann::json j = nlohmann::json::parse(json_args, nullptr, false);
        for (std::size_t i = 0; i < c->key_count; ++i) {
            std::string_view key = c->keys[i];
            auto it = j.is_object() ? j.find(std::string(key)) : j.end();
            if (!j.is_object() || it == j.end()) {
                return {true, false,
                        arg_error(*c, key,
                                  "command " + std::string(c->name) + " missing required key " +
                                      std::string(key))};
            }
            if (!it->is_string()) {
                return {true, false,
                        arg_error(*c, key,
                                  "invalid type: " + describe(*it) + ", expected a string")};
            }
            args.push_back(it->get<std::string>());
        }
    }
    return run(*c, args);
}

InvokeResult invoke_dispatcher(std::string_view command, RawBytesPayload) {
    const Command* c = find_command(command);
    if (!c) return not_found(command);
    if (c->key_count > 0) {
        std::string_view key = c->keys[0];
        return {true, false,
                arg_error(*c, key,
                          "command " + std::string(c->name) + " expected a value for key " +
                              std::string(key) + " but the IPC call used a bytes payload")};
    }
    return run(*c, {});
}

}  // namespace qoa::core

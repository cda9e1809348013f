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

int hex4(std::string_view s, std::size_t at) {
    if (at + 4 > s.size()) return -1;
    int v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const char c = s[k];
        const int d = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The page's texts may hold half of a surrogate pair (an emoji cut in two), which
// its JSON writer sends as a lone "\udXXX" escape and the JSON reader refuses,
// taking the whole call with it. Such an escape stands for U+FFFD instead.
std::string with_lone_surrogates_replaced(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size();) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i++];
            continue;
        }
        const int unit = json[i + 1] == 'u' ? hex4(json, i + 2) : -1;
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.append(json.substr(i, 2));
            i += 2;
            continue;
        }
        const bool paired = unit <= 0xDBFF && json.substr(i + 6, 2) == "\\u" &&
                            hex4(json, i + 8) >= 0xDC00 && hex4(json, i + 8) <= 0xDFFF;
        if (paired) {
            out.append(json.substr(i, 12));
            i += 12;
        } else {
            out += "\\ufffd";
            i += 6;
        }
    }
    return out;
}

nlohmann::json parse_arguments(std::string_view json_args) {
    nlohmann::json j = nlohmann::json::parse(json_args, nullptr, false);
    if (j.is_discarded()) j = nlohmann::json::parse(with_lone_surrogates_replaced(json_args), nullptr, false);
    return j;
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
        const nlohmann::json j = parse_arguments(json_args);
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

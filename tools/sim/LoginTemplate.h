#pragma once

#include <string>
#include <vector>

// The containers of the account database as the module's LOGINTABLE
// template declares them: which names are tables, which are field sets, and
// their columns. Scenario steps check the names they are given against it,
// so that a misspelt name is a mistake even when no database exists.
class LoginTemplate {
public:
    enum class Kind { None, Table, FieldSet };

    // The template the module registers (read once).
    static const LoginTemplate& instance();
    // Read from template XML; throws std::runtime_error when it cannot be read.
    static LoginTemplate fromXml(const std::string& xml);

    Kind kind(const std::string& name) const;
    // The columns in declared order; empty for an unknown name.
    const std::vector<std::string>& columns(const std::string& name) const;
    // A declared name that differs from `name` only in case, or empty.
    std::string differingInCase(const std::string& name) const;
    std::vector<std::string> names(Kind kind) const;

private:
    struct Container {
        std::string name;
        Kind kind = Kind::None;
        std::vector<std::string> columns;
    };
    std::vector<Container> m_containers;
};

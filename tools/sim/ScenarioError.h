#pragma once

#include <stdexcept>
#include <string>

// A step of a scenario that cannot be read or run, with the column of the
// word at fault (1 is the first character of the line; 0 when no single
// word is to blame).
class ScenarioError : public std::invalid_argument {
public:
    ScenarioError(const std::string& message, int column) : std::invalid_argument(message), m_column(column) {}
    int column() const { return m_column; }

private:
    int m_column;
};

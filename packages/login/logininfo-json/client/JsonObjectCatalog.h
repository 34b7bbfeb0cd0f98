#pragma once

#include <string>
#include <vector>

#include "JsonTypes.h"

namespace linfojson {

// The client's own objects, declared once: what send and execute take and
// what receive gives, with their fields. The request handlers check each
// object against its declaration, and logininfo-json-reference writes the
// object reference of docs/json-client.md from the same declarations.
class JsonObjectCatalog {
public:
    enum class Type { Uint32, Number, Bool, String, Base64, Object, Array, Any };
    enum class Use { Send, Execute, Receive };
    struct Field {
        const char* name;
        Type type;
        bool required;
        const char* doc;
    };
    struct Kind {
        const char* name;
        Use use;
        const char* doc;
        std::vector<Field> fields;
    };

    static const std::vector<Kind>& kinds();
    // A kind that send or execute takes, or null.
    static const Kind* input(const std::string& name, Use use);
    static const char* typeName(Type t);
    // Throws JsonError for a field the kind does not declare, a required one
    // missing, or one of the wrong type; names the field.
    static void check(const Kind& kind, const Json& object);
};

}  // namespace linfojson

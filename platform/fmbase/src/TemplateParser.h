#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "ContainerDef.h"

namespace fmbase {

// Reads a table template:
//
//   <tables>
//     <fieldset name="...">  <col name="..." type="..."/> ...  </fieldset>
//     <table name="..." index-col="..." index-type="map">  <col .../> ...  </table>
//   </tables>
//
// with column types dword, dword64, byte, bool, string and blob. Comments may
// appear anywhere; `view` elements are accepted and ignored. A table's index
// column must be one of its dword columns, and names must be non-empty and
// distinct within their container (and container names within a template).
class TemplateParser {
public:
    using Definitions = std::vector<std::shared_ptr<const ContainerDef>>;

    // The containers of the template, their names registered as NameIds; no
    // value when the template is not valid (then no name is registered).
    static std::optional<Definitions> parse(const char* xml, std::size_t length);
};

}  // namespace fmbase

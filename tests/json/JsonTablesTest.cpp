// The account database's containers as the JSON client describes them:
// their titles and their columns' titles and named codes, as
// logininfo/Tables.h has them, answered without a client.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "logininfo/Tables.h"
#include "logininfo/json_client.h"
#include "protocomm/ProtoA2U.h"

using nlohmann::json;

namespace {

namespace t = logininfo::tables;

json execute(const json& request) { return json::parse(logininfo_json_execute(nullptr, request.dump().c_str())); }

TEST(JsonTables, ADescriptionCarriesTheTitlesAndTheNamedCodes) {
    const json quick = {
        {"@type", "tableDescription"},
        {"table", "tblLoginQList"},
        {"name", "QList"},
        {"title", "Quick list"},
        {"kind", "table"},
        {"indexColumn", "dwSid"},
        {"columns",
         {{{"name", "dwSid"}, {"type", "dword"}, {"title", "Channel id"}},
          {{"name", "dwAsid"}, {"type", "dword"}, {"title", "Short id"}},
          {{"name", "dwTid"},
           {"type", "dword"},
           {"title", "Sub-channel"},
           {"values", {{{"code", 0}, {"name", "Whole channel"}}}}},
          {{"name", "strName"}, {"type", "string"}, {"title", "Name"}}}},
    };
    EXPECT_EQ(execute({{"@type", "describeTable"}, {"table", "QList"}}), quick);
    EXPECT_EQ(execute({{"@type", "describeTable"}, {"table", "tblLoginQList"}}), quick);
}

// Every container of listTables, against Tables.h: the container's title,
// each column's title, and "values" exactly on the columns that name codes.
template <class Container>
void checkDescription(const json& d) {
    const std::string name = ProtoA2U::app2net(Container::name);
    SCOPED_TRACE(name);
    EXPECT_EQ(d["table"], name);
    EXPECT_EQ(d["title"], ProtoA2U::app2net(Container::title));
    ASSERT_EQ(d["columns"].size(), Container::columns.size());
    for (std::size_t k = 0; k < Container::columns.size(); ++k) {
        const json& col = d["columns"][k];
        SCOPED_TRACE(col.dump());
        EXPECT_EQ(col["name"], ProtoA2U::app2net(Container::columns[k]));
        EXPECT_EQ(col["title"], ProtoA2U::app2net(Container::titles[k]));
        json values = json::array();
        for (const t::ValueName& v : Container::columnValues[k]) {
            values.push_back({{"code", v.code}, {"name", ProtoA2U::app2net(v.name)}});
        }
        if (values.empty()) {
            EXPECT_FALSE(col.contains("values"));
        } else {
            EXPECT_EQ(col["values"], values);
        }
    }
}

TEST(JsonTables, EveryListedContainerIsLabelledAsTablesHeaderHasIt) {
    const json tables = execute({{"@type", "listTables"}});
    ASSERT_EQ(tables["tables"].size(), std::tuple_size_v<t::All>);
    std::size_t i = 0;
    std::apply([&](auto... containers) { (checkDescription<decltype(containers)>(tables["tables"][i++]), ...); },
               t::All{});
    // A guild's parent channel names its code; the favourites' open codes do not.
    const json& guild = tables["tables"][3];
    EXPECT_EQ(guild["columns"][2]["values"], json::parse(R"([{"code":0,"name":"Top level"}])"));
    EXPECT_FALSE(tables["tables"][2]["columns"][12].contains("values"));
    EXPECT_EQ(tables["tables"][2]["columns"][12]["title"], "Collected as");
}

}  // namespace

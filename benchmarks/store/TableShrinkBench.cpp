// A table of 1,000,000 rows shrunk to 3 with one removeRowsNotIn: the cost
// of dropping the rows (each zeroed and freed), and of the index giving its
// room back on the way. The table is filled again, outside the timing,
// before each shrink.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/ITable.h"
#include "fmbase/data/WriteLock.h"

namespace {

constexpr char kTemplate[] = R"(<tables>
  <table name="tblShrink" index-col="dwKey" index-type="map">
    <col name="dwKey" type="dword"/>
    <col name="dwValue" type="dword"/>
  </table>
</tables>)";

constexpr uint32_t kDatabaseId = 0x7E000001u;

void TableShrink(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    comptr<Data::IDatabase> db = Data::createDatabase(kDatabaseId);
    if (!db || db->loadDataTemplate(kTemplate, std::strlen(kTemplate)) == 0) {
        state.SkipWithError("no database");
        return;
    }
    comptr<Data::ITable> table = db->createTable(insert_name_id(u"tblShrink"));
    const NameId value = insert_name_id(u"dwValue");
    const uint32_t keep[] = {1, n / 2, n};
    for (auto _ : state) {
        state.PauseTiming();
        {
            Data::WriteLock lock(table->getWriter());
            for (uint32_t k = 1; k <= n; ++k) {
                const Data::CellValue v = Data::CellValue::dword(value, k);
                lock->writeRow(Data::RowKey{k}, &v, 1);
            }
        }
        state.ResumeTiming();
        table->getWriter()->removeRowsNotIn(keep, 3);
    }
    if (table->getRows()->count() != 3) state.SkipWithError("the table was not shrunk");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (n - 3));
    table = nullptr;
    db = nullptr;
    Data::dropDatabase(kDatabaseId);
}

}  // namespace

BENCHMARK(TableShrink)->Name("Store/TableShrink/removeRowsNotIn")->Arg(1000000)->Unit(benchmark::kMillisecond);

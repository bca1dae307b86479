/*
 * Copies whole lookup tables into memory and answers key look-ups from those copies. The
 * constructor takes the rows in one pass, then indexes them by position: keys of up to 16 bytes go
 * to the packed table, longer ones to the map, and find chooses between the two by the same length
 * test. Relations fills its tables in parallel through allAtOnce; each step writes a member of its
 * own, so no lock is needed.
 */
#include "reports/relations.h"

#include <exception>
#include <system_error>
#include <thread>

#include "core/text.h"
#include "dbf/table.h"

namespace reports {

RelatedTable::RelatedTable(dbf::Table& table, const std::string& keyColumn) {
    const int key = table.fieldIndex(keyColumn);
    if (key < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table.path(), "No existe el campo " + keyColumn);
    // A number key (a personnel post) is looked up by its digits, without the blanks
    // that align it.
    const dbf::FieldType type = table.fields()[static_cast<size_t>(key)].type;
    const bool number = type == dbf::FieldType::Numeric || type == dbf::FieldType::Float;
    std::vector<std::string> keys;
    table.forEach([&](const dbf::RowView& r) {
        rows_.push_back(r.record());
        // A number loses the blanks on both sides, so "   12" is kept as "12"; a text key loses
        // only the trailing ones, and its leading blanks still count.
        keys.push_back(number ? core::trim(r.raw(key)) : core::rtrim(rows_.back()[key].text()));
    });
    // Both containers keep the first number given for a key, so the rows must be indexed in stored
    // order.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::string& k = keys[i];
        // A later row of a key never answers.
        if (k.size() > ShortKeys::kLongest) long_.try_emplace(k, static_cast<int>(i));
        else short_.add(k, static_cast<int>(i));
    }
}

int RelatedTable::find(std::string_view key) const {
    // Trimmed before the length test, so that a short code padded to 20 bytes is still looked for
    // among the short keys.
    key = core::rtrimView(key);
    if (key.size() > ShortKeys::kLongest) {
        auto it = long_.find(key);
        return it == long_.end() ? -1 : it->second;
    }
    return short_.find(key);
}

int RelatedTable::findRaw(std::string_view raw, dbf::CodePage cp) const {
    // Codes are plain ASCII, the same bytes in every code page: no decoding, no allocation.
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) return find(dbf::decode(cp, raw));
    return find(raw);
}

RelatedTable RelatedTable::read(const core::TableSet& tables, const std::string& name, const std::string& keyColumn) {
    dbf::Table t = tables.openOwn(name);
    return RelatedTable(t, keyColumn);
}

void allAtOnce(const std::vector<std::function<void()>>& steps) {
    // One slot per step, sized before any thread starts: the threads write separate elements and
    // the vector never moves under them.
    std::vector<std::exception_ptr> failed(steps.size());
    std::vector<std::thread> threads;
    auto run = [&](size_t i) {
        try {
            steps[i]();
        } catch (...) {
            // An exception that left a thread's function would end the program, so it is kept here
            // until the threads are joined.
            failed[i] = std::current_exception();
        }
    };
    for (size_t i = 1; i < steps.size(); ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            // No thread could be started: the step runs here instead, later but not lost.
            run(i);
        }
    }
    // The calling thread takes step 0 itself, so three steps need two extra threads.
    if (!steps.empty()) run(0);
    // All are joined before anything is rethrown, since the steps may still be writing to the
    // caller's objects.
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

Relations Relations::load(const core::TableSet& tables) {
    Relations r;
    allAtOnce({[&] { r.kabmesta = RelatedTable::read(tables, "kabmesta", "estcests"); },
               [&] { r.medicos = RelatedTable::read(tables, "medicos", "codpsal"); },
               [&] { r.etnias = RelatedTable::read(tables, "etnias", "codetni"); }});
    return r;
}

Relations Relations::loadMaster(const core::TableSet& tables) {
    Relations r;
    r.kabmesta = RelatedTable::read(tables, "kabmesta", "estcests");
    return r;
}

}  // namespace reports

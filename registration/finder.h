// The record finder without its widgets, shared by the discharge finder `hegre` and
// the emergency finder `heme`: a snapshot of what the list shows of every row it may
// list (clinical history number, document, patient, admission or attention date,
// discharge date, stay) with the row's number, taken when it opens; the default list
// of the last registration day; the four searches over the snapshot; and the copy of
// the chosen row, read whole from the table, into the form's buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/session.h"
#include "dbf/codepage.h"
#include "dbf/table.h"
#include "registration/record.h"

namespace registration {

class Finder {
public:
    enum class Mode { HistClinica, DocIdentidad, ApellidosNombres, FEgreso };

    // Opening: takes the snapshot of the rows it may list (of the active establishment
    // at installation level "1"), sets `dult_dia` and lists the rows registered on that
    // day. The fourth list column is the admission (`fecing`) or attention (`fecate`) date.
    Finder(dbf::Table& records, core::Session& session, std::string admission = "fecing");

    // "Buscar": an empty or blank text keeps the present list.
    void search(Mode mode, std::string_view text);

    size_t rowCount() const { return listed_.size(); }
    bool canChoose() const { return !listed_.empty(); }
    // The six grid cells of a listed row: clinical record, document, patient, admission,
    // discharge, stay.
    std::vector<std::string> cells(size_t row) const;
    // "Seleccionar": the listed row, read from the table, into the buffer: every column
    // the table has but `fechareg`; the buffer's other columns keep their values.
    void copyInto(size_t row, Record& buffer) const;

    // The rows of the snapshot and the bytes it holds.
    size_t snapshotRows() const { return rowCount_; }
    size_t snapshotBytes() const;

    // What the search box holds once typed: capitals, at most 30 characters.
    static std::string boxText(std::string_view typed);

private:
    // One row as the list shows it: its texts as stored (trimmed) in its part's arena,
    // its dates as yyyymmdd (0 for none).
    struct Row {
        uint32_t recno;
        uint32_t at;   // where its texts begin in the arena
        uint8_t hc, doc, apell, nomb;
        int32_t admission, discharge;
        int32_t stay;
    };
    // The snapshot as the scan's ranges took it, each range's rows in a part of their own
    // (the rows of a part follow those of the part before): a copy into one place would
    // cost as much again as the reading.
    struct Part {
        std::vector<Row> rows;
        // Room for the most the range's texts can take, written only as far as `used`
        // (pages never written are never taken).
        std::unique_ptr<char[]> arena;
        size_t used = 0, room = 0;
    };

    dbf::Table& table_;
    dbf::CodePage cp_;
    std::vector<Part> parts_;
    std::vector<uint32_t> firsts_;   // the snapshot row each part begins at
    size_t rowCount_ = 0;
    std::vector<uint32_t> listed_;   // rows of the snapshot, in stored order

    // The part and row of a snapshot row.
    std::pair<const Part*, const Row*> at(uint32_t row) const;
    static std::string_view hc(const Part& p, const Row& r) { return {p.arena.get() + r.at, r.hc}; }
    static std::string_view doc(const Part& p, const Row& r) { return {p.arena.get() + r.at + r.hc, r.doc}; }
    static std::string_view apell(const Part& p, const Row& r) {
        return {p.arena.get() + r.at + r.hc + r.doc, r.apell};
    }
    static std::string_view nomb(const Part& p, const Row& r) {
        return {p.arena.get() + r.at + r.hc + r.doc + r.apell, r.nomb};
    }
};

}  // namespace registration

// The record finder without its widgets, for the discharges (`hegre`) and the emergency
// attentions (`heme`): the rows of the record table as they stood when it opened, the
// default list of the last registration day, the four searches and the copy of the
// chosen row into the form's buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "dbf/table.h"
#include "registration/record.h"

namespace registration {

class Finder {
public:
    enum class Mode { HistClinica, DocIdentidad, ApellidosNombres, FEgreso };

    // Opening: sets `dult_dia` and lists the rows registered on that day (of the active
    // establishment at installation level "1"). The fourth list column shows the
    // admission (`fecing`) or attention (`fecate`) date.
    Finder(dbf::Table& records, core::Session& session, std::string admission = "fecing");

    // "Buscar": an empty or blank text keeps the present list.
    void search(Mode mode, std::string_view text);

    size_t rowCount() const { return listed_.size(); }
    bool canChoose() const { return !listed_.empty(); }
    // The six grid cells of a listed row: clinical record, document, patient, admission,
    // discharge, stay.
    std::vector<std::string> cells(size_t row) const;
    // "Seleccionar": the listed row into the buffer, every column the table has but
    // `fechareg`; the buffer's other columns keep their values.
    void copyInto(size_t row, Record& buffer) const;

    // What the search box holds once typed: capitals, at most 30 characters.
    static std::string boxText(std::string_view typed);

private:
    dbf::Table& table_;
    std::string admission_;
    bool ownOnly_;
    std::string active_;
    std::optional<std::string> activeRaw_;   // as stored; nullopt when no row can hold it
    size_t rows_ = 0;   // the table's physical rows at opening: later ones are not seen
    std::vector<uint32_t> listed_;
    bool ownRow(const dbf::RowView& v) const;
    int c_renipress_, c_numhc_, c_doc_, c_apell_, c_nomb_, c_fecegr_, c_fechareg_;
};

}  // namespace registration

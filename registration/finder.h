// The record finder `hegre` without its widgets: the rows of `egresos` as they stood
// when it opened, the default list of the last registration day, the four searches
// and the copy of the chosen row into the discharge buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "dbf/table.h"
#include "registration/discharge.h"

namespace registration {

class Finder {
public:
    enum class Mode { HistClinica, DocIdentidad, ApellidosNombres, FEgreso };

    // Opening: sets `dult_dia` and lists the rows registered on that day (of the active
    // establishment at installation level "1").
    Finder(dbf::Table& egresos, core::Session& session);

    // "Buscar": an empty or blank text keeps the present list.
    void search(Mode mode, std::string_view text);

    size_t rowCount() const { return listed_.size(); }
    bool canChoose() const { return !listed_.empty(); }
    // The six grid cells of a listed row: clinical record, document, patient, admission,
    // discharge, stay.
    std::vector<std::string> cells(size_t row) const;
    // "Seleccionar": the listed row as the buffer takes it (`fechareg` not carried;
    // `cpf_codpsal` from `pf_codpsal` where the table still has it, else left as it was).
    void copyInto(size_t row, DischargeBuffer& buffer) const;

    // What the search box holds once typed: capitals, at most 30 characters.
    static std::string boxText(std::string_view typed);

private:
    dbf::Table& table_;
    bool ownOnly_;
    std::string active_;
    std::optional<std::string> activeRaw_;   // as stored; nullopt when no row can hold it
    size_t rows_ = 0;   // the table's physical rows at opening: later ones are not seen
    std::vector<uint32_t> listed_;
    bool ownRow(const dbf::RowView& v) const;
    int c_renipress_, c_numhc_, c_doc_, c_apell_, c_nomb_, c_fecegr_, c_fechareg_;
};

}  // namespace registration
